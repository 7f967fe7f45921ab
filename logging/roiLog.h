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

#define ROI_LOG_TAG "_K_PMXRoiCalculator"
#define ROI_LOG_PREFIX "%s:%d %s() [PMXRoiCalculator]: "

// Debug lines are written at camera log level 2 and below.
inline bool roiDebugLogEnabled() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED) <= 2;
}

// The call itself sits in a cold, out-of-line lambda, so that the conversions' hot path
// carries no register saves for it; it takes its arguments by value, so that a rectangle
// it prints need not live in memory for it. The method's name is taken outside the
// lambda: the name of the method that writes the line, which a step shared by two methods
// (the cover scale, also run by the crop chain) names itself.
#define ROI_LOG_LINE_AS(method, prio, fmt, ...)                                                \
    do {                                                                                       \
        const char* const roiMethod = method;                                                  \
        [=]() __attribute__((noinline, cold)) {                                                \
            __android_log_print(prio, ROI_LOG_TAG, ROI_LOG_PREFIX fmt, get_filename(__FILE__), \
                                __LINE__, roiMethod, ##__VA_ARGS__);                           \
        }                                                                                      \
        ();                                                                                    \
    } while (0)
#define ROI_LOG_LINE(prio, fmt, ...) ROI_LOG_LINE_AS(__func__, prio, fmt, ##__VA_ARGS__)

// A debug line, written only when the level allows it: in the name of the method it
// stands in, or of the method around it.
#define ROI_LOGD_AS(method, fmt, ...)                                     \
    do {                                                                  \
        if (__builtin_expect(roiDebugLogEnabled(), 0)) {                  \
            ROI_LOG_LINE_AS(method, ANDROID_LOG_DEBUG, fmt, __VA_ARGS__); \
        }                                                                 \
    } while (0)
#define ROI_LOGD(fmt, ...) ROI_LOGD_AS(__func__, fmt, __VA_ARGS__)

// An error line, written whatever the level.
//
// Every log statement stays on one source line: compilers disagree on the __LINE__ of a
// macro invocation spread over several lines (GCC takes the first, clang the last), and
// the line numbers printed must be the same on every target.
#define ROI_LOGE(fmt, ...) ROI_LOG_LINE(ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)

// Argument lists of the records as the log bodies print them.
#define ROI_RECT_ARGS(r) (r).left, (r).top, (r).right, (r).bottom
#define ROI_SIZE_ARGS(s) (s).width, (s).height

#endif  // KELN_ROI_LOG_H
