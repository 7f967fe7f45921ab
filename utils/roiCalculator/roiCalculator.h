// Region-of-interest calculator: carries a rectangle through one step of an image
// pipeline (a zoom about the image centre, a cover scaling between two image sizes,
// a scale-crop-scale chain) so that it describes the same part of the scene afterwards.
//
// The class holds no state; any instance, even a temporary, serves. Every method
// rewrites the rectangle it is handed in place and returns nothing.
#ifndef KELN_ROI_CALCULATOR_H
#define KELN_ROI_CALCULATOR_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define KELN_ROI_EXPORT __attribute__((visibility("default")))
#else
#define KELN_ROI_EXPORT
#endif

// A rectangle in pixels, origin at the top-left corner of its image.
//
//   (left, top)
//        +-----------------+
//        |                 |
//        +-----------------+
//                    (right, bottom)
//
// Clamping to a W x H image keeps an edge that equals the bound: a right edge of W
// stays W, and only a right edge beyond W is pulled back to W - 1 (bottom likewise
// with H). The all-zero rectangle {0, 0, 0, 0} means "no region": every method
// writes it when a rectangle is unusable, and the conversions pass it through
// untouched and silently.
//
// The conversions read the edges differently:
// - the zoom counts right and bottom as inclusive: its extent is right - left + 1, and
//   the new right edge is the new left plus the zoomed extent, so at a ratio of 1 the
//   rectangle grows by one ({10, 20, 30, 40} becomes {10, 20, 31, 41});
// - the cover scale maps each edge on its own as a point (no extent, no + 1);
// - the crop chain accepts a negative crop origin, a negative shift and a negative
//   left or top edge, and rejects (with its error line, the rectangle untouched) a
//   size below 1 or a right or bottom edge below 1.
struct __tagKelnRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// An image size in pixels.
struct _tagKelnSize {
    int32_t width;
    int32_t height;
};

// A crop region: its top-left corner (x, y) and its extent, in the coordinates of
// the crop-base image.
struct KRectangle {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A point with fractional coordinates; the crop chain uses it as a sub-pixel shift.
struct KPOINTF {
    float x;
    float y;
};

class KELN_ROI_EXPORT roiCalculator {
public:
    roiCalculator();
    ~roiCalculator();

    // Clamps rect to size and zeroes it when too little of it is left: the rectangle
    // survives when at least half of its width and half of its height (halves of the
    // entry extents, truncated toward zero) lie inside, and after clamping right > left
    // and bottom > top. Example with 100 x 100: {-20, 10, 50, 60} becomes
    // {0, 10, 50, 60}; {-80, 10, 50, 60} becomes {0, 0, 0, 0}.
    void checkRectIsValid(__tagKelnRect& rect, _tagKelnSize size);

    // Carries rect into the same image zoomed about its centre by zoomRatio (the image
    // size stays imageSize), then clamps and validates it against imageSize.
    // Example with 100 x 100 and a ratio of 2: {40, 40, 59, 59} becomes {30, 30, 70, 70}.
    void convertRectByZoomRatio(__tagKelnRect& rect, _tagKelnSize imageSize, float zoomRatio);

    // Carries rect between srcSize and targetSize, where the target is the source
    // scaled uniformly so that it covers the target, centred, the excess cut equally
    // from both sides. Forward (reverse false) rect is in the source and the result is
    // clamped to targetSize; in reverse rect is in the target and the result is clamped
    // to srcSize. A size below 1 leaves rect untouched.
    // Example, 400 x 300 to 192 x 108 forward: {100, 100, 199, 199} becomes {48, 30, 96, 78}.
    void convertRect2DstSizeByOnlyScale(__tagKelnRect& rect, _tagKelnSize srcSize,
                                        _tagKelnSize targetSize, bool reverse);

    // Carries rect through a crop chain. intoCrop true: from the full image (srcSize)
    // to the crop-base image, into the crop region (moved by shift) and on to the output
    // (dstSize). intoCrop false: the way back, from the cropped output (srcSize) to the
    // crop region's size, out to crop-base coordinates and on to the full image
    // (dstSize). Unusable parameters leave rect untouched and write the error line.
    void convertRect2DstSizeByCrop(__tagKelnRect& rect, _tagKelnSize srcSize, _tagKelnSize dstSize,
                                   KRectangle cropRegion, _tagKelnSize cropBaseSize, bool intoCrop,
                                   KPOINTF shift);
};

#endif  // KELN_ROI_CALCULATOR_H
