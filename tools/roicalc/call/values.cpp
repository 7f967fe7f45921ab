#include "values.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bytes.h"
#include "quote.h"

namespace roicalc {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

enum class IntStatus { Ok, Missing, NotInteger, Beyond };

// One integer field, blanks around it allowed.
IntStatus scanInt32(std::string_view text, int32_t& out) {
    const std::string_view t = trim(text);
    if (t.empty()) {
        return IntStatus::Missing;
    }
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') {
        ++p;
    }
    if (p == end) {
        return IntStatus::NotInteger;
    }
    // 64 bits leave room for the last step before the cap below holds: 2^32 times 10 plus 9 still
    // fits.
    uint64_t magnitude = 0;
    for (; p < end; ++p) {
        // A character below '0' gives a negative difference, which turns into a huge unsigned
        // number, so one test against 9 refuses characters on both sides of the digits.
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit > 9) {
            return IntStatus::NotInteger;
        }
        // Past int32 the value is beyond it, however many digits follow; keep reading
        // them only to tell a long number from a number followed by text.
        magnitude = magnitude > (uint64_t{1} << 32) ? magnitude : magnitude * 10 + digit;
    }
    // int32 reaches one further below zero than above it: "-2147483648" passes with magnitude
    // 2^31, while "2147483648" is Beyond.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit) {
        return IntStatus::Beyond;
    }
    out = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
    return IntStatus::Ok;
}

std::string intMessage(IntStatus status, std::string_view text) {
    switch (status) {
        case IntStatus::Ok:
            break;
        case IntStatus::Missing:
            return "expected an integer, got nothing";
        case IntStatus::NotInteger:
            return "expected an integer, got " + quote(trim(text));
        case IntStatus::Beyond:
            return "value " + quote(trim(text)) + " is beyond int32";
    }
    return {};
}

// The one grammar of integer tuples: exactly N fields separated by sep. A rectangle may
// also be N fields separated by blanks, when the text holds no sep at all. On failure
// `bad` is the field that failed (N when the fields could not be told apart).
template <size_t N>
IntStatus scanInts(std::string_view text, char sep, bool blankSeparated, int32_t (&out)[N],
                   size_t& bad, std::string_view& badField) {
    std::string_view fields[N];
    size_t count = 0;
    if (blankSeparated && text.find(sep) == std::string_view::npos) {
        std::string_view rest = trim(text);
        while (!rest.empty()) {
            size_t end = 0;
            while (end < rest.size() && !isBlank(rest[end])) {
                ++end;
            }
            // Tested before storing, so that a field too many is never written past the array: "1
            // 2 3 4 5" read as four fields stops at the 5.
            if (count == N) {
                bad = N;
                return IntStatus::NotInteger;
            }
            fields[count++] = rest.substr(0, end);
            rest = trim(rest.substr(end));
        }
    } else {
        // A separator starts another field even when nothing follows it: "1,2,3,4," has five and
        // fails on the count, while "1,2,,4" has four, the third of them Missing.
        for (;;) {
            const size_t pos = text.find(sep);
            if (count == N) {
                bad = N;
                return IntStatus::NotInteger;
            }
            fields[count++] = text.substr(0, pos);
            if (pos == std::string_view::npos) {
                break;
            }
            text.remove_prefix(pos + 1);
        }
    }
    if (count != N) {
        bad = N;
        return IntStatus::NotInteger;
    }
    // out is written as the fields are read, so on failure the ones before `bad` hold new values
    // already; callers pass a local array.
    for (size_t i = 0; i < N; ++i) {
        const IntStatus status = scanInt32(fields[i], out[i]);
        if (status != IntStatus::Ok) {
            bad = i;
            badField = fields[i];
            return status;
        }
    }
    return IntStatus::Ok;
}

template <size_t N>
std::string parseInts(std::string_view text, char sep, bool blankSeparated, const char* form,
                      int32_t (&out)[N]) {
    size_t bad = 0;
    std::string_view field;
    const IntStatus status = scanInts(text, sep, blankSeparated, out, bad, field);
    if (status == IntStatus::Ok) {
        return {};
    }
    // With a wrong count no single field is to blame, so the whole text is quoted. Otherwise the
    // field's own message is used: "1920x" gives "expected an integer, got nothing in WxH".
    if (bad == N) {
        return std::string("expected ") + form + ", got " + quote(trim(text));
    }
    return intMessage(status, field) + " in " + form;
}

}  // namespace

