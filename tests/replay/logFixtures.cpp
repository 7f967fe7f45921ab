// Writes the logs that roicalc replay is tested on, with logcat's own line formatter
// (liblog's android_log_formatLogLine): the library's real lines from a script of calls,
// three threads interleaved, lines of other tags mixed in, the log starting and ending
// inside a call; one file per format and modifier, and a table of files made otherwise.
// Only what the formatter cannot write here is made by hand (uid names, a device's
// monotonic clock). A manifest says what each file holds, counted from the script and the
// files as written, not from replaying them.
//
//   roi_log_fixtures OUTDIR
#include <android/log.h>
#include <log/logprint.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "jsonWriter.h"
#include "kelnCameraLog.h"
#include "logcatFormat.h"
#include "roiCalculator.h"

namespace {

struct Line {
    int priority;
    std::string tag;
    std::string message;
};

std::vector<Line>* gCapture = nullptr;

void capture(const __android_logger_data* data, const char* message) {
    if (gCapture != nullptr) {
        gCapture->push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
    }
}

// The lines one call writes at debug level.
std::vector<Line> linesOf(const std::function<void(roiCalculator&)>& call) {
    std::vector<Line> lines;
    gCapture = &lines;
    roiCalculator calc;
    call(calc);
    gCapture = nullptr;
    return lines;
}

struct Thread {
    int pid, tid;
    std::vector<std::vector<Line>> calls;
};

constexpr KPOINTF kNoShift{0.0f, 0.0f};

// The script: ten calls on three threads, one of them rejected.
std::vector<Thread> script() {
    std::vector<Thread> t(3);
    t[0] = {4767, 4790, {}};
    t[1] = {4767, 4791, {}};
    t[2] = {4767, 4792, {}};
    t[0].calls = {
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{40, 40, 59, 59};
            c.convertRectByZoomRatio(r, {100, 100}, 2.0f);
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{300, 200, 499, 399};
            c.convertRect2DstSizeByCrop(r, {800, 600}, {384, 216}, {100, 75, 200, 150}, {400, 300},
                                        true, kNoShift);
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{100, 100, 199, 199};
            c.convertRect2DstSizeByOnlyScale(r, {400, 300}, {192, 108}, false);
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{-10, 5, 0, 20};
            c.convertRect2DstSizeByCrop(r, {800, 600}, {384, 216}, {100, 75, 200, 150}, {400, 300},
                                        true, kNoShift);
        }),
    };
    t[1].calls = {
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{96, 12, 288, 204};
            c.convertRect2DstSizeByCrop(r, {384, 216}, {800, 600}, {100, 75, 200, 150}, {400, 300},
                                        false, {0.25f, -0.5f});
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{10, 20, 60, 70};
            c.convertRectByZoomRatio(r, {100, 100}, 1.7f);
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{150, 100, 249, 199};
            c.convertRect2DstSizeByCrop(r, {400, 300}, {200, 150}, {100, 75, 200, 150}, {400, 300},
                                        true, {0.6f, -0.5f});
        }),
    };
    t[2].calls = {
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{48, 30, 96, 78};
            c.convertRect2DstSizeByOnlyScale(r, {400, 300}, {192, 108}, true);
        }),
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{0, 0, 99, 99};
            c.convertRectByZoomRatio(r, {100, 100}, 0.37f);
        }),
        // Both steps skipped: the direction is not in the log.
        linesOf([](roiCalculator& c) {
            __tagKelnRect r{50, 25, 149, 124};
            c.convertRect2DstSizeByCrop(r, {200, 150}, {400, 300}, {100, 75, 200, 150}, {400, 300},
                                        false, {0.5f, 0.5f});
        }),
    };
    return t;
}

struct Entry {
    int pid, tid;
    Line line;
};

