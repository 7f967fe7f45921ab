/*
 * Writes printf-style text into a bounded buffer by its own arithmetic and answers false for what
 * it can't reproduce. formatOwn walks the format once, copies each run of plain text and passes
 * each conversion to a writer with the room left. A writer reports its byte count through wrote,
 * by which formatOwn advances. The first false ends the message, with args partly consumed, so a
 * caller that falls back needs its own va_list copy.
 */
#include "ownFormatter.h"

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace roicalc {
namespace {

// %d of v, as printf writes it.
bool writeDecimal(int v, char* out, size_t room, size_t& wrote) {
    char digits[12];
    size_t k = 0;
    // The magnitude as unsigned, so that INT_MIN has one.
    unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    do {
        digits[k++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    wrote = k + (v < 0);
    if (wrote > room) {
        return false;
    }
    if (v < 0) {
        *out++ = '-';
    }
    while (k > 0) {
        *out++ = digits[--k];
    }
    return true;
}

// %s of v (a null one is liblog's to print).
bool writeText(const char* v, char* out, size_t room, size_t& wrote) {
    if (v == nullptr) {
        return false;
    }
    wrote = std::strlen(v);
    if (wrote > room) {
        return false;
    }
    std::memcpy(out, v, wrote);
    return true;
}

}  // namespace

bool fixedSix(double v, char* out, size_t room, size_t& wrote) {
    const double magnitude = std::fabs(v);
    // The negated test also turns NaN away, and going first it keeps the cast to float in range.
    // The bound keeps magnitude * 10^6 within 64 bits.
    if (!(magnitude < 0x1p43) || static_cast<double>(static_cast<float>(v)) != v) {
        return false;
    }
    // magnitude = m * 2^shift exactly, m below 2^24 (a float's significand), from the
    // float's bits.
    uint32_t bits;
    const float f = static_cast<float>(magnitude);
    std::memcpy(&bits, &f, sizeof bits);
    const int biased = static_cast<int>(bits >> 23);  // the sign is clear
    // A normal float has an implied top bit; a zero or subnormal has none and takes the exponent
    // of biased 1. For 0.5, biased is 126, m is 2^23 and shift is -24.
    const uint64_t m = (bits & 0x7fffffu) | (biased != 0 ? 0x800000u : 0u);
    const int shift = (biased != 0 ? biased : 1) - 150;
    uint64_t millionths = 0;  // magnitude * 10^6, rounded
    if (shift >= 0) {
        millionths = (m << shift) * 1000000;  // below 2^63
    } else if (shift > -45) {
        const int k = -shift;
        const uint64_t product = m * 1000000;  // below 2^44
        millionths = product >> k;
        // The bits shifted out decide the rounding: 0.0078125 gives 7812.5, a tie that stays at
        // the even 7812, while 0.0234375 gives 23437.5 and goes up to 23438.
        const uint64_t rest = product & ((uint64_t{1} << k) - 1);
        const uint64_t half = uint64_t{1} << (k - 1);
        if (rest > half || (rest == half && (millionths & 1) != 0)) {
            ++millionths;
        }
    }  // else below half a millionth (the product is below 2^44): 0
    char text[32];
    size_t n = sizeof text;
    uint64_t whole = millionths / 1000000;
    uint64_t part = millionths % 1000000;
    for (int i = 0; i < 6; ++i, part /= 10) {
        text[--n] = static_cast<char>('0' + part % 10);
    }
    text[--n] = '.';
    do {
        text[--n] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    // The sign bit rather than v < 0, so that -0.0 and tiny negatives print as -0.000000, as
    // printf has them.
    if (std::signbit(v)) {
        text[--n] = '-';
    }
    wrote = sizeof text - n;
    if (wrote > room) {
        return false;
    }
    std::memcpy(out, text + n, wrote);
    return true;
}

bool writeFixed(double v, char* out, size_t room, size_t& wrote) {
    if (fixedSix(v, out, room, wrote)) {
        return true;
    }
    const int printed = std::snprintf(out, room + 1, "%f", v);
    if (printed < 0 || static_cast<size_t>(printed) > room) {
        return false;
    }
    wrote = static_cast<size_t>(printed);
    return true;
}

bool formatOwn(char (&out)[1024], const char* fmt, va_list args) {
    size_t n = 0;
    const size_t last = sizeof out - 1;  // the room, less the terminating NUL
    for (const char* f = fmt; *f != '\0'; ++f) {
        if (*f != '%') {
            const char* end = std::strchr(f, '%');
            const size_t run = end != nullptr ? static_cast<size_t>(end - f) : std::strlen(f);
            // n never exceeds last, so the subtraction can't wrap.
            if (run > last - n) {
                return false;
            }
            std::memcpy(out + n, f, run);
            n += run;
            // The loop's own ++f takes the final step of the run.
            f += run - 1;
            continue;
        }
        ++f;
        const size_t room = last - n;
        size_t wrote = 0;
        bool ok = false;
        if (*f == '%') {
            ok = room > 0;
            if (ok) {
                out[n] = '%';
            }
            wrote = 1;
        } else if (*f == 'd') {
            ok = writeDecimal(va_arg(args, int), out + n, room, wrote);
        } else if (*f == 'f') {
            ok = writeFixed(va_arg(args, double), out + n, room, wrote);
        } else if (*f == 's') {
            ok = writeText(va_arg(args, const char*), out + n, room, wrote);
        }
        // A flag, a width or a lone % at the format's end matches no branch and stops here, before
        // f could step past the NUL.
        if (!ok) {
            return false;
        }
        n += wrote;
    }
    out[n] = '\0';
    return true;
}

}  // namespace roicalc
#endif
