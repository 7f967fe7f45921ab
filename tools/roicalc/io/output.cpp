/*
 * Gathers text in a buffer and hands it on in blocks, to a string or, through writeAll, to a
 * descriptor. append fills the buffer by way of reserve and commit, and flush empties it. The
 * first failed write leaves its errno in error_, and nothing is written after it.
 */
#include "output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace roicalc {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool isOutputFile(int input, int output) {
    struct stat in;
    struct stat out;
    return ::fstat(input, &in) == 0 && ::fstat(output, &out) == 0 && S_ISREG(out.st_mode) &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

void Output::append(std::string_view text) {
    while (!text.empty()) {
        const size_t n = std::min(text.size(), kSlack);
        char* p = reserve(n);
        std::memcpy(p, text.data(), n);
        commit(p + n);
        text.remove_prefix(n);
    }
}

bool Output::flush() {
    if (sink_ != nullptr) {
        sink_->append(buffer_.data(), used_);
    } else if (error_ == 0 && used_ > 0 && !writeAll(fd_, buffer_.data(), used_)) {
        error_ = errno;
    }
    // Reset after a failure too, so that later text is dropped and reserve still has room.
    used_ = 0;
    return error_ == 0;
}

}  // namespace roicalc
