// The calculator's log lines: the frame, the bodies and their order, the level gate,
// and when get_filename is called.
#include <string>

#include "roiTestSupport.h"

namespace {

constexpr int D = ANDROID_LOG_DEBUG;
constexpr int E = ANDROID_LOG_ERROR;

class LogLinesTest : public LogCaptureTest {};

struct Expected {
    int priority;
    const char* method;
    const char* body;
};

// Compares count, order and content. The ASSERT leaves only this helper, which is enough to keep
// the loop from indexing past the captured lines; the calling test goes on.
void expectLines(const std::vector<LogLine>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(isLine(got[i], want[i].priority, want[i].method, want[i].body)) << "line " << i;
    }
}

constexpr const char* kZoom = "convertRectByZoomRatio";
constexpr const char* kScale = "convertRect2DstSizeByOnlyScale";
constexpr const char* kCrop = "convertRect2DstSizeByCrop";

// With these sizes both scaling steps of the crop chain run, because the source differs from the
// crop base and the crop region from the destination. At a level that allows debug lines this
// gives 11 of them.
void runTypicalCropRequest(__tagKelnRect& rect) {
    roiCalculator().convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, {100, 75, 200, 150},
                                              {400, 300}, true, {0.0f, 0.0f});
}

// The pixels 40 to 59 make 20 per axis, and the expected edges 30 and 70 lie 40 apart around the
// same centre.
TEST_F(LogLinesTest, ZoomWritesOriginAndResult) {
    setLevel(2);
    __tagKelnRect rect{40, 40, 59, 59};
    roiCalculator().convertRectByZoomRatio(rect, {100, 100}, 2.0f);
    expectLines(lines(),
                {{D, kZoom, "origin rect:[40 40 59 59] imageSize 100 100, zoomratio 2.000000"},
                 {D, kZoom, "afterZoom new rect:[30 30 70 70]"}});
}

// The ratio is the larger of 192 / 400 = 0.48 and 108 / 300 = 0.36. The height becomes 144, 36
// more than the target, so half of that, -18, is the vertical offset: top 100 gives 48 - 18 = 30.
// The spelling yoffeset is part of the expected text.
TEST_F(LogLinesTest, ScaleWritesOriginFitAndResult) {
    setLevel(2);
    __tagKelnRect rect{100, 100, 199, 199};
    roiCalculator().convertRect2DstSizeByOnlyScale(rect, {400, 300}, {192, 108}, false);
    expectLines(lines(), {{D, kScale, "origin rect:[100 100 199 199]"},
                          {D, kScale,
                           "xoffset 0.000000, yoffeset -18.000000 ratio 0.480000 "
                           "srcSize[400, 300] targetSize[192 108]"},
                          {D, kScale, "afterScale new rect:[48 30 96 78]"}});
}

// Each scaling step writes its own three lines under its own method name, followed by the crop's
// summary of that step. The move into the region has no line of its own; it shows only as the
// changed origin of the second scaling, from 150 100 to 50 25.
TEST_F(LogLinesTest, CropIntoCropWritesEveryStepInOrder) {
    setLevel(2);
    __tagKelnRect rect{300, 200, 499, 399};
    runTypicalCropRequest(rect);
    expectLines(lines(),
                {{D, kCrop, "origin rect:[300 200 499 399]"},
                 {D, kCrop,
                  "srcSize[800 600]==>dstSize[384 216] cropRegion=[100 75 200 150] "
                  "cropBaseSize-[400 300] shift=[0.000000 0.000000]"},
                 {D, kScale, "origin rect:[300 200 499 399]"},
                 {D, kScale,
                  "xoffset 0.000000, yoffeset 0.000000 ratio 0.500000 srcSize[800, 600] "
                  "targetSize[400 300]"},
                 {D, kScale, "afterScale new rect:[150 100 250 200]"},
                 {D, kCrop, "srcImg[800 600] => cropBaseSize[400 300] : rect:[150 100 250 200]"},
                 {D, kScale, "origin rect:[50 25 150 125]"},
                 {D, kScale,
                  "xoffset 0.000000, yoffeset -36.000000 ratio 1.920000 srcSize[200, 150] "
                  "targetSize[384 216]"},
                 {D, kScale, "afterScale new rect:[96 12 288 204]"},
                 {D, kCrop, "cropRegionSize[200 150]=>dstImg[384 216] : rect:[96 12 288 204]"},
                 {D, kCrop, "afterCrop new rect:[96 12 288 204]"}});
}

