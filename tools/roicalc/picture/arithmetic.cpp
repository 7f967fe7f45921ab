/*
 * Writes out as text the sums that took a rectangle through a scale, a move or a zoom. Each
 * builder works out an edge in double, rounds it with roundedAway and lets roundedEdge choose
 * between that and the edge the call logged. The chosen edges are gathered in a rectangle named
 * `before`, and validityText then explains how the validity rule led from there to the known
 * result. Nothing here decides a result: the rectangles passed in are taken as given, and only the
 * words are derived.
 */
#include "arithmetic.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "roiRect.h"

namespace roicalc {
namespace {

// These values index kEdgeNames and are the order in which the loops below visit the edges, so the
// enum and the names must change together.
enum EdgeIndex { kLeft, kTop, kRight, kBottom };
const char* const kEdgeNames[] = {"left", "top", "right", "bottom"};

int32_t edgeOf(const __tagKelnRect& r, int e) {
    return e == kLeft ? r.left : e == kTop ? r.top : e == kRight ? r.right : r.bottom;
}
void setEdge(__tagKelnRect& r, int e, int32_t v) {
    (e == kLeft ? r.left : e == kTop ? r.top : e == kRight ? r.right : r.bottom) = v;
}

// 32-bit differences wrap, as the calculator's do.
int32_t wrappedDifference(int32_t a, int32_t b) {
    // The subtraction is done unsigned because signed overflow is undefined in C++: INT32_MIN
    // minus 1 comes out as 2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

std::string decimal(double v) {
    char text[64];
    // A float's largest value has 39 digits before the point and so fits with its six decimals;
    // snprintf cuts anything longer at the buffer's end.
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}
std::string whole(int64_t v) {
    return std::to_string(v);
}

// A value rounded to a whole number, halves away from zero, saturating; NaN gives 0.
int32_t roundedAway(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::round(v);
    // The limits are compared in double before the cast, because casting a double outside the
    // int32_t range is undefined. Infinities end here too, at the nearer limit. Within range, -2.5
    // gives -3.
    if (r >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (r <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(r);
}

// Whether the validity rule may have changed edge e of a rectangle to give `after`'s.
bool mayBeClamped(const __tagKelnRect& after, int e, _tagKelnSize bound) {
    // An all-zero result has lost all four edges, so none of them tells what the rounding gave.
    if (roikit::isNoRegion(after)) {
        return true;
    }
    const int32_t v = edgeOf(after, e);
    switch (e) {
        case kLeft:
        case kTop:
            return v == 0;
        case kRight:
            // With a width of 800 a clamped right edge is 799. An edge that rounded to 799 by
            // itself looks the same, hence "may": the caller then falls back on its own rounding.
            return v == wrappedDifference(bound.width, 1);
        default:
            return v == wrappedDifference(bound.height, 1);
    }
}

// The rounded edge: the logged one where nothing after the rounding can have changed it
// (the validity rule left it as it was, or `after` is the step's own logged result), else
// `own`, the value's own rounding.
struct Rounded {
    int32_t edge;
    bool differs;  // the value's own rounding differs from the logged edge
};
Rounded roundedEdge(int32_t own, const __tagKelnRect& after, int e, _tagKelnSize bound,
                    bool ownResult = false) {
    // With ownResult no rule has run since the rounding, so even an edge of 0 is taken as logged.
    // Otherwise a possibly clamped edge gives `own`, and `differs` is false because there is no
    // logged rounding to compare it with.
    if (!ownResult && mayBeClamped(after, e, bound)) {
        return {own, false};
    }
    const int32_t logged = edgeOf(after, e);
    return {logged, logged != own};
}

std::string arrow(const Rounded& r, double value) {
    std::string text = " -> " + whole(r.edge);
    if (r.differs) {
        text += " (as logged, in single precision; the six printed decimals give " +
                whole(roundedAway(value)) + ")";
    }
    return text;
}

// Why the validity rule dropped a rectangle, the first test that fails.
std::string droppedBecause(const __tagKelnRect& b, const __tagKelnRect& c, _tagKelnSize bound) {
    // `b` is the rectangle before clamping and `c` the one after; half the size is taken from `b`
    // in integer division, so a difference of 5 gives 2.
    const int32_t halfWidth = wrappedDifference(b.right, b.left) / 2;
    const int32_t halfHeight = wrappedDifference(b.bottom, b.top) / 2;
    const int32_t width = wrappedDifference(c.right, c.left);
    const int32_t height = wrappedDifference(c.bottom, c.top);
    // The position tests come first because they give the plainer reason. In a width of 800, left
    // 900 and right 1000 clamp to 900 and 799; the width of -101 would fail the half test as well,
    // but the text names the left edge.
    if (c.left > bound.width) {
        return "its left edge " + whole(c.left) + " lies beyond the width " + whole(bound.width);
    }
    if (c.right < 0) {
        return "its right edge " + whole(c.right) + " lies left of the image";
    }
    if (c.top > bound.height) {
        return "its top edge " + whole(c.top) + " lies below the height " + whole(bound.height);
    }
    if (c.bottom < 0) {
        return "its bottom edge " + whole(c.bottom) + " lies above the image";
    }
    if (width < halfWidth) {
        return "less than half its width was left: " + whole(width) + " < (" + whole(b.right) +
               " - " + whole(b.left) + ") / 2 = " + whole(halfWidth);
    }
    // Reached only when half the original width is 0 or less, as with left and right both 10. A
    // wider rectangle squeezed to nothing is reported by the test above; for the height the zero
    // test comes first.
    if (width == 0) {
        return "no width was left: right = left = " + whole(c.left);
    }
    if (height == 0) {
        return "no height was left: bottom = top = " + whole(c.top);
    }
    if (height < halfHeight) {
        return "less than half its height was left: " + whole(height) + " < (" + whole(b.bottom) +
               " - " + whole(b.top) + ") / 2 = " + whole(halfHeight);
    }
    // `b` may hold edges rounded from printed decimals, so it is possible that no test fails here
    // although the call dropped the rectangle.
    return "(the printed numbers do not say which test failed)";
}

}  // namespace

std::string validityText(const __tagKelnRect& before, const __tagKelnRect& after,
                         _tagKelnSize bound) {
    std::string text = "validity rule in " + roikit::toString(bound) + ": ";
    // The clamps are replayed on a copy, so that `before` keeps the original edges for the text
    // and for the half-size test.
    __tagKelnRect c = before;
    std::string clamps;
    auto clamp = [&](int e, bool beyond, int32_t to, const char* why) {
        if (beyond) {
            clamps += std::string(clamps.empty() ? "" : ", ") + kEdgeNames[e] + " " +
                      whole(edgeOf(before, e)) + " -> " + whole(to) + " (" + why + ")";
            setEdge(c, e, to);
        }
    };
    clamp(kLeft, before.left < 0, 0, "below 0");
    clamp(kTop, before.top < 0, 0, "below 0");
    // The comparison is strict: in a width of 800 a right edge of 800 stays, while 801 becomes
    // 799.
    clamp(kRight, before.right > bound.width, wrappedDifference(bound.width, 1),
          "beyond the width");
    clamp(kBottom, before.bottom > bound.height, wrappedDifference(bound.height, 1),
          "beyond the height");
    // A rectangle that was already all zero was not dropped by the rule, so it goes on to the
    // wording below.
    if (roikit::isNoRegion(after) && !roikit::isNoRegion(before)) {
        return text + (clamps.empty() ? "" : "clamped " + clamps + "; ") +
               "dropped, all zero: " + droppedBecause(before, c, bound);
    }
    if (clamps.empty()) {
        return text + "inside, unchanged";
    }
    // The claim about half the size rests on `after` not being all zero; it is not measured again
    // here.
    return text + "clamped " + clamps + "; kept: at least half its width and height inside";
}

std::string coverText(const CoverFit& fit, bool reverse, const __tagKelnRect& from,
                      const __tagKelnRect& after, _tagKelnSize bound) {
    std::string text = "cover scale " + roikit::toString(fit.src) + " over " +
                       roikit::toString(fit.target) + (reverse ? ", in reverse" : "") + ": ratio " +
                       fit.ratioText + ", xoffset " + decimal(fit.xoffset) + ", yoffset " +
                       decimal(fit.yoffset) + "\n";
    // Collects the edges as the text shows them, so that the validity text starts from the same
    // numbers the reader has just seen.
    __tagKelnRect before{};
    for (int e = kLeft; e <= kBottom; ++e) {
        const bool across = e == kLeft || e == kRight;
        const double offset = across ? fit.xoffset : fit.yoffset;
        const int32_t edge = edgeOf(from, e);
        // With ratio 0.5 and yoffset -12.5, a top edge of 101 gives -12.5 + 50.5 = 38; in reverse,
        // (38 + 12.5) / 0.5 gives 101 again.
        const double value =
            reverse ? (edge - offset) / fit.ratio : offset + double(edge) * fit.ratio;
        const Rounded r = roundedEdge(roundedAway(value), after, e, bound);
        setEdge(before, e, r.edge);
        text += std::string(kEdgeNames[e]) + ": " +
                (reverse ? "(" + whole(edge) + " - " + decimal(offset) + ") / " + fit.ratioText
                         : decimal(offset) + " + " + whole(edge) + " x " + fit.ratioText) +
                " = " + decimal(value) + arrow(r, value) + "\n";
    }
    return text + validityText(before, after, bound);
}

std::string moveText(const Request& request, const CallTrace& trace, const __tagKelnRect& from,
                     const __tagKelnRect& to, bool exact) {
    const bool into = request.into;
    // The shift is quoted as the call logged it where the trace has it. Only the text uses that;
    // the arithmetic below takes request.shift.
    const std::string sx = trace.request && !trace.request->shiftX.empty()
                               ? trace.request->shiftX
                               : decimal(request.shift.x);
    const std::string sy = trace.request && !trace.request->shiftY.empty()
                               ? trace.request->shiftY
                               : decimal(request.shift.y);
    std::string text = std::string(into ? "moved out of the crop region at "
                                        : "moved back from the crop region at ") +
                       whole(request.crop.x) + "," + whole(request.crop.y) + ", shift " + sx + "," +
                       sy + "\n";
    __tagKelnRect before{};
    for (int e = kLeft; e <= kBottom; ++e) {
        const bool across = e == kLeft || e == kRight;
        const int32_t origin = across ? request.crop.x : request.crop.y;
        const double shift = across ? request.shift.x : request.shift.y;
        const int32_t edge = edgeOf(from, e);
        // The whole-number part is moved first, wrapping in 32 bits, and the fractional shift is
        // applied in double afterwards. With origin 100 and shift 0.25, edge 150 moves out to 50 -
        // 0.25 = 49.75, rounded to 50; moving back, edge 50 gives 0.25 + 150 = 150.25, rounded to
        // 150.
        const int32_t moved =
            into
                ? wrappedDifference(edge, origin)
                : static_cast<int32_t>(static_cast<uint32_t>(edge) + static_cast<uint32_t>(origin));
        const double value = into ? double(moved) - shift : shift + double(moved);
        // `exact` makes each edge of `to` count as logged. The bound matters only without it, when
        // the final validity rule in request.dst has run on the moved rectangle.
        const Rounded r = roundedEdge(roundedAway(value), to, e, request.dst, exact);
        setEdge(before, e, r.edge);
        text += std::string(kEdgeNames[e]) + ": " +
                (into ? whole(edge) + " - " + whole(origin) + " - " + (across ? sx : sy)
                      : (across ? sx : sy) + " + " + whole(edge) + " + " + whole(origin)) +
                " = " + decimal(value) + arrow(r, value) + "\n";
    }
    // No validity rule follows an exact move, so the text ends with the last edge, without its
    // newline.
    if (exact) {
        text.pop_back();
        return text;
    }
    return text + validityText(before, to, request.dst);
}

std::string zoomText(const Request& request, const __tagKelnRect& in, const __tagKelnRect& out) {
    // The ratio as the origin line prints it, and the arithmetic in that number.
    const std::string ratio = decimal(request.ratio);
    // Reading the printed ratio back means that the sums shown hold for the number shown.
    const double z = std::strtod(ratio.c_str(), nullptr);
    const _tagKelnSize size = request.size;
    std::string text = "zoom x" + ratio + " about the centre (" + decimal(size.width / 2.0) + ", " +
                       decimal(size.height / 2.0) + ") of " + roikit::toString(size) + "\n";
    __tagKelnRect before{};
    for (int axis = 0; axis < 2; ++axis) {
        const int first = axis == 0 ? kLeft : kTop, last = axis == 0 ? kRight : kBottom;
        const int32_t extent = axis == 0 ? size.width : size.height;
        // Each axis places its first edge about the centre, then adds the zoomed span to get the
        // last. At x2 in a width of 4000, 1900 to 2099 gives left 1900 x 2 - 2000 = 1800, span
        // 200, zoomed 400, right 2200.
        const double a = double(extent) * -0.5 * (z - 1);
        const int32_t edge = edgeOf(in, first);
        const double value = double(edge) * z + a;
        const Rounded r = roundedEdge(roundedAway(value), out, first, size);
        setEdge(before, first, r.edge);
        // Subtracting -1 adds one, so the span counts both end pixels.
        const int32_t span = wrappedDifference(wrappedDifference(edgeOf(in, last), edge), -1);
        const double zoomed = std::round(double(span) * z);
        // The end is built on the rounded first edge, not on `value`, so a logged first edge
        // carries through to the last one.
        const double end = double(r.edge) + zoomed;
        const Rounded e = roundedEdge(roundedAway(std::trunc(end)), out, last, size);
        setEdge(before, last, e.edge);
        text += std::string(kEdgeNames[first]) + ": " + whole(edge) + " x " + ratio + " + " +
                whole(extent) + " x -0.5 x (" + ratio + " - 1) = " + decimal(value) +
                arrow(r, value) + "\n" + kEdgeNames[last] + ": " + kEdgeNames[first] + " + round(" +
                whole(span) + " x " + ratio + ") = " + whole(r.edge) + " + " + decimal(zoomed) +
                " = " + decimal(end) + " -> " + whole(e.edge) + " (toward zero)\n";
    }
    return text + validityText(before, out, size);
}

}  // namespace roicalc
