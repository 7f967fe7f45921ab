/*
 * Sorts a stream by its leading bytes, so that the opener can choose between reading text,
 * decompressing and walking an archive. Fixed signatures are tried first; zero bytes and control
 * characters are counted only when none of them fits.
 */
#include "logKind.h"

#include <cstddef>

namespace roicalc {

const char* compression(std::string_view head) {
    if (startsWith(head, "\x1f\x8b")) {
        return "gzip";
    }
    if (startsWith(head, "BZh")) {
        return "bzip2";
    }
    // The length is given because the magic ends in a NUL, where a plain literal's view would
    // stop.
    if (startsWith(head, std::string_view("\xfd"
                                          "7zXZ\0",
                                          6))) {
        return "xz";
    }
    if (startsWith(head, "\x28\xb5\x2f\xfd")) {
        return "zstd";
    }
    return nullptr;
}

// Text holds no NUL (UTF-16 is told apart before), and few other control bytes.
namespace {

bool looksBinary(std::string_view head) {
    size_t controls = 0;
    for (const char c : head) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == 0) {
            return true;
        }
        controls += b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1b;
    }
    // An eighth is enough: 64 controls in 512 bytes make it binary, 63 do not. An empty head,
    // where 0 >= 0 holds, stays text.
    return controls * 8 >= head.size() && controls > 0;
}

}  // namespace

int utf16WithoutMark(std::string_view head) {
    if (head.size() < 8) {
        return 0;
    }
    size_t zeroEven = 0, zeroOdd = 0;
    const size_t n = head.size() & ~size_t{1};
    for (size_t i = 0; i < n; ++i) {
        if (head[i] == '\0') {
            (i % 2 == 0 ? zeroEven : zeroOdd) += 1;
        }
    }
    const size_t units = n / 2;
    // Of the 256 units in 512 bytes, 231 must have a zero second byte, and a single zero first
    // byte rules this order out.
    if (zeroOdd * 10 >= units * 9 && zeroEven == 0) {
        return 1;
    }
    if (zeroEven * 10 >= units * 9 && zeroOdd == 0) {
        return 2;
    }
    return 0;
}

Kind kindOf(std::string_view head) {
    if (startsWith(head, "PK\x03\x04")) {
        return Kind::Zip;
    }
    if (startsWith(head, "PK\x05\x06")) {
        return Kind::EmptyZip;
    }
    // The size is checked first, since substr throws when its start lies past the end.
    if (head.size() >= 262 && head.substr(257, 5) == "ustar") {
        return Kind::Tar;
    }
    if (startsWith(head, "7z\xbc\xaf\x27\x1c") || startsWith(head, "Rar!\x1a\x07")) {
        return Kind::SeekableArchive;
    }
    if (compression(head) != nullptr) {
        return Kind::Compressed;
    }
    // Tested before looksBinary, which takes any NUL for binary data.
    if (startsWith(head, "\xff\xfe") || startsWith(head, "\xfe\xff") ||
        utf16WithoutMark(head) != 0) {
        return Kind::Text;
    }
    return looksBinary(head) ? Kind::Binary : Kind::Text;
}

}  // namespace roicalc
