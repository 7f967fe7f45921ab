// Replay's promise, fuzzed: a log of this build's own calls is never called inconsistent,
// whatever the input does to it of what the log of a correct phone can show. The input
// chooses the calls (zooms, cover scales, crop chains, with parameters from realistic to
// extreme), the threads and processes they run on, how the threads' lines interleave,
// the logcat form of the log or of each line, and what a device's log puts between
// them: other tags' lines, buffer markers, a joined capture (its marker and a clock that
// goes back), a process's fatal signal, another process's crash (the crash buffer's
// marker, the runtime's FATAL EXCEPTION, a tombstone's head), logd's chatty lines, and
// lines written twice. A call may lose a block of one to three of its lines between its
// first and its last; no thread's lines change order, and no loss reaches across two
// calls (what no log can show, see the README). Lines are formatted by liblog's own
// formatter; the whole log may come inside a tar or a zip, within one another. Any
// inconsistent call fails.
#include <archive.h>
#include <archive_entry.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <log/logprint.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calculatorCall.h"
#include "jsonWriter.h"
#include "logInput.h"
#include "logcatFormat.h"
#include "replay.h"
#include "roicalcFuzz.h"

using roicalc_fuzz::contents;
using roicalc_fuzz::memoryFile;
using roicalc_fuzz::require;

namespace {

struct Entry {
    int pid, tid, priority;
    std::string tag, message;
};

const char* const kForms[][3] = {{"threadtime", nullptr, nullptr}, {"time", nullptr, nullptr},
                                 {"brief", nullptr, nullptr},      {"process", nullptr, nullptr},
                                 {"tag", nullptr, nullptr},        {"thread", nullptr, nullptr},
                                 {"long", nullptr, nullptr},       {"raw", nullptr, nullptr},
                                 {"threadtime", "uid", "usec"},    {"threadtime", "epoch", nullptr},
                                 {"threadtime", "color", nullptr}, {"time", "year", "zone"}};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

std::string format(size_t form, const Entry& e, long long millis) {
    std::vector<std::string> names;
    for (const char* name : kForms[form]) {
        if (name != nullptr) {
            names.push_back(name);
        }
    }
    return logcatLine(names, {e.priority, e.pid, e.tid, e.tag, e.message},
                      static_cast<time_t>(1766300000 + millis / 1000),
                      static_cast<long>(millis % 1000) * 1000000);
}

int32_t coordinate(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-200, 5000)
                            : in.ConsumeIntegral<int32_t>();
}

_tagKelnSize size(FuzzedDataProvider& in) {
    static const _tagKelnSize kCommon[] = {{4000, 3000}, {1920, 1080}, {640, 480}, {400, 300},
                                           {200, 150},   {384, 216},   {1, 1}};
    if (in.ConsumeBool()) {
        return kCommon[in.ConsumeIntegralInRange<size_t>(0, 6)];
    }
    return {in.ConsumeIntegralInRange<int32_t>(-2, 9000),
            in.ConsumeIntegralInRange<int32_t>(-2, 9000)};
}

float value(FuzzedDataProvider& in, float low, float high) {
    return in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(low, high)
                            : in.ConsumeFloatingPoint<float>();
}

// One call of this build, at debug level: its lines as the calculator wrote them.
std::vector<roicalc::WrittenLine> aCall(FuzzedDataProvider& in) {
    roicalc::Request r;
    const __tagKelnRect rect{coordinate(in), coordinate(in), coordinate(in), coordinate(in)};
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            r.conversion = roicalc::Conversion::Zoom;
            r.size = size(in);
            r.ratio = value(in, 0.1f, 8.0f);
            break;
        case 1:
            r.conversion = roicalc::Conversion::Scale;
            r.src = size(in);
            r.target = size(in);
            r.reverse = in.ConsumeBool();
            break;
        default:
            r.conversion = roicalc::Conversion::Crop;
            r.src = size(in);
            r.dst = size(in);
            r.base = in.ConsumeBool() ? r.src : size(in);
            r.crop = {coordinate(in), coordinate(in), in.ConsumeIntegralInRange<int32_t>(-1, 4000),
                      in.ConsumeIntegralInRange<int32_t>(-1, 4000)};
            r.into = in.ConsumeBool();
            r.shift = {value(in, -2.0f, 2.0f), value(in, -2.0f, 2.0f)};
            break;
    }
    return roicalc::traceCall(r, rect, roicalc::Reading::WrittenOnly).written;
}

