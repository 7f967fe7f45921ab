// roicalc's command line, parsed: what to run.
#ifndef ROICALC_COMMAND_LINE_H
#define ROICALC_COMMAND_LINE_H

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "replay.h"
#include "request.h"

namespace roicalc {

// Nothing more to run: write output (the help or the version text) to stdout and exit
// with status (bad usage was said in the parse's messages).
struct Finished {
    int status = 0;
    std::string output;
};

// A conversion: of the rectangles on the command line, or of a stream of them.
struct ConversionCommand {
    Request request;
    std::vector<__tagKelnRect> rects;  // on the command line, in order (none: a stream)
    bool json = false;
    std::optional<std::string> input;  // --input FILE (- for stdin)
    std::optional<std::string> svg;    // --svg FILE
    bool svgAll = false;               // --svg-all: every rectangle drawn, past the most in full
    std::optional<int32_t> logLevel;   // --log-level N
};

struct ReplayCommand {
    std::vector<std::string> logs;
    ReplayOptions options;
};

using Command = std::variant<Finished, ConversionCommand, ReplayCommand>;

// Parses roicalc's arguments (without the program's name; options before or after the
// subcommand). What is wrong with them is said in messages, "roicalc: ..." a line; help
// and version come back as the command's output.
Command parseCommand(const std::vector<std::string>& arguments, std::string& messages);

}  // namespace roicalc

#endif  // ROICALC_COMMAND_LINE_H
