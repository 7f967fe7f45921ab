// A call of the calculator as a device's log holds it, how it ended there, and the
// verdict on it: the values that replay's rooms hand one another. The assembler
// (assemble.h) makes calls of a log's lines, the verifier (verify.h) gives each its
// verdict, and the reporter (report.h) counts, writes and draws them; replay.cpp joins
// them. None of these values knows about files or output.
#ifndef ROICALC_REPLAY_CALL_H
#define ROICALC_REPLAY_CALL_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libraryLines.h"
#include "request.h"

namespace roicalc {

enum class Status { Consistent, Inconsistent, Undecided, Ambiguous, Incomplete, Rejected };

inline const char* statusName(Status s) {
    switch (s) {
        case Status::Consistent:
            return "consistent";
        case Status::Inconsistent:
            return "inconsistent";
        case Status::Undecided:
            return "undecided";
        case Status::Ambiguous:
            return "ambiguous";
        case Status::Incomplete:
            return "incomplete";
        case Status::Rejected:
            return "rejected";
    }
    return "";
}

// How far a crop chain's lines have come. The chain runs two cover scales, each a
// nested call of three lines, and writes a step line after each; a step whose scale is
// skipped (same sizes) writes its step line alone, and the last step's scale writes
// nothing for the all-zero rectangle.
enum class Nested { None, OriginRead, FitRead, Ended };
enum class Step { None, First, Last };
enum class Direction { Unknown, Into, Out };

// Why the log holds only part of a call: where it was cut, as the assembler saw it.
enum class Cut {
    None,          // the call is whole
    CaptureStart,  // the capture starts inside it: the first lines of its thread there
    CaptureEnd,    // the capture ends inside it: the log's end, or another capture joined on
    Crash,         // its process died (a fatal signal, FATAL EXCEPTION, a tombstone)
    Chatty,        // logd's chatty line: lines of its process are gone
    LinesMissing,  // a line of it is missing: another call or line came in its place
};

// What the JSON's reason and the block say of a cut call.
inline const char* cutReason(Cut c) {
    switch (c) {
        case Cut::None:
            return "";
        case Cut::CaptureStart:
            return "the capture starts inside the call";
        case Cut::CaptureEnd:
            return "the capture ends inside the call";
        case Cut::Crash:
            return "its process died inside the call";
        case Cut::Chatty:
            return "logd's chatty line says lines of its process are gone";
        case Cut::LinesMissing:
            return "lines of the call are missing: another call, or a line of another kind, "
                   "came where this build writes its next line";
    }
    return "";
}

// Whether a cut is one of a capture's ends: no sign of lines lost inside the log.
inline bool atCaptureEnds(Cut c) {
    return c == Cut::CaptureStart || c == Cut::CaptureEnd;
}

struct Call {
    Conversion method = Conversion::Zoom;
    uint64_t firstLine = 0;
    uint64_t order = 0;
    int64_t pid = -1, tid = -1;
    std::vector<std::string> messages;
    std::vector<LineKind> kinds;
    std::vector<uint64_t> lineNumbers;
    // Each line's values as read, beside messages; where it is not as long as messages (a
    // call made otherwise), the verifier reads the lines afresh.
    std::vector<LineValues> values;
    bool orphan = false;  // its first lines are not in the log
    // Where it was cut, once it was (the first reason seen stays).
    Cut cut = Cut::None;
    // A line of it came twice in a form without a time or a thread id, and the repeat was
    // dropped: a repeat cannot be told from a line written again.
    bool repeatedLines = false;
    // A crop chain's progress.
    Nested nested = Nested::None;
    Step step = Step::None;
    Direction direction = Direction::Unknown;
};

// Whether a line is one that a call starts with (a crop chain refused at a level without
// debug lines writes its error line alone).
inline bool isStart(LineKind k) {
    return k == LineKind::ZoomOrigin || k == LineKind::ScaleOrigin || k == LineKind::CropOrigin ||
           k == LineKind::CropRejected;
}

// Whether a line is the one that ends a call of the method (its result line).
inline bool endsCall(Conversion m, LineKind k) {
    return (m == Conversion::Zoom && k == LineKind::ZoomResult) ||
           (m == Conversion::Scale && k == LineKind::ScaleResult) ||
           (m == Conversion::Crop && k == LineKind::CropResult);
}

// How a call ended in the log, and what the log around it says of its lines.
struct CallEnd {
    bool complete = false;  // its first and last lines are there, none between missing
    bool rejected = false;  // it ended with the crop chain's error line
    // Its process's lines came in more than one form (with and without thread ids).
    bool formsChanged = false;
    // Calls of the file were cut short, or lines came without their call's start, before
    // it ended: without thread ids, its lines may be another call's.
    bool overlapped = false;
    // Where an incomplete call was cut.
    Cut cut = Cut::None;
};

struct Verdict {
    Status status = Status::Incomplete;
    bool partial = false;
    std::optional<Request> request;  // the request that reproduces the call, or comes closest
    __tagKelnRect rect{};            // its rectangle
    size_t difference = 0;           // the first line that differs (inconsistent)
    std::vector<std::string> expected;
    double candidates = 0;  // the floats the call's printed values stand for (undecided)
    std::string reason;     // why the call is undecided or ambiguous, or where it was cut
    Cut cut = Cut::None;    // where an incomplete call was cut
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_CALL_H
