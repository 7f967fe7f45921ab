// The explorer page's module: roicalc's own command-line parser, the calculator and the
// picture code, compiled to WebAssembly. The page hands it one conversion as typed after
// `roicalc` and shows what comes back: the result, the picture, and the library's own
// debug lines in the form a device's `logcat -v threadtime` writes them.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "commandLine.h"
#include "logRouting.h"
#include "quote.h"
#include "stages.h"
#include "svg.h"
#include "values.h"

using namespace roicalc;

namespace {

// Splits a command as a shell would for these arguments: at blanks, with '...' and "..."
// quoting.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                out.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        out.push_back(word);
    }
    return out;
}

// One line as logcat's threadtime form writes it.
std::string threadtime(const std::string& message, std::time_t now) {
    char when[32] = "00-00 00:00:00";
    std::tm tm{};
    if (gmtime_r(&now, &tm) != nullptr) {
        std::strftime(when, sizeof when, "%m-%d %H:%M:%S", &tm);
    }
    char head[96];
    std::snprintf(head, sizeof head, "%s.000 %5d %5d D _K_PMXRoiCalculator: ", when, 4767, 4790);
    return head + message;
}

std::string field(const char* name, const std::string& value) {
    return std::string("\"") + name + "\":" + jsonQuote(value);
}

std::string size(_tagKelnSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::string gAnswer;

}  // namespace

extern "C" {

// Runs one conversion: the text after "roicalc", the subcommand first. Returns JSON:
//   {"ok":true,"command":...,"result":"l t r b","rejected":false,"rejection":"",
//    "svg":...,"log":[...],"fields":{...},"input":{"width":W,"height":H}}
// or {"ok":false,"error":...}.
EMSCRIPTEN_KEEPALIVE const char* roiExplore(const char* text) {
    std::string messages;
    const std::vector<std::string> args = words(text != nullptr ? text : "");
    const Command command = parseCommand(args, messages);
    std::string error;
    if (command.kind != Command::Kind::Conversion) {
        error = messages.empty() ? "expected a conversion: check, zoom, scale or crop" : messages;
    } else if (!command.single) {
        error = "roicalc: the page draws one rectangle: give it after the subcommand\n";
    } else if (command.fromFile || command.drawn || command.json) {
        error = "roicalc: the page runs one rectangle: no --input, --svg or --json\n";
    }
    if (!error.empty()) {
        gAnswer = "{\"ok\":false," + field("error", error) + "}";
        return gAnswer.c_str();
    }
    const Request& req = command.request;
    const __tagKelnRect in = command.rect;
    __tagKelnRect out = in;
    bool rejected = false;
    // The library's own lines, every debug line on.
    const std::vector<std::string> lines = recordLines([&] { rejected = req.apply(out); });
    const Picture picture = pictureOf(req, in, out, rejected);

    char result[48];
    *writeRectText(result, out) = '\0';
    const std::time_t now = std::time(nullptr);
    std::string log = "[";
    for (size_t i = 0; i < lines.size(); ++i) {
        log += (i ? "," : "") + jsonQuote(threadtime(lines[i], now));
    }
    log += "]";
    // The fields of the request, as the page's controls show them.
    const char* conversions[] = {"check", "zoom", "scale", "crop"};
    std::string fields = "{" + field("conversion", conversions[int(req.conversion)]);
    fields += "," + field("rect", std::to_string(in.left) + "," + std::to_string(in.top) + "," +
                                      std::to_string(in.right) + "," + std::to_string(in.bottom));
    fields += "," + field("size", size(req.size)) + "," + field("ratio", floatArgument(req.ratio));
    fields += "," + field("src", size(req.src)) + "," + field("target", size(req.target));
    fields += std::string(",\"reverse\":") + (req.reverse ? "true" : "false");
    fields += "," + field("dst", size(req.dst)) + "," + field("base", size(req.base));
    fields += "," + field("crop", std::to_string(req.crop.x) + "," + std::to_string(req.crop.y) +
                                      "," + std::to_string(req.crop.width) + "," +
                                      std::to_string(req.crop.height));
    fields += "," + field("shift", floatArgument(req.shift.x) + "," + floatArgument(req.shift.y));
    fields += std::string(",\"into\":") + (req.into ? "true" : "false") + "}";
    const _tagKelnSize inputSize =
        picture.stages.empty() ? _tagKelnSize{0, 0} : picture.stages.front().size;
    gAnswer = "{\"ok\":true," + field("command", req.commandLine(in)) + "," +
              field("result", result) + ",\"rejected\":" + (rejected ? "true" : "false") + "," +
              field("rejection", rejected ? req.rejection() : "") + "," +
              field("svg", renderSvg(picture)) + ",\"log\":" + log + ",\"fields\":" + fields +
              ",\"input\":{\"width\":" + std::to_string(inputSize.width) +
              ",\"height\":" + std::to_string(inputSize.height) + "}}";
    return gAnswer.c_str();
}

}  // extern "C"

int main() {
    routeCalculatorLog();
    return 0;
}
