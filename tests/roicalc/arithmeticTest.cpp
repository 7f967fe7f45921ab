// Each stage's arithmetic, as the picture gives it: one row a kind of step, each run
// through the door at debug level and drawn, and a line of the stage's text that the row
// names found there whole (the edge, the logged numbers, the value and its rounding, or the
// validity rule's verdict).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "arithmetic.h"
#include "calculatorCall.h"
#include "requests.h"
#include "roiRect.h"
#include "stages.h"
#include "tableTest.h"

namespace {

using roicalc::Conversion;
using roicalc::Request;

Request check() {
    return roitest::checkRequest();
}
Request zoom(float ratio) {
    return roitest::zoomRequest(ratio);
}
Request scale(_tagKelnSize src, _tagKelnSize target, bool reverse) {
    return roitest::scaleRequest(src, target, reverse);
}
Request crop(_tagKelnSize src, _tagKelnSize dst, _tagKelnSize base, KPOINTF shift, bool into) {
    return roitest::cropRequest(src, dst, {100, 75, 200, 150}, base, into, shift);
}

struct Row {
    const char* name;
    Request request;
    __tagKelnRect in;
    // Stage 0 is the rectangle as handed in. A check, zoom or scale has its arithmetic in stage 1;
    // a crop has its first scaling in 1, the move in 2 and the last scaling in 3.
    size_t stage;      // the stage whose text is read
    // Must be given without a newline, since the test adds one at each end before searching.
    const char* line;  // a whole line of it
};
ROI_TABLE_TEST(ArithmeticTest, Row);

// The call has to be traced first, because the picture is built from its outcome along with the
// request and the rectangle.
TEST_P(ArithmeticTest, SaysHowTheEdgeGotThere) {
    const Row& row = GetParam();
    const roicalc::TracedCall call = roicalc::traceCall(row.request, row.in);
    const roicalc::Picture picture = roicalc::pictureOf(row.request, row.in, call);
    ASSERT_LT(row.stage, picture.stages.size());
    // The added newlines let the first and last lines of the text match as whole lines too.
    // Without them a row ending in "-> 49" would also be found inside a longer line that goes on
    // after the 49.
    const std::string why = "\n" + picture.stages[row.stage].why + "\n";
    EXPECT_NE(why.find("\n" + std::string(row.line) + "\n"), std::string::npos) << why;
}

// The validity rule measures right minus left and halves the old width in integers.
// CoverScaleClampsAndKeeps rests on that: -25 to 74 is 99 wide, half is 49, and the 49 left after
// clamping is just enough; 49.5 would drop it. ZoomDropped misses by one, 99 against 100. The
// zoom's right edge starts from the rounded left and counts both end pixels, 59 - 40 + 1 = 20,
// whereas a cover scale maps right and bottom on their own.
INSTANTIATE_TEST_SUITE_P(
    Table, ArithmeticTest,
    testing::Values(
        Row{"HandedIn", check(), {-20, 10, 50, 60}, 0, "handed in: {-20, 10, 50, 60}"},
        Row{"CheckClampsAndKeeps",
            check(),
            {10, 10, 150, 60},
            1,
            "validity rule in 100x100: clamped right 150 -> 99 (beyond the width); kept: at "
            "least half its width and height inside"},
        Row{"CheckKeepsARightEdgeAtTheWidth",
            check(),
            {10, 10, 100, 60},
            1,
            "validity rule in 100x100: inside, unchanged"},
        Row{"CheckDropsLessThanHalf",
            check(),
            {-80, 10, 50, 60},
            1,
            "validity rule in 100x100: clamped left -80 -> 0 (below 0); dropped, all zero: less "
            "than half its width was left: 50 < (50 - -80) / 2 = 65"},
        Row{"CheckDropsNoWidth",
            check(),
            {5, 5, 5, 40},
            1,
            "validity rule in 100x100: dropped, all zero: no width was left: right = left = 5"},
        Row{"CheckDropsBeyondTheWidth",
            check(),
            {101, 10, 120, 60},
            1,
            "validity rule in 100x100: clamped right 120 -> 99 (beyond the width); dropped, all "
            "zero: its left edge 101 lies beyond the width 100"},
        Row{"ZoomHalfGoesUp",
            zoom(1.5f),
            {49, 49, 60, 60},
            1,
            "left: 49 x 1.500000 + 100 x -0.5 x (1.500000 - 1) = 48.500000 -> 49"},
        Row{"ZoomRightEdgeFromTheExtent",
            zoom(2.0f),
            {40, 40, 59, 59},
            1,
            "right: left + round(20 x 2.000000) = 30 + 40.000000 = 70.000000 -> 70 (toward "
            "zero)"},
        Row{"ZoomDropped",
            zoom(2.0f),
            {0, 0, 99, 99},
            1,
            "validity rule in 100x100: clamped left -50 -> 0 (below 0), top -50 -> 0 (below 0), "
            "right 150 -> 99 (beyond the width), bottom 150 -> 99 (beyond the height); dropped, "
            "all zero: less than half its width was left: 99 < (150 - -50) / 2 = 100"},
        Row{"CoverScaleForward",
            scale({400, 300}, {192, 108}, false),
            {100, 100, 199, 199},
            1,
            "bottom: -18.000000 + 199 x 0.480000 = 77.520000 -> 78"},
        Row{"CoverScaleFit",
            scale({400, 300}, {192, 108}, false),
            {100, 100, 199, 199},
            1,
            "cover scale 400x300 over 192x108: ratio 0.480000, xoffset 0.000000, yoffset "
            "-18.000000"},
        Row{"CoverScaleInReverse",
            scale({400, 300}, {192, 108}, true),
            {48, 30, 96, 78},
            1,
            "right: (96 - 0.000000) / 0.480000 = 200.000000 -> 200"},
        Row{"CoverScaleClampsAndKeeps",
            scale({100, 100}, {50, 100}, false),
            {0, 0, 99, 99},
            1,
            "validity rule in 50x100: clamped left -25 -> 0 (below 0), right 74 -> 49 (beyond "
            "the width); kept: at least half its width and height inside"},
        Row{"CoverScaleDropped",
            scale({100, 100}, {50, 100}, false),
            {0, 0, 19, 99},
            1,
            "validity rule in 50x100: clamped left -25 -> 0 (below 0); dropped, all zero: its "
            "right edge -6 lies left of the image"},
        // In single precision the left edge is just above 28.5 (in double it is just below).
        Row{"CoverScaleInReverseNearAHalf",
            scale({192, 108}, {64, 48}, true),
            {2, 10, 42, 40},
            1,
            "left: (2 - -10.666668) / 0.444444 = 28.500032 -> 29"},
        // The printed ratio and offset put the left edge just above a half, the library's
        // single-precision sum just below it: the logged edge stands, and both are said.
        Row{"CoverScaleWhereThePrintedNumbersRoundOtherwise",
            scale({4588, 4890}, {3264, 3911}, false),
            {1807, 100, 2500, 3000},
            1,
            "left: -202.730957 + 1807 x 0.799796 = 1242.500415 -> 1242 (as logged, in single "
            "precision; the six printed decimals give 1243)"},
        Row{"MoveWithAShift",
            crop({400, 300}, {200, 150}, {400, 300}, {0.6f, -0.5f}, true),
            {150, 100, 249, 199},
            2,
            "left: 150 - 100 - 0.600000 = 49.400000 -> 49"},
        Row{"MoveHalfGoesAwayFromZero",
            crop({400, 300}, {200, 150}, {400, 300}, {0.5f, 0.5f}, true),
            {150, 100, 249, 199},
            2,
            "bottom: 199 - 75 - 0.500000 = 123.500000 -> 124"},
        Row{"MoveBack",
            crop({200, 150}, {400, 300}, {400, 300}, {0.0f, 0.0f}, false),
            {50, 25, 149, 124},
            2,
            "left: 0.000000 + 50 + 100 = 150.000000 -> 150"},
        Row{"ChainFirstScaling",
            crop({800, 600}, {384, 216}, {400, 300}, {0, 0}, true),
            {300, 200, 499, 399},
            1,
            "right: 0.000000 + 499 x 0.500000 = 249.500000 -> 250"},
        Row{"ChainLastScaling",
            crop({800, 600}, {384, 216}, {400, 300}, {0, 0}, true),
            {300, 200, 499, 399},
            3,
            "top: -36.000000 + 25 x 1.920000 = 12.000000 -> 12"},
        Row{"ChainWithoutAFirstScaling",
            crop({400, 300}, {200, 150}, {400, 300}, {0, 0}, true),
            {150, 100, 249, 199},
            1,
            "no scaling: the source is the crop base's size"}),
    CaseName());

// With several rectangles, each keeps its own arithmetic.
TEST(ArithmeticOfSeveral, EachRectangleItsOwn) {
    Request request;
    request.conversion = Conversion::Scale;
    request.src = {400, 300};
    request.target = {192, 108};
    const std::vector<__tagKelnRect> in{{100, 100, 199, 199}, {0, 0, 9, 9}};
    // Must stay in the order of the rectangles, as each call is paired with its rectangle by
    // position.
    std::vector<roicalc::TracedCall> calls;
    for (const __tagKelnRect& r : in) {
        calls.push_back(roicalc::traceCall(request, r));
    }
    const roicalc::Picture picture = roicalc::pictureOf(request, in, calls);
    // One stage for the rectangles handed in and one for the cover scale; the assertion stops the
    // test before stages[1] is indexed.
    ASSERT_EQ(picture.stages.size(), 2u);
    // The first rectangle's text is in the stage itself and the further ones are in more, so two
    // rectangles leave one entry here.
    ASSERT_EQ(picture.stages[1].more.size(), 1u);
    EXPECT_NE(picture.stages[1].why.find("left: 0.000000 + 100 x 0.480000"), std::string::npos);
    // 9 x 0.48 = 4.32 can come from the second rectangle alone, as the first one's right edge is
    // 199; text repeated from the first would fail here.
    EXPECT_NE(picture.stages[1].more[0].why.find("right: 0.000000 + 9 x 0.480000 = 4.320000 -> 4"),
              std::string::npos)
        << picture.stages[1].more[0].why;
}

// The picture's stages and its result come from one record: the last stage holds the
// call's result, for each conversion's example; a step the tool took after the method's (a
// validity rule, as a row's) is a stage of its own after the method's result, with the
// rule's arithmetic.
TEST(PictureOfOneRecord, TheLastStageIsTheResultAndAStepAfterIsAStage) {
    const std::vector<std::pair<Request, __tagKelnRect>> examples = {
        {roitest::checkRequest(), {-20, 10, 50, 60}},
        {roitest::zoomRequest(2.0f), {40, 40, 59, 59}},
        {roitest::scaleRequest({400, 300}, {192, 108}, true), {48, 30, 96, 78}},
        {roitest::cropRequest(), {300, 200, 499, 399}}};
    for (const auto& [request, in] : examples) {
        SCOPED_TRACE(request.commandLine(in));
        roicalc::TracedCall call = roicalc::traceCall(request, in);
        const roicalc::Picture plain = roicalc::pictureOf(request, in, call);
        ASSERT_FALSE(plain.stages.empty());
        EXPECT_EQ(plain.stages.back().rect, call.outcome.result);
        // The record as the door makes it for a rule in a smaller image.
        const _tagKelnSize image{40, 30};
        roicalc::StepAfter step{"then clamped", image, call.outcome.result, call.outcome.result};
        roiCalculator calc;
        calc.checkRectIsValid(step.out, image);
        call.trace.after.push_back(step);
        call.outcome.result = step.out;
        const roicalc::Picture after = roicalc::pictureOf(request, in, call);
        ASSERT_EQ(after.stages.size(), plain.stages.size() + 1);
        const roicalc::Stage& method = after.stages[plain.stages.size() - 1];
        EXPECT_EQ(method.rect, step.in);
        EXPECT_EQ(method.role, roicalc::RectRole::Stage);
        EXPECT_EQ(after.stages.back().rect, call.outcome.result);
        EXPECT_EQ(after.stages.back().role, roicalc::RectRole::Result);
        EXPECT_EQ(after.stages.back().title, "then clamped");
        EXPECT_EQ(after.stages.back().why, roicalc::validityText(step.in, step.out, image));
    }
}

}  // namespace
