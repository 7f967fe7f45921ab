// roicalc's command line, parsed: what to run.
#ifndef ROICALC_COMMAND_LINE_H
#define ROICALC_COMMAND_LINE_H

#include <string>
#include <vector>

#include "replay.h"
#include "request.h"

namespace roicalc {

struct Command {
    enum class Kind {
        Conversion,  // check, zoom, scale, crop
        Replay,
        Done,  // help or version written, or bad usage said: exit with status
    };
    Kind kind = Kind::Done;
    int status = 0;
    std::string output;  // Done: the help or version text to write to stdout

    // A conversion.
    Request request;
    __tagKelnRect rect{};  // the rectangle on the command line, when single
    bool single = false;
    bool json = false;
    bool fromFile = false;  // --input given (input then names the file, - for stdin)
    std::string input;
    bool drawn = false;  // --svg given
    std::string svg;
    bool logLevelSet = false;
    int32_t logLevel = 3;

    // A replay.
    std::vector<std::string> logs;
    ReplayOptions replay;
};

// Parses roicalc's arguments (without the program's name; options before or after the
// subcommand). What is wrong with them is said in messages, "roicalc: ..." a line; help
// and version come back as the command's output.
Command parseCommand(const std::vector<std::string>& arguments, std::string& messages);

}  // namespace roicalc

#endif  // ROICALC_COMMAND_LINE_H
