// The order of several logs' output when they are replayed at once: whole, in the logs'
// order, whatever order they end in, and a worker never held back by a log still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "replayTurns.h"
#include "run.h"

namespace {

using roicalc::Piece;
using roicalc::Turns;

std::vector<Piece> text(const std::string& t) {
    return {Piece{Piece::Kind::Text, t}};
}

constexpr auto kLong = std::chrono::seconds(10);  // far beyond what any step takes

// A step run on a thread of its own, watched from the test's.
class Step {
public:
    template <class F>
    explicit Step(F f)
        : thread_([this, f] {
              f();
              done_.store(true);
          }) {}
    ~Step() { thread_.join(); }
    // Whether it has ended within `limit`.
    bool endsWithin(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done_.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done_.load();
    }
    // The same, or the test program ends here: a step that never ends holds objects the
    // test would destroy.
    void mustEndWithin(std::chrono::milliseconds limit, const char* what) {
        if (!endsWithin(limit)) {
            std::fprintf(stderr, "%s has not ended in %lld ms\n", what,
                         static_cast<long long>(limit.count()));
            std::_Exit(1);
        }
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(ReplayTurnsTest, ALaterLogEndsWithoutWaitingAndGoesOutAfterTheEarlierOnes) {
    if (std::getenv("ROI_UNDER_EMULATOR") != nullptr) {
        GTEST_SKIP() << "qemu-user starts no second thread";
    }
    std::string out;
    roicalc::Run run(&out);
    Turns turns(run, 100, 3, 8);
    // Log 1 ends while log 0 still runs: its worker is free at once (it waited for log 0
    // before, a core idle behind it).
    {
        Step ended([&] {
            std::vector<Piece> pieces = text("B");
            turns.finish(1, pieces, false);
        });
        ended.mustEndWithin(kLong, "log 1's finish while log 0 runs");
    }
    run.flush();
    EXPECT_EQ(out, "");
    std::vector<Piece> first = text("A1");
    turns.hand(0, first);
    run.flush();
    EXPECT_EQ(out, "A1");  // the log at its turn goes out as it is made
    std::vector<Piece> later = text("C");
    turns.hand(2, later);  // not its turn: kept by the log
    std::vector<Piece> rest = text("A2");
    turns.finish(0, rest, false);
    run.flush();
    EXPECT_EQ(out, "A1A2B");  // log 0's rest, then log 1's kept output
    turns.finish(2, later, false);
    run.flush();
    EXPECT_EQ(out, "A1A2BC");
    EXPECT_FALSE(turns.stopped());
}

TEST(ReplayTurnsTest, ATroubledLogStopsTheRunOnceItsOutputIsOut) {
    std::string out;
    roicalc::Run run(&out);
    Turns turns(run, 100, 3, 8);
    std::vector<Piece> c = text("C"), b = text("B"), a = text("A");
    turns.finish(2, c, false);
    turns.finish(1, b, true);
    EXPECT_FALSE(turns.stopped());  // not before the logs ahead of it are out
    EXPECT_FALSE(turns.cancel()->load());
    turns.finish(0, a, false);
    run.flush();
    EXPECT_EQ(out, "AB");
    EXPECT_TRUE(turns.stopped());
    EXPECT_TRUE(turns.cancel()->load());
    EXPECT_EQ(run.status(), roicalc::kTrouble);
}

TEST(ReplayTurnsTest, ALogBeyondTheWindowWaitsForTheTurnToMove) {
    if (std::getenv("ROI_UNDER_EMULATOR") != nullptr) {
        GTEST_SKIP() << "qemu-user starts no second thread";
    }
    std::string out;
    roicalc::Run run(&out);
    Turns turns(run, 100, 4, 2);
    turns.waitForRoom(0);
    turns.waitForRoom(1);  // both within the window: at once
    Step third([&] { turns.waitForRoom(2); });
    EXPECT_FALSE(third.endsWithin(std::chrono::milliseconds(50)));
    std::vector<Piece> a = text("A");
    turns.finish(0, a, false);
    third.mustEndWithin(kLong, "log 2's wait once the turn has moved");
}

TEST(ReplayTurnsTest, BlocksBeyondTheLimitAreCountedForTheirLog) {
    std::string out;
    roicalc::Run run(&out);
    Turns turns(run, 1, 2, 8);
    std::vector<Piece> second{{Piece::Kind::Block, "b1"}, {Piece::Kind::Block, "b2"}};
    std::vector<Piece> first{{Piece::Kind::Block, "a1"}};
    turns.finish(1, second, false);
    turns.finish(0, first, false);
    run.flush();
    EXPECT_EQ(out, "a1");
    EXPECT_EQ(turns.notShown(0), 0u);
    EXPECT_EQ(turns.notShown(1), 2u);
}

}  // namespace