// The log as one member of an archive (a tar, gzipped or not, or a zip), written by
// libarchive.
std::string packed(const std::string& member, const std::string& name, int how) {
    std::string out(member.size() + member.size() / 2 + 64 * 1024, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    if (how == 2) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        if (how == 1) {
            archive_write_add_filter_gzip(a);
        }
    }
    require(archive_write_open_memory(a, out.data(), out.size(), &used) == ARCHIVE_OK,
            "cannot start an archive");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    require(archive_write_header(a, entry) == ARCHIVE_OK, "cannot write a member's header");
    require(archive_write_data(a, member.data(), member.size()) ==
                static_cast<la_ssize_t>(member.size()),
            "cannot write a member");
    archive_entry_free(entry);
    require(archive_write_close(a) == ARCHIVE_OK, "cannot close an archive");
    archive_write_free(a);
    out.resize(used);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Threads of two processes; each thread's calls in order.
    struct Thread {
        int pid, tid;
        std::vector<Entry> lines;
        size_t next = 0;
    };
    std::vector<Thread> threads;
    const int threadCount = in.ConsumeIntegralInRange<int>(1, 4);
    for (int t = 0; t < threadCount; ++t) {
        threads.push_back({4767 + 10 * in.ConsumeIntegralInRange<int>(0, 1), 4790 + t, {}, 0});
    }
    const int calls = in.ConsumeIntegralInRange<int>(1, 10);
    for (int c = 0; c < calls && in.remaining_bytes() > 0; ++c) {
        Thread& t = threads[in.ConsumeIntegralInRange<size_t>(0, threads.size() - 1)];
        std::vector<roicalc::WrittenLine> written = aCall(in);
        // A block lost from inside the call: its first and last lines stay.
        size_t lostFrom = 0, lostTo = 0;
        if (written.size() >= 3 && in.ConsumeIntegralInRange<int>(0, 5) == 0) {
            lostFrom = in.ConsumeIntegralInRange<size_t>(1, written.size() - 2);
            lostTo = lostFrom + in.ConsumeIntegralInRange<size_t>(
                                    1, std::min<size_t>(3, written.size() - 1 - lostFrom));
        }
        for (size_t i = 0; i < written.size(); ++i) {
            if (i >= lostFrom && i < lostTo) {
                continue;
            }
            roicalc::WrittenLine& line = written[i];
            t.lines.push_back(
                {t.pid, t.tid, line.priority, std::string(line.tag), std::move(line.message)});
        }
    }
    const bool oneForm = in.ConsumeBool();
    const size_t logForm = in.ConsumeIntegralInRange<size_t>(0, kFormCount - 1);
    std::string log = "--------- beginning of main\n";
    long long clock = 0;
    for (;;) {
        std::vector<Thread*> left;
        for (Thread& t : threads) {
            if (t.next < t.lines.size()) {
                left.push_back(&t);
            }
        }
        if (left.empty()) {
            break;
        }
        Thread& t = *left[in.ConsumeIntegralInRange<size_t>(0, left.size() - 1)];
        const Entry& entry = t.lines[t.next++];
        const size_t form =
            oneForm ? logForm : in.ConsumeIntegralInRange<size_t>(0, kFormCount - 1);
        clock += in.ConsumeIntegralInRange<int>(0, 40);
        const std::string line = format(form, entry, clock);
        log += line;
        // What else a device's log shows here.
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
                log += format(form, {1200, 1210, ANDROID_LOG_INFO, "CameraService", "frame done"},
                              clock);
                break;
            case 1:
                log += line;  // written twice, at the same time
                break;
            case 2:
                log += "--------- beginning of system\n";
                break;
            case 3:
                log += "--------- beginning of main\n";  // another capture, joined on
                clock = in.ConsumeIntegralInRange<long long>(0, clock);
                break;
            case 4:
                log += "--------- beginning of crash\n";
                log += format(form,
                              {t.pid, t.tid, ANDROID_LOG_FATAL, "libc",
                               "Fatal signal 6 (SIGABRT), code -1 (SI_QUEUE) in tid " +
                                   std::to_string(t.tid) + " (CameraThread), pid " +
                                   std::to_string(t.pid) + " (cameraserver)"},
                              clock);
                break;
            case 5:
                log += format(form,
                              {t.pid, t.tid, ANDROID_LOG_INFO, "chatty",
                               "uid=1047(cameraserver) CameraThread identical 2 lines"},
                              clock);
                break;
            case 6:
                // Another app dies: its crash buffer begins, and the runtime says so.
                log += "--------- beginning of crash\n";
                log += format(form,
                              {9999, 9999, ANDROID_LOG_ERROR, "AndroidRuntime",
                               "FATAL EXCEPTION: main"},
                              clock);
                break;
            case 7:
                log += format(form,
                              {8888, 8888, ANDROID_LOG_FATAL, "DEBUG",
                               "pid: 9999, tid: 9999, name: app  >>> com.example.app <<<"},
                              clock);
                break;
            case 8:
                log += format(form,
                              {t.pid, t.tid, ANDROID_LOG_ERROR, "AndroidRuntime",
                               "FATAL EXCEPTION: CameraThread"},
                              clock);
                break;
            default:
                break;
        }
    }

    // The log as it may reach an engineer: as it is, or in up to three archives, one
    // within another.
    std::string file = log;
    const int layers = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < layers; ++i) {
        file = packed(file, i == 0 ? "camera.log" : "inner-" + std::to_string(i),
                      in.ConsumeIntegralInRange<int>(0, 2));
    }

    const int out = memoryFile(nullptr, 0);
    roicalc::ReplayOptions options;
    options.json = true;
    {
        roicalc::Run run(out);
        if (layers == 0) {
            size_t at = 0;
            roicalc::Replay replay(options, 1, run);
            roicalc::LineReader reader([&](char* buffer, size_t room) {
                const size_t n = std::min(room, log.size() - at);
                std::copy(log.data() + at, log.data() + at + n, buffer);
                at += n;
                return static_cast<long>(n);
            });
            require(replay.file("fuzz.log", 1, reader), "trouble reading the log");
            replay.finish();
        } else {
            const int packedFile =
                memoryFile(reinterpret_cast<const uint8_t*>(file.data()), file.size());
            roicalc::runReplay({"/proc/self/fd/" + std::to_string(packedFile)}, options, run);
            require(!run.troubled(), "trouble reading the log in its archives");
            close(packedFile);
        }
    }
    const std::string written = contents(out);
    close(out);
    if (written.find("\"status\":\"inconsistent\"") != std::string::npos) {
        std::fprintf(stderr, "---- log\n%s---- replay\n%s", log.c_str(), written.c_str());
        require(false, "a correct build's log called inconsistent");
    }
    return 0;
}
