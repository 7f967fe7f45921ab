// Shared by the fuzz targets: reads a call's arguments from the fuzzer's bytes, captures
// the calculator's log lines, and checks what must hold for every input.
#ifndef ROI_FUZZ_H
#define ROI_FUZZ_H

#include <android/log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelnCameraLog.h"
#include "roiCalculator.h"
#include "roiLog.h"
#include "roiRect.h"

namespace roi_fuzz {

// Little-endian fields from the input; zeros once it runs out.
class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    uint32_t u32() {
        uint8_t b[4] = {0, 0, 0, 0};
        const size_t n = left_ < 4 ? left_ : 4;
        std::memcpy(b, p_, n);
        p_ += n;
        left_ -= n;
        return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    bool flag() { return (u32() & 1) != 0; }
    __tagKelnRect rect() { return {i32(), i32(), i32(), i32()}; }
    _tagKelnSize size() { return {i32(), i32()}; }

private:
    const uint8_t* p_;
    size_t left_;
};

struct Line {
    int priority;
    std::string tag;
    std::string message;
};

inline std::vector<Line>& lines() {
    static std::vector<Line> captured;
    return captured;
}

inline void capture(const __android_logger_data* data, const char* message) {
    lines().push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
}

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
    std::abort();
}

using roikit::isNoRegion;
using roikit::toString;

// Starts a call: the level the input asks for, and no lines yet.
inline void begin(int level) {
    static bool ready = false;
    if (!ready) {
        __android_log_set_logger(capture);
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        ready = true;
    }
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
    lines().clear();
}

// A result is the all-zero rectangle, or lies in the bound with some width and height,
// and the validity rule leaves it as it is.
inline void checkResult(const __tagKelnRect& r, _tagKelnSize bound) {
    __tagKelnRect again = r;
    roiCalculator().checkRectIsValid(again, bound);
    if (again != r) {
        fail("the validity rule changes a result", toString(r) + " -> " + toString(again));
    }
    if (isNoRegion(r)) {
        return;
    }
    const bool inside = r.left >= 0 && r.top >= 0 && r.left <= bound.width &&
                        r.top <= bound.height && r.right >= 0 && r.bottom >= 0 &&
                        r.right <= bound.width && r.bottom <= bound.height && r.right > r.left &&
                        r.bottom > r.top;
    if (!inside) {
        fail("a result outside its bound", toString(r) + " in " + toString(bound));
    }
}

// Every line has the frame "roiCalculator.cpp:<line> <method>() [PMXRoiCalculator]: <body>"
// with a known method and body; debug lines only at level 2 or less, the error line only
// where the caller allows it.
inline void checkLines(int level, bool errorAllowed) {
    static const char* const kMethods[] = {
        "convertRectByZoomRatio", "convertRect2DstSizeByOnlyScale", "convertRect2DstSizeByCrop"};
    static const char* const kBodies[] = {"origin rect:[",
                                          "afterZoom new rect:[",
                                          "xoffset ",
                                          "afterScale new rect:[",
                                          "param is inValid!!",
                                          "srcSize[",
                                          "srcImg[",
                                          "cropRegionSize[",
                                          "cropBaseSize[",
                                          "afterCrop new rect:["};
    for (const Line& line : lines()) {
        if (line.tag != ROI_LOG_TAG) {
            fail("tag", line.tag);
        }
        if (line.priority != ANDROID_LOG_DEBUG && line.priority != ANDROID_LOG_ERROR) {
            fail("priority", std::to_string(line.priority) + " " + line.message);
        }
        if (line.priority == ANDROID_LOG_DEBUG && level > 2) {
            fail("a debug line above level 2", line.message);
        }
        if (line.priority == ANDROID_LOG_ERROR && !errorAllowed) {
            fail("an error line", line.message);
        }
        const std::string& m = line.message;
        const std::string head = "roiCalculator.cpp:";
        size_t pos = head.size();
        if (m.compare(0, head.size(), head) != 0) {
            fail("file name", m);
        }
        while (pos < m.size() && m[pos] >= '0' && m[pos] <= '9') {
            ++pos;
        }
        if (pos == head.size() || pos >= m.size() || m[pos] != ' ') {
            fail("line number", m);
        }
        ++pos;
        bool known = false;
        for (const char* method : kMethods) {
            const std::string frame = std::string(method) + "() [PMXRoiCalculator]: ";
            if (m.compare(pos, frame.size(), frame) == 0) {
                pos += frame.size();
                known = true;
                break;
            }
        }
        if (!known) {
            fail("method", m);
        }
        known = false;
        for (const char* body : kBodies) {
            if (m.compare(pos, std::strlen(body), body) == 0) {
                known = true;
            }
        }
        if (!known) {
            fail("body", m);
        }
    }
}

// Untouched rectangles write nothing.
inline void checkUntouched(const __tagKelnRect& before, const __tagKelnRect& after) {
    if (before != after) {
        fail("a rectangle that must stay untouched changed",
             toString(before) + " -> " + toString(after));
    }
}

}  // namespace roi_fuzz

#endif  // ROI_FUZZ_H
