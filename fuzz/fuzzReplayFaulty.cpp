// Replay's other promise, fuzzed: a faulty phone does not pass. The input makes one faulty
// call (one of this build's calls with a line after its inputs changed, one that no float
// printing alike explains: the call alone is inconsistent) and then does to its log what a
// capture can: cuts it at either end, joins other captures on with their markers and a
// clock that goes back, loses lines and writes lines twice, interleaves other tags' lines
// and other threads' calls (rejected ones among them), changes the logcat form of the log
// or of each line, and puts it inside up to three archives. Whatever it does, the run may
// end with status 0 only where the log no longer lets replay judge the differing line: the
// line, or a line before it in the call, is gone; a capture's start or end, or a join,
// stands among the call's lines up to it; the call is cut right after a nested cover
// scale's lines (those are checked as a scale call of their own); it is written in a form
// that shows no process; or a call is ambiguous or undecided, as the README's rules allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <string>
#include <vector>

#include "replayLogs.h"

using namespace roicalc_fuzz;

namespace {

// The faulty call runs in a process of its own, so that no form's lines of another thread
// can be taken for its lines.
constexpr int kFaultyPid = 5555, kFaultyTid = 5556;

// A line of the log being made: an entry of a call (the faulty call's with its place in
// it), another tag's line, or a raw line (a marker).
struct Item {
    Entry entry;
    int faulty = -1;  // the faulty call's line number, or -1
    bool raw = false;
    bool join = false;  // a marker that joins another capture on
    long long clock = 0;
};

// The line with its last number one higher; false where it holds none.
bool edited(std::string& message) {
    size_t end = message.find_last_of("0123456789");
    if (end == std::string::npos) {
        return false;
    }
    size_t start = end;
    while (start > 0 && message[start - 1] >= '0' && message[start - 1] <= '9') {
        --start;
    }
    std::string digits = message.substr(start, end + 1 - start);
    // Plus one, carried through the digits.
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') {
        digits[--i] = '0';
    }
    if (i == 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i - 1];
    }
    message.replace(start, end + 1 - start, digits);
    return true;
}

// The lines of a call that give its inputs: a zoom's first, a cover scale's and a crop
// chain's first two.
size_t inputLines(roicalc::Conversion method) {
    return method == roicalc::Conversion::Zoom ? 1 : 2;
}

