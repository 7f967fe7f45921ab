/*
 * Writes the output of logs replayed at once in the logs' order. Only the log at turn_ may write:
 * hand() passes on its pieces as they come, and finish() keeps an ended log's pieces and moves the
 * turn past each ended log in a row. One mutex guards this state; cancel_ is atomic so that
 * readers can poll it without the lock.
 */
#include "replayTurns.h"

#include <algorithm>
#include <cstdio>

namespace roicalc {

Turns::Turns(Run& run, uint64_t maxBlocks, size_t logs, size_t window)
    : run_(run),
      maxBlocks_(maxBlocks),
      window_(std::max<size_t>(window, 1)),
      notShown_(logs, 0),
      left_(logs),
      ended_(logs, false),
      troubled_(logs, false) {}

void Turns::hand(size_t i, std::vector<Piece>& pieces) {
    const std::lock_guard<std::mutex> lock(guard_);
    // Out of turn the pieces stay with the caller, who brings them again with the next hand() or
    // finish().
    if (turn_ == i) {
        write(i, pieces);
    }
}

void Turns::finish(size_t i, std::vector<Piece>& pieces, bool troubled) {
    const std::lock_guard<std::mutex> lock(guard_);
    left_[i] = std::move(pieces);
    pieces.clear();
    ended_[i] = true;
    troubled_[i] = troubled;
    // If logs 1 and 2 end first, nothing is written; when log 0 ends, all three go out here and
    // turn_ becomes 3.
    while (turn_ < ended_.size() && ended_[turn_]) {
        write(turn_, left_[turn_]);
        left_[turn_].shrink_to_fit();
        if (troubled_[turn_] && !stopped_) {
            run_.note(kTrouble);
            stop();
        }
        ++turn_;
    }
    turned_.notify_all();
}

void Turns::waitForRoom(size_t i) {
    std::unique_lock<std::mutex> lock(guard_);
    turned_.wait(lock, [&] { return i < turn_ + window_ || stopped_; });
}

bool Turns::stopped() const {
    const std::lock_guard<std::mutex> lock(guard_);
    return stopped_;
}

uint64_t Turns::notShown(size_t i) const {
    const std::lock_guard<std::mutex> lock(guard_);
    return notShown_[i];
}

void Turns::stop() {
    stopped_ = true;
    cancel_.store(true, std::memory_order_relaxed);
    turned_.notify_all();
}

// Under the lock: nothing more once the run is over.
void Turns::write(size_t i, std::vector<Piece>& pieces) {
    for (Piece& piece : pieces) {
        if (stopped_) {
            break;
        }
        switch (piece.kind) {
            case Piece::Kind::Block:
                // The limit spans all logs: with 30 allowed and 28 shown, a log of 5 blocks shows
                // 2 and counts 3 in notShown_.
                if (shown_ >= maxBlocks_) {
                    ++notShown_[i];
                    break;
                }
                ++shown_;
                run_.out().append(piece.text);
                break;
            case Piece::Kind::Text:
                run_.out().append(piece.text);
                break;
            case Piece::Kind::Messages:
                // What went to stdout before them goes out first.
                if (run_.flush()) {
                    std::fwrite(piece.text.data(), 1, piece.text.size(), stderr);
                }
                break;
        }
        if (!run_.writing()) {
            stop();
        }
    }
    pieces.clear();
}

}  // namespace roicalc
