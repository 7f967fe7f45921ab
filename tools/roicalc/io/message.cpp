/*
 * Builds each message as one prefixed line and sends it to stderr or to a string, as a per-thread
 * pointer decides; a second per-thread slot holds the last read failure's words.
 */
#include "message.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace roicalc {

std::string messageLine(std::string_view text) {
    std::string line = "roicalc: ";
    line.append(text);
    line += '\n';
    return line;
}

namespace {
thread_local std::string* tCaptured = nullptr;
thread_local std::string tReadFailure;
}  // namespace

void keepReadFailure(std::string reason) {
    tReadFailure = std::move(reason);
}

// The swap empties the slot, so a second call falls back to strerror(error).
std::string readFailure(int error) {
    std::string reason;
    reason.swap(tReadFailure);
    return reason.empty() ? std::strerror(error) : reason;
}

void say(std::string_view text) {
    const std::string line = messageLine(text);
    if (tCaptured != nullptr) {
        *tCaptured += line;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Captures nest: each remembers the target before it, so they must end in reverse order.
MessageCapture::MessageCapture(std::string& into) : before_(tCaptured) {
    tCaptured = &into;
}

MessageCapture::~MessageCapture() {
    tCaptured = before_;
}

}  // namespace roicalc
