// Several threads call all four methods while another changes the camera log level.
// The calculator holds no state, so every result must equal its single-threaded result;
// under ThreadSanitizer (preset tsan) this also shows that nothing races.
#include <android/log.h>

#include <atomic>
#include <thread>
#include <vector>

#include "roiTestSupport.h"

namespace {

// Arguments for one call of any of the four methods, so a single table can drive them all. The
// method number decides which fields are read: the validity check uses only a, the zoom adds
// ratio, and the crop chain reads everything except ratio.
struct Case {
    int method;
    __tagKelnRect rect;
    _tagKelnSize a;
    _tagKelnSize b;
    KRectangle crop;
    _tagKelnSize base;
    float ratio;
    bool flag;
    KPOINTF shift;
};

void run(const Case& c, __tagKelnRect& rect) {
    roiCalculator calc;
    switch (c.method) {
        case 0:
            calc.checkRectIsValid(rect, c.a);
            break;
        case 1:
            calc.convertRectByZoomRatio(rect, c.a, c.ratio);
            break;
        case 2:
            calc.convertRect2DstSizeByOnlyScale(rect, c.a, c.b, c.flag);
            break;
        default:
            calc.convertRect2DstSizeByCrop(rect, c.a, c.b, c.crop, c.base, c.flag, c.shift);
            break;
    }
}

std::vector<Case> makeCases() {
    std::vector<Case> cases;
    for (int i = 0; i < 400; ++i) {
        // Left edges run from -50 to 649 and top edges from -40 to 459, so the cases include
        // rectangles that start outside the 800 x 600 image.
        const int32_t l = (i * 37) % 700 - 50;
        const int32_t t = (i * 53) % 500 - 40;
        const __tagKelnRect rect{l, t, l + 20 + (i * 7) % 300, t + 10 + (i * 11) % 250};
        const KPOINTF shift{static_cast<float>(i % 9 - 4) * 0.25f,
                            static_cast<float>(i % 5) * 0.5f};
        // The flag changes once per group of four because the method is i % 4. With i % 2 each
        // method would see only one value; this way method 2 gets true at i = 2 and false at i =
        // 6.
        cases.push_back({i % 4,
                         rect,
                         {800, 600},
                         {384 + i % 3, 216},
                         {100, 75, 200, 150},
                         {400, 300},
                         0.5f + static_cast<float>(i % 20) * 0.25f,
                         (i / 4) % 2 == 0,
                         shift});
    }
    return cases;
}

// Atomic because the logger runs on whichever worker thread writes the line.
std::atomic<long> linesSeen{0};
void countLine(const __android_logger_data*, const char*) {
    ++linesSeen;
}

TEST(ThreadsTest, ConcurrentCallsGiveSingleThreadedResults) {
#ifdef ROI_EMULATED
    GTEST_SKIP() << "user-mode emulation here hangs when a guest program starts a thread";
#endif
    const std::vector<Case> cases = makeCases();
    test_camera_log::reset(3);
    std::vector<__tagKelnRect> expected;
    // The expected results are finished before any thread starts and are only read afterwards, so
    // the workers share them without a lock.
    for (const Case& c : cases) {
        __tagKelnRect rect = c.rect;
        run(c, rect);
        expected.push_back(rect);
    }

    // Installed after the single-threaded pass, so the count covers only lines written while the
    // threads run.
    __android_log_set_logger(countLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    std::atomic<bool> stop{false};
    std::thread levels([&stop] {
        // Levels 2, -1 and 0 let debug lines through while 3 and 4 stop them, so the gate keeps
        // opening and closing under the workers.
        const int sequence[] = {2, 3, -1, 3, 0, 4};
        for (unsigned i = 0; !stop.load(); ++i) {
            test_camera_log::setLevel(sequence[i % 6]);
            std::this_thread::yield();
        }
    });
    constexpr int kThreads = 6;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 20; ++round) {
                // Each worker starts 17 cases after the previous one and wraps at the end, so
                // different methods overlap. n counts the calls, so every round still covers all
                // 400 cases.
                for (size_t i = (w * 17) % cases.size(), n = 0; n < cases.size();
                     ++n, i = (i + 1) % cases.size()) {
                    __tagKelnRect rect = cases[i].rect;
                    run(cases[i], rect);
                    if (!(rect == expected[i])) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    // The level thread is stopped only after the workers are done, so levels can change throughout
    // their run. It is joined before the reset, which it could otherwise overwrite.
    stop = true;
    levels.join();
    test_camera_log::reset(3);

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(linesSeen.load(), 0) << "the level changes should have let some lines through";
}

}  // namespace
