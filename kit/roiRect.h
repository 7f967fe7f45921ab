// Small helpers on the calculator's records for everything around the library (the
// tool, tests, fuzzers, benchmarks): equality, "no region", same size and printing.
// The library's records are fixed by its ABI, so these live beside them, not in them.
//
//   {48, 30, 96, 78}   a rectangle as every test and tool prints it
//   48,30,96,78        a rectangle (or a crop region: x,y,width,height) as roicalc reads it
//   [48 30 96 78]      a rectangle as the calculator's log lines print it
//   400x300            a size
#ifndef KELN_ROI_RECT_KIT_H
#define KELN_ROI_RECT_KIT_H

#include <ostream>
#include <string>

#include "roiCalculator.h"

inline bool operator==(const __tagKelnRect& a, const __tagKelnRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const __tagKelnRect& a, const __tagKelnRect& b) {
    return !(a == b);
}
inline bool operator==(const _tagKelnSize& a, const _tagKelnSize& b) {
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const _tagKelnSize& a, const _tagKelnSize& b) {
    return !(a == b);
}

namespace roikit {

// The all-zero rectangle: no region. Every conversion passes it through as it is.
inline constexpr __tagKelnRect kNoRegion{0, 0, 0, 0};
inline bool isNoRegion(const __tagKelnRect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// A size the calculator can scale from or to: both sides at least 1.
inline bool isUsable(_tagKelnSize s) {
    return s.width >= 1 && s.height >= 1;
}

inline std::string toString(const __tagKelnRect& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}
inline std::string toString(_tagKelnSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}
inline std::string toArgument(const __tagKelnRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}
inline std::string toArgument(const KRectangle& k) {
    return std::to_string(k.x) + "," + std::to_string(k.y) + "," + std::to_string(k.width) + "," +
           std::to_string(k.height);
}
inline std::string toLogged(const __tagKelnRect& r) {
    return "[" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + "]";
}

}  // namespace roikit

inline std::ostream& operator<<(std::ostream& os, const __tagKelnRect& r) {
    return os << roikit::toString(r);
}
inline std::ostream& operator<<(std::ostream& os, const _tagKelnSize& s) {
    return os << roikit::toString(s);
}
// GoogleTest finds these by argument-dependent lookup: a failing rectangle reads
// {48, 30, 96, 78}, not as bytes.
inline void PrintTo(const __tagKelnRect& r, std::ostream* os) {
    *os << r;
}
inline void PrintTo(const _tagKelnSize& s, std::ostream* os) {
    *os << s;
}

#endif  // KELN_ROI_RECT_KIT_H
