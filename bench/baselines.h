// What the calculator is measured against.
//
// floor::   the same required computation written inline: the single-precision
//           operations in their order, the saturating rounding written plainly with
//           std::round, the validity rule; no log gate, no parameter checks.
// naive::   a straightforward double-precision version of the same conversions.
// peer::    the closest equivalent built from libcamera's geometry classes.
#ifndef ROI_BENCH_BASELINES_H
#define ROI_BENCH_BASELINES_H

#include <libcamera/geometry.h>

#include <cmath>
#include <cstdint>

#include "roiCalculator.h"

namespace baseline {

// Out-of-range values are pinned before the cast, which would be undefined for them. No float
// equals INT32_MAX, so the test is against 2^31; the largest float below that, 2147483520, still
// fits. NaN fails both comparisons and needs its own test.
inline int32_t sat(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
inline int32_t roundSat(float v) {
    return sat(std::round(v));
}
// Wraps modulo 2^32 by way of unsigned, since signed overflow is undefined.
inline int32_t sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline void valid(__tagKelnRect& r, _tagKelnSize s) {
    const __tagKelnRect in = r;
    if (r.left < 0)
        r.left = 0;
    if (r.top < 0)
        r.top = 0;
    // With a width of 800, a right edge of 800 stays, while 801 becomes 799.
    if (r.right > s.width)
        r.right = sub(s.width, 1);
    if (r.bottom > s.height)
        r.bottom = sub(s.height, 1);
    // Clamping may cost up to about half of an extent. In 800 x 600, {700, 100, 899, 199} is cut
    // to right 799 and keeps 99 of 199, which is not below 99, so it stays; {750, 100, 949, 199}
    // keeps 49 and is zeroed. An unclamped inverted extent fails too, as -10 < -5.
    if (r.left > s.width || r.right < 0 || r.top > s.height || r.bottom < 0 ||
        sub(r.right, r.left) < sub(in.right, in.left) / 2 || r.right == r.left ||
        r.bottom == r.top || sub(r.bottom, r.top) < sub(in.bottom, in.top) / 2) {
        r = {0, 0, 0, 0};
    }
}

namespace floor {

inline void check(__tagKelnRect& r, _tagKelnSize s) {
    valid(r, s);
}

// Scales about the image centre. For 800 x 600 at 1.5 the offsets are -200 and -150, so {300, 200,
// 499, 399}, 200 wide and high with both edges counted, becomes {250, 150, 550, 450}.
inline void zoom(__tagKelnRect& r, _tagKelnSize s, float z) {
    const int32_t w = add(sub(r.right, r.left), 1);
    const int32_t h = add(sub(r.bottom, r.top), 1);
    const float ax = float(s.width) * -0.5f * (z - 1.0f);
    const float ay = float(s.height) * -0.5f * (z - 1.0f);
    const int32_t l = roundSat(float(r.left) * z + ax);
    const int32_t t = roundSat(float(r.top) * z + ay);
    // Right and bottom come from the rounded corner plus the rounded extent, not from their own
    // scaled positions; rounding them directly could differ by one.
    r = {l, t, sat(float(l) + std::round(float(w) * z)), sat(float(t) + std::round(float(h) * z))};
    valid(r, s);
}

inline void scale(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst) {
    const float sw = float(src.width), sh = float(src.height);
    const float tw = float(dst.width), th = float(dst.height);
    float ratio, xo = 0.0f, yo = 0.0f;
    // The larger ratio wins, so the scaled source covers the target and the overhang is split
    // evenly. From 800 x 600 to 384 x 216 the ratio is 0.48 and yo is (216 - 288) / 2 = -36.
    if (tw / th > sw / sh) {
        ratio = tw / sw;
        yo = (th - ratio * sh) * 0.5f;
    } else {
        ratio = th / sh;
        xo = (tw - ratio * sw) * 0.5f;
    }
    r = {roundSat(xo + float(r.left) * ratio), roundSat(yo + float(r.top) * ratio),
         roundSat(xo + float(r.right) * ratio), roundSat(yo + float(r.bottom) * ratio)};
    valid(r, dst);
}

inline void crop(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst, KRectangle c,
                 _tagKelnSize base, KPOINTF shift) {
    scale(r, src, base);
    // The result may lie outside the crop region, even below zero; the next scale clamps it in the
    // target. A rectangle zeroed by the first scale ends as zeros, because its equal edges stay
    // equal.
    r = {roundSat(float(sub(r.left, c.x)) - shift.x), roundSat(float(sub(r.top, c.y)) - shift.y),
         roundSat(float(sub(r.right, c.x)) - shift.x),
         roundSat(float(sub(r.bottom, c.y)) - shift.y)};
    scale(r, {c.width, c.height}, dst);
    valid(r, dst);
}

}  // namespace floor

namespace naive {

inline int32_t toInt(double v) {
    if (std::isnan(v))
        return 0;
    // A double holds INT32_MAX exactly, so the limit can be the value itself, unlike in sat.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline void zoom(__tagKelnRect& r, _tagKelnSize s, float zf) {
    const double z = zf;
    const double l = std::round(r.left * z - (z - 1) * s.width / 2);
    const double t = std::round(r.top * z - (z - 1) * s.height / 2);
    const double w = double(r.right) - r.left + 1, h = double(r.bottom) - r.top + 1;
    r = {toInt(l), toInt(t), toInt(l + std::round(w * z)), toInt(t + std::round(h * z))};
    valid(r, s);
}

inline void scale(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst) {
    // The larger ratio gives the same cover choice as the floor's aspect test, without a branch.
    const double ratio = std::max(double(dst.width) / src.width, double(dst.height) / src.height);
    const double xo = (dst.width - ratio * src.width) / 2,
                 yo = (dst.height - ratio * src.height) / 2;
    r = {toInt(std::round(xo + r.left * ratio)), toInt(std::round(yo + r.top * ratio)),
         toInt(std::round(xo + r.right * ratio)), toInt(std::round(yo + r.bottom * ratio))};
    valid(r, dst);
}

inline void crop(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst, KRectangle c,
                 _tagKelnSize base, KPOINTF shift) {
    scale(r, src, base);
    r = {toInt(std::round(double(r.left) - c.x - shift.x)),
         toInt(std::round(double(r.top) - c.y - shift.y)),
         toInt(std::round(double(r.right) - c.x - shift.x)),
         toInt(std::round(double(r.bottom) - c.y - shift.y))};
    scale(r, {c.width, c.height}, dst);
    valid(r, dst);
}

}  // namespace naive

namespace peer {

using libcamera::Point;
using libcamera::Rectangle;
using libcamera::Size;

// Cover scaling with libcamera's integer geometry: scale by the larger axis ratio, centre
// by the (negative) offset, bound to the target.
inline Rectangle coverScale(const Rectangle& in, const Size& src, const Size& dst) {
    // Compares aspect ratios by cross products, in 64 bits so that they cannot overflow: 384 * 600
    // > 216 * 800 picks the width.
    const bool byWidth = uint64_t{dst.width} * src.height > uint64_t{dst.height} * src.width;
    // The same number on both axes makes scaledBy apply one ratio to width and height.
    const Size num = byWidth ? Size(dst.width, dst.width) : Size(dst.height, dst.height);
    const Size den = byWidth ? Size(src.width, src.width) : Size(src.height, src.height);
    const Rectangle scaled = in.scaledBy(num, den);
    const Rectangle whole = Rectangle(src).scaledBy(num, den);
    // The sizes are unsigned, so they are cast before subtracting to let the offset go negative.
    const Point offset((static_cast<int>(dst.width) - static_cast<int>(whole.width)) / 2,
                       (static_cast<int>(dst.height) - static_cast<int>(whole.height)) / 2);
    // Only intersects with the target; the half-size rule of valid has no counterpart here.
    return scaled.translatedBy(offset).boundedTo(Rectangle(dst));
}

inline Rectangle crop(const Rectangle& in, const Size& src, const Size& dst,
                      const Rectangle& region, const Size& base) {
    const Rectangle inBase = coverScale(in, src, base);
    const Rectangle inCrop = inBase.translatedBy(-region.topLeft());
    return coverScale(inCrop, region.size(), dst);
}

}  // namespace peer

}  // namespace baseline

#endif  // ROI_BENCH_BASELINES_H
