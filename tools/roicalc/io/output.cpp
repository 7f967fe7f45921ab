#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "exitStatus.h"
#include "message.h"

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
    used_ = 0;
    return error_ == 0;
}

namespace {

// Writes data to an open descriptor and closes it; 0 or the errno of the failure.
int writeAndClose(int fd, std::string_view data) {
    int error = writeAll(fd, data.data(), data.size()) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

}  // namespace

std::string writeFile(const std::string& given, std::string_view data) {
    // Only a regular file is replaced: a device, a FIFO or a terminal (/dev/stdout) is
    // written in place. A symbolic link is followed, so that its target is replaced.
    std::string path = given;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        const int error = fd < 0 ? errno : writeAndClose(fd, data);
        return error == 0 ? std::string() : std::strerror(error);
    }
    // A temporary file beside the target, so that the rename stays on one file system
    // and replaces the target in one step.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return std::strerror(errno);
    }
    // mkstemp makes the file private; a picture gets what open(2) would have given it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    int error = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
    const int written = writeAndClose(fd, data);
    if (error == 0) {
        error = written;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace roicalc
