// The floats behind a printed "%f" text, counted against a walk over every float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A text read without strtod reads as strtod reads it: the text of every float that
// prints with at most fifteen digits among many, both signs, the ends of that length and
// the texts one decimal away; longer texts and others go to strtod.
TEST(PrintedFloat, ReadAsStrtodReadsIt) {
    std::vector<std::string> texts = {
        "0.000000",          "-0.000000",         "0.000001", "-0.000001", "999999999.999999",
        "-999999999.999999", "1000000000.000000", "0.5",      "1e3",       ".000000",
        "1.00000x"};
    uint32_t bits = 0x3f800000u;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) {
            continue;
        }
        texts.push_back(roicalc::printF(f));
        std::string near = texts.back();
        near.back() = near.back() == '9' ? '0' : static_cast<char>(near.back() + 1);
        texts.push_back(near);
    }
    size_t quick = 0;
    for (const std::string& text : texts) {
        bool fast = false;
        const double read = roicalc::printedDouble(text, fast);
        const double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
        quick += fast;
    }
    // Most floats print with fifteen digits or fewer.
    EXPECT_GT(quick, texts.size() / 4);
    bool fast = true;
    roicalc::printedDouble("1000000000.000000", fast);
    EXPECT_FALSE(fast);
}
