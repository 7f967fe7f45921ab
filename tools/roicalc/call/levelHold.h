// The camera log level a call of the calculator runs at. The calculator reads it from the
// camera log library's global, which is the process's: a call's level is set for the
// call and put back after it, and threads that want the same level hold it together
// while one that wants another waits (see calculatorCall.h).
//
// Thread-local state: the level this thread holds already (a LevelHold's), so that its
// calls at that level take nothing more.
#ifndef ROICALC_LEVEL_HOLD_H
#define ROICALC_LEVEL_HOLD_H

namespace roicalc {

// The camera log level the process started with: the camera log library's own, read
// before any call changed it (roicalc's default for --log-level).
int startingLogLevel();

// Holds the camera log level for this thread's calls while it lives, taken once: a
// thread that makes many calls at one level (a replay's worker) need not take it for each,
// and other threads at that level run beside it. While it lives, the thread makes calls
// at this level only (one at another would wait for this very hold).
class LevelHold {
public:
    explicit LevelHold(int level);
    ~LevelHold();
    LevelHold(const LevelHold&) = delete;
    LevelHold& operator=(const LevelHold&) = delete;

private:
    const int before_;
};

// The level this thread holds already (a LevelHold's), or INT_MIN for none.
extern thread_local int tHeldLevel;

// One call's level (the door's): held while it lives, unless this thread holds it already.
// The test is inline: a stream or a batch makes every call at the level it holds.
class CallLevel {
public:
    explicit CallLevel(int level) : own_(tHeldLevel != level) {
        if (own_) {
            take(level);
        }
    }
    ~CallLevel() {
        if (own_) {
            giveBack();
        }
    }
    CallLevel(const CallLevel&) = delete;
    CallLevel& operator=(const CallLevel&) = delete;

private:
    static void take(int level);
    static void giveBack();

    const bool own_;
};

// The calculator's own gate on its debug lines, asked at `level`.
bool debugLinesAt(int level);

}  // namespace roicalc

#endif  // ROICALC_LEVEL_HOLD_H
