/*
 * Draws a picture as SVG text, one column a stage, from left to right. A first pass works out each
 * column's scale, drawn area, labels and place; a second pass writes the elements. They are
 * separate because the canvas size, the common label line and the arrows between columns depend on
 * columns further on. Coordinates go from image pixels through the column's scale and clamping to
 * picture units, and later elements paint over earlier ones, so the writing order matters. A log
 * can also be shown as a plain page of its lines, without any columns.
 */
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quote.h"
#include "roiRect.h"

namespace roicalc {
namespace {

constexpr double kBox = 260.0;      // the longer side of the largest frame, in picture units
constexpr double kOwnBox = 120.0;   // the longer side of a frame drawn at its own scale
constexpr double kMinFrame = 40.0;  // below this a frame gets its own scale
constexpr double kGap = 64.0;       // between columns, room for the arrow
constexpr double kMargin = 30.0;    // around the picture
// The heading sits at 28, the scale note at 48 and the stage titles at 70, all of which must stay
// above this.
constexpr double kTop = 84.0;       // heading and stage titles above the frames
constexpr double kFontSize = 12.0;  // every label, in a monospace font
constexpr double kCharWidth = 7.4;  // the advance of one of its characters, with room
constexpr double kLineHeight = 17.0;
constexpr double kMinOverhang = 36.0;   // how far outside its frame a shape may be drawn,
constexpr double kOverhangShare = 0.4;  // at least, or this share of the frame's longer side
constexpr double kShiftArrow = 30.0;    // a shift is drawn as a direction, this long

const char* roleColour(RectRole role) {
    switch (role) {
        case RectRole::Input:
            return "#1f77b4";
        case RectRole::Stage:
            return "#2ca02c";
        case RectRole::Result:
            return "#ff7f0e";
    }
    return "#000000";
}

// Makes a string fit for element content or a double-quoted attribute. The ampersand is handled in
// the same pass as the rest, so the entities added here are not escaped again.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// Drops trailing zeros, for labels: 4.4 stays "4.4", where num would give "4.40".
std::string shortNum(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string rectText(const __tagKelnRect& r) {
    return "[" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + "]";
}

// Only s is escaped. attrs goes into the tag as it is, so it must be finished markup, and any
// outside text belongs in s.
std::string text(double x, double y, const std::string& s, const std::string& attrs = "") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\"" + (attrs.empty() ? "" : " " + attrs) +
           ">" + escape(s) + "</text>\n";
}

// Where one stage is drawn, and how its image coordinates map into the picture. Shapes
// are drawn within [lo, hi] of the frame's own units; a coordinate beyond is drawn at
// that edge, with a marker.
struct Column {
    // A pixel coordinate times scale gives units from the frame's origin. The area starts at or
    // before 0 and ends at or after the frame's far side, so lo never exceeds hi, as std::clamp
    // requires.
    double scale = 1;  // picture units a pixel
    bool ownScale = false;
    bool drawable = true;
    double width = 0, height = 0;  // the image in its own pixels (placeholder if not drawable)
    double loX = 0, hiX = 0, loY = 0, hiY = 0;  // the drawn area, in units from the frame's origin
    double left = 0, span = 0;                  // the column in the picture: left edge and width
    double x0 = 0, y0 = 0;                      // the frame's origin in the picture
    std::vector<std::string> labels;            // under the frame, one a line

