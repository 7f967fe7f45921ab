#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quote.h"
#include "roiRect.h"
#include "svgLayout.h"
#include "svgWriter.h"

namespace roicalc {
namespace {

constexpr double kShiftArrow = 30.0;  // a shift is drawn as a direction, this long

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

// The colour of a stage's label: the rectangle's own colour, darkened where it would be
// too light to read on white (text at 4.5:1 at least).
const char* roleTextColour(RectRole role) {
    switch (role) {
        case RectRole::Input:
            return "#1f77b4";
        case RectRole::Stage:
            return "#1e7b1e";
        case RectRole::Result:
            return "#b35300";
    }
    return "#000000";
}

constexpr const char* kGrey = "#555555";
constexpr const char* kRed = "#d62728";
constexpr const char* kPurple = "#9467bd";

using N = SvgWriter;

void text(SvgWriter& svg, double x, double y, const std::string& s, SvgAttributes more = {}) {
    SvgAttributes attributes{{"x", N::number(x)}, {"y", N::number(y)}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    svg.textElement("text", attributes, s);
}

// A rectangle element between two corners in picture units, in either order.
// A box; with a title (how it got there), the title is its first child.
void rectElement(SvgWriter& svg, const std::string& id, double x1, double y1, double x2, double y2,
                 const SvgAttributes& style, const std::string& title = "") {
    SvgAttributes attributes{{"id", id},
                             {"x", N::number(std::min(x1, x2))},
                             {"y", N::number(std::min(y1, y2))},
                             {"width", N::number(std::abs(x2 - x1))},
                             {"height", N::number(std::abs(y2 - y1))}};
    attributes.insert(attributes.end(), style.begin(), style.end());
    if (title.empty()) {
        svg.element("rect", attributes);
        return;
    }
    svg.open("rect", attributes);
    svg.textElement("title", {}, title);
    svg.close();
}

// A small triangle on the canvas edge where a shape goes on beyond it.
void clipMarker(SvgWriter& svg, const std::string& id, double x, double y, double dx, double dy) {
    const double s = 7;
    const double nx = -dy, ny = dx;  // across the pointing direction
    svg.element("path",
                {{"id", id},
                 {"d", "M" + N::number(x + dx * s) + "," + N::number(y + dy * s) + " L" +
                           N::number(x + nx * s * 0.8) + "," + N::number(y + ny * s * 0.8) + " L" +
                           N::number(x - nx * s * 0.8) + "," + N::number(y - ny * s * 0.8) + " z"},
                 {"fill", kRed}});
}

// A line; its id, where it has one, comes first.
void line(SvgWriter& svg, double x1, double y1, double x2, double y2, SvgAttributes more,
          const std::string& id = "") {
    SvgAttributes attributes;
    if (!id.empty()) {
        attributes.emplace_back("id", id);
    }
    attributes.insert(attributes.end(), {{"x1", N::number(x1)},
                                         {"y1", N::number(y1)},
                                         {"x2", N::number(x2)},
                                         {"y2", N::number(y2)}});
    attributes.insert(attributes.end(), more.begin(), more.end());
    svg.element("line", attributes);
}

void arrowHead(SvgWriter& svg, const char* id, const char* size, const char* colour) {
    svg.open("marker", {{"id", id},
                        {"viewBox", "0 0 10 10"},
                        {"refX", "9"},
                        {"refY", "5"},
                        {"markerWidth", size},
                        {"markerHeight", size},
                        {"orient", "auto"}});
    svg.element("path", {{"d", "M0,0 L10,5 L0,10 z"}, {"fill", colour}});
    svg.close();
}

// The canvas, the arrow heads and the hatching of a cover's cut, and the heading.
void drawCanvas(SvgWriter& svg, double width, double height, double font) {
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", N::number(width)},
                     {"height", N::number(height)},
                     {"viewBox", "0 0 " + N::number(width) + " " + N::number(height)},
                     {"font-family", "DejaVu Sans Mono, monospace"},
                     {"font-size", N::number(font)}});
    svg.element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
}

void drawDefinitions(SvgWriter& svg) {
    svg.open("defs", {});
    arrowHead(svg, "arrow", "7", kGrey);
    arrowHead(svg, "shift-arrow", "6", kPurple);
    svg.open("pattern", {{"id", "cut"},
                         {"width", "6"},
                         {"height", "6"},
                         {"patternUnits", "userSpaceOnUse"},
                         {"patternTransform", "rotate(45)"}});
    svg.element("rect", {{"width", "6"}, {"height", "6"}, {"fill", "#dddddd"}});
    svg.element("line", {{"x1", "0"},
                         {"y1", "0"},
                         {"x2", "0"},
                         {"y2", "6"},
                         {"stroke", "#999999"},
                         {"stroke-width", "2"}});
    svg.close();
    svg.close();
}

// A marker on each edge of r that lies beyond the canvas: "clipped-ID-EDGE".
void clipMarkers(SvgWriter& svg, const Column& c, const __tagKelnRect& r, const std::string& id) {
    const double x1 = c.px(r.left), x2 = c.px(r.right);
    const double y1 = c.py(r.top), y2 = c.py(r.bottom);
    const double midX = (x1 + x2) / 2, midY = (y1 + y2) / 2;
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
            clipMarker(svg, "clipped-" + id + "-" + e.name, e.x, e.y, e.dx, e.dy);
        }
    }
}