// The script's lines in the order a log shows them: with threads, line by line in turn;
// without, call after call. Lines of other processes' tags stand between.
std::vector<Entry> arrange(const std::vector<Thread>& threads, bool interleave, bool distinctPids) {
    std::vector<Entry> out;
    const Line others[] = {{ANDROID_LOG_INFO, "CameraService", "Camera 0: opened"},
                           {ANDROID_LOG_WARN, "Camera3-Device", "frame 1042 late by 3 ms"},
                           {ANDROID_LOG_DEBUG, "QCameraHAL", "[ROI] roiCalculator.cpp:1 x"}};
    size_t other = 0;
    auto pidOf = [&](size_t i) { return distinctPids ? 4767 + static_cast<int>(i) * 10 : 4767; };
    if (interleave) {
        std::vector<std::vector<Line>> queues;
        for (const Thread& t : threads) {
            std::vector<Line> q;
            for (const auto& call : t.calls) {
                q.insert(q.end(), call.begin(), call.end());
            }
            queues.push_back(q);
        }
        std::vector<size_t> at(queues.size(), 0);
        for (bool any = true; any;) {
            any = false;
            for (size_t i = 0; i < queues.size(); ++i) {
                if (at[i] < queues[i].size()) {
                    out.push_back({pidOf(i), threads[i].tid, queues[i][at[i]++]});
                    any = true;
                }
            }
            if (any && out.size() % 7 == 0) {
                out.push_back({1200, 1210, others[other++ % 3]});
            }
        }
    } else {
        for (size_t i = 0; i < threads.size(); ++i) {
            for (const auto& call : threads[i].calls) {
                for (const Line& l : call) {
                    out.push_back({pidOf(i), threads[i].tid, l});
                }
                out.push_back({1200, 1210, others[other++ % 3]});
            }
        }
    }
    return out;
}

std::string format(const std::vector<std::string>& formNames, const Entry& e, long second) {
    return logcatLine(formNames, {e.line.priority, e.pid, e.tid, e.line.tag, e.line.message},
                      1766300000 + second);
}

void write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "roi_log_fixtures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string join(const std::vector<std::string>& formNames, char sep) {
    std::string s;
    for (const std::string& name : formNames) {
        s += (s.empty() ? "" : std::string(1, sep)) + name;
    }
    return s;
}

// A line the log starts with (the end of a call whose start is not in the log), and a
// call the log ends inside.
Line orphanLine() {
    std::vector<Line> zoom = linesOf([](roiCalculator& c) {
        __tagKelnRect r{30, 30, 69, 69};
        c.convertRectByZoomRatio(r, {100, 100}, 1.25f);
    });
    return zoom.back();
}

std::vector<Line> cutCall() {
    std::vector<Line> crop = linesOf([](roiCalculator& c) {
        __tagKelnRect r{300, 200, 499, 399};
        c.convertRect2DstSizeByCrop(r, {800, 600}, {384, 216}, {100, 75, 200, 150}, {400, 300},
                                    true, {0.125f, 0.0f});
    });
    crop.resize(crop.size() - 3);
    return crop;
}

// A logcat form: its format and modifiers, and whether its lines carry the thread and
// the process.
struct Form {
    std::vector<std::string> names;
    bool tid, pid;
};

const std::vector<Form> kForms = {
    {{"threadtime"}, true, true},
    {{"time"}, false, true},
    {{"brief"}, false, true},
    {{"process"}, false, true},
    {{"tag"}, false, false},
    {{"thread"}, true, true},
    {{"long"}, true, true},
    {{"raw"}, false, false},
    {{"threadtime", "year"}, true, true},
    {{"threadtime", "UTC"}, true, true},
    {{"threadtime", "zone"}, true, true},
    {{"threadtime", "epoch"}, true, true},
    {{"threadtime", "monotonic"}, true, true},
    {{"threadtime", "usec"}, true, true},
    {{"threadtime", "nsec"}, true, true},
    {{"threadtime", "uid"}, true, true},
    {{"threadtime", "printable"}, true, true},
    {{"threadtime", "color"}, true, true},
    {{"threadtime", "year", "zone", "usec", "uid", "color"}, true, true},
    {{"time", "uid", "epoch"}, false, true},
    {{"brief", "uid", "color"}, false, true},
    {{"process", "uid"}, false, true},
    {{"thread", "uid"}, true, true},
    {{"long", "uid", "usec"}, true, true},
    {{"long", "color"}, true, true},
};
const Form& kThreadtime = kForms[0];
const Form& kThreadtimeUid = kForms[15];

// The script, and what a log of it holds: the script's calls, a call whose start is
// missing and one the log ends inside.
struct Script {
    std::vector<Thread> threads;
    Line orphan;
    std::vector<Line> cut;

