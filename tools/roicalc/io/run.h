// One run of roicalc: the output it writes, the outcome it comes to, and its exit status.
// The conversions, the stream and replay all report through it: what they found (a
// rejected call, a difference, nothing to check) and trouble (said at once, after every
// result produced before it has gone out). The status is decided here alone, by the
// order the help documents: trouble wins over everything; otherwise differences (1) over
// rejections (3), and those over finding nothing to check (4). A failed write of the
// output is trouble, said once; finish does the final flush and, for a file descriptor,
// the close that may report what a file system deferred.
#ifndef ROICALC_RUN_H
#define ROICALC_RUN_H

#include <string>

#include "exitStatus.h"
#include "output.h"

namespace roicalc {

class Run {
public:
    // Into a file descriptor (roicalc's stdout), or into a string (the page).
    explicit Run(int fd) : out_(fd), fd_(fd) {}
    explicit Run(std::string* sink) : out_(sink) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Output& out() { return out_; }

    // Something the run found; the weightiest counts.
    void note(ExitStatus found);
    // Trouble: what is buffered goes out, then the message is said. The run is over.
    void trouble(const std::string& message);
    // Whether the output still writes: false once a write failed (said once, as trouble).
    bool writing();
    // Writes out what is buffered; false (said once, as trouble) on a failure.
    bool flush();
    bool troubled() const { return status_ == kTrouble; }
    // The status so far.
    int status() const { return status_; }
    // The final flush and close; the exit status.
    int finish();

private:
    Output out_;
    int fd_ = -1;
    int status_ = kDone;
    bool writeFailureSaid_ = false;
};

}  // namespace roicalc

#endif  // ROICALC_RUN_H
