#include "svg.h"

#include <algorithm>
#include <cstdio>

namespace roicalc {
namespace {

constexpr double kBox = 260.0;      // the longer side of every frame, in picture units
constexpr double kGap = 70.0;       // between frames, room for the arrow
constexpr double kMargin = 30.0;    // around the picture
constexpr double kTop = 70.0;       // heading and stage titles above the frames
constexpr double kBottom = 80.0;    // size, coordinates and note below the frames
constexpr double kOverdraw = 0.25;  // how far outside its frame a rectangle is still drawn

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

std::string rectText(const __tagKelnRect& r) {
    return "[" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + "]";
}

bool isEmpty(const __tagKelnRect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Maps image coordinates of one stage into the picture.
struct Frame {
    double x0, y0, scale, width, height;

    double px(double x) const { return x0 + x * scale; }
    double py(double y) const { return y0 + y * scale; }
    // Keeps far-away coordinates (int32 limits) near the frame, so that the picture
    // stays readable; the printed coordinates are always the true ones.
    double clampX(double x) const {
        return std::clamp(x, -kOverdraw * width, (1 + kOverdraw) * width);
    }
    double clampY(double y) const {
        return std::clamp(y, -kOverdraw * height, (1 + kOverdraw) * height);
    }
};

}  // namespace

std::string renderSvg(const std::string& heading, const std::vector<Stage>& stages) {
    const double width = 2 * kMargin + stages.size() * kBox + (stages.size() - 1) * kGap;
    const double height = kTop + kBox + kBottom + kMargin;
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
           num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg +=
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
        "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"#555555\"/></marker></defs>\n";
    svg += "<text x=\"" + num(kMargin) + "\" y=\"28\" font-size=\"16\" font-weight=\"bold\">" +
           escape(heading) + "</text>\n";

    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& st = stages[i];
        const std::string id = std::to_string(i);
        const double left = kMargin + i * (kBox + kGap);
        const bool drawable = st.size.width > 0 && st.size.height > 0;
        const double w = drawable ? st.size.width : 100.0;
        const double h = drawable ? st.size.height : 100.0;
        const double scale = kBox / std::max(w, h);
        const Frame f{left + (kBox - w * scale) / 2, kTop + (kBox - h * scale) / 2, scale, w, h};

        svg += "<text x=\"" + num(left) + "\" y=\"" + num(kTop - 12) + "\" font-weight=\"bold\">" +
               escape(st.title) + "</text>\n";
        svg += "<clipPath id=\"clip-" + id + "\"><rect x=\"" + num(f.px(-kOverdraw * w)) +
               "\" y=\"" + num(f.py(-kOverdraw * h)) + "\" width=\"" +
               num((1 + 2 * kOverdraw) * w * scale) + "\" height=\"" +
               num((1 + 2 * kOverdraw) * h * scale) + "\"/></clipPath>\n";
        svg += "<rect id=\"frame-" + id + "\" x=\"" + num(f.px(0)) + "\" y=\"" + num(f.py(0)) +
               "\" width=\"" + num(w * scale) + "\" height=\"" + num(h * scale) +
               "\" fill=\"#f4f4f4\" stroke=\"#333333\" stroke-width=\"1.5\"" +
               (drawable ? "" : " stroke-dasharray=\"6 4\"") + "/>\n";

        if (st.crop) {
            const KRectangle& c = *st.crop;
            svg += "<rect id=\"crop-" + id + "\" x=\"" + num(f.px(f.clampX(c.x))) + "\" y=\"" +
                   num(f.py(f.clampY(c.y))) + "\" width=\"" +
                   num(std::max(0.0, f.clampX(double(c.x) + c.width) - f.clampX(c.x)) * scale) +
                   "\" height=\"" +
                   num(std::max(0.0, f.clampY(double(c.y) + c.height) - f.clampY(c.y)) * scale) +
                   "\" fill=\"none\" stroke=\"#9467bd\" stroke-width=\"2\" "
                   "stroke-dasharray=\"8 4\" clip-path=\"url(#clip-" +
                   id + ")\"/>\n";
            if (st.shift && (st.shift->x != 0.0f || st.shift->y != 0.0f)) {
                // The shift is a fraction of a pixel; drawn ten pixels long per pixel of
                // shift so that its direction shows.
                const double sx = st.shift->x == st.shift->x ? st.shift->x : 0.0;
                const double sy = st.shift->y == st.shift->y ? st.shift->y : 0.0;
                const double ox = f.px(f.clampX(c.x));
                const double oy = f.py(f.clampY(c.y));
                svg += "<line id=\"shift-" + id + "\" x1=\"" + num(ox) + "\" y1=\"" + num(oy) +
                       "\" x2=\"" + num(ox + std::clamp(sx, -4.0, 4.0) * 10) + "\" y2=\"" +
                       num(oy + std::clamp(sy, -4.0, 4.0) * 10) +
                       "\" stroke=\"#9467bd\" stroke-width=\"2\" marker-end=\"url(#arrow)\"/>\n";
            }
        }

        const char* colour = roleColour(st.role);
        const bool result = st.role == RectRole::Result;
        if (!isEmpty(st.rect)) {
            const double x1 = f.clampX(st.rect.left), x2 = f.clampX(st.rect.right);
            const double y1 = f.clampY(st.rect.top), y2 = f.clampY(st.rect.bottom);
            svg += std::string("<rect id=\"") + (result ? "result-rect" : "rect-" + id) +
                   "\" x=\"" + num(f.px(std::min(x1, x2))) + "\" y=\"" +
                   num(f.py(std::min(y1, y2))) + "\" width=\"" + num(std::abs(x2 - x1) * scale) +
                   "\" height=\"" + num(std::abs(y2 - y1) * scale) + "\" fill=\"" + colour +
                   "\" fill-opacity=\"0.35\" stroke=\"" + colour +
                   "\" stroke-width=\"2\" clip-path=\"url(#clip-" + id + ")\"/>\n";
        } else if (result) {
            // No region: a red cross over the whole frame.
            svg +=
                "<g id=\"zero-mark\" stroke=\"#d62728\" stroke-width=\"4\">"
                "<line x1=\"" +
                num(f.px(0)) + "\" y1=\"" + num(f.py(0)) + "\" x2=\"" + num(f.px(w)) + "\" y2=\"" +
                num(f.py(h)) + "\"/><line x1=\"" + num(f.px(w)) + "\" y1=\"" + num(f.py(0)) +
                "\" x2=\"" + num(f.px(0)) + "\" y2=\"" + num(f.py(h)) + "\"/></g>\n";
        }

        const double textY = kTop + kBox + 20;
        svg += "<text x=\"" + num(left) + "\" y=\"" + num(textY) + "\">" +
               std::to_string(st.size.width) + " x " + std::to_string(st.size.height) +
               (drawable ? "" : " (not drawable)") + "</text>\n";
        svg += "<text x=\"" + num(left) + "\" y=\"" + num(textY + 18) + "\" fill=\"" + colour +
               "\" font-weight=\"bold\">" +
               (result && isEmpty(st.rect) ? std::string("all-zero rectangle: no region")
                                           : "rect " + rectText(st.rect)) +
               "</text>\n";
        if (!st.note.empty()) {
            svg += "<text x=\"" + num(left) + "\" y=\"" + num(textY + 36) + "\" fill=\"#555555\">" +
                   escape(st.note) + "</text>\n";
        }
        if (i + 1 < stages.size()) {
            const double ay = kTop + kBox / 2;
            svg += "<line x1=\"" + num(left + kBox + 10) + "\" y1=\"" + num(ay) + "\" x2=\"" +
                   num(left + kBox + kGap - 10) + "\" y2=\"" + num(ay) +
                   "\" stroke=\"#555555\" stroke-width=\"2\" marker-end=\"url(#arrow)\"/>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace roicalc