// Among several rectangles, a box's number (its place in the request, as in the text
// output), inside its top-left corner.
void numberBox(SvgWriter& svg, const Column& c, const __tagKelnRect& r, const std::string& id,
               int number, const char* colour) {
    const double x = std::min(c.px(r.left), c.px(r.right));
    const double y = std::min(c.py(r.top), c.py(r.bottom));
    text(svg, x + 3, y + 11, std::to_string(number),
         {{"id", "number-" + id + "-" + std::to_string(number)},
          {"fill", colour},
          {"font-size", "10"},
          {"font-weight", "bold"}});
}

// Among several rectangles, one all-zero result: a small red cross with its number, in
// its own slot along the frame's top, so that it marks that rectangle alone.
void zeroMark(SvgWriter& svg, const Column& c, size_t& slot, int number, const std::string& why) {
    constexpr double kSlot = 30, kHalf = 6;
    const size_t perRow = std::max<size_t>(1, static_cast<size_t>((c.frameWidth() - 8) / kSlot));
    const double cx = c.x0 + 4 + kHalf + kSlot * double(slot % perRow);
    const double cy = c.y0 + 4 + kHalf + kSlot * double(slot / perRow);
    ++slot;
    svg.open("g", {{"id", "zero-mark-" + std::to_string(number)}, {"stroke", kRed}});
    if (!why.empty()) {
        svg.textElement("title", {}, why);
    }
    line(svg, cx - kHalf, cy - kHalf, cx + kHalf, cy + kHalf, {{"stroke-width", "3"}});
    line(svg, cx + kHalf, cy - kHalf, cx - kHalf, cy + kHalf, {{"stroke-width", "3"}});
    text(svg, cx + kHalf + 2, cy + 4, std::to_string(number),
         {{"stroke", "none"}, {"fill", kRed}, {"font-size", "10"}, {"font-weight", "bold"}});
    svg.close();
}

// The stage's rectangle, with a marker on each edge that lies beyond the canvas; the
// result's all-zero rectangle as a red cross: over its frame when it is the request's only
// rectangle, in a slot of its own among several.
void drawRect(SvgWriter& svg, const Stage& st, const Column& c, const std::string& id, bool several,
              size_t& zeroSlot) {
    const char* colour = roleColour(st.role);
    const bool result = st.role == RectRole::Result;
    if (roikit::isNoRegion(st.rect)) {
        if (result && several) {
            zeroMark(svg, c, zeroSlot, st.number, st.why);
        } else if (result) {
            const double fw = c.frameWidth(), fh = c.frameHeight();
            svg.open("g", {{"id", "zero-mark"}, {"stroke", kRed}, {"stroke-width", "4"}});
            if (!st.why.empty()) {
                svg.textElement("title", {}, st.why);
            }
            line(svg, c.x0, c.y0, c.x0 + fw, c.y0 + fh, {});
            line(svg, c.x0 + fw, c.y0, c.x0, c.y0 + fh, {});
            svg.close();
        }
        return;
    }
    const __tagKelnRect& r = st.rect;
    rectElement(
        svg, result ? "result-rect" : "rect-" + id, c.px(r.left), c.py(r.top), c.px(r.right),
        c.py(r.bottom),
        {{"fill", colour}, {"fill-opacity", "0.35"}, {"stroke", colour}, {"stroke-width", "2"}},
        st.why);
    clipMarkers(svg, c, r, id);
    if (several) {
        numberBox(svg, c, r, id, st.number, roleTextColour(st.role));
    }
}

