// The table of the calculator's line bodies that roicalc reads (the pictures' stages,
// replay) against the lines the library actually writes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "calculatorCall.h"
#include "libraryLines.h"
#include "request.h"
#include "requests.h"

namespace {

using roicalc::Conversion;
using roicalc::Request;

std::vector<std::string> linesOf(const Request& request, __tagKelnRect rect) {
    std::vector<std::string> messages;
    for (const roicalc::WrittenLine& line : roicalc::traceCall(request, rect).written) {
        messages.push_back(line.message);
    }
    return messages;
}

Request crop(bool into, _tagKelnSize src, _tagKelnSize dst) {
    return roitest::cropRequest(src, dst, {100, 75, 200, 150}, {400, 300}, into, {0.25f, -0.5f});
}

TEST(LibraryLines, EveryLineTheLibraryWritesIsInTheTable) {
    Request zoom;
    zoom.conversion = Conversion::Zoom;
    zoom.size = {100, 100};
    zoom.ratio = 1.7f;
    Request scale;
    scale.conversion = Conversion::Scale;
    scale.src = {400, 300};
    scale.target = {192, 108};
    // Each call and the lines it writes: its origin and result, a cover scale's fit, a
    // crop chain's parameters and two nested scales with their step lines.
    const struct {
        Request request;
        __tagKelnRect rect;
        size_t lines;
    } calls[] = {
        {zoom, {40, 40, 59, 59}, 2},
        {scale, {100, 100, 199, 199}, 3},
        {crop(true, {800, 600}, {384, 216}), {300, 200, 499, 399}, 11},
        {crop(false, {384, 216}, {800, 600}), {96, 12, 288, 204}, 11},
        {crop(true, {800, 600}, {384, 216}), {-10, 5, 0, 20}, 2},  // rejected
    };
    std::set<const roicalc::LineTemplate*> seen;
    for (const auto& call : calls) {
        const std::vector<std::string> messages = linesOf(call.request, call.rect);
        EXPECT_EQ(messages.size(), call.lines) << call.request.commandLine(call.rect);
        for (const std::string& message : messages) {
            roicalc::LibraryLine line;
            ASSERT_TRUE(roicalc::readLibraryLine(message, line)) << message;
            seen.insert(line.form);
            // Every conversion of the format is read, in the body's own count.
            const std::string body = line.form->body;
            size_t ints = 0, floats = 0;
            for (size_t at = body.find('%'); at != std::string::npos; at = body.find('%', at + 1)) {
                (body[at + 1] == 'd' ? ints : floats) += 1;
            }
            EXPECT_EQ(static_cast<size_t>(line.intCount), ints) << message;
            EXPECT_EQ(static_cast<size_t>(line.floatCount), floats) << message;
            EXPECT_EQ(line.file, "roiCalculator.cpp") << message;
            EXPECT_GT(line.sourceLine, 0);
        }
    }
    EXPECT_EQ(seen.size(), roicalc::kLibraryLineCount) << "a body in the table is never written";
}

// The file is all that stands before the line number, blanks and colons included.
TEST(LibraryLines, TheFileIsAllBeforeTheLineNumber) {
    roicalc::LibraryLine line;
    ASSERT_TRUE(roicalc::readLibraryLine(
        "my dir/a: roi.cpp:12 convertRect2DstSizeByCrop() [PMXRoiCalculator]: afterCrop new "
        "rect:[1 2 3 4]",
        line));
    EXPECT_EQ(line.file, "my dir/a: roi.cpp");
    EXPECT_EQ(line.sourceLine, 12);
    EXPECT_EQ(line.form->kind, roicalc::LineKind::CropResult);
}

TEST(LibraryLines, OtherTextIsNotALibraryLine) {
    const char* others[] = {
        "",
        "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: nothing it writes",
        "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3]",
        "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4] trailing",
        "roiCalculator.cpp:x convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRect2DstSizeByCrop() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 99999999999]",
        "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: origin rect:[1 2 3 "
        "4] imageSize 5 6, zoomratio 1.70000",
        // The method: the whole name after a blank, "()" after it, nothing else.
        "roiCalculator.cpp:181 xconvertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181:convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 RectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRectByZoomRatio( [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRectByZoomRatio () [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRectByZoomRatiO() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "roiCalculator.cpp:181 convertRectByZoomRatio()() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
        "convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]",
        " convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]",
        "() [PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]",
        "roiCalculator.cpp:181 x convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[1 2 3 4]",
    };
    for (const char* text : others) {
        roicalc::LibraryLine line;
        EXPECT_FALSE(roicalc::readLibraryLine(text, line)) << text;
    }
}

// Every int a line may print, and texts %d never writes, read as the reader must: each
// of 1 to 12 digits, with a minus or not, near the int32 ends and past them, with leading
// zeros (read, but not as %d writes them), with the bytes beside the digits after them, at
// the end of the line and before more text.
TEST(LibraryLines, IntsOfEveryLengthReadAsTheirValue) {
    std::vector<std::string> numbers{
        "0", "-0", "7", "-7", "2147483647", "-2147483648", "2147483648", "-2147483649",
        "99999999999", "999999999999", "007", "00000000", "000000001", "12345678", "123456789",
        // bytes just past the digits, which end a number
        "12:", "1234567;", "9<", "123=", "12345678>", "7?", "1/", "12345678/"};
    std::string digits;
    for (int n = 1; n <= 12; ++n) {
        digits += static_cast<char>('0' + (n * 7) % 10);
        numbers.push_back(digits);
        numbers.push_back("-" + digits);
    }
    for (const std::string& number : numbers) {
        for (const char* after : {"", " 2 3 4]"}) {
            // As the zoom's result: the number first, then the rest of the rectangle.
            const std::string text = std::string(
                                         "roiCalculator.cpp:181 convertRectByZoomRatio() "
                                         "[PMXRoiCalculator]: afterZoom new rect:[") +
                                     number + (*after != '\0' ? after : " 2 3 4]");
            // And last, just before the bracket at the line's end.
            const std::string lastText =
                "roiCalculator.cpp:181 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom "
                "new rect:[1 2 3 " +
                number + "]";
            const std::string& line = *after != '\0' ? text : lastText;
            const long long value = std::strtoll(number.c_str(), nullptr, 10);
            const bool fits = number.size() <= 12 && value >= INT32_MIN && value <= INT32_MAX &&
                              number.find_first_not_of("-0123456789") == std::string::npos;
            roicalc::LibraryLine read;
            ASSERT_EQ(roicalc::readLibraryLine(line, read), fits) << line;
            if (fits) {
                EXPECT_EQ(read.ints[*after != '\0' ? 0 : 3], value) << line;
                const bool asPrinted = number == std::to_string(value);
                EXPECT_EQ(read.canonical, asPrinted) << line;
            }
        }
    }
}

}  // namespace
