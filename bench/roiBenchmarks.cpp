// The calculator's methods side by side with the floor (the bare required arithmetic, out
// of line in a shared library as the calculator is, and inline in the loop), a
// straightforward double-precision version and the libcamera equivalent, over a
// varied set of realistic rectangles, at camera log level 3 (debug lines off) and 2
// (debug lines on, liblog writing to a logger that discards).
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "baselines.h"
#include "floorLibrary.h"
#include "kelnCameraLog.h"
#include "roiCalculator.h"
#include "roiRect.h"

namespace {

constexpr size_t kInputs = 4096;  // a power of two; cycled through by every loop

const std::vector<__tagKelnRect>& rects() {
    static const std::vector<__tagKelnRect> all = [] {
        std::vector<__tagKelnRect> v;
        uint32_t x = 12345;
        auto next = [&x](uint32_t n) {
            x = x * 1664525u + 1013904223u;
            return static_cast<int32_t>((x >> 8) % n);
        };
        for (size_t i = 0; i < kInputs; ++i) {
            // Edges from -4 on: some rectangles cross the border, every one passes the crop
            // chain's parameter checks (right and bottom of 1 or more).
            const int32_t l = next(700) - 4, t = next(520) - 4;
            v.push_back({l, t, l + 8 + next(240), t + 8 + next(200)});
        }
        return v;
    }();
    return all;
}

// Read afresh on every call, so that the inlined baselines cannot fold their arithmetic
// into constants while the library computes it from its arguments.
volatile _tagKelnSize gSrc{800, 600}, gDst{384, 216}, gBase{400, 300};
#define kSrc (_tagKelnSize{gSrc.width, gSrc.height})
#define kDst (_tagKelnSize{gDst.width, gDst.height})
#define kBase (_tagKelnSize{gBase.width, gBase.height})
constexpr KRectangle kCrop{100, 75, 200, 150};
constexpr KPOINTF kShift{0.5f, -0.25f};
constexpr float kRatio = 1.5f;

void discard(const __android_logger_data*, const char*) {}

void setLevel(benchmark::State& state) {
    __android_log_set_logger(discard);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __atomic_store_n(&gXURCtrlLogLevel, static_cast<int>(state.range(0)), __ATOMIC_RELAXED);
}

template <class F>
void loop(benchmark::State& state, F convert) {
    const auto& in = rects();
    size_t i = 0;
    for (auto _ : state) {
        __tagKelnRect r = in[i++ & (kInputs - 1)];
        convert(r);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

// --- the library ------------------------------------------------------------------------
void BM_check(benchmark::State& s) {
    setLevel(s);
    loop(s, [](__tagKelnRect& r) { roiCalculator().checkRectIsValid(r, kSrc); });
}
void BM_zoom(benchmark::State& s) {
    setLevel(s);
    loop(s, [](__tagKelnRect& r) { roiCalculator().convertRectByZoomRatio(r, kSrc, kRatio); });
}
void BM_scale(benchmark::State& s) {
    setLevel(s);
    loop(s, [](__tagKelnRect& r) {
        roiCalculator().convertRect2DstSizeByOnlyScale(r, kSrc, kDst, false);
    });
}
void BM_crop(benchmark::State& s) {
    setLevel(s);
    loop(s, [](__tagKelnRect& r) {
        roiCalculator().convertRect2DstSizeByCrop(r, kSrc, kDst, kCrop, kBase, true, kShift);
    });
}
BENCHMARK(BM_check)->ArgName("level")->Arg(3)->Arg(2);
BENCHMARK(BM_zoom)->ArgName("level")->Arg(3)->Arg(2);
BENCHMARK(BM_scale)->ArgName("level")->Arg(3)->Arg(2);
BENCHMARK(BM_crop)->ArgName("level")->Arg(3)->Arg(2);

// --- the floor, out of line in a shared library (called as the library is) -----------
void BM_floor_check(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { floor_library::Floor().check(r, kSrc); });
}
void BM_floor_zoom(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { floor_library::Floor().zoom(r, kSrc, kRatio); });
}
void BM_floor_scale(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { floor_library::Floor().scale(r, kSrc, kDst); });
}
void BM_floor_crop(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) {
        floor_library::Floor().crop(r, kSrc, kDst, kCrop, kBase, kShift);
    });
}
BENCHMARK(BM_floor_check);
BENCHMARK(BM_floor_zoom);
BENCHMARK(BM_floor_scale);
BENCHMARK(BM_floor_crop);

