// roicalc replay: checks a device's camera log against this build of the library, call
// by call. Every call of the calculator is rebuilt from its debug lines (its inputs, its
// steps and its result), run again here at debug level, and what this build writes is
// compared with what the device wrote, line by line (the file name and line numbers in
// the prefix may differ between builds; the method and the body may not).
#ifndef ROICALC_REPLAY_H
#define ROICALC_REPLAY_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lineReader.h"
#include "replayOptions.h"
#include "run.h"

namespace roicalc {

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
    // A named input (a file, stdin) has been read whole, its members or logs one by one:
    // what is left to say of them is said (how many more held no call).
    void endInput(const std::string& input);
    // The lines read so far, of every log.
    uint64_t linesRead() const;

    // For a replay of several logs at once (--jobs), each log's own Replay on a worker
    // thread, into a run of its own:
    //   handBlocks   its blocks go to `blocks` rather than to its output;
    //   cancelWith   it stops reading (as at trouble) once *cancel is set;
    //   quiet        no progress line on a terminal;
    //   onFlush      called where the output is flushed before waiting for more of a live
    //                log (after the run's own flush);
    //   absorb       the Replay that writes the summary adds a log's counts, with those of
    //                its blocks that were not shown for the limit over all the logs.
    void handBlocks(std::function<void(const std::string&)> blocks);
    void cancelWith(const std::atomic<bool>* cancel);
    void quiet();
    void onFlush(std::function<void()> hook);
    void absorb(const Replay& part, uint64_t blocksNotShown);

private:
    std::unique_ptr<ReplaySession> session_;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_H
