// Exhaustive checks of the numeric rules against definitions written differently:
// round(v) and the saturating truncation over float bit patterns, decoded with integer
// operations; and the validity rule over every rectangle in a small range around small
// bounds, against a direct model in 64-bit arithmetic.
//
// ROI_FLOAT_STRIDE (default 1: every one of the 2^32 patterns) visits every N-th
// pattern, for emulated targets where the full sweep takes too long. The sweep uses a
// thread per core, or only the calling thread in a build for user-mode emulation
// (ROI_EMULATED), which here hangs when a guest program starts a thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "roiCalculator.h"
#include "roiNumeric.h"
#include "roiRect.h"
#include "roiValidity.h"

namespace {

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The reference, on the bit pattern: value = m * 2^e with an integer m.
// roundHalf: add half of the last kept unit before dropping the fraction bits.
int32_t referenceToInt(uint32_t bits, bool roundHalf) {
    const bool negative = bits >> 31;
    const int exponent = static_cast<int>((bits >> 23) & 0xff);
    const uint32_t fraction = bits & 0x7fffff;
    if (exponent == 0xff) {
        return fraction != 0 ? 0 : (negative ? INT32_MIN : INT32_MAX);  // NaN, infinities
    }
    if (exponent == 0) {
        return 0;  // zero and subnormals: below 2^-126
    }
    const uint64_t m = fraction | 0x800000u;
    const int e = exponent - 150;
    uint64_t magnitude;
    if (e >= 0) {
        if (exponent - 127 >= 32) {
            magnitude = uint64_t{1} << 32;  // far beyond int32 either way
        } else {
            magnitude = m << e;
        }
    } else {
        const int drop = -e;
        if (drop >= 40) {
            magnitude = 0;
        } else {
            magnitude = (m + (roundHalf ? (uint64_t{1} << (drop - 1)) : 0)) >> drop;
        }
    }
    if (negative) {
        return magnitude >= (uint64_t{1} << 31) ? INT32_MIN : -static_cast<int32_t>(magnitude);
    }
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

uint64_t numberFromEnvironment(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    const uint64_t value = text ? std::strtoull(text, nullptr, 10) : 0;
    return value == 0 ? fallback : value;
}

// Runs check(bits) for every stride-th pattern on all cores; returns the number of
// mismatches and the first one found.
template <class Check>
uint64_t sweep(Check check, uint32_t& firstBad) {
    const uint64_t stride = numberFromEnvironment("ROI_FLOAT_STRIDE", 1);
#ifdef ROI_EMULATED
    const unsigned threads = 1;
#else
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
#endif
    std::atomic<uint64_t> bad{0};
    std::atomic<uint64_t> first{UINT64_MAX};
    auto part = [&](unsigned t) {
        for (uint64_t i = t * stride; i <= 0xffffffffull; i += threads * stride) {
            if (!check(static_cast<uint32_t>(i))) {
                ++bad;
                uint64_t seen = first.load();
                while (i < seen && !first.compare_exchange_weak(seen, i)) {
                }
            }
        }
    };
    if (threads == 1) {
        part(0);
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back(part, t);
        }
        for (auto& th : pool) {
            th.join();
        }
    }
    firstBad = static_cast<uint32_t>(first.load());
    return bad.load();
}

TEST(ExhaustiveFloat, RoundToIntOverEveryPattern) {
    uint32_t firstBad = 0;
    const uint64_t bad = sweep(
        [](uint32_t bits) {
            return roi_numeric::roundToInt(fromBits(bits)) == referenceToInt(bits, true);
        },
        firstBad);
    EXPECT_EQ(bad, 0u) << "first pattern 0x" << std::hex << firstBad << ": round gives " << std::dec
                       << roi_numeric::roundToInt(fromBits(firstBad)) << ", reference "
                       << referenceToInt(firstBad, true);
}

// Every pattern through `each` (true where the lanes come out as the scalar rule says),
// and the first that does not.
template <class Each>
void expectEveryPattern(Each each) {
    uint32_t firstBad = 0;
    const uint64_t bad = sweep(each, firstBad);
    EXPECT_EQ(bad, 0u) << "first pattern 0x" << std::hex << firstBad;
}

// Four lanes rounded together, every pattern in two of them beside fixed small values:
// a lane beyond 2^23 (or NaN) sends all four the longer way, and each lane must come out
// as the reference says either way.
TEST(ExhaustiveFloat, RoundToIntOfFourLanesOverEveryPattern) {
    expectEveryPattern([](uint32_t bits) {
        const float v = fromBits(bits);
        const roi_numeric::Int4 got =
            roi_numeric::roundToInt(roi_numeric::Float4{v, 2.5f, v, -0.5f});
        const int32_t want = referenceToInt(bits, true);
        return got[0] == want && got[1] == 3 && got[2] == want && got[3] == -1;
    });
}

TEST(ExhaustiveFloat, TruncToIntOverEveryPattern) {
    uint32_t firstBad = 0;
    const uint64_t bad = sweep(
        [](uint32_t bits) {
            return roi_numeric::truncToInt(fromBits(bits)) == referenceToInt(bits, false);
        },
        firstBad);
    EXPECT_EQ(bad, 0u) << "first pattern 0x" << std::hex << firstBad << ": trunc gives " << std::dec
                       << roi_numeric::truncToInt(fromBits(firstBad)) << ", reference "
                       << referenceToInt(firstBad, false);
}

// The zoom truncates and rounds its two axes as lanes: each lane as the scalar rule says,
// whatever the lanes beside it hold.
TEST(ExhaustiveFloat, TruncToIntOfFourLanesOverEveryPattern) {
    expectEveryPattern([](uint32_t bits) {
        const float v = fromBits(bits);
        const roi_numeric::Int4 got =
            roi_numeric::truncToInt(roi_numeric::Float4{v, -2.5f, 3e9f, v});
        const int32_t want = referenceToInt(bits, false);
        return got[0] == want && got[1] == -2 && got[2] == INT32_MAX && got[3] == want;
    });
}

TEST(ExhaustiveFloat, RoundHalfAwayOfFourLanesOverEveryPattern) {
    expectEveryPattern([](uint32_t bits) {
        const float v = fromBits(bits);
        const roi_numeric::Float4 got =
            roi_numeric::roundHalfAway(roi_numeric::Float4{2.5f, v, v, -0.49999997f});
        const float want = roi_numeric::roundHalfAway(v);
        // Bit for bit, NaN payloads included.
        const roi_numeric::Int4 gotBits = reinterpret_cast<roi_numeric::Int4>(got);
        int32_t wantBits;
        std::memcpy(&wantBits, &want, sizeof wantBits);
        return got[0] == 3.0f && gotBits[1] == wantBits && gotBits[2] == wantBits && got[3] == 0.0f;
    });
}

// The float result of the rounding, which the zoom adds to an edge: the reference's
// whole number below 2^23, the value itself above (every such float is whole).
TEST(ExhaustiveFloat, RoundHalfAwayOverEveryPattern) {
    uint32_t firstBad = 0;
    const uint64_t bad = sweep(
        [](uint32_t bits) {
            const float v = fromBits(bits);
            const float got = roi_numeric::roundHalfAway(v);
            const int exponent = static_cast<int>((bits >> 23) & 0xff);
            if (exponent - 127 >= 23) {
                uint32_t gotBits;
                std::memcpy(&gotBits, &got, sizeof gotBits);
                return gotBits == bits;  // unchanged, NaN payloads included
            }
            return got == static_cast<float>(referenceToInt(bits, true));
        },
        firstBad);
    EXPECT_EQ(bad, 0u) << "first pattern 0x" << std::hex << firstBad;
}

// --- the validity rule ---------------------------------------------------------------

int32_t wrap32(int64_t v) {
    const int64_t m = ((v % 4294967296LL) + 4294967296LL) % 4294967296LL;
    return static_cast<int32_t>(m >= 2147483648LL ? m - 4294967296LL : m);
}

// Truncating division by 2 spelled out: toward zero for negative values too.
int64_t halfTowardZero(int64_t d) {
    return d < 0 ? -((-d) / 2) : d / 2;
}

roi_numeric::Int4 edgesOfRect(__tagKelnRect r) {
    return roi_numeric::Int4{r.left, r.top, r.right, r.bottom};
}
__tagKelnRect rectOfLanes(roi_numeric::Int4 v) {
    return {v[0], v[1], v[2], v[3]};
}

__tagKelnRect modelValidity(__tagKelnRect in, int32_t w, int32_t h) {
    const int64_t l = in.left, t = in.top, r = in.right, b = in.bottom;
    const int64_t cl = std::max<int64_t>(l, 0);
    const int64_t ct = std::max<int64_t>(t, 0);
    const int64_t cr = r > w ? wrap32(int64_t{w} - 1) : r;
    const int64_t cb = b > h ? wrap32(int64_t{h} - 1) : b;
    const bool keep = !(cl > w) && !(cr < 0) && !(ct > h) && !(cb < 0) &&
                      wrap32(cr - cl) >= halfTowardZero(wrap32(r - l)) && cr != cl && cb != ct &&
                      wrap32(cb - ct) >= halfTowardZero(wrap32(b - t));
    if (!keep) {
        return {0, 0, 0, 0};
    }
    return {static_cast<int32_t>(cl), static_cast<int32_t>(ct), static_cast<int32_t>(cr),
            static_cast<int32_t>(cb)};
}

TEST(ExhaustiveValidity, EverySmallRectangleAroundSmallBounds) {
    std::vector<int32_t> coords;
    for (int32_t v = -4; v <= 8; ++v) {
        coords.push_back(v);
    }
    const std::vector<int32_t> extremes{INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX};
    coords.insert(coords.end(), extremes.begin(), extremes.end());
    std::vector<int32_t> bounds;
    for (int32_t v = -2; v <= 6; ++v) {
        bounds.push_back(v);
    }
    bounds.push_back(INT32_MIN);
    bounds.push_back(INT32_MAX);

    roiCalculator calc;
    for (int32_t w : bounds) {
        for (int32_t h : bounds) {
            for (int32_t l : coords) {
                for (int32_t t : coords) {
                    for (int32_t r : coords) {
                        for (int32_t b : coords) {
                            __tagKelnRect rect{l, t, r, b};
                            const __tagKelnRect want = modelValidity(rect, w, h);
                            calc.checkRectIsValid(rect, {w, h});
                            if (rect != want) {
                                FAIL() << __tagKelnRect{l, t, r, b} << " in " << w << " x " << h
                                       << " gives " << rect << ", the rule " << want;
                            }
                            // The cover scale and the crop chain apply the same rule to the
                            // four edges as lanes: a scale between two equal sizes maps every
                            // edge to itself (ratio 1, no offset) and leaves only that rule.
                            const bool exact = std::abs(int64_t{l}) < (1 << 24) &&
                                               std::abs(int64_t{t}) < (1 << 24) &&
                                               std::abs(int64_t{r}) < (1 << 24) &&
                                               std::abs(int64_t{b}) < (1 << 24);
                            const __tagKelnRect entry{l, t, r, b};
                            if (w >= 1 && h >= 1 && exact && entry != __tagKelnRect{0, 0, 0, 0}) {
                                for (bool reverse : {false, true}) {
                                    __tagKelnRect lanes = entry;
                                    calc.convertRect2DstSizeByOnlyScale(lanes, {w, h}, {w, h},
                                                                        reverse);
                                    if (lanes != want) {
                                        FAIL() << entry << " scaled " << w << " x " << h
                                               << " to itself gives " << lanes << ", the rule "
                                               << want;
                                    }
                                }
                            }
                            // The lanes' rule for a bound of any size, which the zoom applies
                            // (a bound below 1 x 1 included: the zoom does not check it).
                            const __tagKelnRect anyBound = rectOfLanes(
                                roi_validity::validityRule<true>(edgesOfRect(entry), {w, h}));
                            if (anyBound != want) {
                                FAIL() << entry << " in " << w << " x " << h << " gives "
                                       << anyBound << " on lanes (any bound), the rule " << want;
                            }
                            // The zoom applies the rule on lanes for a bound of any size: at
                            // a ratio of 1 it maps {l, t, r, b} to {l, t, r + 1, b + 1}
                            // (nothing is taken off the high edges), exactly where the edges
                            // are, and leaves the rule.
                            if (exact && entry != __tagKelnRect{0, 0, 0, 0}) {
                                __tagKelnRect zoomed = entry;
                                calc.convertRectByZoomRatio(zoomed, {w, h}, 1.0f);
                                const __tagKelnRect rule = modelValidity(
                                    {l, t, wrap32(int64_t{r} + 1), wrap32(int64_t{b} + 1)}, w, h);
                                if (zoomed != rule) {
                                    FAIL() << entry << " zoomed by 1 in " << w << " x " << h
                                           << " gives " << zoomed << ", the rule " << rule;
                                }
                            }
                            // What the rule let through it lets through unchanged (the crop
                            // chain relies on it for a bound of 1 or more).
                            __tagKelnRect again = rect;
                            calc.checkRectIsValid(again, {w, h});
                            if (w >= 1 && h >= 1 && again != rect) {
                                FAIL() << __tagKelnRect{l, t, r, b} << " in " << w << " x " << h
                                       << " gives " << rect << ", then " << again;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
