// Reads one line of a captured Android log in any form logcat writes for the main buffer
// (threadtime, time, brief, process, tag, thread, long, raw, with the year, zone, epoch,
// monotonic, usec, nsec, uid, printable and color modifiers), and the lines the host
// liblog writes to stderr. The form is recognised line by line, so that a file mixing
// them reads as well as one that does not.
//
//   12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:181 ...
//   D( 4767: 4790) roiCalculator.cpp:181 ...
//   [ 12-21 06:53:20.123  4767: 4790 D/_K_PMXRoiCalculator ]    (long: the message follows)
#ifndef ROICALC_LOGCAT_LINE_H
#define ROICALC_LOGCAT_LINE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace roicalc {

struct LogcatLine {
    // The calculator's message: "FILE:LINE METHOD() [PMXRoiCalculator]: BODY".
    std::string_view message;
    int64_t pid = -1;  // -1 where the form gives none
    int64_t tid = -1;
    // What the form writes before the message (for the long form, its header line) when
    // it holds a time; empty in the forms without one (brief, process, tag, thread, raw).
    // Two lines with the same stamp and message are one line written twice.
    std::string_view stamp;
};

class LogcatReader {
public:
    // Reads one line (without its newline). True when it carries a message of the
    // calculator, which `out` then holds (its views point into `scratch`, valid until the
    // next call); false for anything else: other tags, logcat's "--------- beginning of"
    // markers, blank lines, noise, and the header line of the long form (whose pid and
    // tid the message line after it takes).
    bool read(std::string_view line, LogcatLine& out);

private:
    std::string scratch_;
    bool longHeader_ = false;  // the previous line was the calculator's long-form header
    int64_t longPid_ = -1, longTid_ = -1;
    std::string longStamp_;  // that header line
};

}  // namespace roicalc

#endif  // ROICALC_LOGCAT_LINE_H
