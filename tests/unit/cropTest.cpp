// convertRect2DstSizeByCrop: the scale-crop-scale chain in both directions and its
// parameter checks.
#include <limits>

#include "roiTestSupport.h"

namespace {

struct CropCase {
    const char* name;
    __tagKelnRect in;
    _tagKelnSize srcSize;
    _tagKelnSize dstSize;
    KRectangle cropRegion;
    _tagKelnSize cropBaseSize;
    bool intoCrop;
    KPOINTF shift;
    __tagKelnRect expected;
};

std::ostream& operator<<(std::ostream& os, const CropCase& c) {
    return os << c.name;
}

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, ConvertsRect) {
    const CropCase& c = GetParam();
    __tagKelnRect rect = c.in;
    roiCalculator().convertRect2DstSizeByCrop(rect, c.srcSize, c.dstSize, c.cropRegion,
                                              c.cropBaseSize, c.intoCrop, c.shift);
    EXPECT_EQ(rect, c.expected);
}

constexpr _tagKelnSize kBase{400, 300};
constexpr KRectangle kCrop{100, 75, 200, 150};
constexpr _tagKelnSize kCropSize{200, 150};
constexpr KPOINTF kNoShift{0.0f, 0.0f};
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, CropTest,
    ::testing::Values(
        // Neither scaling step runs: only the move into the crop region.
        CropCase{"IntoCropMoveOnly",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 kNoShift,
                 {50, 25, 149, 124}},
        // 49.5, 24.5, 148.5 and 123.5 go away from zero.
        CropCase{"IntoCropHalfPixelShift",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 {0.5f, 0.5f},
                 {50, 25, 149, 124}},
        CropCase{"IntoCropMixedShift",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 {0.6f, -0.5f},
                 {49, 26, 148, 125}},
        CropCase{"OutOfCropMoveOnly",
                 {50, 25, 149, 124},
                 kCropSize,
                 kBase,
                 kCrop,
                 kBase,
                 false,
                 kNoShift,
                 {150, 100, 249, 199}},
        // 800 x 600 -> 400 x 300 gives {150, 100, 250, 200}, the move {50, 25, 150, 125},
        // and 200 x 150 -> 384 x 216 (ratio 1.92, yoffset -36) the result.
        CropCase{"IntoCropFullChain",
                 {300, 200, 499, 399},
                 {800, 600},
                 {384, 216},
                 kCrop,
                 kBase,
                 true,
                 kNoShift,
                 {96, 12, 288, 204}},
        // 384 x 216 -> 200 x 150 (ratio 150 / 216, xoffset -33.33) gives {33, 8, 167, 142},
        // the move {133, 83, 267, 217}, and 400 x 300 -> 800 x 600 doubles it.
        CropCase{"OutOfCropFullChain",
                 {96, 12, 288, 204},
                 {384, 216},
                 {800, 600},
                 kCrop,
                 kBase,
                 false,
                 kNoShift,
                 {266, 166, 534, 434}},
        // The first step zeroes the rectangle; the move makes it degenerate and the
        // later steps keep it zero.
        CropCase{"ZeroedByFirstStepStaysZero",
                 {0, 0, 10, 2000},
                 {800, 600},
                 {384, 216},
                 kCrop,
                 kBase,
                 true,
                 kNoShift,
                 kNoRegion},
        CropCase{"NegativeCropOriginAccepted",
                 {10, 10, 100, 80},
                 kBase,
                 kCropSize,
                 {-50, -25, 200, 150},
                 kBase,
                 true,
                 kNoShift,
                 {60, 35, 150, 105}},
        // left - x wraps from INT32_MIN to INT32_MAX, far right of the output.
        CropCase{"DifferenceWraps",
                 {INT32_MIN, 10, 100, 60},
                 kBase,
                 kCropSize,
                 {1, 0, 200, 150},
                 kBase,
                 true,
                 kNoShift,
                 kNoRegion},
        // The way back: the sum v + x wraps past INT32_MAX to near INT32_MIN, so the left
        // edge saturates low and clamps to 0, and the wrapped extent halves negative.
        CropCase{"OutOfCropSumWraps",
                 {INT32_MAX - 5, 10, 40, 60},
                 kCropSize,
                 kBase,
                 {10, 10, 200, 150},
                 kBase,
                 false,
                 kNoShift,
                 {0, 20, 50, 70}},
        // 16777217 + 1 is formed as an integer and converted once: 16777218. Converting
        // each term first would give 16777216 + 1, which rounds to 16777216.
        CropCase{"OutOfCropSumConvertedOnce",
                 {16777217, 10, 16777219, 50},
                 {16777300, 100},
                 {20000000, 20000000},
                 {1, 0, 16777300, 100},
                 {20000000, 20000000},
                 false,
                 kNoShift,
                 {16777218, 10, 16777220, 50}},
        // The crop base differs from the source in height only: the first step runs.
        CropCase{"IntoCropSizesDifferInHeightOnly",
                 {100, 100, 199, 199},
                 kBase,
                 {200, 100},
                 {100, 50, 200, 100},
                 {400, 200},
                 true,
                 kNoShift,
                 {0, 0, 99, 99}},
        // On the way back the first step scales from the source to the crop region's
        // size, which differs here although the source equals the crop base.
        CropCase{"OutOfCropSourceEqualsBaseNotCropSize",
                 {50, 25, 149, 124},
                 kBase,
                 kBase,
                 kCrop,
                 kBase,
                 false,
                 kNoShift,
                 {125, 88, 175, 137}},
        CropCase{"NaNShiftCollapses",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 {kNaN, 0.0f},
                 kNoRegion},
        CropCase{"InfiniteShiftSaturatesLeftOfImage",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 {kInf, 0.0f},
                 kNoRegion},
        CropCase{"NegativeInfiniteShiftSaturatesRightOfImage",
                 {150, 100, 249, 199},
                 kBase,
                 kCropSize,
                 kCrop,
                 kBase,
                 true,
                 {-kInf, 0.0f},
                 kNoRegion},
        CropCase{"OutOfCropNaNShiftCollapses",
                 {50, 25, 149, 124},
                 kCropSize,
                 kBase,
                 kCrop,
                 kBase,
                 false,
                 {0.0f, kNaN},
                 kNoRegion},
        CropCase{"AllZeroPassesThrough",
                 kNoRegion,
                 {800, 600},
                 {384, 216},
                 kCrop,
                 kBase,
                 true,
                 kNoShift,
                 kNoRegion}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of the ten parameter checks on its own: the rectangle is left as it was.
struct ParamCase {
    const char* name;
    void (*spoil)(CropCase&);
};

std::ostream& operator<<(std::ostream& os, const ParamCase& c) {
    return os << c.name;
}

class CropParamCheckTest : public LogCaptureTest,
                           public ::testing::WithParamInterface<ParamCase> {};

TEST_P(CropParamCheckTest, LeavesRectAndWritesErrorLine) {
    CropCase c{"", {150, 100, 249, 199}, kBase, kCropSize, kCrop, kBase, true, kNoShift, {}};
    GetParam().spoil(c);
    const __tagKelnRect before = c.in;
    __tagKelnRect rect = c.in;
    roiCalculator().convertRect2DstSizeByCrop(rect, c.srcSize, c.dstSize, c.cropRegion,
                                              c.cropBaseSize, c.intoCrop, c.shift);
    EXPECT_EQ(rect, before);
    ASSERT_EQ(lines().size(), 1u);  // level 3: the error line alone
    EXPECT_TRUE(
        isLine(lines()[0], ANDROID_LOG_ERROR, "convertRect2DstSizeByCrop", "param is inValid!!"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CropParamCheckTest,
    ::testing::Values(
        ParamCase{"SrcWidthZero", [](CropCase& c) { c.srcSize.width = 0; }},
        ParamCase{"SrcHeightNegative", [](CropCase& c) { c.srcSize.height = -1; }},
        ParamCase{"SrcHeightZero", [](CropCase& c) { c.srcSize.height = 0; }},
        ParamCase{"CropWidthZero", [](CropCase& c) { c.cropRegion.width = 0; }},
        ParamCase{"CropHeightNegative", [](CropCase& c) { c.cropRegion.height = INT32_MIN; }},
        ParamCase{"CropHeightZero", [](CropCase& c) { c.cropRegion.height = 0; }},
        ParamCase{"DstWidthZero", [](CropCase& c) { c.dstSize.width = 0; }},
        ParamCase{"DstHeightZero", [](CropCase& c) { c.dstSize.height = 0; }},
        ParamCase{"BaseWidthNegative", [](CropCase& c) { c.cropBaseSize.width = -4; }},
        ParamCase{"BaseWidthZero", [](CropCase& c) { c.cropBaseSize.width = 0; }},
        ParamCase{"BaseHeightZero", [](CropCase& c) { c.cropBaseSize.height = 0; }},
        ParamCase{"RightEdgeZero",
                  [](CropCase& c) {
                      c.in = {-10, 5, 0, 20};
                  }},
        ParamCase{"BottomEdgeNegative",
                  [](CropCase& c) {
                      c.in = {10, -20, 50, -1};
                  }},
        ParamCase{"OutOfCropSrcWidthZero",
                  [](CropCase& c) {
                      c.intoCrop = false;
                      c.srcSize.width = 0;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
