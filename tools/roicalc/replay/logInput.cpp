#include "logInput.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "logBytes.h"
#include "logKind.h"
#include "message.h"
#include "output.h"
#include "quote.h"

namespace roicalc {
namespace {

// SIGINT and SIGTERM during a replay end the reading where it is, and what was read is
// summed up as usual. The handler marks the run and puts /dev/null in place of the log
// being read, so that a read about to wait for a live log's next line returns the end at
// once; a read already waiting returns EINTR, which ends it too.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
volatile sig_atomic_t gInterruptSignal = 0;
volatile sig_atomic_t gReadFd = -1;  // the log's descriptor being read, or -1
int gNull = -1;
// Whether the handlers are in (on the one thread that reads, one log after another): only
// then is the log's descriptor noted for them.
bool gInterruptsHeld = false;

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM};

extern "C" void interruptReplay(int signal) {
    gInterruptSignal = signal;
    gInterrupted.store(true, std::memory_order_relaxed);
    const int fd = gReadFd;
    if (fd >= 0 && gNull >= 0) {
        ::dup2(gNull, fd);
    }
}

// The handlers for a replay's reading, where the signals are not ignored; the earlier
// ones are put back when it goes.
class InterruptHold {
public:
    InterruptHold() {
        gInterrupted.store(false);
        gInterruptSignal = 0;
        gNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        gInterruptsHeld = true;
        struct sigaction action {};
        action.sa_handler = interruptReplay;  // no SA_RESTART: a waiting read returns
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
            ::sigaction(kInterruptSignals[i], nullptr, &earlier_[i]);
            if (earlier_[i].sa_handler != SIG_IGN) {
                ::sigaction(kInterruptSignals[i], &action, nullptr);
            }
        }
    }
    ~InterruptHold() { restore(); }
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;

    void restore() {
        if (restored_) {
            return;
        }
        restored_ = true;
        gInterruptsHeld = false;
        for (size_t i = 0; i < std::size(kInterruptSignals); ++i) {
            ::sigaction(kInterruptSignals[i], &earlier_[i], nullptr);
        }
        gReadFd = -1;
        if (gNull >= 0) {
            ::close(gNull);
            gNull = -1;
        }
    }

private:
    struct sigaction earlier_[std::size(kInterruptSignals)]{};
    bool restored_ = false;
};

// What an archive reads from: the bytes, and a block of its own to read them into (an
// archive within another reads while the outer one still holds its block).
struct StreamSource {
    Peeked* bytes;
    std::vector<char> block = std::vector<char>(64 * 1024);
};

la_ssize_t readCallback(archive*, void* data, const void** buffer) {
    StreamSource* source = static_cast<StreamSource*>(data);
    const long n = source->bytes->read(source->block.data(), source->block.size());
    *buffer = source->block.data();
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
        std::unique_ptr<MemberBytes> data;
        long read(char* buffer, size_t size) override { return data->read(buffer, size); }
    };
    auto owned = std::make_unique<Owned>();
    owned->source = std::move(in);
    owned->callback.bytes = owned->source.get();
    archive_entry* entry = nullptr;
    if (archive_read_open(a, &owned->callback, nullptr, readCallback, nullptr) != ARCHIVE_OK ||
        archive_read_next_header(a, &entry) != ARCHIVE_OK) {
        error = "compressed data roicalc cannot read (" + MemberBytes::archiveError(a) + ")";
        archive_read_free(a);
        return nullptr;
    }
    owned->data = std::make_unique<MemberBytes>(a, name, true);
    return owned;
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

// How deep archives may nest (a log in a zip in a zip in a tar is three), and how many
// compressions one log may pass through on its way (a tar.gz holding a camera.log.gz: two).
constexpr int kMostArchives = 3;
constexpr int kMostCompressions = 4;

// How deep a stream lies: the archives and the compressions around it.
struct Depth {
    int archives = 0, compressions = 0;
    Depth inArchive() const { return {archives + 1, compressions}; }
    Depth compressed() const { return {archives, compressions + 1}; }
};

// A bugreport's log among an archive's members: the entry its main_entry.txt names, else
// its largest bugreport-*.txt; empty for an archive that is no bugreport. Counts the files,
// and sets error where the archive cannot be read through.
std::string bugreportLog(archive* a, size_t& files, std::string& error) {
    std::string mainEntry, largestReport;
    int64_t largest = -1;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        ++files;
        const char* entryName = archive_entry_pathname(entry);
        const std::string member = entryName != nullptr ? entryName : "";
        const std::string base = member.substr(member.rfind('/') + 1);
        if (base == "main_entry.txt" && !archive_entry_is_encrypted(entry)) {
            mainEntry = mainEntryName(a);
        } else if (startsWith(base, "bugreport-") && base.size() > 4 &&
                   base.substr(base.size() - 4) == ".txt" && archive_entry_size(entry) > largest) {
            largest = archive_entry_size(entry);
            largestReport = member;
        }
    }
    if (status != ARCHIVE_EOF) {
        error = MemberBytes::archiveError(a);
    }
    return !mainEntry.empty() ? mainEntry : largestReport;
}

}  // namespace

