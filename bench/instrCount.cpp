// Runs one method (or its floor, out of line as the method is, or an empty call) N times
// at camera log level 3, for instruction counting under callgrind:
//   roi_instr_count METHOD N
// The method is chosen once; each loop differs from the empty one only in its call.
// libcamera's equivalents of the cover scale and the crop chain (peer-scale, peer-crop)
// run in a loop of their own over the same rectangles as libcamera's Rectangle, with an
// empty call of their own (peer-empty).
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "baselines.h"
#include "floorLibrary.h"
#include "kelnCameraLog.h"
#include "roiCalculator.h"

namespace {

// Sizes the compiler cannot fold into the floor's arithmetic.
volatile _tagKelnSize gSrc{800, 600}, gDst{384, 216}, gBase{400, 300};

__attribute__((noinline)) void empty(__tagKelnRect& r) {
    asm volatile("" : : "r"(&r) : "memory");
}

// The i-th rectangle of a run: its top-left corner and its extents, some across the border.
struct Input {
    int32_t left, top, width, height;
};
inline Input inputAt(long i) {
    return {static_cast<int32_t>(i * 37 % 700) - 4, static_cast<int32_t>(i * 53 % 520) - 4,
            8 + static_cast<int32_t>(i % 240), 8 + static_cast<int32_t>(i % 200)};
}

template <class F>
int run(long n, F convert) {
    volatile int32_t sink = 0;
    for (long i = 0; i < n; ++i) {
        const Input in = inputAt(i);
        __tagKelnRect r{in.left, in.top, in.left + in.width, in.top + in.height};
        const _tagKelnSize src{gSrc.width, gSrc.height}, dst{gDst.width, gDst.height},
            base{gBase.width, gBase.height};
        asm volatile("" : "+m"(r));  // nor may it know how the rectangle was made
        convert(r, src, dst, base);
        asm volatile("" : : "m"(r));  // every field of the result is used
        sink = sink + r.left + r.bottom;
    }
    return 0;
}

__attribute__((noinline)) void emptyPeer(libcamera::Rectangle& r) {
    asm volatile("" : : "r"(&r) : "memory");
}

// The same rectangles as run's, as libcamera holds them.
template <class F>
int runPeer(long n, F convert) {
    volatile int32_t sink = 0;
    for (long i = 0; i < n; ++i) {
        const Input in = inputAt(i);
        libcamera::Rectangle r(in.left, in.top, static_cast<unsigned>(in.width),
                               static_cast<unsigned>(in.height));
        const libcamera::Size src(static_cast<unsigned>(gSrc.width),
                                  static_cast<unsigned>(gSrc.height)),
            dst(static_cast<unsigned>(gDst.width), static_cast<unsigned>(gDst.height)),
            base(static_cast<unsigned>(gBase.width), static_cast<unsigned>(gBase.height));
        asm volatile("" : "+m"(r));
        convert(r, src, dst, base);
        asm volatile("" : : "m"(r));
        sink = sink + r.x + static_cast<int32_t>(r.height);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string_view method = argv[1];
    const long n = std::atol(argv[2]);
    __atomic_store_n(&gXURCtrlLogLevel, 3, __ATOMIC_RELAXED);
    const KRectangle crop{100, 75, 200, 150};
    const KPOINTF shift{0.5f, -0.25f};
    using R = __tagKelnRect;
    using S = _tagKelnSize;
    if (method == "check") {
        return run(n, [](R& r, S s, S, S) { roiCalculator().checkRectIsValid(r, s); });
    }
    if (method == "zoom") {
        return run(n, [](R& r, S s, S, S) { roiCalculator().convertRectByZoomRatio(r, s, 1.5f); });
    }
    if (method == "scale") {
        return run(n, [](R& r, S s, S d, S) {
            roiCalculator().convertRect2DstSizeByOnlyScale(r, s, d, false);
        });
    }
    if (method == "crop") {
        return run(n, [&](R& r, S s, S d, S b) {
            roiCalculator().convertRect2DstSizeByCrop(r, s, d, crop, b, true, shift);
        });
    }
    if (method == "floor-check") {
        return run(n, [](R& r, S s, S, S) { floor_library::Floor().check(r, s); });
    }
    if (method == "floor-zoom") {
        return run(n, [](R& r, S s, S, S) { floor_library::Floor().zoom(r, s, 1.5f); });
    }
    if (method == "floor-scale") {
        return run(n, [](R& r, S s, S d, S) { floor_library::Floor().scale(r, s, d); });
    }
    if (method == "floor-crop") {
        return run(
            n, [&](R& r, S s, S d, S b) { floor_library::Floor().crop(r, s, d, crop, b, shift); });
    }
    using P = libcamera::Rectangle;
    using Z = const libcamera::Size&;
    if (method == "peer-scale") {
        return runPeer(n, [](P& r, Z s, Z d, Z) { r = baseline::peer::coverScale(r, s, d); });
    }
    if (method == "peer-crop") {
        const libcamera::Rectangle region(crop.x, crop.y, static_cast<unsigned>(crop.width),
                                          static_cast<unsigned>(crop.height));
        return runPeer(n,
                       [&](P& r, Z s, Z d, Z b) { r = baseline::peer::crop(r, s, d, region, b); });
    }
    if (method == "peer-empty") {
        return runPeer(n, [](P& r, Z, Z, Z) { emptyPeer(r); });
    }
    return run(n, [](R& r, S, S, S) { empty(r); });
}
