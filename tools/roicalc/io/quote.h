// Quoting a piece of input in a message: short, escaped, always closed.
#ifndef ROICALC_QUOTE_H
#define ROICALC_QUOTE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace roicalc {

// The text between double quotes, at most maxChars characters of it; a longer text is
// cut and followed by "..." after the closing quote. Printable ASCII and visible UTF-8
// characters stay as they are; a quote and a backslash get a backslash; tab, newline
// and carriage return read \t, \n and \r; every other control byte, every byte that is
// not part of valid UTF-8, and the bytes of invisible characters (a byte-order mark,
// zero-width and other format characters, unusual spaces) read \xNN, so that what the
// message shows is exactly what the input holds:
//
//   quote("\xef\xbb\xbf" "1,2,3,4")  ->  "\xef\xbb\xbf1,2,3,4"
std::string quote(std::string_view text, size_t maxChars = 80);

// A name from outside (a file's, a folder's) as a message or a report shows it: as it is
// when every byte of it prints as itself and it is at most maxChars characters long,
// otherwise as quote() shows it, escaped and shortened.
std::string displayName(std::string_view name, size_t maxChars = 80);

// Length of the valid UTF-8 sequence at the start of s (its code point in cp), or 0 when
// the bytes there are no valid sequence (overlong, a surrogate, beyond U+10FFFF, cut).
size_t utf8Sequence(std::string_view s, uint32_t& cp);

}  // namespace roicalc

#endif  // ROICALC_QUOTE_H