    double limitX(double x) const { return std::clamp(x * scale, loX, hiX); }
    double limitY(double y) const { return std::clamp(y * scale, loY, hiY); }
    double px(double x) const { return x0 + limitX(x); }
    double py(double y) const { return y0 + limitY(y); }
    // Strict comparisons: a coordinate exactly on the edge of the drawn area is not clipped and
    // gets no marker.
    bool clippedX(double x) const { return x * scale < loX || x * scale > hiX; }
    bool clippedY(double y) const { return y * scale < loY || y * scale > hiY; }
};

// Extends [lo, hi] to take in v, in units.
void cover(double v, double& lo, double& hi) {
    // A value that is not finite leaves the range as it was.
    if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// A rectangle element between two corners in picture units, in either order.
std::string rectElement(const std::string& id, double x1, double y1, double x2, double y2,
                        const std::string& style) {
    // SVG does not allow a negative width or height, so the corners are put in order here. A
    // rectangle whose right lies left of its left is still drawn.
    return "<rect id=\"" + id + "\" x=\"" + num(std::min(x1, x2)) + "\" y=\"" +
           num(std::min(y1, y2)) + "\" width=\"" + num(std::abs(x2 - x1)) + "\" height=\"" +
           num(std::abs(y2 - y1)) + "\" " + style + "/>\n";
}

// A small triangle on the canvas edge where a shape goes on beyond it.
std::string clipMarker(const std::string& id, double x, double y, double dx, double dy) {
    // Expects dx, dy to be a unit direction. For 1, 0 the tip lies 7 units to the right of the
    // point and the base runs 5.6 units above and below it.
    const double s = 7;
    const double nx = -dy, ny = dx;  // across the pointing direction
    return "<path id=\"" + id + "\" d=\"M" + num(x + dx * s) + "," + num(y + dy * s) + " L" +
           num(x + nx * s * 0.8) + "," + num(y + ny * s * 0.8) + " L" + num(x - nx * s * 0.8) +
           "," + num(y - ny * s * 0.8) + " z\" fill=\"#d62728\"/>\n";
}

}  // namespace

std::string renderSvg(const Picture& picture) {
    const std::vector<Stage>& stages = picture.stages;

    // One scale for the whole picture: the largest image's longer side is kBox long.
    double largest = 0;
    for (const Stage& st : stages) {
        // Images without a positive size have no say in the scale; if none has one, largest stays
        // 0 and the scale falls back to 1.
        if (st.size.width > 0 && st.size.height > 0) {
            largest = std::max({largest, double(st.size.width), double(st.size.height)});
        }
    }
    // A largest image of 1920 x 1080 gives 260 / 1920 = 0.135 units a pixel and a frame of 260 x
    // 146.25.
    const double common = largest > 0 ? kBox / largest : 1;

    std::vector<Column> columns(stages.size());
    double cursor = kMargin;
    double tallest = 0;
    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& st = stages[i];
        Column& c = columns[i];
        c.drawable = st.size.width > 0 && st.size.height > 0;
        // An image that cannot be drawn gets a placeholder of 100 x 100 pixels at scale 1.2, a
        // square of 120 units.
        c.width = c.drawable ? st.size.width : 100.0;
        c.height = c.drawable ? st.size.height : 100.0;
        c.scale = c.drawable ? common : kOwnBox / 100.0;
        // At 0.135 units a pixel, a 200 x 100 image would be 13.5 units high, below the minimum,
        // so it gets 120 / 200 = 0.6. A long thin image such as 1920 x 20 would only shrink, to
        // 0.0625, so it keeps the common scale.
        if (c.drawable && std::min(c.width, c.height) * common < kMinFrame) {
            const double own = kOwnBox / std::max(c.width, c.height);
            if (own > common) {
                c.scale = own;
                c.ownScale = true;
            }
        }
        const double fw = c.width * c.scale, fh = c.height * c.scale;
        // The area to draw: the frame and everything in it, up to the overhang limit.
        double x0 = 0, x1 = fw, y0 = 0, y1 = fh;
        // Takes both corners on each axis separately, so their order does not matter.
        auto takeBox = [&](double l, double t, double r, double b) {
            cover(l * c.scale, x0, x1);
            cover(r * c.scale, x0, x1);
            cover(t * c.scale, y0, y1);
            cover(b * c.scale, y0, y1);
        };
        if (!roikit::isNoRegion(st.rect)) {
            takeBox(st.rect.left, st.rect.top, st.rect.right, st.rect.bottom);
        }
        if (st.crop) {
            // The sum is made in double, so a crop near the limits of its integer type cannot
            // overflow.
            takeBox(st.crop->x, st.crop->y, double(st.crop->x) + st.crop->width,
                    double(st.crop->y) + st.crop->height);
        }
        if (st.cover) {
            takeBox(st.cover->x, st.cover->y, st.cover->x + st.cover->width,
                    st.cover->y + st.cover->height);
        }
        if (st.view) {
            takeBox(st.view->x, st.view->y, st.view->x + st.view->width,
                    st.view->y + st.view->height);
        }
        if (st.logged && !roikit::isNoRegion(*st.logged)) {
            takeBox(st.logged->left, st.logged->top, st.logged->right, st.logged->bottom);
        }
        // A frame 260 units long lets shapes reach 104 units beyond it on each side; one 80 units
        // long gets the minimum of 36, since its share would be 32. One huge coordinate therefore
        // cannot stretch the whole picture.
        const double overhang = std::max(kMinOverhang, kOverhangShare * std::max(fw, fh));
        c.loX = std::max(x0, -overhang);
        c.hiX = std::min(x1, fw + overhang);
        c.loY = std::max(y0, -overhang);
        c.hiY = std::min(y1, fh + overhang);

        // The order of the labels matters to the drawing pass, which styles them by position: the
        // size comes first, the rectangle second, and the two lines on a rejection last.
        c.labels.push_back(std::to_string(st.size.width) + " x " + std::to_string(st.size.height) +
                           (c.drawable ? "" : " (not drawable)"));
        const bool result = st.role == RectRole::Result;
        c.labels.push_back(result && roikit::isNoRegion(st.rect)
                               ? std::string("all-zero rectangle: no region")
                               : "rect " + rectText(st.rect));
        if (st.logged) {
            c.labels.push_back("logged " + rectText(*st.logged));
        }
        for (const std::string& note : st.notes) {
            c.labels.push_back(note);
        }
        if (c.ownScale) {
            // The ratio to the common scale, rounded to one decimal: 0.6 against 0.135417 shows as
            // x4.4.
            c.labels.push_back("own scale: x" + shortNum(std::round(c.scale / common * 10) / 10) +
                               " the others");
        }
        if (picture.rejected && i == 0) {
            c.labels.push_back("parameters rejected:");
            c.labels.push_back("the rectangle is left as it was");
        }
        // Widens the column to its longest line of text, so labels do not run into the next
        // column.
        size_t chars = st.title.size();
        for (const std::string& label : c.labels) {
            chars = std::max(chars, label.size());
        }
        const double drawWidth = c.hiX - c.loX;
        c.span = std::max(drawWidth, chars * kCharWidth);
        c.left = cursor;
        // Centres the drawn area in the column. Subtracting loX, which is zero or negative, moves
        // the frame right by whatever hangs out on its left; y0 does the same downwards, so each
        // drawn area starts at kTop.
        c.x0 = c.left + (c.span - drawWidth) / 2 - c.loX;
        c.y0 = kTop - c.loY;
        cursor += c.span + kGap;
        tallest = std::max(tallest, c.hiY - c.loY);
    }
    size_t mostLabels = 0;
    for (const Column& c : columns) {
        mostLabels = std::max(mostLabels, c.labels.size());
    }
    const std::string scaleNote =
        largest > 0 ? "one scale: " + shortNum(common) + " units a pixel" : "";
    // All columns share this first label line, set below the tallest drawn area so that no shape
    // covers it.
    const double labelTop = kTop + tallest + 24;
    // The cursor has moved past the last column by one gap too many, which is taken off again.
    // With no stages that sum is negative, and the second term keeps the width at 60 or more.
    const double width =
        std::max(cursor - kGap + kMargin, kMargin * 2 + scaleNote.size() * kCharWidth);
    const double height = labelTop + mostLabels * kLineHeight + kMargin;

    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
           num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" + num(kFontSize) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // These ids are referred to by url(#...) further down, so both places must change together.
    svg +=
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
        "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"#555555\"/></marker>"
        "<marker id=\"shift-arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
        "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"#9467bd\"/></marker>"
        "<pattern id=\"cut\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#dddddd\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#999999\" stroke-width=\"2\"/>"
        "</pattern></defs>\n";
    svg += text(kMargin, 28, picture.heading + (picture.rejected ? ": rejected" : ""),
                "font-size=\"16\" font-weight=\"bold\"" +
                    std::string(picture.rejected ? " id=\"rejected\" fill=\"#d62728\"" : ""));
    if (!scaleNote.empty()) {
        svg += text(kMargin, 48, scaleNote, "fill=\"#555555\"");
    }

    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& st = stages[i];
        const Column& c = columns[i];
        const std::string id = std::to_string(i);
        const double fw = c.width * c.scale, fh = c.height * c.scale;

