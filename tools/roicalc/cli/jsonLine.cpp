#include "jsonLine.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#include "lineReader.h"
#include "quote.h"
#include "values.h"

namespace roicalc {

static_assert(LineReader::kPadding >= simdjson::SIMDJSON_PADDING,
              "lines must carry the padding the JSON parser reads past their end");

namespace {

constexpr const char* kEdgeNames[4] = {"left", "top", "right", "bottom"};
constexpr const char* kNotAnObject = "expected a JSON object with left, top, right and bottom";

// Whitespace between JSON tokens.
bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isJsonWhitespace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool isIntegerText(std::string_view s) {
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string syntax(simdjson::error_code error) {
    return std::string(kNotAnObject) + " (" + simdjson::error_message(error) + ")";
}

// Whether s is a number as JSON writes it: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
// Its size does not matter: a member passed through is never converted.
bool isJsonNumber(std::string_view s) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == s.size();
}

// An integer written with a leading zero ("00", "-01"), which JSON does not allow.
bool hasLeadingZero(std::string_view s) {
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
    }
    return s.size() > 1 && s[0] == '0' && isIntegerText(s);
}

// Just past the string whose opening quote is at open (its closing quote, escapes
// skipped), or the end of the text when it does not close.
size_t stringEnd(std::string_view text, size_t open) {
    size_t i = open + 1;
    while (i < text.size() && text[i] != '"') {
        i += text[i] == '\\' ? 2 : 1;
    }
    return std::min(i + 1, text.size());
}

// Where the object that starts the line ends (just after its closing brace), found by
// counting brackets outside strings; npos when it does not end.
size_t objectEnd(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isJsonWhitespace(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != '{') {
        return std::string_view::npos;
    }
    uint64_t depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i);
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

// What is wrong with a line the parser refused: text after a whole object is named as
// such; anything else is the parser's own reason.
std::string refused(std::string_view text, simdjson::error_code error) {
    const size_t end = objectEnd(text);
    if (end != std::string_view::npos && end < text.size()) {
        std::string_view rest = text.substr(end);
        while (!rest.empty() && isJsonWhitespace(rest.front())) {
            rest.remove_prefix(1);
        }
        if (!rest.empty()) {
            return std::string(kNotAnObject) + " and nothing after it, got " + quote(rest);
        }
    }
    return syntax(error);
}

// The line with every number that is valid JSON written as 0, for a structural check
// that would refuse a number beyond the range of its types (an integer beyond 64 bits,
// 1e400) although JSON sets no limit. Numbers that are not valid JSON stay as they are,
// for the check to refuse.
std::string withNumbersAsZero(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            const size_t from = i;
            i = stringEnd(text, i);
            out.append(text.substr(from, i - from));
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t from = i;
            while (i < text.size() &&
                   (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                    text[i] == 'E' || (text[i] >= '0' && text[i] <= '9'))) {
                ++i;
            }
            const std::string_view number = text.substr(from, i - from);
            out += isJsonNumber(number) ? std::string_view("0") : number;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace

struct JsonLineReader::Parsers {
    // Reads the members; values it does not need are skipped, not checked.
    simdjson::ondemand::parser reader;
    // Checks a whole line whose pass-through members hold arrays or objects, iteratively
    // and to a bounded depth.
    simdjson::dom::parser checker;
};

JsonLineReader::JsonLineReader() : parsers_(std::make_unique<Parsers>()) {}
JsonLineReader::~JsonLineReader() = default;

namespace {

// One of the four edges: an integer within int32, written as JSON writes integers.
// Returns what is wrong with it, or an empty string.
std::string readEdge(simdjson::ondemand::value& value, int edge, int32_t& out,
                     std::string_view& token) {
    token = trimEnd(value.raw_json_token());
    const char* name = kEdgeNames[edge];
    if (hasLeadingZero(token)) {
        return "value " + quote(token) + " of \"" + name +
               "\" is not a JSON number: it has a leading zero";
    }
    int64_t v = 0;
    if (value.get_int64().get(v) != simdjson::SUCCESS) {
        if (isIntegerText(token)) {
            return "value " + quote(token) + " of \"" + name + "\" is beyond int32";
        }
        return std::string("expected an integer for \"") + name + "\", got " + quote(token);
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        return "value " + quote(token) + " of \"" + name + "\" is beyond int32";
    }
    out = static_cast<int32_t>(v);
    return {};
}

// A member passed through: its value checked as far as the line needs it, its text in
// raw. An array or an object is only found here (nested is set); the whole line is
// checked for them at the end.
simdjson::error_code passThrough(simdjson::ondemand::value& value, std::string_view& raw,
                                 bool& nested) {
    using namespace simdjson;
    ondemand::json_type type;
    error_code error = value.type().get(type);
    if (error) {
        return error;
    }
    switch (type) {
        case ondemand::json_type::array: {
            nested = true;
            ondemand::array array;
            error = value.get_array().get(array);
            return error ? error : array.raw_json().get(raw);
        }
        case ondemand::json_type::object: {
            nested = true;
            ondemand::object inner;
            error = value.get_object().get(inner);
            return error ? error : inner.raw_json().get(raw);
        }
        case ondemand::json_type::string: {
            raw = trimEnd(value.raw_json_token());
            std::string_view s;
            return value.get_string().get(s);
        }
        case ondemand::json_type::number:
            // Passed through as written, of any size: its grammar alone is checked.
            raw = trimEnd(value.raw_json_token());
            return isJsonNumber(raw) ? SUCCESS : NUMBER_ERROR;
        case ondemand::json_type::boolean: {
            raw = trimEnd(value.raw_json_token());
            bool b;
            return value.get_bool().get(b);
        }
        case ondemand::json_type::null: {
            raw = trimEnd(value.raw_json_token());
            bool isNull = false;
            error = value.is_null().get(isNull);
            return error ? error : isNull ? SUCCESS : INCORRECT_TYPE;
        }
    }
    return INCORRECT_TYPE;
}

// What the members of a line have given so far.
struct Members {
    int32_t* edges[4];  // where each edge goes
    bool seen[4];
    bool nested;  // a pass-through member holds an array or an object
};

// One member of a line: an edge read into place, any other passed through (a "rejected"
// one noted, for this run's verdict to replace). What is wrong with it, or empty.
std::string readMember(simdjson::ondemand::field& field, std::string_view text, Members& members,
                       JsonLine& line) {
    using namespace simdjson;
    const auto span = [&](std::string_view part) {
        const size_t begin = static_cast<size_t>(part.data() - text.data());
        return JsonLine::Span{begin, begin + part.size()};
    };
    // The key as it stands in the line where it holds no escape (the parser has found its
    // closing quote already); unescaped only where it does.
    std::string_view key;
    const char* const rawKey = field.key().raw();
    const char* const lineEnd = text.data() + text.size();
    const char* stop = rawKey;
    while (stop < lineEnd && *stop != '"' && *stop != '\\') {
        ++stop;
    }
    if (stop < lineEnd && *stop == '"') {
        key = std::string_view(rawKey, static_cast<size_t>(stop - rawKey));
    } else if (const error_code error = field.unescaped_key().get(key)) {
        return syntax(error);
    }
    ondemand::value value = field.value();
    const auto edge = std::find(std::begin(kEdgeNames), std::end(kEdgeNames), key);
    if (edge != std::end(kEdgeNames)) {
        const int i = static_cast<int>(edge - std::begin(kEdgeNames));
        if (members.seen[i]) {
            return std::string("the field \"") + kEdgeNames[i] + "\" appears twice";
        }
        members.seen[i] = true;
        std::string_view token;
        const std::string wrong = readEdge(value, i, *members.edges[i], token);
        if (wrong.empty()) {
            line.edges[i] = span(token);
        }
        return wrong;
    }
    std::string_view raw;
    if (const error_code error = passThrough(value, raw, members.nested)) {
        return syntax(error);
    }
    if (key == "rejected") {
        if (line.hasRejected) {
            return "the field \"rejected\" appears twice";
        }
        line.hasRejected = true;
        line.rejected = span(trimEnd(raw));
    }
    return {};
}

}  // namespace

// The whole line, for a line whose pass-through members hold arrays or objects:
// iteratively and to a bounded depth.
std::string JsonLineReader::checkNested(std::string_view text) {
    using namespace simdjson;
    dom::element element;
    error_code error = parsers_->checker.parse(text.data(), text.size(), false).get(element);
    if (error == NUMBER_ERROR || error == NUMBER_OUT_OF_RANGE) {
        // A number beyond the checker's types, or one that is no JSON number at all.
        const std::string zeroed = withNumbersAsZero(text);
        error = parsers_->checker.parse(zeroed.data(), zeroed.size(), true).get(element);
    }
    return error ? refused(text, error) : std::string();
}

std::string JsonLineReader::read(std::string_view text, __tagKelnRect& rect, JsonLine& line) {
    using namespace simdjson;
    line = JsonLine{};
    line.text = text;
    ondemand::document doc;
    error_code error =
        parsers_->reader.iterate(text.data(), text.size(), text.size() + SIMDJSON_PADDING).get(doc);
    if (error) {
        return refused(text, error);
    }
    ondemand::object object;
    if ((error = doc.get_object().get(object))) {
        return error == INCORRECT_TYPE ? std::string(kNotAnObject) : refused(text, error);
    }
    Members members{{&rect.left, &rect.top, &rect.right, &rect.bottom}, {}, false};
    for (auto member : object) {
        ondemand::field field;
        if ((error = std::move(member).get(field))) {
            return refused(text, error);
        }
        const std::string wrong = readMember(field, text, members, line);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    const char* trailing = nullptr;
    if (!doc.current_location().get(trailing)) {
        return std::string(kNotAnObject) + ", got text after it";
    }
    for (int i = 0; i < 4; ++i) {
        if (!members.seen[i]) {
            return std::string("expected the field \"") + kEdgeNames[i] + "\"";
        }
    }
    if (members.nested) {
        const std::string wrong = checkNested(text);
        if (!wrong.empty()) {
            return wrong;
        }
    }
    const std::string_view body = trimEnd(text);
    line.close = body.size() - 1;  // the object ends the line: the reader saw nothing after it
    return {};
}

void writeJsonLine(Output& out, const JsonLine& line, const __tagKelnRect& result, bool rejected) {
    const int32_t values[4] = {result.left, result.top, result.right, result.bottom};
    // The parts to replace, in the order they stand in the line.
    struct Part {
        JsonLine::Span span;
        int edge;  // 0..3, or 4 for "rejected"
    } parts[5];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        parts[n++] = {line.edges[i], i};
    }
    // A chain keeps the first rejection: an incoming mark is set by a rejected call of
    // ours, and otherwise passed through as written, like any member we did not compute.
    if (line.hasRejected && rejected) {
        parts[n++] = {line.rejected, 4};
    }
    for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0 && parts[j].span.begin < parts[j - 1].span.begin; --j) {
            std::swap(parts[j], parts[j - 1]);
        }
    }
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        out.append(line.text.substr(at, parts[i].span.begin - at));
        if (parts[i].edge < 4) {
            char* p = out.reserve(12);
            out.commit(writeInt(p, values[parts[i].edge]));
        } else {
            out.append("true");
        }
        at = parts[i].span.end;
    }
    out.append(line.text.substr(at, line.close - at));
    if (rejected && !line.hasRejected) {
        out.append(",\"rejected\":true");
    }
    out.append(line.text.substr(line.close, 1));
    out.append("\n");
}

void writeJsonRect(Output& out, const __tagKelnRect& result, bool rejected) {
    const int32_t values[4] = {result.left, result.top, result.right, result.bottom};
    char* p = out.reserve(128);
    for (int i = 0; i < 4; ++i) {
        *p++ = i == 0 ? '{' : ',';
        *p++ = '"';
        const size_t n = std::strlen(kEdgeNames[i]);
        std::memcpy(p, kEdgeNames[i], n);
        p += n;
        *p++ = '"';
        *p++ = ':';
        p = writeInt(p, values[i]);
    }
    if (rejected) {
        static const char kMark[] = ",\"rejected\":true";
        std::memcpy(p, kMark, sizeof kMark - 1);
        p += sizeof kMark - 1;
    }
    *p++ = '}';
    *p++ = '\n';
    out.commit(p);
}

}  // namespace roicalc
