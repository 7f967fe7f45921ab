#include "roiCalculator.h"

#include "roiLog.h"
#include "roiNumeric.h"

using roi_numeric::roundHalfAway;
using roi_numeric::roundToInt;
using roi_numeric::toFloat;
using roi_numeric::truncToInt;
using roi_numeric::wrapAdd;
using roi_numeric::wrapSub;

namespace {

bool isEmptyRect(const __tagKelnRect& rect) {
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

bool sameSize(_tagKelnSize a, _tagKelnSize b) {
    return a.width == b.width && a.height == b.height;
}

// The validity rule that ends every conversion. Each edge outside the bound is clamped
// (a right edge equal to W is inside and stays W); then the rectangle is dropped to all
// zeros if less than half of its entry width or height (halves truncated toward zero,
// differences wrapping) is left, or if it has collapsed to a line.
//
//   bound 100 x 100:  {-20, 10, 50, 60} -> {0, 10, 50, 60}   50 >= (50 + 20) / 2
//                     {-80, 10, 50, 60} -> {0, 0, 0, 0}      50 <  (50 + 80) / 2
//
// Inlined into every method: a call would cost as much as the rule itself.
__attribute__((always_inline)) inline void applyValidityRule(__tagKelnRect& rect,
                                                             _tagKelnSize bound) {
    const int32_t l = rect.left;
    const int32_t t = rect.top;
    const int32_t r = rect.right;
    const int32_t b = rect.bottom;
    // The clamped edges, kept in registers; the rectangle is written once at the end.
    const int32_t cl = l < 0 ? 0 : l;
    const int32_t ct = t < 0 ? 0 : t;
    const int32_t cr = r > bound.width ? wrapSub(bound.width, 1) : r;
    const int32_t cb = b > bound.height ? wrapSub(bound.height, 1) : b;

    // Truncating division; INT32_MIN / 2 is fine, only a divisor of -1 could overflow.
    const int32_t halfWidth = wrapSub(r, l) / 2;
    const int32_t halfHeight = wrapSub(b, t) / 2;
    const bool unusable = cl > bound.width || cr < 0 || ct > bound.height || cb < 0 ||
                          wrapSub(cr, cl) < halfWidth || cr == cl || cb == ct ||
                          wrapSub(cb, ct) < halfHeight;
    rect = unusable ? __tagKelnRect{0, 0, 0, 0} : __tagKelnRect{cl, ct, cr, cb};
}

// Zoom about the image centre along one axis, for an edge pair (low, high) in an image
// of the given extent:
//
//   new low  = round(z * low - (z - 1) * extent / 2)
//   new high = new low + (z * (high - low + 1) rounded to a whole number)
//
// No 1 is taken off the high edge, so at z = 1 it comes out one larger than it went in.
__attribute__((always_inline)) inline void zoomAxis(int32_t low, int32_t high, int32_t extent,
                                                    float z, int32_t& newLow, int32_t& newHigh) {
    const int32_t span = wrapAdd(wrapSub(high, low), 1);
    float a = toFloat(extent) * -0.5f;
    a = a * (z - 1.0f);
    const float p = toFloat(low) * z;
    newLow = roundToInt(p + a);
    const float zoomedSpan = roundHalfAway(toFloat(span) * z);
    newHigh = truncToInt(toFloat(newLow) + zoomedSpan);
}

}  // namespace

roiCalculator::roiCalculator() {}

roiCalculator::~roiCalculator() {}

void roiCalculator::checkRectIsValid(__tagKelnRect& rect, _tagKelnSize size) {
    applyValidityRule(rect, size);
}

void roiCalculator::convertRectByZoomRatio(__tagKelnRect& rect, _tagKelnSize imageSize,
                                           float zoomRatio) {
    if (isEmptyRect(rect)) {
        return;
    }
    // clang-format off
    ROI_LOGD("origin rect:[%d %d %d %d] imageSize %d %d, zoomratio %f", ROI_RECT_ARGS(rect), ROI_SIZE_ARGS(imageSize), double(zoomRatio));
    // clang-format on

    __tagKelnRect zoomed;
    zoomAxis(rect.left, rect.right, imageSize.width, zoomRatio, zoomed.left, zoomed.right);
    zoomAxis(rect.top, rect.bottom, imageSize.height, zoomRatio, zoomed.top, zoomed.bottom);
    rect = zoomed;
    applyValidityRule(rect, imageSize);

    ROI_LOGD("afterZoom new rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));
}

// Cover scaling: the source is scaled by one factor so that it covers the target, and
// the excess of the longer axis is cut equally from both sides (a negative offset).
//
//   source 400 x 300            target 192 x 108 (wider aspect)
//   +-----------+               ratio = 192 / 400 = 0.48, the source becomes 192 x 144,
//   |           |    ---->      +-----------+  yoffset = (108 - 144) / 2 = -18
//   |           |               |           |
//   +-----------+               +-----------+
//
// Forward maps a source coordinate c to offset + c * ratio; reverse maps a target
// coordinate back with (c - offset) / ratio. Each edge is mapped as a coordinate.
void roiCalculator::convertRect2DstSizeByOnlyScale(__tagKelnRect& rect, _tagKelnSize srcSize,
                                                   _tagKelnSize targetSize, bool reverse) {
    if (isEmptyRect(rect)) {
        return;
    }
    if (srcSize.width < 1 || srcSize.height < 1 || targetSize.width < 1 || targetSize.height < 1) {
        return;
    }
    const float srcWidth = toFloat(srcSize.width);
    const float srcHeight = toFloat(srcSize.height);
    const float targetWidth = toFloat(targetSize.width);
    const float targetHeight = toFloat(targetSize.height);
    const float targetAspect = targetWidth / targetHeight;
    const float srcAspect = srcWidth / srcHeight;

    ROI_LOGD("origin rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));

    float ratio;
    float xoffset;
    float yoffset;
    if (targetAspect > srcAspect) {
        ratio = targetWidth / srcWidth;
        xoffset = 0.0f;
        yoffset = (targetHeight - ratio * srcHeight) * 0.5f;
    } else {
        ratio = targetHeight / srcHeight;
        xoffset = (targetWidth - ratio * srcWidth) * 0.5f;
        yoffset = 0.0f;
    }

    // clang-format off
    ROI_LOGD("xoffset %f, yoffeset %f ratio %f srcSize[%d, %d] targetSize[%d %d]", double(xoffset), double(yoffset), double(ratio), ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(targetSize));
    // clang-format on

    if (reverse) {
        rect.left = roundToInt((toFloat(rect.left) - xoffset) / ratio);
        rect.top = roundToInt((toFloat(rect.top) - yoffset) / ratio);
        rect.right = roundToInt((toFloat(rect.right) - xoffset) / ratio);
        rect.bottom = roundToInt((toFloat(rect.bottom) - yoffset) / ratio);
        applyValidityRule(rect, srcSize);
    } else {
        rect.left = roundToInt(xoffset + toFloat(rect.left) * ratio);
        rect.top = roundToInt(yoffset + toFloat(rect.top) * ratio);
        rect.right = roundToInt(xoffset + toFloat(rect.right) * ratio);
        rect.bottom = roundToInt(yoffset + toFloat(rect.bottom) * ratio);
        applyValidityRule(rect, targetSize);
    }

    ROI_LOGD("afterScale new rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));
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
// step is a full forward cover-scale call with its own lines and validity rule; a step
// whose two sizes are equal is skipped.
void roiCalculator::convertRect2DstSizeByCrop(__tagKelnRect& rect, _tagKelnSize srcSize,
                                              _tagKelnSize dstSize, KRectangle cropRegion,
                                              _tagKelnSize cropBaseSize, bool intoCrop,
                                              KPOINTF shift) {
    if (isEmptyRect(rect)) {
        return;
    }
    ROI_LOGD("origin rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));

    // The crop origin, the shift, rect.left and rect.top may be anything, negative included.
    if (srcSize.width < 1 || srcSize.height < 1 || cropRegion.width < 1 || cropRegion.height < 1 ||
        dstSize.width < 1 || dstSize.height < 1 || cropBaseSize.width < 1 ||
        cropBaseSize.height < 1 || rect.right < 1 || rect.bottom < 1) {
        ROI_LOGE("param is inValid!!");
        return;
    }

    // clang-format off
    ROI_LOGD("srcSize[%d %d]==>dstSize[%d %d] cropRegion=[%d %d %d %d] cropBaseSize-[%d %d] shift=[%f %f]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(dstSize), cropRegion.x, cropRegion.y, cropRegion.width, cropRegion.height, ROI_SIZE_ARGS(cropBaseSize), double(shift.x), double(shift.y));
    // clang-format on

    const _tagKelnSize cropSize{cropRegion.width, cropRegion.height};
    if (intoCrop) {
        if (!sameSize(cropBaseSize, srcSize)) {
            convertRect2DstSizeByOnlyScale(rect, srcSize, cropBaseSize, false);
            // clang-format off
            ROI_LOGD("srcImg[%d %d] => cropBaseSize[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(cropBaseSize), ROI_RECT_ARGS(rect));
            // clang-format on
        }
        // Into the crop region's own coordinates: the integer difference first, then
        // the sub-pixel shift in single precision.
        rect.left = roundToInt(toFloat(wrapSub(rect.left, cropRegion.x)) - shift.x);
        rect.top = roundToInt(toFloat(wrapSub(rect.top, cropRegion.y)) - shift.y);
        rect.right = roundToInt(toFloat(wrapSub(rect.right, cropRegion.x)) - shift.x);
        rect.bottom = roundToInt(toFloat(wrapSub(rect.bottom, cropRegion.y)) - shift.y);
        if (!sameSize(cropSize, dstSize)) {
            convertRect2DstSizeByOnlyScale(rect, cropSize, dstSize, false);
            // clang-format off
            ROI_LOGD("cropRegionSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(cropSize), ROI_SIZE_ARGS(dstSize), ROI_RECT_ARGS(rect));
            // clang-format on
        }
    } else {
        if (!sameSize(cropSize, srcSize)) {
            convertRect2DstSizeByOnlyScale(rect, srcSize, cropSize, false);
            // clang-format off
            ROI_LOGD("srcImg[%d %d] => cropRegionSize[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(srcSize), ROI_SIZE_ARGS(cropSize), ROI_RECT_ARGS(rect));
            // clang-format on
        }
        // Back into crop-base coordinates: the integer sum first, then the shift.
        rect.left = roundToInt(shift.x + toFloat(wrapAdd(rect.left, cropRegion.x)));
        rect.top = roundToInt(shift.y + toFloat(wrapAdd(rect.top, cropRegion.y)));
        rect.right = roundToInt(shift.x + toFloat(wrapAdd(rect.right, cropRegion.x)));
        rect.bottom = roundToInt(shift.y + toFloat(wrapAdd(rect.bottom, cropRegion.y)));
        if (!sameSize(cropBaseSize, dstSize)) {
            convertRect2DstSizeByOnlyScale(rect, cropBaseSize, dstSize, false);
            // clang-format off
            ROI_LOGD("cropBaseSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]", ROI_SIZE_ARGS(cropBaseSize), ROI_SIZE_ARGS(dstSize), ROI_RECT_ARGS(rect));
            // clang-format on
        }
    }

    applyValidityRule(rect, dstSize);
    ROI_LOGD("afterCrop new rect:[%d %d %d %d]", ROI_RECT_ARGS(rect));
}
