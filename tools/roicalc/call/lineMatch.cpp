#include "lineMatch.h"

#if defined(__ELF__) && !defined(__EMSCRIPTEN__)
#include <cstdint>
#include <cstring>
#include <vector>

#include "ownFormatter.h"
#include "roiLog.h"

namespace roicalc {
namespace {

// What a format string of the calculator's is, read once for each (its address is the
// call site's): whether it is the calculator's prefix and a body of its own, which
// (the first of kLibraryLines with that text), and the conversions of the body.
struct FormatOf {
    const char* fmt = nullptr;
    int body = -1;
    char conversions[LibraryLine::kMaxInts + LibraryLine::kMaxFloats + 1] = {};
};

// The first of kLibraryLines whose body has the text of body number i.
int firstWithBodyOf(size_t i) {
    static const auto firsts = [] {
        std::vector<int> out(kLibraryLineCount);
        for (size_t k = 0; k < kLibraryLineCount; ++k) {
            out[k] = static_cast<int>(k);
            for (size_t j = 0; j < k; ++j) {
                if (std::strcmp(kLibraryLines[j].body, kLibraryLines[k].body) == 0) {
                    out[k] = static_cast<int>(j);
                    break;
                }
            }
        }
        return out;
    }();
    return firsts[i];
}

const FormatOf& formatOf(const char* fmt) {
    // By the address: a slot for each, another format in the same slot read afresh.
    thread_local FormatOf known[64];
    FormatOf& f = known[(reinterpret_cast<uintptr_t>(fmt) >> 3) % 64];
    if (f.fmt == fmt) {
        return f;
    }
    f = FormatOf{};
    f.fmt = fmt;
    constexpr std::string_view kPrefix = ROI_LOG_PREFIX;
    if (std::strncmp(fmt, kPrefix.data(), kPrefix.size()) != 0) {
        return f;
    }
    const char* body = fmt + kPrefix.size();
    for (size_t i = 0; i < kLibraryLineCount; ++i) {
        if (std::strcmp(kLibraryLines[i].body, body) == 0) {
            f.body = firstWithBodyOf(i);
            break;
        }
    }
    size_t n = 0;
    for (const char* c = body; *c != '\0'; ++c) {
        if (*c == '%') {
            if (c[1] != 'd' && c[1] != 'f') {
                f.body = -1;  // another conversion: compared by its text
                break;
            }
            if (n + 1 == sizeof f.conversions) {
                f.body = -1;
                break;
            }
            f.conversions[n++] = *++c;
        }
    }
    return f;
}

// The logged line from the method on: this method, "()", the marker, then the body.
bool sameMethod(std::string_view from, const char* method, size_t methodSize) {
    return from.size() >= methodSize + 2 + kCalculatorMarker.size() &&
           sameBytes(from.data(), method, methodSize) && from[methodSize] == '(' &&
           from[methodSize + 1] == ')' &&
           sameBytes(from.data() + methodSize + 2, kCalculatorMarker.data(),
                     kCalculatorMarker.size());
}

// The body's values, in the order of its conversions, against those read from the log.
ValueMatch sameValues(const FormatOf& f, va_list args, std::string_view message,
                      const LineValues& logged) {
    int ints = 0, floats = 0;
    for (const char* c = f.conversions; *c != '\0'; ++c) {
        if (*c == 'd') {
            if (ints == logged.intCount || va_arg(args, int) != logged.ints[ints++]) {
                return ValueMatch::Differs;
            }
            continue;
        }
        const double v = va_arg(args, double);
        char text[64];
        size_t wrote = 0;
        if (!writeFixed(v, text, sizeof text - 1, wrote)) {
            return ValueMatch::Undecided;
        }
        if (floats == logged.floatCount ||
            !sameBytes(std::string_view(text, wrote), logged.floatText(floats++, message))) {
            return ValueMatch::Differs;
        }
    }
    return ints == logged.intCount && floats == logged.floatCount ? ValueMatch::Same
                                                                  : ValueMatch::Differs;
}

}  // namespace

ValueMatch compareByValues(const char* fmt, va_list args, std::string_view message,
                           const LineValues& logged) {
    const FormatOf& f = formatOf(fmt);
    if (f.body < 0 || logged.form == nullptr || !logged.canonical) {
        return ValueMatch::Undecided;
    }
    const char* file = va_arg(args, const char*);
    va_arg(args, int);  // the source line, before the part compared
    const char* method = va_arg(args, const char*);
    // The last file and method seen: whether the file's name holds no space, the method's
    // length.
    thread_local const char* lastFile = nullptr;
    thread_local const char* lastMethod = nullptr;
    thread_local size_t methodSize = 0;
    if (file == nullptr || method == nullptr ||
        firstWithBodyOf(static_cast<size_t>(logged.form - kLibraryLines)) != f.body) {
        return ValueMatch::Undecided;
    }
    if (file != lastFile) {
        if (std::strchr(file, ' ') != nullptr) {
            return ValueMatch::Undecided;
        }
        lastFile = file;
    }
    if (method != lastMethod) {
        methodSize = std::strlen(method);
        lastMethod = method;
    }
    if (!sameMethod(comparable(message), method, methodSize)) {
        return ValueMatch::Differs;
    }
    return sameValues(f, args, message, logged);
}

}  // namespace roicalc
#endif
