// convertRectByZoomRatio: the zoom about the image centre, then the validity rule.
#include <limits>

#include "roiTestSupport.h"
#include "tableTest.h"

namespace {

struct ZoomCase {
    const char* name;
    __tagKelnRect in;
    _tagKelnSize imageSize;
    float zoomRatio;
    __tagKelnRect expected;
};

ROI_TABLE_TEST(ZoomTest, ZoomCase);

TEST_P(ZoomTest, ConvertsRect) {
    const ZoomCase& c = GetParam();
    __tagKelnRect rect = c.in;
    roiCalculator().convertRectByZoomRatio(rect, c.imageSize, c.zoomRatio);
    EXPECT_EQ(rect, c.expected);
}

constexpr _tagKelnSize k100{100, 100};
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, ZoomTest,
    ::testing::Values(
        // No 1 is taken off: at ratio 1 the right and bottom edges grow by one.
        ZoomCase{
            "RatioOneGrowsRightAndBottomByOne", {10, 20, 30, 40}, k100, 1.0f, {10, 20, 31, 41}},
        ZoomCase{"RatioTwoAboutCentre", {40, 40, 59, 59}, k100, 2.0f, {30, 30, 70, 70}},
        ZoomCase{"RatioHalfPullsTowardsCentre", {0, 0, 99, 99}, k100, 0.5f, {25, 25, 75, 75}},
        ZoomCase{"WholeImageAtRatioTwoLosesHalf", {0, 0, 99, 99}, k100, 2.0f, kNoRegion},
        // 73.5 - 25 = 48.5 goes to 49, where ties-to-even would give 48.
        ZoomCase{"HalfGoesAwayFromZero", {49, 49, 58, 58}, k100, 1.5f, {49, 49, 64, 64}},
        // 5 x 1.3f is exactly 6.5 in single precision; double gives {50, 50, 56, 56}.
        ZoomCase{"SinglePrecisionExtentIsAHalf", {50, 50, 54, 54}, k100, 1.3f, {50, 50, 57, 57}},
        // Wider than tall: each axis zooms about its own centre; a right edge landing
        // on the width is kept.
        ZoomCase{
            "NonSquareImageEdgesOnTheBound", {50, 25, 149, 74}, {200, 100}, 2.0f, {0, 0, 200, 100}},
        // Both edges saturate; the wrapped extent halves to 0 and the clamp keeps the
        // whole image.
        ZoomCase{"HugeRatioSaturatesToWholeImage", {10, 10, 20, 20}, k100, 1e30f, {0, 0, 99, 99}},
        // The offset is (W x -0.5) x (z - 1): at z = 2^119 that is -5.3e37 and finite;
        // W x (z - 1) first would overflow to infinity and give {0, 0, 999, 999}.
        ZoomCase{
            "HugeRatioOffsetInItsOrder", {500, 500, 500, 500}, {1000, 1000}, 0x1p119f, kNoRegion},
        ZoomCase{"NaNRatioGivesAllZero", {10, 10, 20, 20}, k100, kNaN, kNoRegion},
        ZoomCase{"NegativeNaNRatioGivesAllZero", {10, 10, 20, 20}, k100, -kNaN, kNoRegion},
        ZoomCase{"InfiniteRatioGivesAllZero", {10, 10, 20, 20}, k100, kInf, kNoRegion},
        ZoomCase{"NegativeInfiniteRatioGivesAllZero", {10, 10, 20, 20}, k100, -kInf, kNoRegion},
        ZoomCase{"ZeroRatioCollapses", {10, 10, 20, 20}, k100, 0.0f, kNoRegion},
        ZoomCase{"NegativeRatioMirrorsAndZeroes", {10, 20, 30, 40}, k100, -1.0f, kNoRegion},
        ZoomCase{"ZeroImageSizeZeroes", {10, 10, 20, 20}, {0, 0}, 2.0f, kNoRegion},
        ZoomCase{"NegativeImageSizeZeroes", {10, 10, 20, 20}, {-100, -100}, 1.0f, kNoRegion},
        // right - left + 1 wraps to 0; the right edge stays at INT32_MIN, left of the image.
        ZoomCase{"WrappedExtent", {INT32_MIN, 0, INT32_MAX, 10}, k100, 1.0f, kNoRegion},
        ZoomCase{"AllZeroPassesThrough", kNoRegion, k100, 2.0f, kNoRegion}),
    CaseName());

}  // namespace
