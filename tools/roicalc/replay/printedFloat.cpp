#include "printedFloat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace roicalc {

std::string printF(float value) {
    // The longest finite float takes 47 characters (sign, 39 digits, point, six decimals), so 64
    // bytes never cut a text.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

uint32_t PrintedFloat::ordinal(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Flipping a negative's bits makes larger magnitudes sort lower, and setting the top bit puts
    // the rest above them: -0 becomes 0x7fffffff and +0 0x80000000, so the zeros are neighbours.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float PrintedFloat::fromOrdinal(uint32_t o) {
    const uint32_t bits = (o & 0x80000000u) != 0 ? o & 0x7fffffffu : ~o;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double printedDouble(std::string_view text, bool& quick) {
    // "-DDD.DDDDDD" with fifteen digits or fewer, as %f prints most floats: the digits as an
    // integer below 2^53 and a division by 10^6, both exact but for the division's one
    // rounding, which gives the double nearest the text's value, as strtod does.
    quick = false;
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t n = text.size();
    if (n >= 8 + sign && n <= 16 + sign && text[n - 7] == '.') {
        uint64_t digits = 0;
        bool all = true;
        for (size_t i = sign; i < n; ++i) {
            if (i == n - 7) {
                continue;
            }
            const unsigned d = static_cast<unsigned char>(text[i] - '0');
            all = all && d < 10;
            digits = digits * 10 + d;
        }
        if (all) {
            quick = true;
            const double value = static_cast<double>(digits) / 1e6;
            return sign != 0 ? -value : value;
        }
    }
    return std::strtod(std::string(text).c_str(), nullptr);
}

namespace {

double parse(std::string_view text) {
    bool quick;
    return printedDouble(text, quick);
}

// Compares the value a float prints as with the text's value; -0 and +0 apart.
int comparePrinted(float f, std::string_view text, double value) {
    const std::string printed = printF(f);
    if (printed == text) {
        return 0;
    }
    const double p = std::strtod(printed.c_str(), nullptr);
    if (p != value) {
        return p < value ? -1 : 1;
    }
    return std::signbit(p) ? -1 : 1;  // "-0.000000" against "0.000000"
}

}  // namespace

bool readPrinted(std::string_view text, PrintedFloat& out) {
    out = PrintedFloat{};
    if (text == "nan" || text == "-nan") {
        out.nearest =
            std::copysign(std::numeric_limits<float>::quiet_NaN(), text[0] == '-' ? -1.0f : 1.0f);
        out.low = out.high = PrintedFloat::ordinal(out.nearest);
        out.ranged = true;
        out.estimate = 1;
        return true;
    }
    if (text == "inf" || text == "-inf") {
        out.nearest = text[0] == '-' ? -std::numeric_limits<float>::infinity()
                                     : std::numeric_limits<float>::infinity();
        out.low = out.high = PrintedFloat::ordinal(out.nearest);
        out.ranged = true;
        out.estimate = 1;
        return true;
    }
    const double value = parse(text);
    if (!std::isfinite(value)) {
        return false;
    }
    out.nearest = static_cast<float>(value);
    if (std::isinf(out.nearest)) {
        // A finite double beyond float range would become infinity, which prints as "inf" and not
        // as digits.
        out.nearest = std::copysign(std::numeric_limits<float>::max(), out.nearest);
    }
    if (value == 0 && text[0] == '-') {
        out.nearest = -0.0f;
    }
    // Floats this text stands for: the width of its last decimal over their spacing.
    const float next = std::nextafter(std::fabs(out.nearest), std::numeric_limits<float>::max());
    // At 1.7 the spacing is about 1.19e-7, so the estimate is floor(8.39) + 1 = 9, where 8 floats
    // really print so. At the largest float the gap is 0, and denorm_min keeps the divisor above
    // zero.
    const double spacing = std::max(double(next) - std::fabs(double(out.nearest)),
                                    double(std::numeric_limits<float>::denorm_min()));
    out.estimate = std::floor(1e-6 / spacing) + 1;
    if (value == 0) {
        out.estimate = 1e9;  // every float below 5e-7 in magnitude, of that sign
    }
    return true;
}

void findRange(std::string_view text, PrintedFloat& v) {
    if (v.ranged) {
        return;
    }
    const double value = parse(text);
    const uint32_t first = PrintedFloat::ordinal(-std::numeric_limits<float>::max());
    const uint32_t last = PrintedFloat::ordinal(std::numeric_limits<float>::max());
    // The smallest ordinal printing at or above the text, and the largest at or below.
    uint32_t lo = first, hi = last + 1;
    // Printing never reverses the order of two floats, so the comparison changes sign once along
    // the ordinals and bisection holds.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (comparePrinted(PrintedFloat::fromOrdinal(mid), text, value) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const uint32_t low = lo;
    lo = first;
    hi = last + 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (comparePrinted(PrintedFloat::fromOrdinal(mid), text, value) <= 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    v.low = low;
    // The search starts at 0x00800000, so this cannot wrap even if lo never moved.
    v.high = lo - 1;  // below low when nothing prints as the text
    v.ranged = true;
    v.estimate = v.high >= v.low ? double(v.high - v.low) + 1 : 0;
}

}  // namespace roicalc
