#include "assemble.h"

#include <algorithm>
#include <vector>

#include "bytes.h"
#include "libraryLines.h"
#include "logStamp.h"

namespace roicalc {
namespace {

// A call of more lines than any call writes is no call.
constexpr size_t kMostLines = 16;
// Open calls kept at once; beyond, the oldest is given up as incomplete.
constexpr size_t kMostOpen = 4096;
// Ended calls whose room is kept, and their messages' strings.
constexpr size_t kSpareCalls = 64;
constexpr size_t kSpareMessages = 1024;

// What a line does to the open call of its thread.
enum class Fit {
    Takes,         // it is the call's next line
    Ends,          // it is the call's last line
    EndsRejected,  // the crop chain's error line: the call ends, rejected
    NotOfThisCall  // another call starts, or the call's lines are missing
};

// A crop chain's step line, its result, or the start of its next nested scale, where no
// nested scale is under way.
Fit stepLine(Call& c, LineKind k) {
    const bool nestedEnded = c.nested == Nested::Ended;
    switch (k) {
        case LineKind::ScaleOrigin:
            if (nestedEnded || c.step == Step::Last) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::OriginRead;
            return Fit::Takes;
        case LineKind::CropIntoBase:
        case LineKind::CropOutRegion:
            // The first step always scales a rectangle that is not all zero: its call
            // writes its lines.
            if (c.step != Step::None || !nestedEnded) {
                return Fit::NotOfThisCall;
            }
            c.direction = k == LineKind::CropIntoBase ? Direction::Into : Direction::Out;
            c.step = Step::First;
            c.nested = Nested::None;
            return Fit::Takes;
        case LineKind::CropIntoDst:
        case LineKind::CropOutDst: {
            // The last step's call writes nothing when it is handed the all-zero rectangle.
            const Direction direction =
                k == LineKind::CropIntoDst ? Direction::Into : Direction::Out;
            if (c.step == Step::Last ||
                (c.direction != Direction::Unknown && c.direction != direction)) {
                return Fit::NotOfThisCall;
            }
            c.direction = direction;
            c.step = Step::Last;
            c.nested = Nested::None;
            return Fit::Takes;
        }
        case LineKind::CropResult:
            return nestedEnded ? Fit::NotOfThisCall : Fit::Ends;
        default:
            return Fit::NotOfThisCall;
    }
}

// A crop chain's next line: the parameters after its origin, a nested scale's lines in
// their order, then a step line, the chain's result, or the next nested scale.
Fit nextOfCrop(Call& c, LineKind k) {
    if (c.kinds.size() == 1) {
        return k == LineKind::CropRejected ? Fit::EndsRejected
               : k == LineKind::CropParams ? Fit::Takes
                                           : Fit::NotOfThisCall;
    }
    switch (c.nested) {
        case Nested::OriginRead:
            if (k != LineKind::ScaleFit) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::FitRead;
            return Fit::Takes;
        case Nested::FitRead:
            if (k != LineKind::ScaleResult) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::Ended;
            return Fit::Takes;
        case Nested::None:
        case Nested::Ended:
            break;
    }
    return stepLine(c, k);
}

// Whether the next line of a call is this one.
Fit next(Call& c, LineKind k) {
    const size_t n = c.kinds.size();
    if (n >= kMostLines) {
        return Fit::NotOfThisCall;
    }
    if (c.orphan) {
        // Lines of a call whose start is missing: taken until one starts another call.
        if (isStart(k) && !(c.method == Conversion::Crop && k == LineKind::ScaleOrigin)) {
            return Fit::NotOfThisCall;
        }
        return endsCall(c.method, k) ? Fit::Ends : Fit::Takes;
    }
    switch (c.method) {
        case Conversion::Check:
            return Fit::NotOfThisCall;  // writes no line
        case Conversion::Zoom:
            return k == LineKind::ZoomResult ? Fit::Ends : Fit::NotOfThisCall;
        case Conversion::Scale:
            if (n == 1) {
                return k == LineKind::ScaleFit ? Fit::Takes : Fit::NotOfThisCall;
            }
            return k == LineKind::ScaleResult ? Fit::Ends : Fit::NotOfThisCall;
        case Conversion::Crop:
            break;
    }
    return nextOfCrop(c, k);
}

}  // namespace

void Assembler::beginFile() {
    lastClock_ = 0;  // a new file is a new capture
    buffersSeen_.clear();
    mainSeen_ = false;
    lastStamp_.clear();
}

void Assembler::endFile(const std::string& file) {
    endOpen(file, -1, Cut::CaptureEnd);
    formsOf_.clear();
    formsSeen_ = 0;
    anyCut_ = false;
    startedKeys_.clear();
    lastLine_.clear();
}

void Assembler::join(const std::string& file) {
    endOpen(file, -1, Cut::CaptureEnd);
    startedKeys_.clear();
    lastLine_.clear();
}

bool Assembler::repeatsLast(const LogcatLine& logged) {
    const ThreadKey key{logged.pid, logged.tid};
    auto it = lastLine_.find(key);
    if (it == lastLine_.end()) {
        if (lastLine_.size() >= kMostOpen) {
            lastLine_.clear();  // bounded: a repeat across that many threads goes uncaught
        }
        it = lastLine_.emplace(key, LastLine{}).first;
    }
    LastLine& last = it->second;
    const std::string_view stamp = logged.stamp, message = logged.message;
    if (last.priority == logged.priority && last.stampSize == stamp.size() &&
        last.messageSize == message.size() &&
        sameBytes(last.room.data(), stamp.data(), stamp.size()) &&
        sameBytes(last.room.data() + stamp.size(), message.data(), message.size())) {
        return true;
    }
    // Copied into the room as it is: no allocation a line once it has grown.
    if (last.room.size() < stamp.size() + message.size()) {
        last.room.resize(stamp.size() + message.size());
    }
    std::copy_n(stamp.data(), stamp.size(), last.room.data());
    std::copy_n(message.data(), message.size(), last.room.data() + stamp.size());
    last.stampSize = stamp.size();
    last.messageSize = message.size();
    last.priority = logged.priority;
    return false;
}

bool Assembler::droppedAsRepeat(const LogcatLine& logged, LineKind kind) {
    if (!repeatsLast(logged)) {
        return false;
    }
    // The thread's last line again, stamp and all: a capture tool that tees, or two
    // buffers' dumps together. No call writes a line twice in a row, except the crop chain's
    // error line standing alone for each rejected call. Without a time, or without a thread
    // id (two threads of one process may write the same line in the same millisecond), a
    // repeat cannot be told from a line written again: the error line stays, and a call
    // that lost a repeat may have lost another call's line.
    const bool mayBeReal = logged.stamp.empty() || logged.tid < 0;
    if (mayBeReal && kind == LineKind::CropRejected) {
        return false;
    }
    ++tally_.duplicates;
    const auto current = open_.find({logged.pid, logged.tid});
    if (mayBeReal && current != open_.end()) {
        current->second.repeatedLines = true;
    }
    return true;
}

void Assembler::open(const std::string& file, Open::node_type node) {
    if (open_.size() >= kMostOpen) {
        // The oldest open call is given up as incomplete.
        anyCut_ = true;
        const auto oldest = openByAge_.begin();
        auto it = open_.find(oldest->second);
        end(file, it->second, false, false);
        close(it);
    }
    if (spareAges_.empty()) {
        openByAge_.emplace(node.mapped().order, node.key());
    } else {
        ByAge::node_type age = std::move(spareAges_.back());
        spareAges_.pop_back();
        age.key() = node.mapped().order;
        age.mapped() = node.key();
        openByAge_.insert(std::move(age));
    }
    open_.insert(std::move(node));
}

void Assembler::close(Open::iterator it) {
    ByAge::node_type age = openByAge_.extract(it->second.order);
    if (spareAges_.size() < kSpareCalls) {
        spareAges_.push_back(std::move(age));
    }
    keep(open_.extract(it));
}

Assembler::Open::node_type Assembler::freshCall(const ThreadKey& key) {
    Open::node_type node;
    if (spareCalls_.empty()) {
        // A node made by the map, taken out again (the key is not among the open ones).
        node = open_.extract(open_.try_emplace(key).first);
    } else {
        node = std::move(spareCalls_.back());
        spareCalls_.pop_back();
        node.key() = key;
    }
    // A call as new, in the room of the vectors an ended one used.
    Call& call = node.mapped();
    Call fresh;
    fresh.messages.swap(call.messages);
    fresh.kinds.swap(call.kinds);
    fresh.lineNumbers.swap(call.lineNumbers);
    fresh.values.swap(call.values);
    call = std::move(fresh);
    for (std::string& message : call.messages) {
        if (spareMessages_.size() < kSpareMessages) {
            spareMessages_.push_back(std::move(message));
        }
    }
    call.messages.clear();
    call.kinds.clear();
    call.lineNumbers.clear();
    call.values.clear();
    return node;
}

void Assembler::keep(Open::node_type node) {
    if (spareCalls_.size() < kSpareCalls) {
        spareCalls_.push_back(std::move(node));
    }
}

void Assembler::take(Call& call, uint64_t number, const LogcatLine& logged,
                     const LibraryLine& parsed) {
    if (spareMessages_.empty()) {
        call.messages.emplace_back(logged.message);
    } else {
        call.messages.push_back(std::move(spareMessages_.back()));
        spareMessages_.pop_back();
        // Appended to its cleared text: a plain copy where the room suffices.
        call.messages.back().clear();
        call.messages.back().append(logged.message);
    }
    call.kinds.push_back(parsed.form->kind);
    call.lineNumbers.push_back(number);
    call.values.emplace_back(parsed, logged.message);
}

void Assembler::start(const std::string& file, uint64_t number, const LogcatLine& logged,
                      const LibraryLine& parsed) {
    const LineTemplate& form = *parsed.form;
    const ThreadKey key{logged.pid, logged.tid};
    Open::node_type node = freshCall(key);
    Call& call = node.mapped();
    call.method = form.method;
    call.firstLine = number;
    call.order = order_++;
    call.pid = logged.pid;
    call.tid = logged.tid;
    // Room for the longest call (a crop chain's eleven lines), so that its lines are
    // added without growing the vectors.
    constexpr size_t kMostLines = 11;
    call.messages.reserve(kMostLines);
    call.kinds.reserve(kMostLines);
    call.lineNumbers.reserve(kMostLines);
    call.values.reserve(kMostLines);
    take(call, number, logged, parsed);
    if (form.kind == LineKind::CropRejected) {
        // At a level that keeps the debug lines off, the error line stands alone.
        end(file, call, true, true);
        keep(std::move(node));
        return;
    }
    call.orphan = !isStart(form.kind);
    if (call.orphan) {
        anyCut_ = true;
        const bool started = startedKeys_.count(key) > 0;
        if (started && key.second < 0) {
            // Without thread ids, a line that fits no open call after the process's first
            // start is another thread's, its call cut already, or a lost start's: it makes
            // no call of its own, so that no more calls are counted than calls started.
            ++tally_.skipped;
            keep(std::move(node));
            return;
        }
        if (started) {
            ++tally_.cutShort;  // lines lost after the thread's first call started
            call.cut = Cut::LinesMissing;
        } else {
            call.cut = Cut::CaptureStart;
        }
    } else {
        startedKeys_.insert(key);
    }
    const bool last =
        call.orphan && (form.kind == LineKind::ZoomResult || form.kind == LineKind::CropResult);
    if (last) {
        end(file, call, false, false);
        keep(std::move(node));
        return;
    }
    open(file, std::move(node));
}

void Assembler::newStamp(const std::string& file, std::string_view stamp) {
    // A clock that goes back by more than a second: another capture joined on.
    lastStamp_.assign(stamp);
    double seconds = 0;
    int clock = 0;
    if (stampSeconds(stamp, seconds, clock)) {
        if (clock == lastClock_ && seconds < lastSeconds_ - 1.0) {
            join(file);
        }
        lastSeconds_ = seconds;
        lastClock_ = clock;
    }
}

void Assembler::line(const std::string& file, uint64_t number, const LogcatLine& logged) {
    // Read into the last line's room: every value a line has is written as it is read.
    LibraryLine& parsed = parsed_;
    if (!readLibraryLine(logged.message, parsed, logged.marker)) {
        ++tally_.skipped;  // the calculator's prefix, but no body it writes
        return;
    }
    // The calculator writes its debug lines at D and its error line at E: a line of its
    // text at another priority is not its own.
    if (logged.priority != 0 && logged.priority != (parsed.form->error ? 'E' : 'D')) {
        ++tally_.skipped;
        return;
    }
    if (!mainSeen_) {
        buffersSeen_.insert("main");  // the calculator writes to the main buffer
        mainSeen_ = true;
    }
    const ThreadKey key{logged.pid, logged.tid};
    if (droppedAsRepeat(logged, parsed.form->kind)) {
        return;
    }
    // (The same stamp again, as a call's lines mostly have, reads as it did: skipped.)
    if (!logged.stamp.empty() && logged.stamp != lastStamp_) {
        newStamp(file, logged.stamp);
    }
    noteForm(key);
    auto it = open_.find(key);
    if (it != open_.end()) {
        Call& call = it->second;
        const Fit fit = next(call, parsed.form->kind);
        switch (fit) {
            case Fit::Takes:
                take(call, number, logged, parsed);
                return;
            case Fit::Ends:
            case Fit::EndsRejected: {
                const bool rejected = fit == Fit::EndsRejected;
                take(call, number, logged, parsed);
                end(file, call, !call.orphan, rejected && !call.orphan);
                close(it);
                return;
            }
            case Fit::NotOfThisCall:
                // Another call starts, or a line is missing: this one is incomplete.
                anyCut_ = true;
                ++tally_.cutShort;
                end(file, call, false, false);
                close(it);
                break;
        }
    }
    start(file, number, logged, parsed);
}

void Assembler::event(const std::string& file, const LogEvent& e) {
    switch (e.kind) {
        case LogEvent::Kind::None:
            return;
        case LogEvent::Kind::Marker:
            // logcat marks the first line of each buffer it prints: a buffer seen before
            // (main, once a line of the calculator came) begins again where another capture
            // is joined on. A buffer's first line is no gap in the log, the crash buffer's
            // included: the crash's own lines say whose process died.
            if (!buffersSeen_.insert(e.buffer).second) {
                join(file);
            }
            return;
        case LogEvent::Kind::Crash:
            endOpen(file, e.pid, Cut::Crash);
            return;
        case LogEvent::Kind::Chatty:
            endOpen(file, e.pid, Cut::Chatty);
            return;
    }
}

void Assembler::endOpen(const std::string& file, int64_t pid, Cut why) {
    std::vector<uint64_t> ending;
    for (const auto& [order, key] : openByAge_) {
        if (pid < 0 || key.first == pid || key.first < 0) {
            ending.push_back(order);
        }
    }
    anyCut_ = anyCut_ || !ending.empty();
    for (uint64_t order : ending) {
        const auto found = openByAge_.find(order);
        auto it = open_.find(found->second);
        if (it->second.cut == Cut::None) {
            it->second.cut = why;
        }
        end(file, it->second, false, false);
        close(it);
    }
}

void Assembler::end(const std::string& file, Call& call, bool complete, bool rejected) {
    if (!complete && !rejected && call.method == Conversion::Crop && call.kinds.size() > 3) {
        // A crop chain cut short after a cover scale's three lines, without the step line
        // that follows them: those lines are a scale call's, whether of this chain or of
        // another call the chain took them from, and are checked as one.
        const size_t n = call.kinds.size();
        if (call.kinds[n - 3] == LineKind::ScaleOrigin && call.kinds[n - 2] == LineKind::ScaleFit &&
            call.kinds[n - 1] == LineKind::ScaleResult) {
            Call scale;
            scale.method = Conversion::Scale;
            scale.firstLine = call.lineNumbers[n - 3];
            scale.order = call.order;
            scale.pid = call.pid;
            scale.tid = call.tid;
            const bool values = call.values.size() == n;
            for (size_t i = n - 3; i < n; ++i) {
                scale.messages.push_back(std::move(call.messages[i]));
                scale.kinds.push_back(call.kinds[i]);
                scale.lineNumbers.push_back(call.lineNumbers[i]);
                if (values) {
                    scale.values.push_back(call.values[i]);
                }
            }
            call.messages.resize(n - 3);
            call.kinds.resize(n - 3);
            call.lineNumbers.resize(n - 3);
            if (values) {
                call.values.resize(n - 3);
            }
            end(file, call, false, false);
            end(file, scale, true, false);
            return;
        }
    }
    CallEnd how;
    how.complete = complete;
    how.rejected = rejected;
    how.formsChanged = formsChanged(call);
    how.overlapped = anyCut_;
    if (!complete) {
        how.cut = call.cut == Cut::None ? Cut::LinesMissing : call.cut;
    }
    sink_(file, call, how);
}

}  // namespace roicalc
