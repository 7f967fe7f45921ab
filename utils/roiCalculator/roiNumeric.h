// The numeric rules every conversion follows, each in one place.
//
// Coordinates are 32-bit two's-complement integers that wrap; floats are single
// precision with every operation rounded on its own (the library is built with
// -ffp-contract=off, so a product and the sum that uses it are never fused).
// Nothing here may trigger undefined behaviour for any input: signed overflow is
// done in unsigned arithmetic, and a float reaches a float-to-int conversion only
// once it is known to be in range.
//
// Internal to the library (and its tests); nothing here is exported.
#ifndef KELN_ROI_NUMERIC_H
#define KELN_ROI_NUMERIC_H

#include <stdint.h>

namespace roi_numeric {

// 32-bit wrapping sum and difference: INT32_MAX + 1 gives INT32_MIN, and
// INT32_MAX - (-1) gives INT32_MIN, as the device's 32-bit integer code does.
// The unsigned-to-signed conversion is modular on every compiler we build with.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The 64 bits of a value of eight bytes (a size: two int32 and no padding), so that two
// such values compare in one step. The copy is of a constant size, which every compiler
// makes a plain move of (no call into the C library).
template <class T>
inline uint64_t bits64(const T& value) {
    static_assert(sizeof(T) == sizeof(uint64_t), "eight bytes");
    uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    return bits;
}

// float(i): the nearest single-precision value, ties to even (16777217 gives 16777216).
inline float toFloat(int32_t i) {
    return static_cast<float>(i);
}

// Saturating conversion toward zero: the fraction is dropped, values beyond the
// int32 range give INT32_MIN or INT32_MAX, and NaN gives 0.
// Examples: 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647, -inf gives -2147483648.
inline int32_t truncToInt(float v) {
    if (v != v) {
        return 0;
    }
    if (v >= 2147483648.0f) {  // 2^31, the first float above INT32_MAX
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {  // -2^31 itself is INT32_MIN
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);  // in range: the conversion is defined
}

// Rounds to the nearest whole number with halves away from zero; the result is still
// a float. 2.5 gives 3, -2.5 gives -3, 48.5 gives 49, and 0.49999997 (the largest
// float below 0.5) gives 0, where floor(v + 0.5) would give 1 because the sum rounds
// up to 1.0. NaN and infinities come back unchanged.
inline float roundHalfAway(float v) {
    // From 2^23 up every float is a whole number (and the infinities stay as they are).
    if (!(v > -8388608.0f && v < 8388608.0f)) {
        return v;
    }
    // |v| < 2^23: the conversion is in range, and v - whole is exact because whole is
    // v with its fraction bits cleared. The step is chosen without a branch: in a stream
    // of coordinates the fraction is as often above a half as below it. Every value
    // here is a whole number below 2^23 in magnitude, so both sums are exact.
    const float whole = static_cast<float>(static_cast<int32_t>(v));
    const float fraction = v - whole;
    const float up = fraction >= 0.5f ? 1.0f : 0.0f;
    const float down = fraction <= -0.5f ? 1.0f : 0.0f;
    return (whole + up) - down;
}

// The four edges of a rectangle side by side (left, top, right, bottom), for the steps
// that treat every edge alike. An operation on these vectors is the same IEEE operation
// in each lane (a sum, a product or a quotient rounded on its own, a conversion), so a
// lane computes bit for bit what a single float or int32 would; the sums of int32 lanes
// wrap, as wrapAdd and wrapSub do. The compiler maps them to the target's vector
// instructions, or to four scalar ones where it has none.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t Uint4 __attribute__((vector_size(16)));

typedef uint64_t Uint64x2 __attribute__((vector_size(16)));

// Two values of eight bytes (two sizes: width and height each) as the four lanes
// {a's first, a's second, b's first, b's second}, made from their 64 bits as they come
// (in one register each where they are passed), not taken apart into four integers.
template <class T>
inline Int4 lanesOf(const T& a, const T& b) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first int32 in the low half");
    return reinterpret_cast<Int4>(Uint64x2{bits64(a), bits64(b)});
}
// The first sixteen bytes of a value (a rectangle's four int32 edges) as four lanes,
// copied whole, so that a rectangle a conversion holds stays one vector to the compiler (as
// four fields it may be kept in integer registers, two or four of them). Only for a value
// that is the four edges and nothing else; one of another layout is read by its fields.
template <class T>
inline Int4 lanesOf(const T& four) {
    static_assert(sizeof(T) >= sizeof(Int4), "at least four int32");
    Int4 lanes;
    __builtin_memcpy(&lanes, &four, sizeof lanes);
    return lanes;
}
// A pair of floats (a point) as the lanes {x, y, x, y}, from the vector register it is
// passed in.
template <class T>
inline Float4 floatLanesOf(const T& pair) {
    typedef float Float2 __attribute__((vector_size(8)));
    static_assert(sizeof(T) == sizeof(Float2), "two floats");
    Float2 xy;
    __builtin_memcpy(&xy, &pair, sizeof xy);
    return __builtin_shufflevector(xy, xy, 0, 1, 0, 1);
}
// Whether any lane of a comparison's result is set.
inline bool anyLane(Int4 m) {
#if defined(__SSE2__)
    return __builtin_ia32_movmskps(reinterpret_cast<Float4>(m)) != 0;
#else
    m |= __builtin_shufflevector(m, m, 2, 3, 0, 1);
    m |= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    return m[0] != 0;
#endif
}

inline Int4 wrapAdd(Int4 a, Int4 b) {
    return reinterpret_cast<Int4>(reinterpret_cast<Uint4>(a) + reinterpret_cast<Uint4>(b));
}
inline Int4 wrapSub(Int4 a, Int4 b) {
    return reinterpret_cast<Int4>(reinterpret_cast<Uint4>(a) - reinterpret_cast<Uint4>(b));
}
// v[I] where `first` holds, else v[J]: a choice between two whole vectors, each lane I or
// J spread, so that no compiler turns it into a load from the vector's copy on the stack
// at a lane chosen at run time.
template <int I, int J>
inline float laneIf(bool first, Float4 v) {
    const Float4 a = __builtin_shufflevector(v, v, I, I, I, I);
    const Float4 b = __builtin_shufflevector(v, v, J, J, J, J);
    return (first ? a : b)[0];
}

// Whether all lanes of a comparison's result are set (all ones): one mask of the lanes'
// signs where the target has it (SSE2), else the lanes folded in halves.
inline bool allLanes(Int4 m) {
#if defined(__SSE2__)
    return __builtin_ia32_movmskps(reinterpret_cast<Float4>(m)) == 0xf;
#else
    m &= __builtin_shufflevector(m, m, 2, 3, 0, 1);
    m &= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    return m[0] != 0;
#endif
}

// x / 2 truncated toward zero in each lane, as a shift: a negative lane is raised by one
// first, which is exact (x + 1 cannot overflow there). The right shift of a signed lane
// is arithmetic on every compiler we build with.
inline Int4 halfTowardZero(Int4 x) {
    return wrapSub(x, x < 0) >> 1;
}
inline Float4 toFloat(Int4 i) {
    return __builtin_convertvector(i, Float4);
}

namespace detail {

// A float, or each lane, in (-2^23, 2^23): its whole part (the conversion is in range).
inline int32_t wholePart(float v) {
    return static_cast<int32_t>(v);
}
inline Int4 wholePart(Float4 v) {
    return __builtin_convertvector(v, Int4);
}
// 1 where a comparison holds, else 0 (a lane's comparison gives -1 for true).
inline int32_t one(bool holds) {
    return static_cast<int32_t>(holds);
}
inline Int4 one(Int4 holds) {
    return -holds;
}

// round(v) for |v| < 2^23, where every value is a whole number plus a fraction that
// the subtraction gives exactly; the step is taken on the integer, without a branch (in
// a stream of coordinates the fraction is as often above a half as below it). One
// definition for a float and for four lanes.
template <class F>
inline auto roundSmall(F v) {
    const auto whole = wholePart(v);
    const F fraction = v - toFloat(whole);
    return whole + one(fraction >= 0.5f) - one(fraction <= -0.5f);
}

}  // namespace detail

// round(v): v rounded with halves away from zero, then converted to int32 with
// saturation at the 32-bit limits; NaN gives 0. Every float that becomes a coordinate
// goes through here, but the zoom's right and bottom edges, which use truncToInt.
// The same as truncToInt(roundHalfAway(v)).
inline int32_t roundToInt(float v) {
    if (v > -8388608.0f && v < 8388608.0f) {
        return detail::roundSmall(v);
    }
    return truncToInt(v);  // a whole number already, an infinity or NaN
}

namespace detail {

// a where m is set, else b, lane by lane.
inline Int4 select(Int4 m, Int4 a, Int4 b) {
    return (a & m) | (b & ~m);
}
inline Float4 select(Int4 m, Float4 a, Float4 b) {
    return reinterpret_cast<Float4>(
        select(m, reinterpret_cast<Int4>(a), reinterpret_cast<Int4>(b)));
}
inline Float4 spread(float v) {
    return Float4{v, v, v, v};
}
// Lanes below 2^23 in magnitude, where roundSmall applies.
inline Int4 smallLanes(Float4 v) {
    return (v > -8388608.0f) & (v < 8388608.0f);
}

}  // namespace detail

// truncToInt of each lane, without leaving the vector registers: NaN gives 0, and every
// other lane reaches the conversion held within [-2^31, the largest float below 2^31], so
// that the conversion is always in range; 2^31 and above give INT32_MAX.
inline Int4 truncToInt(Float4 v) {
    using detail::select;
    using detail::spread;
    Float4 held = select(v == v, v, spread(0.0f));
    held = select(held > 2147483520.0f, spread(2147483520.0f), held);
    held = select(held < -2147483648.0f, spread(-2147483648.0f), held);
    const Int4 top = Int4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    return select(v >= 2147483648.0f, top, detail::wholePart(held));
}

// roundHalfAway of each lane: the float steps of the scalar rule in every lane below 2^23
// in magnitude, the lane itself elsewhere (whole already, an infinity or NaN).
inline Float4 roundHalfAway(Float4 v) {
    using detail::select;
    using detail::spread;
    const Int4 small = detail::smallLanes(v);
    const Float4 s = select(small, v, spread(0.0f));
    const Float4 whole = toFloat(detail::wholePart(s));
    const Float4 fraction = s - whole;
    const Float4 up = select(fraction >= 0.5f, spread(1.0f), spread(0.0f));
    const Float4 down = select(fraction <= -0.5f, spread(1.0f), spread(0.0f));
    return select(small, (whole + up) - down, v);
}

// round(v) of each lane. Coordinates are small: the lanes are rounded together, and
// only when one is beyond 2^23 (or NaN) they go the longer way, still in the vector
// registers (so that the rare case needs no more integer registers than the usual one).
inline Int4 roundToInt(Float4 v) {
    const Int4 small = detail::smallLanes(v);
    if (allLanes(small)) {
        return detail::roundSmall(v);
    }
    // A lane below 2^23 rounded as above, a larger one (whole already) converted with
    // saturation, NaN as 0; no lane reaches a conversion out of its range.
    const Int4 rounded = detail::roundSmall(detail::select(small, v, detail::spread(0.0f)));
    return detail::select(small, rounded, truncToInt(v));
}

}  // namespace roi_numeric

#endif  // KELN_ROI_NUMERIC_H
