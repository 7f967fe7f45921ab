// The search past the lines of a log that cannot matter to replay: other tags' lines of no
// kind that ends calls, passed over by one search of the bytes for the few pairs of bytes
// that the lines that can matter hold (the calculator's name, an event's text, a long
// form's header, a color code), sixteen or thirty-two bytes at a time. Where a pair stands
// without its whole text around it (the "nn" of "connected"), the search goes on in the
// same block. No state but a table of where the pairs stand in the texts, made once.
#ifndef ROICALC_LINE_SEARCH_H
#define ROICALC_LINE_SEARCH_H

#include <cstdint>
#include <string_view>

namespace roicalc {

// Whether a line may matter to replay: false only for a line that LogcatReader::read and
// eventOf would both pass over (another tag's line in a form other than long, of no kind
// that ends calls), told by a search for the few texts that can matter, without reading
// the line's prefix. Most of a bugreport's lines are passed over so.
bool mayMatter(std::string_view line);

// Passes over the whole lines at the start of [from, to) that mayMatter would pass over, by
// one search of the bytes rather than line by line (and so without their lengths' limit):
// returns the start of the first line it does not pass over, and adds to `lines` how many
// it passed. It passes only lines that end with a newline (LF, or CR LF) before `to`;
// none with another carriage return in it; none after a line that starts with '['. Reads up to 34
// bytes past `to`.
const char* passOverLines(const char* from, const char* to, uint64_t& lines);
// The same, sixteen bytes at a time whatever wider instructions the processor has, where
// passOverLines takes the widest it has: each gives what the other does.
const char* passOverLinesNarrowly(const char* from, const char* to, uint64_t& lines);

}  // namespace roicalc

#endif  // ROICALC_LINE_SEARCH_H