TEST_F(LogLinesTest, CropOutOfCropWritesItsOwnStepLines) {
    setLevel(2);
    __tagKelnRect rect{96, 12, 288, 204};
    roiCalculator().convertRect2DstSizeByCrop(rect, {384, 216}, {800, 600}, {100, 75, 200, 150},
                                              {400, 300}, false, {0.5f, -0.25f});
    ASSERT_EQ(lines().size(), 11u);
    EXPECT_TRUE(isLine(lines()[1], D, kCrop,
                       "srcSize[384 216]==>dstSize[800 600] cropRegion=[100 75 200 150] "
                       "cropBaseSize-[400 300] shift=[0.500000 -0.250000]"));
    EXPECT_TRUE(isLine(lines()[5], D, kCrop,
                       "srcImg[384 216] => cropRegionSize[200 150] : rect:[33 8 167 142]"));
    // 133.5 and 266.5 + 0.5 go up; 83 - 0.25 and 217 - 0.25 go to the nearest.
    EXPECT_TRUE(isLine(lines()[6], D, kScale, "origin rect:[134 83 268 217]"));
    EXPECT_TRUE(isLine(lines()[9], D, kCrop,
                       "cropBaseSize[400 300]=>dstImg[800 600] : rect:[268 166 536 434]"));
    EXPECT_TRUE(isLine(lines()[10], D, kCrop, "afterCrop new rect:[268 166 536 434]"));
}

// The source equals the crop base and the region's size equals the destination, so neither scaling
// runs and their lines and summaries are missing. Only the move remains: 150 - 100 = 50 and 199 -
// 75 = 124.
TEST_F(LogLinesTest, CropSkipsStepsBetweenEqualSizes) {
    setLevel(2);
    __tagKelnRect rect{150, 100, 249, 199};
    roiCalculator().convertRect2DstSizeByCrop(rect, {400, 300}, {200, 150}, {100, 75, 200, 150},
                                              {400, 300}, true, {0.0f, 0.0f});
    expectLines(lines(), {{D, kCrop, "origin rect:[150 100 249 199]"},
                          {D, kCrop,
                           "srcSize[400 300]==>dstSize[200 150] cropRegion=[100 75 200 150] "
                           "cropBaseSize-[400 300] shift=[0.000000 0.000000]"},
                          {D, kCrop, "afterCrop new rect:[50 25 149 124]"}});
}

// The right edge of 0 fails the parameter check, and the order of the lines shows that the origin
// is written before that check.
TEST_F(LogLinesTest, CropBadParameterWritesOriginThenError) {
    setLevel(2);
    __tagKelnRect rect{-10, 5, 0, 20};
    runTypicalCropRequest(rect);
    expectLines(lines(),
                {{D, kCrop, "origin rect:[-10 5 0 20]"}, {E, kCrop, "param is inValid!!"}});
}

// Level 2 would allow debug lines, so the silence comes from the all-zero rectangle itself. The
// zero count also shows that no line was started.
TEST_F(LogLinesTest, AllZeroRectWritesNothing) {
    setLevel(2);
    __tagKelnRect rect = kNoRegion;
    roiCalculator calc;
    calc.convertRectByZoomRatio(rect, {100, 100}, 2.0f);
    calc.convertRect2DstSizeByOnlyScale(rect, {400, 300}, {192, 108}, true);
    // Not even the error line, although every size is unusable.
    calc.convertRect2DstSizeByCrop(rect, {0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0}, true, {0, 0});
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(test_camera_log::getFilenameCalls(), 0);
}

// A target width of 0 ends the call before even the origin line.
TEST_F(LogLinesTest, UnusableScaleSizeWritesNothing) {
    setLevel(2);
    __tagKelnRect rect{1, 2, 3, 4};
    roiCalculator().convertRect2DstSizeByOnlyScale(rect, {400, 300}, {0, 108}, false);
    EXPECT_TRUE(lines().empty());
}

TEST_F(LogLinesTest, CheckRectIsValidWritesNothing) {
    // A level that lets every debug line through, so an empty capture cannot be the gate's doing.
    setLevel(-1);
    __tagKelnRect rect{-80, 10, 50, 60};
    roiCalculator().checkRectIsValid(rect, {100, 100});
    EXPECT_TRUE(lines().empty());
}

