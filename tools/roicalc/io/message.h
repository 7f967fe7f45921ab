// The tool's own messages, as it says everything: "roicalc: TEXT", a line each.
#ifndef ROICALC_MESSAGE_H
#define ROICALC_MESSAGE_H

#include <string>
#include <string_view>

namespace roicalc {

// The message as a line of text.
std::string messageLine(std::string_view text);

// Says it on stderr.
void say(std::string_view text);

}  // namespace roicalc

#endif  // ROICALC_MESSAGE_H