    // The script's calls that wrote the error line.
    int64_t rejected() const {
        int64_t n = 0;
        for (const Thread& t : threads) {
            for (const auto& call : t.calls) {
                n += std::any_of(call.begin(), call.end(),
                                 [](const Line& l) { return l.priority == ANDROID_LOG_ERROR; });
            }
        }
        return n;
    }
    int64_t calls() const {
        int64_t n = 0;
        for (const Thread& t : threads) {
            n += static_cast<int64_t>(t.calls.size());
        }
        return n;
    }
};

// The whole log in one form: the orphan line first, the cut call last, a buffer marker
// at the start and another halfway.
std::string logOf(const Script& s, const Form& form, bool crlf = false) {
    std::vector<Entry> entries = arrange(s.threads, form.tid, form.pid && !form.tid);
    entries.insert(entries.begin(), Entry{4767, 4790, s.orphan});
    for (const Line& l : s.cut) {
        entries.push_back({4767, 4791, l});
    }
    std::string text = "--------- beginning of main\n";
    long second = 0;
    for (const Entry& e : entries) {
        std::string line = format(form.names, e, second++ / 4);
        if (crlf && !line.empty() && line.back() == '\n') {
            line.insert(line.size() - 1, "\r");
        }
        text += line;
        if (second == static_cast<long>(entries.size() / 2)) {
            text += "--------- beginning of system\n";
        }
    }
    return text;
}

// Each line of text changed by edit.
std::string eachLine(const std::string& text, const std::function<void(std::string&)>& edit) {
    std::string out;
    for (size_t at = 0, nl; at < text.size(); at = nl + 1) {
        nl = text.find('\n', at);
        std::string line = text.substr(at, nl - at + 1);
        edit(line);
        out += line;
    }
    return out;
}

// One fixture file: its text, and what the manifest says of it beyond its form.
struct Made {
    std::string text;
    std::vector<std::pair<std::string, int64_t>> counts;
    bool whole = false;  // holds the script's calls only, none cut
};

// CRLF line ends, and a last line cut short without its newline.
Made crlfCut(const Script& s) {
    std::string text = logOf(s, kThreadtime, true);
    text.resize(text.size() - 30);
    return {text, {}};
}

// uid names as a device prints them.
Made uidNames(const Script& s) {
    size_t n = 0;
    return {eachLine(logOf(s, kThreadtimeUid),
                     [&](std::string& line) {
                         const size_t uid = line.find("  1047  ");
                         if (uid != std::string::npos) {
                             line.replace(uid, 8, n++ % 2 ? " camera  " : " u0_a47  ");
                         }
                     }),
            {}};
}

// A device's monotonic clock, which the formatter here cannot write.
Made monotonicDevice(const Script& s) {
    long tick = 0;
    return {eachLine(logOf(s, kThreadtimeUid),
                     [&](std::string& line) {
                         if (line.size() > 18 && line[2] == '-' && line[5] == ' ') {
                             char clock[32];
                             std::snprintf(clock, sizeof clock, "%8ld.%03ld", 5123 + tick / 1000,
                                           tick % 1000);
                             tick += 7;
                             line.replace(0, 18, clock);
                         }
                     }),
            {}};
}

// What the host liblog writes to stderr, through its own stderr logger.
Made hostStderr(const Script& s) {
    std::fflush(stderr);
    FILE* f = std::tmpfile();
    const int saved = dup(2);
    if (f == nullptr || saved < 0 || dup2(fileno(f), 2) < 0) {
        std::fprintf(stderr, "roi_log_fixtures: cannot capture stderr\n");
        std::exit(1);
    }
    for (const Entry& e : arrange(s.threads, false, false)) {
        __android_logger_data data{sizeof data,        LOG_ID_MAIN, e.line.priority,
                                   e.line.tag.c_str(), nullptr,     0};
        __android_log_stderr_logger(&data, e.line.message.c_str());
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    std::rewind(f);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(f);
    return {text, {}, true};
}

// Every line in another form, each form carrying pid and tid.
Made mixed(const Script& s) {
    const std::vector<std::vector<std::string>> mix = {
        {"threadtime"},          {"thread"},       {"long"}, {"threadtime", "uid", "color"},
        {"threadtime", "epoch"}, {"thread", "uid"}};
    const std::vector<Entry> entries = arrange(s.threads, true, false);
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        text += format(mix[i % mix.size()], entries[i], long(i));
    }
    return {text, {}, true};
}

