// The tool's own formatter of the calculator's lines: the text vsnprintf gives them, for
// the conversions the calculator's formats hold, without liblog's path (which took most
// of a replay's time on the calculator's own lines). The recorder (calculatorCall.cpp)
// formats a recorded call's lines with it, and the line comparison (lineMatch.h) prints
// floats with it. No state of its own. Native ELF builds only: elsewhere the lines go
// through liblog.
#ifndef ROICALC_OWN_FORMATTER_H
#define ROICALC_OWN_FORMATTER_H

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
#include <cstdarg>
#include <cstddef>

namespace roicalc {

// %f of a double that holds a float below 2^43 in magnitude, as printf writes it: six
// decimals, rounded to the nearest and ties to the even, into out (wrote: how many
// bytes); false for any other value, or one that needs more than room.
bool fixedSix(double v, char* out, size_t room, size_t& wrote);

// %f of v into out: by fixedSix, else by printf (which needs room + 1 bytes there); false
// where it needs more than room.
bool writeFixed(double v, char* out, size_t room, size_t& wrote);

// A message as vsnprintf would write it, for the conversions the calculator's formats
// hold (%s, %d, %f and %%), into out; false (out then undefined) for any other, or past
// liblog's limit for one message, where the caller hands the message to liblog instead.
bool formatOwn(char (&out)[1024], const char* fmt, va_list args);

}  // namespace roicalc
#endif

#endif  // ROICALC_OWN_FORMATTER_H
