/*
 * Turns the text forms of sizes, rectangles, crop regions and shifts into values, and rectangles
 * back into text. The message-giving parsers share one path: cut the text at its separator, trim
 * each field, convert it, and fill the caller's struct only once every field is good.
 * parseRectFast instead walks the characters once and builds no strings. The writers format into
 * small stack buffers sized for the longest int32. Nothing is kept between calls.
 */
#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace roicalc {
namespace {

// The result is a view into the same characters, so it lives only as long as they do. A carriage
// return is dropped at the back only, which lets a line ending in CRLF parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Splits text at sep into exactly n fields.
bool splitFields(std::string_view text, char sep, std::string_view* fields, size_t n) {
    // The last field must hold no further separator, so "1,2,3,4,5" fails for n = 4 just as
    // "1,2,3" does. Empty fields pass here and are refused by the number parsers.
    for (size_t i = 0; i < n; ++i) {
        const size_t pos = text.find(sep);
        if (i + 1 < n) {
            if (pos == std::string_view::npos) {
                return false;
            }
            fields[i] = text.substr(0, pos);
            text.remove_prefix(pos + 1);
        } else {
            if (pos != std::string_view::npos) {
                return false;
            }
            fields[i] = text;
        }
    }
    return true;
}

// N comes from the caller's array, so the field count and the storage can't disagree. On an error,
// out may be partly filled; callers copy from it only after success.
template <size_t N>
std::string parseInts(std::string_view text, char sep, const char* form, int32_t (&out)[N]) {
    std::string_view fields[N];
    if (!splitFields(text, sep, fields, N)) {
        return std::string("expected ") + form + ", got " + quoted(trim(text));
    }
    for (size_t i = 0; i < N; ++i) {
        const std::string error = parseInt32(fields[i], out[i]);
        if (!error.empty()) {
            return error + " in " + form;
        }
    }
    return {};
}

}  // namespace

std::string parseInt32(std::string_view text, int32_t& out) {
    const std::string_view t = trim(text);
    if (t.empty()) {
        return "expected an integer, got nothing";
    }
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes a minus but no plus, so the plus is skipped here. "+-5" keeps its plus and
    // therefore fails instead of reading as -5.
    if (*first == '+' && t.size() > 1 && first[1] != '-') {
        ++first;
    }
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Two ways to be too large: "3000000000" fits long long but not int32, while a run of twenty
    // nines overflows long long itself.
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && ptr == last && (value < INT32_MIN || value > INT32_MAX))) {
        return "value " + quoted(t) + " is beyond int32";
    }
    // from_chars stops at the first character it can't use, so "1.5" leaves ptr at the dot and is
    // refused.
    if (ec != std::errc() || ptr != last) {
        return "expected an integer, got " + quoted(t);
    }
    out = static_cast<int32_t>(value);
    return {};
}

std::string parseFloat(std::string_view text, float& out) {
    // strtof needs a terminated string, which a view cut from a longer line doesn't give; hence
    // the copy.
    const std::string t(trim(text));
    if (t.empty()) {
        return "expected a number, got nothing";
    }
    char* end = nullptr;
    const float value = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size()) {
        return "expected a number, got " + quoted(t);
    }
    out = value;
    return {};
}

// Only the form is checked: "0x0" and "-5x3" are accepted as sizes.
std::string parseSize(std::string_view text, _tagKelnSize& out) {
    int32_t v[2];
    const std::string error = parseInts(text, 'x', "WxH", v);
    if (error.empty()) {
        out = {v[0], v[1]};
    }
    return error;
}

std::string parseRect(std::string_view text, __tagKelnRect& out) {
    int32_t v[4];
    const std::string error = parseInts(text, ',', "l,t,r,b", v);
    if (error.empty()) {
        out = {v[0], v[1], v[2], v[3]};
    }
    return error;
}

std::string parseCrop(std::string_view text, KRectangle& out) {
    int32_t v[4];
    const std::string error = parseInts(text, ',', "x,y,w,h", v);
    if (error.empty()) {
        out = {v[0], v[1], v[2], v[3]};
    }
    return error;
}

std::string parseShift(std::string_view text, KPOINTF& out) {
    std::string_view fields[2];
    if (!splitFields(text, ',', fields, 2)) {
        return "expected x,y, got " + quoted(trim(text));
    }
    float v[2];
    for (int i = 0; i < 2; ++i) {
        const std::string error = parseFloat(fields[i], v[i]);
        if (!error.empty()) {
            return error + " in x,y";
        }
    }
    out = {v[0], v[1]};
    return {};
}

// Edges are stored as they are read, so after a false return out may hold some new values and some
// old.
bool parseRectFast(std::string_view text, __tagKelnRect& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int32_t* fields[] = {&out.left, &out.top, &out.right, &out.bottom};
    for (int i = 0; i < 4; ++i) {
        while (p < end && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) {
            negative = *p == '-';
            ++p;
        }
        const char* digits = p;
        uint64_t magnitude = 0;  // unsigned: a long run of digits wraps, and is rejected below
        // Characters below '0' wrap to large unsigned values, so one comparison tests both ends: a
        // comma gives 252.
        while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        if (p == digits || p - digits > 10) {
            return false;  // no digits, or too many for int32
        }
        // At most ten digits get here, so the magnitude is exact in int64, and -2147483648 can be
        // negated before the range check.
        const int64_t value =
            negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        *fields[i] = static_cast<int32_t>(value);
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) {
            ++p;
        }
        if (i < 3) {
            if (p == end || *p != ',') {
                return false;
            }
            ++p;
        }
    }
    // No comma is consumed after the fourth number, so a fifth field or other trailing text leaves
    // p short of the end.
    return p == end;
}

// The longest int32, "-2147483648", takes 11 characters; four of them plus four separators make
// exactly 48. No terminator is written.
char* writeRectText(char* p, const __tagKelnRect& rect) {
    p = std::to_chars(p, p + 11, rect.left).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, rect.top).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, rect.right).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 11, rect.bottom).ptr;
    *p++ = '\n';
    return p;
}

namespace {
void appendInt(std::string& out, int32_t v) {
    char buffer[12];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}
}  // namespace

void appendRectText(std::string& out, const __tagKelnRect& rect) {
    char buffer[48];
    out.append(buffer, writeRectText(buffer, rect));
}

void appendRectJson(std::string& out, const __tagKelnRect& rect) {
    out += "{\"left\":";
    appendInt(out, rect.left);
    out += ",\"top\":";
    appendInt(out, rect.top);
    out += ",\"right\":";
    appendInt(out, rect.right);
    out += ",\"bottom\":";
    appendInt(out, rect.bottom);
    out += "}\n";
}

}  // namespace roicalc
