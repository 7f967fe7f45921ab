#include "libraryLines.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bytes.h"

namespace roicalc {

const LineTemplate kLibraryLines[] = {
    {LineKind::ZoomOrigin, Conversion::Zoom, false,
     "origin rect:[%d %d %d %d] imageSize %d %d, zoomratio %f"},
    {LineKind::ZoomResult, Conversion::Zoom, false, "afterZoom new rect:[%d %d %d %d]"},
    {LineKind::ScaleOrigin, Conversion::Scale, false, "origin rect:[%d %d %d %d]"},
    {LineKind::ScaleFit, Conversion::Scale, false,
     "xoffset %f, yoffeset %f ratio %f srcSize[%d, %d] targetSize[%d %d]"},
    {LineKind::ScaleResult, Conversion::Scale, false, "afterScale new rect:[%d %d %d %d]"},
    {LineKind::CropOrigin, Conversion::Crop, false, "origin rect:[%d %d %d %d]"},
    {LineKind::CropRejected, Conversion::Crop, true, "param is inValid!!"},
    {LineKind::CropParams, Conversion::Crop, false,
     "srcSize[%d %d]==>dstSize[%d %d] cropRegion=[%d %d %d %d] cropBaseSize-[%d %d] "
     "shift=[%f %f]"},
    {LineKind::CropIntoBase, Conversion::Crop, false,
     "srcImg[%d %d] => cropBaseSize[%d %d] : rect:[%d %d %d %d]"},
    {LineKind::CropIntoDst, Conversion::Crop, false,
     "cropRegionSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]"},
    {LineKind::CropOutRegion, Conversion::Crop, false,
     "srcImg[%d %d] => cropRegionSize[%d %d] : rect:[%d %d %d %d]"},
    {LineKind::CropOutDst, Conversion::Crop, false,
     "cropBaseSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]"},
    {LineKind::CropResult, Conversion::Crop, false, "afterCrop new rect:[%d %d %d %d]"},
};
const size_t kLibraryLineCount = sizeof kLibraryLines / sizeof kLibraryLines[0];

size_t findMarker(std::string_view text) {
    // The marker less its leading space: a space is in every line, the bracket is rare.
    const std::string_view rest = kCalculatorMarker.substr(1);
    for (size_t i = text.find(rest, 1); i != std::string_view::npos; i = text.find(rest, i + 1)) {
        if (text[i - 1] == ' ') {
            return i - 1;
        }
    }
    return std::string_view::npos;
}

namespace {

// An int32 as %d prints it, an optional minus and digits, read from p on: where it ends,
// or nullptr where no int32 stands there. `canonical` is cleared where %d would have
// printed the value otherwise (a leading zero, a minus before 0).
inline const char* readIntAt(const char* p, const char* const end, int32_t& out, bool& canonical) {
    const bool negative = p != end && *p == '-';
    p += negative;
    const char* const digits = p;
    int64_t v = 0;
    if (end - p >= 8) {
        uint64_t first8;
        const int n = leadingDigits8(p, first8);
        if (n == 0) {
            return nullptr;
        }
        v = static_cast<int64_t>(first8);
        p += n;
        if (n == 8) {
            // Three more at most: eleven digits tell any longer number out of range.
            const char* const last = end - p > 3 ? p + 3 : end;
            for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p) {
                v = v * 10 + (*p - '0');
            }
        }
    } else {
        // Eleven digits at most are read: enough to tell any longer number out of range.
        const char* const last = end - p > 11 ? p + 11 : end;
        for (; p != last && static_cast<unsigned char>(*p - '0') < 10; ++p) {
            v = v * 10 + (*p - '0');
        }
    }
    if (p == digits || (p != end && isDigit(*p))) {
        return nullptr;
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return nullptr;
    }
    out = static_cast<int32_t>(v);
    canonical = canonical && !(*digits == '0' && p - digits > 1) && !(negative && v == 0);
    return p;
}

// The same on a view, which loses what was read.
bool readInt(std::string_view& s, int32_t& out) {
    bool canonical = true;
    const char* const p = readIntAt(s.data(), s.data() + s.size(), out, canonical);
    if (p == nullptr) {
        return false;
    }
    s.remove_prefix(p - s.data());
    return true;
}

// A float as %f prints it: an optional minus, digits, a point and six digits; or nan
// or inf with an optional minus.
bool readFloat(std::string_view& s, std::string_view& out) {
    size_t i = s.size() > 0 && s[0] == '-';
    for (std::string_view word : {"nan", "inf"}) {
        if (s.substr(i, 3) == word) {
            out = s.substr(0, i + 3);
            s.remove_prefix(i + 3);
            return true;
        }
    }
    const size_t digits = i;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
    }
    if (i == digits || i - digits > 40 || i >= s.size() || s[i] != '.') {
        return false;
    }
    ++i;
    for (int k = 0; k < 6; ++k, ++i) {
        if (i >= s.size() || !isDigit(s[i])) {
            return false;
        }
    }
    out = s.substr(0, i);
    s.remove_prefix(i);
    return true;
}

// A body taken apart once into its runs of fixed text, each followed by a value (or by
// none, at the end): "origin rect:[%d %d" is {"origin rect:[", 'd'}, {" ", 'd'}.
struct Piece {
    std::string_view text;
    char value = 0;  // 'd', 'f' or 0
};
constexpr int kMostPieces = 20;
struct Pieces {
    Piece piece[kMostPieces];
    int count = 0;
};

