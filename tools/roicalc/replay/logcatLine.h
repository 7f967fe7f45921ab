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
    size_t marker = std::string_view::npos;  // where the marker first stands in message
    int64_t pid = -1;                        // -1 where the form gives none
    int64_t tid = -1;
    // What the form writes before the message (for the long form, its header line) when
    // it holds a time; empty in the forms without one (brief, process, tag, thread, raw).
    // Two lines with the same stamp and message are one line written twice.
    std::string_view stamp;
    // The priority letter (V, D, I, W, E, F) where the form writes one; 0 in raw.
    char priority = 0;
};

// A line of the log that ends the calls in progress, as far as it says whose:
//   Marker   "--------- beginning of main": a buffer's first line in a capture (buffer
//            names it);
//   Crash    a fatal signal, the runtime's FATAL EXCEPTION or a tombstone's head: the
//            process it names (or whose line it is) dies with its calls;
//   Chatty   logd's "identical N lines" or "expire N lines": lines of the process are gone.
struct LogEvent {
    enum class Kind { None, Marker, Crash, Chatty } kind = Kind::None;
    int64_t pid = -1;  // the process it concerns; -1 for every process
    std::string buffer;
};

// What a line that is not the calculator's says for the calls in progress.
LogEvent eventOf(std::string_view line);

// The texts that show a line of an event, each with the event it shows: eventOf reads a
// line only where it holds one, and mayMatter and the search of whole lines stop at every
// line that holds one (each holds a pair of bytes the search stops at; a new event's text
// must too, which the tests of the search check for every row here).
struct EventText {
    LogEvent::Kind kind;
    std::string_view text;
};
inline constexpr EventText kEventTexts[] = {
    {LogEvent::Kind::Marker, "--------- beginning of "},
    {LogEvent::Kind::Crash, "Fatal signal "},
    {LogEvent::Kind::Crash, "FATAL EXCEPTION"},
    {LogEvent::Kind::Crash, ">>> "},
    {LogEvent::Kind::Chatty, "chatty"},
};

// Whether a line holds a text that shows an event (one of kEventTexts).
bool holdsEventText(std::string_view line);

// The calculator's header line of the long form, for the message line after it.
struct LongHeader {
    int64_t pid = -1, tid = -1;
    char priority = 0;
    std::string stamp;  // the header line
};

// The usual line of the calculator, in the threadtime form as a device's logcat writes it
// (with the zone or without):
//   12-21 06:53:20.123 +0000  4767  4790 D _K_PMXRoiCalculator: FILE:LINE METHOD() [PMX...
// read in one pass from its start, without the search for the marker and the walks back
// that a line of any form takes. True where the line has that shape, `out` then holding
// what LogcatReader::readAnyForm makes of it; false for any other line (another form, a
// tab or a blank too many in the head, a color code, blanks at the end), left to that.
bool readUsualThreadtime(std::string_view line, LogcatLine& out);

class LogcatReader {
public:
    // Reads one line (without its newline). True when it carries a message of the
    // calculator, which `out` then holds (its views point into `scratch`, valid until the
    // next call); false for anything else: other tags, logcat's "--------- beginning of"
    // markers, blank lines, noise, and the header line of the long form (whose pid, tid
    // and priority the message line after it takes; after another tag's header, the line
    // is that tag's, whatever it looks like).
    bool read(std::string_view line, LogcatLine& out);
    // The same, without readUsualThreadtime's shortcut for the usual line.
    bool readAnyForm(std::string_view line, LogcatLine& out);
    // A line that mayMatter passed over, in place of read: it ends what a long-form
    // header began, as read would.
    void passOver() { longHeader_ = foreignHeader_ = false; }

private:
    std::string scratch_;
    bool longHeader_ = false;     // the previous line was the calculator's long-form header
    bool foreignHeader_ = false;  // it was another tag's: the line after it is that tag's
    LongHeader long_;             // that header
};

}  // namespace roicalc

#endif  // ROICALC_LOGCAT_LINE_H