// Opens what a name holds and hands each log in it to the visitor, in the order stored.
class LogOpener {
public:
    LogOpener(const LogVisitor& each, uint64_t maxExpanded)
        : each_(each), maxExpanded_(maxExpanded) {}

    // False when the run is over: the visitor said so, or (error set) nothing could be read.
    bool openFile(const std::string& name, std::string& error);

private:
    // A stream named `name`, at a nesting depth; `path` names the file it is, where it is
    // one (a seekable format reads it there), and pollFd the descriptor a live log waits on.
    void stream(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth,
                const std::string& path, int pollFd);
    // A seekable archive (zip, 7z, rar) in a file: a bugreport's log, else every member.
    void seekable(int fd, const std::string& name, Depth depth, Kind kind);
    // A seekable archive met as a stream (a member, stdin): copied to a temporary file.
    void spooled(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth, Kind kind);
    // A tar, read as it streams.
    void tar(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth);
    // The members of an open archive, each opened in turn (only `only` where it is named).
    void members(archive* a, const std::string& name, Depth depth, const std::string& only);
    // The text of a log, in its own encoding.
    void text(std::unique_ptr<Peeked> bytes, const std::string& name, int pollFd);
    void refuse(const std::string& name, const std::string& why) {
        if (stopped_) {
            return;
        }
        refused_ = why;
        if (name == input_) {
            // The input itself: said at its end, once (as "cannot open" where nothing of it
            // could be read).
            inputRefused_ = why;
            return;
        }
        // The first few members refused for one reason are named; the rest are counted
        // and said once at the input's end.
        if (++refusedFor_[why] <= kRefusalsNamed) {
            say("replay: " + displayName(name) + " is not read: " + why);
        }
    }
    // What is left to say of the input's refused members.
    void sayRefusalsLeft(const std::string& input) {
        for (const auto& [why, count] : refusedFor_) {
            if (count > kRefusalsNamed) {
                say("replay: " + std::to_string(count - kRefusalsNamed) + " more members of " +
                    displayName(input) + " are not read: " + why);
            }
        }
        refusedFor_.clear();
    }
    static constexpr uint64_t kRefusalsNamed = 10;
    std::map<std::string, uint64_t> refusedFor_;
    std::string input_;         // the named input being read, as messages name it
    std::string inputRefused_;  // why it was refused itself, where it was

    const LogVisitor& each_;
    const uint64_t maxExpanded_;
    size_t logs_ = 0;       // logs handed to the visitor
    bool stopped_ = false;  // the visitor ended the run
    std::string refused_;   // why the last part was not read
};

void LogOpener::text(std::unique_ptr<Peeked> bytes, const std::string& name, int pollFd) {
    std::string_view head;
    if (bytes->peek(512, head) < 0) {
        refuse(name, readFailure(errno));
        return;
    }
    std::unique_ptr<Bytes> decoded;
    if (startsWith(head, "\xff\xfe") || startsWith(head, "\xfe\xff")) {
        const bool big = head[0] == '\xfe';
        bytes->drop(2);
        decoded = std::make_unique<Utf16Bytes>(std::move(bytes), big);
    } else if (const int order = utf16WithoutMark(head)) {
        decoded = std::make_unique<Utf16Bytes>(std::move(bytes), order == 2);
    } else {
        if (startsWith(head, "\xef\xbb\xbf")) {
            bytes->drop(3);
        }
        decoded = std::move(bytes);
    }
    ++logs_;
    Bytes* source = decoded.get();
    if (!each_(
            name, [source](char* buffer, size_t size) { return source->read(buffer, size); },
            pollFd)) {
        stopped_ = true;
    }
}

