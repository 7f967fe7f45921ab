// The numeric rules on their own: rounding halves away from zero with saturation,
// saturating truncation, 32-bit wrapping and int-to-float conversion.
#include <gtest/gtest.h>

#include "tableTest.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "roiNumeric.h"

namespace {

using roi_numeric::roundHalfAway;
using roi_numeric::roundToInt;
using roi_numeric::toFloat;
using roi_numeric::truncToInt;
using roi_numeric::wrapAdd;
using roi_numeric::wrapSub;

// Two tables of float inputs drive the parameterised suites for roundToInt and truncToInt, and
// plain tests cover the float rounding, the wrapping sums and the int-to-float conversion. The
// tables share one row type and the edge constants below, so the same boundary can be put through
// both conversions. The inputs sit where float spacing, ties or the int32 ends make a simpler
// formula give another result.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Adding 0.5 to this in float arithmetic ties and rounds to 1.0, so a floor(x + 0.5) rounding
// would return 1 where 0 is due.
const float kBelowHalf = std::nextafter(0.5f, 0.0f);               // 0.49999997
const float kBelowOneAndHalf = std::nextafter(1.5f, 0.0f);         // 1.4999999
const float kBelowTwoPow31 = std::nextafter(2147483648.0f, 0.0f);  // 2147483520
// Floats are 256 apart beyond this power of two, so this is -2147483904, the first float that no
// longer fits int32.
const float kBelowMinusTwoPow31 = std::nextafter(-2147483648.0f, -kInf);

struct FloatToIntCase {
    const char* name;
    float in;
    int32_t expected;
};

ROI_TABLE_TEST(RoundToIntTest, FloatToIntCase);

TEST_P(RoundToIntTest, RoundsHalvesAwayFromZeroAndSaturates) {
    const FloatToIntCase& c = GetParam();
    EXPECT_EQ(roundToInt(c.in), c.expected) << "round(" << c.in << ")";
}

// 2.5 and 48.5 tell this rule from ties-to-even, which would give 2 and 48; 3.5 gives 4 under
// both. From 2^23 on, floats have no fraction: 8388609 + 0.5 would itself round to 8388610, so
// whole inputs must pass unchanged. INT32_MAX has no exact float, so 2^31 is the first input to
// saturate high, while -2^31 fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundToIntTest,
    ::testing::Values(
        FloatToIntCase{"PositiveHalfGoesUp", 2.5f, 3},
        FloatToIntCase{"NegativeHalfGoesDown", -2.5f, -3},
        FloatToIntCase{"HalfAboveEvenGoesUp", 48.5f, 49}, FloatToIntCase{"OddHalfGoesUp", 3.5f, 4},
        FloatToIntCase{"ExactHalf", 0.5f, 1}, FloatToIntCase{"ExactNegativeHalf", -0.5f, -1},
        FloatToIntCase{"LargestFloatBelowHalfGoesToZero", kBelowHalf, 0},
        FloatToIntCase{"LargestNegativeBelowHalfGoesToZero", -kBelowHalf, 0},
        FloatToIntCase{"JustBelowOneAndHalf", kBelowOneAndHalf, 1},
        FloatToIntCase{"NearestBelow", 7.4999f, 7}, FloatToIntCase{"NegativeNearest", -7.6f, -8},
        FloatToIntCase{"LastHalfBelowTwoPow23", 8388607.5f, 8388608},
        FloatToIntCase{"LastNegativeHalfAboveMinusTwoPow23", -8388607.5f, -8388608},
        FloatToIntCase{"WholeAboveTwoPow23", 8388609.0f, 8388609},
        FloatToIntCase{"LargestFloatBelowTwoPow31", kBelowTwoPow31, 2147483520},
        FloatToIntCase{"TwoPow31SaturatesHigh", 2147483648.0f, INT32_MAX},
        FloatToIntCase{"MinusTwoPow31IsInt32Min", -2147483648.0f, INT32_MIN},
        FloatToIntCase{"BelowMinusTwoPow31SaturatesLow", kBelowMinusTwoPow31, INT32_MIN},
        FloatToIntCase{"FltMaxSaturatesHigh", std::numeric_limits<float>::max(), INT32_MAX},
        FloatToIntCase{"PositiveInfinitySaturatesHigh", kInf, INT32_MAX},
        FloatToIntCase{"NegativeInfinitySaturatesLow", -kInf, INT32_MIN},
        FloatToIntCase{"NaNGivesZero", kNaN, 0}, FloatToIntCase{"NegativeNaNGivesZero", -kNaN, 0},
        FloatToIntCase{"SubnormalGivesZero", std::numeric_limits<float>::denorm_min(), 0},
        FloatToIntCase{"NegativeZeroGivesZero", -0.0f, 0}),
    CaseName());

