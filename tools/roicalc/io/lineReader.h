// Reads a stream line by line in linear time and bounded memory: every byte is looked
// at once when the line ends are searched, and a line longer than the limit is never
// held whole. Shared by the rectangle streams (where such a line is an error) and the
// log reader (which reads past it).
//
// A line ends at LF, CR LF, CR CR LF (a CR LF file converted once more) or a lone CR (what
// old Mac tools and some terminals write); the line handed out holds none of them, and its
// length, which the limit bounds, counts none. A line that ends in CR is handed out at once,
// without waiting for the bytes after it: an LF (or CR LF) that then comes first belongs
// to it.
#ifndef ROICALC_LINE_READER_H
#define ROICALC_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace roicalc {

// Whether a read of fd would wait for input (a pipe or a terminal that has nothing yet); a
// regular file never does.
bool readWouldWait(int fd);

class LineReader {
public:
    // The longest line, in bytes without its newline.
    static constexpr size_t kMaxLine = 64 * 1024;
    // Bytes that stay readable after the end of every line handed out (a JSON parser
    // that reads in blocks needs them; what they hold does not matter).
    static constexpr size_t kPadding = 64;

    enum class Status {
        Line,     // a line, without its newline (a last line without one counts too)
        TooLong,  // a line longer than kMaxLine: the view holds its first kMaxLine bytes
        End,      // the input is done
        Error,    // reading failed; error() is the system's errno
    };

    explicit LineReader(int fd);
    // Reads from a source instead of a file descriptor: source(buffer, size) returns the
    // bytes it put in buffer, 0 at the end, or -1 with errno set.
    // pollFd, where the source reads one, tells when the next read would wait.
    using Source = std::function<long(char* buffer, size_t size)>;
    explicit LineReader(Source source, int pollFd = -1);

    // Called whenever the next read would wait for input (a pipe or a terminal that has
    // nothing yet): the place to flush what has been written so far, so that a live
    // pipeline sees each result as soon as its line is read. A file never waits.
    void onWait(std::function<void()> hook) { onWait_ = std::move(hook); }

    // The next line; the view stays valid until the next call. After TooLong, the next
    // call skips the rest of that line first, reading it in blocks without keeping it.
    Status next(std::string_view& line);

    // Passes over the whole lines from the next one on that `sieve` passes over, without
    // handing them out, and returns how many (0 where the next line is not one of them).
    // sieve(from, to, lines) returns the start of the first line in [from, to) that it
    // does not pass over, adding to lines how many it passed; it passes only lines that end
    // with LF before `to`, and may read up to kPadding bytes past `to`. It is shown at most
    // kMaxLine bytes at a time, so that no line it passes is longer.
    using Sieve = const char* (*)(const char* from, const char* to, uint64_t& lines);
    uint64_t passLines(Sieve sieve);

    // 1-based number of the line last handed out.
    uint64_t lineNumber() const { return lineNumber_; }
    // Whether the line last handed out ended without a newline (the input was cut).
    bool lastLineUnterminated() const { return unterminated_; }
    int error() const { return error_; }

private:
    bool fill();  // reads more after end_; false at the end of the input or on an error
    // Where the line starting at from ends (its first CR or LF), searched from from + scan_.
    const char* lineEnd(const char* from) const;
    void skipTerminator(const char* end);  // moves start_ past the CR, LF or CR LF at end
    // Passes over the LF (or CR LF) that may follow a CR that ended the bytes read; false on
    // an error.
    bool skipLfOfCr();
    // Skips what is left of a line too long to hand out; false where the input ends first.
    bool skipLongLine();
    // Hands out the head of a line too long, the rest to be skipped.
    Status tooLong(std::string_view& line);

    int fd_;
    int pollFd_;
    Source source_;
    std::vector<char> buffer_;
    size_t start_ = 0;  // the first byte not yet handed out
    size_t scan_ = 0;   // bytes before this (from start_) hold no newline
    size_t end_ = 0;    // the end of the bytes read
    uint64_t lineNumber_ = 0;
    bool eof_ = false;
    bool skipping_ = false;
    bool unterminated_ = false;
    bool lfOfCr_ = false;  // the last line ended in a CR, its line end not yet known whole
    int error_ = 0;
    std::function<void()> onWait_;
};

}  // namespace roicalc

#endif  // ROICALC_LINE_READER_H
