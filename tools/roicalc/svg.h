// Draws one conversion as an SVG picture: every image of the step as a frame drawn to
// scale and labelled with its size, the rectangle at every stage with its coordinates,
// the crop region and shift where there is one, and a clear mark where the result is
// the all-zero rectangle.
#ifndef ROICALC_SVG_H
#define ROICALC_SVG_H

#include <optional>
#include <string>
#include <vector>

#include "roiCalculator.h"

namespace roicalc {

enum class RectRole { Input, Stage, Result };

struct Stage {
    std::string title;   // "source", "crop base", ...
    _tagKelnSize size;   // the image this stage's rectangle lives in
    __tagKelnRect rect;  // the rectangle at this stage
    RectRole role;
    std::optional<KRectangle> crop;  // a crop region drawn in this image
    std::optional<KPOINTF> shift;    // drawn as an arrow from the crop origin
    std::string note;                // one line under the coordinates, may be empty
};

// Element ids a reader of the picture can rely on: "frame-N" and "rect-N" for stage N,
// "result-rect" for the result, "zero-mark" where the result is all zero.
std::string renderSvg(const std::string& heading, const std::vector<Stage>& stages);

}  // namespace roicalc

#endif  // ROICALC_SVG_H