void LogOpener::stream(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth,
                       const std::string& path, int pollFd) {
    if (stopped_) {
        return;
    }
    std::string_view head;
    if (bytes->peek(512, head) < 0) {
        refuse(name, readFailure(errno));
        return;
    }
    const Kind kind = kindOf(head);
    const bool named = depth.archives == 0;  // the file itself, not a member
    if (kind == Kind::Text || (kind == Kind::Binary && named)) {
        // A file named on the command line is read whatever it holds, and says what it
        // looked like if it holds no call.
        text(std::move(bytes), name, pollFd);
        return;
    }
    if (kind == Kind::Binary) {
        refuse(name, "binary data, neither text nor a compression or archive roicalc reads");
        return;
    }
    if (kind == Kind::EmptyZip) {
        refuse(name, "an empty zip");
        return;
    }
    if (kind == Kind::Compressed && depth.compressions >= kMostCompressions) {
        refuse(name, "compressed more than " + std::to_string(kMostCompressions) + " times over");
        return;
    }
    if (kind != Kind::Compressed && depth.archives >= kMostArchives) {
        refuse(name, "archives nested deeper than " + std::to_string(kMostArchives));
        return;
    }
    if (kind == Kind::Compressed) {
        std::string error;
        std::unique_ptr<Bytes> inner = decompressed(std::move(bytes), name, error);
        if (inner == nullptr) {
            refuse(name, error);
            return;
        }
        stream(std::make_unique<Peeked>(std::move(inner)), name, depth.compressed(), "", pollFd);
        return;
    }
    if (kind == Kind::Tar) {
        tar(std::move(bytes), name, depth.inArchive());
        return;
    }
    // Zip, 7z and rar are read from a file, seeking: one within another, or on stdin, is
    // first copied to a temporary file (on disk, not in memory).
    if (!path.empty()) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            refuse(name, readFailure(errno));
            return;
        }
        seekable(fd, name, depth.inArchive(), kind);
        ::close(fd);
        return;
    }
    spooled(std::move(bytes), name, depth, kind);
}

void LogOpener::spooled(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth,
                        Kind kind) {
    FILE* copy = std::tmpfile();
    if (copy == nullptr) {
        refuse(name, std::string("no temporary file for it: ") + std::strerror(errno));
        return;
    }
    char block[64 * 1024];
    long n;
    while ((n = bytes->read(block, sizeof block)) > 0) {
        if (pastTheBound()) {
            break;
        }
        if (!writeAll(fileno(copy), block, static_cast<size_t>(n))) {
            refuse(name,
                   std::string("cannot copy it to a temporary file: ") + std::strerror(errno));
            std::fclose(copy);
            return;
        }
    }
    if (n < 0) {
        refuse(name, readFailure(errno));
    } else if (!pastTheBound()) {
        seekable(fileno(copy), name, depth.inArchive(), kind);
    }
    std::fclose(copy);
}

void LogOpener::tar(std::unique_ptr<Peeked> bytes, const std::string& name, Depth depth) {
    archive* a = archive_read_new();
    archive_read_support_format_tar(a);
    StreamSource callback{bytes.get(), std::vector<char>(64 * 1024)};
    if (archive_read_open(a, &callback, nullptr, readCallback, nullptr) != ARCHIVE_OK) {
        refuse(name, "a tar roicalc cannot read (" + MemberBytes::archiveError(a) + ")");
    } else {
        members(a, name, depth, "");
    }
    archive_read_free(a);
}

void LogOpener::seekable(int fd, const std::string& name, Depth depth, Kind kind) {
    const auto openArchive = [&]() -> archive* {
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            return nullptr;
        }
        archive* a = archive_read_new();
        if (kind == Kind::Zip) {
            archive_read_support_format_zip_seekable(a);
        } else {
            archive_read_support_format_7zip(a);
            archive_read_support_format_rar(a);
            archive_read_support_format_rar5(a);
        }
        if (archive_read_open_fd(a, fd, 64 * 1024) != ARCHIVE_OK) {
            refuse(name, std::string(kind == Kind::Zip ? "a zip" : "an archive") +
                             " roicalc cannot read (" + MemberBytes::archiveError(a) + ")");
            archive_read_free(a);
            return nullptr;
        }
        return a;
    };
    // A bugreport's log is the entry main_entry.txt names, else its largest bugreport-*.txt;
    // any other archive is read member by member.
    archive* a = openArchive();
    if (a == nullptr) {
        return;
    }
    size_t files = 0;
    std::string error;
    const std::string log = bugreportLog(a, files, error);
    archive_read_free(a);
    if (!error.empty()) {
        refuse(name, "an archive roicalc cannot read (" + error + ")");
        return;
    }
    if (files == 0) {
        refuse(name, kind == Kind::Zip ? "an empty zip" : "an empty archive");
        return;
    }
    a = openArchive();
    if (a == nullptr) {
        return;
    }
    members(a, name, depth, log);
    archive_read_free(a);
}

