#include "roiCalculator.h"

#include "roiLog.h"
#include "roiNumeric.h"
#include "roiValidity.h"

using roi_numeric::anyLane;
using roi_numeric::Float4;
using roi_numeric::Int4;
using roi_numeric::lanesOf;
using roi_numeric::roundHalfAway;
using roi_numeric::roundToInt;
using roi_numeric::toFloat;
using roi_numeric::truncToInt;
using roi_numeric::wrapAdd;
using roi_numeric::wrapSub;
using roi_validity::validityRule;

namespace {

// The edges of a rectangle as four lanes, and back.
Int4 edgesOf(const __tagKelnRect& r) {
    return sizeof r == sizeof(Int4) ? lanesOf(r) : Int4{r.left, r.top, r.right, r.bottom};
}
__tagKelnRect rectOf(Int4 edges) {
    return __tagKelnRect{edges[0], edges[1], edges[2], edges[3]};
}
// A value for the x lanes (left, right) and one for the y lanes (top, bottom).
Float4 perAxis(float x, float y) {
    return Float4{x, y, x, y};
}

bool isEmptyRect(const __tagKelnRect& rect) {
    return roi_numeric::allLanes(edgesOf(rect) == 0);
}

bool sameSize(_tagKelnSize a, _tagKelnSize b) {
    return roi_numeric::bits64(a) == roi_numeric::bits64(b);  // both at once: 64 bits
}

// The validity rule that ends every conversion. Each edge outside the bound is clamped
// (a right edge equal to W is inside and stays W); then the rectangle is dropped to all
// zeros if less than half of its entry width or height (halves truncated toward zero,
// differences wrapping) is left, or if it has collapsed to a line.
//
//   bound 100 x 100:  {-20, 10, 50, 60} -> {0, 10, 50, 60}   50 >= (50 + 20) / 2
//                     {-80, 10, 50, 60} -> {0, 0, 0, 0}      50 <  (50 + 80) / 2
// Inlined into the check (the conversions apply it to lanes: validityRule, roiValidity.h).
__attribute__((always_inline)) inline void applyValidityRule(__tagKelnRect& rect,
                                                             _tagKelnSize bound) {
    const __tagKelnRect entry = rect;
    // An edge is rarely outside, and a rectangle rarely dropped: each clamp is a branch
    // that is rarely taken, and a rectangle that stays as it was is not written at all.
    __tagKelnRect& r = rect;
    if (r.left < 0) {
        r.left = 0;
    }
    if (r.top < 0) {
        r.top = 0;
    }
    if (r.right > bound.width) {
        r.right = wrapSub(bound.width, 1);
    }
    if (r.bottom > bound.height) {
        r.bottom = wrapSub(bound.height, 1);
    }
    // Halves of the entry extents: truncating division, where INT32_MIN / 2 is fine (only
    // a divisor of -1 could overflow).
    if (r.left > bound.width || r.right < 0 || r.top > bound.height || r.bottom < 0 ||
        wrapSub(r.right, r.left) < wrapSub(entry.right, entry.left) / 2 || r.right == r.left ||
        r.bottom == r.top || wrapSub(r.bottom, r.top) < wrapSub(entry.bottom, entry.top) / 2) {
        r = __tagKelnRect{0, 0, 0, 0};
    }
}

// Zoom about the image centre along each axis, for its edge pair (low, high) in an image
// of the given extent:
//
//   new low  = round(z * low - (z - 1) * extent / 2)
//   new high = new low + (z * (high - low + 1) rounded to a whole number)
//
// No 1 is taken off the high edge, so at z = 1 it comes out one larger than it went in.
// Both axes at once, as lanes {x, y, x, y}; the result is {left, top, right, bottom}.
__attribute__((always_inline)) inline Int4 zoomAxes(Int4 edges, _tagKelnSize extent, float z) {
    const Int4 low = __builtin_shufflevector(edges, edges, 0, 1, 0, 1);
    const Int4 high = __builtin_shufflevector(edges, edges, 2, 3, 2, 3);
    const Float4 zoom = perAxis(z, z);
    const Int4 span = wrapAdd(wrapSub(high, low), Int4{1, 1, 1, 1});
    const Float4 zoomedSpan = roundHalfAway(toFloat(span) * zoom);
    Float4 a = toFloat(lanesOf(extent, extent)) * -0.5f;
    a = a * (zoom - 1.0f);
    const Float4 p = toFloat(low) * zoom;
    const Int4 newLow = roundToInt(p + a);
    const Int4 newHigh = truncToInt(toFloat(newLow) + zoomedSpan);
    return __builtin_shufflevector(newLow, newHigh, 0, 1, 4, 5);
}

// Cover scaling: the source is scaled by one factor so that it covers the target, and
// the excess of the longer axis is cut equally from both sides (a negative offset).
//
//   source 400 x 300            target 192 x 108 (wider aspect)
//   +-----------+               ratio = 192 / 400 = 0.48, the source becomes 192 x 144,
//   |           |    ---->      +-----------+  yoffset = (108 - 144) / 2 = -18
//   |           |               |           |
//   +-----------+               +-----------+
// Forward maps c to offset + c * ratio, reverse back with (c - offset) / ratio, the four
// edges together; `at` numbers its lines, `last` says if its third is the method's last.
// Both sizes are at least 1 x 1, checked before any line (usableSizes; the crop chain's own).
constexpr char kCoverScale[] = "convertRect2DstSizeByOnlyScale";
template <class Lines>
__attribute__((always_inline)) inline int coverScale(Lines& lines, int at, bool last,
                                                     __tagKelnRect& rect, _tagKelnSize srcSize,
                                                     _tagKelnSize targetSize, bool reverse) {
    if (isEmptyRect(rect)) {
        return 0;
    }
    // Both sizes as (width, height) twice.
    const Float4 src = toFloat(lanesOf(srcSize, srcSize));
    const Float4 target = toFloat(lanesOf(targetSize, targetSize));

    ROI_DEBUG_AT(lines, at, kCoverScale, "origin rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));

    // The aspects, target width / height and source width / height, and the two ratios a
    // cover may scale by, target / source width and height: four quotients in one
    // division, each rounded on its own.
    const Float4 quotients =
        Float4{target[0], src[0], target[0], target[1]} / Float4{target[1], src[1], src[0], src[1]};
    const float targetAspect = quotients[0];
    const float srcAspect = quotients[1];
    // A wider target is covered by its width: the source's height overhangs, and half of
    // the excess is cut from the top and the bottom (a narrower one: the width's).
    const bool byWidth = targetAspect > srcAspect;
    const float ratio = roi_numeric::laneIf<2, 3>(byWidth, quotients);
    const Float4 cut = (target - src * ratio) * 0.5f;
    const float xoffset = byWidth ? 0.0f : cut[0];
    const float yoffset = byWidth ? cut[1] : 0.0f;

    // clang-format off
    ROI_DEBUG_AT(lines, at + 1, kCoverScale, "xoffset %f, yoffeset %f ratio %f srcSize[%d, %d] targetSize[%d %d]", double(xoffset), double(yoffset), double(ratio), ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(targetSize));
    // clang-format on

    const Float4 offset = perAxis(xoffset, yoffset);
    const Float4 edges = toFloat(edgesOf(rect));
    // Each edge mapped, then the validity rule in the image it lands in.
    __tagKelnRect r;
    if (reverse) {
        r = rectOf(validityRule(roundToInt((edges - offset) / ratio), srcSize));
    } else {
        r = rectOf(validityRule(roundToInt(offset + edges * ratio), targetSize));
    }
    rect = r;
    ROI_RECT_AT(lines, at + 2, last, kCoverScale, "afterScale new rect:[%d %d %d %d]", rect);
    return 0;
}

// The zoom about the image centre: each axis as zoomAxis says, then the validity rule in
// the same image.
//
// Every conversion here keeps the rectangle handed in as it came until just before its
// last line and writes it once there, so that the continuation, entered at any earlier
// line, starts again from the same edges.
constexpr char kZoom[] = "convertRectByZoomRatio";

template <class Lines>
__attribute__((always_inline)) inline int zoomByRatio(Lines& lines, __tagKelnRect& rect,
                                                      _tagKelnSize imageSize, float zoomRatio) {
    if (isEmptyRect(rect)) {
        return 0;
    }
    // clang-format off
    ROI_DEBUG_AT(lines, 1, kZoom, "origin rect:[%d %d %d %d] imageSize %d %d, zoomratio %f", ROI_RECT_ARGS(rect), ROI_SIZE_ARGS(imageSize), double(zoomRatio));
    // clang-format on

    // Both axes from the edges as they came, then the validity rule in the same image,
    // whose size may be below 1 x 1 here: the zoom does not check it, and the rule then
    // reads whether an edge is outside from the clamped edges.
    const Int4 zoomed = zoomAxes(edgesOf(rect), imageSize, zoomRatio);
    rect = rectOf(validityRule<true>(zoomed, imageSize));

    ROI_RECT_AT(lines, 2, true, kZoom, "afterZoom new rect:[%d %d %d %d]", rect);
    return 0;
}

// The crop chain, into the crop (intoCrop true) and back out (false):
//
//   full image (srcSize)       crop-base image          crop region      output (dstSize)
//   +--------------+  scale   +----------+             +------+  scale  +----------+
//   |   [rect]     |  ---->   |  +----+  |  move by    |      |  ---->  |          |
//   |              |          |  |crop|  |  -origin    |      |         |          |
//   +--------------+          |  +----+  |  -shift     +------+         +----------+
//                             +----------+
//
// The way back runs the same steps in the opposite order: srcSize is then the cropped
// output, the move adds origin and shift, and dstSize is the full image. Each scaling
// step is a full forward cover scale with its own lines and validity rule; a step whose
// two sizes are equal is skipped.
constexpr char kCrop[] = "convertRect2DstSizeByCrop";

template <class Lines>
__attribute__((always_inline)) inline int cropChain(Lines& lines, __tagKelnRect& rect,
                                                    _tagKelnSize srcSize, _tagKelnSize dstSize,
                                                    KRectangle cropRegion,
                                                    _tagKelnSize cropBaseSize, bool intoCrop,
                                                    Float4 subPixel) {
    if (isEmptyRect(rect)) {
        return 0;
    }
    ROI_DEBUG_AT(lines, 1, kCrop, "origin rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));
    _tagKelnSize cropSize;  // the crop region's extent (its second 8 bytes) as they come
    __builtin_memcpy(&cropSize, reinterpret_cast<const char*>(&cropRegion) + 8, sizeof cropSize);
    // The crop origin, the shift, rect.left and rect.top may be anything, negative included.
    if (anyLane((lanesOf(srcSize, dstSize) < 1) | (lanesOf(cropSize, cropBaseSize) < 1) |
                ((edgesOf(rect) < 1) & Int4{0, 0, -1, -1}))) {
        ROI_ERROR_AT(lines, 2, kCrop, "param is inValid!!");
        return 0;
    }

    // clang-format off
    ROI_DEBUG_AT(lines, 3, kCrop, "srcSize[%d %d]==>dstSize[%d %d] cropRegion=[%d %d %d %d] cropBaseSize-[%d %d] shift=[%f %f]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(dstSize), cropRegion.x, cropRegion.y, cropRegion.width, cropRegion.height, ROI_SIZE_ARGS(cropBaseSize), double(subPixel[0]), double(subPixel[1]));
    // clang-format on

    uint64_t cropOrigin;  // and its origin, its first 8 bytes
    __builtin_memcpy(&cropOrigin, &cropRegion, sizeof cropOrigin);
    const Int4 origin = lanesOf(cropOrigin, cropOrigin);
    // The steps work on a copy; the rectangle handed in is written once, at the end.
    __tagKelnRect r = rect;
    bool scaledLast;  // whether the last scaling step ran, and with it the validity rule
    if (intoCrop) {
        if (!sameSize(cropBaseSize, srcSize)) {
            ROI_PASS_STOP(coverScale(lines, 4, false, r, srcSize, cropBaseSize, false));
            // clang-format off
            ROI_DEBUG_AT(lines, 7, kCrop, "srcImg[%d %d] => cropBaseSize[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(cropBaseSize), ROI_RECT_ARGS(r));
            // clang-format on
        }
        // Into the crop region's own coordinates: the integer difference first, then
        // the sub-pixel shift in single precision.
        r = rectOf(roundToInt(toFloat(wrapSub(edgesOf(r), origin)) - subPixel));
        scaledLast = !sameSize(cropSize, dstSize);
        if (scaledLast) {
            ROI_PASS_STOP(coverScale(lines, 8, false, r, cropSize, dstSize, false));
            // clang-format off
            ROI_DEBUG_AT(lines, 11, kCrop, "cropRegionSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(cropSize), ROI_SIZE_ARGS(dstSize), ROI_RECT_ARGS(r));
            // clang-format on
        }
    } else {
        if (!sameSize(cropSize, srcSize)) {
            ROI_PASS_STOP(coverScale(lines, 12, false, r, srcSize, cropSize, false));
            // clang-format off
            ROI_DEBUG_AT(lines, 15, kCrop, "srcImg[%d %d] => cropRegionSize[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(cropSize), ROI_RECT_ARGS(r));
            // clang-format on
        }
        // Back into crop-base coordinates: the integer sum first, then the shift.
        r = rectOf(roundToInt(subPixel + toFloat(wrapAdd(edgesOf(r), origin))));
        scaledLast = !sameSize(cropBaseSize, dstSize);
        if (scaledLast) {
            ROI_PASS_STOP(coverScale(lines, 16, false, r, cropBaseSize, dstSize, false));
            // clang-format off
            ROI_DEBUG_AT(lines, 19, kCrop, "cropBaseSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(cropBaseSize), ROI_SIZE_ARGS(dstSize), ROI_RECT_ARGS(r));
            // clang-format on
        }
    }

    // The validity rule against the output ends the chain. A last scaling step ends with
    // that very rule, which changes nothing it has let through (a rectangle it kept is
    // inside the image and large enough, the all-zero one stays so): applying it again
    // would give the same rectangle, so it is applied here where that step was skipped.
    if (!scaledLast) {
        r = rectOf(validityRule(edgesOf(r), dstSize));
    }
    rect = r;
    ROI_RECT_AT(lines, 20, true, kCrop, "afterCrop new rect:[%d %d %d %d]", rect);
    return 0;
}

// The continuations: each method again with its lines written from the point where its
// hot path stopped, entered by a tail call. Each is a cold entry, so that the hot path is
// laid out without it, into a body compiled for speed all the same (at debug level every
// call runs there, and a replay makes millions).
__attribute__((noinline, hot)) void zoomLines(int from, __tagKelnRect& rect, _tagKelnSize imageSize,
                                              float zoomRatio) {
    RoiWritten lines{from};
    zoomByRatio(lines, rect, imageSize, zoomRatio);
}
__attribute__((noinline, hot)) void scaleLines(int from, __tagKelnRect& rect, _tagKelnSize srcSize,
                                               _tagKelnSize targetSize, bool reverse) {
    RoiWritten lines{from};
    coverScale(lines, 1, true, rect, srcSize, targetSize, reverse);
}
__attribute__((noinline, hot)) void cropLines(int from, __tagKelnRect& rect, _tagKelnSize srcSize,
                                              _tagKelnSize dstSize, KRectangle cropRegion,
                                              _tagKelnSize cropBaseSize, bool intoCrop,
                                              Float4 subPixel) {
    RoiWritten lines{from};
    cropChain(lines, rect, srcSize, dstSize, cropRegion, cropBaseSize, intoCrop, subPixel);
}
__attribute__((noinline, cold)) void zoomWritten(int from, __tagKelnRect& rect,
                                                 _tagKelnSize imageSize, float zoomRatio) {
    zoomLines(from, rect, imageSize, zoomRatio);
}
__attribute__((noinline, cold)) void scaleWritten(int from, __tagKelnRect& rect,
                                                  _tagKelnSize srcSize, _tagKelnSize targetSize,
                                                  bool reverse) {
    scaleLines(from, rect, srcSize, targetSize, reverse);
}
// The crop chain's continuation takes the crop-base size and the direction as the lanes
// {width, height, intoCrop, 0} of a vector register, so that no argument of it is passed on
// the stack and the hot path enters it by a plain jump.
__attribute__((noinline, cold)) void cropWritten(int from, __tagKelnRect& rect,
                                                 _tagKelnSize srcSize, _tagKelnSize dstSize,
                                                 KRectangle cropRegion, Float4 subPixel,
                                                 Int4 baseAndWay) {
    const _tagKelnSize cropBaseSize{baseAndWay[0], baseAndWay[1]};
    cropLines(from, rect, srcSize, dstSize, cropRegion, cropBaseSize, baseAndWay[2] != 0, subPixel);
}
Int4 baseAndWayOf(_tagKelnSize cropBaseSize, bool intoCrop) {
    return Int4{cropBaseSize.width, cropBaseSize.height, intoCrop ? 1 : 0, 0};
}

// The crop chain reads the crop region as two halves of 8 bytes: its origin, then its extent.
static_assert(__builtin_offsetof(KRectangle, width) == 8 && sizeof(KRectangle) == 16,
              "x, y, width, height: four int32");

// Whether a cover scale can run between two sizes: both at least 1 x 1.
bool usableSizes(_tagKelnSize a, _tagKelnSize b) {
    return !anyLane((lanesOf(a, a) < 1) | (lanesOf(b, b) < 1));
}

}  // namespace

roiCalculator::roiCalculator() {}

roiCalculator::~roiCalculator() {}

// The check keeps the rule edge by edge. On lanes it took fewer instructions, but written
// back always, the stream of roicalc check took 5 % longer (its writer then reads the edges
// out of one wider store), and written back only where changed, a loop of checks 15 %
// longer (the branch on the change is taken at no pattern).
void roiCalculator::checkRectIsValid(__tagKelnRect& rect, _tagKelnSize size) {
    applyValidityRule(rect, size);
}

void roiCalculator::convertRectByZoomRatio(__tagKelnRect& rect, _tagKelnSize imageSize,
                                           float zoomRatio) {
    RoiQuiet lines;
    if (const int at = zoomByRatio(lines, rect, imageSize, zoomRatio)) {
        zoomWritten(at, rect, imageSize, zoomRatio);
    }
}

void roiCalculator::convertRect2DstSizeByOnlyScale(__tagKelnRect& rect, _tagKelnSize srcSize,
                                                   _tagKelnSize targetSize, bool reverse) {
    if (!usableSizes(srcSize, targetSize)) {
        return;  // a size below 1: rect stays as it came, and no line is written
    }
    RoiQuiet lines;
    if (const int at = coverScale(lines, 1, true, rect, srcSize, targetSize, reverse)) {
        scaleWritten(at, rect, srcSize, targetSize, reverse);
    }
}

void roiCalculator::convertRect2DstSizeByCrop(__tagKelnRect& rect, _tagKelnSize srcSize,
                                              _tagKelnSize dstSize, KRectangle cropRegion,
                                              _tagKelnSize cropBaseSize, bool intoCrop,
                                              KPOINTF shift) {
    RoiQuiet lines;
    const Float4 subPixel = roi_numeric::floatLanesOf(shift);
    // The direction is taken first, so that each way is compiled with it as a constant and
    // nothing holds it for the continuation.
    if (intoCrop) {
        if (const int at = cropChain(lines, rect, srcSize, dstSize, cropRegion, cropBaseSize, true,
                                     subPixel)) {
            cropWritten(at, rect, srcSize, dstSize, cropRegion, subPixel,
                        baseAndWayOf(cropBaseSize, true));
        }
    } else if (const int at = cropChain(lines, rect, srcSize, dstSize, cropRegion, cropBaseSize,
                                        false, subPixel)) {
        cropWritten(at, rect, srcSize, dstSize, cropRegion, subPixel,
                    baseAndWayOf(cropBaseSize, false));
    }
}
