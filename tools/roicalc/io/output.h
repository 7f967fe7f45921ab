// Checked output: every write reaches the file or is reported, with the system's reason.
#ifndef ROICALC_OUTPUT_H
#define ROICALC_OUTPUT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace roicalc {

// Buffered writes to a file descriptor. Once a write fails the output stays failed,
// drops everything after it, and error() holds the errno of the failure.
class Output {
public:
    static constexpr size_t kBlock = 64 * 1024;

    explicit Output(int fd) : fd_(fd), buffer_(kBlock + kSlack) {}
    // Into a string instead of a file (the page has none).
    explicit Output(std::string* sink) : fd_(-1), sink_(sink), buffer_(kBlock + kSlack) {}

    // Room for n bytes (n at most kSlack) at the end of the buffer; commit(end) keeps
    // them. Writes out a full block first, so the caller checks failed() now and then.
    char* reserve(size_t n) {
        if (used_ + n > buffer_.size()) {
            flush();
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) {
        used_ = static_cast<size_t>(end - buffer_.data());
        if (used_ >= kBlock) {
            flush();
        }
    }
    void append(std::string_view text);

    // Writes out what is buffered; false once anything has failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    static constexpr size_t kSlack = 4096;

    int fd_;
    std::string* sink_ = nullptr;
    std::vector<char> buffer_;
    size_t used_ = 0;
    int error_ = 0;
};

// Writes all of data to fd; false with errno set on a failure.
bool writeAll(int fd, const char* data, size_t size);

// Whether input reads the very regular file that output writes to (`--input f >>f`): a
// run that reads what it appends never ends. A terminal or a pipe on both sides is fine.
bool isOutputFile(int input, int output);

}  // namespace roicalc

#endif  // ROICALC_OUTPUT_H
