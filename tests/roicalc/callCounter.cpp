// Preloaded into roicalc by a test: stands between the tool and the calculator's library,
// writes the name of every method called to the file that ROI_CALL_LOG names, one a
// line, and hands the call on to the library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "roiCalculator.h"

namespace {

void note(const char* method) {
    const char* path = std::getenv("ROI_CALL_LOG");
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::abort();
    }
    const size_t n = std::strlen(method);
    if (::write(fd, method, n) != static_cast<ssize_t>(n) || ::write(fd, "\n", 1) != 1 ||
        ::close(fd) != 0) {
        std::abort();
    }
}

// The library's own definition of a method, found past this one. A non-virtual member
// function is called as a function with the object first.
template <class Fn>
Fn next(const char* symbol) {
    void* found = dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) {
        std::abort();
    }
    Fn fn;
    std::memcpy(&fn, &found, sizeof fn);
    return fn;
}

}  // namespace

void roiCalculator::checkRectIsValid(__tagKelnRect& rect, _tagKelnSize size) {
    note("checkRectIsValid");
    using Fn = void (*)(roiCalculator*, __tagKelnRect&, _tagKelnSize);
    static const Fn fn =
        next<Fn>("_ZN13roiCalculator16checkRectIsValidER13__tagKelnRect12_tagKelnSize");
    fn(this, rect, size);
}

void roiCalculator::convertRectByZoomRatio(__tagKelnRect& rect, _tagKelnSize imageSize,
                                           float zoomRatio) {
    note("convertRectByZoomRatio");
    using Fn = void (*)(roiCalculator*, __tagKelnRect&, _tagKelnSize, float);
    static const Fn fn =
        next<Fn>("_ZN13roiCalculator22convertRectByZoomRatioER13__tagKelnRect12_tagKelnSizef");
    fn(this, rect, imageSize, zoomRatio);
}

void roiCalculator::convertRect2DstSizeByOnlyScale(__tagKelnRect& rect, _tagKelnSize srcSize,
                                                   _tagKelnSize targetSize, bool reverse) {
    note("convertRect2DstSizeByOnlyScale");
    using Fn = void (*)(roiCalculator*, __tagKelnRect&, _tagKelnSize, _tagKelnSize, bool);
    static const Fn fn = next<Fn>(
        "_ZN13roiCalculator30convertRect2DstSizeByOnlyScaleER13__tagKelnRect12_tagKelnSizeS2_b");
    fn(this, rect, srcSize, targetSize, reverse);
}

void roiCalculator::convertRect2DstSizeByCrop(__tagKelnRect& rect, _tagKelnSize srcSize,
                                              _tagKelnSize dstSize, KRectangle cropRegion,
                                              _tagKelnSize cropBaseSize, bool into, KPOINTF shift) {
    note("convertRect2DstSizeByCrop");
    using Fn = void (*)(roiCalculator*, __tagKelnRect&, _tagKelnSize, _tagKelnSize, KRectangle,
                        _tagKelnSize, bool, KPOINTF);
    static const Fn fn = next<Fn>(
        "_ZN13roiCalculator25convertRect2DstSizeByCropER13__tagKelnRect12_tagKelnSizeS2_"
        "10KRectangleS2_b7KPOINTF");
    fn(this, rect, srcSize, dstSize, cropRegion, cropBaseSize, into, shift);
}
