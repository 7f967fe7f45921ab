// The explorer page's module: roicalc's common library (its command-line parser, the
// traced call and the picture code) and the calculator, compiled to WebAssembly. The page hands it
// one conversion as typed after `roicalc` and shows what comes back: the result, the picture, and
// the library's own debug lines in the form a device's `logcat -v threadtime` writes them.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "calculatorCall.h"
#include "commandLine.h"
#include "jsonWriter.h"
#include "libraryLines.h"
#include "message.h"
#include "roiRect.h"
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
    std::snprintf(head, sizeof head, "%s.000 %5d %5d D %s: ", when, 4767, 4790,
                  std::string(kCalculatorTag).c_str());
    return head + message;
}

// The last answer: the page reads it through the pointer roiExplore returns, before the
// next call.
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
    const auto* conversion = std::get_if<ConversionCommand>(&command);
    std::string error;
    if (conversion == nullptr) {
        error = messages.empty() ? "expected a conversion: check, zoom, scale or crop" : messages;
    } else if (!conversion->rect) {
        error = messageLine("the page draws one rectangle: give it after the subcommand");
    } else if (conversion->input || conversion->svg || conversion->json) {
        error = messageLine("the page runs one rectangle: no --input, --svg or --json");
    }
    if (!error.empty()) {
        JsonWriter json;
        json.beginObject().key("ok").boolean(false).key("error").string(error).endObject();
        gAnswer = json.str();
        return gAnswer.c_str();
    }
    const Request& req = conversion->request;
    const __tagKelnRect in = *conversion->rect;
    // One call, its lines recorded with every debug line on.
    const TracedCall call = traceCall(req, in);
    const CallOutcome& outcome = call.outcome;
    const Picture picture = pictureOf(req, in, call);

    char result[48];
    *writeRectText(result, outcome.result) = '\0';
    const std::time_t now = std::time(nullptr);
    const _tagKelnSize inputSize =
        picture.stages.empty() ? _tagKelnSize{0, 0} : picture.stages.front().size;
    using roikit::toArgument;
    using roikit::toString;
    JsonWriter json;
    json.beginObject().key("ok").boolean(true);
    json.key("command").string(req.commandLine(in)).key("result").string(result);
    json.key("rejected").boolean(outcome.rejected);
    json.key("rejection").string(outcome.rejected ? req.rejection() : "");
    json.key("svg").string(renderSvg(picture));
    json.key("log").beginArray();
    for (const WrittenLine& line : call.written) {
        json.string(threadtime(line.message, now));
    }
    json.endArray();
    // The fields of the request, as the page's controls show them.
    json.key("fields").beginObject();
    json.key("conversion").string(commandName(req.conversion));
    json.key("rect").string(toArgument(in));
    json.key("size").string(toString(req.size)).key("ratio").string(floatArgument(req.ratio));
    json.key("src").string(toString(req.src)).key("target").string(toString(req.target));
    json.key("reverse").boolean(req.reverse);
    json.key("dst").string(toString(req.dst)).key("base").string(toString(req.base));
    json.key("crop").string(toArgument(req.crop));
    json.key("shift").string(floatArgument(req.shift.x) + "," + floatArgument(req.shift.y));
    json.key("into").boolean(req.into).endObject();
    json.key("input").beginObject().key("width").number(inputSize.width);
    json.key("height").number(inputSize.height).endObject().endObject();
    gAnswer = json.str();
    return gAnswer.c_str();
}

}  // extern "C"

int main() {
    return 0;
}
