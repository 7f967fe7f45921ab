// What a log's first bytes say it is: plain text (UTF-8 or UTF-16), a zip, a tar, another
// archive, a compressed stream, or binary data. No state.
#ifndef ROICALC_LOG_KIND_H
#define ROICALC_LOG_KIND_H

#include <string_view>

namespace roicalc {

// What a stream's first bytes say it is.
enum class Kind { Text, Zip, EmptyZip, Tar, SeekableArchive, Compressed, Binary };

Kind kindOf(std::string_view head);

// The name of a single-stream compression by its magic, or null.
const char* compression(std::string_view head);

// UTF-16 without a byte-order mark: text whose every other byte is zero. 0 none, 1 little
// endian, 2 big endian.
int utf16WithoutMark(std::string_view head);

// Whether s starts with prefix.
inline bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace roicalc

#endif  // ROICALC_LOG_KIND_H
