/*
 * Builds JSON by appending to one string. Every key, value and opening bracket goes through
 * separate(), which decides whether a comma is due from a stack holding one flag per open object
 * or array, and from a flag that key() sets. Nesting is not checked, so callers must pair each
 * begin with its end and follow each key with exactly one value.
 */
#include "jsonWriter.h"

#include "quote.h"

namespace roicalc {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t n = utf8Sequence(text.substr(i), cp);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// In {"a":1,"b":2}, key a finds first_.back() true and gets no comma, the 1 follows a key and gets
// none, and key b finds it false and gets one.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) {
            out_ += ',';
        }
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::open(char bracket) {
    // Must run before the push, so that the comma is judged by the enclosing container and not by
    // the new one.
    separate();
    out_ += bracket;
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    // Needs an open container, since pop_back on an empty vector is undefined.
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginObject() {
    return open('{');
}

JsonWriter& JsonWriter::endObject() {
    return close('}');
}

JsonWriter& JsonWriter::beginArray() {
    return open('[');
}

JsonWriter& JsonWriter::endArray() {
    return close(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // string() places the comma before the name, so afterKey_ may be set only once it has run.
    string(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
    separate();
    out_ += '"';
    for (size_t i = 0; i < value.size();) {
        const unsigned char b = static_cast<unsigned char>(value[i]);
        if (b >= 0x80) {
            uint32_t cp;
            const size_t n = utf8Sequence(value.substr(i), cp);
            if (n == 0) {
                out_ += kReplacement;
                // Stepping a single byte keeps a valid sequence that starts at the next one.
                ++i;
            } else {
                out_.append(value.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
        if (b == '"' || b == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(b);
        } else if (b == '\n') {
            out_ += "\\n";
        } else if (b == '\t') {
            out_ += "\\t";
        } else if (b == '\r') {
            out_ += "\\r";
        } else if (b < 0x20 || b == 0x7f) {
            out_ += "\\u00";
            out_ += kHexDigits[b >> 4];
            out_ += kHexDigits[b & 15];
        } else {
            out_ += static_cast<char>(b);
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::number(int64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view name, std::string_view value) {
    key(name).string(value);
    if (!isValidUtf8(value)) {
        std::string hex;
        hex.reserve(2 * value.size());
        for (char c : value) {
            const unsigned char b = static_cast<unsigned char>(c);
            hex += kHexDigits[b >> 4];
            hex += kHexDigits[b & 15];
        }
        key(std::string(name) + "_hex").string(hex);
    }
    return *this;
}

}  // namespace roicalc
