// The one way the tools call the calculator, and (with levelHold.h, which it holds the
// camera log level by) the only code that sets the camera log level or listens to the
// calculator's log.
//
// Every call records the lines the calculator writes and reads them once into a typed
// record of the call (callTrace.h):
//   runCall     at a given camera log level: the lines that level lets it write (the
//               error line always, the debug lines at 2 or less; above 2 the record holds
//               a refusal, and no stage);
//   traceCall   at debug level, so that the record holds every stage.
// A stream's calls (CallSession) and a batch's (runCalls) keep only the outcome and the
// lines, the level held once for them all.
// The level is the call's own: set for the call and put back after it, since the
// calculator reads it from the camera log library's global. That global is the
// process's: calls on several threads at once at one level run together, and a call at
// another level waits for them (levelHold.h; a LevelHold keeps a level for a thread's many
// calls).
// Nothing is shown by the call itself: showLines writes a call's lines on stderr as
// liblog's stderr logger would have written them at a given level, and shownLines hands
// a caller with its own display (the page) the same lines, chosen and formatted.
// Whether the calculator rejected the call comes from the record, with no set-up by the
// caller.
//
// Thread-local state (liblog's logger is a plain function, called on the caller's thread):
// where the lines of this thread's call in progress are recorded (and, for writeLines,
// how many are written over), the logged lines they are compared with (matchLines), and
// whether they are formatted by the tool's own formatter (ownFormatter.h) or by liblog.
#ifndef ROICALC_CALCULATOR_CALL_H
#define ROICALC_CALCULATOR_CALL_H

#include <string>
#include <string_view>
#include <vector>

#include "callTrace.h"
#include "levelHold.h"
#include "libraryLines.h"
#include "request.h"

namespace roicalc {

struct CallOutcome {
    __tagKelnRect result{};
    // The calculator left the rectangle as it was: the crop chain's parameter check
    // failed (it writes its error line), or a cover scale was handed a size below 1 (it
    // returns silently). The all-zero rectangle passes through every conversion and is
    // never rejected.
    bool rejected = false;
};

// One line as the calculator handed it to liblog.
struct WrittenLine {
    int priority = 0;  // android_LogPriority
    int bufferId = -1;
    std::string_view tag;  // the calculator's own, or a copy kept for the program's life
    std::string message;
};

// A call: its outcome, the record of its stages read from its lines, and the lines
// themselves.
struct TracedCall {
    CallOutcome outcome;
    CallTrace trace;
    std::vector<WrittenLine> written;
};

// The rectangle the method itself gave, before the steps the tool took after it.
inline const __tagKelnRect& methodResult(const TracedCall& call) {
    return call.trace.after.empty() ? call.outcome.result : call.trace.after.front().in;
}

// How much of a traced call is read back: every stage, or (for a caller that compares
// texts, many times a second) the written lines alone, the outcome included.
enum class Reading { Stages, WrittenOnly };

// The camera log level at which the calculator writes every line it has.
constexpr int kDebugLevel = 2;

// On a native build the calculator's lines of a recorded call are formatted by the tools'
// own formatter, to the text liblog's would give them, at a fraction of its cost; true
// hands them to liblog instead, on the calling thread (the reference the formatter is
// tested against).
void formatLinesThroughLiblog(bool liblog);

TracedCall runCall(const Request& request, const __tagKelnRect& rect, int level);
TracedCall traceCall(const Request& request, const __tagKelnRect& rect,
                     Reading reading = Reading::Stages);

// The lines request's call on rect writes at debug level, into `lines` from its start:
// the strings there are written over, their room kept, so that a caller that checks call
// after call allocates nothing once its lines are warm. Returns how many the call wrote
// (lines may hold more, left from an earlier call).
size_t writeLines(const Request& request, const __tagKelnRect& rect,
                  std::vector<WrittenLine>& lines);

// Whether request's call on rect at debug level writes the lines a log holds, compared as
// replay compares them (from the method on, comparable): SIZE_MAX where every line agrees
// and the call writes as many, else a line that differs (or the count of lines where one
// side runs out). A line whose values are given (read[i].form set, read from messages[i])
// is compared by its values where the line written has a body of the same text, without
// formatting its fixed text; any other line by its text.
size_t matchLines(const Request& request, const __tagKelnRect& rect, const std::string* messages,
                  const LineValues* read, size_t count);

// Runs request on each of n rectangles at `level`, the level set and the recorder put in
// place once for them all (a batch: the Python module): each outcome into out[i], the
// rejection from the lines each call wrote. The lines themselves are not kept.
void runCalls(const Request& request, const __tagKelnRect* in, size_t n, int level,
              CallOutcome* out);
// The same, each rectangle in[i] with a request of its own, each[i] (a parameter a
// rectangle).
void runCalls(const Request* each, const __tagKelnRect* in, size_t n, int level, CallOutcome* out);

// Calls made one after another at one level on this thread, each with the lines it wrote
// (a stream's): the level held and the recorder put in place once, while it lives; no
// stage of a call is read back. Nothing else on the thread calls the calculator then.
class CallSession {
public:
    explicit CallSession(int level);
    ~CallSession();
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;

    // Runs request on rect; its lines are lines() until the next call.
    CallOutcome call(const Request& request, const __tagKelnRect& rect);
    const std::vector<WrittenLine>& lines() const { return written_; }

private:
    const LevelHold level_;
    const unsigned withStepsAfter_;  // conversionsWithStepsAfter(), asked once
    roiCalculator calc_;             // stateless: one instance serves every call
    std::vector<WrittenLine> written_;
};

// logcat's letter for a line's priority ('D', 'E', ...).
char priorityLetter(int priority);

// The lines a call run at `level` would have written, of those recorded: the error line
// always, the debug lines when the calculator's own gate lets them through at that level.
std::vector<const WrittenLine*> shownLines(const TracedCall& call, int level);
// The same lines, each as logcat -v threadtime writes it, stamped at `now` (the page).
std::vector<std::string> shownThreadtime(const TracedCall& call, int level, long long now);
// Writes them on stderr as liblog's stderr logger does; 0, or the errno of a line that
// was not written (stderr failed, as on a full disk).
int showLines(const TracedCall& call, int level);
int showWrittenLines(const std::vector<WrittenLine>& written, int level);
// The same for lines recorded by a CallSession: most calls of a stream at a level without
// debug lines wrote none, and cost no call here.
inline int showLines(const std::vector<WrittenLine>& written, int level) {
    return written.empty() ? 0 : showWrittenLines(written, level);
}
// What is said of lines that showLines could not write.
std::string linesNotWritten(int error);

}  // namespace roicalc

#endif  // ROICALC_CALCULATOR_CALL_H
