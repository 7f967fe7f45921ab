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
