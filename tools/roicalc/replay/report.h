// The reporter: every verdict counted, written as it comes (a JSON object a call, or a
// block for each call that needs a look, up to --max-blocks), drawn where pictures are
// asked for, and summed up at the end with the digest of first differences and the exit
// status. It writes only to the run's output and the picture folder.
#ifndef ROICALC_REPLAY_REPORT_H
#define ROICALC_REPLAY_REPORT_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "assemble.h"
#include "call.h"
#include "jsonWriter.h"
#include "replayOptions.h"
#include "run.h"

namespace roicalc {

class Reporter {
public:
    Reporter(const ReplayOptions& options, size_t files, Run& run)
        : options_(options), files_(files), run_(run), out_(run.out()) {}

    // The index-th file of the run (from 1) begins: its pictures are named after it.
    void beginFile(size_t index) { fileIndex_ = index; }
    // One call's verdict: counted, reported and drawn.
    void add(const std::string& file, const Call& call, const Verdict& verdict);
    uint64_t calls() const { return counts_.calls; }
    // The run is in trouble (a write failed, said once).
    bool trouble() { return run_.troubled() || !run_.writing(); }
    // Writes the summary, and notes in the run what the replay came to.
    void finish(const LogTally& tally);

    // A replay of several logs at once (--jobs): each log's reporter hands its blocks to
    // `blocks` instead of writing them, so that the blocks shown over all the logs can be
    // chosen in the logs' order; absorb adds a log's counts to the reporter that writes the
    // summary, with the blocks of it that were not shown for the limit over all.
    void handBlocks(std::function<void(const std::string&)> blocks) { blocks_ = std::move(blocks); }
    void absorb(const Reporter& part, uint64_t blocksNotShown);

private:
    struct Counts {
        uint64_t calls = 0, consistent = 0, inconsistent = 0, undecided = 0, ambiguous = 0,
                 incomplete = 0, rejected = 0;
        uint64_t incompleteAtEnds = 0;  // of the incomplete, those cut where a capture ends
        uint64_t blocksShown = 0, blocksLeft = 0;
        uint64_t picturesUnwritten = 0;  // said each, and trouble at the end
        // Inconsistent calls by method and the kind of the line where they first differ.
        std::map<std::pair<std::string, std::string>, uint64_t> digest;
        std::map<std::pair<std::string, std::string>, const char*> readings;
    };

    void count(Status status);
    std::string summaryJson(const LogTally& tally) const;
    std::string summaryText(const LogTally& tally) const;
    void noteOutcome(const LogTally& tally);
    void report(const std::string& file, const Call& call, Status status, const Verdict* v);
    void linesOf(JsonWriter& json, const Call& call, const Verdict* v, Status status);
    void block(const std::string& file, const Call& call, Status status, const Verdict* v);
    void picture(const std::string& file, const Call& call, Status status, const Verdict* v);
    // The file name of a call's picture, never one given before in the run.
    std::string pictureName(const std::string& file, const Call& call);

    const ReplayOptions& options_;
    const size_t files_;
    size_t fileIndex_ = 0;
    Run& run_;
    Output& out_;
    Counts counts_;
    std::set<std::string> picturesNamed_;
    std::function<void(const std::string&)> blocks_;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_REPORT_H
