#include "shellWords.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "message.h"
#include "quote.h"

namespace roicalc {

namespace {

// Where a command holds shell syntax that is more than words (a `;`, `&&`, a redirection,
// a substitution): the page runs roicalc commands joined by `|`, nothing else, and says so
// rather than read the rest as rectangles.
std::string shellSyntax(const std::string& text, size_t at) {
    // A redirection's file descriptor (the 2 of 2>&1) belongs to it.
    if (text[at] == '<' || text[at] == '>') {
        while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1])) != 0) {
            --at;
        }
    }
    const size_t end = std::min(text.find('\n', at), text.size());
    return messageLine("shell syntax at column " + std::to_string(at + 1) + " (" +
                       quote(std::string_view(text).substr(at, end - at), 12) +
                       "): the page runs a roicalc command, or several joined by |, and no "
                       "other shell syntax (;, &, redirections, substitutions)");
}

// A command as pasted from a shell ("$ roicalc ..."): the prompt and the tool's name (or a
// path to it) taken off.
void withoutPrompt(std::vector<std::string>& words) {
    if (!words.empty() && words[0] == "$") {
        words.erase(words.begin());
    }
    const auto isRoicalc = [](const std::string& w) {
        return w == "roicalc" || (w.size() > 8 && w.compare(w.size() - 8, 8, "/roicalc") == 0);
    };
    if (!words.empty() && isRoicalc(words[0])) {
        words.erase(words.begin());
    }
}

// The length of a backslash and the line end after it at i (a command continued on the next
// line), or 0.
size_t continuation(const std::string& text, size_t i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
        return 0;
    }
    if (text[i + 1] == '\n') {
        return 2;
    }
    return text[i + 1] == '\r' ? (i + 2 < text.size() && text[i + 2] == '\n' ? 3 : 2) : 0;
}

}  // namespace

// Splits a command as a shell would for these arguments: at blanks, with '...' and "..."
// quoting, a backslash taking the next character as it stands (inside "...", only before ",
// \\, $ and `), and a backslash before a newline (a command continued on the next line) read
// as a blank. Shell syntax beyond that is refused: error says where.
std::vector<std::string> shellWords(const std::string& text, std::string& error) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    char quote = 0;
    // A "$ " before the first word: a shell's prompt, as pasted with the command.
    auto promptAt = [&](size_t i) {
        return out.empty() && !inWord &&
               (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t');
    };
    auto endWord = [&] {
        if (inWord) {
            out.push_back(word);
            word.clear();
            inWord = false;
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (quote == '"') {
            if (c == '$' || c == '`') {
                error = shellSyntax(text, i);
                return {};
            }
            const bool escaped =
                c == '\\' && i + 1 < text.size() && std::strchr("\"\\$`", text[i + 1]) != nullptr;
            if (c == quote) {
                quote = 0;
            } else {
                word += escaped ? text[++i] : c;
            }
        } else if (const size_t n = continuation(text, i)) {
            i += n - 1;
            endWord();
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            endWord();
        } else if (std::strchr(";&|<>()`", c) != nullptr || (c == '$' && !promptAt(i))) {
            error = shellSyntax(text, i);
            return {};
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    withoutPrompt(out);
    return out;
}

}  // namespace roicalc
