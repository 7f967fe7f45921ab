#include "message.h"

#include <cstdio>

namespace roicalc {

std::string messageLine(std::string_view text) {
    std::string line = "roicalc: ";
    line.append(text);
    line += '\n';
    return line;
}

void say(std::string_view text) {
    const std::string line = messageLine(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace roicalc
