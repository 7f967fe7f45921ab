// Logs of this build's own calls as a device writes them, for the fuzz targets of replay's
// verdict: a call's lines, a line in any logcat form (liblog's own formatter), a log in an
// archive, and a log replayed as roicalc replays it.
#ifndef ROICALC_FUZZ_REPLAY_LOGS_H
#define ROICALC_FUZZ_REPLAY_LOGS_H

#include <archive.h>
#include <archive_entry.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <log/logprint.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calculatorCall.h"
#include "logInput.h"
#include "logcatFormat.h"
#include "replay.h"
#include "roicalcFuzz.h"

namespace roicalc_fuzz {

struct Entry {
    int pid, tid, priority;
    std::string tag, message;
};

inline const char* const kForms[][3] = {
    {"threadtime", nullptr, nullptr}, {"time", nullptr, nullptr},
    {"brief", nullptr, nullptr},      {"process", nullptr, nullptr},
    {"tag", nullptr, nullptr},        {"thread", nullptr, nullptr},
    {"long", nullptr, nullptr},       {"raw", nullptr, nullptr},
    {"threadtime", "uid", "usec"},    {"threadtime", "epoch", nullptr},
    {"threadtime", "color", nullptr}, {"time", "year", "zone"}};
constexpr size_t kFormCount = sizeof kForms / sizeof kForms[0];

inline std::string format(size_t form, const Entry& e, long long millis) {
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

inline int32_t coordinate(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-200, 5000)
                            : in.ConsumeIntegral<int32_t>();
}

inline _tagKelnSize size(FuzzedDataProvider& in) {
    static const _tagKelnSize kCommon[] = {{4000, 3000}, {1920, 1080}, {640, 480}, {400, 300},
                                           {200, 150},   {384, 216},   {1, 1}};
    if (in.ConsumeBool()) {
        return kCommon[in.ConsumeIntegralInRange<size_t>(0, 6)];
    }
    return {in.ConsumeIntegralInRange<int32_t>(-2, 9000),
            in.ConsumeIntegralInRange<int32_t>(-2, 9000)};
}

inline float value(FuzzedDataProvider& in, float low, float high) {
    return in.ConsumeBool() ? in.ConsumeFloatingPointInRange<float>(low, high)
                            : in.ConsumeFloatingPoint<float>();
}

// One call of this build, at debug level: its lines as the calculator wrote them.
inline std::vector<roicalc::WrittenLine> aCall(FuzzedDataProvider& in,
                                               roicalc::Conversion* method = nullptr) {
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
    if (method != nullptr) {
        *method = r.conversion;
    }
    return roicalc::traceCall(r, rect, roicalc::Reading::WrittenOnly).written;
}

// The log as one member of an archive (a tar, gzipped or not, or a zip), written by
// libarchive.
inline std::string packed(const std::string& member, const std::string& name, int how) {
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

// What replay makes of a log: its JSON and the exit status it comes to. `file` is the log
// as it reaches replay (in its archives, `layers` deep), `log` the text inside them.
struct Replayed {
    std::string json;
    int status;
};

inline Replayed replayLog(const std::string& log, const std::string& file, int layers) {
    const int out = memoryFile(nullptr, 0);
    roicalc::ReplayOptions options;
    options.json = true;
    int status;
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
        run.flush();
        status = run.status();  // finish would close the file, still to be read
    }
    Replayed r{contents(out), status};
    close(out);
    return r;
}

}  // namespace roicalc_fuzz

#endif  // ROICALC_FUZZ_REPLAY_LOGS_H
