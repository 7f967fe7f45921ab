// The calculator's own log lines, read back: every body it writes, named once, and a
// reader that takes a written line apart into its file, line number, method and values.
//
//   roiCalculator.cpp:181 convertRect2DstSizeByOnlyScale() [PMXRoiCalculator]: afterScale new
//   rect:[48 30 96 78]
//
// The pictures take a crop chain's stages and a cover scale's fit from these lines.
#ifndef ROICALC_LIBRARY_LINES_H
#define ROICALC_LIBRARY_LINES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"
#include "conversion.h"
#include "roiCalculator.h"

namespace roicalc {

enum class LineKind {
    ZoomOrigin,     // convertRectByZoomRatio: rectangle, image size, ratio
    ZoomResult,     // convertRectByZoomRatio: the result
    ScaleOrigin,    // convertRect2DstSizeByOnlyScale: the rectangle handed in
    ScaleFit,       // convertRect2DstSizeByOnlyScale: offsets, ratio and both sizes
    ScaleResult,    // convertRect2DstSizeByOnlyScale: the result
    CropOrigin,     // convertRect2DstSizeByCrop: the rectangle handed in
    CropRejected,   // convertRect2DstSizeByCrop: the parameter check failed (error line)
    CropParams,     // convertRect2DstSizeByCrop: every parameter
    CropIntoBase,   // into the crop: after scaling to the crop base
    CropIntoDst,    // into the crop: after scaling the crop region to the output
    CropOutRegion,  // out of the crop: after scaling to the crop region's size
    CropOutDst,     // out of the crop: after scaling the crop base to the full image
    CropResult,     // convertRect2DstSizeByCrop: the result
};

// The tag of every line the calculator writes, and the mark that ends its prefix.
constexpr std::string_view kCalculatorTag = "_K_PMXRoiCalculator";
constexpr std::string_view kCalculatorMarker = " [PMXRoiCalculator]: ";

// Where the marker first stands in text (npos where it does not), as text.find would
// say, by a search for its rarer part.
size_t findMarker(std::string_view text);

struct LineTemplate {
    LineKind kind;
    Conversion method;  // zoom, scale or crop
    bool error;         // written at error priority, whatever the log level
    const char* body;   // as the calculator's format writes it: %d an int32, %f a float
};

// Every body the calculator writes.
extern const LineTemplate kLibraryLines[];
extern const size_t kLibraryLineCount;

// One line taken apart. The views point into the message that was read.
struct LibraryLine {
    static constexpr int kMaxInts = 12;
    static constexpr int kMaxFloats = 3;

    const LineTemplate* form = nullptr;
    std::string_view file;  // as get_filename printed it
    int32_t sourceLine = 0;
    int32_t ints[kMaxInts] = {};
    int intCount = 0;
    std::string_view floats[kMaxFloats];  // each %f exactly as printed
    int floatCount = 0;
    // Whether every int is printed as %d prints its value (no leading zero, no "-0"), so
    // that two lines of one body with equal values and float texts are the same text.
    bool canonical = true;

    // The rectangle printed as the four ints from ints[first] on.
    __tagKelnRect rectAt(int first) const {
        return {ints[first], ints[first + 1], ints[first + 2], ints[first + 3]};
    }
};

// A line's values kept beside its message, so that it need not be read again: its body's
// form, its ints, and where each printed float stands in the message.
struct LineValues {
    const LineTemplate* form = nullptr;
    int32_t ints[LibraryLine::kMaxInts];
    int intCount = 0;
    uint32_t floatAt[LibraryLine::kMaxFloats];
    uint32_t floatSize[LibraryLine::kMaxFloats];
    int floatCount = 0;
    bool canonical = true;

    LineValues() : ints{}, floatAt{}, floatSize{} {}
    // The values of a line read from `message` (whose views point into it), every member
    // written once (a call's lines are taken by the million: no zeroing first).
    LineValues(const LibraryLine& line, std::string_view message)
        : form(line.form),
          intCount(line.intCount),
          floatCount(line.floatCount),
          canonical(line.canonical) {
        std::copy(line.ints, line.ints + LibraryLine::kMaxInts, ints);
        for (int i = 0; i < LibraryLine::kMaxFloats; ++i) {
            const bool read = i < line.floatCount;
            floatAt[i] = read ? static_cast<uint32_t>(line.floats[i].data() - message.data()) : 0;
            floatSize[i] = read ? static_cast<uint32_t>(line.floats[i].size()) : 0;
        }
    }
    // The i-th float as printed, in the message the values were read from.
    std::string_view floatText(int i, std::string_view message) const {
        return message.substr(floatAt[i], floatSize[i]);
    }
};

// The part of a message that every build writes alike: from the method on.
inline std::string_view comparable(std::string_view message) {
    const size_t space = firstByte(message, ' ');
    return space == std::string_view::npos ? message : message.substr(space + 1);
}

// Reads a message written with the calculator's prefix; false for any other text.
// `marker`, where known, is findMarker(message).
bool readLibraryLine(std::string_view message, LibraryLine& out,
                     size_t marker = std::string_view::npos);

// The values of a message read afresh; false (out as it was) for a text that is no line of
// the calculator's.
bool readLineValues(std::string_view message, LineValues& out);

// A %f text as a double (nan and inf included); for drawing, not for exact results.
double printedValue(std::string_view text);

}  // namespace roicalc

#endif  // ROICALC_LIBRARY_LINES_H
