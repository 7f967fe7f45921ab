/*
 * Stands between the calculator and liblog's stderr logger. Once routeCalculatorLog has installed
 * it, routeLine marks errors in gRouting, recording or not, then either stores the message or
 * passes it on to stderr. The mark stays set until watchForErrorLine clears it, so that call comes
 * before the one being watched.
 */
#include "logRouting.h"

#include <android/log.h>

#include "kelnCameraLog.h"

namespace roicalc {
namespace {

// roicalc is single-threaded: the calculator calls the logger on the caller's thread.
struct Routing {
    bool recording = false;
    bool errorLine = false;
    std::vector<std::string> recorded;
} gRouting;

void routeLine(const __android_logger_data* data, const char* message) {
    if (data != nullptr && data->priority >= ANDROID_LOG_ERROR) {
        gRouting.errorLine = true;
    }
    if (gRouting.recording) {
        gRouting.recorded.emplace_back(message != nullptr ? message : "");
    } else {
        __android_log_stderr_logger(data, message);
    }
}

}  // namespace

void routeCalculatorLog() {
    __android_log_set_logger(routeLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void watchForErrorLine() {
    gRouting.errorLine = false;
}

bool errorLineSeen() {
    return gRouting.errorLine;
}

void setCameraLogLevel(int level) {
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}

int cameraLogLevel() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

namespace detail {

void beginRecording() {
    // An earlier endRecording may have moved from the vector, which leaves its contents
    // unspecified.
    gRouting.recorded.clear();
    gRouting.recording = true;
}

std::vector<std::string> endRecording() {
    gRouting.recording = false;
    return std::move(gRouting.recorded);
}

}  // namespace detail
}  // namespace roicalc
