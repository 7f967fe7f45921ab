// Quoting a piece of input in a message: short, escaped, always closed.
#ifndef ROICALC_QUOTE_H
#define ROICALC_QUOTE_H

#include <cstddef>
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

// The text as a JSON string, quotes included, control bytes escaped as \u00NN.
std::string jsonQuote(std::string_view text);

}  // namespace roicalc

#endif  // ROICALC_QUOTE_H
