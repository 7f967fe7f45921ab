// The order in which several logs' output goes out when they are replayed at once (see
// replayJobs.cpp): each log's output, made on a worker, goes out whole and in the logs'
// order. No thread-local state; the members are taken under one lock.
#ifndef ROICALC_REPLAY_TURNS_H
#define ROICALC_REPLAY_TURNS_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "run.h"

namespace roicalc {

// A stretch of one log's output as it was made: text for stdout, a block (shown only
// while the limit over all the logs allows), or messages for stderr.
struct Piece {
    enum class Kind { Text, Block, Messages };
    Kind kind;
    std::string text;
};

// The order in which the logs' output goes out, and the run it goes to. A log that ends
// before its turn leaves the rest of its output here, and its worker goes on to the next
// log at once: waiting for the turn would leave a core idle behind a long log (four jobs
// on three cores gained what two did, and a long log first held back every short one
// after it). The logs whose output is kept so stay within a window after the turn.
class Turns {
public:
    // `window` logs from the turn on may be started (at least one).
    Turns(Run& run, uint64_t maxBlocks, size_t logs, size_t window);

    // The pieces log i has made so far: written at once while it is i's turn.
    void hand(size_t i, std::vector<Piece>& pieces);
    // Log i has ended (troubled: its trouble said in its messages): the rest of its
    // output is written now if its turn has come, else kept for its turn; then every
    // ended log whose turn comes is written in order. A troubled log stops the run once
    // its output is out. Never waits for another log.
    void finish(size_t i, std::vector<Piece>& pieces, bool troubled);
    // Waits until log i may start: within the window from the turn, or the run stopped.
    void waitForRoom(size_t i);

    bool stopped() const;
    uint64_t notShown(size_t i) const;
    const std::atomic<bool>* cancel() const { return &cancel_; }

private:
    void stop();
    void write(size_t i, std::vector<Piece>& pieces);

    Run& run_;
    const uint64_t maxBlocks_;
    const size_t window_;
    mutable std::mutex guard_;
    std::condition_variable turned_;
    size_t turn_ = 0;
    uint64_t shown_ = 0;
    std::vector<uint64_t> notShown_;
    std::vector<std::vector<Piece>> left_;  // an ended log's output, kept for its turn
    std::vector<bool> ended_, troubled_;
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_TURNS_H
