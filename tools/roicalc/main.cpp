// roicalc: runs the calculator's conversions from the command line.
//
//   roicalc crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300
//   roicalc zoom --size 4000x3000 --ratio 2 < faces.txt
//
// One rectangle on the command line gives one result; without one, rectangles are read
// one a line from stdin (or --input) and one result is written a line, in order.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "calculatorCall.h"
#include "commandLine.h"
#include "exitStatus.h"
#include "jsonLine.h"
#include "logInput.h"
#include "message.h"
#include "output.h"
#include "quote.h"
#include "replay.h"
#include "stages.h"
#include "stream.h"
#include "values.h"

using namespace roicalc;

namespace {

int finish(const Finished& finished) {
    if (!finished.output.empty()) {
        Output out(STDOUT_FILENO);
        out.append(finished.output);
        if (!out.flush()) {
            return reportWriteFailure(out);
        }
    }
    return finished.status;
}

// The rectangles on the command line: one result a line, in order, and with --svg one
// picture of them all, from one call of the calculator each.
int convertRects(const ConversionCommand& command, int level, Output& out) {
    const Request& req = command.request;
    std::vector<TracedCall> traced;
    bool anyRejected = false;
    for (size_t i = 0; i < command.rects.size(); ++i) {
        const __tagKelnRect& in = command.rects[i];
        // A picture's stages come from the call's debug lines: the call is traced, and its
        // lines are shown as the level would have shown them.
        TracedCall call = command.svg ? traceCall(req, in) : runCall(req, in, level);
        showLines(call, level);
        const CallOutcome outcome = call.outcome;
        if (command.svg) {
            traced.push_back(std::move(call));
        }
        if (outcome.rejected) {
            anyRejected = true;
            const std::string which =
                command.rects.size() == 1 ? "rect" : "rect " + std::to_string(i + 1);
            say(which + ": rejected: " + req.rejection() + "; the rectangle is written as it was");
        }
        if (command.json) {
            writeJsonRect(out, outcome.result, outcome.rejected);
        } else {
            char* p = out.reserve(48);
            p = writeRectText(p, outcome.result);
            *p++ = '\n';
            out.commit(p);
        }
        if (out.failed()) {
            return reportWriteFailure(out);
        }
    }
    if (!out.flush()) {
        return reportWriteFailure(out);
    }
    if (command.svg) {
        const std::string error =
            writeFile(*command.svg, renderSvg(pictureOf(req, command.rects, traced)));
        if (!error.empty()) {
            say("cannot write " + displayName(*command.svg) + ": " + error);
            return kTrouble;
        }
    }
    return anyRejected ? kRejected : kDone;
}

int convert(const ConversionCommand& command) {
    // Every line the calculator writes is shown; the camera log level decides which it
    // writes (without --log-level, the level the camera log library started with).
    const int level = command.logLevel.value_or(startingLogLevel());
    Output out(STDOUT_FILENO);
    if (!command.rects.empty()) {
        return convertRects(command, level, out);
    }
    const StreamForm form = command.json ? StreamForm::Json : StreamForm::Text;
    if (!command.input || *command.input == "-") {
        return runStream(STDIN_FILENO, "stdin", form, command.request, level, out);
    }
    const std::string& input = *command.input;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        say("cannot open " + displayName(input) + ": " + std::strerror(errno));
        return kTrouble;
    }
    const int status = runStream(fd, input, form, command.request, level, out);
    ::close(fd);
    return status;
}

int run(int argc, char** argv) {
    std::string messages;
    const Command command = parseCommand(std::vector<std::string>(argv + 1, argv + argc), messages);
    std::fputs(messages.c_str(), stderr);
    if (const auto* finished = std::get_if<Finished>(&command)) {
        return finish(*finished);
    }
    if (const auto* replay = std::get_if<ReplayCommand>(&command)) {
        Output out(STDOUT_FILENO);
        return runReplay(replay->logs, replay->options, out);
    }
    return convert(std::get<ConversionCommand>(command));
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // Everything was written with write(2) and checked; the close can still report an
    // error that a file system defers (as coreutils check it), unless the run already
    // failed on stdout.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && status != kTrouble) {
        say(std::string("cannot write stdout: ") + std::strerror(errno));
        return kTrouble;
    }
    return status;
}
