#include "calculatorCall.h"

#include <android/log.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "levelHold.h"
#include "libraryLines.h"
#include "lineMatch.h"
#include "ownFormatter.h"
#include "parameters.h"
#include "roiLog.h"
#include "roiRect.h"
#include "values.h"

namespace roicalc {
namespace {

// liblog takes a plain function as its logger, with no place for a caller's state: the
// lines of the call in progress go where this points. The calculator calls the logger on
// the caller's thread.
thread_local std::vector<WrittenLine>* tRecording = nullptr;
// Where the lines are written over from the start (writeLines): how many there are so far.
thread_local size_t* tWrittenOver = nullptr;

// A log's lines that the lines written are compared with (matchLines), and how far the
// comparison has come.
struct Matching {
    const std::string* messages;
    const LineValues* read;
    size_t count;
    size_t written = 0;
    size_t differs = SIZE_MAX;  // the first line that differs

    // The next line written: equal to the logged one or not.
    void note(bool equal) {
        if (!equal && differs == SIZE_MAX) {
            differs = written;
        }
        ++written;
    }
    // The next line written, by its text.
    void noteText(std::string_view message) {
        note(differs == SIZE_MAX && written < count &&
             comparable(message) == comparable(messages[written]));
    }
};
thread_local Matching* tMatching = nullptr;
// Whether the lines of a recorded call on this thread are formatted by the tools' own
// formatter (below) or by liblog.
thread_local bool tOwnFormatting = true;

// A tag that outlives the call: the calculator's own, or another kept once.
std::string_view tagOf(const char* tag) {
    if (tag == nullptr) {
        return {};
    }
    if (kCalculatorTag == tag) {
        return kCalculatorTag;
    }
    static std::mutex guard;
    static std::set<std::string> others;
    const std::lock_guard<std::mutex> lock(guard);
    return *others.insert(tag).first;
}

void record(const __android_logger_data* data, const char* message) {
    if (tMatching != nullptr) {
        tMatching->noteText(message != nullptr ? message : "");
        return;
    }
    if (tRecording == nullptr) {
        // Not a call's line (liblog's own, or a line written between calls).
        __android_log_stderr_logger(data, message);
        return;
    }
    // The next line: a new one, or (writeLines) the next of those written over.
    std::vector<WrittenLine>& lines = *tRecording;
    if (tWrittenOver == nullptr || *tWrittenOver == lines.size()) {
        lines.emplace_back();
    }
    WrittenLine& line = tWrittenOver != nullptr ? lines[(*tWrittenOver)++] : lines.back();
    line.priority = data != nullptr ? data->priority : 0;
    line.bufferId = data != nullptr ? data->buffer_id : -1;
    line.tag = data != nullptr ? tagOf(data->tag) : std::string_view();
    line.message.assign(message != nullptr ? message : "");
}

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
// The next line written in a comparison, by its values where it can be: false where it
// must be formatted and compared by its text.
bool comparedByValues(const char* fmt, va_list args) {
    Matching& m = *tMatching;
    if (m.differs != SIZE_MAX || m.written >= m.count) {
        m.note(false);  // the outcome is known: nothing more to compare
        return true;
    }
    const ValueMatch match = compareByValues(fmt, args, m.messages[m.written], m.read[m.written]);
    if (match == ValueMatch::Undecided) {
        return false;
    }
    m.note(match == ValueMatch::Same);
    return true;
}
#endif

// Installed before the first call; every priority is let through, so that the camera
// log level alone decides which lines the calculator writes. The level the process
// started with is taken before any call sets its own.
void listenToCalculator() {
    static const bool listening = [] {
        startingLogLevel();
        __android_log_set_logger(record);
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        return true;
    }();
    (void)listening;
}

// The library's method for the request, on rect in place.
// Inline at each of its callers: a batch calls it for every rectangle.
__attribute__((always_inline)) inline void invoke(roiCalculator& calc, const Request& request,
                                                  __tagKelnRect& rect) {
    switch (request.conversion) {
        case Conversion::Check:
            calc.checkRectIsValid(rect, request.size);
            break;
        case Conversion::Zoom:
            calc.convertRectByZoomRatio(rect, request.size, request.ratio);
            break;
        case Conversion::Scale:
            calc.convertRect2DstSizeByOnlyScale(rect, request.src, request.target, request.reverse);
            break;
        case Conversion::Crop:
            calc.convertRect2DstSizeByCrop(rect, request.src, request.dst, request.crop,
                                           request.base, request.into, request.shift);
            break;
    }
}

// Whether the calculator refused the call, from the lines it wrote, as the record reads
// them but without reading each line: the crop chain's one error line, or (a call of no
// line) a cover scale's silent refusal.
bool refusedIn(const Request& request, const __tagKelnRect& in,
               const std::vector<WrittenLine>& written) {
    for (const WrittenLine& line : written) {
        if (line.priority >= ANDROID_LOG_ERROR) {
            return true;
        }
    }
    return refusesSilently(request, in);
}

// Whether a row of the request's conversion takes a step after the method's.
bool hasStepsAfter(const Request& request) {
    return (conversionsWithStepsAfter() & bitOf(request.conversion)) != 0;
}

// The steps the request takes after the method's (its rows' validity rules), on rect in
// place, each noted into `after` where it is kept; none where the calculator refused the
// call (the rectangle is left as it was handed in).
void stepsAfter(roiCalculator& calc, const Request& request, const __tagKelnRect& in,
                const std::vector<WrittenLine>& written, __tagKelnRect& rect,
                std::vector<StepAfter>* after) {
    if (!hasStepsAfter(request)) {
        return;
    }
    bool refused = false, asked = false;
    for (const Parameter* p : parametersOf(request.conversion)) {
        if (p->validityAfter == nullptr || !writtenFor(*p, request)) {
            continue;
        }
        if (!asked) {
            refused = refusedIn(request, in, written);
            asked = true;
        }
        if (refused) {
            return;
        }
        StepAfter step{p->fieldLabel, p->validityAfter(request), rect, rect};
        calc.checkRectIsValid(rect, step.image);
        step.out = rect;
        if (after != nullptr) {
            after->push_back(step);
        }
    }
}

// For the calls made while it lives: the level held, the lines recorded into `written`.
class Calling {
public:
    Calling(int level, std::vector<WrittenLine>& written) : level_((listenToCalculator(), level)) {
        tRecording = &written;
    }
    ~Calling() { tRecording = nullptr; }
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;

private:
    const CallLevel level_;
};

// The call itself at `level`, its lines recorded into `written`, and the steps after the
// method's into `after` where it is kept.
__tagKelnRect call(const Request& request, const __tagKelnRect& in, int level,
                   std::vector<WrittenLine>& written, std::vector<StepAfter>* after = nullptr) {
    const Calling calling(level, written);
    roiCalculator calc;
    __tagKelnRect rect = in;
    invoke(calc, request, rect);
    stepsAfter(calc, request, in, written, rect, after);
    return rect;
}

std::vector<std::string_view> messagesOf(const std::vector<WrittenLine>& written) {
    std::vector<std::string_view> messages;
    messages.reserve(written.size());
    for (const WrittenLine& line : written) {
        messages.push_back(line.message);
    }
    return messages;
}

TracedCall traced(const Request& request, const __tagKelnRect& in, int level, Reading reading) {
    TracedCall traced;
    if (level <= kDebugLevel) {
        traced.written.reserve(16);  // every line a call writes, without a second allocation
    }
    std::vector<StepAfter> after;
    traced.outcome.result = call(request, in, level, traced.written, &after);
    if (reading == Reading::WrittenOnly) {
        traced.outcome.rejected = refusedIn(request, in, traced.written);
        return traced;
    }
    readTrace(request, in, messagesOf(traced.written), traced.trace);
    traced.trace.after = std::move(after);
    traced.outcome.rejected = traced.trace.rejected;
    return traced;
}

}  // namespace

void formatLinesThroughLiblog(bool liblog) {
    tOwnFormatting = !liblog;
}

TracedCall runCall(const Request& request, const __tagKelnRect& rect, int level) {
    return traced(request, rect, level, Reading::Stages);
}

TracedCall traceCall(const Request& request, const __tagKelnRect& rect, Reading reading) {
    return traced(request, rect, kDebugLevel, reading);
}

size_t writeLines(const Request& request, const __tagKelnRect& rect,
                  std::vector<WrittenLine>& lines) {
    size_t written = 0;
    tWrittenOver = &written;
    call(request, rect, kDebugLevel, lines);
    tWrittenOver = nullptr;
    return written;
}

size_t matchLines(const Request& request, const __tagKelnRect& rect, const std::string* messages,
                  const LineValues* read, size_t count) {
    Matching matching{messages, read, count};
    std::vector<WrittenLine> none;  // nothing is recorded: each line is compared instead
    tMatching = &matching;
    call(request, rect, kDebugLevel, none);
    tMatching = nullptr;
    if (matching.differs == SIZE_MAX && matching.written == count) {
        return SIZE_MAX;
    }
    return matching.differs != SIZE_MAX ? matching.differs : std::min(matching.written, count);
}

void runCalls(const Request& request, const __tagKelnRect* in, size_t n, int level,
              CallOutcome* out) {
    std::vector<WrittenLine> written;
    const Calling calling(level, written);
    roiCalculator calc;
    const bool after = hasStepsAfter(request);
    for (size_t i = 0; i < n; ++i) {
        written.clear();
        out[i].result = in[i];
        invoke(calc, request, out[i].result);
        if (after) {
            stepsAfter(calc, request, in[i], written, out[i].result, nullptr);
        }
        out[i].rejected = refusedIn(request, in[i], written);
    }
}

void runCalls(const Request* each, const __tagKelnRect* in, size_t n, int level, CallOutcome* out) {
    std::vector<WrittenLine> written;
    const Calling calling(level, written);
    roiCalculator calc;
    const bool after = n > 0 && hasStepsAfter(each[0]);  // one conversion for them all
    for (size_t i = 0; i < n; ++i) {
        written.clear();
        out[i].result = in[i];
        invoke(calc, each[i], out[i].result);
        if (after) {
            stepsAfter(calc, each[i], in[i], written, out[i].result, nullptr);
        }
        out[i].rejected = refusedIn(each[i], in[i], written);
    }
}

CallSession::CallSession(int level) : level_(level), withStepsAfter_(conversionsWithStepsAfter()) {
    listenToCalculator();
    tRecording = &written_;
}

CallSession::~CallSession() {
    tRecording = nullptr;
}

CallOutcome CallSession::call(const Request& request, const __tagKelnRect& rect) {
    written_.clear();
    CallOutcome out;
    out.result = rect;
    invoke(calc_, request, out.result);
    if ((withStepsAfter_ & bitOf(request.conversion)) != 0) {
        stepsAfter(calc_, request, rect, written_, out.result, nullptr);
    }
    out.rejected = refusedIn(request, rect, written_);
    return out;
}

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";  // android_LogPriority from 0
    return priority >= 0 && priority < 9 ? kLetters[priority] : '?';
}

