// checkRectIsValid: clamping to the bound and the half-extent rule.
#include "roiTestSupport.h"
#include "tableTest.h"

namespace {

struct ValidityCase {
    const char* name;
    __tagKelnRect in;
    _tagKelnSize bound;
    __tagKelnRect expected;
};

// Stands at namespace scope after the row type, because it defines both a printing function for
// the rows and the fixture class. The semicolon here ends that class.
ROI_TABLE_TEST(CheckRectIsValidTest, ValidityCase);

TEST_P(CheckRectIsValidTest, ClampsOrZeroes) {
    const ValidityCase& c = GetParam();
    // The method rewrites its argument, so it works on a copy of the row's rectangle.
    __tagKelnRect rect = c.in;
    roiCalculator().checkRectIsValid(rect, c.bound);
    EXPECT_EQ(rect, c.expected);
}

constexpr _tagKelnSize k100{100, 100};

// The half-extent rows compare what is left after clamping with half the original extent. From -80
// to 50 is 130 wide and keeps 50, less than 65, so it is zeroed; from -20 to 50 is 70 wide and
// keeps 50, so it stays. An edge equal to the bound is kept at 100, but one beyond it is pulled to
// 99. In the wrapped row, INT32_MAX - INT32_MIN comes to -1, whose half is 0, so the clamped
// rectangle passes.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckRectIsValidTest,
    ::testing::Values(
        ValidityCase{"InsideIsUnchanged", {0, 0, 99, 99}, k100, {0, 0, 99, 99}},
        ValidityCase{"LeftClampedWithHalfInside", {-20, 10, 50, 60}, k100, {0, 10, 50, 60}},
        ValidityCase{"LeftClampedLessThanHalfInside", {-80, 10, 50, 60}, k100, kNoRegion},
        ValidityCase{"TopClampedWithHalfInside", {10, -30, 50, 60}, k100, {10, 0, 50, 60}},
        ValidityCase{
            "RightBeyondWidthPulledToWidthMinusOne", {10, 10, 150, 60}, k100, {10, 10, 99, 60}},
        ValidityCase{"RightEdgeEqualToWidthIsKept", {10, 10, 100, 60}, k100, {10, 10, 100, 60}},
        ValidityCase{"BottomEdgeEqualToHeightIsKept", {10, 10, 50, 100}, k100, {10, 10, 50, 100}},
        ValidityCase{"BottomBeyondLessThanHalfInside", {10, 10, 50, 200}, k100, kNoRegion},
        ValidityCase{"NarrowBoundHalfInside", {10, 10, 60, 60}, {40, 100}, {10, 10, 39, 60}},
        ValidityCase{"NarrowBoundLessThanHalfInside", {10, 10, 80, 60}, {40, 100}, kNoRegion},
        ValidityCase{"ZeroWidthCollapses", {5, 5, 5, 40}, k100, kNoRegion},
        ValidityCase{"ZeroHeightCollapses", {10, 30, 50, 30}, k100, kNoRegion},
        ValidityCase{"RightBeforeLeft", {10, 10, 9, 50}, k100, kNoRegion},
        ValidityCase{"BottomBeforeTop", {10, 50, 40, 49}, k100, kNoRegion},
        ValidityCase{
            "WrappedWidthHalvesToZero", {INT32_MIN, 0, INT32_MAX, 10}, k100, {0, 0, 99, 10}},
        ValidityCase{"LeftBeyondWidth", {101, 10, 120, 60}, k100, kNoRegion},
        ValidityCase{"TopBeyondHeight", {10, 101, 50, 120}, k100, kNoRegion},
        ValidityCase{"BottomAboveImage", {10, -50, 50, -10}, k100, kNoRegion},
        ValidityCase{"RightLeftOfImage", {-50, 10, -10, 50}, k100, kNoRegion},
        ValidityCase{"AllZeroStaysAllZero", kNoRegion, k100, kNoRegion},
        ValidityCase{"ZeroBoundZeroes", {0, 0, 10, 10}, {0, 0}, kNoRegion},
        ValidityCase{"NegativeBoundZeroes", {1, 1, 2, 2}, {-5, -5}, kNoRegion},
        // W - 1 wraps to INT32_MAX here; the left edge is then beyond the bound.
        ValidityCase{
            "Int32MinBoundWrapsAndZeroes", {0, 0, 10, 10}, {INT32_MIN, INT32_MIN}, kNoRegion},
        // W - 1 wraps to INT32_MAX, so the right edge clamps far right and the extent
        // test passes: only "left beyond the width" drops it.
        ValidityCase{"LeftBeyondWrappedWidth", {10, 10, 20, 60}, {INT32_MIN, 100}, kNoRegion},
        ValidityCase{"Int32MaxBoundKeepsHugeRect",
                     {0, 0, INT32_MAX, INT32_MAX},
                     {INT32_MAX, INT32_MAX},
                     {0, 0, INT32_MAX, INT32_MAX}}),
    CaseName());

// A plain TEST can reuse this suite name because gtest registers the table's suite under the
// prefix Table/.
TEST(CheckRectIsValidTest, SecondApplicationChangesNothing) {
    // The first call cuts both axes on both sides: the width goes from 170 to 119 and the height
    // from 190 to 139, each still over half. The second call then finds the rectangle inside the
    // bound, with nothing left to clamp.
    __tagKelnRect rect{-20, -30, 150, 160};
    roiCalculator calc;
    calc.checkRectIsValid(rect, {120, 140});
    const __tagKelnRect once = rect;
    calc.checkRectIsValid(rect, {120, 140});
    EXPECT_EQ(rect, once);
    EXPECT_EQ(once, (__tagKelnRect{0, 0, 119, 139}));
}

}  // namespace
