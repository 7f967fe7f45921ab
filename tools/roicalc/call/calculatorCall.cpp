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

#include "libraryLines.h"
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

// The formatter of the calculator's lines, where the program stands in for liblog's
// __android_log_print (below).
#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
// %f of a double that holds a float below 2^43 in magnitude, as printf writes it: six
// decimals, rounded to the nearest and ties to the even; false for any other value.
bool fixedSix(double v, char* out, size_t room, size_t& wrote) {
    const double magnitude = std::fabs(v);
    if (!(magnitude < 0x1p43) || static_cast<double>(static_cast<float>(v)) != v) {
        return false;
    }
    // magnitude = m * 2^shift exactly, m below 2^24 (a float's significand), from the
    // float's bits.
    uint32_t bits;
    const float f = static_cast<float>(magnitude);
    std::memcpy(&bits, &f, sizeof bits);
    const int biased = static_cast<int>(bits >> 23);  // the sign is clear
    const uint64_t m = (bits & 0x7fffffu) | (biased != 0 ? 0x800000u : 0u);
    const int shift = (biased != 0 ? biased : 1) - 150;
    uint64_t millionths = 0;  // magnitude * 10^6, rounded
    if (shift >= 0) {
        millionths = (m << shift) * 1000000;  // below 2^63
    } else if (shift > -45) {
        const int k = -shift;
        const uint64_t product = m * 1000000;  // below 2^44
        millionths = product >> k;
        const uint64_t rest = product & ((uint64_t{1} << k) - 1);
        const uint64_t half = uint64_t{1} << (k - 1);
        if (rest > half || (rest == half && (millionths & 1) != 0)) {
            ++millionths;
        }
    }  // else below half a millionth (the product is below 2^44): 0
    char text[32];
    size_t n = sizeof text;
    uint64_t whole = millionths / 1000000;
    uint64_t part = millionths % 1000000;
    for (int i = 0; i < 6; ++i, part /= 10) {
        text[--n] = static_cast<char>('0' + part % 10);
    }
    text[--n] = '.';
    do {
        text[--n] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(v)) {
        text[--n] = '-';
    }
    wrote = sizeof text - n;
    if (wrote > room) {
        return false;
    }
    std::memcpy(out, text + n, wrote);
    return true;
}