namespace {

std::vector<const WrittenLine*> shownOf(const std::vector<WrittenLine>& written, int level) {
    const bool debug = debugLinesAt(level);
    std::vector<const WrittenLine*> shown;
    for (const WrittenLine& line : written) {
        if (line.priority >= ANDROID_LOG_ERROR || debug) {
            shown.push_back(&line);
        }
    }
    return shown;
}

}  // namespace

std::vector<const WrittenLine*> shownLines(const TracedCall& call, int level) {
    return shownOf(call.written, level);
}

std::vector<std::string> shownThreadtime(const TracedCall& call, int level, long long now) {
    char when[32] = "00-00 00:00:00";
    const std::time_t at = static_cast<std::time_t>(now);
    std::tm tm{};
    if (gmtime_r(&at, &tm) != nullptr) {
        std::strftime(when, sizeof when, "%m-%d %H:%M:%S", &tm);
    }
    std::vector<std::string> lines;
    for (const WrittenLine* line : shownLines(call, level)) {
        char head[96];
        std::snprintf(head, sizeof head, "%s.000 %5d %5d %c %s: ", when, 4767, 4790,
                      priorityLetter(line->priority), std::string(line->tag).c_str());
        lines.push_back(head + line->message);
    }
    return lines;
}

int showLines(const TracedCall& call, int level) {
    return showLines(call.written, level);
}

