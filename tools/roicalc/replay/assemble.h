// The assembler: the calculator's lines of a log, in the order they come, made into
// calls. Lines are put together by thread (pid and tid, as far as the form gives them),
// each taken only where it is the next line the call can write (next, below, knows the
// order of every method's lines); a line that cannot be ends the call in progress as
// incomplete. A line written twice (the same stamp and message again on its thread) is
// dropped. Markers and a clock that goes back (a joined capture) end the calls in
// progress; a crash and logd's chatty lines end those of the process they name. Each call, as it
// ends, goes to the sink with how it ended (call.h); what becomes of it is not the assembler's
// concern.
#ifndef ROICALC_REPLAY_ASSEMBLE_H
#define ROICALC_REPLAY_ASSEMBLE_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "call.h"
#include "logcatLine.h"

namespace roicalc {

// Lines the assembler passed over, and calls cut short inside the log.
struct LogTally {
    uint64_t skipped = 0;     // lines with the calculator's prefix but no line of its own
    uint64_t cutShort = 0;    // calls cut short inside the log: signs of lost lines
    uint64_t duplicates = 0;  // lines that repeat their thread's last line exactly, dropped
};

class Assembler {
public:
    using Sink = std::function<void(const std::string& file, Call& call, const CallEnd& end)>;
    explicit Assembler(Sink sink) : sink_(std::move(sink)) {}

    // A new file: a new capture, whose clock and buffers start again.
    void beginFile();
    // One line in a logcat form, numbered in its file.
    void line(const std::string& file, uint64_t number, const LogcatLine& logged);
    // A line that is not the calculator's but ends calls in progress.
    void event(const std::string& file, const LogEvent& e);
    // The file ends inside the calls still open: they end incomplete.
    void endFile(const std::string& file);
    // A line of the file that no form reads.
    void skip(uint64_t lines = 1) { tally_.skipped += lines; }
    const LogTally& tally() const { return tally_; }
    // Another log's tally, replayed apart (--jobs), added to this one's.
    void absorb(const LogTally& other) {
        tally_.skipped += other.skipped;
        tally_.cutShort += other.cutShort;
        tally_.duplicates += other.duplicates;
    }

private:
    using ThreadKey = std::pair<int64_t, int64_t>;  // pid, tid (-1 where the form gives none)

    using Open = std::map<ThreadKey, Call>;

    void start(const std::string& file, uint64_t number, const LogcatLine& logged,
               const LibraryLine& parsed);
    // A line into a call: its message, kind, number and values.
    void take(Call& call, uint64_t number, const LogcatLine& logged, const LibraryLine& parsed);
    // The room of ended calls, kept for the calls to come, so that a call's lines are
    // taken without allocating once a few calls have ended: a call's place among the open
    // ones with its vectors (fresh: a new call under key), its messages' strings.
    Open::node_type freshCall(const ThreadKey& key);
    void keep(Open::node_type node);
    // Ends the open calls of a process (pid -1: of every process) as incomplete, oldest first,
    // cut for `why` (a capture's end, the log's or where another is joined on, or an event).
    void endOpen(const std::string& file, int64_t pid, Cut why);
    // Another capture joined on: the open calls end with the first, and the second starts
    // as a log does.
    void join(const std::string& file);
    // A line whose stamp is not the last one's: a clock that goes back joins another capture.
    void newStamp(const std::string& file, std::string_view stamp);
    void open(const std::string& file, Open::node_type node);
    void close(Open::iterator it);
    void end(const std::string& file, Call& call, bool complete, bool rejected);
    // The forms of a log may change from line to line: a line that gives a thread id, one
    // that gives only the process, one that gives neither. Lines of one call in other forms
    // stand under other keys.
    static int granularity(const ThreadKey& key) { return key.second >= 0 ? 2 : key.first >= 0; }
    void noteForm(const ThreadKey& key) {
        const unsigned bit = 1u << granularity(key);
        if (key.first >= 0) {
            formsOf_[key.first] |= bit;
        }
        formsSeen_ |= bit;
    }
    // Whether the call's process has shown its lines in more than one form so far (a line
    // without a process may be any process's).
    bool formsChanged(const Call& call) const {
        if (call.pid < 0) {
            return (formsSeen_ & (formsSeen_ - 1)) != 0;
        }
        const auto it = formsOf_.find(call.pid);
        const unsigned forms = (it == formsOf_.end() ? 0u : it->second) | (formsSeen_ & 1u);
        return (forms & (forms - 1)) != 0;
    }
    // Whether a line repeats its thread's last line of the calculator exactly (stamp,
    // priority, message): a line written twice. Records the line as the thread's last.
    bool repeatsLast(const LogcatLine& logged);
    // Whether a line is dropped as a repeat of its thread's last (counted as a duplicate).
    bool droppedAsRepeat(const LogcatLine& logged, LineKind kind);

    Sink sink_;
    LogTally tally_;
    Open open_;
    using ByAge = std::map<uint64_t, ThreadKey>;
    ByAge openByAge_;  // the open calls by their order: oldest first
    std::vector<Open::node_type> spareCalls_;
    std::vector<ByAge::node_type> spareAges_;
    std::vector<std::string> spareMessages_;
    // Each thread's last line of the calculator: its stamp (time, pid, tid), priority and
    // message, the stamp and the message one after the other in a room that only grows.
    struct LastLine {
        std::string room;
        size_t stampSize = 0, messageSize = 0;
        char priority = 0;
    };
    std::map<ThreadKey, LastLine> lastLine_;
    // The buffers this capture has shown lines of: by their first line's marker, and main
    // (where the calculator writes) once a line of the calculator came.
    std::set<std::string> buffersSeen_;
    bool mainSeen_ = false;  // main is among them for a line of the calculator
    // The forms (granularities, a bit each) each process's lines came in, and all of them.
    std::map<int64_t, unsigned> formsOf_;
    unsigned formsSeen_ = 0;
    // Whether a call was cut short anywhere in the file, or lines came without their
    // call's start: the rest of that call may stand anywhere later without thread ids.
    bool anyCut_ = false;
    // The threads whose first call started in this capture: a call cut before that is
    // cut by the capture's start, one cut after it lost lines.
    std::set<ThreadKey> startedKeys_;
    LibraryLine parsed_;     // the line being read
    std::string lastStamp_;  // the last stamp read for its time
    double lastSeconds_ = 0;
    int lastClock_ = 0;  // the clock of the last stamp read (0: none yet)
    uint64_t order_ = 0;
};

}  // namespace roicalc

#endif  // ROICALC_REPLAY_ASSEMBLE_H