// A message as vsnprintf would write it, for the conversions the calculator's formats
// hold (%s, %d, %f and %%), into out; false (out then undefined) for any other, or past
// liblog's limit for one message, where the caller hands the message to liblog instead.
bool formatOwn(char (&out)[1024], const char* fmt, va_list args) {
    size_t n = 0;
    const size_t last = sizeof out - 1;  // the room, less the terminating NUL
    for (const char* f = fmt; *f != '\0'; ++f) {
        if (*f != '%') {
            const char* end = std::strchr(f, '%');
            const size_t run = end != nullptr ? static_cast<size_t>(end - f) : std::strlen(f);
            if (run > last - n) {
                return false;
            }
            std::memcpy(out + n, f, run);
            n += run;
            f += run - 1;
            continue;
        }
        ++f;
        const size_t room = last - n;
        size_t wrote = 0;
        if (*f == '%') {
            if (room == 0) {
                return false;
            }
            out[n] = '%';
            wrote = 1;
        } else if (*f == 'd') {
            const int v = va_arg(args, int);
            char digits[12];
            size_t k = 0;
            // The magnitude as unsigned, so that INT_MIN has one.
            unsigned magnitude = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
            do {
                digits[k++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            wrote = k + (v < 0);
            if (wrote > room) {
                return false;
            }
            char* to = out + n;
            if (v < 0) {
                *to++ = '-';
            }
            while (k > 0) {
                *to++ = digits[--k];
            }
        } else if (*f == 'f') {
            const double v = va_arg(args, double);
            if (!fixedSix(v, out + n, room, wrote)) {
                const int printed = std::snprintf(out + n, room + 1, "%f", v);
                if (printed < 0 || static_cast<size_t>(printed) > room) {
                    return false;
                }
                wrote = static_cast<size_t>(printed);
            }
        } else if (*f == 's') {
            const char* v = va_arg(args, const char*);
            if (v == nullptr) {
                return false;
            }
            wrote = std::strlen(v);
            if (wrote > room) {
                return false;
            }
            std::memcpy(out + n, v, wrote);
        } else {
            return false;
        }
        n += wrote;
    }
    out[n] = '\0';
    return true;
}
#endif

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
// What a format string of the calculator's is, read once for each (its address is the
// call site's): whether it is the calculator's prefix and a body of its own, which
// (the first of kLibraryLines with that text), and the conversions of the body.
struct FormatOf {
    const char* fmt = nullptr;
    int body = -1;
    char conversions[LibraryLine::kMaxInts + LibraryLine::kMaxFloats + 1] = {};
};

// The first of kLibraryLines whose body has the text of body number i.
int firstWithBodyOf(size_t i) {
    static const auto firsts = [] {
        std::vector<int> out(kLibraryLineCount);
        for (size_t k = 0; k < kLibraryLineCount; ++k) {
            out[k] = static_cast<int>(k);
            for (size_t j = 0; j < k; ++j) {
                if (std::strcmp(kLibraryLines[j].body, kLibraryLines[k].body) == 0) {
                    out[k] = static_cast<int>(j);
                    break;
                }
            }
        }
        return out;
    }();
    return firsts[i];
}

const FormatOf& formatOf(const char* fmt) {
    // By the address: a slot for each, another format in the same slot read afresh.
    thread_local FormatOf known[64];
    FormatOf& f = known[(reinterpret_cast<uintptr_t>(fmt) >> 3) % 64];
    if (f.fmt == fmt) {
        return f;
    }
    f = FormatOf{};
    f.fmt = fmt;
    constexpr std::string_view kPrefix = ROI_LOG_PREFIX;
    if (std::strncmp(fmt, kPrefix.data(), kPrefix.size()) != 0) {
        return f;
    }
    const char* body = fmt + kPrefix.size();
    for (size_t i = 0; i < kLibraryLineCount; ++i) {
        if (std::strcmp(kLibraryLines[i].body, body) == 0) {
            f.body = firstWithBodyOf(i);
            break;
        }
    }
    size_t n = 0;
    for (const char* c = body; *c != '\0'; ++c) {
        if (*c == '%') {
            if (c[1] != 'd' && c[1] != 'f') {
                f.body = -1;  // another conversion: compared by its text
                break;
            }
            if (n + 1 == sizeof f.conversions) {
                f.body = -1;
                break;
            }
            f.conversions[n++] = *++c;
        }
    }
    return f;
}

// A line the calculator writes (fmt, args) against the logged line it stands for: 1 where
// they are the same text from the method on, 0 where not, -1 where this cannot tell by
// the values (then the line is compared by its text).
int matchByValues(const char* fmt, va_list args, std::string_view message,
                  const LineValues& logged) {
    const FormatOf& f = formatOf(fmt);
    if (f.body < 0 || logged.form == nullptr || !logged.canonical) {
        return -1;
    }
    const char* file = va_arg(args, const char*);
    va_arg(args, int);  // the source line, before the part compared
    const char* method = va_arg(args, const char*);
    // The last file and method seen: whether the file's name holds no space, the method's
    // length.
    thread_local const char* lastFile = nullptr;
    thread_local const char* lastMethod = nullptr;
    thread_local size_t methodSize = 0;
    if (file == nullptr || method == nullptr ||
        firstWithBodyOf(static_cast<size_t>(logged.form - kLibraryLines)) != f.body) {
        return -1;
    }
    if (file != lastFile) {
        if (std::strchr(file, ' ') != nullptr) {
            return -1;
        }
        lastFile = file;
    }
    if (method != lastMethod) {
        methodSize = std::strlen(method);
        lastMethod = method;
    }
    // The logged line from the method on: this method, "()", the marker, then the body read
    // into `logged`.
    const std::string_view from = comparable(message);
    if (from.size() < methodSize + 2 + kCalculatorMarker.size() ||
        !sameBytes(from.data(), method, methodSize) || from[methodSize] != '(' ||
        from[methodSize + 1] != ')' ||
        !sameBytes(from.data() + methodSize + 2, kCalculatorMarker.data(),
                   kCalculatorMarker.size())) {
        return 0;
    }
    int ints = 0, floats = 0;
    for (const char* c = f.conversions; *c != '\0'; ++c) {
        if (*c == 'd') {
            if (ints == logged.intCount || va_arg(args, int) != logged.ints[ints++]) {
                return 0;
            }
        } else {
            const double v = va_arg(args, double);
            char text[64];
            size_t wrote = 0;
            if (!fixedSix(v, text, sizeof text, wrote)) {
                const int printed = std::snprintf(text, sizeof text, "%f", v);
                if (printed < 0 || static_cast<size_t>(printed) >= sizeof text) {
                    return -1;
                }
                wrote = static_cast<size_t>(printed);
            }
            if (floats == logged.floatCount ||
                !sameBytes(std::string_view(text, wrote), logged.floatText(floats++, message))) {
                return 0;
            }
        }
    }
    return ints == logged.intCount && floats == logged.floatCount ? 1 : 0;
}

// The next line written in a comparison, by its values where it can be: false where it
// must be formatted and compared by its text.
bool matchedByValues(const char* fmt, va_list args) {
    Matching& m = *tMatching;
    if (m.differs != SIZE_MAX || m.written >= m.count) {
        m.note(false);  // the outcome is known: nothing more to compare
        return true;
    }
    const int match = matchByValues(fmt, args, m.messages[m.written], m.read[m.written]);
    if (match < 0) {
        return false;
    }
    m.note(match == 1);
    return true;
}
#endif

int cameraLogLevel() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

void setCameraLogLevel(int level) {
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}

// Installed before the first call; every priority is let through, so that the camera
// log level alone decides which lines the calculator writes. The level the process
// started with is taken before any call sets its own.
int listenToCalculator() {
    static const int starting = [] {
        __android_log_set_logger(record);
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        return cameraLogLevel();
    }();
    return starting;
}

// The library's method for the request, on rect in place.
void invoke(roiCalculator& calc, const Request& request, __tagKelnRect& rect) {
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

// The camera log level is the process's: a call's level is held while the call runs.
// Threads that want the same level hold it together; one that wants another waits until
// the level is free, and the last holder puts back the level in force before the first.
// Threads are let in in the order they came (a ticket each), so that a thread that calls
// again and again at one level cannot keep out one that waits for another.
class LevelHolders {
public:
    void hold(int level) {
        std::unique_lock<std::mutex> lock(guard_);
        const uint64_t ticket = nextTicket_++;
        free_.wait(lock, [&] { return ticket == admitted_ && (holders_ == 0 || held_ == level); });
        ++admitted_;
        if (holders_++ == 0) {
            before_ = cameraLogLevel();
            held_ = level;
            setCameraLogLevel(level);
        }
        free_.notify_all();  // the next ticket may be for this level too
    }
    void release() {
        const std::lock_guard<std::mutex> lock(guard_);
        if (--holders_ == 0) {
            setCameraLogLevel(before_);
            free_.notify_all();
        }
    }

private:
    std::mutex guard_;
    std::condition_variable free_;
    uint64_t nextTicket_ = 0;
    uint64_t admitted_ = 0;
    int holders_ = 0;
    int held_ = 0;
    int before_ = 0;
};

LevelHolders& levelHolders() {
    static LevelHolders holders;
    return holders;
}

// The level this thread holds already (a LevelHold's), or none.
thread_local int tHeldLevel = INT_MIN;

// The level held for the calls made while it lives, unless this thread holds it already.
class HeldLevel {
public:
    explicit HeldLevel(int level) : own_(tHeldLevel != level) {
        if (own_) {
            listenToCalculator();
            levelHolders().hold(level);
        }
    }
    ~HeldLevel() {
        if (own_) {
            levelHolders().release();
        }
    }
    HeldLevel(const HeldLevel&) = delete;
    HeldLevel& operator=(const HeldLevel&) = delete;

private:
    const bool own_;
};

// For the calls made while it lives: the level held, the lines recorded into `written`.
class Calling {
public:
    // The listener is in place once the level is held (HeldLevel or the thread's LevelHold).
    Calling(int level, std::vector<WrittenLine>& written) : level_(level) { tRecording = &written; }
    ~Calling() { tRecording = nullptr; }
    Calling(const Calling&) = delete;
    Calling& operator=(const Calling&) = delete;

private:
    const HeldLevel level_;
};

// The call itself at `level`, its lines recorded into `written`.
__tagKelnRect call(const Request& request, const __tagKelnRect& in, int level,
                   std::vector<WrittenLine>& written) {
    const Calling calling(level, written);
    roiCalculator calc;
    __tagKelnRect rect = in;
    invoke(calc, request, rect);
    return rect;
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

std::vector<std::string_view> messagesOf(const std::vector<WrittenLine>& written) {
    std::vector<std::string_view> messages;
    messages.reserve(written.size());
    for (const WrittenLine& line : written) {
        messages.push_back(line.message);
    }
    return messages;
}

// The calculator's own gate on its debug lines, asked at `level`.
bool debugLinesAt(int level) {
    const HeldLevel held(level);
    return roiDebugLogEnabled();
}

TracedCall traced(const Request& request, const __tagKelnRect& in, int level, Reading reading) {
    TracedCall traced;
    if (level <= kDebugLevel) {
        traced.written.reserve(16);  // every line a call writes, without a second allocation
    }
    traced.outcome.result = call(request, in, level, traced.written);
    if (reading == Reading::WrittenOnly) {
        traced.outcome.rejected = refusedIn(request, in, traced.written);
        return traced;
    }
    readTrace(request, in, messagesOf(traced.written), traced.trace);
    traced.outcome.rejected = traced.trace.rejected;
    return traced;
}

}  // namespace

LevelHold::LevelHold(int level) : before_(tHeldLevel) {
    listenToCalculator();
    levelHolders().hold(level);
    tHeldLevel = level;
}

LevelHold::~LevelHold() {
    tHeldLevel = before_;
    levelHolders().release();
}

void formatLinesThroughLiblog(bool liblog) {
    tOwnFormatting = !liblog;
}

int startingLogLevel() {
    return listenToCalculator();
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
    for (size_t i = 0; i < n; ++i) {
        written.clear();
        out[i].result = in[i];
        invoke(calc, request, out[i].result);
        out[i].rejected = refusedIn(request, in[i], written);
    }
}

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";  // android_LogPriority from 0
    return priority >= 0 && priority < 9 ? kLetters[priority] : '?';
}

std::vector<const WrittenLine*> shownLines(const TracedCall& call, int level) {
    const bool debug = debugLinesAt(level);
    std::vector<const WrittenLine*> shown;
    for (const WrittenLine& line : call.written) {
        if (line.priority >= ANDROID_LOG_ERROR || debug) {
            shown.push_back(&line);
        }
    }
    return shown;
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
    listenToCalculator();
    const std::vector<const WrittenLine*> lines = shownLines(call, level);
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
        const bool matched = roicalc::matchedByValues(fmt, args);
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
