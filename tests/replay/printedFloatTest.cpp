// The floats behind a printed "%f" text, counted against a walk over every float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "printedFloat.h"

namespace {

using roicalc::PrintedFloat;

// The floats printing as text, found by walking outward from the nearest one.
uint64_t walk(const std::string& text, float nearest) {
    uint64_t n = 0;
    for (uint32_t o = PrintedFloat::ordinal(nearest);
         roicalc::printF(PrintedFloat::fromOrdinal(o)) == text; --o) {
        ++n;
    }
    for (uint32_t o = PrintedFloat::ordinal(nearest) + 1;
         roicalc::printF(PrintedFloat::fromOrdinal(o)) == text; ++o) {
        ++n;
    }
    return n;
}

TEST(PrintedFloat, RangesHoldExactlyTheFloatsThatPrintAlike) {
    const struct {
        const char* text;
        uint64_t count;  // 0: take the walk's count
    } cases[] = {
        {"1.700000", 8},    {"0.370000", 33},       {"2.000000", 0},
        {"-0.612000", 0},   {"0.007812", 0},  // next to 0.0078125, a float whose %f is a tie
        {"1920.000000", 0}, {"16777216.000000", 1}, {"-1.500000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PrintedFloat v;
        ASSERT_TRUE(roicalc::readPrinted(c.text, v));
        EXPECT_EQ(roicalc::printF(v.nearest), c.text);
        roicalc::findRange(c.text, v);
        const uint64_t count = uint64_t{v.high} - v.low + 1;
        EXPECT_EQ(count, c.count != 0 ? c.count : walk(c.text, v.nearest));
        EXPECT_EQ(roicalc::printF(PrintedFloat::fromOrdinal(v.low)), c.text);
        EXPECT_EQ(roicalc::printF(PrintedFloat::fromOrdinal(v.high)), c.text);
        EXPECT_NE(roicalc::printF(PrintedFloat::fromOrdinal(v.low - 1)), c.text);
        EXPECT_NE(roicalc::printF(PrintedFloat::fromOrdinal(v.high + 1)), c.text);
        // The estimate that decides the search is close to the count.
        EXPECT_LE(std::fabs(v.estimate - double(count)), 1.0 + count / 2.0);
    }
}

TEST(PrintedFloat, ZeroStandsForABillionFloatsOfItsSign) {
    for (const char* text : {"0.000000", "-0.000000"}) {
        SCOPED_TRACE(text);
        PrintedFloat v;
        ASSERT_TRUE(roicalc::readPrinted(text, v));
        EXPECT_GT(v.estimate, 65536);
        roicalc::findRange(text, v);
        EXPECT_GT(v.high - v.low, 800000000u);  // every float below 5e-7 in magnitude
        EXPECT_EQ(std::signbit(PrintedFloat::fromOrdinal(v.low)), text[0] == '-');
        EXPECT_EQ(std::signbit(PrintedFloat::fromOrdinal(v.high)), text[0] == '-');
    }
}

TEST(PrintedFloat, NoFloatPrintsLikeThis) {
    PrintedFloat v;
    ASSERT_TRUE(roicalc::readPrinted("16777217.000000", v));  // between two floats
    roicalc::findRange("16777217.000000", v);
    EXPECT_LT(v.high, v.low);
    EXPECT_FALSE(roicalc::readPrinted("1e999", v));
}

}  // namespace
