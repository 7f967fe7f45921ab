#include "quote.h"

#include <cstdint>

namespace roicalc {
namespace {

// Code points that print as nothing, or as a space a reader cannot tell from an
// ordinary one: C1 controls, the no-break and other unusual spaces, soft hyphen,
// joiners and direction marks, the byte-order mark, interlinear annotation marks and
// the tag characters.
bool invisible(uint32_t c) {
    return (c >= 0x80 && c <= 0xa0) || c == 0xad || c == 0x34f || c == 0x61c || c == 0x115f ||
           c == 0x1160 || c == 0x17b4 || c == 0x17b5 || c == 0x180e ||
           (c >= 0x2000 && c <= 0x200f) || (c >= 0x2028 && c <= 0x202f) ||
           (c >= 0x205f && c <= 0x206f) || c == 0x3000 || c == 0x3164 || c == 0xfeff ||
           c == 0xffa0 || (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe007f);
}

void appendHex(std::string& out, unsigned char b) {
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

}  // namespace

size_t utf8Sequence(std::string_view s, uint32_t& cp) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    size_t n;
    uint32_t min;
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        n = 2, min = 0x80, cp = b0 & 0x1f;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3, min = 0x800, cp = b0 & 0x0f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(i) & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        return 0;  // overlong, beyond Unicode, or a surrogate
    }
    return n;
}

std::string quote(std::string_view text, size_t maxChars) {
    std::string out = "\"";
    size_t chars = 0;
    size_t i = 0;
    while (i < text.size() && chars < maxChars) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        ++chars;
        if (b >= 0x20 && b < 0x7f) {
            if (b == '"' || b == '\\') {
                out += '\\';
            }
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (b == '\t' || b == '\n' || b == '\r') {
            out += b == '\t' ? "\\t" : b == '\n' ? "\\n" : "\\r";
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = b >= 0x80 ? utf8Sequence(text.substr(i), cp) : 0;
        if (n == 0) {
            appendHex(out, b);
            ++i;
        } else if (invisible(cp)) {
            for (size_t k = 0; k < n; ++k) {
                appendHex(out, static_cast<unsigned char>(text[i + k]));
            }
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    out += '"';
    if (i < text.size()) {
        out += "...";
    }
    return out;
}

std::string displayName(std::string_view name, size_t maxChars) {
    const std::string quoted = quote(name, maxChars);
    // Unchanged by quoting but for the quotes themselves and the escapes of quotes and
    // backslashes, which print as themselves too.
    std::string plain;
    plain.reserve(name.size() + 2);
    plain += '"';
    for (char c : name) {
        if (c == '"' || c == '\\') {
            plain += '\\';
        }
        plain += c;
    }
    plain += '"';
    return quoted == plain ? std::string(name) : quoted;
}

}  // namespace roicalc
