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
#include "run.h"

namespace roicalc {

struct ReplayOptions {
    bool json = false;   // one JSON object a call, then a summary object
    std::string svgDir;  // a picture of each inconsistent call (every call with all)
    bool all = false;
    std::string page;         // the explorer page, for a link to each inconsistent call
    uint64_t maxBlocks = 30;  // text blocks shown; the rest are counted
};

class ReplaySession;

// One replay over one or more logs: each call's verdict written to the run's output as it
// ends, then the summary; what it comes to is noted in the run.
class Replay {
public:
    Replay(const ReplayOptions& options, size_t files, Run& run);
    ~Replay();

    // Reads one log, the index-th of the run (from 1), from reader; false on trouble
    // (reported).
    bool file(const std::string& name, size_t index, LineReader& reader);
    // Writes the summary and notes the outcome: no call inconsistent (0), some are (1),
    // nothing to check (4: no call of the calculator, no call that could be checked, or
    // too many undecided); trouble (2) was noted where it happened.
    void finish();

private:
    std::unique_ptr<ReplaySession> session_;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_H
