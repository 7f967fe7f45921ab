/*
 * Converts a stream of rectangles line by line, as plain text or JSON, and writes each result in
 * the form it came in. Blank lines and comments produce no output. A line that cannot be read ends
 * the run, while a rejected one is reported, written back and followed by the next. Pending
 * results are flushed before each message about the input, so the two appear in input order, and a
 * failed write takes precedence over whatever was about to be reported.
 */
#include "stream.h"

#include <cstdio>
#include <cstring>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "jsonLine.h"
#include "lineReader.h"
#include "message.h"
#include "quote.h"
#include "values.h"

namespace roicalc {
namespace {

// The UTF-8 byte order mark. It is removed from the first line only, where it would otherwise
// stick to the first number or brace.
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// What a line holds once blanks and a comment are set aside; empty when nothing.
std::string_view content(std::string_view line, StreamForm form) {
    // In text a # starts a comment anywhere, so "1 2 3 4 # door" leaves "1 2 3 4". In JSON a # may
    // be part of a string, so it counts only as the first character after the blanks. The result
    // is a view into line and lasts no longer than it does.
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

void report(const std::string& name, uint64_t line, const std::string& what) {
    say(displayName(name) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

int runStream(int fd, const std::string& name, StreamForm form, const Request& request, int level,
              Output& out) {
    LineReader reader(fd);
    // Results written so far go out before the tool waits for more input (a live pipe, a
    // terminal); a file is read to its end in full blocks.
    reader.onWait([&out] { out.flush(); });
    // Both live across lines; jsonLine passes from json.read to writeJsonLine within one turn of
    // the loop.
    JsonLineReader json;
    JsonLine jsonLine;
    bool anyRejected = false;
    bool first = true;
    std::string_view line;
    for (;;) {
        const LineReader::Status status = reader.next(line);
        if (status == LineReader::Status::End) {
            break;
        }
        if (status == LineReader::Status::Error) {
            if (!out.flush()) {
                return reportWriteFailure(out);
            }
            say("cannot read " + displayName(name) + ": " + std::strerror(reader.error()));
            return kTrouble;
        }
        if (status == LineReader::Status::TooLong) {
            if (!out.flush()) {
                return reportWriteFailure(out);
            }
            report(name, reader.lineNumber(),
                   "line longer than " + std::to_string(LineReader::kMaxLine) +
                       " bytes, starting " + quote(line));
            return kTrouble;
        }
        if (first) {
            first = false;
            if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                line.remove_prefix(kByteOrderMark.size());
            }
        }
        __tagKelnRect rect;
        std::string error;
        if (form == StreamForm::Text) {
            // Most lines are a bare rectangle; only the others need the full treatment.
            if (!readRect(line, rect)) {
                const std::string_view text = content(line, form);
                if (text.empty()) {
                    continue;
                }
                error = parseRect(text, rect);
            }
        } else {
            const std::string_view text = content(line, form);
            if (text.empty()) {
                continue;
            }
            error = json.read(text, rect, jsonLine);
        }
        if (!error.empty()) {
            if (!out.flush()) {
                return reportWriteFailure(out);
            }
            report(name, reader.lineNumber(), error);
            return kTrouble;
        }
        const TracedCall call = runCall(request, rect, level);
        showLines(call, level);
        const CallOutcome& outcome = call.outcome;
        const bool rejected = outcome.rejected;
        rect = outcome.result;
        if (rejected) {
            anyRejected = true;
            if (!out.flush()) {
                return reportWriteFailure(out);
            }
            report(name, reader.lineNumber(),
                   std::string("rejected: ") + request.rejection() +
                       "; the rectangle is written as it was");
        }
        if (form == StreamForm::Text) {
            // The reservation must cover the line with its newline: four numbers of up to 11
            // characters, such as -2147483648, three single separators and the newline make 44 + 3
            // + 1 = 48.
            char* p = out.reserve(48);
            p = writeRectText(p, rect);
            *p++ = '\n';
            out.commit(p);
        } else {
            writeJsonLine(out, jsonLine, rect, rejected);
        }
        // Checked after each line, so a long or endless input is not converted further once its
        // output has nowhere to go.
        if (out.failed()) {
            return reportWriteFailure(out);
        }
    }
    // The last results may still be in the buffer, so success or rejection is returned only after
    // they have gone out.
    if (!out.flush()) {
        return reportWriteFailure(out);
    }
    return anyRejected ? kRejected : kDone;
}

}  // namespace roicalc
