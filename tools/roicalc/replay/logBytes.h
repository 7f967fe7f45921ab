// The byte sources a log is read through, each a Bytes: a file's descriptor, bytes whose
// start is looked at before they are read (what decides the log's kind), an archive's
// member or a compressed stream (counted against the input's bound on what it may expand
// to), and UTF-16 read as UTF-8.
//
// Thread-local state: the bound of the input being opened on this thread (tExpansion).
#ifndef ROICALC_LOG_BYTES_H
#define ROICALC_LOG_BYTES_H

#include <archive.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "lineReader.h"
#include "message.h"
#include "quote.h"

namespace roicalc {

// A stream of bytes: read returns what it put in buffer, 0 at the end, -1 with errno set.
// A stream of bytes: read returns what it put in buffer, 0 at the end, -1 with errno set.
class Bytes {
public:
    virtual ~Bytes() = default;
    virtual long read(char* buffer, size_t size) = 0;
};

class FdBytes : public Bytes {
public:
    // stop: set (by a signal's handler) to end the reading where it is.
    FdBytes(int fd, bool owned, const std::atomic<bool>& stop)
        : fd_(fd), owned_(owned), stop_(stop) {}
    ~FdBytes() override {
        if (owned_) {
            ::close(fd_);
        }
    }
    long read(char* buffer, size_t size) override {
        for (;;) {
            if (stop_.load(std::memory_order_relaxed)) {
                return 0;  // the run was interrupted: the log ends here
            }
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

private:
    int fd_;
    bool owned_;
    const std::atomic<bool>& stop_;
};

// Bytes whose start can be looked at before they are read.
class Peeked : public Bytes {
public:
    // pollFd: the descriptor a live input waits on, or -1.
    explicit Peeked(std::unique_ptr<Bytes> in, int pollFd = -1)
        : in_(std::move(in)), pollFd_(pollFd) {}
    // Up to n bytes from the start (fewer at the end of the input); -1 on an error. A live
    // input gives fewer once a whole line has come and more would mean waiting: a log
    // piped from a device as it runs is read, and its calls judged, as its lines come.
    long peek(size_t n, std::string_view& out) {
        char block[64];
        while (head_.size() < n) {
            if (pollFd_ >= 0 && head_.find('\n') != std::string::npos && readWouldWait(pollFd_)) {
                break;
            }
            const long got = in_->read(block, std::min(sizeof block, n - head_.size()));
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            head_.append(block, static_cast<size_t>(got));
        }
        out = std::string_view(head_).substr(0, std::min(n, head_.size()));
        return static_cast<long>(out.size());
    }
    void drop(size_t n) { taken_ = std::min(head_.size(), taken_ + n); }
    long read(char* buffer, size_t size) override {
        if (taken_ < head_.size()) {
            const size_t n = std::min(size, head_.size() - taken_);
            std::memcpy(buffer, head_.data() + taken_, n);
            taken_ += n;
            return static_cast<long>(n);
        }
        return in_->read(buffer, size);
    }

private:
    std::unique_ptr<Bytes> in_;
    int pollFd_;
    std::string head_;
    size_t taken_ = 0;
};

// A count of bytes in the largest unit that divides it: "16 GiB".
std::string sizeText(uint64_t bytes);

// What one named input may expand to: the bytes read out of its archives and compressed
// streams, every layer counted (a nested zip's temporary copy is read out once to be made,
// and again as its members are read). The opener of the input on this thread keeps it;
// every member's bytes count against it.
struct Expansion {
    uint64_t bound = 0;
    std::string input;  // the named input
    uint64_t read = 0;
    bool exceeded = false;
    std::string member;  // the member being read when the bound was passed

    // What is said of it: the member ends there, and nothing more of the input is read.
    std::string what() const {
        return displayName(member) + " is not read on: more than " + sizeText(bound) +
               " read out of " + displayName(input) +
               " (--max-expanded); nothing after it in that input is read";
    }
};
// The bound of the input being opened on this thread, or none.
extern thread_local Expansion* tExpansion;

// Whether the input being opened on this thread has passed its bound.
inline bool pastTheBound() {
    return tExpansion != nullptr && tExpansion->exceeded;
}

// The data of the member an archive is at (or of a single compressed stream), read through
// it; the archive is freed with it where it is owned.
class MemberBytes : public Bytes {
public:
    MemberBytes(archive* a, std::string name, bool owned = false)
        : a_(a), name_(std::move(name)), owned_(owned) {}
    ~MemberBytes() override {
        if (owned_) {
            archive_read_free(a_);
        }
    }
    MemberBytes(const MemberBytes&) = delete;
    MemberBytes& operator=(const MemberBytes&) = delete;
    long read(char* buffer, size_t size) override {
        Expansion* expansion = tExpansion;
        if (expansion != nullptr && expansion->exceeded) {
            return 0;
        }
        const la_ssize_t n = archive_read_data(a_, buffer, size);
        if (n > 0 && expansion != nullptr &&
            (expansion->read += static_cast<uint64_t>(n)) > expansion->bound) {
            // A bomb, or more than any real log: this member ends here, and nothing more
            // of the input is read.
            expansion->exceeded = true;
            expansion->member = name_;
            return 0;
        }
        if (n < 0) {
            // Said once, in these words, by whoever reports the failed read.
            keepReadFailure(archiveError(a_));
            errno = EIO;
            return -1;
        }
        return static_cast<long>(n);
    }
    static std::string archiveError(archive* a) {
        const char* e = archive_error_string(a);
        return e != nullptr ? e : "unknown error";
    }

private:
    archive* a_;
    std::string name_;
    bool owned_;
};

// UTF-16 (after its byte-order mark) as UTF-8; a lone surrogate becomes U+FFFD.
class Utf16Bytes : public Bytes {
public:
    Utf16Bytes(std::unique_ptr<Bytes> in, bool bigEndian) : in_(std::move(in)), big_(bigEndian) {}
    long read(char* buffer, size_t size) override {
        while (out_.size() - taken_ < 4 && !end_) {
            char block[4096];
            const long got = in_->read(block, sizeof block);
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                end_ = true;
                if (pending_.size() == 1 || high_ != 0) {
                    put(0xfffd);  // cut inside a unit or a pair
                }
                break;
            }
            decode(block, static_cast<size_t>(got));
        }
        const size_t n = std::min(size, out_.size() - taken_);
        std::memcpy(buffer, out_.data() + taken_, n);
        taken_ += n;
        if (taken_ == out_.size()) {
            out_.clear();
            taken_ = 0;
        }
        return static_cast<long>(n);
    }

private:
    void decode(const char* data, size_t size) {
        pending_.append(data, size);
        size_t i = 0;
        for (; i + 1 < pending_.size(); i += 2) {
            const unsigned a = static_cast<unsigned char>(pending_[i]);
            const unsigned b = static_cast<unsigned char>(pending_[i + 1]);
            const uint32_t unit = big_ ? (a << 8 | b) : (b << 8 | a);
            if (unit >= 0xd800 && unit < 0xdc00) {
                if (high_ != 0) {
                    put(0xfffd);
                }
                high_ = unit;
            } else if (unit >= 0xdc00 && unit < 0xe000) {
                put(high_ != 0 ? 0x10000 + ((high_ - 0xd800) << 10) + (unit - 0xdc00) : 0xfffd);
                high_ = 0;
            } else {
                if (high_ != 0) {
                    put(0xfffd);
                    high_ = 0;
                }
                put(unit);
            }
        }
        pending_.erase(0, i);
    }
    void put(uint32_t c) {
        if (c < 0x80) {
            out_ += static_cast<char>(c);
        } else if (c < 0x800) {
            out_ += static_cast<char>(0xc0 | c >> 6);
            out_ += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out_ += static_cast<char>(0xe0 | c >> 12);
            out_ += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out_ += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out_ += static_cast<char>(0xf0 | c >> 18);
            out_ += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out_ += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out_ += static_cast<char>(0x80 | (c & 0x3f));
        }
    }

    std::unique_ptr<Bytes> in_;
    bool big_;
    std::string pending_, out_;
    size_t taken_ = 0;
    uint32_t high_ = 0;
    bool end_ = false;
};

}  // namespace roicalc

#endif  // ROICALC_LOG_BYTES_H