        // The title sits at the column's left edge, not the frame's, as the frame may be centred
        // under wider text.
        svg += text(c.left, kTop - 14, st.title, "font-weight=\"bold\"");
        // A box in this stage's image, drawn within its canvas.
        auto boxElement = [&](const char* name, const Box& b, const char* style) {
            return rectElement(std::string(name) + "-" + id, c.px(b.x), c.py(b.y),
                               c.px(b.x + b.width), c.py(b.y + b.height), style);
        };
        if (st.cover) {
            // The scaled source under the target: what lies outside the frame is cut.
            svg += boxElement("cover", *st.cover,
                              "fill=\"url(#cut)\" stroke=\"#777777\" stroke-width=\"1\" "
                              "stroke-dasharray=\"4 3\"");
        }
        // Drawn after the cover on purpose: its opaque fill hides the hatching inside the frame,
        // so only the part that is cut away stays hatched. In the other order the whole source
        // would look cut.
        svg += "<rect id=\"frame-" + id + "\" x=\"" + num(c.x0) + "\" y=\"" + num(c.y0) +
               "\" width=\"" + num(fw) + "\" height=\"" + num(fh) +
               "\" fill=\"#f4f4f4\" stroke=\"#333333\" stroke-width=\"1.5\"" +
               (c.drawable ? "" : " stroke-dasharray=\"6 4\"") + "/>\n";
        if (st.view) {
            svg += boxElement("view", *st.view,
                              "fill=\"none\" stroke=\"#8c564b\" stroke-width=\"2\" "
                              "stroke-dasharray=\"3 3\"");
        }
        if (st.crop) {
            const KRectangle& k = *st.crop;
            const double l = c.px(k.x), t = c.py(k.y);
            const double r = c.px(double(k.x) + k.width), b = c.py(double(k.y) + k.height);
            svg += rectElement("crop-" + id, l, t, r, b,
                               "fill=\"none\" stroke=\"#9467bd\" stroke-width=\"2\" "
                               "stroke-dasharray=\"8 4\"");
            if (st.shift) {
                // A shift is a fraction of a pixel, far too short to see at any scale:
                // drawn as its direction at a fixed length from the crop origin.
                const double sx = std::isfinite(st.shift->x) ? st.shift->x : 0.0;
                const double sy = std::isfinite(st.shift->y) ? st.shift->y : 0.0;
                const double length = std::hypot(sx, sy);
                // Dividing by the length needs it above zero, and a zero shift has no direction to
                // show. A shift of 0.3, 0.4 has length 0.5 and becomes an arrow of 18 by 24 units.
                // A component that is not finite counts as 0.
                if (length > 0) {
                    svg += "<line id=\"shift-" + id + "\" x1=\"" + num(l) + "\" y1=\"" + num(t) +
                           "\" x2=\"" + num(l + sx / length * kShiftArrow) + "\" y2=\"" +
                           num(t + sy / length * kShiftArrow) +
                           "\" stroke=\"#9467bd\" stroke-width=\"2\" "
                           "marker-end=\"url(#shift-arrow)\"/>\n";
                }
            }
        }

