// No method allocates on the heap while debug lines are off. The program replaces
// malloc and its relatives with counting versions that forward to the C library (which
// operator new uses too), and counts only inside the measured window.
#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "kelnCameraLog.h"
#include "roiCalculator.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
void count() {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    count();
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) {
    __libc_free(p);
}
}

namespace {

// Runs every method over a spread of rectangles, the unusable ones included.
void runAllMethods() {
    roiCalculator calc;
    for (int i = 0; i < 500; ++i) {
        const int32_t l = i * 13 % 900 - 100 + (i % 300 < 100 ? 100 : 0);
        const int32_t t = i * 7 % 700 - 80 + (i % 200 < 80 ? 80 : 0);
        // Right and bottom edges of 1 or more: the crop chain's checks pass, so no
        // method writes a line at all.
        __tagKelnRect rect{l, t, l + 1 + i % 300, t + 1 + i % 200};
        calc.checkRectIsValid(rect, {800, 600});
        rect = {l, t, l + 1 + i % 300, t + 1 + i % 200};
        calc.convertRectByZoomRatio(rect, {800, 600}, 0.5f + i % 8 * 0.5f);
        rect = {l, t, l + 1 + i % 300, t + 1 + i % 200};
        calc.convertRect2DstSizeByOnlyScale(rect, {800, 600}, {384, 216}, i % 2 == 0);
        rect = {l, t, l + 1 + i % 300, t + 1 + i % 200};
        calc.convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, {100, 75, 200, 150},
                                       {400, 300}, i % 2 == 0, {0.5f, -0.25f});
    }
}

class NoAllocTest : public ::testing::Test {
protected:
    void SetUp() override {
        __atomic_store_n(&gXURCtrlLogLevel, 3, __ATOMIC_RELAXED);
        allocations = 0;
    }
    long countedAllocations(void (*work)()) {
        allocations = 0;
        counting = true;
        work();
        counting = false;
        return allocations.load();
    }
};

TEST_F(NoAllocTest, CounterSeesAnAllocation) {
    // The window does see allocations: otherwise the test below would prove nothing.
    // Called through a volatile pointer and by name, neither can be elided.
    const long n = countedAllocations([] {
        void* (*volatile allocate)(size_t) = std::malloc;
        std::free(allocate(64));
        ::operator delete(::operator new(16));
    });
    EXPECT_EQ(n, 2);
}

TEST_F(NoAllocTest, NoMethodAllocatesWithDebugLinesOff) {
    EXPECT_EQ(countedAllocations(runAllMethods), 0);
}

TEST_F(NoAllocTest, ErrorLineAllocatesNothingOnceLiblogIsSetUp) {
    auto errorLine = [] {
        __tagKelnRect rect{-10, 5, 0, 20};  // right edge 0: the parameter check fails
        roiCalculator().convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, {100, 75, 200, 150},
                                                  {400, 300}, true, {});
    };
    countedAllocations(errorLine);  // liblog's first line may set itself up
    EXPECT_EQ(countedAllocations(errorLine), 0);
}

}  // namespace