Pieces piecesOf(const char* body) {
    Pieces out;
    const std::string_view all = body;
    size_t from = 0;
    while (out.count < kMostPieces) {
        size_t at = all.find('%', from);
        while (at != std::string_view::npos && at + 1 < all.size() && all[at + 1] != 'd' &&
               all[at + 1] != 'f') {
            at = all.find('%', at + 1);
        }
        if (at == std::string_view::npos || at + 1 >= all.size()) {
            out.piece[out.count++] = {all.substr(from), 0};
            break;
        }
        out.piece[out.count++] = {all.substr(from, at - from), all[at + 1]};
        from = at + 2;
    }
    return out;
}

// Every body's pieces, in the order of kLibraryLines.
const Pieces* allPieces() {
    static const auto table = [] {
        struct Table {
            Pieces forms[sizeof kLibraryLines / sizeof kLibraryLines[0]];
        } t;
        for (size_t i = 0; i < kLibraryLineCount; ++i) {
            t.forms[i] = piecesOf(kLibraryLines[i].body);
        }
        return t;
    }();
    return table.forms;
}

// The bodies of each method (zoom, scale, crop) by their first byte, in the order of
// kLibraryLines, -1 after the last.
struct FormsByStart {
    static constexpr int kMost = 6;
    int8_t forms[3][256][kMost + 1];
};

const FormsByStart& formsByStart() {
    static const FormsByStart table = [] {
        FormsByStart t;
        std::memset(t.forms, -1, sizeof t.forms);
        const Conversion methods[] = {Conversion::Zoom, Conversion::Scale, Conversion::Crop};
        for (int m = 0; m < 3; ++m) {
            int count[256] = {};
            for (size_t i = 0; i < kLibraryLineCount; ++i) {
                if (kLibraryLines[i].method != methods[m]) {
                    continue;
                }
                // A body that started with a value could start with any byte.
                const char start = kLibraryLines[i].body[0];
                for (int b = 0; b < 256; ++b) {
                    if ((start == '%' || static_cast<unsigned char>(start) == b) &&
                        count[b] < FormsByStart::kMost) {
                        t.forms[m][b][count[b]++] = static_cast<int8_t>(i);
                    }
                }
            }
        }
        return t;
    }();
    return table;
}

bool matchBody(std::string_view body, const Pieces& pieces, LibraryLine& out) {
    const char* p = body.data();
    const char* const end = p + body.size();
    int ints = 0;
    bool canonical = true;
    out.floatCount = 0;
    for (int k = 0; k < pieces.count; ++k) {
        const Piece& piece = pieces.piece[k];
        const size_t n = piece.text.size();
        if (static_cast<size_t>(end - p) < n || !sameBytes(p, piece.text.data(), n)) {
            return false;
        }
        p += n;
        if (piece.value == 'd') {
            if (ints == LibraryLine::kMaxInts ||
                (p = readIntAt(p, end, out.ints[ints++], canonical)) == nullptr) {
                return false;
            }
        } else if (piece.value == 'f') {
            std::string_view rest(p, end - p);
            if (out.floatCount == LibraryLine::kMaxFloats ||
                !readFloat(rest, out.floats[out.floatCount++])) {
                return false;
            }
            p = rest.data();
        }
    }
    out.intCount = ints;
    out.canonical = canonical;
    return p == end;
}

}  // namespace

bool readLibraryLine(std::string_view message, LibraryLine& out, size_t marker) {
    if (marker == std::string_view::npos || marker + kCalculatorMarker.size() > message.size()) {
        marker = findMarker(message);  // not known, or not whole where it was said to be
    }
    if (marker == std::string_view::npos) {
        return false;
    }
    const std::string_view head = message.substr(0, marker);  // FILE:LINE METHOD()
    const std::string_view body = message.substr(marker + kCalculatorMarker.size());
    // The method: the name that ends the head before "()", a blank before it (a name holds
    // none, so that blank is the head's last). Its last letter tells the name to compare.
    static const std::string_view kMethods[] = {
        methodName(Conversion::Zoom), methodName(Conversion::Scale), methodName(Conversion::Crop)};
    if (head.size() < 3 || head[head.size() - 2] != '(' || head[head.size() - 1] != ')') {
        return false;
    }
    const char last = head[head.size() - 3];
    int which = 0;
    size_t space = 0;
    for (; which < 3; ++which) {
        const std::string_view name = kMethods[which];
        if (name.back() == last && head.size() >= name.size() + 3) {
            space = head.size() - 3 - name.size();
            if (head[space] == ' ' &&
                sameBytes(head.data() + space + 1, name.data(), name.size())) {
                break;
            }
        }
    }
    if (which == 3) {
        return false;
    }
    const std::string_view place = head.substr(0, space);
    const size_t colon = lastByte(place, ':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string_view number = place.substr(colon + 1);
    if (number.empty() || number[0] == '-' || !readInt(number, out.sourceLine) || !number.empty()) {
        return false;
    }
    out.file = place.substr(0, colon);
    // Then only the method's bodies that start with the body's first byte.
    if (body.empty()) {
        return false;
    }
    const Pieces* pieces = allPieces();
    for (const int8_t* form = formsByStart().forms[which][static_cast<unsigned char>(body[0])];
         *form >= 0; ++form) {
        const int i = *form;
        if (matchBody(body, pieces[i], out)) {
            out.form = &kLibraryLines[i];
            return true;
        }
    }
    return false;
}

bool readLineValues(std::string_view message, LineValues& out) {
    LibraryLine line;
    if (!readLibraryLine(message, line)) {
        return false;
    }
    out = LineValues(line, message);
    return true;
}

double printedValue(std::string_view text) {
    return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace roicalc
