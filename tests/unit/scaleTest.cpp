// convertRect2DstSizeByOnlyScale: the cover scaling, forward and in reverse.
#include "roiTestSupport.h"
#include "tableTest.h"

namespace {

struct ScaleCase {
    const char* name;
    __tagKelnRect in;
    _tagKelnSize srcSize;
    _tagKelnSize targetSize;
    bool reverse;
    __tagKelnRect expected;
};

ROI_TABLE_TEST(ScaleTest, ScaleCase);

TEST_P(ScaleTest, ConvertsRect) {
    const ScaleCase& c = GetParam();
    __tagKelnRect rect = c.in;
    roiCalculator().convertRect2DstSizeByOnlyScale(rect, c.srcSize, c.targetSize, c.reverse);
    EXPECT_EQ(rect, c.expected);
}

// One row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleTest,
    ::testing::Values(
        // ratio 0.48, yoffset -18: 199 x 0.48 = 95.52 gives 96, -18 + 95.52 gives 78.
        ScaleCase{"WiderTargetCutsTopAndBottom", {100, 100, 199, 199}, {400, 300}, {192, 108}, false, {48, 30, 96, 78}},
        // Forward and back need not give the starting rectangle again.
        ScaleCase{"ReverseOfWiderTarget", {48, 30, 96, 78}, {400, 300}, {192, 108}, true, {100, 100, 200, 200}},
        ScaleCase{"EqualAspectsScaleByHeight", {10, 10, 49, 29}, {200, 100}, {400, 200}, false, {20, 20, 98, 58}},
        // ratio 1, xoffset -25: {-25, 0, 74, 99} keeps 49 of its 99 columns.
        ScaleCase{"NarrowerTargetKeepsHalf", {0, 0, 99, 99}, {100, 100}, {50, 100}, false, {0, 0, 49, 99}},
        ScaleCase{"NarrowerTargetLeftOfImage", {0, 0, 19, 99}, {100, 100}, {50, 100}, false, kNoRegion},
        // 12.666668 / 0.44444445 is just above 28.5 in single precision (double gives 28).
        ScaleCase{"ReverseSinglePrecisionQuotient", {2, 10, 42, 40}, {192, 108}, {64, 48}, true, {29, 23, 119, 90}},
        // 0.5 and 1.5 go up, where ties-to-even would give {0, 0, 2, 2}.
        ScaleCase{"HalvesGoUp", {1, 1, 3, 3}, {400, 300}, {200, 150}, false, {1, 1, 2, 2}},
        // Both horizontal edges saturate; the wrapped extent halves to 0.
        ScaleCase{"SaturatedEdgesClampToImage", {INT32_MIN, 0, INT32_MAX, 50}, {100, 100}, {200, 200}, false, {0, 0, 199, 100}},
        // 16:9 to 16:9: the aspects are equal, so the offsets come from the second branch,
        // and xoffset comes out as +0.000122, not 0; it takes 30 x 2.0833333 = 62.499998
        // past the half, to 63 (the top edge, with no offset, goes to 62).
        ScaleCase{"EqualAspectsKeepTheTinyPositiveOffset", {30, 30, 102, 54}, {1920, 1080}, {4000, 2250}, false, {63, 62, 213, 112}},
        // ratio 0.27777779, xoffset -66.666687: 933 x ratio rounds to 259.16669 and the
        // sum to exactly 192.5, which goes to 193; the same in double is 192.49999, 192.
        ScaleCase{"SinglePrecisionForwardMapping", {933, 100, 1000, 500}, {1920, 1080}, {400, 300}, false, {193, 28, 211, 139}},
        ScaleCase{"ZeroSourceWidthUntouched", {1, 2, 30, 40}, {0, 300}, {200, 150}, false, {1, 2, 30, 40}},
        ScaleCase{"NegativeSourceHeightUntouched", {1, 2, 30, 40}, {400, -1}, {200, 150}, true, {1, 2, 30, 40}},
        ScaleCase{"ZeroSourceHeightUntouched", {1, 2, 30, 40}, {400, 0}, {200, 150}, false, {1, 2, 30, 40}},
        ScaleCase{"ZeroTargetWidthUntouched", {1, 2, 30, 40}, {400, 300}, {0, 150}, false, {1, 2, 30, 40}},
        ScaleCase{"MinimalTargetHeightUntouched", {1, 2, 30, 40}, {400, 300}, {200, INT32_MIN}, true, {1, 2, 30, 40}},
        ScaleCase{"ZeroTargetHeightUntouched", {1, 2, 30, 40}, {400, 300}, {200, 0}, false, {1, 2, 30, 40}},
        ScaleCase{"AllZeroPassesThrough", kNoRegion, {400, 300}, {192, 108}, false, kNoRegion}),
    CaseName());
// clang-format on

}  // namespace
