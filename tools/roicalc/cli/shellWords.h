#pragma once
// A command line as typed or pasted into the explorer page, split into words as a shell
// splits it for these arguments.
#include <string>
#include <vector>

namespace roicalc {

// The words of a command: at blanks, with '...' and "..." quoting, a backslash taking the next
// character as it stands (inside "...", only before ", \\, $ and `), and a backslash before a
// newline read as a blank; a leading "$ " prompt and "roicalc" (or a path to it) taken off.
// Shell syntax beyond words (;, &, |, redirections, substitutions) is refused: no words, and
// error says what stands where (a "roicalc: ..." line).
std::vector<std::string> shellWords(const std::string& text, std::string& error);

}  // namespace roicalc
