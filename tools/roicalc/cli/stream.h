// Streams of rectangles: one a line in, one result a line out, in order.
#ifndef ROICALC_STREAM_H
#define ROICALC_STREAM_H

#include <string>

#include "request.h"
#include "run.h"

namespace roicalc {

enum class StreamForm { Text, Json };

// Converts every rectangle read from fd (named `name` in messages) and writes each
// result to the run's output. Text lines are "l,t,r,b" or "l t r b"; blank lines and '#'
// comments are skipped, in text and JSON alike, and so is a byte-order mark that starts
// the input. A malformed or overlong line, a failed read or a failed write ends the run
// after every earlier result is written. The calculator's lines are shown on stderr as the
// camera log level `level` lets it write them. What the stream comes to is noted in run.
void runStream(int fd, const std::string& name, StreamForm form, const Request& request, int level,
               Run& run);

}  // namespace roicalc

#endif  // ROICALC_STREAM_H
