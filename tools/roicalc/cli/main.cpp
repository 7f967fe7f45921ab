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
#include "run.h"
#include "stages.h"
#include "stream.h"
#include "svg.h"
#include "targetFile.h"
#include "values.h"

using namespace roicalc;

namespace {

// Help, version or a mistake in the command line: nothing more to run.
void finish(const Finished& finished, Run& run) {
    run.out().append(finished.output);
    run.note(static_cast<ExitStatus>(finished.status));
}

// Whether the picture draws the i-th rectangle: the first ones, or with --svg-all all.
bool drawn(const ConversionCommand& command, size_t i) {
    return command.svg && (command.svgAll || i < kMostRectsInFull);
}

// One rectangle of the command line: its call (traced when it is drawn), its lines shown,
// a rejection said, and its result written.
TracedCall convertOne(const ConversionCommand& command, size_t i, int level, Run& run) {
    const Request& req = command.request;
    // A picture's stages come from the call's debug lines: the call is traced, and its
    // lines are shown as the level would have shown them.
    TracedCall call = drawn(command, i) ? traceCall(req, command.rects[i])
                                        : runCall(req, command.rects[i], level);
    const int linesLost = showLines(call, level);
    const CallOutcome& outcome = call.outcome;
    if (outcome.rejected) {
        run.note(kRejected);
        const std::string which =
            command.rects.size() == 1 ? "rect" : "rect " + std::to_string(i + 1);
        say(which + ": rejected: " + req.rejection() + "; the rectangle is written as it was");
    }
    Output& out = run.out();
    if (command.json) {
        writeJsonRect(out, outcome.result, outcome.rejected);
    } else {
        char* p = out.reserve(48);
        p = writeRectText(p, outcome.result);
        *p++ = '\n';
        out.commit(p);
    }
    if (linesLost != 0) {
        run.trouble(linesNotWritten(linesLost));
    }
    return call;
}

// The rectangles on the command line: one result a line, in order, and with --svg one
// picture of them all, from one call of the calculator each.
void convertRects(const ConversionCommand& command, int level, Run& run) {
    std::vector<TracedCall> traced;
    for (size_t i = 0; i < command.rects.size(); ++i) {
        TracedCall call = convertOne(command, i, level, run);
        if (!run.writing() || run.troubled()) {
            return;
        }
        if (drawn(command, i)) {
            traced.push_back(std::move(call));
        }
    }
    if (!run.flush() || !command.svg) {
        return;
    }
    const std::vector<__tagKelnRect> rects(command.rects.begin(),
                                           command.rects.begin() + traced.size());
    Picture picture = pictureOf(command.request, rects, traced);
    picture.leftOut = command.rects.size() - traced.size();
    if (picture.leftOut > 0) {
        say("the picture shows the first " + std::to_string(traced.size()) + " of " +
            std::to_string(command.rects.size()) + " rectangles; --svg-all draws every one");
    }
    const std::string error = writeFile(*command.svg, renderSvg(picture));
    if (!error.empty()) {
        run.trouble("cannot write " + displayName(*command.svg) + ": " + error);
    }
}

void convert(const ConversionCommand& command, Run& run) {
    // Every line the calculator writes is shown; the camera log level decides which it
    // writes (without --log-level, the level the camera log library started with).
    const int level = command.logLevel.value_or(startingLogLevel());
    if (!command.rects.empty()) {
        convertRects(command, level, run);
        return;
    }
    const StreamForm form = command.json ? StreamForm::Json : StreamForm::Text;
    const bool stdinput = !command.input || *command.input == "-";
    const std::string input = stdinput ? "stdin" : *command.input;
    const int fd = stdinput ? STDIN_FILENO : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        run.trouble("cannot open " + displayName(input) + ": " + std::strerror(errno));
        return;
    }
    if (isOutputFile(fd, STDOUT_FILENO)) {
        run.trouble(displayName(input) + ": input file is output file");
    } else {
        runStream(fd, input, form, command.request, level, run);
    }
    if (!stdinput) {
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string messages;
    const Command command = parseCommand(std::vector<std::string>(argv + 1, argv + argc), messages);
    std::fputs(messages.c_str(), stderr);
    Run run(STDOUT_FILENO);
    if (const auto* finished = std::get_if<Finished>(&command)) {
        finish(*finished, run);
    } else if (const auto* replay = std::get_if<ReplayCommand>(&command)) {
        ReplayOptions options = replay->options;
        options.stopOnSignals = true;
        runReplay(replay->logs, options, run);
    } else {
        convert(std::get<ConversionCommand>(command), run);
    }
    return run.finish();
}
