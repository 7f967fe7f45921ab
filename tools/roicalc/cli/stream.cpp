#include "stream.h"

#include <cstdio>
#include <cstring>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "jsonLine.h"
#include "lineReader.h"
#include "message.h"
#include "quote.h"
#include "run.h"
#include "values.h"

namespace roicalc {
namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// What a line holds once blanks and a comment are set aside; empty when nothing.
std::string_view content(std::string_view line, StreamForm form) {
    while (!line.empty() && isBlank(line.front())) {
        line.remove_prefix(1);
    }
    if (form == StreamForm::Text) {
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
    } else if (!line.empty() && line.front() == '#') {
        return {};
    }
    while (!line.empty() && isBlank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// One stream's run: the next rectangle read, converted, and its result written, until
// the input ends or something ends the run.
class Stream {
public:
    Stream(int fd, const std::string& name, StreamForm form, const Request& request, int level,
           Run& run)
        : reader_(fd),
          name_(name),
          form_(form),
          request_(request),
          level_(level),
          run_(run),
          calls_(level) {
        // Results written so far go out before the tool waits for more input (a live pipe,
        // a terminal); a file is read to its end in full blocks.
        reader_.onWait([&run] { run.out().flush(); });
    }

    void run() {
        __tagKelnRect rect;
        while (next(rect) && convertOne(rect) && writeOne(rect)) {
            if (linesLost_ != 0) {
                // The result of the call whose lines were lost is out; the run ends there.
                run_.trouble(linesNotWritten(linesLost_));
                return;
            }
        }
    }

private:
    // The next rectangle; false at the end of the input or on trouble (said).
    bool next(__tagKelnRect& rect);
    // Converts rect in place, saying so where the calculator rejects it.
    bool convertOne(__tagKelnRect& rect);
    bool writeOne(const __tagKelnRect& rect);
    // Trouble at the line just read.
    bool troubleAtLine(const std::string& what) {
        run_.trouble(displayName(name_) + ":" + std::to_string(reader_.lineNumber()) + ": " + what);
        return false;
    }

    LineReader reader_;
    const std::string& name_;
    const StreamForm form_;
    const Request& request_;
    const int level_;
    Run& run_;
    // Every rectangle's call at one level, held once for them all.
    CallSession calls_;
    JsonLineReader json_;
    JsonLine jsonLine_;
    bool first_ = true;
    bool rejected_ = false;  // the last rectangle's call
    int linesLost_ = 0;      // the errno of its lines' failed write on stderr
};

bool Stream::next(__tagKelnRect& rect) {
    std::string_view line;
    for (;;) {
        const LineReader::Status status = reader_.next(line);
        if (status == LineReader::Status::End) {
            return false;
        }
        if (status == LineReader::Status::Error) {
            run_.trouble("cannot read " + displayName(name_) + ": " +
                         std::strerror(reader_.error()));
            return false;
        }
        if (status == LineReader::Status::TooLong) {
            return troubleAtLine("line longer than " + std::to_string(LineReader::kMaxLine) +
                                 " bytes, starting " + quote(line));
        }
        if (first_) {
            first_ = false;
            if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                line.remove_prefix(kByteOrderMark.size());
            }
        }
        // Most text lines are a bare rectangle; only the others need the full treatment.
        if (form_ == StreamForm::Text && readRect(line, rect)) {
            return true;
        }
        const std::string_view text = content(line, form_);
        if (text.empty()) {
            continue;
        }
        const std::string error =
            form_ == StreamForm::Text ? parseRect(text, rect) : json_.read(text, rect, jsonLine_);
        return error.empty() || troubleAtLine(error);
    }
}

bool Stream::convertOne(__tagKelnRect& rect) {
    const CallOutcome outcome = calls_.call(request_, rect);
    linesLost_ = showLines(calls_.lines(), level_);
    rect = outcome.result;
    rejected_ = outcome.rejected;
    if (rejected_) {
        run_.note(kRejected);
        if (!run_.flush()) {
            return false;
        }
        say(displayName(name_) + ":" + std::to_string(reader_.lineNumber()) +
            ": rejected: " + request_.rejection() + "; the rectangle is written as it was");
    }
    return true;
}

bool Stream::writeOne(const __tagKelnRect& rect) {
    Output& out = run_.out();
    if (form_ == StreamForm::Text) {
        char* p = out.reserve(48);
        p = writeRectText(p, rect);
        *p++ = '\n';
        out.commit(p);
    } else {
        writeJsonLine(out, jsonLine_, rect, rejected_);
    }
    return run_.writing();
}

}  // namespace

void runStream(int fd, const std::string& name, StreamForm form, const Request& request, int level,
               Run& run) {
    Stream(fd, name, form, request, level, run).run();
    run.flush();
}

}  // namespace roicalc
