#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quote.h"
#include "roiRect.h"
#include "svgWriter.h"

namespace roicalc {
namespace {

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

Metrics metricsFor(const SvgStyle& style) {
    Metrics m;
    if (style.stacked) {
        m.box = 200.0;
        m.ownBox = 100.0;
        m.gap = 34.0;
        m.margin = 14.0;
        m.top = 70.0;
        m.font = 15.0;
        m.charWidth = 9.25;
        m.lineHeight = 21.0;
        m.heading = 17.0;
        m.stacked = true;
    }
    return m;
}

constexpr double kMinFrame = 40.0;      // below this a frame gets its own scale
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

std::string shortNum(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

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

// Extends [lo, hi] to take in v, in units.
void cover(double v, double& lo, double& hi) {
    if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// The frame's scale: the common one, or its own where the common one would leave it too
// small to see.
void scaleColumn(const Stage& st, double common, const Metrics& m, Column& c) {
    c.drawable = st.size.width > 0 && st.size.height > 0;
    c.width = c.drawable ? st.size.width : 100.0;
    c.height = c.drawable ? st.size.height : 100.0;
    c.scale = c.drawable ? common : m.ownBox / 100.0;
    if (c.drawable && std::min(c.width, c.height) * common < kMinFrame) {
        const double own = m.ownBox / std::max(c.width, c.height);
        if (own > common) {
            c.scale = own;
            c.ownScale = true;
        }
    }
}

// The area to draw: the frame and everything in it, up to the overhang limit.
void boundColumn(const Stage& st, Column& c) {
    const double fw = c.frameWidth(), fh = c.frameHeight();
    if (!c.drawable) {
        c.loX = c.loY = 0;  // only its placeholder frame is drawn
        c.hiX = fw;
        c.hiY = fh;
        return;
    }
    double x0 = 0, x1 = fw, y0 = 0, y1 = fh;
    auto takeBox = [&](double l, double t, double r, double b) {
        cover(l * c.scale, x0, x1);
        cover(r * c.scale, x0, x1);
        cover(t * c.scale, y0, y1);
        cover(b * c.scale, y0, y1);
    };
    if (!roikit::isNoRegion(st.rect)) {
        takeBox(st.rect.left, st.rect.top, st.rect.right, st.rect.bottom);
    }
    for (const OtherRect& other : st.more) {
        const __tagKelnRect& r = other.rect;
        if (!roikit::isNoRegion(r)) {
            takeBox(r.left, r.top, r.right, r.bottom);
        }
    }
    if (st.crop) {
        takeBox(st.crop->x, st.crop->y, double(st.crop->x) + st.crop->width,
                double(st.crop->y) + st.crop->height);
    }
    if (st.cover) {
        takeBox(st.cover->x, st.cover->y, st.cover->x + st.cover->width,
                st.cover->y + st.cover->height);
    }
    if (st.view) {
        takeBox(st.view->x, st.view->y, st.view->x + st.view->width, st.view->y + st.view->height);
    }
    if (st.logged && !roikit::isNoRegion(*st.logged)) {
        takeBox(st.logged->left, st.logged->top, st.logged->right, st.logged->bottom);
    }
    const double overhang = std::max(kMinOverhang, kOverhangShare * std::max(fw, fh));
    c.loX = std::max(x0, -overhang);
    c.hiX = std::min(x1, fw + overhang);
    c.loY = std::max(y0, -overhang);
    c.hiY = std::min(y1, fh + overhang);
}

// The rectangle's label names its place among several, unless it is the first.
std::string rectName(int number) {
    return number == 1 ? "rect " : "rect " + std::to_string(number) + " ";
}

std::vector<Label> labelsOf(const Stage& st, const Column& c, double common, bool rejected) {
    std::vector<Label> labels;
    labels.push_back({std::to_string(st.size.width) + " x " + std::to_string(st.size.height) +
                          (c.drawable ? "" : " (not drawable)"),
                      LabelRole::Size});
    const bool result = st.role == RectRole::Result;
    labels.push_back({result && roikit::isNoRegion(st.rect)
                          ? std::string("all-zero rectangle: no region")
                          : rectName(st.number) + roikit::toLogged(st.rect),
                      LabelRole::Rect});
    for (const OtherRect& other : st.more) {
        const std::string text =
            "rect " + std::to_string(other.number) + " " + roikit::toLogged(other.rect);
        if (other.rejected) {
            labels.push_back({text + ": rejected, left as it was", LabelRole::Warning});
        } else {
            labels.push_back({text, LabelRole::Rect});
        }
    }
    if (st.logged) {
        labels.push_back({st.loggedLabel + " " + roikit::toLogged(*st.logged), LabelRole::Detail});
    }
    for (const std::string& note : st.notes) {
        labels.push_back({note, LabelRole::Detail});
    }
    if (c.ownScale) {
        labels.push_back(
            {"own scale: x" + shortNum(std::round(c.scale / common * 10) / 10) + " the others",
             LabelRole::Detail});
    }
    if (rejected) {
        labels.push_back({"parameters rejected:", LabelRole::Warning});
        labels.push_back({"the rectangle is left as it was", LabelRole::Warning});
    }
    return labels;
}

Layout layOut(const Picture& picture, const SvgStyle& style) {
    const std::vector<Stage>& stages = picture.stages;
    Layout layout;
    const Metrics& m = layout.m = metricsFor(style);
    // One scale for the whole picture: the largest image's longer side is m.box long.
    double largest = 0;
    for (const Stage& st : stages) {
        if (st.size.width > 0 && st.size.height > 0) {
            largest = std::max({largest, double(st.size.width), double(st.size.height)});
        }
    }
    layout.common = largest > 0 ? m.box / largest : 1;
    layout.columns.resize(stages.size());
    double tallest = 0, widest = 0;
    size_t mostLabels = 0;
    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& st = stages[i];
        Column& c = layout.columns[i];
        scaleColumn(st, layout.common, m, c);
        boundColumn(st, c);
        // The rejected call's input is its only stage.
        c.labels = labelsOf(st, c, layout.common, picture.rejected && i == 0);
        size_t chars = st.title.size();
        for (const Label& label : c.labels) {
            chars = std::max(chars, label.text.size());
        }
        c.span = std::max(c.hiX - c.loX, chars * m.charWidth);
        tallest = std::max(tallest, c.hiY - c.loY);
        widest = std::max(widest, c.span);
        mostLabels = std::max(mostLabels, c.labels.size());
    }
    layout.scaleNote =
        largest > 0 ? "one scale: " + shortNum(layout.common) + " units a pixel" : "";
    const std::string heading = picture.heading + (picture.rejected ? ": rejected" : "");
    const double headingWidth = heading.size() * m.charWidth * m.heading / m.font;
    double right = m.margin * 2 + std::max(headingWidth, layout.scaleNote.size() * m.charWidth);
    if (!m.stacked) {
        // Side by side: the frames on one line, the labels on lines shared by all.
        double cursor = m.margin;
        const double labelTop = m.top + tallest + 24;
        for (Column& c : layout.columns) {
            const double drawWidth = c.hiX - c.loX;
            c.left = cursor;
            c.x0 = c.left + (c.span - drawWidth) / 2 - c.loX;
            c.y0 = m.top - c.loY;
            c.titleY = m.top - 14;
            c.labelTop = labelTop;
            cursor += c.span + m.gap;
        }
        for (size_t i = 0; i + 1 < layout.columns.size(); ++i) {
            const Column& c = layout.columns[i];
            const Column& next = layout.columns[i + 1];
            const double ay = m.top + std::min(c.hiY - c.loY, next.hiY - next.loY) / 2;
            layout.arrows.push_back({c.left + c.span + 10, ay, next.left - 10, ay});
        }
        layout.width = std::max(cursor - m.gap + m.margin, right);
        layout.height = labelTop + mostLabels * m.lineHeight + m.margin;
        return layout;
    }
    // Stacked: each stage under the last, its title above it and its labels below.
    double cursor = m.top - 14 - m.font;  // the top of the first title
    for (size_t i = 0; i < layout.columns.size(); ++i) {
        Column& c = layout.columns[i];
        const double drawWidth = c.hiX - c.loX;
        c.left = m.margin;
        c.titleY = cursor + m.font;
        c.x0 = c.left + (widest - drawWidth) / 2 - c.loX;
        c.y0 = c.titleY + 14 - c.loY;
        c.labelTop = c.y0 + c.hiY + 24;
        const double bottom = c.labelTop + (c.labels.size() - 1) * m.lineHeight;
        if (i + 1 < layout.columns.size()) {
            const double x = m.margin + widest / 2;
            layout.arrows.push_back({x, bottom + 8, x, bottom + m.gap - 4});
        }
        cursor = bottom + m.gap;
    }
    layout.width = std::max(widest + 2 * m.margin, right);
    layout.height = cursor - m.gap + m.margin;
    return layout;
}

void text(SvgWriter& svg, double x, double y, const std::string& s, SvgAttributes more = {}) {
    SvgAttributes attributes{{"x", N::number(x)}, {"y", N::number(y)}};
    attributes.insert(attributes.end(), more.begin(), more.end());
    svg.textElement("text", attributes, s);
}

// A rectangle element between two corners in picture units, in either order.
void rectElement(SvgWriter& svg, const std::string& id, double x1, double y1, double x2, double y2,
                 const SvgAttributes& style) {
    SvgAttributes attributes{{"id", id},
                             {"x", N::number(std::min(x1, x2))},
                             {"y", N::number(std::min(y1, y2))},
                             {"width", N::number(std::abs(x2 - x1))},
                             {"height", N::number(std::abs(y2 - y1))}};
    attributes.insert(attributes.end(), style.begin(), style.end());
    svg.element("rect", attributes);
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

// The stage's rectangle, with a marker on each edge that lies beyond the canvas; the
// result's all-zero rectangle as a red cross over its frame.
void drawRect(SvgWriter& svg, const Stage& st, const Column& c, const std::string& id) {
    const char* colour = roleColour(st.role);
    const bool result = st.role == RectRole::Result;
    if (roikit::isNoRegion(st.rect)) {
        if (result) {
            const double fw = c.frameWidth(), fh = c.frameHeight();
            svg.open("g", {{"id", "zero-mark"}, {"stroke", kRed}, {"stroke-width", "4"}});
            line(svg, c.x0, c.y0, c.x0 + fw, c.y0 + fh, {});
            line(svg, c.x0 + fw, c.y0, c.x0, c.y0 + fh, {});
            svg.close();
        }
        return;
    }
    const __tagKelnRect& r = st.rect;
    const double x1 = c.px(r.left), x2 = c.px(r.right);
    const double y1 = c.py(r.top), y2 = c.py(r.bottom);
    rectElement(
        svg, result ? "result-rect" : "rect-" + id, x1, y1, x2, y2,
        {{"fill", colour}, {"fill-opacity", "0.35"}, {"stroke", colour}, {"stroke-width", "2"}});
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

void drawStage(SvgWriter& svg, const Stage& st, const Column& c, size_t index, const Metrics& m) {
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
        drawRect(svg, st, c, id);
        for (size_t k = 0; k < st.more.size(); ++k) {
            if (roikit::isNoRegion(st.more[k].rect)) {
                continue;
            }
            const __tagKelnRect& r = st.more[k].rect;
            const char* colour = roleColour(st.role);
            const std::string more = std::to_string(k + 1);
            rectElement(
                svg,
                st.role == RectRole::Result ? "result-rect-" + more : "rect-" + id + "-" + more,
                c.px(r.left), c.py(r.top), c.px(r.right), c.py(r.bottom),
                {{"fill", colour},
                 {"fill-opacity", "0.2"},
                 {"stroke", colour},
                 {"stroke-width", "2"},
                 {"stroke-dasharray", "2 2"}});
        }
    }
    if (c.drawable && st.logged && !roikit::isNoRegion(*st.logged)) {
        const __tagKelnRect& r = *st.logged;
        rectElement(svg, st.role == RectRole::Result ? "logged-rect" : "logged-" + id, c.px(r.left),
                    c.py(r.top), c.px(r.right), c.py(r.bottom),
                    {{"fill", "none"},
                     {"stroke", kRed},
                     {"stroke-width", "2"},
                     {"stroke-dasharray", "5 3"}});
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
        drawStage(svg, picture.stages[i], columns[i], i, m);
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
