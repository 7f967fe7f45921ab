#include "targetFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

#include "output.h"

namespace roicalc {
namespace {

// The kernel's own bound on the links one path may pass through.
constexpr int kMaxLinks = 40;

bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The open descriptor of ours that a name stands for, or -1.
int ownDescriptor(const std::string& path) {
    int fd = -1;
    if (path == "/dev/stdin") {
        fd = STDIN_FILENO;
    } else if (path == "/dev/stdout") {
        fd = STDOUT_FILENO;
    } else if (path == "/dev/stderr") {
        fd = STDERR_FILENO;
    } else {
        const std::string folders[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                       "/proc/" + std::to_string(::getpid()) + "/fd/"};
        for (const std::string& folder : folders) {
            if (path.compare(0, folder.size(), folder) == 0 &&
                allDigits(path.substr(folder.size()))) {
                fd = std::stoi(path.substr(folder.size()));
                break;
            }
        }
    }
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

// Where a path leads once its symbolic links are followed.
struct Target {
    std::string path;  // the last link's target, or the path itself
    int descriptor;    // >= 0: one of ours, named
    bool exists;       // false: to be created
    struct stat st;    // when it exists
    int error;         // errno of a failure on the way
};

Target resolve(std::string path) {
    Target t{{}, -1, false, {}, 0};
    for (int links = 0; links <= kMaxLinks; ++links) {
        t.path = path;
        t.descriptor = ownDescriptor(path);
        if (t.descriptor >= 0) {
            return t;
        }
        if (::lstat(path.c_str(), &t.st) != 0) {
            t.error = errno == ENOENT ? 0 : errno;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) {
            t.exists = true;
            return t;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0 || static_cast<size_t>(n) >= sizeof link) {
            t.error = n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        const std::string to(link, static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    t.error = ELOOP;
    return t;
}

bool sameFile(const struct stat& a, int fd) {
    struct stat b;
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string reason(int error) {
    return error == 0 ? std::string() : std::strerror(error);
}

int closeAfter(int fd, int error) {
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// The temporary file beside a target, removed by a signal that ends the process while it
// exists. One at a time: the signal handler knows of one name.
std::mutex gTemporaryLock;
char gTemporary[PATH_MAX];
volatile sig_atomic_t gTemporaryLive = 0;

// Every signal whose default action ends the process and that a write may meet: the
// user's (SIGINT, SIGQUIT), another process's or the terminal's, and the kernel's at a
// resource limit (SIGXFSZ at the file size limit, SIGXCPU at the CPU time limit).
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXFSZ, SIGVTALRM, SIGXCPU, SIGPROF};

extern "C" void removeTemporaryAndEnd(int signal) {
    if (gTemporaryLive != 0) {
        ::unlink(gTemporary);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);  // delivered once this handler returns, as the default action
}

// Holds a temporary file's name for the handlers, installed for the signals that are not
// ignored, and puts back the earlier handlers when it goes.
class Temporary {
public:
    explicit Temporary(const std::string& pattern) : lock_(gTemporaryLock) {
        if (pattern.size() >= sizeof gTemporary) {
            return;
        }
        std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
        installed_ = true;
        struct sigaction action {};
        action.sa_handler = removeTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &earlier_[i]);
            if (earlier_[i].sa_handler != SIG_IGN) {
                ::sigaction(kEndingSignals[i], &action, nullptr);
            }
        }
        // Live before mkstemp makes the file: mkstemp writes the name before creating it.
        gTemporaryLive = 1;
        fd_ = ::mkostemp(gTemporary, O_CLOEXEC);
        error_ = fd_ < 0 ? errno : 0;
        if (fd_ < 0) {
            gTemporaryLive = 0;
        }
    }
    ~Temporary() {
        if (gTemporaryLive != 0 && !kept_) {
            ::unlink(gTemporary);
        }
        gTemporaryLive = 0;
        for (size_t i = 0; installed_ && i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &earlier_[i], nullptr);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return fd_; }
    int error() const { return fd_ < 0 ? (error_ != 0 ? error_ : ENAMETOOLONG) : 0; }
    const char* name() const { return gTemporary; }
    // Renamed into place: no longer ours to remove.
    void kept() {
        kept_ = true;
        gTemporaryLive = 0;
    }

private:
    std::lock_guard<std::mutex> lock_;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
    bool installed_ = false;  // the handlers were put in, the earlier ones kept
    struct sigaction earlier_[std::size(kEndingSignals)]{};
};

// "dir/.name.XXXXXX", the name shortened where it would pass the longest name a folder
// may hold.
std::string temporaryPattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t extra = std::strlen("..XXXXXX");
    if (name.size() + extra > NAME_MAX) {
        name.resize(NAME_MAX - extra);
    }
    return folder + "." + name + ".XXXXXX";
}

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The write into a temporary file and its rename over path. `existing` is the target
// opened for writing when it exists, else -1. Returns 0, the errno of the failure, or -1
// when the file cannot be replaced but may be written in place.
int replace(const std::string& path, int existing, const struct stat& st,
            const std::function<int(int)>& write) {
    Temporary temporary(temporaryPattern(path));
    if (temporary.fd() < 0) {
        return existing >= 0 ? -1 : temporary.error();
    }
    const int fd = temporary.fd();
    int error = 0;
    if (existing >= 0) {
        // The owner first: changing it may clear the set-id bits that the mode then puts
        // back. Only root may give a file away; a group of ours is kept all the same.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        }
        error = ::fchmod(fd, st.st_mode & 07777) != 0 ? errno : 0;
    } else {
        error = ::fchmod(fd, creationMode()) != 0 ? errno : 0;
    }
    if (error == 0) {
        error = write(fd);
    }
    error = closeAfter(fd, error);
    if (error != 0) {
        return error;
    }
    if (::rename(temporary.name(), path.c_str()) != 0) {
        // A mount point, a folder that lets us write the file but not replace it.
        return existing >= 0 ? -1 : errno;
    }
    temporary.kept();
    return 0;
}

}  // namespace

std::string writeFileWith(const std::string& given, const std::function<int(int fd)>& write) {
    const Target target = resolve(given);
    if (target.descriptor >= 0) {
        return reason(write(target.descriptor));
    }
    if (target.error != 0) {
        return reason(target.error);
    }
    const struct stat& st = target.st;
    if (target.exists && S_ISREG(st.st_mode)) {
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            if (sameFile(st, stream)) {
                return reason(write(stream));
            }
        }
    }
    if (target.exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        return reason(fd < 0 ? errno : closeAfter(fd, write(fd)));
    }
    int existing = -1;
    if (target.exists) {
        // Opened as `>` would open it, so that it is refused where `>` is refused.
        existing = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (existing < 0) {
            return reason(errno);
        }
    }
    int error = target.exists && st.st_nlink > 1 ? -1 : replace(target.path, existing, st, write);
    if (error == -1) {
        // In place: truncated and written, as `>` writes.
        error = ::ftruncate(existing, 0) != 0 ? errno : write(existing);
    }
    return reason(existing >= 0 ? closeAfter(existing, error) : error);
}

std::string writeFile(const std::string& path, std::string_view data) {
    return writeFileWith(
        path, [data](int fd) { return writeAll(fd, data.data(), data.size()) ? 0 : errno; });
}

}  // namespace roicalc
