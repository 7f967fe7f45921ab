#include <string>
#include <vector>

#include "libraryLines.h"
#include "verify.h"

// How a call ended, and whether its lines could be another call's, added to the verifier's
// verdict.
namespace roicalc {

namespace {

// A call the log holds only part of, whose inputs its lines give (a zoom's first line, a
// cover scale's first two, a crop chain's first two): inconsistent where a line it holds is
// none that any candidate writes there; else incomplete, as any cut call.
Verdict verifyHeld(const Call& call, Verdict cut) {
    if (call.orphan) {
        return cut;
    }
    Verdict v = verifyHeldLines(call);
    if (v.status != Status::Inconsistent) {
        return cut;  // its lines agree as far as they go, or too many floats to tell
    }
    v.reason = "the log holds only part of the call (" + cut.reason +
               "), and a line it holds is none this build writes there";
    return v;
}

// A call that ended rejected, or the log holds only part of.
Verdict judgeCut(const Call& call, const CallEnd& end) {
    Verdict v;
    v.status = end.rejected ? Status::Rejected : Status::Incomplete;
    if (end.rejected) {
        return v;
    }
    // A call that ended incomplete and was given no reason lost lines.
    v.cut = end.cut == Cut::None ? Cut::LinesMissing : end.cut;
    v.reason = cutReason(v.cut);
    return verifyHeld(call, v);
}

// An inconsistent call of a form without thread ids, made ambiguous where its lines may be
// another call's.
void takenForAnother(const Call& call, const CallEnd& end, Verdict& v) {
    // Without thread ids, lines of two calls of one process may be taken for one call:
    // where calls of the process overlapped, or where a line of another kind stands
    // in its place, which lines are whose cannot be told.
    // Once a call of the process was cut short or a call's lines came without its
    // start, its remaining lines may come at any later place: from there on, no call of
    // the process is certain.
    LibraryLine expected;
    const bool otherKind =
        v.difference < v.expected.size() && (v.difference >= call.kinds.size() ||
                                             !readLibraryLine(v.expected[v.difference], expected) ||
                                             expected.form->kind != call.kinds[v.difference]);
    // A cover scale's whole block (its origin, fit and result lines) where the chain's
    // nested step differs: another thread's cover scale writes the very same lines.
    const size_t d = v.difference;
    const bool scaleBlock = call.method == Conversion::Crop && d + 2 < call.kinds.size() &&
                            call.kinds[d] == LineKind::ScaleOrigin &&
                            call.kinds[d + 1] == LineKind::ScaleFit &&
                            call.kinds[d + 2] == LineKind::ScaleResult;
    if (end.overlapped || otherKind || scaleBlock) {
        v.status = Status::Ambiguous;
        v.reason = end.overlapped ? "calls of the process overlap (one was cut short, or lines "
                                    "came without their call's start), and the form gives no "
                                    "thread ids: which lines are whose cannot be told"
                   : otherKind    ? "a line of another kind stands where this build writes its "
                                    "line, and the form gives no thread ids: it may be another "
                                    "call's"
                                  : "a cover scale's lines stand where this build writes the "
                                    "chain's own step, and the form gives no thread ids: they "
                                    "may be another call's cover scale";
    }
}

}  // namespace

Verdict judge(const Call& call, const CallEnd& end) {
    Verdict v = end.complete && !end.rejected ? verify(call) : judgeCut(call, end);
    if (v.status == Status::Inconsistent && end.complete &&
        linesLeftOut(call.messages, v.expected)) {
        // The log lacks lines this build writes there (a nested cover scale's block, a
        // parameter line), and what it holds is the call's own: lines were lost, not
        // computed otherwise.
        v.status = Status::Incomplete;
        v.reason = "lines this build writes there are not in the log: they were lost";
        return v;
    }
    if (v.status == Status::Inconsistent && call.repeatedLines) {
        v.status = Status::Ambiguous;
        v.reason =
            "a line of the call came twice in a form without a time or a thread id, and was "
            "taken for a repeat: it may have been another call's";
    }
    if (v.status == Status::Inconsistent && end.formsChanged) {
        v.status = Status::Ambiguous;
        v.reason =
            "the log changes form among the call's lines: lines of the call may stand "
            "under another form, and another call's under this one";
    }
    if (v.status == Status::Inconsistent && call.tid < 0) {
        takenForAnother(call, end, v);
    }
    return v;
}

}  // namespace roicalc
