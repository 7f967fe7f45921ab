// Short runs of bytes compared in place. Replay compares a few dozen bytes at a time, many
// times a line (a stamp with the last one, a body's fixed text, a method's name): in
// place, each costs a few loads instead of a call into the C library's memcmp.
#ifndef ROICALC_BYTES_H
#define ROICALC_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roicalc {

// An ASCII digit; a blank or a tab (what separates a log line's fields).
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Whether the n bytes at a and at b are the same, eight at a time (the last eight
// overlapping the ones before where n is not a multiple of eight).
inline bool sameBytes(const char* a, const char* b, size_t n) {
    auto load8 = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    if (n >= 8) {
        size_t i = 0;
        for (; i + 8 < n; i += 8) {
            if (load8(a + i) != load8(b + i)) {
                return false;
            }
        }
        return load8(a + n - 8) == load8(b + n - 8);
    }
    if (n >= 4) {
        uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return x == y && u == v;
    }
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

inline bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

inline bool endsWithBytes(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           sameBytes(text.data() + text.size() - end.size(), end.data(), end.size());
}

// How many of the eight bytes at p are digits before the first that is not (8 where all
// are), and the number those digits write: eight bytes at once, without a branch a digit,
// where the target is little-endian.
inline int leadingDigits8(const char* p, uint64_t& value) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // A digit is 0x30 to 0x39: its high half 3, and still 3 with 6 added.
    constexpr uint64_t kHigh = 0xf0f0f0f0f0f0f0f0u, kThrees = 0x3030303030303030u;
    const uint64_t other =
        ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606u) & kHigh) ^ kThrees);
    const int n = other == 0 ? 8 : __builtin_ctzll(other) / 8;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The digits' values at the high end, zeros before them: an eight-digit number, its
    // pairs, fours and eight summed in place.
    uint64_t d = (word - kThrees) << (8 * (8 - n));
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
        32;
    value = d;
    return n;
#else
    int n = 0;
    value = 0;
    for (; n < 8 && static_cast<unsigned char>(p[n] - '0') < 10; ++n) {
        value = value * 10 + static_cast<uint64_t>(p[n] - '0');
    }
    return n;
#endif
}

// Sixteen bytes at once (SSE2, NEON or WebAssembly's SIMD where the target has them, plain
// bytes where not).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 load16(const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The place of the first byte set in a mask of bytes that are 0 or 0xff, 16 where none is.
inline size_t firstSet(Bytes16 mask) {
#if defined(__SSE2__)
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
    return bits != 0 ? static_cast<size_t>(__builtin_ctz(bits)) : 16;
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    if (halves[0] != 0) {
        return static_cast<size_t>(__builtin_ctzll(halves[0])) / 8;
    }
    return halves[1] != 0 ? 8 + static_cast<size_t>(__builtin_ctzll(halves[1])) / 8 : 16;
#else
    for (size_t i = 0; i < 16; ++i) {
        if (mask[i] != 0) {
            return i;
        }
    }
    return 16;
#endif
}

// The first a or b in [p, end), or nullptr; sixteen bytes at a time, and so reading up to
// fifteen bytes past end (which must be readable).
inline const char* firstOfTwoPadded(const char* p, const char* end, char a, char b) {
    for (; p < end; p += 16) {
        const Bytes16 v = load16(p);
        const size_t i =
            firstSet((v == static_cast<unsigned char>(a)) | (v == static_cast<unsigned char>(b)));
        if (i < 16) {
            return p + i < end ? p + i : nullptr;
        }
    }
    return nullptr;
}

// Where c first stands in text (npos where it does not), as text.find(c) would say,
// sixteen bytes at a time and never past the text's end.
inline size_t firstByte(std::string_view text, char c) {
    const char* const begin = text.data();
    const size_t n = text.size();
    size_t at = 0;
    if (n >= 16) {
        for (; at + 16 <= n; at += 16) {
            const size_t i = firstSet(load16(begin + at) == static_cast<unsigned char>(c));
            if (i < 16) {
                return at + i;
            }
        }
        // The last bytes in a block that ends with the text (those before them hold no c).
        if (at < n) {
            const size_t i = firstSet(load16(begin + n - 16) == static_cast<unsigned char>(c));
            if (i < 16) {
                return n - 16 + i;
            }
        }
        return std::string_view::npos;
    }
    for (; at < n; ++at) {
        if (begin[at] == c) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Where the last c stands in text (npos where it does not), as text.rfind(c) would say,
// eight bytes at a time where the target is little-endian.
inline size_t lastByte(std::string_view text, char c) {
    size_t i = text.size();  // the bytes before i are searched
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    while (i >= 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i - 8, sizeof word);
        const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));  // 0 for each c
        // The high bit of each zero byte, exactly (no borrow reaches a byte above a zero).
        const uint64_t zeros = ~(((x & ~kHighs) + ~kHighs) | x | ~kHighs);
        if (zeros != 0) {
            return i - 8 + (63 - __builtin_clzll(zeros)) / 8;
        }
        i -= 8;
    }
#endif
    while (i > 0) {
        if (text[--i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace roicalc

#endif  // ROICALC_BYTES_H
