#include "logcatLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes.h"
#include "libraryLines.h"

namespace roicalc {
namespace {

// Drops the colour modifier's escapes (ESC [ ... final byte), and the carriage returns and
// blanks that end a line.
std::string_view clean(std::string_view line, std::string& scratch) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    if (firstByte(line, '\x1b') == std::string_view::npos) {
        return line;
    }
    scratch.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) {
                ++i;
            }
            continue;
        }
        scratch += line[i];
    }
    return scratch;
}

// The numbers of a parenthesised group "( 1047: 4767: 4790)", last first.
int numbersBackwards(std::string_view group, int64_t* out, int most) {
    int n = 0;
    size_t i = group.size();
    while (i > 0 && n < most) {
        while (i > 0 && !isDigit(group[i - 1])) {
            if (group[i - 1] != ' ' && group[i - 1] != ':') {
                return n;  // a name (a uid printed as a name) ends the numbers
            }
            --i;
        }
        size_t end = i;
        while (i > 0 && isDigit(group[i - 1])) {
            --i;
        }
        if (i == end) {
            break;
        }
        if (i > 0 && group[i - 1] != ' ' && group[i - 1] != ':' && group[i - 1] != '(') {
            return n;
        }
        int64_t v = 0;
        for (size_t k = i; k < end && v < (int64_t{1} << 40); ++k) {
            v = v * 10 + (group[k] - '0');
        }
        out[n++] = v;
    }
    return n;
}

// The last whitespace-separated token of s, and s without it.
std::string_view lastToken(std::string_view& s) {
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    size_t i = s.size();
    while (i > 0 && !isSpace(s[i - 1])) {
        --i;
    }
    std::string_view token = s.substr(i);
    s = s.substr(0, i);
    return token;
}

