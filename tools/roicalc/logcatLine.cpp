/*
 * Recognises the calculator's lines in several logcat formats and takes out their pid, tid, time
 * stamp and message. LogcatReader::read strips colour escapes, finds the calculator's marker,
 * splits the line into a head and a message, and tells the format mainly by how the head ends. The
 * long format spreads over two lines, so read keeps the header's numbers and text for the very
 * next call.
 */
#include "logcatLine.h"

#include "libraryLines.h"

namespace roicalc {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Drops the colour modifier's escapes (ESC [ ... final byte) and a carriage return.
std::string_view clean(std::string_view line, std::string& scratch) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.find('\x1b') == std::string_view::npos) {
        return line;
    }
    scratch.clear();
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) {
                ++i;
            }
            // Here i stands on the final byte, and the loop's own ++i steps over it, so ESC [31m
            // is dropped whole.
            continue;
        }
        scratch += line[i];
    }
    return scratch;
}

// The numbers of a parenthesised group "( 1047: 4767: 4790)", last first.
int numbersBackwards(std::string_view group, int64_t* out, int most) {
    // With most at 3, "( 1047: 4767: 4790" gives 4790, 4767, 1047. Callers leave out the closing
    // parenthesis, since anything but a digit, a space or a colon ends the search.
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
        // Digits that end a name, such as the 12 of u0_a12, are not a number of the group.
        if (i > 0 && group[i - 1] != ' ' && group[i - 1] != ':' && group[i - 1] != '(') {
            return n;
        }
        int64_t v = 0;
        // Stopping once v reaches 2^40 keeps it from overflowing; further digits are ignored.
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
    // The space before the token stays in s and the next call strips it, so calls in a row walk
    // the line from right to left.
    s = s.substr(0, i);
    return token;
}