void drawCrop(SvgWriter& svg, const Stage& st, const Column& c, const std::string& id) {
    const KRectangle& k = *st.crop;
    const double l = c.px(k.x), t = c.py(k.y);
    const double r = c.px(double(k.x) + k.width), b = c.py(double(k.y) + k.height);
    rectElement(svg, "crop-" + id, l, t, r, b,
                {{"fill", "none"},
                 {"stroke", kPurple},
                 {"stroke-width", "2"},
                 {"stroke-dasharray", "8 4"}});
    if (!st.shift) {
        return;
    }
    // A shift is a fraction of a pixel, far too short to see at any scale: drawn as its
    // direction at a fixed length from the crop origin.
    const double sx = std::isfinite(st.shift->x) ? st.shift->x : 0.0;
    const double sy = std::isfinite(st.shift->y) ? st.shift->y : 0.0;
    const double length = std::hypot(sx, sy);
    if (length > 0) {
        line(svg, l, t, l + sx / length * kShiftArrow, t + sy / length * kShiftArrow,
             {{"stroke", kPurple}, {"stroke-width", "2"}, {"marker-end", "url(#shift-arrow)"}},
             "shift-" + id);
    }
}

SvgAttributes labelStyle(LabelRole role, const char* colour) {
    switch (role) {
        case LabelRole::Size:
            return {};
        case LabelRole::Rect:
            return {{"fill", colour}, {"font-weight", "bold"}};
        case LabelRole::Detail:
            return {{"fill", kGrey}};
        case LabelRole::Warning:
            return {{"fill", kRed}, {"font-weight", "bold"}};
    }
    return {};
}

// The request's other rectangles at this stage, each in the stage's colour, dashed, with
// its number and its clipping marks; an all-zero result marked in its own slot.
void drawOthers(SvgWriter& svg, const Stage& st, const Column& c, const std::string& id,
                size_t& zeroSlot) {
    const bool result = st.role == RectRole::Result;
    for (size_t k = 0; k < st.more.size(); ++k) {
        const OtherRect& other = st.more[k];
        const __tagKelnRect& r = other.rect;
        if (roikit::isNoRegion(r)) {
            if (result && !other.rejected) {
                zeroMark(svg, c, zeroSlot, other.number, other.why);
            }
            continue;
        }
        const char* colour = roleColour(st.role);
        const std::string more = std::to_string(k + 1);
        rectElement(svg, result ? "result-rect-" + more : "rect-" + id + "-" + more, c.px(r.left),
                    c.py(r.top), c.px(r.right), c.py(r.bottom),
                    {{"fill", colour},
                     {"fill-opacity", "0.2"},
                     {"stroke", colour},
                     {"stroke-width", "2"},
                     {"stroke-dasharray", "2 2"}},
                    other.why);
        clipMarkers(svg, c, r, id + "-" + more);
        numberBox(svg, c, r, id, other.number, roleTextColour(st.role));
    }
}

// What a device logged for this stage, where it differs.
void drawLogged(SvgWriter& svg, const Stage& st, const Column& c, const std::string& id) {
    if (!st.logged || roikit::isNoRegion(*st.logged)) {
        return;
    }
    const __tagKelnRect& r = *st.logged;
    rectElement(
        svg, st.role == RectRole::Result ? "logged-rect" : "logged-" + id, c.px(r.left),
        c.py(r.top), c.px(r.right), c.py(r.bottom),
        {{"fill", "none"}, {"stroke", kRed}, {"stroke-width", "2"}, {"stroke-dasharray", "5 3"}});
}