bool isNumber(std::string_view s, int64_t& v) {
    if (s.empty() || s.size() > 12) {
        return false;
    }
    v = 0;
    for (char c : s) {
        if (!isDigit(c)) {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    return true;
}

bool isPriority(std::string_view s) {
    return s.size() == 1 && std::string_view("VDIWEFS").find(s[0]) != std::string_view::npos;
}

// The place of the last space in text[0, end], as text.rfind(' ', end) would say.
size_t lastSpace(std::string_view text, size_t end) {
    if (text.empty()) {
        return std::string_view::npos;
    }
    return lastByte(text.substr(0, std::min(end, text.size() - 1) + 1), ' ');
}

// Where the calculator's message starts: "FILE:LINE METHOD() [PMXRoiCalculator]: ".
size_t messageStart(std::string_view line, size_t marker) {
    size_t methodSpace = lastSpace(line, marker - 1);
    if (methodSpace == std::string_view::npos || methodSpace == 0) {
        return std::string_view::npos;
    }
    const size_t fileSpace = lastSpace(line, methodSpace - 1);
    return fileSpace == std::string_view::npos ? 0 : fileSpace + 1;
}

// Whether a line's head holds a time: seconds with their fraction (06:53:20.123, an
// epoch or a monotonic 1766300000.123).
bool hasTime(std::string_view head) {
    for (size_t i = 1; i + 1 < head.size(); ++i) {
        if (head[i] == '.' && isDigit(head[i - 1]) && isDigit(head[i + 1])) {
            return true;
        }
    }
    return false;
}

// The long form's header: "[ DATE TIME  [UID:] PID: TID P/TAG ]", of any tag.
bool anyLongHeader(std::string_view line, std::string_view& who) {
    if (line.size() < 4 || line.substr(0, 2) != "[ " || line.substr(line.size() - 2) != " ]") {
        return false;
    }
    std::string_view inner = line.substr(2, line.size() - 4);
    who = lastToken(inner);  // P/TAG
    return who.size() >= 3 && who[1] == '/' && isPriority(who.substr(0, 1));
}

// The calculator's long-form header.
bool longHeader(std::string_view line, int64_t& pid, int64_t& tid, char& priority) {
    std::string_view who;
    if (!anyLongHeader(line, who) || who.substr(2) != kCalculatorTag) {
        return false;
    }
    priority = who[0];
    std::string_view inner = line.substr(2, line.size() - 4);
    lastToken(inner);
    int64_t numbers[3];
    const int n = numbersBackwards(inner, numbers, 2);
    if (n < 2) {
        return false;
    }
    tid = numbers[0];
    pid = numbers[1];
    return true;
}

// What a line's head is read with beside itself.
struct HeadContext {
    bool process;                           // the message ended with the process form's "  (TAG)"
    const LongHeader* longHeader;           // the long form's header just before, or none
    std::string_view tag = kCalculatorTag;  // the tag whose line it is
};

// raw, or the message line of the long form, whose header gave its process, thread,
// priority and time.
bool parseBare(std::string_view, const HeadContext& c, LogcatLine& out) {
    if (c.longHeader != nullptr) {
        out.pid = c.longHeader->pid;
        out.tid = c.longHeader->tid;
        out.priority = c.longHeader->priority;
        const std::string& stamp = c.longHeader->stamp;
        out.stamp = hasTime(stamp) ? std::string_view(stamp) : std::string_view();
    }
    return true;
}

// time, brief: "P/TAG( [UID:] PID): ", a tag shorter than eight padded with blanks
bool parseTimeBrief(std::string_view head, const HeadContext& c, LogcatLine& out) {
    const size_t open = head.rfind('(');
    if (open == std::string_view::npos) {
        return false;
    }
    size_t tagEnd = open;
    while (tagEnd > 0 && head[tagEnd - 1] == ' ' && open - tagEnd < 8) {
        --tagEnd;
    }
    const std::string_view tag = c.tag;
    if (tagEnd < tag.size() || head.substr(tagEnd - tag.size(), tag.size()) != tag) {
        return false;
    }
    int64_t numbers[1];
    if (numbersBackwards(head.substr(open, head.size() - 3 - open), numbers, 1) == 1) {
        out.pid = numbers[0];
    }
    // "P/" before the tag, where the line holds it (a line cut at its head may not).
    if (tagEnd >= tag.size() + 2) {
        const size_t slash = tagEnd - tag.size() - 1;
        if (head[slash] == '/') {
            out.priority = head[slash - 1];
        }
    }
    return true;
}

// threadtime: "... PID TID P TAG: "; tag: "P/TAG: "
bool parseThreadtimeTag(std::string_view head, const HeadContext& c, LogcatLine& out) {
    std::string_view rest = head.substr(0, head.size() - 2);
    // The line's tag, as lastToken would take it, told without a walk back over it.
    const std::string_view own = c.tag;
    const size_t before = rest.size() - std::min(rest.size(), own.size());
    const bool ownTag = endsWithBytes(rest, own) && (before == 0 || isSpace(rest[before - 1]));
    std::string_view tag = ownTag ? rest.substr(before) : lastToken(rest);
    if (ownTag) {
        rest = rest.substr(0, before);
    }
    if (tag.size() == own.size() + 2 && tag[1] == '/' && tag.substr(2) == own) {
        out.priority = tag[0];  // tag form: no pid, no tid
        return true;
    }
    if (tag != own) {
        return false;  // another tag
    }
    std::string_view priority = lastToken(rest);
    int64_t tid, pid;
    if (!isPriority(priority) || !isNumber(lastToken(rest), tid) ||
        !isNumber(lastToken(rest), pid)) {
        return false;
    }
    out.pid = pid;
    out.tid = tid;
    out.priority = priority[0];
    return true;
}

// process: "P( [UID:] PID) "; thread: "P( [UID:] PID: TID) "
bool parseProcessThread(std::string_view head, const HeadContext& c, LogcatLine& out) {
    const size_t open = head.rfind('(');
    if (open == std::string_view::npos) {
        return false;
    }
    int64_t numbers[3];
    const int n = numbersBackwards(head.substr(open, head.size() - 2 - open), numbers, 3);
    if (open >= 1 && isPriority(head.substr(open - 1, 1))) {
        out.priority = head[open - 1];
    }
    if (c.process && n >= 1) {
        out.pid = numbers[0];
    } else if (!c.process && n >= 2) {
        out.tid = numbers[0];
        out.pid = numbers[1];
    } else {
        return false;
    }
    return true;
}

// The host liblog's stderr line: "TAG P DATE TIME PID TID "
bool parseHostStderr(std::string_view head, const HeadContext& c, LogcatLine& out) {
    std::string_view rest = head;
    const std::string_view tag = c.tag;
    int64_t tid, pid;
    if (head.size() <= tag.size() || head.substr(0, tag.size()) != tag || head[tag.size()] != ' ' ||
        !isNumber(lastToken(rest), tid) || !isNumber(lastToken(rest), pid)) {
        return false;
    }
    out.pid = pid;
    out.tid = tid;
    if (head.size() > tag.size() + 2 && isPriority(head.substr(tag.size() + 1, 1))) {
        out.priority = head[tag.size() + 1];
    }
    return true;
}

// The forms, told apart by how the head before the message ends; the first whose test
// holds reads the line (a head ending in "): " also ends in ": ").
bool parseHead(std::string_view head, const HeadContext& context, LogcatLine& out) {
    if (head.empty()) {
        return parseBare(head, context, out);
    }
    if (endsWithBytes(head, "): ")) {
        return parseTimeBrief(head, context, out);
    }
    if (endsWithBytes(head, ": ")) {
        return parseThreadtimeTag(head, context, out);
    }
    if (endsWithBytes(head, ") ")) {
        return parseProcessThread(head, context, out);
    }
    return parseHostStderr(head, context, out);
}

// What the process form writes after the message: "  (TAG)".
std::string_view processTail() {
    static const std::string tail = "  (" + std::string(kCalculatorTag) + ")";
    return tail;
}

}  // namespace

namespace {

bool usualDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// "MM-DD HH:MM:SS.mmm" at the start of a line of at least 80 bytes, and " +0000" after it
// where the zone is shown: the end of the stamp, or null.
inline const char* usualStampEnd(const char* begin) {
    // Its first sixteen bytes at once, digits where the pattern has zeros and its own bytes
    // elsewhere, then the last two.
    constexpr std::string_view kTime = "00-00 00:00:00.000";
    static const Bytes16 pattern = load16(kTime.data());
    const Bytes16 head = load16(begin);
    const Bytes16 atDigits = pattern == '0';
    const Bytes16 wrong = (atDigits & ((head - '0') > 9)) | (~atDigits & (head != pattern));
    if (firstSet(wrong) < 16 || !usualDigit(begin[16]) || !usualDigit(begin[17])) {
        return nullptr;
    }
    const char* p = begin + kTime.size();
    if (p[0] == ' ' && (p[1] == '+' || p[1] == '-') && usualDigit(p[2]) && usualDigit(p[3]) &&
        usualDigit(p[4]) && usualDigit(p[5])) {
        p += 6;
    }
    return p;
}

// Blanks, then a number of at most twelve digits, twice: the pid and the tid, from p on
// (p then after them); false where they are not there.
inline bool usualPidAndTid(const char*& p, const char* end, int64_t (&numbers)[2]) {
    for (int64_t& number : numbers) {
        const char* const blanks = p;
        while (p < end && *p == ' ') {
            ++p;
        }
        const char* const digits = p;
        const char* const stop = end - p > 12 ? p + 12 : end;
        int64_t v = 0;
        if (end - p >= 8) {
            // The first eight at once (a pid or a tid has rarely more); the loop below goes
            // on only where all eight were digits.
            uint64_t first8;
            p += leadingDigits8(p, first8);
            v = static_cast<int64_t>(first8);
        }
        for (; p != stop && usualDigit(*p); ++p) {
            v = v * 10 + (*p - '0');
        }
        if (digits == blanks || p == digits || p == end || *p != ' ') {
            return false;
        }
        number = v;
    }
    return true;
}

// "FILE:LINE METHOD()" and the marker right after, at the message's start: two words
// without blanks, neither starting with a bracket, so that no marker stands before this
// one. Where the marker stands, or npos.
inline size_t usualMarker(std::string_view rest) {
    const size_t fileEnd = firstByte(rest, ' ');
    if (fileEnd == std::string_view::npos || fileEnd == 0 || rest[0] == '[' ||
        fileEnd + 1 >= rest.size() || rest[fileEnd + 1] == '[') {
        return std::string_view::npos;
    }
    const size_t methodEnd = firstByte(rest.substr(fileEnd + 1), ' ');
    if (methodEnd == std::string_view::npos) {
        return std::string_view::npos;
    }
    const size_t marker = fileEnd + 1 + methodEnd;
    if (rest.size() - marker < kCalculatorMarker.size() ||
        !sameBytes(rest.data() + marker, kCalculatorMarker.data(), kCalculatorMarker.size())) {
        return std::string_view::npos;
    }
    return marker;
}

}  // namespace

bool readUsualThreadtime(std::string_view line, LogcatLine& out) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    if (line.size() < 80) {
        return false;
    }
    const char* p = usualStampEnd(begin);
    int64_t numbers[2];
    if (p == nullptr || !usualPidAndTid(p, end, numbers)) {
        return false;
    }
    // " P TAG: "
    const char priority = p[1];
    if (end - p < static_cast<ptrdiff_t>(4 + kCalculatorTag.size() + 2) ||
        !(priority == 'D' || priority == 'E' || priority == 'I' || priority == 'W' ||
          priority == 'V' || priority == 'F' || priority == 'S') ||
        p[2] != ' ' || !sameBytes(p + 3, kCalculatorTag.data(), kCalculatorTag.size()) ||
        p[3 + kCalculatorTag.size()] != ':' || p[4 + kCalculatorTag.size()] != ' ') {
        return false;
    }
    const char* const message = p + 5 + kCalculatorTag.size();
    const std::string_view rest(message, end - message);
    const size_t marker = usualMarker(rest);
    if (marker == std::string_view::npos) {
        return false;
    }
    // Nothing that the reading of any form would take off: no color code, no blanks or
    // carriage return at the end, no process form's tag.
    const char last = end[-1];
    if (last == ' ' || last == '\t' || last == '\r' || endsWithBytes(rest, processTail()) ||
        firstByte(line, '\x1b') != std::string_view::npos) {
        return false;
    }
    out.message = rest;
    out.marker = marker;
    out.pid = numbers[0];
    out.tid = numbers[1];
    out.priority = priority;
    out.stamp = std::string_view(begin, message - begin);
    return true;
}