// A call that the crop chain rejects, as a device writes it: its first line and the error
// line, or the error line alone (the debug lines off).
std::vector<Entry> aRejectedCall(FuzzedDataProvider& in, int pid, int tid) {
    roicalc::Request r;
    r.conversion = roicalc::Conversion::Crop;
    r.src = {800, 600};
    r.dst = {384, 216};
    r.base = {400, 300};
    r.crop = {100, 75, 0, 150};  // no width
    std::vector<Entry> lines;
    for (roicalc::WrittenLine& w :
         roicalc::traceCall(r, {300, 200, 499, 399}, roicalc::Reading::WrittenOnly).written) {
        lines.push_back({pid, tid, w.priority, std::string(w.tag), std::move(w.message)});
    }
    if (in.ConsumeBool() && lines.size() > 1) {
        lines.erase(lines.begin());
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    roicalc::Conversion method;
    std::vector<roicalc::WrittenLine> written = aCall(in, &method);
    const size_t inputs = inputLines(method);
    if (written.size() <= inputs) {
        return 0;  // nothing after its inputs (the all-zero rectangle, a rejected call)
    }
    const size_t differs = in.ConsumeIntegralInRange<size_t>(inputs, written.size() - 1);
    std::vector<Entry> faulty;
    for (roicalc::WrittenLine& w : written) {
        faulty.push_back(
            {kFaultyPid, kFaultyTid, w.priority, std::string(w.tag), std::move(w.message)});
    }
    if (!edited(faulty[differs].message)) {
        return 0;
    }
    // The faulty call alone: inconsistent, or the edit is what a float printing alike gives.
    {
        std::string alone = "--------- beginning of main\n";
        for (const Entry& e : faulty) {
            alone += format(0, e, 0);
        }
        if (replayLog(alone, alone, 0).status != 1) {
            return 0;
        }
    }

    // Other threads' calls (of two other processes), rejected ones among them.
    struct Thread {
        std::vector<Item> items;
        size_t next = 0;
    };
    std::vector<Thread> threads(1);
    for (size_t i = 0; i < faulty.size(); ++i) {
        threads[0].items.push_back({faulty[i], static_cast<int>(i)});
    }
    const int others = in.ConsumeIntegralInRange<int>(0, 3);
    for (int t = 0; t < others; ++t) {
        Thread thread;
        const int pid = 4767 + 10 * in.ConsumeIntegralInRange<int>(0, 1), tid = 4790 + t;
        const int calls = in.ConsumeIntegralInRange<int>(0, 4);
        for (int c = 0; c < calls && in.remaining_bytes() > 0; ++c) {
            std::vector<Entry> lines;
            if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                lines = aRejectedCall(in, pid, tid);
            } else {
                for (roicalc::WrittenLine& w : aCall(in)) {
                    lines.push_back(
                        {pid, tid, w.priority, std::string(w.tag), std::move(w.message)});
                }
            }
            for (Entry& e : lines) {
                thread.items.push_back({std::move(e)});
            }
        }
        threads.push_back(std::move(thread));
    }

    // The threads' lines interleaved, each thread's in order, and what a capture adds and
    // loses among them.
    std::vector<Item> items = {{{}, -1, true, false}};
    items[0].entry.message = "--------- beginning of main";
    long long clock = 0;
    for (;;) {
        std::vector<Thread*> left;
        for (Thread& t : threads) {
            if (t.next < t.items.size()) {
                left.push_back(&t);
            }
        }
        if (left.empty()) {
            break;
        }
        Thread& t = *left[in.ConsumeIntegralInRange<size_t>(0, left.size() - 1)];
        Item item = t.items[t.next++];
        clock += in.ConsumeIntegralInRange<int>(0, 40);
        item.clock = clock;
        switch (in.ConsumeIntegralInRange<int>(0, 11)) {
            case 0:
                continue;  // lost
            case 1:
                items.push_back(item);  // written twice, at the same time
                break;
            case 2:
                items.push_back(
                    {{1200, 1210, ANDROID_LOG_INFO, "CameraService", "frame done"}, -1});
                items.back().clock = clock;
                break;
            case 3: {
                // Another capture joined on: its marker, its clock from an earlier time.
                Item marker{{}, -1, true, true};
                marker.entry.message = "--------- beginning of main";
                items.push_back(marker);
                clock = in.ConsumeIntegralInRange<long long>(0, clock);
                item.clock = clock;
                break;
            }
            case 4:
                items.push_back(
                    {{9999, 9999, ANDROID_LOG_ERROR, "AndroidRuntime", "FATAL EXCEPTION: main"},
                     -1});
                items.back().clock = clock;
                break;
            default:
                break;
        }
        items.push_back(item);
    }
    // Cut at either end.
    const size_t head = in.ConsumeIntegralInRange<size_t>(0, items.size() / 3);
    const size_t tail = in.ConsumeIntegralInRange<size_t>(0, items.size() / 3);
    items = std::vector<Item>(items.begin() + head, items.end() - tail);

    // The forms: one for the log, or one a line.
    const bool oneForm = in.ConsumeBool();
    const size_t logForm = in.ConsumeIntegralInRange<size_t>(0, kFormCount - 1);
    std::string log;
    // What each line's form shows of its writer: 2 the process and the thread, 1 the process
    // alone, 0 neither. A call's lines under forms of another kind stand under another
    // thread of the process (or under none).
    std::vector<int> shows(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.raw) {
            log += item.entry.message + "\n";
            continue;
        }
        const size_t form =
            oneForm ? logForm : in.ConsumeIntegralInRange<size_t>(0, kFormCount - 1);
        const std::string name = kForms[form][0];
        shows[i] = name == "tag" || name == "raw"                               ? 0
                   : name == "threadtime" || name == "thread" || name == "long" ? 2
                                                                                : 1;
        log += format(form, item.entry, item.clock);
    }

    // Whether the log still lets replay judge the differing line: the faulty call's lines up
    // to it all there, in the capture its first line is in, and the call not cut right after
    // a nested cover scale's lines. Its lines under the kind of form its first line has (a line
    // under forms of two kinds, written twice, counts where either is), up to another capture
    // joined on.
    int shown = -1;  // what the form of its first line shows
    size_t limit = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (shown < 0 && items[i].faulty == 0) {
            shown = shows[i];
        } else if (shown >= 0 && items[i].join) {
            limit = i;
            break;
        }
    }
    std::vector<bool> there(faulty.size(), false);
    for (size_t i = 0; i < limit; ++i) {
        if (items[i].faulty >= 0 && shows[i] == shown) {
            there[items[i].faulty] = true;
        }
    }
    size_t held = 0;  // its lines from the first on, unbroken
    while (held < faulty.size() && there[held]) {
        ++held;
    }
    // Cut anywhere, with the last line of it that the log holds a nested cover scale's last
    // (a later scale's result stands where a lost one's stood): checked as a scale call.
    size_t lastThere = 0;
    for (size_t j = 0; j < faulty.size(); ++j) {
        lastThere = there[j] ? j : lastThere;
    }
    const bool cutAfterScale =
        held < faulty.size() && faulty[lastThere].message.find("afterScale") != std::string::npos;
    const bool judgeable = held > differs && !cutAfterScale && shown > 0;

    std::string file = log;
    const int layers = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < layers; ++i) {
        file = packed(file, i == 0 ? "camera.log" : "inner-" + std::to_string(i),
                      in.ConsumeIntegralInRange<int>(0, 2));
    }
    const Replayed r = replayLog(log, file, layers);
    const bool unsure = r.json.find("\"status\":\"ambiguous\"") != std::string::npos ||
                        r.json.find("\"status\":\"undecided\"") != std::string::npos;
    if (judgeable && r.status == 0 && !unsure) {
        std::fprintf(stderr, "---- log (line %zu of the faulty call differs)\n%s---- replay\n%s",
                     differs, log.c_str(), r.json.c_str());
        require(false, "a faulty call that replay can judge passed");
    }
    return 0;
}
