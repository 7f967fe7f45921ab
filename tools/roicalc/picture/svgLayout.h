// The picture laid out before it is drawn: the measures of its style, each stage's column
// (its scale, the area its shapes take, where it stands, its labels) and the canvas. The
// drawing (svg.cpp) only places what this decides.
#ifndef ROICALC_SVG_LAYOUT_H
#define ROICALC_SVG_LAYOUT_H

#include <algorithm>
#include <string>
#include <vector>

#include "svg.h"

namespace roicalc {

// The picture's measures: side by side (the tool's), or stacked for a narrow screen, with
// larger text so that it stays readable when the picture is scaled down to the screen.
struct Metrics {
    double box = 260.0;      // the longer side of the largest frame, in picture units
    double ownBox = 120.0;   // the longer side of a frame drawn at its own scale
    double gap = 64.0;       // between stages, room for the arrow
    double margin = 30.0;    // around the picture
    double top = 84.0;       // heading and stage titles above the frames
    double font = 12.0;      // every label, in a monospace font
    double charWidth = 7.4;  // the advance of one of its characters, with room
    double lineHeight = 17.0;
    double heading = 16.0;  // the heading's font
    bool stacked = false;
};

// What a line under a frame says, which decides how it is drawn.
enum class LabelRole {
    Size,     // the image's size
    Rect,     // the rectangle at the stage, in the stage's colour
    Detail,   // a logged rectangle, a note, the frame's own scale
    Warning,  // the call was rejected
};

struct Label {
    std::string text;
    LabelRole role;
};

// Where one stage is drawn, and how its image coordinates map into the picture. Shapes
// are drawn within [lo, hi] of the frame's own units; a coordinate beyond is drawn at
// that edge, with a marker.
struct Column {
    double scale = 1;  // picture units a pixel
    bool ownScale = false;
    bool drawable = true;
    double width = 0, height = 0;  // the image in its own pixels (placeholder if not drawable)
    double loX = 0, hiX = 0, loY = 0, hiY = 0;  // the drawn area, in units from the frame's origin
    double left = 0, span = 0;                  // the column in the picture: left edge and width
    double x0 = 0, y0 = 0;                      // the frame's origin in the picture
    double titleY = 0, labelTop = 0;            // the title's line, the first label's
    std::vector<Label> labels;                  // under the frame, one a line

    double frameWidth() const { return width * scale; }
    double frameHeight() const { return height * scale; }
    double limitX(double x) const { return std::clamp(x * scale, loX, hiX); }
    double limitY(double y) const { return std::clamp(y * scale, loY, hiY); }
    double px(double x) const { return x0 + limitX(x); }
    double py(double y) const { return y0 + limitY(y); }
    bool clippedX(double x) const { return x * scale < loX || x * scale > hiX; }
    bool clippedY(double y) const { return y * scale < loY || y * scale > hiY; }
};

// The whole picture laid out: every column, and the canvas around them.
struct Layout {
    Metrics m;
    double common = 1;      // picture units a pixel, for every frame not at its own scale
    std::string scaleNote;  // what the common scale is, under the heading
    std::vector<Column> columns;
    // The arrows from each stage to the next: from (x1, y1) to (x2, y2).
    struct Arrow {
        double x1, y1, x2, y2;
    };
    std::vector<Arrow> arrows;
    double width = 0, height = 0;
};

// A number as short as %g writes it.
std::string shortNum(double v);

// Lays the picture out in the style's measures.
Layout layOut(const Picture& picture, const SvgStyle& style);

}  // namespace roicalc

#endif  // ROICALC_SVG_LAYOUT_H