bool LogcatReader::read(std::string_view raw, LogcatLine& out) {
    if (!foreignHeader_ && readUsualThreadtime(raw, out)) {
        longHeader_ = false;
        return true;
    }
    return readAnyForm(raw, out);
}

bool LogcatReader::readAnyForm(std::string_view raw, LogcatLine& out) {
    std::string_view line = clean(raw, scratch_);
    const bool afterLongHeader = longHeader_;
    const bool afterForeignHeader = foreignHeader_;
    longHeader_ = foreignHeader_ = false;
    const size_t marker = findMarker(line);
    if (marker == std::string_view::npos || marker == 0) {
        std::string_view who;
        if (longHeader(line, long_.pid, long_.tid, long_.priority)) {
            longHeader_ = true;
            long_.stamp.assign(line);
        } else if (anyLongHeader(line, who)) {
            foreignHeader_ = true;
        }
        return false;
    }
    if (afterForeignHeader) {
        return false;  // another tag's message in the long form
    }
    const size_t start = messageStart(line, marker);
    if (start == std::string_view::npos) {
        return false;
    }
    std::string_view message = line.substr(start);
    const std::string_view head = line.substr(0, start);
    out.pid = out.tid = -1;
    out.priority = 0;
    out.stamp = hasTime(head) ? head : std::string_view();
    // process: "P( [UID:] PID) MESSAGE  (TAG)"
    // (Only a tag after the whole marker: one whose first space is the marker's own is the
    // message's text.)
    const std::string_view tail = processTail();
    const bool process =
        message.size() >= marker - start + kCalculatorMarker.size() + tail.size() &&
        endsWithBytes(message, tail);
    if (process) {
        message.remove_suffix(tail.size());
    }
    const HeadContext context{process, afterLongHeader ? &long_ : nullptr};
    if (!parseHead(head, context, out)) {
        return false;
    }
    out.message = message;
    out.marker = marker - start;
    return true;
}

