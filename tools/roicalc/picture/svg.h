// Draws one conversion as an SVG picture: every image of the step as a frame, all at one
// scale so that their proportions and relative sizes are true, the rectangle at every
// stage with its coordinates, the crop region and shift, the scaled source of a cover
// scaling overhanging its target, the field of view of a zoom, and a clear mark where
// the result is the all-zero rectangle or the call was rejected.
#ifndef ROICALC_SVG_H
#define ROICALC_SVG_H

#include <optional>
#include <string>
#include <vector>

#include "roiCalculator.h"

namespace roicalc {

enum class RectRole { Input, Stage, Result };

// A box in an image's own pixel coordinates, with fractional edges.
struct Box {
    double x, y, width, height;
};

// Another rectangle of the same request, at a stage.
struct OtherRect {
    int number = 0;  // its place among the request's rectangles, from 1
    __tagKelnRect rect{};
    // The calculator refused it: it is drawn where it was handed in, and left as it was.
    bool rejected = false;
    std::string why;  // how it got there (its <title>)
};

// A picture draws at most this many rectangles in full, which keeps it within what common
// viewers open; past it, the first are drawn and the rest counted (or, asked for, drawn
// as numbered boxes without their labels).
constexpr size_t kMostRectsInFull = 50;

struct Stage {
    std::string title;            // "source", "crop base", ...
    _tagKelnSize size;            // the image this stage's rectangle lives in
    __tagKelnRect rect;           // the rectangle at this stage
    int number = 1;               // rect's place among the request's rectangles
    std::vector<OtherRect> more;  // the other rectangles of the request, at this stage
    RectRole role;
    std::optional<KRectangle> crop;  // a crop region drawn in this image
    std::optional<KPOINTF> shift;    // drawn as an arrow from the crop origin
    std::optional<Box> cover;        // the scaled source laid over this (target) image
    std::optional<Box> view;         // the part of this image that a zoom keeps in view
    std::vector<std::string> notes;  // lines under the coordinates
    // How the rectangle got there, edge by edge, in the numbers the call logged: the
    // <title> of its box (or of the mark of an all-zero result).
    std::string why;
    // What a device logged for this stage where it differs from this build (replay).
    std::optional<__tagKelnRect> logged;
    std::string loggedLabel = "logged";  // what the logged rectangle is called
};

struct Picture {
    std::string heading;  // the method
    std::vector<Stage> stages;
    // Set when the calculator rejected the call: the picture shows the input alone and
    // says so.
    bool rejected = false;
    // How many rectangles the request carried: with several, each box is numbered and an
    // all-zero result is marked for its own rectangle; leftOut were given but not drawn.
    size_t rects = 1;
    size_t leftOut = 0;
};

// Element ids a reader of the picture can rely on: "frame-N" and "rect-N" for stage N,
// "result-rect" for the result, "rect-N-K" and "result-rect-K" for the request's K-th other
// rectangle (K from 1), "zero-mark" where the result is all zero, "crop-N",
// "shift-N", "cover-N" and "view-N" where there are such, "logged-rect" for a logged result
// and "logged-N" for what was logged at stage N where it differs,
// "clipped-N-EDGE" where an edge lies beyond the canvas ("clipped-N-K-EDGE" for the K-th
// other rectangle), "rejected" on a rejected call. With several rectangles: "number-N-R"
// beside rectangle R's box at stage N (R its place in the request, from 1), and
// "zero-mark-R" where rectangle R's result is all zero, instead of "zero-mark".
// stacked: the stages one under another, with larger text, for a narrow screen.
struct SvgStyle {
    bool stacked = false;
};
std::string renderSvg(const Picture& picture, const SvgStyle& style = {});

// A call too little of which is known to draw its images: a heading and the lines as
// logged, each shown escaped and shortened as messages quote input ("logged-line-N").
std::string renderLoggedLines(const std::string& heading, const std::vector<std::string>& lines);

}  // namespace roicalc

#endif  // ROICALC_SVG_H
