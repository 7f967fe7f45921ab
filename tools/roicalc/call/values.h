// The text forms roicalc reads: sizes "WxH", rectangles "l,t,r,b" (or "l t r b", the
// form roicalc writes, so that its output reads back in), crop regions "x,y,w,h",
// shifts "X,Y" and single numbers. Spaces and tabs around each number are allowed.
// Integers must fit int32 and be written as integers (no fraction, no exponent, no
// nan or inf); floats are anything strtof reads in full, nan and inf included, since
// the calculator defines what it does with them.
#ifndef ROICALC_VALUES_H
#define ROICALC_VALUES_H

#include <string>
#include <string_view>

#include "roiCalculator.h"

namespace roicalc {

// A blank inside a line of text: space, tab, or the CR of a CRLF line end.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads a rectangle without building any message: the stream's hot path. False for
// anything that is not a rectangle; parseRect then says what is wrong with it.
bool readRect(std::string_view text, __tagKelnRect& out);

// Each parser returns an empty string on success, or what was wrong with the text.
std::string parseInt32(std::string_view text, int32_t& out);
std::string parseFloat(std::string_view text, float& out);
std::string parseSize(std::string_view text, _tagKelnSize& out);
std::string parseRect(std::string_view text, __tagKelnRect& out);
std::string parseCrop(std::string_view text, KRectangle& out);
std::string parseShift(std::string_view text, KPOINTF& out);

// The shortest text that reads back (strtof) as exactly v: "1.7" for 1.7f, "nan", "inf".
std::string floatArgument(float v);

// Writes "l t r b" at p, which has room for 47 bytes; returns the end.
char* writeRectText(char* p, const __tagKelnRect& rect);
// Writes the decimal digits of v at p, which has room for 11 bytes; returns the end.
char* writeInt(char* p, int32_t v);

}  // namespace roicalc

#endif  // ROICALC_VALUES_H
