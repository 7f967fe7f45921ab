// The verifier: a call as the log holds it, turned into a verdict. The call's lines are
// rebuilt into the requests they allow (rebuild), each request is run here at debug level
// and its lines compared with the logged ones; a logged float stands for every float that
// prints alike, searched exhaustively where they are few, and a crop chain's shift by the
// runs along which it moves the rectangle alike. judge adds what the log around the call
// says (how it ended, whether its lines could be another call's). Nothing here reads a
// log or writes a report: a call value in, a verdict out.
#ifndef ROICALC_REPLAY_VERIFY_H
#define ROICALC_REPLAY_VERIFY_H

#include <optional>
#include <string_view>
#include <vector>

#include "call.h"

namespace roicalc {

// A logged call rebuilt as requests: its rectangle, the requests its lines allow before
// their floats are chosen (both directions where the log does not say which), and the
// printed floats to choose them from.
struct Rebuilt {
    __tagKelnRect rect{};
    std::vector<Request> shapes;
    std::string_view floatTexts[2];
    int floats = 0;
};

std::optional<Rebuilt> rebuild(const Call& call);

// The request with the floats chosen: a zoom's ratio, a crop chain's shift.
Request withFloats(const Request& shape, Conversion method, const float* f);

// The verdict on a call whose lines are all in the log: consistent, inconsistent (with
// the request that comes closest and the first line that differs), undecided (the search
// could not be exhaustive), or incomplete when its lines do not rebuild into a request.
Verdict verify(const Call& call);

// The verdict on the lines a call the log holds only part of holds, where they give its
// inputs: inconsistent where one is none that any candidate writes there.
Verdict verifyHeldLines(const Call& call);

// Whether the logged lines are the expected ones with some left out, in order.
bool linesLeftOut(const std::vector<std::string>& logged, const std::vector<std::string>& expected);

// The verdict on a call as it ended in the log (judge.cpp): rejected and incomplete calls as such;
// an inconsistent call ambiguous where the log cannot tell its lines from another call's.
Verdict judge(const Call& call, const CallEnd& end);

}  // namespace roicalc

#endif  // ROICALC_REPLAY_VERIFY_H