        const char* colour = roleColour(st.role);
        const bool result = st.role == RectRole::Result;
        // Clamping may leave a rectangle as a thin line on the edge of the drawn area; the markers
        // below tell it from one that really ends there.
        if (!roikit::isNoRegion(st.rect)) {
            const __tagKelnRect& r = st.rect;
            const double x1 = c.px(r.left), x2 = c.px(r.right);
            const double y1 = c.py(r.top), y2 = c.py(r.bottom);
            // The result's id has no stage number, so it can be found without knowing how many
            // stages there are.
            svg +=
                rectElement(result ? "result-rect" : "rect-" + id, x1, y1, x2, y2,
                            std::string("fill=\"") + colour + "\" fill-opacity=\"0.35\" stroke=\"" +
                                colour + "\" stroke-width=\"2\"");
            const double midX = (x1 + x2) / 2, midY = (y1 + y2) / 2;
            // The sign of the coordinate is enough for the marker's direction. The drawn area
            // always takes in the frame, so a clipped coordinate below zero lies off the left or
            // top, and any other off the right or bottom.
            struct Edge {
                const char* name;
                bool clipped;
                double x, y, dx, dy;
            } edges[] = {
                {"left", c.clippedX(r.left), x1, midY, r.left < 0 ? -1.0 : 1.0, 0},
                {"right", c.clippedX(r.right), x2, midY, r.right < 0 ? -1.0 : 1.0, 0},
                {"top", c.clippedY(r.top), midX, y1, 0, r.top < 0 ? -1.0 : 1.0},
                {"bottom", c.clippedY(r.bottom), midX, y2, 0, r.bottom < 0 ? -1.0 : 1.0},
            };
            for (const Edge& e : edges) {
                if (e.clipped) {
                    svg += clipMarker("clipped-" + id + "-" + e.name, e.x, e.y, e.dx, e.dy);
                }
            }
        } else if (result) {
            // No region: a red cross over the whole frame.
            svg += "<g id=\"zero-mark\" stroke=\"#d62728\" stroke-width=\"4\"><line x1=\"" +
                   num(c.x0) + "\" y1=\"" + num(c.y0) + "\" x2=\"" + num(c.x0 + fw) + "\" y2=\"" +
                   num(c.y0 + fh) + "\"/><line x1=\"" + num(c.x0 + fw) + "\" y1=\"" + num(c.y0) +
                   "\" x2=\"" + num(c.x0) + "\" y2=\"" + num(c.y0 + fh) + "\"/></g>\n";
        }

