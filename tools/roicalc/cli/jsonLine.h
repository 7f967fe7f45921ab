// One rectangle a JSON Lines line: {"left":..,"top":..,"right":..,"bottom":..}. Other
// members (an id, a frame number, a score) are passed through to the output line as
// they were written; the four edges are replaced by the result, and a rejected call
// is marked "rejected": true. An incoming "rejected" member is passed through like any
// other unless this call is rejected, so that a chain of stages keeps the first rejection.
#ifndef ROICALC_JSON_LINE_H
#define ROICALC_JSON_LINE_H

#include <memory>
#include <string>
#include <string_view>

#include "output.h"
#include "roiCalculator.h"

namespace roicalc {

// Where the parts of a line that the output replaces are.
struct JsonLine {
    std::string_view text;
    struct Span {
        size_t begin = 0, end = 0;
    };
    Span edges[4];  // left, top, right, bottom: each value's text
    bool hasRejected = false;
    Span rejected;     // the value of a "rejected" member, when there is one
    size_t close = 0;  // the object's closing brace
};

class JsonLineReader {
public:
    JsonLineReader();
    ~JsonLineReader();

    // Reads one line, which must have LineReader::kPadding readable bytes after its end.
    // Returns an empty string on success, otherwise what is wrong with the line.
    std::string read(std::string_view text, __tagKelnRect& rect, JsonLine& line);

private:
    std::string checkNested(std::string_view text);

    struct Parsers;
    std::unique_ptr<Parsers> parsers_;
};

// The output line for a line read, with the result in place of its edges.
void writeJsonLine(Output& out, const JsonLine& line, const __tagKelnRect& result, bool rejected);

// {"left":l,"top":t,"right":r,"bottom":b} (with "rejected":true when rejected) and a
// newline: the output for a rectangle given on the command line.
void writeJsonRect(Output& out, const __tagKelnRect& result, bool rejected);

}  // namespace roicalc

#endif  // ROICALC_JSON_LINE_H