namespace {

// The number after `key` in text ("pid 4767"), or -1.
int64_t numberAfter(std::string_view text, std::string_view key) {
    const size_t at = text.find(key);
    if (at == std::string_view::npos) {
        return -1;
    }
    std::string_view rest = text.substr(at + key.size());
    size_t n = 0;
    while (n < rest.size() && isDigit(rest[n])) {
        ++n;
    }
    int64_t v = -1;
    return isNumber(rest.substr(0, n), v) ? v : -1;
}

// The pid of a line of `tag` (not the calculator's) in any form that shows one, read by
// the head readers that read the calculator's lines: -1 in tag and raw, which show none,
// and in thread and long, where an event's line does not show its tag. Only the head's end
// is found here: after "TAG   : " (threadtime), after "/TAG   ( ... ): " (time, brief), or
// at ") " of a line that ends in "  (TAG)" (process).
int64_t ownPid(std::string_view line, std::string_view tag) {
    LogcatLine read;
    const std::string tail = "  (" + std::string(tag) + ")";
    if (endsWithBytes(line, tail)) {
        const size_t close = line.find(") ");
        if (close != std::string_view::npos &&
            parseHead(line.substr(0, close + 2), HeadContext{true, nullptr, tag}, read)) {
            return read.pid;
        }
        return -1;
    }
    for (size_t at = line.find(tag); at != std::string_view::npos; at = line.find(tag, at + 1)) {
        size_t p = at + tag.size();
        while (p < line.size() && line[p] == ' ') {
            ++p;
        }
        size_t end = std::string_view::npos;
        if (line.substr(p, 2) == ": ") {
            end = p + 2;
        } else if (p < line.size() && line[p] == '(') {
            const size_t close = line.find("): ", p);
            end = close == std::string_view::npos ? close : close + 3;
        }
        if (end != std::string_view::npos &&
            parseHead(line.substr(0, end), HeadContext{false, nullptr, tag}, read)) {
            return read.pid;
        }
    }
    return -1;
}

}  // namespace

