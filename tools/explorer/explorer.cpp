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
#include "jsonWriter.h"
#include "logRouting.h"
#include "message.h"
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
        error = messageLine("the page draws one rectangle: give it after the subcommand");
    } else if (command.fromFile || command.drawn || command.json) {
        error = messageLine("the page runs one rectangle: no --input, --svg or --json");
    }
    if (!error.empty()) {
        JsonWriter json;
        json.beginObject().key("ok").boolean(false).key("error").string(error).endObject();
        gAnswer = json.str();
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
    const _tagKelnSize inputSize =
        picture.stages.empty() ? _tagKelnSize{0, 0} : picture.stages.front().size;
    const auto rectFields = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d);
    };
    JsonWriter json;
    json.beginObject().key("ok").boolean(true);
    json.key("command").string(req.commandLine(in)).key("result").string(result);
    json.key("rejected").boolean(rejected).key("rejection").string(rejected ? req.rejection() : "");
    json.key("svg").string(renderSvg(picture));
    json.key("log").beginArray();
    for (const std::string& line : lines) {
        json.string(threadtime(line, now));
    }
    json.endArray();
    // The fields of the request, as the page's controls show them.
    const char* conversions[] = {"check", "zoom", "scale", "crop"};
    json.key("fields").beginObject();
    json.key("conversion").string(conversions[int(req.conversion)]);
    json.key("rect").string(rectFields(in.left, in.top, in.right, in.bottom));
    json.key("size").string(size(req.size)).key("ratio").string(floatArgument(req.ratio));
    json.key("src").string(size(req.src)).key("target").string(size(req.target));
    json.key("reverse").boolean(req.reverse);
    json.key("dst").string(size(req.dst)).key("base").string(size(req.base));
    json.key("crop").string(rectFields(req.crop.x, req.crop.y, req.crop.width, req.crop.height));
    json.key("shift").string(floatArgument(req.shift.x) + "," + floatArgument(req.shift.y));
    json.key("into").boolean(req.into).endObject();
    json.key("input").beginObject().key("width").number(inputSize.width);
    json.key("height").number(inputSize.height).endObject().endObject();
    gAnswer = json.str();
    return gAnswer.c_str();
}

}  // extern "C"

int main() {
    routeCalculatorLog();
    return 0;
}
