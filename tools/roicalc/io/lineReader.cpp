#include "lineReader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "bytes.h"

namespace roicalc {
namespace {
// Room for two of the longest lines, and small enough to stay in a core's own cache,
// where the kernel copies each read: with twice the room, replay passed over a log's
// other tags' lines an eighth slower, most of it in that copy.
constexpr size_t kBlock = 2 * LineReader::kMaxLine;

}  // namespace

bool readWouldWait(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return n == 0;
}

LineReader::LineReader(int fd) : fd_(fd), pollFd_(fd), buffer_(kBlock + kPadding) {}

LineReader::LineReader(Source source, int pollFd)
    : fd_(-1), pollFd_(pollFd), source_(std::move(source)), buffer_(kBlock + kPadding) {}

bool LineReader::fill() {
    if (eof_ || error_ != 0) {
        return false;
    }
    if (end_ == kBlock) {
        // Keep only what is not yet handed out; it is no longer than a line, so room for
        // at least one more line's worth is left.
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (onWait_ && pollFd_ >= 0 && readWouldWait(pollFd_)) {
        onWait_();
    }
    for (;;) {
        const ssize_t n = source_ ? source_(buffer_.data() + end_, kBlock - end_)
                                  : ::read(fd_, buffer_.data() + end_, kBlock - end_);
        if (n > 0) {
            end_ += static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR) {
            error_ = errno;
            return false;
        }
    }
}

const char* LineReader::lineEnd(const char* from) const {
    // Within the buffer's padding past the bytes read.
    return firstOfTwoPadded(from + scan_, buffer_.data() + end_, '\n', '\r');
}

void LineReader::skipTerminator(const char* end) {
    start_ = end - buffer_.data() + 1;
    if (*end != '\r') {
        return;
    }
    if (start_ == end_ || (buffer_[start_] == '\r' && start_ + 1 == end_)) {
        // What is read ends before the line end is known: its LF (or CR LF), if it has
        // one, is still to come.
        lfOfCr_ = !eof_;
    } else if (buffer_[start_] == '\n') {
        ++start_;
    } else if (buffer_[start_] == '\r' && buffer_[start_ + 1] == '\n') {
        start_ += 2;  // CR CR LF: a CR LF file converted once more
    }
}

bool LineReader::skipLfOfCr() {
    lfOfCr_ = false;
    if (start_ == end_ && !fill()) {
        return error_ == 0;
    }
    if (buffer_[start_] == '\n') {
        ++start_;
        return true;
    }
    if (buffer_[start_] != '\r') {
        return true;
    }
    if (start_ + 1 == end_ && !fill()) {
        return error_ == 0;  // a lone CR at the end: an empty line of its own
    }
    if (buffer_[start_ + 1] == '\n') {
        start_ += 2;
    }
    return true;
}

LineReader::Status LineReader::next(std::string_view& line) {
    if (skipping_ && !skipLongLine()) {
        return error_ != 0 ? Status::Error : Status::End;
    }
    if (lfOfCr_ && !skipLfOfCr()) {
        return Status::Error;
    }
    for (;;) {
        const char* from = buffer_.data() + start_;
        const char* end = lineEnd(from);
        if (end != nullptr) {
            const size_t length = end - from;
            if (length > kMaxLine) {
                break;
            }
            line = std::string_view(from, length);
            skipTerminator(end);
            scan_ = 0;
            ++lineNumber_;
            unterminated_ = false;
            return Status::Line;
        }
        scan_ = end_ - start_;
        if (scan_ > kMaxLine) {
            break;
        }
        if (!fill()) {
            if (error_ != 0) {
                return Status::Error;
            }
            if (start_ == end_) {
                return Status::End;
            }
            line = std::string_view(buffer_.data() + start_, end_ - start_);
            start_ = end_;
            scan_ = 0;
            ++lineNumber_;
            unterminated_ = true;
            return Status::Line;
        }
    }
    return tooLong(line);
}

uint64_t LineReader::passLines(Sieve sieve) {
    if (skipping_ || scan_ != 0 || lfOfCr_) {
        return 0;  // inside a line or its line end
    }
    const char* from = buffer_.data() + start_;
    const char* to = buffer_.data() + std::min(end_, start_ + kMaxLine);
    uint64_t lines = 0;
    const char* next = sieve(from, to, lines);
    if (lines > 0) {
        start_ = next - buffer_.data();
        lineNumber_ += lines;
        unterminated_ = false;
    }
    return lines;
}

bool LineReader::skipLongLine() {
    for (;;) {
        scan_ = 0;
        const char* end = lineEnd(buffer_.data() + start_);
        if (end != nullptr) {
            skipTerminator(end);
            skipping_ = false;
            return true;
        }
        start_ = end_ = 0;  // nothing of the long line is kept
        if (!fill()) {
            skipping_ = false;
            return false;
        }
    }
}

LineReader::Status LineReader::tooLong(std::string_view& line) {
    // Its head is handed out, and the rest skipped on the next call.
    line = std::string_view(buffer_.data() + start_, kMaxLine);
    ++lineNumber_;
    unterminated_ = false;
    skipping_ = true;
    start_ += kMaxLine;
    scan_ = 0;
    return Status::TooLong;
}

}  // namespace roicalc
