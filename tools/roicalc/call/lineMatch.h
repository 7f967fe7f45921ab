// A line the calculator writes, compared with the logged line it stands for by its values
// rather than its text: the format's fixed text is known, so a line of the same body is
// the same where its method and its values are (ints as numbers, where the log printed
// them canonically; floats by their printed text). Replay's check of a call (matchLines in
// calculatorCall.h) compares each line as it is written, without formatting it.
//
// Thread-local state: the formats seen (64 slots a thread, by the format's address) and
// the last file and method name seen, each read once.
#ifndef ROICALC_LINE_MATCH_H
#define ROICALC_LINE_MATCH_H

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
#include <cstdarg>
#include <string_view>

#include "libraryLines.h"

namespace roicalc {

// What the values tell of a line: the same text from the method on, another, or nothing
// (the line is then compared by its text).
enum class ValueMatch { Same, Differs, Undecided };

// The line the calculator writes by fmt with args, against `message` as logged and its
// values read into `logged`.
ValueMatch compareByValues(const char* fmt, va_list args, std::string_view message,
                           const LineValues& logged);

}  // namespace roicalc
#endif

#endif  // ROICALC_LINE_MATCH_H
