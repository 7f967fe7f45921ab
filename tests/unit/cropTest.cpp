// convertRect2DstSizeByCrop: the scale-crop-scale chain in both directions and its
// parameter checks.
#include <limits>

#include "roiTestSupport.h"
#include "tableTest.h"

namespace {

constexpr _tagKelnSize kBase{400, 300};
constexpr KRectangle kCrop{100, 75, 200, 150};
constexpr _tagKelnSize kCropSize{200, 150};
constexpr KPOINTF kNoShift{0.0f, 0.0f};
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A row of the table: into() or outOf() the usual crop (the 200 x 150 region at 100, 75
// of a 400 x 300 crop base, between that base and the region's size, no shift), with
// only what differs from it said after.
struct CropCase {
    const char* name;
    __tagKelnRect in;
    __tagKelnRect expected;
    bool intoCrop = true;
    _tagKelnSize srcSize = kBase;
    _tagKelnSize dstSize = kCropSize;
    KRectangle cropRegion = kCrop;
    _tagKelnSize cropBaseSize = kBase;
    KPOINTF shift = kNoShift;

    CropCase sizes(_tagKelnSize src, _tagKelnSize dst) const {
        CropCase c = *this;
        c.srcSize = src;
        c.dstSize = dst;
        return c;
    }
    CropCase region(KRectangle k) const {
        CropCase c = *this;
        c.cropRegion = k;
        return c;
    }
    CropCase base(_tagKelnSize b) const {
        CropCase c = *this;
        c.cropBaseSize = b;
        return c;
    }
    CropCase shifted(KPOINTF s) const {
        CropCase c = *this;
        c.shift = s;
        return c;
    }
};

CropCase into(const char* name, __tagKelnRect in, __tagKelnRect expected) {
    return CropCase{name, in, expected};
}

CropCase outOf(const char* name, __tagKelnRect in, __tagKelnRect expected) {
    CropCase c{name, in, expected};
    c.intoCrop = false;
    return c.sizes(kCropSize, kBase);
}

ROI_TABLE_TEST(CropTest, CropCase);

TEST_P(CropTest, ConvertsRect) {
    const CropCase& c = GetParam();
    __tagKelnRect rect = c.in;
    roiCalculator().convertRect2DstSizeByCrop(rect, c.srcSize, c.dstSize, c.cropRegion,
                                              c.cropBaseSize, c.intoCrop, c.shift);
    EXPECT_EQ(rect, c.expected);
}

// One row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, CropTest,
    ::testing::Values(
        // Neither scaling step runs: only the move into the crop region.
        into("IntoCropMoveOnly", {150, 100, 249, 199}, {50, 25, 149, 124}),
        // 49.5, 24.5, 148.5 and 123.5 go away from zero.
        into("IntoCropHalfPixelShift", {150, 100, 249, 199}, {50, 25, 149, 124}).shifted({0.5f, 0.5f}),
        into("IntoCropMixedShift", {150, 100, 249, 199}, {49, 26, 148, 125}).shifted({0.6f, -0.5f}),
        outOf("OutOfCropMoveOnly", {50, 25, 149, 124}, {150, 100, 249, 199}),
        // 800 x 600 -> 400 x 300 gives {150, 100, 250, 200}, the move {50, 25, 150, 125},
        // and 200 x 150 -> 384 x 216 (ratio 1.92, yoffset -36) the result.
        into("IntoCropFullChain", {300, 200, 499, 399}, {96, 12, 288, 204}).sizes({800, 600}, {384, 216}),
        // 384 x 216 -> 200 x 150 (ratio 150 / 216, xoffset -33.33) gives {33, 8, 167, 142},
        // the move {133, 83, 267, 217}, and 400 x 300 -> 800 x 600 doubles it.
        outOf("OutOfCropFullChain", {96, 12, 288, 204}, {266, 166, 534, 434}).sizes({384, 216}, {800, 600}),
        // The first step zeroes the rectangle; the move makes it degenerate and the
        // later steps keep it zero.
        into("ZeroedByFirstStepStaysZero", {0, 0, 10, 2000}, kNoRegion).sizes({800, 600}, {384, 216}),
        into("NegativeCropOriginAccepted", {10, 10, 100, 80}, {60, 35, 150, 105}).region({-50, -25, 200, 150}),
        // left - x wraps from INT32_MIN to INT32_MAX, far right of the output.
        into("DifferenceWraps", {INT32_MIN, 10, 100, 60}, kNoRegion).region({1, 0, 200, 150}),
        // The way back: the sum v + x wraps past INT32_MAX to near INT32_MIN, so the left
        // edge saturates low and clamps to 0, and the wrapped extent halves negative.
        outOf("OutOfCropSumWraps", {INT32_MAX - 5, 10, 40, 60}, {0, 20, 50, 70}).region({10, 10, 200, 150}),
        // 16777217 + 1 is formed as an integer and converted once: 16777218. Converting
        // each term first would give 16777216 + 1, which rounds to 16777216.
        outOf("OutOfCropSumConvertedOnce", {16777217, 10, 16777219, 50}, {16777218, 10, 16777220, 50}).sizes({16777300, 100}, {20000000, 20000000}).region({1, 0, 16777300, 100}).base({20000000, 20000000}),
        outOf("OutOfCropSumConvertedOnceVertically", {10, 16777217, 50, 16777219}, {10, 16777218, 50, 16777220}).sizes({100, 16777300}, {20000000, 20000000}).region({0, 1, 100, 16777300}).base({20000000, 20000000}),
        // The crop base differs from the source in height only: the first step runs.
        into("IntoCropSizesDifferInHeightOnly", {100, 100, 199, 199}, {0, 0, 99, 99}).sizes(kBase, {200, 100}).region({100, 50, 200, 100}).base({400, 200}),
        // On the way back the first step scales from the source to the crop region's
        // size, which differs here although the source equals the crop base.
        outOf("OutOfCropSourceEqualsBaseNotCropSize", {50, 25, 149, 124}, {125, 88, 175, 137}).sizes(kBase, kBase),
        into("NaNShiftCollapses", {150, 100, 249, 199}, kNoRegion).shifted({kNaN, 0.0f}),
        into("InfiniteShiftSaturatesLeftOfImage", {150, 100, 249, 199}, kNoRegion).shifted({kInf, 0.0f}),
        into("NegativeInfiniteShiftSaturatesRightOfImage", {150, 100, 249, 199}, kNoRegion).shifted({-kInf, 0.0f}),
        outOf("OutOfCropNaNShiftCollapses", {50, 25, 149, 124}, kNoRegion).shifted({0.0f, kNaN}),
        into("AllZeroPassesThrough", kNoRegion, kNoRegion).sizes({800, 600}, {384, 216})),
    CaseName());
// clang-format on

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
    CropCase c = into("", {150, 100, 249, 199}, {});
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
    CaseName());

}  // namespace
