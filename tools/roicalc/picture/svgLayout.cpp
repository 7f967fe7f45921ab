#include "svgLayout.h"

#include <cmath>
#include <cstdio>

#include "roiRect.h"

namespace roicalc {
namespace {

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

std::vector<Label> labelsOf(const Stage& st, const Column& c, double common, bool rejected,
                            size_t leftOut) {
    std::vector<Label> labels;
    labels.push_back({std::to_string(st.size.width) + " x " + std::to_string(st.size.height) +
                          (c.drawable ? "" : " (not drawable)"),
                      LabelRole::Size});
    const bool result = st.role == RectRole::Result;
    labels.push_back({result && roikit::isNoRegion(st.rect)
                          ? std::string("all-zero rectangle: no region")
                          : rectName(st.number) + roikit::toLogged(st.rect),
                      LabelRole::Rect});
    // Past the most drawn in full, the boxes alone: a label a rectangle would make the
    // picture taller than viewers open.
    size_t unlabelled = 0;
    for (size_t k = 0; k < st.more.size(); ++k) {
        const OtherRect& other = st.more[k];
        if (k + 1 >= kMostRectsInFull) {
            ++unlabelled;
            continue;
        }
        const std::string text =
            "rect " + std::to_string(other.number) + " " + roikit::toLogged(other.rect);
        if (other.rejected) {
            labels.push_back({text + ": rejected, left as it was", LabelRole::Warning});
        } else {
            labels.push_back({text, LabelRole::Rect});
        }
    }
    if (unlabelled > 0) {
        labels.push_back(
            {std::to_string(unlabelled) + " more rects: numbered boxes only", LabelRole::Detail});
    }
    if (leftOut > 0) {
        labels.push_back({std::to_string(leftOut) + " more rects left out: --svg-all draws them",
                          LabelRole::Warning});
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

}  // namespace

namespace {

// Each stage's column: its scale, the area its shapes take, its labels and its width.
void measureColumns(const Picture& picture, Layout& layout) {
    const std::vector<Stage>& stages = picture.stages;
    const Metrics& m = layout.m;
    // One scale for the whole picture: the largest image's longer side is m.box long.
    double largest = 0;
    for (const Stage& st : stages) {
        if (st.size.width > 0 && st.size.height > 0) {
            largest = std::max({largest, double(st.size.width), double(st.size.height)});
        }
    }
    layout.common = largest > 0 ? m.box / largest : 1;
    layout.scaleNote =
        largest > 0 ? "one scale: " + shortNum(layout.common) + " units a pixel" : "";
    layout.columns.resize(stages.size());
    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& st = stages[i];
        Column& c = layout.columns[i];
        scaleColumn(st, layout.common, m, c);
        boundColumn(st, c);
        // The rejected call's input is its only stage.
        c.labels = labelsOf(st, c, layout.common, picture.rejected && i == 0,
                            i == 0 ? picture.leftOut : 0);
        size_t chars = st.title.size();
        for (const Label& label : c.labels) {
            chars = std::max(chars, label.text.size());
        }
        c.span = std::max(c.hiX - c.loX, chars * m.charWidth);
    }
}

// Side by side: the frames on one line, the labels on lines shared by all.
void placeSideBySide(Layout& layout, double right) {
    const Metrics& m = layout.m;
    double tallest = 0;
    size_t mostLabels = 0;
    for (const Column& c : layout.columns) {
        tallest = std::max(tallest, c.hiY - c.loY);
        mostLabels = std::max(mostLabels, c.labels.size());
    }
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
}

// Stacked: each stage under the last, its title above it and its labels below.
void placeStacked(Layout& layout, double right) {
    const Metrics& m = layout.m;
    double widest = 0;
    for (const Column& c : layout.columns) {
        widest = std::max(widest, c.span);
    }
    double cursor = m.top - m.font + 4;  // the top of the first title, under the scale note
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
}

}  // namespace

Layout layOut(const Picture& picture, const SvgStyle& style) {
    Layout layout;
    layout.m = metricsFor(style);
    const Metrics& m = layout.m;
    measureColumns(picture, layout);
    const std::string heading = picture.heading + (picture.rejected ? ": rejected" : "");
    const double headingWidth = heading.size() * m.charWidth * m.heading / m.font;
    const double right =
        m.margin * 2 + std::max(headingWidth, layout.scaleNote.size() * m.charWidth);
    if (m.stacked) {
        placeStacked(layout, right);
    } else {
        placeSideBySide(layout, right);
    }
    return layout;
}

std::string shortNum(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace roicalc
