// The record of a call read from its lines: one row a kind of call, refused and cut calls
// among them. Each row runs the call through the door at debug level (its lines, cut where
// the row says, read again) and checks every stage the record holds or must not hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculatorCall.h"
#include "callTrace.h"
#include "requests.h"
#include "roiRect.h"
#include "tableTest.h"

namespace {

using roicalc::Conversion;
using roicalc::Request;
using Rect = std::optional<__tagKelnRect>;

Request zoom(float ratio) {
    return roitest::zoomRequest(ratio, {4000, 3000});
}

Request scale(_tagKelnSize src, bool reverse = false) {
    return roitest::scaleRequest(src, {384, 216}, reverse);
}

// The README's crop chain, with the sizes a row changes.
Request crop(_tagKelnSize src = {800, 600}, _tagKelnSize dst = {384, 216}, int cropWidth = 200) {
    return roitest::cropRequest(src, dst, {100, 75, cropWidth, 150});
}

Request check() {
    return roitest::checkRequest();
}

// The rows of kRows fill these fields by position, so a field added or moved here shifts the
// meaning of the values after it.
struct Row {
    std::string name;
    Request request;
    __tagKelnRect in;
    int keep;  // the call's first lines that are read; -1 for all
    // What the record holds.
    Rect origin, afterFirst, moved, result;
    std::string fitRatio, lastFitRatio;  // empty: no such fit
    bool rejected;
    // Stays -1 where nothing was refused, but also for the scale refused silently, so rejected has
    // to be checked on its own.
    int rejectedBy;
    bool complete;
};

// The odd right and bottom edges bring rounding into the crop rows: 499 * 0.5 = 249.5 is expected
// as 250, and 399 * 0.5 = 199.5 as 200.
constexpr __tagKelnRect kFace{300, 200, 499, 399};
const Rect kNone;

// CropChain traced: kFace times 400 / 800 = 0.5 gives 150,100,250,200; less the crop's corner
// 100,75 it is 50,25,150,125; the 200 by 150 crop then covers the target at 1.92, so the top edge
// becomes 25 * 1.92 - 36 = 12. A scaling step drops out when its two sizes are equal, as with a
// src of 400 by 300 or a dst of 200 by 150. Without the first step the left edge is 300 - 100 =
// 200, past a crop 200 wide, hence no region.
const Row kRows[] = {
    {"Check", check(), {1, 2, 30, 40}, -1, kNone, kNone, kNone, kNone, "", "", false, -1, true},
    {"Zoom",
     zoom(1.5f),
     {1000, 800, 3000, 2200},
     -1,
     __tagKelnRect{1000, 800, 3000, 2200},
     kNone,
     kNone,
     __tagKelnRect{500, 450, 3502, 2552},
     "",
     "",
     false,
     -1,
     true},
    {"ZoomCutBeforeItsResult",
     zoom(1.5f),
     {1000, 800, 3000, 2200},
     1,
     __tagKelnRect{1000, 800, 3000, 2200},
     kNone,
     kNone,
     kNone,
     "",
     "",
     false,
     -1,
     false},
    {"Scale",
     scale({800, 600}),
     {100, 100, 300, 300},
     -1,
     __tagKelnRect{100, 100, 300, 300},
     kNone,
     kNone,
     __tagKelnRect{48, 12, 144, 108},
     "0.480000",
     "",
     false,
     -1,
     true},
    {"ScaleInReverse",
     scale({800, 600}, true),
     {100, 100, 300, 300},
     -1,
     __tagKelnRect{100, 100, 300, 300},
     kNone,
     kNone,
     __tagKelnRect{208, 283, 625, 599},
     "0.480000",
     "",
     false,
     -1,
     true},
    {"ScaleRefusedSilently",
     scale({800, 0}),
     {100, 100, 300, 300},
     -1,
     kNone,
     kNone,
     kNone,
     kNone,
     "",
     "",
     true,
     -1,
     true},
    {"ScaleOfNoRegion", scale({800, 0}), roikit::kNoRegion, -1, kNone, kNone, kNone, kNone, "", "",
     false, -1, true},
    {"CropChain", crop(), kFace, -1, kFace, __tagKelnRect{150, 100, 250, 200},
     __tagKelnRect{50, 25, 150, 125}, __tagKelnRect{96, 12, 288, 204}, "0.500000", "1.920000",
     false, -1, true},
    {"CropWithoutFirstStep", crop({400, 300}), kFace, -1, kFace, kNone,
     __tagKelnRect{200, 125, 399, 324}, roikit::kNoRegion, "", "1.920000", false, -1, true},
    {"CropWithoutLastStep", crop({800, 600}, {200, 150}), kFace, -1, kFace,
     __tagKelnRect{150, 100, 250, 200}, kNone, __tagKelnRect{50, 25, 150, 125}, "0.500000", "",
     false, -1, true},
    {"CropRefused", crop({800, 600}, {384, 216}, 0), kFace, -1, kFace, kNone, kNone, kNone, "", "",
     true, 1, true},
    // Cut after the first step's line: the move is not reached.
    {"CropCutAfterFirstStep", crop(), kFace, 6, kFace, __tagKelnRect{150, 100, 250, 200}, kNone,
     kNone, "0.500000", "", false, -1, false},
    // Cut after the last step's nested result: that result is the nested scale's, not the
    // call's.
    {"CropCutInsideLastStep", crop(), kFace, 9, kFace, __tagKelnRect{150, 100, 250, 200},
     __tagKelnRect{50, 25, 150, 125}, kNone, "0.500000", "1.920000", false, -1, false},
};

ROI_TABLE_TEST(CallTraceTest, Row);

// An absent fit gives the empty text, the same mark a row uses for no such fit.
std::string ratioOf(const std::optional<roicalc::CoverFit>& fit) {
    return fit ? fit->ratioText : "";
}

TEST_P(CallTraceTest, HoldsEveryStageItsLinesReach) {
    const Row& row = GetParam();
    const roicalc::TracedCall call = roicalc::traceCall(row.request, row.in);
    std::vector<std::string_view> messages;
    for (const roicalc::WrittenLine& line : call.written) {
        // The views point into the strings of call.written, so call has to outlive messages.
        messages.push_back(line.message);
    }
    if (row.keep >= 0) {
        // Strictly less, because a cut has to drop at least one line; a count past the end would
        // make resize add empty lines instead.
        ASSERT_LT(static_cast<size_t>(row.keep), messages.size());
        messages.resize(row.keep);
    }
    const roicalc::CallTrace trace = roicalc::readTrace(row.request, row.in, messages);
    EXPECT_EQ(trace.method, row.request.conversion);
    EXPECT_EQ(trace.origin, row.origin);
    EXPECT_EQ(trace.afterFirst, row.afterFirst);
    EXPECT_EQ(trace.moved, row.moved);
    EXPECT_EQ(trace.result, row.result);
    EXPECT_EQ(ratioOf(trace.fit), row.fitRatio);
    EXPECT_EQ(ratioOf(trace.lastFit), row.lastFitRatio);
    EXPECT_EQ(trace.rejected, row.rejected);
    EXPECT_EQ(trace.rejectedBy, row.rejectedBy);
    EXPECT_EQ(trace.complete, row.complete);
    EXPECT_EQ(trace.linesRead, static_cast<int>(messages.size()));
    // Cut rows are left out because call.trace and call.outcome come from the whole call.
    if (row.keep < 0) {
        // The door's own record is this one, and its outcome agrees with it.
        EXPECT_EQ(call.trace.result, trace.result);
        EXPECT_EQ(call.outcome.rejected, trace.rejected);
        if (trace.result) {
            EXPECT_EQ(call.outcome.result, *trace.result);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CallTraceTest, testing::ValuesIn(kRows), CaseName());

TEST(CallTrace, TheParametersAsLogged) {
    const roicalc::TracedCall zoomed = roicalc::traceCall(zoom(1.5f), {1000, 800, 3000, 2200});
    ASSERT_TRUE(zoomed.trace.request);
    EXPECT_EQ(zoomed.trace.request->size, (_tagKelnSize{4000, 3000}));
    EXPECT_EQ(zoomed.trace.request->ratio, "1.500000");

    Request shifted = crop();
    shifted.shift = {0.5f, -0.25f};
    const roicalc::TracedCall cropped = roicalc::traceCall(shifted, kFace);
    ASSERT_TRUE(cropped.trace.request);
    const roicalc::LoggedRequest& logged = *cropped.trace.request;
    EXPECT_EQ(logged.src, shifted.src);
    EXPECT_EQ(logged.dst, shifted.dst);
    EXPECT_EQ(logged.base, shifted.base);
    EXPECT_EQ(roikit::toArgument(logged.crop), roikit::toArgument(shifted.crop));
    EXPECT_EQ(logged.shiftX, "0.500000");
    EXPECT_EQ(logged.shiftY, "-0.250000");
    ASSERT_TRUE(cropped.trace.fit && cropped.trace.lastFit);
    EXPECT_EQ(cropped.trace.fit->src, shifted.src);
    EXPECT_EQ(cropped.trace.fit->target, shifted.base);
    EXPECT_EQ(cropped.trace.lastFit->target, shifted.dst);
    // Half of 216 - 288, as the crop is 288 high at 1.92; the shift leaves this offset alone.
    EXPECT_DOUBLE_EQ(cropped.trace.lastFit->yoffset, -36.0);
}

// Lines of another tag or kind among the call's are passed over, not read.
TEST(CallTrace, OtherLinesArePassedOver) {
    const roicalc::TracedCall call = roicalc::traceCall(crop(), kFace);
    std::vector<std::string> texts{"a line of another program"};
    for (const roicalc::WrittenLine& line : call.written) {
        texts.push_back(line.message);
        // A foreign line follows each line of the call, so reading has to pick up again after
        // every interruption.
        texts.push_back("roiCalculator.cpp:1 convertRectByZoomRatio() [PMXRoiCalculator]: x");
    }
    const roicalc::CallTrace trace = roicalc::readTrace(
        crop(), kFace, std::vector<std::string_view>(texts.begin(), texts.end()));
    // Only the n lines of the call count, not the 2n + 1 texts handed in.
    EXPECT_EQ(trace.linesRead, static_cast<int>(call.written.size()));
    EXPECT_EQ(trace.moved, call.trace.moved);
    EXPECT_EQ(trace.result, call.trace.result);
}

}  // namespace
