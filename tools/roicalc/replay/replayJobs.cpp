/*
 * Replays several logs at once, each on a worker thread into strings of its own, and adds their
 * counts up on the calling thread. Workers draw log indexes from one atomic counter; each log's
 * output becomes a list of pieces that Turns writes in the logs' order. A job outlives its log,
 * because its Replay's counts are absorbed only after the workers are joined. A stopped run ends
 * without a summary.
 */
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "calculatorCall.h"
#include "logInput.h"
#include "message.h"
#include "quote.h"
#include "replayTurns.h"

namespace roicalc {
namespace {

// One log replayed on a worker into an output of its own, handed on in pieces.
class LogJob {
public:
    LogJob(const ReplayOptions& options, size_t logs, const std::atomic<bool>* cancel)
        : maxExpanded_(options.maxExpanded),
          run_(&out_),
          replay_(std::make_unique<Replay>(options, logs, run_)) {
        replay_->quiet();
        replay_->cancelWith(cancel);
        // What was made before the block is drained first, so that it keeps its place ahead of the
        // block.
        replay_->handBlocks([this](const std::string& block) {
            drain();
            pieces_.push_back({Piece::Kind::Block, block});
        });
    }

    // Replays the index-th log (from 0) named `name`, handing its pieces to turns.
    void run(const std::string& name, size_t index, Turns& turns) {
        {
            const MessageCapture capture(messages_);
            // A live log would otherwise show nothing until its end. Before this log's turn,
            // hand() leaves pieces_ as it is, and they go out later.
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
            // A log that failed or was cancelled also ends the visit, and its trouble is already
            // said: only a failure to open is left to report here.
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

    // The order of these members matters: run_ holds the address of out_, and replay_ refers to
    // run_, so each must be built after, and destroyed before, what it uses.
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
    // The affinity mask counts the cores this process may run on, which can be fewer than the
    // machine has. hardware_concurrency() may return 0, hence the floor of one.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void runReplayJobs(const std::vector<std::string>& names, const ReplayOptions& options, Run& run) {
    const size_t workers = std::min<size_t>(replayJobs(options), names.size());
    // Up to four logs a worker ahead of the one whose output goes out.
    Turns turns(run, options.maxBlocks, names.size(), 4 * workers);
    std::vector<std::unique_ptr<LogJob>> jobs(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Every call of a worker is at debug level: held once for all of them.
        const LevelHold level(kDebugLevel);
        // Indexes are taken in rising order, so the log whose turn it is has already been taken
        // and a worker waiting for room cannot hold it up. With 3 workers the window is 12: log 12
        // starts once log 0 is out.
        for (size_t i = next++; i < names.size(); i = next++) {
            turns.waitForRoom(i);
            if (turns.cancel()->load()) {
                break;
            }
            jobs[i] = std::make_unique<LogJob>(options, names.size(), turns.cancel());
            jobs[i]->run(names[i], i, turns);
        }
    };
    std::vector<std::thread> threads;
    for (size_t k = 0; k < workers; ++k) {
        threads.emplace_back(work);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Workers that broke off leave null entries in jobs, so the loop below may run only when
    // nothing stopped the run.
    if (turns.stopped()) {
        run.flush();
        return;
    }
    // This Replay reads no log: it gathers the counts and writes the one summary into the caller's
    // run.
    Replay replay(options, names.size(), run);
    for (size_t i = 0; i < names.size(); ++i) {
        replay.absorb(jobs[i]->replay(), turns.notShown(i));
    }
    replay.finish();
}

}  // namespace roicalc
