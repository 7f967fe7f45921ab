// The logs that reach an engineer, opened for roicalc replay by what they hold, not by
// their names: plain text; gzip and the other compressions libarchive reads; a zip,
// whose log is the entry an Android bugreport's main_entry.txt names (else its largest
// bugreport-*.txt, else its only entry); text in UTF-16 with a byte-order mark. Whatever
// the container, the lines come out as UTF-8 text.
#ifndef ROICALC_LOG_INPUT_H
#define ROICALC_LOG_INPUT_H

#include <memory>
#include <string>
#include <vector>

#include "lineReader.h"
#include "replay.h"
#include "run.h"

namespace roicalc {

class LogInput {
public:
    // Opens name ("-" for stdin). On failure, returns null with the reason in error.
    static std::unique_ptr<LogInput> open(const std::string& name, std::string& error);
    virtual ~LogInput() = default;

    // The text, as a line reader's source.
    virtual LineReader::Source source() = 0;
    // The file descriptor the text is read from, for a line reader to poll.
    int fd() const { return fd_; }
    // What the file was, where it was more than text: "gzip", "zip entry NAME", "UTF-16".
    const std::string& form() const { return form_; }

protected:
    std::string form_;
    int fd_ = -1;
};

// Replays the logs (stdin for "-"), noting what it comes to in run (see Replay::finish).
void runReplay(const std::vector<std::string>& files, const ReplayOptions& options, Run& run);

}  // namespace roicalc

#endif  // ROICALC_LOG_INPUT_H