void LogOpener::members(archive* a, const std::string& name, Depth depth, const std::string& only) {
    archive_entry* entry = nullptr;
    bool found = false;
    int status;
    while (!stopped_ && !pastTheBound() &&
           (status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        const char* entryName = archive_entry_pathname(entry);
        const std::string member = entryName != nullptr ? entryName : "";
        if (!only.empty() && member != only) {
            continue;
        }
        found = true;
        const std::string inner = name + "!" + member;
        if (archive_entry_is_encrypted(entry)) {
            refuse(inner, "encrypted");
            continue;
        }
        stream(std::make_unique<Peeked>(std::make_unique<MemberBytes>(a, inner)), inner, depth, "",
               -1);
    }
    if (pastTheBound()) {
        return;
    }
    if (!stopped_ && status != ARCHIVE_EOF && status != ARCHIVE_OK) {
        refuse(name, "an archive roicalc cannot read on (" + MemberBytes::archiveError(a) + ")");
    }
    if (!stopped_ && !only.empty() && !found) {
        refuse(name, "it names " + quote(only) + " as its log, and holds no such entry");
    }
}

bool LogOpener::openFile(const std::string& name, std::string& error) {
    const bool stdinput = name == "-";
    const int fd = stdinput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (isOutputFile(fd, STDOUT_FILENO)) {
        error = "input file is output file";
        if (!stdinput) {
            ::close(fd);
        }
        return false;
    }
    const size_t before = logs_;
    input_ = inputName(name);
    inputRefused_.clear();
    Expansion expansion;
    expansion.bound = maxExpanded_;
    expansion.input = input_;
    tExpansion = &expansion;
    if (gInterruptsHeld) {
        gReadFd = fd;
    }
    stream(std::make_unique<Peeked>(std::make_unique<FdBytes>(fd, !stdinput, gInterrupted), fd),
           input_, Depth{}, stdinput ? "" : name, fd);
    if (gInterruptsHeld) {
        gReadFd = -1;
    }
    tExpansion = nullptr;
    sayRefusalsLeft(input_);
    if (expansion.exceeded) {
        // Refused past the bound, not trouble: the run goes on with the other inputs.
        say("replay: " + expansion.what());
        return !stopped_;
    }
    if (!stopped_ && logs_ == before) {
        error = refused_.empty() ? "nothing in it roicalc reads" : refused_;
        return false;
    }
    if (!stopped_ && !inputRefused_.empty()) {
        say("replay: " + displayName(input_) + " is not read: " + inputRefused_);
    }
    return !stopped_;
}

std::string inputName(const std::string& name) {
    return name == "-" ? "stdin" : name;
}

bool openLogs(const std::string& name, const LogVisitor& each, std::string& error,
              uint64_t maxExpanded) {
    LogOpener opener(each, maxExpanded);
    return opener.openFile(name, error);
}

void runReplay(const std::vector<std::string>& files, const ReplayOptions& options, Run& run) {
    const std::vector<std::string> names = files.empty() ? std::vector<std::string>{"-"} : files;
    if (names.size() > 1 && replayJobs(options) > 1 && allRegularFiles(names)) {
        runReplayJobs(names, options, run);
        return;
    }
    // Every call replay makes is at debug level: held once for all of them.
    const LevelHold level(kDebugLevel);
    std::optional<InterruptHold> interrupts;
    if (options.stopOnSignals) {
        interrupts.emplace();
    }
    Replay replay(options, names.size(), run);
    if (options.cancel != nullptr) {
        replay.cancelWith(options.cancel);
    }
    for (size_t i = 0; i < names.size() && !gInterrupted.load(); ++i) {
        const std::string& name = names[i];
        std::string error;
        bool troubled = false;
        const LogVisitor each = [&](const std::string& log, LineReader::Source source, int pollFd) {
            LineReader reader(std::move(source), pollFd);
            troubled = !replay.file(log, i + 1, reader);
            return !troubled;
        };
        const bool opened = openLogs(name, each, error, options.maxExpanded);
        replay.endInput(inputName(name));
        if (!opened && !gInterrupted.load()) {
            if (!troubled) {
                run.trouble("cannot open " + displayName(name) + ": " + error);
            }
            run.flush();
            return;
        }
    }
    const int signal = interrupts ? static_cast<int>(gInterruptSignal) : 0;
    if (interrupts) {
        interrupts->restore();
    }
    if (signal != 0 && replay.linesRead() == 0) {
        // Nothing was read: the run ends as the signal would have ended it.
        run.flush();
        ::raise(signal);
    }
    replay.finish();
    if (signal != 0) {
        say(std::string("replay: interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
            ": the summary is of the lines read before it");
    }
}

}  // namespace roicalc
