#include "logInput.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exitStatus.h"
#include "message.h"
#include "output.h"
#include "quote.h"

namespace roicalc {
namespace {

// A stream of bytes: read returns what it put in buffer, 0 at the end, -1 with errno set.
class Bytes {
public:
    virtual ~Bytes() = default;
    virtual long read(char* buffer, size_t size) = 0;
};

class FdBytes : public Bytes {
public:
    FdBytes(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdBytes() override {
        if (owned_) {
            ::close(fd_);
        }
    }
    long read(char* buffer, size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0 || errno != EINTR) {
                return n;
            }
        }
    }

private:
    int fd_;
    bool owned_;
};

// Bytes whose start can be looked at before they are read.
class Peeked : public Bytes {
public:
    explicit Peeked(std::unique_ptr<Bytes> in) : in_(std::move(in)) {}
    // Up to n bytes from the start (fewer at the end of the input); -1 on an error.
    long peek(size_t n, std::string_view& out) {
        char block[64];
        while (head_.size() < n) {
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
    std::string head_;
    size_t taken_ = 0;
};

// The data of one entry of an archive, or of a single compressed stream.
class ArchiveBytes : public Bytes {
public:
    ArchiveBytes(archive* a, std::string name) : a_(a), name_(std::move(name)) {}
    ~ArchiveBytes() override { archive_read_free(a_); }
    long read(char* buffer, size_t size) override {
        const la_ssize_t n = archive_read_data(a_, buffer, size);
        if (n < 0) {
            if (!said_) {
                say("cannot read " + displayName(name_) + ": " + archive_error_string(a_));
                said_ = true;
            }
            errno = EIO;
            return -1;
        }
        return static_cast<long>(n);
    }

private:
    archive* a_;
    std::string name_;
    bool said_ = false;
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

class Input : public LogInput {
public:
    Input(std::unique_ptr<Bytes> bytes, std::string form) : bytes_(std::move(bytes)) {
        form_ = std::move(form);
    }
    LineReader::Source source() override {
        return [this](char* buffer, size_t size) { return bytes_->read(buffer, size); };
    }
    void setFd(int fd) { fd_ = fd; }

private:
    std::unique_ptr<Bytes> bytes_;
};

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The name of a single-stream compression by its magic, or null.
const char* compression(std::string_view head) {
    if (startsWith(head, "\x1f\x8b")) {
        return "gzip";
    }
    if (startsWith(head, "BZh")) {
        return "bzip2";
    }
    if (startsWith(head, std::string_view("\xfd"
                                          "7zXZ\0",
                                          6))) {
        return "xz";
    }
    if (startsWith(head, "\x28\xb5\x2f\xfd")) {
        return "zstd";
    }
    return nullptr;
}

struct StreamSource {
    Peeked* bytes;
};

la_ssize_t readCallback(archive*, void* data, const void** buffer) {
    static thread_local char block[64 * 1024];
    Peeked* bytes = static_cast<StreamSource*>(data)->bytes;
    const long n = bytes->read(block, sizeof block);
    *buffer = block;
    return n;
}

// A single compressed stream, decompressed as it is read.
std::unique_ptr<Bytes> decompressed(std::unique_ptr<Peeked> in, const std::string& name,
                                    std::string& error) {
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_raw(a);
    // The archive reads through the peeked bytes, kept alive beside it.
    struct Owned : public Bytes {
        std::unique_ptr<Peeked> source;
        StreamSource callback;
        std::unique_ptr<ArchiveBytes> data;
        long read(char* buffer, size_t size) override { return data->read(buffer, size); }
    };
    auto owned = std::make_unique<Owned>();
    owned->source = std::move(in);
    owned->callback.bytes = owned->source.get();
    archive_entry* entry = nullptr;
    if (archive_read_open(a, &owned->callback, nullptr, readCallback, nullptr) != ARCHIVE_OK ||
        archive_read_next_header(a, &entry) != ARCHIVE_OK) {
        error = "compressed data roicalc cannot read (" +
                std::string(archive_error_string(a) ? archive_error_string(a) : "unknown") + ")";
        archive_read_free(a);
        return nullptr;
    }
    owned->data = std::make_unique<ArchiveBytes>(a, name);
    return owned;
}

// A zip opened for reading its entries; null (error said) where it cannot be.
archive* openZip(const std::string& path, std::string& error) {
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        error = std::string("a zip roicalc cannot read (") + archive_error_string(a) + ")";
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// The text of main_entry.txt, which names a bugreport's main entry, without its line end.
std::string mainEntryName(archive* a) {
    char text[4096];
    const la_ssize_t n = archive_read_data(a, text, sizeof text - 1);
    std::string name = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

// The name of a zip's entry that holds its log: the one main_entry.txt names, else its
// largest bugreport-*.txt, else its only file; empty (error said) for none.
std::string logEntryOf(const std::string& path, std::string& error) {
    archive* a = openZip(path, error);
    if (a == nullptr) {
        return "";
    }
    std::string mainEntry, largestReport, only;
    int64_t largest = -1;
    size_t files = 0;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        const char* entryName = archive_entry_pathname(entry);
        const std::string name = entryName != nullptr ? entryName : "";
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        ++files;
        only = name;
        const std::string base = name.substr(name.rfind('/') + 1);
        if (base == "main_entry.txt") {
            mainEntry = mainEntryName(a);
        } else if (startsWith(base, "bugreport-") && base.size() > 4 &&
                   base.substr(base.size() - 4) == ".txt" && archive_entry_size(entry) > largest) {
            largest = archive_entry_size(entry);
            largestReport = name;
        }
    }
    if (status != ARCHIVE_EOF) {
        error = std::string("a zip roicalc cannot read (") + archive_error_string(a) + ")";
        archive_read_free(a);
        return "";
    }
    archive_read_free(a);
    const std::string chosen = !mainEntry.empty()       ? mainEntry
                               : !largestReport.empty() ? largestReport
                               : files == 1             ? only
                                                        : "";
    if (chosen.empty()) {
        error = "a zip of " + std::to_string(files) +
                " files, none of them a bugreport's log (main_entry.txt or bugreport-*.txt)";
    }
    return chosen;
}

// The entry of a zip that holds its log, opened for reading.
std::unique_ptr<Bytes> zipEntry(const std::string& path, std::string& chosen, std::string& error) {
    chosen = logEntryOf(path, error);
    if (chosen.empty()) {
        return nullptr;
    }
    archive* a = openZip(path, error);
    if (a == nullptr) {
        return nullptr;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        const char* entryName = archive_entry_pathname(entry);
        if (entryName != nullptr && chosen == entryName) {
            return std::make_unique<ArchiveBytes>(a, path + ":" + chosen);
        }
    }
    error = "the zip names " + quote(chosen) + " as its log, and holds no such entry";
    archive_read_free(a);
    return nullptr;
}

}  // namespace

std::unique_ptr<LogInput> LogInput::open(const std::string& name, std::string& error) {
    const bool stdinput = name == "-";
    const int fd = stdinput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (isOutputFile(fd, STDOUT_FILENO)) {
        error = "input file is output file";
        if (!stdinput) {
            ::close(fd);
        }
        return nullptr;
    }
    auto peeked = std::make_unique<Peeked>(std::make_unique<FdBytes>(fd, !stdinput));
    std::string_view head;
    if (peeked->peek(6, head) < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::string form;
    std::unique_ptr<Bytes> bytes;
    if (startsWith(head, "PK\x03\x04")) {
        if (stdinput) {
            error =
                "a zip on stdin: give its file name, so that its log can be found among "
                "its entries";
            return nullptr;
        }
        std::string chosen;
        bytes = zipEntry(name, chosen, error);
        if (bytes == nullptr) {
            return nullptr;
        }
        form = "zip entry " + chosen;
    } else if (const char* method = compression(head)) {
        bytes = decompressed(std::move(peeked), name, error);
        if (bytes == nullptr) {
            return nullptr;
        }
        form = method;
    } else {
        bytes = std::move(peeked);
    }
    // The text's own encoding, by its byte-order mark.
    auto text = std::make_unique<Peeked>(std::move(bytes));
    if (text->peek(3, head) < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (startsWith(head, "\xff\xfe") || startsWith(head, "\xfe\xff")) {
        const bool big = head[0] == '\xfe';
        text->drop(2);
        form += std::string(form.empty() ? "" : ", ") + (big ? "UTF-16BE" : "UTF-16LE");
        auto input =
            std::make_unique<Input>(std::make_unique<Utf16Bytes>(std::move(text), big), form);
        input->setFd(fd);
        return input;
    }
    if (startsWith(head, "\xef\xbb\xbf")) {
        text->drop(3);
    }
    auto input = std::make_unique<Input>(std::move(text), form);
    input->setFd(fd);
    return input;
}

void runReplay(const std::vector<std::string>& files, const ReplayOptions& options, Run& run) {
    const std::vector<std::string> names = files.empty() ? std::vector<std::string>{"-"} : files;
    Replay replay(options, names.size(), run);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::string error;
        const std::unique_ptr<LogInput> input = LogInput::open(name, error);
        if (input == nullptr) {
            run.trouble("cannot open " + displayName(name) + ": " + error);
            return;
        }
        LineReader reader(input->source(), input->fd());
        if (!replay.file(name == "-" ? "stdin" : name, i + 1, reader)) {
            run.flush();
            return;
        }
    }
    replay.finish();
}

}  // namespace roicalc
