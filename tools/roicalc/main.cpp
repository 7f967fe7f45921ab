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
#include <string>
#include <vector>

#include "commandLine.h"
#include "exitStatus.h"
#include "jsonLine.h"
#include "logRouting.h"
#include "message.h"
#include "output.h"
#include "quote.h"
#include "replay.h"
#include "stages.h"
#include "stream.h"
#include "values.h"

using namespace roicalc;

namespace {

void fail(const std::string& message) {
    say(message);
}

int run(int argc, char** argv) {
    std::string messages;
    const Command command = parseCommand(std::vector<std::string>(argv + 1, argv + argc), messages);
    std::fputs(messages.c_str(), stderr);
    if (command.kind == Command::Kind::Done) {
        if (!command.output.empty()) {
            Output out(STDOUT_FILENO);
            out.append(command.output);
            if (!out.flush()) {
                return reportWriteFailure(out);
            }
        }
        return command.status;
    }
    if (command.kind == Command::Kind::Replay) {
        routeCalculatorLog();
        Output out(STDOUT_FILENO);
        return runReplay(command.logs, command.replay, out);
    }
    const Request& req = command.request;
    __tagKelnRect rect = command.rect;
    const bool single = command.single, fromFile = command.fromFile, drawn = command.drawn;

    // Every line the calculator writes is shown; the camera log level decides which it
    // writes (without --log-level, the level the camera log library started with).
    routeCalculatorLog();
    if (command.logLevelSet) {
        setCameraLogLevel(command.logLevel);
    }
    Output out(STDOUT_FILENO);

    if (single) {
        const __tagKelnRect in = rect;
        const bool rejected = req.apply(rect);
        if (rejected) {
            fail(std::string("rect: rejected: ") + req.rejection() +
                 "; the rectangle is written as it was");
        }
        if (command.json) {
            writeJsonRect(out, rect, rejected);
        } else {
            char* p = out.reserve(48);
            p = writeRectText(p, rect);
            *p++ = '\n';
            out.commit(p);
        }
        if (!out.flush()) {
            return reportWriteFailure(out);
        }
        if (drawn) {
            const std::string error =
                writeFile(command.svg, renderSvg(pictureOf(req, in, rect, rejected)));
            if (!error.empty()) {
                fail("cannot write " + displayName(command.svg) + ": " + error);
                return kTrouble;
            }
        }
        return rejected ? kRejected : kDone;
    }

    const StreamForm form = command.json ? StreamForm::Json : StreamForm::Text;
    if (!fromFile || command.input == "-") {
        return runStream(STDIN_FILENO, "stdin", form, req, out);
    }
    const int fd = ::open(command.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot open " + displayName(command.input) + ": " + std::strerror(errno));
        return kTrouble;
    }
    const int status = runStream(fd, command.input, form, req, out);
    ::close(fd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // Everything was written with write(2) and checked; the close can still report an
    // error that a file system defers (as coreutils check it), unless the run already
    // failed on stdout.
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && status != kTrouble) {
        fail(std::string("cannot write stdout: ") + std::strerror(errno));
        return kTrouble;
    }
    return status;
}