void drawStage(SvgWriter& svg, const Stage& st, const Column& c, size_t index, const Metrics& m,
               bool several) {
    const std::string id = std::to_string(index);
    text(svg, c.left, c.titleY, st.title, {{"font-weight", "bold"}});
    // A box in this stage's image, drawn within its canvas.
    auto box = [&](const char* name, const Box& b, const SvgAttributes& style) {
        rectElement(svg, std::string(name) + "-" + id, c.px(b.x), c.py(b.y), c.px(b.x + b.width),
                    c.py(b.y + b.height), style);
    };
    if (st.cover) {
        // The scaled source under the target: what lies outside the frame is cut.
        box("cover", *st.cover,
            {{"fill", "url(#cut)"},
             {"stroke", "#777777"},
             {"stroke-width", "1"},
             {"stroke-dasharray", "4 3"}});
    }
    SvgAttributes frame{{"id", "frame-" + id},
                        {"x", N::number(c.x0)},
                        {"y", N::number(c.y0)},
                        {"width", N::number(c.frameWidth())},
                        {"height", N::number(c.frameHeight())},
                        {"fill", "#f4f4f4"},
                        {"stroke", "#333333"},
                        {"stroke-width", "1.5"}};
    if (!c.drawable) {
        frame.emplace_back("stroke-dasharray", "6 4");
    }
    svg.element("rect", frame);
    if (st.view) {
        box("view", *st.view,
            {{"fill", "none"},
             {"stroke", "#8c564b"},
             {"stroke-width", "2"},
             {"stroke-dasharray", "3 3"}});
    }
    if (st.crop) {
        drawCrop(svg, st, c, id);
    }
    if (c.drawable) {
        // An image of no size has no place for the rectangle: its label says where it is.
        size_t zeroSlot = 0;
        drawRect(svg, st, c, id, several, zeroSlot);
        drawOthers(svg, st, c, id, zeroSlot);
        drawLogged(svg, st, c, id);
    }
    const char* colour = roleTextColour(st.role);
    for (size_t k = 0; k < c.labels.size(); ++k) {
        text(svg, c.left, c.labelTop + k * m.lineHeight, c.labels[k].text,
             labelStyle(c.labels[k].role, colour));
    }
}

// The arrow from one stage to the next.
void drawStep(SvgWriter& svg, const Layout::Arrow& a) {
    line(svg, a.x1, a.y1, a.x2, a.y2,
         {{"stroke", kGrey}, {"stroke-width", "2"}, {"marker-end", "url(#arrow)"}});
}

}  // namespace

std::string renderSvg(const Picture& picture, const SvgStyle& style) {
    const Layout layout = layOut(picture, style);
    const Metrics& m = layout.m;
    SvgWriter svg;
    drawCanvas(svg, layout.width, layout.height, m.font);
    drawDefinitions(svg);
    SvgAttributes heading{{"font-size", shortNum(m.heading)}, {"font-weight", "bold"}};
    if (picture.rejected) {
        heading.insert(heading.end(), {{"id", "rejected"}, {"fill", kRed}});
    }
    text(svg, m.margin, 28, picture.heading + (picture.rejected ? ": rejected" : ""), heading);
    if (!layout.scaleNote.empty()) {
        text(svg, m.margin, 48, layout.scaleNote, {{"fill", kGrey}});
    }
    const std::vector<Column>& columns = layout.columns;
    for (size_t i = 0; i < picture.stages.size(); ++i) {
        drawStage(svg, picture.stages[i], columns[i], i, m, picture.rects > 1);
        if (i < layout.arrows.size()) {
            drawStep(svg, layout.arrows[i]);
        }
    }
    svg.close();
    return svg.str();
}

std::string renderLoggedLines(const std::string& heading, const std::vector<std::string>& lines) {
    const Metrics m;  // the side-by-side picture's measures
    constexpr size_t kMostChars = 160;
    std::vector<std::string> shown;
    size_t widest = heading.size();
    for (const std::string& line : lines) {
        shown.push_back(quote(line, kMostChars));
        widest = std::max(widest, shown.back().size());
    }
    const double width = 2 * m.margin + m.charWidth * double(std::min(widest, kMostChars + 8));
    const double height = 2 * m.margin + 28 + m.lineHeight * double(lines.size() + 1);
    SvgWriter svg;
    drawCanvas(svg, width, height, m.font);
    text(svg, m.margin, 28, heading, {{"font-size", "16"}, {"font-weight", "bold"}});
    text(svg, m.margin, 28 + m.lineHeight * 1.5,
         "what the log holds of the call:", {{"fill", kGrey}});
    for (size_t i = 0; i < shown.size(); ++i) {
        text(svg, m.margin, 28 + m.lineHeight * double(i + 2.5), shown[i],
             {{"id", "logged-line-" + std::to_string(i)}});
    }
    svg.close();
    return svg.str();
}

}  // namespace roicalc
