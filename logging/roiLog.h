// The frame of every log line the calculator writes: one tag, one prefix naming the
// file, line and method, and a gate on the camera log level for the debug lines.
//
//   D _K_PMXRoiCalculator: roiCalculator.cpp:123 convertRectByZoomRatio() [PMXRoiCalculator]: ...
//
// The level is loaded afresh for every debug line (a relaxed atomic load, since the
// camera log library may change it from another thread at any time), and get_filename
// is called only for a line that is actually written, so that with debug lines off a
// conversion costs its arithmetic and one load per line.
#ifndef KELN_ROI_LOG_H
#define KELN_ROI_LOG_H

#include <android/log.h>

#include "kelnCameraLog.h"
#include "roiCalculator.h"

#define ROI_LOG_TAG "_K_PMXRoiCalculator"
#define ROI_LOG_PREFIX "%s:%d %s() [PMXRoiCalculator]: "

// Debug lines are written at camera log level 2 and below.
inline bool roiDebugLogEnabled() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED) <= 2;
}

// One line as the calculator writes it: the prefix, then the body. The method is the one
// whose name the line carries: a step shared by two methods (the cover scale, also run by
// the crop chain) names itself.
//
// Every log statement stays on one source line: compilers disagree on the __LINE__ of a
// macro invocation spread over several lines (GCC takes the first, clang the last), and
// the line numbers printed must be the same on every target.
#define ROI_WRITE_LINE(method, prio, fmt, ...)                                                   \
    __android_log_print(prio, ROI_LOG_TAG, ROI_LOG_PREFIX fmt, get_filename(__FILE__), __LINE__, \
                        method, ##__VA_ARGS__)

// A conversion's last line, which prints its result, written out of line: the hot path
// enters it by a tail call once the rectangle handed in is written, with nothing left to
// do after, and the line reads the result from there.
__attribute__((noinline, cold, unused)) static void roiWriteResultLine(const char* file, int line,
                                                                       const char* method,
                                                                       const char* format,
                                                                       const __tagKelnRect* r) {
    __android_log_print(ANDROID_LOG_DEBUG, ROI_LOG_TAG, format, get_filename(file), line, method,
                        r->left, r->top, r->right, r->bottom);
}

// The lines of one call, for a conversion written once as a function template over how
// its lines are handled and compiled twice. Each line is a numbered point of the call.
//
// - RoiQuiet is the hot path. It reads each line's gate, and at the first that is on (or
//   at an error line) it stops and returns that point's number; only the last line, the
//   result's, it writes itself, by a tail call. So with debug lines off the conversion
//   calls nothing and needs no frame.
// - RoiWritten is the continuation, entered out of line from the hot path with that
//   number. It runs the conversion again from the same arguments (the result is a pure
//   function of them, and the rectangle handed in is written only just before the last
//   line), passes the points before that one without reading their gates again (each was
//   read and was off), writes that point's line, and reads the gate of every line after
//   it as the lines come.
//
// Every line's gate is read once, when the arithmetic reaches it; the texts, their order
// and the result are those of a single pass.
struct RoiQuiet {
    static constexpr bool kWrites = false;
    bool reach(int /*point*/, bool gated) { return !gated || roiDebugLogEnabled(); }
};
struct RoiWritten {
    static constexpr bool kWrites = true;
    int from;              // the point the hot path stopped at
    bool started = false;  // whether the run has reached it
    bool reach(int point, bool gated) {
        if (!started) {
            started = point == from;
            return started;
        }
        return !gated || roiDebugLogEnabled();
    }
};
// Whether `lines` (as decltype names it, a reference) writes: no standard header is at
// hand where the library builds without a C++ runtime.
template <class Lines>
struct RoiLinesOf {
    using Type = Lines;
};
template <class Lines>
struct RoiLinesOf<Lines&> {
    using Type = Lines;
};
template <class Lines>
constexpr bool roiWrites = RoiLinesOf<Lines>::Type::kWrites;

// A line at a numbered point of a conversion written over `lines` (RoiQuiet or
// RoiWritten), in a function that returns int: 0 when it has run to its end, else the
// point it stopped at. A debug line is gated; an error line is not.
#define ROI_LINE_AT(lines, point, gated, method, prio, fmt, ...)  \
    do {                                                          \
        if (__builtin_expect((lines).reach(point, gated), 0)) {   \
            if constexpr (!roiWrites<decltype(lines)>) {          \
                return point;                                     \
            } else {                                              \
                ROI_WRITE_LINE(method, prio, fmt, ##__VA_ARGS__); \
            }                                                     \
        }                                                         \
    } while (0)
#define ROI_DEBUG_AT(lines, point, method, fmt, ...) \
    ROI_LINE_AT(lines, point, true, method, ANDROID_LOG_DEBUG, fmt, __VA_ARGS__)
#define ROI_ERROR_AT(lines, point, method, fmt, ...) \
    ROI_LINE_AT(lines, point, false, method, ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)

// A debug line that prints a rectangle r. Where `last` holds it is the conversion's last
// line and r the rectangle handed in, written: the hot path writes the line out of line
// and the function returns 0; elsewhere it is a point like any other.
#define ROI_RECT_AT(lines, point, last, method, fmt, r)                                   \
    do {                                                                                  \
        if (__builtin_expect((lines).reach(point, true), 0)) {                            \
            if constexpr (!roiWrites<decltype(lines)>) {                                  \
                if (!(last)) {                                                            \
                    return point;                                                         \
                }                                                                         \
                roiWriteResultLine(__FILE__, __LINE__, method, ROI_LOG_PREFIX fmt, &(r)); \
            } else {                                                                      \
                ROI_WRITE_LINE(method, ANDROID_LOG_DEBUG, fmt, ROI_RECT_ARGS(r));         \
            }                                                                             \
        }                                                                                 \
    } while (0)

// A step of a conversion written over the same lines: where it stopped, the conversion
// stops at the same point.
#define ROI_PASS_STOP(step)               \
    do {                                  \
        if (const int roiStop = (step)) { \
            return roiStop;               \
        }                                 \
    } while (0)

// Argument lists of the records as the log bodies print them.
#define ROI_RECT_ARGS(r) (r).left, (r).top, (r).right, (r).bottom
#define ROI_SIZE_ARGS(s) (s).width, (s).height

#endif  // KELN_ROI_LOG_H