TEST_F(LogLinesTest, GetFilenameGetsTheCalculatorSourceOncePerLine) {
    setLevel(2);
    __tagKelnRect rect{300, 200, 499, 399};
    runTypicalCropRequest(rect);
    EXPECT_EQ(test_camera_log::getFilenameCalls(), 11);
    const std::string suffix = "utils/roiCalculator/roiCalculator.cpp";
    const std::string& path = test_camera_log::lastPath();
    // Without this stop a shorter path would make the subtraction below wrap, and substr would
    // throw.
    ASSERT_GE(path.size(), suffix.size());
    EXPECT_EQ(path.substr(path.size() - suffix.size()), suffix);
}

// At every level that allows debug lines all of them are written; above 2 none are,
// and get_filename is not called for them.
struct GateCase {
    int level;
    // Expected number both of captured lines and of get_filename calls, since each written line
    // makes one call.
    size_t debugLines;
};

class LogGateTest : public LogCaptureTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(LogGateTest, DebugLinesFollowTheLevel) {
    setLevel(GetParam().level);
    __tagKelnRect rect{300, 200, 499, 399};
    runTypicalCropRequest(rect);
    EXPECT_EQ(lines().size(), GetParam().debugLines);
    EXPECT_EQ(test_camera_log::getFilenameCalls(), static_cast<int>(GetParam().debugLines));
    for (const LogLine& line : lines()) {
        EXPECT_EQ(line.priority, D);
    }
    // The result is the same at every level, so switching debug lines on or off must not affect
    // the arithmetic.
    EXPECT_EQ(rect, (__tagKelnRect{96, 12, 288, 204}));
}

INSTANTIATE_TEST_SUITE_P(Levels, LogGateTest,
                         ::testing::Values(GateCase{3, 0}, GateCase{4, 0}, GateCase{2, 11},
                                           GateCase{0, 11}, GateCase{-1, 11}),
                         [](const auto& info) {
                             // gtest does not accept a minus sign in a test name, so level -1 is
                             // named Minus1.
                             const int level = info.param.level;
                             return (level < 0 ? "Minus" : "") +
                                    std::to_string(level < 0 ? -level : level);
                         });

TEST_F(LogLinesTest, ErrorLineIsWrittenAtEveryLevel) {
    for (int level : {3, 7, INT32_MAX}) {
        clearLines();
        setLevel(level);
        // The bottom edge of 0 fails the parameter check. At these levels the origin line is held
        // back and the error stands alone.
        __tagKelnRect rect{10, 10, 50, 0};
        runTypicalCropRequest(rect);
        expectLines(lines(), {{E, kCrop, "param is inValid!!"}});
    }
    // clearLines empties only the captured lines, so the call count adds up over the three levels.
    EXPECT_EQ(test_camera_log::getFilenameCalls(), 3);
}

TEST_F(LogLinesTest, LevelChangeBetweenCallsTakesEffectInTheNextCall) {
    __tagKelnRect rect{40, 40, 59, 59};
    roiCalculator calc;
    calc.convertRectByZoomRatio(rect, {100, 100}, 2.0f);
    EXPECT_TRUE(lines().empty());
    setLevel(2);
    // The first call has already rewritten the rectangle, so it is set again to give both calls
    // the same input.
    rect = {40, 40, 59, 59};
    calc.convertRectByZoomRatio(rect, {100, 100}, 2.0f);
    EXPECT_EQ(lines().size(), 2u);
}

// The hook raises the level while the first line is being built, after that line has passed the
// gate. The other ten lines are then missing, which shows that the level is read again for later
// lines and not once per call.
TEST_F(LogLinesTest, LevelRaisedInsideGetFilenameStopsTheNextDebugLine) {
    setLevel(2);
    test_camera_log::setGetFilenameHook([] { test_camera_log::setLevel(3); });
    __tagKelnRect rect{300, 200, 499, 399};
    runTypicalCropRequest(rect);
    // The line being written completes; every later one sees level 3.
    expectLines(lines(), {{D, kCrop, "origin rect:[300 200 499 399]"}});
    EXPECT_EQ(test_camera_log::getFilenameCalls(), 1);
}

}  // namespace
