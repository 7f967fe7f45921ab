// The tool's own messages, as it says everything: "roicalc: TEXT", a line each.
#ifndef ROICALC_MESSAGE_H
#define ROICALC_MESSAGE_H

#include <string>
#include <string_view>

namespace roicalc {

// The message as a line of text.
std::string messageLine(std::string_view text);

// Says it on stderr, or where a MessageCapture of this thread takes it.
void say(std::string_view text);

// A source of bytes whose read failed keeps its own words for the failure here (an
// archive's "Truncated tar archive", where its errno says only EIO), for the one message
// that reports it. Kept for this thread.
void keepReadFailure(std::string reason);
// Why a read failed: the words kept for it (taken, so said once), else error's (an errno).
std::string readFailure(int error);

// While it lives, what this thread says goes into `into` instead of stderr (a caller that
// reports the messages its own way: the Python module).
class MessageCapture {
public:
    explicit MessageCapture(std::string& into);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

private:
    std::string* before_;
};

}  // namespace roicalc

#endif  // ROICALC_MESSAGE_H
