#include "levelHold.h"

#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "roiCalculator.h"
#include "roiLog.h"

namespace roicalc {
namespace {

int cameraLogLevel() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

void setCameraLogLevel(int level) {
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}

// The camera log level is the process's: a call's level is held while the call runs.
// Threads that want the same level hold it together; one that wants another waits until
// the level is free, and the last holder puts back the level in force before the first.
// Threads are let in in the order they came (a ticket each), so that a thread that calls
// again and again at one level cannot keep out one that waits for another.
class LevelQueue {
public:
    void hold(int level) {
        startingLogLevel();  // read before the first hold sets another
        std::unique_lock<std::mutex> lock(guard_);
        const uint64_t ticket = nextTicket_++;
        free_.wait(lock, [&] { return ticket == admitted_ && (holders_ == 0 || held_ == level); });
        ++admitted_;
        if (holders_++ == 0) {
            before_ = cameraLogLevel();
            held_ = level;
            setCameraLogLevel(level);
        }
        free_.notify_all();  // the next ticket may be for this level too
    }
    void release() {
        const std::lock_guard<std::mutex> lock(guard_);
        if (--holders_ == 0) {
            setCameraLogLevel(before_);
            free_.notify_all();
        }
    }

private:
    std::mutex guard_;
    std::condition_variable free_;
    uint64_t nextTicket_ = 0;
    uint64_t admitted_ = 0;
    int holders_ = 0;
    int held_ = 0;
    int before_ = 0;
};

LevelQueue& levelQueue() {
    static LevelQueue queue;
    return queue;
}

}  // namespace

thread_local int tHeldLevel = INT_MIN;

int startingLogLevel() {
    static const int starting = cameraLogLevel();
    return starting;
}

LevelHold::LevelHold(int level) : before_(tHeldLevel) {
    levelQueue().hold(level);
    tHeldLevel = level;
}

LevelHold::~LevelHold() {
    tHeldLevel = before_;
    levelQueue().release();
}

void CallLevel::take(int level) {
    levelQueue().hold(level);
}

void CallLevel::giveBack() {
    levelQueue().release();
}

bool debugLinesAt(int level) {
    const CallLevel held(level);
    return roiDebugLogEnabled();
}

}  // namespace roicalc