int showWrittenLines(const std::vector<WrittenLine>& written, int level) {
    listenToCalculator();
    const std::vector<const WrittenLine*> lines = shownOf(written, level);
    if (lines.empty()) {
        return 0;
    }
    for (const WrittenLine* line : lines) {
        const std::string tag(line->tag);
        __android_logger_data data{
            sizeof(__android_logger_data), line->bufferId, line->priority, tag.c_str(), nullptr, 0};
        __android_log_stderr_logger(&data, line->message.c_str());
    }
    // liblog writes with stdio and says nothing of a failure: stderr's error flag does.
    return std::ferror(stderr) != 0 ? (errno != 0 ? errno : EIO) : 0;
}

std::string linesNotWritten(int error) {
    return std::string("cannot write the calculator's lines on stderr: ") + std::strerror(error);
}

}  // namespace roicalc

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
// The calculator's lines of a recorded call are formatted here rather than by liblog: the
// same text (vsnprintf's for each conversion, liblog's limit kept), without the logger's
// path through liblog, which took most of a replay's time on the calculator's own lines.
// Defined in the program, this comes before liblog's in the calculator's lookup; a line
// written outside a recorded call, or one this does not format, goes to liblog as before.
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    int status = 1;
    va_list args;
    if (roicalc::tMatching != nullptr && roicalc::tOwnFormatting && fmt != nullptr) {
        // A line compared with a log's by its values, where it can be. The arguments are
        // walked from the start again where it cannot (no va_copy: its wide load of the
        // list just written stalls every line).
        va_start(args, fmt);
        const bool matched = roicalc::comparedByValues(fmt, args);
        va_end(args);
        if (matched) {
            return status;
        }
    }
    va_start(args, fmt);
    char message[1024];
    va_list own;
    va_copy(own, args);
    const bool formatted = roicalc::tRecording != nullptr && roicalc::tOwnFormatting &&
                           fmt != nullptr && roicalc::formatOwn(message, fmt, own);
    va_end(own);
    if (formatted) {
        __android_logger_data data{sizeof data, LOG_ID_MAIN, prio, tag, nullptr, 0};
        roicalc::record(&data, message);
    } else {
        status = __android_log_vprint(prio, tag, fmt, args);
    }
    va_end(args);
    return status;
}
#endif
