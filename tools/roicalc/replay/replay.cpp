#include "replay.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "assemble.h"
#include "libraryLines.h"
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
            size_t controls = 0;
            for (char c : line) {
                const unsigned char b = static_cast<unsigned char>(c);
                controls += b == 0 || (b < 0x20 && b != '\t' && b != 0x1b);
            }
            binary += controls > 0 && controls * 8 >= line.size();
        }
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
    uint64_t linesRead() const { return linesRead_; }
    ReplaySession(const ReplayOptions& options, size_t files, Run& run)
        : run_(run),
          reporter_(options, files, run),
          assembler_([this](const std::string& file, Call& call, const CallEnd& end) {
              reporter_.add(file, call, judge(call, end));
          }) {}

    // Reads one log, the index-th of the run (from 1); false on trouble (reported).
    bool file(const std::string& name, size_t index, LineReader& reader);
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
    bool cancelled() const {
        return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
    }

    Run& run_;
    Reporter reporter_;
    Assembler assembler_;
    uint64_t linesRead_ = 0;
    bool progress_ = isatty(STDERR_FILENO) == 1;
    const std::atomic<bool>* cancel_ = nullptr;
    std::function<void()> onFlush_;
};

bool ReplaySession::file(const std::string& name, size_t index, LineReader& reader) {
    reporter_.beginFile(index);
    assembler_.beginFile();
    const uint64_t callsBefore = reporter_.calls();
    Look look;
    // Each call's verdict is out before the tool waits for more of a live log.
    reader.onWait([this] {
        run_.flush();
        if (onFlush_) {
            onFlush_();
        }
    });
    LogcatReader logcat;
    LogcatLine logged;
    std::string_view text;
    for (;;) {
        if (look.lines >= Look::kSampled) {
            // Other tags' lines, as many as come together, passed over by one search of
            // what is read (the first lines are read one by one: they tell text from
            // binary).
            const uint64_t passed = reader.passLines(passOverLines);
            if (passed > 0) {
                logcat.passOver();
                assembler_.skip(passed);
                look.lines += passed;
                showProgress(passed);
            }
        }
        const LineReader::Status status = reader.next(text);
        if (status == LineReader::Status::End) {
            break;
        }
        if (status == LineReader::Status::Error) {
            run_.trouble("cannot read " + displayName(name) + ": " + std::strerror(reader.error()));
            return false;
        }
        showProgress(1);
        if (status == LineReader::Status::TooLong) {
            assembler_.skip();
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
        say("replay: " + displayName(name) + " holds no call of the calculator: " + look.what());
    }
    return !reporter_.trouble();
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