        // Dashed, unfilled and drawn after the stage's own rectangle, so both remain visible where
        // they coincide.
        if (st.logged && !roikit::isNoRegion(*st.logged)) {
            const __tagKelnRect& r = *st.logged;
            svg +=
                rectElement("logged-rect", c.px(r.left), c.py(r.top), c.px(r.right), c.py(r.bottom),
                            "fill=\"none\" stroke=\"#d62728\" stroke-width=\"2\" "
                            "stroke-dasharray=\"5 3\"");
        }
        for (size_t k = 0; k < c.labels.size(); ++k) {
            std::string attrs;
            if (k == 1) {
                attrs = std::string("fill=\"") + colour + "\" font-weight=\"bold\"";
            } else if (k > 1) {
                attrs = "fill=\"#555555\"";
            }
            // The rejection text was added last, so it is the final two labels of the first
            // column; this overrides the colour picked above.
            if (picture.rejected && i == 0 && k + 2 >= c.labels.size()) {
                attrs = "fill=\"#d62728\" font-weight=\"bold\"";
            }
            svg += text(c.left, labelTop + k * kLineHeight, c.labels[k], attrs);
        }
        if (i + 1 < stages.size()) {
            const Column& next = columns[i + 1];
            // Half the smaller of the two drawn heights, so the arrow runs beside both areas even
            // when one is much lower. Ten units are left free at each end, which makes it 44 long
            // in a gap of 64.
            const double ay = kTop + std::min(c.hiY - c.loY, next.hiY - next.loY) / 2;
            svg += "<line x1=\"" + num(c.left + c.span + 10) + "\" y1=\"" + num(ay) + "\" x2=\"" +
                   num(next.left - 10) + "\" y2=\"" + num(ay) +
                   "\" stroke=\"#555555\" stroke-width=\"2\" marker-end=\"url(#arrow)\"/>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}

// The page for a log that is shown as lines alone. Each line goes through quote with the limit
// below before it is measured, so the width follows the text as shown.
std::string renderLoggedLines(const std::string& heading, const std::vector<std::string>& lines) {
    constexpr size_t kMostChars = 160;
    std::vector<std::string> shown;
    size_t widest = heading.size();
    for (const std::string& line : lines) {
        shown.push_back(quote(line, kMostChars));
        widest = std::max(widest, shown.back().size());
    }
    // The width is capped at 168 characters, eight above the limit given to quote, which comes to
    // 1303.2 units with the margins.
    const double width = 2 * kMargin + kCharWidth * double(std::min(widest, kMostChars + 8));
    // One row more than there are lines, for the sentence above them: three lines give 60 + 28 +
    // 17 * 4 = 156 units.
    const double height = 2 * kMargin + 28 + kLineHeight * double(lines.size() + 1);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) +
                      "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " +
                      num(height) + "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" +
                      num(kFontSize) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += text(kMargin, 28, heading, "font-size=\"16\" font-weight=\"bold\"");
    svg += text(kMargin, 28 + kLineHeight * 1.5,
                "what the log holds of the call:", "fill=\"#555555\"");
    for (size_t i = 0; i < shown.size(); ++i) {
        // The sentence above stands one and a half rows below the heading, so the first line
        // follows at two and a half, at 70.5, and the others a row apart.
        svg += text(kMargin, 28 + kLineHeight * double(i + 2.5), shown[i],
                    "id=\"logged-line-" + std::to_string(i) + "\"");
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace roicalc
