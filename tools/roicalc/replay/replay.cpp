#include "replay.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "assemble.h"
#include "libraryLines.h"
#include "lineSearch.h"
#include "logcatLine.h"
#include "message.h"
#include "quote.h"
#include "report.h"
#include "verify.h"

namespace roicalc {
namespace {

// What a file looks like, for one that holds no call: read from the lines that were not
// the calculator's.
struct Look {
    // The lines whose bytes are looked at for a binary file's.
    static constexpr uint64_t kSampled = 4096;
    uint64_t lines = 0, binary = 0, tagged = 0;

    // mayHoldTag false: a line already known not to hold the calculator's tag.
    void note(std::string_view line, bool mayHoldTag = true) {
        ++lines;
        if (mayHoldTag && line.find(kCalculatorTag) != std::string_view::npos) {
            ++tagged;
        }
        if (lines <= kSampled) {
            const size_t odd = oddBytes(line);
            binary += odd > 0 && odd * 8 >= line.size();
        }
    }
    // The bytes text does not hold: control bytes but the tab and a colour code's escape,
    // and bytes that are not UTF-8 (random data holds as many of those as of the others).
    static size_t oddBytes(std::string_view line) {
        // The control bytes in one plain pass (most lines are ASCII, and end there); then
        // the bytes past ASCII that are no UTF-8.
        size_t odd = 0;
        unsigned high = 0;
        for (const char c : line) {
            const unsigned char b = static_cast<unsigned char>(c);
            odd += static_cast<size_t>((b < 0x20) & (b != '\t') & (b != 0x1b)) + (b == 0x7f);
            high |= b;
        }
        if ((high & 0x80u) == 0) {
            return odd;
        }
        for (size_t i = 0; i < line.size();) {
            const unsigned char b = static_cast<unsigned char>(line[i]);
            if (b < 0x80) {
                ++i;
                continue;
            }
            const size_t follow = b >= 0xc2 && b <= 0xdf   ? 1
                                  : b >= 0xe0 && b <= 0xef ? 2
                                  : b >= 0xf0 && b <= 0xf4 ? 3
                                                           : 0;
            size_t n = 0;
            while (n < follow && i + 1 + n < line.size() &&
                   (static_cast<unsigned char>(line[i + 1 + n]) & 0xc0) == 0x80) {
                ++n;
            }
            if (follow == 0 || n < follow) {
                ++odd;
                ++i;
            } else {
                i += 1 + follow;
            }
        }
        return odd;
    }
    std::string what() const {
        if (lines == 0) {
            return "it is empty";
        }
        if (binary * 2 > std::min<uint64_t>(lines, kSampled)) {
            return "it looks binary, neither text nor a compression or zip roicalc reads";
        }
        if (tagged == 0) {
            return "no line of its tag (" + std::string(kCalculatorTag) + ")";
        }
        return "lines of its tag, but none of its debug lines (they need the camera log level "
               "at 2 or less on the device)";
    }
};

}  // namespace

// The short loop that joins the rooms: each line of a log to the assembler, each call it
// ends to the verifier, each verdict to the reporter.
class ReplaySession {
public:
    ReplaySession(const ReplayOptions& options, size_t files, Run& run)
        : run_(run),
          reporter_(options, files, run),
          assembler_([this](const std::string& file, Call& call, const CallEnd& end) {
              reporter_.add(file, call, judge(call, end));
          }) {}

    // Reads one log, the index-th of the run (from 1); false on trouble (reported).
    bool file(const std::string& name, size_t index, LineReader& reader);
    // A named input has been read: what is left to say of its logs is said.
    void endInput(const std::string& input);
    uint64_t linesRead() const { return linesRead_; }
    void finish() {
        if (progress_ && linesRead_ > 0xfffff) {
            std::fprintf(stderr, "\n");
        }
        reporter_.finish(assembler_.tally());
    }

