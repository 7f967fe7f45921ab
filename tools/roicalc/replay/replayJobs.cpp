#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "calculatorCall.h"
#include "logInput.h"
#include "message.h"
#include "quote.h"

namespace roicalc {
namespace {

// A stretch of one log's output as it was made: text for stdout, a block (shown only
// while the limit over all the logs allows), or messages for stderr.
struct Piece {
    enum class Kind { Text, Block, Messages };
    Kind kind;
    std::string text;
};

// The order in which the logs' output goes out, and the run it goes to.
class Turns {
public:
    Turns(Run& run, uint64_t maxBlocks, size_t logs)
        : run_(run), maxBlocks_(maxBlocks), notShown_(logs, 0) {}

    // The pieces log i has made so far: written at once while it is i's turn.
    void hand(size_t i, std::vector<Piece>& pieces) {
        const std::lock_guard<std::mutex> lock(guard_);
        if (turn_ == i) {
            write(i, pieces);
        }
    }
    // Log i has ended: waits for its turn, writes the rest of its output, passes the turn.
    void finish(size_t i, std::vector<Piece>& pieces, bool troubled) {
        std::unique_lock<std::mutex> lock(guard_);
        turned_.wait(lock, [&] { return turn_ == i || stopped_; });
        write(i, pieces);
        if (troubled && !stopped_) {
            run_.note(kTrouble);  // said in its messages
            stop();
        }
        turn_ = std::max(turn_, i + 1);
        turned_.notify_all();
    }
    bool stopped() const { return stopped_; }
    uint64_t notShown(size_t i) const { return notShown_[i]; }
    const std::atomic<bool>* cancel() const { return &cancel_; }

private:
    void stop() {
        stopped_ = true;
        cancel_.store(true, std::memory_order_relaxed);
        turned_.notify_all();
    }
    // Under the lock: nothing more once the run is over.
    void write(size_t i, std::vector<Piece>& pieces) {
        for (Piece& piece : pieces) {
            if (stopped_) {
                break;
            }
            switch (piece.kind) {
                case Piece::Kind::Block:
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

    Run& run_;
    const uint64_t maxBlocks_;
    std::mutex guard_;
    std::condition_variable turned_;
    size_t turn_ = 0;
    uint64_t shown_ = 0;
    std::vector<uint64_t> notShown_;
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
};

// One log replayed on a worker into an output of its own, handed on in pieces.
class LogJob {
public:
    LogJob(const ReplayOptions& options, size_t logs, const std::atomic<bool>* cancel)
        : maxExpanded_(options.maxExpanded),
          run_(&out_),
          replay_(std::make_unique<Replay>(options, logs, run_)) {
        replay_->quiet();
        replay_->cancelWith(cancel);
        replay_->handBlocks([this](const std::string& block) {
            drain();
            pieces_.push_back({Piece::Kind::Block, block});
        });
    }

    // Replays the index-th log (from 0) named `name`, handing its pieces to turns.
    void run(const std::string& name, size_t index, Turns& turns) {
        {
            const MessageCapture capture(messages_);
            replay_->onFlush([&] {
                drain();
                turns.hand(index, pieces_);
            });
            std::string error;
            bool troubled = false;
            const LogVisitor each = [&](const std::string& log, LineReader::Source source,
                                        int pollFd) {
                LineReader reader(std::move(source), pollFd);
                troubled = !replay_->file(log, index + 1, reader);
                return !troubled;
            };
            const bool opened = openLogs(name, each, error, maxExpanded_);
            replay_->endInput(inputName(name));
            if (!opened && !troubled && !turns.cancel()->load()) {
                run_.trouble("cannot open " + displayName(name) + ": " + error);
            }
        }
        drain();
        turns.finish(index, pieces_, run_.troubled());
    }
    const Replay& replay() const { return *replay_; }

private:
    void drain() {
        run_.out().flush();
        if (!out_.empty()) {
            pieces_.push_back({Piece::Kind::Text, std::move(out_)});
            out_.clear();
        }
        if (!messages_.empty()) {
            pieces_.push_back({Piece::Kind::Messages, std::move(messages_)});
            messages_.clear();
        }
    }

    const uint64_t maxExpanded_;
    std::string out_, messages_;
    Run run_;
    std::unique_ptr<Replay> replay_;
    std::vector<Piece> pieces_;
};

}  // namespace

bool allRegularFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        struct stat st {};
        if (name == "-" || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
    }
    return true;
}

unsigned replayJobs(const ReplayOptions& options) {
    if (options.jobs > 0) {
        return options.jobs;
    }
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void runReplayJobs(const std::vector<std::string>& names, const ReplayOptions& options, Run& run) {
    Turns turns(run, options.maxBlocks, names.size());
    std::vector<std::unique_ptr<LogJob>> jobs(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Every call of a worker is at debug level: held once for all of them.
        const LevelHold level(kDebugLevel);
        for (size_t i = next++; i < names.size() && !turns.cancel()->load(); i = next++) {
            jobs[i] = std::make_unique<LogJob>(options, names.size(), turns.cancel());
            jobs[i]->run(names[i], i, turns);
        }
    };
    const size_t workers = std::min<size_t>(replayJobs(options), names.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < workers; ++k) {
        threads.emplace_back(work);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    if (turns.stopped()) {
        run.flush();
        return;
    }
    Replay replay(options, names.size(), run);
    for (size_t i = 0; i < names.size(); ++i) {
        replay.absorb(jobs[i]->replay(), turns.notShown(i));
    }
    replay.finish();
}

}  // namespace roicalc