// Noise: binary bytes, an overlong line of another tag, and the calculator's prefix with
// a body it never writes.
Made noise(const Script& s) {
    std::string text = logOf(s, kThreadtime);
    static const char kBinary[] = "\x01\x02\xff\xfe garbage \x00 more\n";
    std::string noise(kBinary, sizeof kBinary - 1);
    noise += std::string(100000, 'x') + "\n";
    noise +=
        "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:1 "
        "convertRectByZoomRatio() [PMXRoiCalculator]: nothing it writes\n";
    text.insert(text.find('\n') + 1, noise);
    return {text, {}};
}

// One digit edited: the result of the zoom at 1.7 (every float printing "1.700000" is
// tried, none gives the edited line).
Made edited(const Script& s) {
    const std::vector<Entry> entries = arrange(s.threads, true, false);
    std::string text;
    size_t editedAt = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string line = format({"threadtime"}, entries[i], long(i));
        if (line.find("zoomratio 1.700000") != std::string::npos) {
            editedAt = i + 1;
        }
        const size_t at = line.find("afterZoom new rect:[");
        if (editedAt != 0 && at != std::string::npos && entries[i].tid == 4791) {
            const size_t digit = line.find(']', at) - 1;
            line[digit] = line[digit] == '9' ? '8' : static_cast<char>(line[digit] + 1);
        }
        text += line;
    }
    return {text, {{"line", static_cast<int64_t>(editedAt)}}};
}

// Floats that strtof reads back as another float, which gives other lines: only a search
// of every float printing alike finds the one the call was made with.
Made strtofMisreads(const Script&) {
    std::mt19937 rng(7);
    std::string text;
    int zooms = 0, crops = 0;
    long line = 0;
    auto emit = [&](const std::vector<Line>& lines) {
        for (const Line& l : lines) {
            text += format({"threadtime"}, {4767, 4790, l}, line++);
        }
    };
    auto misread = [](float f) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%f", static_cast<double>(f));
        return std::strtof(printed, nullptr);
    };
    for (int tries = 0; tries < 2000000 && (zooms < 4 || crops < 3); ++tries) {
        const float z = std::uniform_real_distribution<float>(0.3f, 3.0f)(rng);
        const float sx = std::uniform_real_distribution<float>(-0.9f, 0.9f)(rng);
        const float sy = std::uniform_real_distribution<float>(-0.9f, 0.9f)(rng);
        const int32_t l = static_cast<int32_t>(rng() % 3000),
                      t = static_cast<int32_t>(rng() % 2000);
        const __tagKelnRect r{l, t, l + 1 + static_cast<int32_t>(rng() % 900),
                              t + 1 + static_cast<int32_t>(rng() % 900)};
        if (zooms < 4 && misread(z) != z) {
            auto run = [&](float ratio) {
                return linesOf([&](roiCalculator& c) {
                    __tagKelnRect x = r;
                    c.convertRectByZoomRatio(x, {4000, 3000}, ratio);
                });
            };
            const auto truth = run(z), read = run(misread(z));
            if (truth.back().message != read.back().message) {
                emit(truth);
                ++zooms;
            }
        }
        if (crops < 3 && (misread(sx) != sx || misread(sy) != sy)) {
            auto run = [&](KPOINTF shift) {
                return linesOf([&](roiCalculator& c) {
                    __tagKelnRect x = r;
                    c.convertRect2DstSizeByCrop(x, {4000, 3000}, {4000, 3000},
                                                {100, 100, 4000, 3000}, {4000, 3000}, true, shift);
                });
            };
            const auto truth = run({sx, sy}), read = run({misread(sx), misread(sy)});
            if (truth.back().message != read.back().message) {
                emit(truth);
                ++crops;
            }
        }
    }
    return {text, {{"calls", zooms + crops}}};
}

// The lines of one zoom call of this build.
std::vector<Line> zoomLines(__tagKelnRect r, float ratio) {
    return linesOf([&](roiCalculator& c) { c.convertRectByZoomRatio(r, {100, 100}, ratio); });
}

// Entries formatted one a second from `first` on.
std::string formatAll(const std::vector<std::string>& form, const std::vector<Entry>& entries,
                      long first = 0) {
    std::string text;
    long second = first;
    for (const Entry& e : entries) {
        text += format(form, e, second++);
    }
    return text;
}

