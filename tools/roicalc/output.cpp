/*
 * Puts bytes out through write(2): writeAll is the loop, Output::flush hands it the buffer and
 * writeFile a whole file, and both save errno at once.
 */
#include "output.h"

#include <fcntl.h>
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
        // After a short write the loop goes round again for the rest.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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
    // While error_ is set nothing more is written and the result stays false; the buffered bytes
    // are dropped either way.
    if (error_ == 0 && used_ > 0 && !writeAll(fd_, buffer_.data(), used_)) {
        error_ = errno;
    }
    used_ = 0;
    return error_ == 0;
}

std::string writeFile(const std::string& path, std::string_view data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    int error = 0;
    if (!writeAll(fd, data.data(), data.size())) {
        error = errno;
    }
    // The descriptor is closed even after a failed write, whose error then takes precedence.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace roicalc
