// The text forms roicalc reads: sizes "WxH", rectangles "l,t,r,b", crop regions
// "x,y,w,h", shifts "x,y" and single numbers. Spaces around each number are allowed.
// Integers must fit int32 and be written as integers (no fraction, no exponent, no
// nan or inf); floats are anything strtof reads in full, nan and inf included, since
// the calculator defines what it does with them.
#ifndef ROICALC_VALUES_H
#define ROICALC_VALUES_H

#include <string>
#include <string_view>

#include "roiCalculator.h"

namespace roicalc {

// Each parser returns an empty string on success, or what was wrong with the text.
std::string parseInt32(std::string_view text, int32_t& out);
std::string parseFloat(std::string_view text, float& out);
std::string parseSize(std::string_view text, _tagKelnSize& out);
std::string parseRect(std::string_view text, __tagKelnRect& out);
std::string parseCrop(std::string_view text, KRectangle& out);
std::string parseShift(std::string_view text, KPOINTF& out);

// The stream's hot path: reads "l,t,r,b" (spaces around the numbers allowed) without
// building any message. False for anything else; parseRect then says what is wrong.
bool parseRectFast(std::string_view text, __tagKelnRect& out);

// Writes "l t r b\n" at p, which has room for 48 bytes; returns the end.
char* writeRectText(char* p, const __tagKelnRect& rect);

// "l t r b", the plain output form; appends to out.
void appendRectText(std::string& out, const __tagKelnRect& rect);
// {"left":l,"top":t,"right":r,"bottom":b}; appends to out.
void appendRectJson(std::string& out, const __tagKelnRect& rect);

}  // namespace roicalc

#endif  // ROICALC_VALUES_H
