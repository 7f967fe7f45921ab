// The one way the tools call the calculator, and the only code that sets the camera log
// level or listens to the calculator's log.
//
// A call is made in one of two ways:
//   runCall     once, its lines shown on stderr as liblog's stderr logger writes them, at
//               the camera log level in force;
//   traceCall   once, at debug level, its lines recorded (not shown) and read back, the
//               level restored afterwards; showLines then shows what runCall would have.
// The calculator's own lines are the only view of its steps: the pictures, replay and the
// explorer read a call's stages from a traced call.
//
// Both say whether the calculator rejected the call, with no set-up by the caller.
#ifndef ROICALC_CALCULATOR_CALL_H
#define ROICALC_CALCULATOR_CALL_H

#include <string>
#include <string_view>
#include <vector>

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

// A call and every line it wrote. Its lines are views into its written lines, so a
// traced call moves but is not copied.
struct TracedCall {
    CallOutcome outcome;
    std::vector<WrittenLine> written;
    // The written lines in the calculator's frame, read back, in order.
    std::vector<LibraryLine> lines;

    TracedCall() = default;
    TracedCall(TracedCall&&) = default;
    TracedCall& operator=(TracedCall&&) = default;
    TracedCall(const TracedCall&) = delete;
    TracedCall& operator=(const TracedCall&) = delete;
};

CallOutcome runCall(const Request& request, const __tagKelnRect& rect);
// With readBack false, the written lines only (lines stays empty): for a caller that
// compares texts.
TracedCall traceCall(const Request& request, const __tagKelnRect& rect, bool readBack = true);

// Shows a traced call's lines on stderr as runCall would have shown them at the camera
// log level now in force: the error line always, the debug lines when the level lets
// the calculator write them.
void showLines(const TracedCall& call);

// The camera log level the calculator reads before each debug line (roicalc's
// --log-level; 2 and below write them).
void setCameraLogLevel(int level);

}  // namespace roicalc

#endif  // ROICALC_CALCULATOR_CALL_H