namespace {

// The plainest rectangle, "L,T,R,B": four integers of at most nine digits, each with an
// optional '-', commas between, nothing else. Read in one pass; false for anything else
// (which the full reader then takes, with its blanks, signs, long numbers and errors).
bool readPlainRect(std::string_view text, int32_t (&v)[4]) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int i = 0; i < 4; ++i) {
        const bool negative = p < end && *p == '-';
        p += negative;
        const char* const digits = p;
        int32_t value = 0;  // nine digits at most: no overflow
        while (p < end && p - digits < 9 && isDigit(*p)) {
            value = value * 10 + (*p++ - '0');
        }
        if (p == digits || (p < end && isDigit(*p))) {
            return false;
        }
        v[i] = negative ? -value : value;
        if (i < 3) {
            if (p == end || *p != ',') {
                return false;
            }
            ++p;
        }
    }
    return p == end;
}

}  // namespace

bool readRect(std::string_view text, __tagKelnRect& out) {
    int32_t v[4];
    if (!readPlainRect(text, v)) {
        size_t bad;
        std::string_view field;
        if (scanInts(text, ',', true, v, bad, field) != IntStatus::Ok) {
            return false;
        }
    }
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

std::string parseInt32(std::string_view text, int32_t& out) {
    return intMessage(scanInt32(text, out), text);
}

std::string parseFloat(std::string_view text, float& out) {
    // strtof needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string t(trim(text));
    if (t.empty()) {
        return "expected a number, got nothing";
    }
    char* end = nullptr;
    // strtof does not clear errno on success, so an ERANGE left by an earlier call would be taken
    // for this one's.
    errno = 0;
    const float value = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size()) {
        return "expected a number, got " + quote(t);
    }
    // A finite number that single precision cannot hold is a mistake, not a request for
    // inf or 0 (those are spelled out); a denormal is a float like any other.
    if (errno == ERANGE && std::isinf(value)) {
        return "value " + quote(t) + " is beyond the float range";
    }
    if (errno == ERANGE && value == 0.0f) {
        return "value " + quote(t) + " is too small for a float: it would be 0";
    }
    out = value;
    return {};
}

std::string parseSize(std::string_view text, _tagKelnSize& out) {
    int32_t v[2];
    const std::string error = parseInts(text, 'x', false, "WxH", v);
    if (error.empty()) {
        out = {v[0], v[1]};
    }
    return error;
}

std::string parseRect(std::string_view text, __tagKelnRect& out) {
    int32_t v[4];
    const std::string error = parseInts(text, ',', true, "l,t,r,b", v);
    if (error.empty()) {
        out = {v[0], v[1], v[2], v[3]};
    }
    return error;
}

std::string parseCrop(std::string_view text, KRectangle& out) {
    int32_t v[4];
    // No blank-separated form here: "10 20 30 40" is a single field and fails on the count.
    const std::string error = parseInts(text, ',', false, "x,y,w,h", v);
    if (error.empty()) {
        out = {v[0], v[1], v[2], v[3]};
    }
    return error;
}

std::string parseShift(std::string_view text, KPOINTF& out) {
    // Exactly one comma is required, so both substr calls below have a definite place to cut.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
        return "expected X,Y, got " + quote(trim(text));
    }
    float v[2];
    const std::string_view fields[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        const std::string error = parseFloat(fields[i], v[i]);
        if (!error.empty()) {
            return error + " in X,Y";
        }
    }
    out = {v[0], v[1]};
    return {};
}

std::string floatArgument(float v) {
    char buffer[32];
    // Nine significant digits tell any two floats apart, so the last round matches at the latest.
    // 1.7f prints as "2" with one digit, which reads back as 2, then as "1.7", which matches. nan
    // differs from itself and needs the second test.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(v));
        const float back = std::strtof(buffer, nullptr);
        if (back == v || (v != v && back != back)) {
            break;
        }
    }
    return buffer;
}

char* writeInt(char* p, int32_t v) {
    // "-2147483648" is the longest int32 with 11 characters, so to_chars cannot run out of room.
    // No terminating zero is written.
    return std::to_chars(p, p + 11, v).ptr;
}

char* writeRectText(char* p, const __tagKelnRect& rect) {
    p = writeInt(p, rect.left);
    *p++ = ' ';
    p = writeInt(p, rect.top);
    *p++ = ' ';
    p = writeInt(p, rect.right);
    *p++ = ' ';
    return writeInt(p, rect.bottom);
}

}  // namespace roicalc