class TruncToIntTest : public TableTest<FloatToIntCase> {};

TEST_P(TruncToIntTest, DropsFractionAndSaturates) {
    const FloatToIntCase& c = GetParam();
    EXPECT_EQ(truncToInt(c.in), c.expected) << "trunc(" << c.in << ")";
}

// Truncation goes toward zero, so -2.9 gives -2 where a floor would give -3. A plain C++ cast is
// undefined for NaN and for values outside int32, so those rows pin results that the cast alone
// does not promise.
INSTANTIATE_TEST_SUITE_P(
    Table, TruncToIntTest,
    ::testing::Values(FloatToIntCase{"PositiveFractionDropped", 2.9f, 2},
                      FloatToIntCase{"NegativeFractionDropped", -2.9f, -2},
                      FloatToIntCase{"HalfDropped", 2.5f, 2},
                      FloatToIntCase{"JustBelowOne", std::nextafter(1.0f, 0.0f), 0},
                      FloatToIntCase{"JustAboveMinusOne", std::nextafter(-1.0f, 0.0f), 0},
                      FloatToIntCase{"LargestFloatBelowTwoPow31", kBelowTwoPow31, 2147483520},
                      FloatToIntCase{"TwoPow31SaturatesHigh", 2147483648.0f, INT32_MAX},
                      FloatToIntCase{"MinusTwoPow31IsInt32Min", -2147483648.0f, INT32_MIN},
                      FloatToIntCase{"ThreeBillionSaturatesHigh", 3e9f, INT32_MAX},
                      FloatToIntCase{"MinusThreeBillionSaturatesLow", -3e9f, INT32_MIN},
                      FloatToIntCase{"PositiveInfinitySaturatesHigh", kInf, INT32_MAX},
                      FloatToIntCase{"NegativeInfinitySaturatesLow", -kInf, INT32_MIN},
                      FloatToIntCase{"NaNGivesZero", kNaN, 0},
                      FloatToIntCase{"NegativeNaNGivesZero", -kNaN, 0}),
    CaseName());

TEST(RoundHalfAwayTest, StaysAFloat) {
    EXPECT_EQ(roundHalfAway(kBelowHalf), 0.0f);
    EXPECT_EQ(roundHalfAway(6.5f), 7.0f);
    EXPECT_EQ(roundHalfAway(-6.5f), -7.0f);
    // Beyond the int32 range the whole number is kept, not saturated.
    EXPECT_EQ(roundHalfAway(1e30f), 1e30f);
    EXPECT_EQ(roundHalfAway(-kInf), -kInf);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(roundHalfAway(kNaN)));
}

// Signed overflow is undefined in C++, so a bare + or - would not guarantee these results.
TEST(WrapTest, SumsAndDifferencesWrapAt32Bits) {
    EXPECT_EQ(wrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(wrapAdd(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(wrapAdd(-5, 3), -2);
    EXPECT_EQ(wrapSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(wrapSub(INT32_MAX, -1), INT32_MIN);
    // The true difference is 4294967295, or 2^32 - 1, which wraps to -1.
    EXPECT_EQ(wrapSub(2147483647, -2147483647 - 1), -1);
    // Negating INT32_MIN gives 2^31, one past INT32_MAX, which wraps back to INT32_MIN.
    EXPECT_EQ(wrapSub(0, INT32_MIN), INT32_MIN);
    EXPECT_EQ(wrapSub(10, 25), -15);
}

// A float holds 24 significant bits, so from 2^24 = 16777216 neighbours are 2 apart and odd ints
// fall on ties.
TEST(ToFloatTest, RoundsToNearestTiesToEven) {
    EXPECT_EQ(toFloat(16777216), 16777216.0f);
    EXPECT_EQ(toFloat(16777217), 16777216.0f);  // tie, to the even neighbour below
    EXPECT_EQ(toFloat(16777219), 16777220.0f);  // tie, to the even neighbour above
    // The neighbours are 2147483520 and 2147483648; the second is only 1 away, so the result lies
    // above the int32 range.
    EXPECT_EQ(toFloat(INT32_MAX), 2147483648.0f);
    EXPECT_EQ(toFloat(INT32_MIN), -2147483648.0f);
    EXPECT_EQ(toFloat(-7), -7.0f);
}

}  // namespace
