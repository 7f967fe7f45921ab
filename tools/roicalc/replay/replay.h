// roicalc replay: checks a device's camera log against this build of the library, call
// by call. Every call of the calculator is rebuilt from its debug lines (its inputs, its
// steps and its result), run again here at debug level, and what this build writes is
// compared with what the device wrote, line by line (the file name and line numbers in
// the prefix may differ between builds; the method and the body may not).
#ifndef ROICALC_REPLAY_H
#define ROICALC_REPLAY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lineReader.h"
#include "output.h"

namespace roicalc {

struct ReplayOptions {
    bool json = false;   // one JSON object a call, then a summary object
    std::string svgDir;  // a picture of each inconsistent call (every call with all)
    bool all = false;
    std::string page;         // the explorer page, for a link to each inconsistent call
    uint64_t maxBlocks = 30;  // text blocks shown; the rest are counted
};

class ReplaySession;

// One run over one or more logs: each call's verdict written to out as it ends, then the
// summary.
class Replay {
public:
    Replay(const ReplayOptions& options, size_t files, Output& out);
    ~Replay();

    // Reads one log, the index-th of the run (from 1), from reader; false on trouble
    // (reported).
    bool file(const std::string& name, size_t index, LineReader& reader);
    // Writes the summary; returns the exit status: 0 no call inconsistent, 1 some are,
    // 2 trouble, 4 nothing to check (no call of the calculator, no call that could be
    // checked, or too many undecided).
    int finish();

private:
    std::unique_ptr<ReplaySession> session_;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_H