    void handBlocks(std::function<void(const std::string&)> blocks) {
        reporter_.handBlocks(std::move(blocks));
    }
    void cancelWith(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    void quiet() { progress_ = false; }
    void onFlush(std::function<void()> hook) { onFlush_ = std::move(hook); }
    void absorb(const ReplaySession& part, uint64_t blocksNotShown) {
        reporter_.absorb(part.reporter_, blocksNotShown);
        assembler_.absorb(part.assembler_.tally());
    }

private:
    // Counts lines read, and says how many on a terminal at every 2^20th.
    void showProgress(uint64_t lines) {
        const uint64_t before = linesRead_;
        linesRead_ += lines;
        if (progress_ && (before >> 20) != (linesRead_ >> 20)) {
            std::fprintf(stderr, "\rroicalc: replay: %llu lines, %llu calls",
                         static_cast<unsigned long long>(linesRead_ & ~uint64_t{0xfffff}),
                         static_cast<unsigned long long>(reporter_.calls()));
        }
    }
    // Each call's verdict is out before the tool waits for more of a live log.
    void flushWhileWaiting(LineReader& reader) {
        reader.onWait([this] {
            run_.flush();
            if (onFlush_) {
                onFlush_();
            }
        });
    }
    // A log in which no call of the calculator was found: said for the first few, counted
    // by what they held after.
    void noteEmptyLog(const std::string& name, const Look& look) {
        if (++emptyLogs_ <= kEmptyLogsNamed) {
            say("replay: " + displayName(name) +
                " holds no call of the calculator: " + look.what());
        } else {
            ++emptyLogsMore_[look.what()];
        }
    }
    // Other tags' lines, as many as come together, passed over by one search of what is
    // read (the first lines are read one by one: they tell text from binary).
    void passForeignLines(LineReader& reader, LogcatReader& logcat, Look& look) {
        const uint64_t passed = reader.passLines(passOverLines);
        if (passed > 0) {
            logcat.passOver();
            assembler_.skip(passed);
            look.lines += passed;
            showProgress(passed);
        }
    }
    bool cancelled() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }

    Run& run_;
    Reporter reporter_;
    Assembler assembler_;
    uint64_t linesRead_ = 0;
    // The logs of the named input being read that held no call: the first few are said by
    // name, the rest counted by what they looked like and said once at the input's end (a
    // tar of 100,000 empty members says a few lines, not 100,000).
    static constexpr uint64_t kEmptyLogsNamed = 10;
    uint64_t emptyLogs_ = 0;
    std::map<std::string, uint64_t> emptyLogsMore_;
    bool progress_ = isatty(STDERR_FILENO) == 1;
    const std::atomic<bool>* cancel_ = nullptr;
    std::function<void()> onFlush_;
};

bool ReplaySession::file(const std::string& name, size_t index, LineReader& reader) {
    reporter_.beginFile(index);
    assembler_.beginFile();
    const uint64_t callsBefore = reporter_.calls();
    Look look;
    flushWhileWaiting(reader);
    LogcatReader logcat;
    LogcatLine logged;
    std::string_view text;
    for (;;) {
        if (cancelled()) {
            return false;
        }
        if (look.lines >= Look::kSampled) {
            passForeignLines(reader, logcat, look);
        }
        const LineReader::Status status = reader.next(text);
        if (status == LineReader::Status::End) {
            break;
        }
        if (status == LineReader::Status::Error) {
            run_.trouble("cannot read " + displayName(name) + ": " + readFailure(reader.error()));
            return false;
        }
        showProgress(1);
        if (status == LineReader::Status::TooLong) {
            assembler_.skip();
            look.note(text);  // its head: a file of one long line is no empty one
            continue;
        }
        if (!mayMatter(text)) {
            // Another tag's line that ends nothing: a search, not a parse.
            logcat.passOver();
            assembler_.skip();
            look.note(text, false);
            continue;
        }
        if (!logcat.read(text, logged)) {
            assembler_.skip();
            assembler_.event(name, eventOf(text));
            look.note(text);
            continue;
        }
        assembler_.line(name, reader.lineNumber(), logged);
        if (reporter_.trouble() || cancelled()) {
            return false;
        }
    }
    // The log ends inside these calls.
    assembler_.endFile(name);
    if (reporter_.calls() == callsBefore && !reporter_.trouble()) {
        noteEmptyLog(name, look);
    }
    return !reporter_.trouble();
}

void ReplaySession::endInput(const std::string& input) {
    for (const auto& [what, count] : emptyLogsMore_) {
        say("replay: " + std::to_string(count) + " more logs in " + displayName(input) +
            " hold no call of the calculator: " + what);
    }
    emptyLogs_ = 0;
    emptyLogsMore_.clear();
}

Replay::Replay(const ReplayOptions& options, size_t files, Run& run)
    : session_(std::make_unique<ReplaySession>(options, files, run)) {}

Replay::~Replay() = default;

bool Replay::file(const std::string& name, size_t index, LineReader& reader) {
    return session_->file(name, index, reader);
}

void Replay::finish() {
    session_->finish();
}

void Replay::endInput(const std::string& input) {
    session_->endInput(input);
}

uint64_t Replay::linesRead() const {
    return session_->linesRead();
}

void Replay::handBlocks(std::function<void(const std::string&)> blocks) {
    session_->handBlocks(std::move(blocks));
}

void Replay::cancelWith(const std::atomic<bool>* cancel) {
    session_->cancelWith(cancel);
}

void Replay::quiet() {
    session_->quiet();
}

void Replay::onFlush(std::function<void()> hook) {
    session_->onFlush(std::move(hook));
}

void Replay::absorb(const Replay& part, uint64_t blocksNotShown) {
    session_->absorb(*part.session_, blocksNotShown);
}

}  // namespace roicalc