bool isNumber(std::string_view s, int64_t& v) {
    // Twelve digits fit an int64_t with room to spare, so the sum below cannot overflow.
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

// Where the calculator's message starts: "FILE:LINE METHOD() [PMXRoiCalculator]: ".
size_t messageStart(std::string_view line, size_t marker) {
    // marker must be above 0, which read() checks, or marker - 1 would wrap and the search would
    // cover the whole line. The message starts after the second space back from the marker, or at
    // 0 where there is only one.
    size_t methodSpace = line.rfind(' ', marker - 1);
    if (methodSpace == std::string_view::npos || methodSpace == 0) {
        return std::string_view::npos;
    }
    const size_t fileSpace = line.rfind(' ', methodSpace - 1);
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

// The long form's header: "[ DATE TIME  [UID:] PID: TID P/TAG ]".
bool longHeader(std::string_view line, int64_t& pid, int64_t& tid) {
    // The length test keeps out "[ ]", where the two ends overlap and size() - 4 would wrap.
    if (line.size() < 4 || line.substr(0, 2) != "[ " || line.substr(line.size() - 2) != " ]") {
        return false;
    }
    std::string_view inner = line.substr(2, line.size() - 4);
    std::string_view who = lastToken(inner);  // P/TAG
    if (who.size() < 3 || who[1] != '/' || who.substr(2) != kCalculatorTag) {
        return false;
    }
    int64_t numbers[3];
    // Two numbers are enough and leave a uid and the time alone: "06:53:20.123  1047: 4767: 4790 "
    // gives tid 4790 and pid 4767.
    const int n = numbersBackwards(inner, numbers, 2);
    if (n < 2) {
        return false;
    }
    tid = numbers[0];
    pid = numbers[1];
    return true;
}

}  // namespace

bool LogcatReader::read(std::string_view raw, LogcatLine& out) {
    std::string_view line = clean(raw, scratch_);
    const bool afterLongHeader = longHeader_;
    // A header counts for the next line only, so the mark is cleared whatever this line turns out
    // to be.
    longHeader_ = false;
    const size_t marker = line.find(kCalculatorMarker);
    if (marker == std::string_view::npos || marker == 0) {
        if (longHeader(line, longPid_, longTid_)) {
            longHeader_ = true;
            longStamp_.assign(line);
        }
        return false;
    }
    const size_t start = messageStart(line, marker);
    if (start == std::string_view::npos) {
        return false;
    }
    std::string_view message = line.substr(start);
    std::string_view head = line.substr(0, start);
    out.pid = out.tid = -1;
    out.stamp = hasTime(head) ? head : std::string_view();

    // process: "P( [UID:] PID) MESSAGE  (TAG)"
    const std::string processTail = "  (" + std::string(kCalculatorTag) + ")";
    const bool process = message.size() > processTail.size() &&
                         message.substr(message.size() - processTail.size()) == processTail;
    if (process) {
        message.remove_suffix(processTail.size());
    }
    int64_t numbers[3];
    // The order of these tests matters: a head that ends in "): " also ends in ": ".
    if (head.empty()) {
        // raw, or the message line of the long form
        if (afterLongHeader) {
            out.pid = longPid_;
            out.tid = longTid_;
            out.stamp = hasTime(longStamp_) ? std::string_view(longStamp_) : std::string_view();
        }
    } else if (head.size() >= 3 && head.substr(head.size() - 3) == "): ") {
        // time, brief: "P/TAG( [UID:] PID): "
        const size_t open = head.rfind('(');
        if (open == std::string_view::npos || open < kCalculatorTag.size() ||
            head.substr(open - kCalculatorTag.size(), kCalculatorTag.size()) != kCalculatorTag) {
            return false;
        }
        // Only the last number is taken, so a uid before the pid is passed over. Without a number
        // pid stays -1 and the line still counts.
        if (numbersBackwards(head.substr(open, head.size() - 3 - open), numbers, 1) == 1) {
            out.pid = numbers[0];
        }
    } else if (head.size() >= 2 && head.substr(head.size() - 2) == ": ") {
        // threadtime: "... PID TID P TAG: "; tag: "P/TAG: "
        std::string_view rest = head.substr(0, head.size() - 2);
        std::string_view tag = lastToken(rest);
        if (tag.size() == kCalculatorTag.size() + 2 && tag[1] == '/' &&
            tag.substr(2) == kCalculatorTag) {
            // tag form: no pid, no tid
        } else if (tag == kCalculatorTag) {
            std::string_view priority = lastToken(rest);
            int64_t tid, pid;
            // The tokens come off from the right as priority, TID, PID, and || keeps that order.
            if (!isPriority(priority) || !isNumber(lastToken(rest), tid) ||
                !isNumber(lastToken(rest), pid)) {
                return false;
            }
            out.pid = pid;
            out.tid = tid;
        } else {
            return false;  // another tag
        }
    } else if (head.size() >= 2 && head.substr(head.size() - 2) == ") ") {
        // process: "P( [UID:] PID) "; thread: "P( [UID:] PID: TID) "
        const size_t open = head.rfind('(');
        if (open == std::string_view::npos) {
            return false;
        }
        const std::string_view group = head.substr(open, head.size() - 2 - open);
        const int n = numbersBackwards(group, numbers, 3);
        // The tail decides what two numbers mean: "( 1047: 4767" is uid and pid in the process
        // form, but pid and tid in the thread form.
        if (process && n >= 1) {
            out.pid = numbers[0];
        } else if (!process && n >= 2) {
            out.tid = numbers[0];
            out.pid = numbers[1];
        } else {
            return false;
        }
    } else {
        // The host liblog's stderr line: "TAG P DATE TIME PID TID "
        std::string_view rest = head;
        int64_t tid, pid;
        // The tag is tested at the front and the two numbers at the back; what lies between is not
        // checked.
        if (head.substr(0, kCalculatorTag.size() + 1) != std::string(kCalculatorTag) + " " ||
            !isNumber(lastToken(rest), tid) || !isNumber(lastToken(rest), pid)) {
            return false;
        }
        out.pid = pid;
        out.tid = tid;
    }
    out.message = message;
    return true;
}

}  // namespace roicalc
