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
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <string>
#include <vector>

#include "replayLogs.h"

using namespace roicalc_fuzz;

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
                log += format(
                    form,
                    {9999, 9999, ANDROID_LOG_ERROR, "AndroidRuntime", "FATAL EXCEPTION: main"},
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

    const std::string written = replayLog(log, file, layers).json;
    if (written.find("\"status\":\"inconsistent\"") != std::string::npos) {
        std::fprintf(stderr, "---- log\n%s---- replay\n%s", log.c_str(), written.c_str());
        require(false, "a correct build's log called inconsistent");
    }
    return 0;
}
