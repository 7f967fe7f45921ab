#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "message.h"

namespace roicalc {
namespace {

// How much a status weighs against another.
int weight(int status) {
    switch (status) {
        case kTrouble:
            return 4;
        case kDifferences:
            return 3;
        case kRejected:
            return 2;
        case kNothing:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

void Run::note(ExitStatus found) {
    if (weight(found) > weight(status_)) {
        status_ = found;
    }
}

bool Run::writing() {
    if (!out_.failed()) {
        return true;
    }
    if (!writeFailureSaid_) {
        writeFailureSaid_ = true;
        say(std::string("cannot write stdout: ") + std::strerror(out_.error()));
    }
    note(kTrouble);
    return false;
}

bool Run::flush() {
    out_.flush();
    return writing();
}

void Run::trouble(const std::string& message) {
    // Where stdout cannot be written, that is the trouble said.
    if (flush()) {
        say(message);
    }
    note(kTrouble);
}

int Run::finish() {
    if (!flush() || fd_ < 0) {
        return status_;
    }
    // Everything was written with write(2) and checked; the close can still report an
    // error that a file system defers (as coreutils check it).
    if (::close(fd_) != 0 && errno != EBADF) {
        say(std::string("cannot write stdout: ") + std::strerror(errno));
        note(kTrouble);
    }
    fd_ = -1;
    return status_;
}

}  // namespace roicalc
