// roicalc's command line, as the tool and the explorer page parse it: the bytes split at
// NUL into words, and the same bytes as a command typed into the page (split as a shell
// splits it). Whatever the words: the parse ends (no exception escapes), a finished
// command has a documented status, every message is a "roicalc: ..." line or the pointer
// to --help with no control byte in it, and a conversion's options are within their forms.
// A typed command gives words or one message, never both.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "commandLine.h"
#include "exitStatus.h"
#include "roicalcFuzz.h"
#include "shellWords.h"

using roicalc_fuzz::require;

namespace {

constexpr size_t kMostWords = 64;

void checkMessages(const std::string& messages) {
    size_t at = 0;
    while (at < messages.size()) {
        const size_t end = messages.find('\n', at);
        require(end != std::string::npos, "a message without its line end");
        const std::string line = messages.substr(at, end - at);
        require(line.rfind("roicalc: ", 0) == 0 || line.rfind("Run roicalc ", 0) == 0,
                "a message line not said as roicalc says it");
        for (const char c : line) {
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f,
                    "a control byte in a message");
        }
        at = end + 1;
    }
}

void checkCommand(const std::vector<std::string>& words) {
    std::string messages;
    const roicalc::Command command = roicalc::parseCommand(words, messages);
    checkMessages(messages);
    if (const auto* finished = std::get_if<roicalc::Finished>(&command)) {
        require(finished->status == roicalc::kDone || finished->status == roicalc::kTrouble,
                "a finished command with a status other than done or trouble");
        require(finished->status == roicalc::kDone || !messages.empty(),
                "trouble without a message");
    } else if (const auto* conversion = std::get_if<roicalc::ConversionCommand>(&command)) {
        require(!conversion->svg || !conversion->svg->empty(), "an empty picture name");
        require(!conversion->svg || !conversion->rects.empty(), "a picture of no rectangle");
        require(!(conversion->input && !conversion->rects.empty()), "rectangles and --input");
        require(!conversion->svgAll || conversion->svg, "--svg-all without --svg");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (words.size() == kMostWords) {
                break;
            }
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    checkCommand(words);
    // The same bytes typed into the page.
    std::string error;
    const std::vector<std::string> typed =
        roicalc::shellWords(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!error.empty()) {
        require(typed.empty(), "words and an error");
        checkMessages(error);
        require(error.find('\n') == error.size() - 1, "an error of more than one line");
    } else if (typed.size() <= kMostWords) {
        checkCommand(typed);
    }
    return 0;
}