// --- the floor inline, in the loop ------------------------------------------------------
void BM_inline_floor_check(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::floor::check(r, kSrc); });
}
void BM_inline_floor_zoom(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::floor::zoom(r, kSrc, kRatio); });
}
void BM_inline_floor_scale(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::floor::scale(r, kSrc, kDst); });
}
void BM_inline_floor_crop(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::floor::crop(r, kSrc, kDst, kCrop, kBase, kShift); });
}
BENCHMARK(BM_inline_floor_check);
BENCHMARK(BM_inline_floor_zoom);
BENCHMARK(BM_inline_floor_scale);
BENCHMARK(BM_inline_floor_crop);

// --- double precision -------------------------------------------------------------------
void BM_naive_zoom(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::naive::zoom(r, kSrc, kRatio); });
}
void BM_naive_scale(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::naive::scale(r, kSrc, kDst); });
}
void BM_naive_crop(benchmark::State& s) {
    loop(s, [](__tagKelnRect& r) { baseline::naive::crop(r, kSrc, kDst, kCrop, kBase, kShift); });
}
BENCHMARK(BM_naive_zoom);
BENCHMARK(BM_naive_scale);
BENCHMARK(BM_naive_crop);

// --- libcamera --------------------------------------------------------------------------
template <class F>
void peerLoop(benchmark::State& state, F convert) {
    std::vector<libcamera::Rectangle> in;
    for (const auto& r : rects()) {
        in.emplace_back(r.left, r.top, static_cast<unsigned>(r.right - r.left),
                        static_cast<unsigned>(r.bottom - r.top));
    }
    size_t i = 0;
    for (auto _ : state) {
        libcamera::Rectangle out = convert(in[i++ & (kInputs - 1)]);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_peer_scale(benchmark::State& s) {
    const libcamera::Size src(800, 600), dst(384, 216);
    peerLoop(
        s, [&](const libcamera::Rectangle& r) { return baseline::peer::coverScale(r, src, dst); });
}
void BM_peer_crop(benchmark::State& s) {
    const libcamera::Size src(800, 600), dst(384, 216), base(400, 300);
    const libcamera::Rectangle region(100, 75, 200, 150);
    peerLoop(s, [&](const libcamera::Rectangle& r) {
        return baseline::peer::crop(r, src, dst, region, base);
    });
}
BENCHMARK(BM_peer_scale);
BENCHMARK(BM_peer_crop);

// The floor must compute what the library computes, or the comparison means nothing.
bool floorMatchesLibrary() {
    __atomic_store_n(&gXURCtrlLogLevel, 3, __ATOMIC_RELAXED);
    roiCalculator calc;
    for (const auto& in : rects()) {
        __tagKelnRect a = in, b = in, b2 = in;
        calc.checkRectIsValid(a, kSrc);
        baseline::floor::check(b, kSrc);
        floor_library::Floor().check(b2, kSrc);
        __tagKelnRect c = in, d = in, d2 = in;
        calc.convertRectByZoomRatio(c, kSrc, kRatio);
        baseline::floor::zoom(d, kSrc, kRatio);
        floor_library::Floor().zoom(d2, kSrc, kRatio);
        __tagKelnRect e = in, f = in, f2 = in;
        calc.convertRect2DstSizeByOnlyScale(e, kSrc, kDst, false);
        baseline::floor::scale(f, kSrc, kDst);
        floor_library::Floor().scale(f2, kSrc, kDst);
        __tagKelnRect g = in, h = in, h2 = in;
        calc.convertRect2DstSizeByCrop(g, kSrc, kDst, kCrop, kBase, true, kShift);
        baseline::floor::crop(h, kSrc, kDst, kCrop, kBase, kShift);
        floor_library::Floor().crop(h2, kSrc, kDst, kCrop, kBase, kShift);
        if (a != b || c != d || e != f || g != h || b != b2 || d != d2 || f != f2 || h != h2) {
            std::fprintf(stderr, "the floor differs from the library for {%d, %d, %d, %d}\n",
                         in.left, in.top, in.right, in.bottom);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!floorMatchesLibrary()) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
