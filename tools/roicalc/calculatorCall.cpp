#include "calculatorCall.h"

#include <android/log.h>

#include <set>

#include "roiLog.h"
#include "roiRect.h"

namespace roicalc {
namespace {

// liblog takes a plain function as its logger, with no place for a caller's state: what
// the logger needs lives here. The tools are single-threaded, and the calculator calls
// the logger on the caller's thread.
struct Listening {
    bool recording = false;
    bool errorLine = false;
    std::vector<WrittenLine>* recorded = nullptr;
} gListening;

// A tag that outlives the call: the calculator's own, or another kept once.
std::string_view tagOf(const char* tag) {
    if (tag == nullptr) {
        return {};
    }
    if (kCalculatorTag == tag) {
        return kCalculatorTag;
    }
    static std::set<std::string> others;
    return *others.insert(tag).first;
}

void listen(const __android_logger_data* data, const char* message) {
    if (data != nullptr && data->priority >= ANDROID_LOG_ERROR) {
        gListening.errorLine = true;
    }
    if (gListening.recording) {
        WrittenLine line;
        if (data != nullptr) {
            line.priority = data->priority;
            line.bufferId = data->buffer_id;
            line.tag = tagOf(data->tag);
        }
        line.message = message != nullptr ? message : "";
        gListening.recorded->push_back(std::move(line));
    } else {
        __android_log_stderr_logger(data, message);
    }
}

// Installed before the first call; every priority is let through, so that the camera
// log level alone decides which lines the calculator writes.
void listenToCalculator() {
    static const bool installed = [] {
        __android_log_set_logger(listen);
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        return true;
    }();
    (void)installed;
}

int cameraLogLevel() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

// The call itself. A cover scale's refusal of a size below 1 is silent: it is known from
// the sizes, here and nowhere else; the crop chain's is its error line.
CallOutcome call(const Request& request, const __tagKelnRect& in) {
    listenToCalculator();
    roiCalculator calc;
    CallOutcome outcome;
    outcome.result = in;
    __tagKelnRect& rect = outcome.result;
    switch (request.conversion) {
        case Conversion::Check:
            calc.checkRectIsValid(rect, request.size);
            break;
        case Conversion::Zoom:
            calc.convertRectByZoomRatio(rect, request.size, request.ratio);
            break;
        case Conversion::Scale:
            outcome.rejected = !roikit::isNoRegion(rect) &&
                               !(roikit::isUsable(request.src) && roikit::isUsable(request.target));
            calc.convertRect2DstSizeByOnlyScale(rect, request.src, request.target, request.reverse);
            break;
        case Conversion::Crop:
            gListening.errorLine = false;
            calc.convertRect2DstSizeByCrop(rect, request.src, request.dst, request.crop,
                                           request.base, request.into, request.shift);
            outcome.rejected = gListening.errorLine;
            break;
    }
    return outcome;
}

}  // namespace

CallOutcome runCall(const Request& request, const __tagKelnRect& rect) {
    return call(request, rect);
}

TracedCall traceCall(const Request& request, const __tagKelnRect& rect, bool readBack) {
    TracedCall traced;
    traced.written.reserve(16);
    const int level = cameraLogLevel();
    setCameraLogLevel(2);
    gListening.recorded = &traced.written;
    gListening.recording = true;
    traced.outcome = call(request, rect);
    gListening.recording = false;
    gListening.recorded = nullptr;
    setCameraLogLevel(level);
    if (!readBack) {
        return traced;
    }
    // The views point into the call's own written lines.
    for (const WrittenLine& line : traced.written) {
        LibraryLine read;
        if (readLibraryLine(line.message, read)) {
            traced.lines.push_back(read);
        }
    }
    return traced;
}

void showLines(const TracedCall& call) {
    listenToCalculator();
    for (const WrittenLine& line : call.written) {
        if (line.priority >= ANDROID_LOG_ERROR || roiDebugLogEnabled()) {
            const std::string tag(line.tag);
            __android_logger_data data{sizeof(__android_logger_data),
                                       line.bufferId,
                                       line.priority,
                                       tag.c_str(),
                                       nullptr,
                                       0};
            __android_log_stderr_logger(&data, line.message.c_str());
        }
    }
}

void setCameraLogLevel(int level) {
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}

}  // namespace roicalc
