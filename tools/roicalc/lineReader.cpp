/*
 * Cuts what a descriptor delivers into lines: next() looks for a newline in one buffer and calls
 * fill() when it needs more bytes. The unread bytes lie between start_ and end_, and scan_ counts
 * those already searched. The line handed out is a view into the buffer, so it holds only until
 * the next call. A line longer than kMaxLine gives its head once, and the following call drops the
 * rest.
 */
#include "lineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace roicalc {
namespace {
constexpr size_t kBlock = 4 * LineReader::kMaxLine;
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(kBlock + kPadding) {}

bool LineReader::fill() {
    if (eof_ || error_ != 0) {
        return false;
    }
    // A full buffer is compacted before reading, as a read of zero bytes would look like the end
    // of the file.
    if (end_ == kBlock) {
        // Keep only what is not yet handed out; it is shorter than a line, so room for
        // at least three more lines' worth is left.
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, kBlock - end_);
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

LineReader::Status LineReader::next(std::string_view& line) {
    while (skipping_) {
        const void* nl = std::memchr(buffer_.data() + start_, '\n', end_ - start_);
        if (nl != nullptr) {
            start_ = static_cast<const char*>(nl) - buffer_.data() + 1;
            scan_ = 0;
            skipping_ = false;
            break;
        }
        start_ = end_ = 0;  // nothing of the long line is kept
        if (!fill()) {
            skipping_ = false;
            scan_ = 0;
            return error_ != 0 ? Status::Error : Status::End;
        }
    }
    for (;;) {
        const char* from = buffer_.data() + start_;
        const void* nl = std::memchr(from + scan_, '\n', end_ - start_ - scan_);
        if (nl != nullptr) {
            const size_t length = static_cast<const char*>(nl) - from;
            if (length > kMaxLine) {
                break;
            }
            line = std::string_view(from, length);
            start_ += length + 1;
            scan_ = 0;
            ++lineNumber_;
            unterminated_ = false;
            return Status::Line;
        }
        // Counted from start_, so it stays right when fill() moves the bytes, and no byte is
        // searched twice.
        scan_ = end_ - start_;
        if (scan_ > kMaxLine) {
            break;
        }
        if (!fill()) {
            // After an error a partial line is not handed out; at the end of the file it is.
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
    // Too long: hand out its head, then skip the rest on the next call.
    line = std::string_view(buffer_.data() + start_, kMaxLine);
    ++lineNumber_;
    unterminated_ = false;
    skipping_ = true;
    // The newline lies beyond this point, so the skip stops at the end of this same line.
    start_ += kMaxLine;
    scan_ = 0;
    return Status::TooLong;
}

}  // namespace roicalc