// A correct log of three threads of one process, line by line in turn, in the forms that
// give no thread ids: calls of the process overlap.
Made interleavedWithoutTids(const Script& s, const std::vector<std::string>& form) {
    return {formatAll(form, arrange(s.threads, true, false)), {{"inconsistent", 0}}};
}
Made briefInterleaved(const Script& s) {
    return interleavedWithoutTids(s, {"brief"});
}
Made tagInterleaved(const Script& s) {
    return interleavedWithoutTids(s, {"tag"});
}
Made rawInterleaved(const Script& s) {
    return interleavedWithoutTids(s, {"raw"});
}

// Two zooms of two threads interleaved, without thread ids: origin A, origin B, result A,
// result B.
Made twoZoomsBrief(const Script&) {
    const std::vector<Line> a = zoomLines({40, 40, 59, 59}, 2.0f);
    const std::vector<Line> b = zoomLines({10, 20, 60, 70}, 1.7f);
    return {
        formatAll({"brief"},
                  {{4767, 4790, a[0]}, {4767, 4791, b[0]}, {4767, 4790, a[1]}, {4767, 4791, b[1]}}),
        {{"inconsistent", 0}}};
}

// In the long form, another tag's message whose text looks like the calculator's line
// (with a result this build would not give), then a call of the calculator's own.
Made longForeignTag(const Script&) {
    const std::vector<Line> zoom = zoomLines({40, 40, 59, 59}, 2.0f);
    const Line foreign{ANDROID_LOG_INFO, "CamX",
                       "roiCalculator.cpp:96 convertRectByZoomRatio() [PMXRoiCalculator]: "
                       "afterZoom new rect:[31 30 70 70]"};
    return {
        formatAll({"long"}, {{4767, 4790, zoom[0]}, {4767, 4790, foreign}, {4767, 4790, zoom[1]}}),
        {{"calls", 1}, {"consistent", 1}}};
}

// A process dies inside a call; its pid and tid come back 9 s later in a new process,
// whose first line ends another zoom.
Made crashAndPidReuse(const Script&) {
    const std::vector<Line> a = zoomLines({40, 40, 59, 59}, 2.0f);
    const std::vector<Line> b = zoomLines({10, 20, 60, 70}, 1.7f);
    const Line fatal{ANDROID_LOG_FATAL, "libc",
                     "Fatal signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr 0x0 in tid "
                     "4790 (CameraThread), pid 4767 (cameraserver)"};
    std::string text = format({"threadtime"}, {4767, 4790, a[0]}, 0);
    text += "--------- beginning of crash\n";
    text += format({"threadtime"}, {4767, 4790, fatal}, 0);
    text += format({"threadtime"}, {4767, 4790, b[1]}, 9);
    return {text, {{"inconsistent", 0}, {"incomplete", 2}}};
}

// Two captures joined: the second starts again with its own marker, its clock behind the
// first's, inside a call of the first.
Made capturesJoined(const Script&) {
    const std::vector<Line> a = zoomLines({40, 40, 59, 59}, 2.0f);
    const std::vector<Line> b = zoomLines({10, 20, 60, 70}, 1.7f);
    std::string text = "--------- beginning of main\n";
    text += format({"threadtime"}, {4767, 4790, a[0]}, 100);
    text += "--------- beginning of main\n";
    text += format({"threadtime"}, {4767, 4790, b[1]}, 0);
    return {text, {{"inconsistent", 0}, {"incomplete", 2}}};
}

// logd's chatty line inside a crop chain: lines of the thread are gone there.
Made chattyInsideACall(const Script&) {
    std::vector<Line> crop = linesOf([](roiCalculator& c) {
        __tagKelnRect r{300, 200, 499, 399};
        c.convertRect2DstSizeByCrop(r, {800, 600}, {384, 216}, {100, 75, 200, 150}, {400, 300},
                                    true, {0.0f, 0.0f});
    });
    std::vector<Entry> entries;
    for (size_t i = 0; i < crop.size(); ++i) {
        if (i == 5) {
            entries.push_back({4767,
                               4790,
                               {ANDROID_LOG_INFO, "chatty",
                                "uid=1047(cameraserver) CameraThread identical 2 "
                                "lines"}});
            continue;  // the line it stands for
        }
        entries.push_back({4767, 4790, crop[i]});
    }
    return {formatAll({"threadtime"}, entries), {{"inconsistent", 0}}};
}