bool holdsEventText(std::string_view line) {
    return std::any_of(std::begin(kEventTexts), std::end(kEventTexts), [line](const EventText& e) {
        return line.find(e.text) != std::string_view::npos;
    });
}

LogEvent eventOf(std::string_view raw) {
    LogEvent event;
    std::string scratch;
    const std::string_view line = clean(raw, scratch);
    if (!holdsEventText(line)) {
        return event;
    }
    constexpr std::string_view kBeginning = kEventTexts[0].text;
    if (line.substr(0, kBeginning.size()) == kBeginning) {
        event.kind = LogEvent::Kind::Marker;
        event.buffer = std::string(line.substr(kBeginning.size()));
        return event;
    }
    if (line.find("Fatal signal ") != std::string_view::npos) {
        // libc's line names the process: "... in tid 4790 (CameraThread), pid 4767 (...)".
        event.kind = LogEvent::Kind::Crash;
        event.pid = numberAfter(line, "), pid ");
        return event;
    }
    if (line.find("FATAL EXCEPTION") != std::string_view::npos &&
        line.find("AndroidRuntime") != std::string_view::npos) {
        // The runtime writes it in the process that dies: the line's own pid.
        event.kind = LogEvent::Kind::Crash;
        event.pid = ownPid(line, "AndroidRuntime");
        return event;
    }
    if (line.find(">>> ") != std::string_view::npos &&
        line.find(" <<<") != std::string_view::npos &&
        line.find("pid: ") != std::string_view::npos) {
        // A tombstone's head, written by the crash dumper: "pid: 4767, tid: 4790, name: ...
        // >>> /vendor/bin/hw/camera <<<" names the process that died.
        event.kind = LogEvent::Kind::Crash;
        event.pid = numberAfter(line, "pid: ");
        return event;
    }
    if (line.find("chatty") != std::string_view::npos &&
        (line.find(" identical ") != std::string_view::npos ||
         line.find(" expire ") != std::string_view::npos) &&
        line.find(" line") != std::string_view::npos) {
        event.kind = LogEvent::Kind::Chatty;
        event.pid = ownPid(line, "chatty");
    }
    return event;
}

}  // namespace roicalc