// The calculator's texts at priorities it never writes them at: a debug line at E, the
// error line at D. Neither is its line; the call around them is its own.
Made wrongPriorities(const Script&) {
    const std::vector<Line> zoom = zoomLines({40, 40, 59, 59}, 2.0f);
    Line debugAtE = zoom[1];
    debugAtE.priority = ANDROID_LOG_ERROR;
    debugAtE.message.replace(debugAtE.message.rfind('['), std::string::npos, "[1 2 3 4]");
    const Line errorAtD{ANDROID_LOG_DEBUG, zoom[0].tag,
                        "roiCalculator.cpp:214 convertRect2DstSizeByCrop() [PMXRoiCalculator]: "
                        "param is inValid!!"};
    return {formatAll({"threadtime"}, {{4767, 4790, zoom[0]},
                                       {4767, 4790, debugAtE},
                                       {4767, 4790, errorAtD},
                                       {4767, 4790, zoom[1]}}),
            {{"calls", 1}, {"consistent", 1}, {"skipped_lines", 2}}};
}

// Every file but the one-a-form logs: its name, the form its lines carry (pid and tid),
// and the function that makes it.
struct Special {
    const char* name;
    bool logcat;  // in a logcat form, whose tid and pid the manifest gives
    bool tid, pid;
    Made (*make)(const Script&);
};

const Special kSpecials[] = {
    {"threadtime-crlf-cut.log", true, true, true, crlfCut},
    {"threadtime-uid-names.log", true, true, true, uidNames},
    {"threadtime-monotonic-device.log", true, true, true, monotonicDevice},
    {"host-stderr.log", true, true, true, hostStderr},
    {"mixed.log", true, true, true, mixed},
    {"threadtime-noise.log", true, true, true, noise},
    {"edited.log", false, false, false, edited},
    {"strtof.log", false, false, false, strtofMisreads},
    {"brief-interleaved.log", false, false, false, briefInterleaved},
    {"tag-interleaved.log", false, false, false, tagInterleaved},
    {"raw-interleaved.log", false, false, false, rawInterleaved},
    {"two-zooms-brief.log", false, false, false, twoZoomsBrief},
    {"long-foreign-tag.log", false, false, false, longForeignTag},
    {"crash-pid-reused.log", false, false, false, crashAndPidReuse},
    {"captures-joined.log", false, false, false, capturesJoined},
    {"chatty-inside-a-call.log", false, false, false, chattyInsideACall},
    {"wrong-priorities.log", false, false, false, wrongPriorities},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: roi_log_fixtures OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    __android_log_set_logger(capture);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __atomic_store_n(&gXURCtrlLogLevel, 2, __ATOMIC_RELAXED);
    const Script s{script(), orphanLine(), cutCall()};

    roicalc::JsonWriter manifest;
    manifest.beginObject();
    const auto describe = [&](const std::string& name, bool logcat, bool tid, bool pid,
                              const Made& made) {
        manifest.key(name).beginObject();
        if (logcat) {
            manifest.key("tid").boolean(tid).key("pid").boolean(pid);
        }
        if (made.whole) {
            manifest.key("whole").boolean(true);
        }
        for (const auto& [key, count] : made.counts) {
            manifest.key(key).number(count);
        }
        manifest.endObject();
    };
    for (const Form& form : kForms) {
        const std::string name = join(form.names, '-') + ".log";
        const Made made{logOf(s, form), {}};
        write(dir + "/" + name, made.text);
        describe(name, true, form.tid, form.pid, made);
    }
    for (const Special& special : kSpecials) {
        const Made made = special.make(s);
        write(dir + "/" + special.name, made.text);
        describe(special.name, special.logcat, special.tid, special.pid, made);
    }
    // What every log of the script holds: each call of it consistent but the rejected
    // ones, and the two the log cuts incomplete.
    const int64_t calls = s.calls(), rejected = s.rejected();
    manifest.key("script").beginObject();
    manifest.key("calls").number(calls + 2).key("consistent").number(calls - rejected);
    manifest.key("rejected").number(rejected).key("incomplete").number(2);
    manifest.key("whole_calls").number(calls).key("whole_rejected").number(rejected);
    manifest.endObject().endObject();
    write(dir + "/manifest.json", manifest.str() + "\n");
    return 0;
}
