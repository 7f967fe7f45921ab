// The explorer page's module: roicalc's common library (its command-line parser, the
// traced call and the picture code) and the calculator, compiled to WebAssembly. The page hands it
// one conversion as typed after `roicalc` and shows what comes back: the result, the picture, and
// the library's own debug lines in the form a device's `logcat -v threadtime` writes them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "calculatorCall.h"
#include "commandLine.h"
#include "cppCall.h"
#include "jsonWriter.h"
#include "libraryLines.h"
#include "lineReader.h"
#include "message.h"
#include "output.h"
#include "parameters.h"
#include "replay.h"
#include "roiRect.h"
#include "shellWords.h"
#include "stages.h"
#include "svg.h"
#include "values.h"
#include "version.h"

using namespace roicalc;

namespace {

// Options that make no sense in a page, taken out of the words with a note each: the page
// draws the picture itself, shows the result as text, and reads no file.
std::vector<std::string> withoutFileOptions(std::vector<std::string> args,
                                            std::vector<std::string>& notes) {
    const struct {
        const char* option;
        bool takesValue;
        const char* note;
    } kIgnored[] = {
        {"--svg", true, "--svg is ignored in the page: the picture is drawn here"},
        {"--json", false, "--json is ignored in the page: the result is shown as text"},
        {"--input", true, "--input is ignored in the page: it reads no file"},
    };
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        bool ignored = false;
        for (const auto& o : kIgnored) {
            const std::string option = o.option;
            if (args[i] == option || args[i].rfind(option + "=", 0) == 0) {
                if (o.takesValue && args[i] == option && i + 1 < args.size()) {
                    ++i;
                }
                notes.push_back(o.note);
                ignored = true;
            }
        }
        if (!ignored) {
            kept.push_back(args[i]);
        }
    }
    return kept;
}

// The way back from a cover scale or the crop chain, applied to its results (every
// rectangle's): the other direction (for the crop chain, from the output back to the
// source), as typed after "roicalc"; empty for a conversion that has none.
std::string wayBack(const Request& req, const std::vector<__tagKelnRect>& results) {
    Request back = req;
    if (req.conversion == Conversion::Scale) {
        back.reverse = !req.reverse;
    } else if (req.conversion == Conversion::Crop) {
        back.src = req.dst;
        back.dst = req.src;
        back.into = !req.into;
    } else {
        return "";
    }
    return back.commandLine(results).substr(std::string("roicalc ").size());
}

// A rectangle as C++ braces it: {l, t, r, b}.
std::string braced(const __tagKelnRect& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

// The C++ that makes the calls, with the results they give: one rectangle as `rect`,
// several as `rects`, each converted in turn. (The page writes a chain's the same way,
// from each step's call, inputs and results.)
std::string cppProgram(const Request& req, const std::vector<__tagKelnRect>& rects,
                       const std::vector<TracedCall>& calls) {
    std::string code = "roiCalculator calc;\n";
    if (rects.size() == 1) {
        return code + "__tagKelnRect rect" + braced(rects[0]) + ";\n" + callInCpp(req) +
               "\n// rect is now " + braced(calls[0].outcome.result);
    }
    std::string inputs, results;
    for (size_t i = 0; i < rects.size(); ++i) {
        inputs += (i == 0 ? "" : ", ") + braced(rects[i]);
        results += (i == 0 ? "" : ", ") + braced(calls[i].outcome.result);
    }
    return code + "__tagKelnRect rects[] = {" + inputs + "};\n" +
           "for (__tagKelnRect& rect : rects) {\n    " + callInCpp(req) + "\n}\n" +
           "// rects are now " + results;
}

// The command as typed after "roicalc"; error says why it is none the page can run.
Command parsed(const std::string& text, std::vector<std::string>& notes, std::string& error) {
    std::string messages;
    const std::vector<std::string> split = shellWords(text, error);
    if (!error.empty()) {
        return Command{};
    }
    Command command = parseCommand(withoutFileOptions(split, notes), messages);
    const auto* conversion = std::get_if<ConversionCommand>(&command);
    if (conversion == nullptr) {
        error = messages.empty() ? "expected a conversion: check, zoom, scale or crop" : messages;
    } else if (conversion->rects.empty()) {
        error = messageLine("the page draws the rectangles given after the subcommand: give one");
    }
    return command;
}

// The picture of the calls, with a rectangle beside the result where one is given: a
// logged result ("l,t,r,b"), or the one a round trip started from ("original=l,t,r,b");
// or, for a replayed call, its lines as logged ("lines=" and the lines, a newline after
// each), the logged rectangle marked at every stage where it differs.
Picture drawn(const ConversionCommand& conversion, const std::vector<TracedCall>& calls,
              std::string_view beside) {
    Picture picture = pictureOf(conversion.request, conversion.rects, calls);
    if (beside.substr(0, 6) == "lines=" && !conversion.rects.empty()) {
        std::vector<std::string> lines;
        for (std::string_view rest = beside.substr(6); !rest.empty();) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            lines.emplace_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        markLogged(picture, conversion.request, conversion.rects.front(), lines);
        return picture;
    }
    const bool original = beside.substr(0, 9) == "original=";
    if (original) {
        beside.remove_prefix(9);
    }
    __tagKelnRect loggedRect;
    if (!beside.empty() && parseRect(beside, loggedRect).empty() && !picture.stages.empty()) {
        picture.stages.back().logged = loggedRect;
        if (original) {
            picture.stages.back().loggedLabel = "original";
        }
    }
    return picture;
}

// The fields of the request, as the page's controls show them: every field of the table,
// at the request's values (a field of another conversion at its default).
void writeFields(JsonWriter& json, const Request& req, const std::vector<__tagKelnRect>& rects) {
    json.key("fields").beginObject();
    json.key("conversion").string(commandName(req.conversion));
    std::string rectList;
    for (const __tagKelnRect& r : rects) {
        rectList += (rectList.empty() ? "" : "; ") + roikit::toArgument(r);
    }
    json.key("rect").string(rectList);
    for (const Field& f : pageFields()) {
        const Parameter& p = *f.parameter;
        json.key(p.fieldId);
        if (p.kind == ParameterKind::Flag) {
            json.boolean(p.isSet(req));
        } else {
            // An optional value the request does not have is an empty field.
            json.string(p.presence == Presence::Optional && !p.isSet(req) ? "" : p.write(req));
        }
    }
    json.endObject();
}

// Every rectangle at every stage of the picture, for the page's table: the stages' titles,
// and a row a rectangle (as roicalc prints it), in the request's order. A rectangle the
// calculator refused stands as it was handed in.
void writeTable(JsonWriter& json, const Picture& picture, size_t rects) {
    auto text = [](const __tagKelnRect& r) {
        char out[48];
        *writeRectText(out, r) = '\0';
        return std::string(out);
    };
    json.key("table").beginObject().key("stages").beginArray();
    for (const Stage& stage : picture.stages) {
        json.string(stage.title);
    }
    json.endArray().key("rows").beginArray();
    for (int k = 1; k <= static_cast<int>(rects); ++k) {
        // Refused: drawn at the first stage only, where it was handed in.
        const OtherRect* refused = nullptr;
        if (!picture.stages.empty()) {
            for (const OtherRect& o : picture.stages.front().more) {
                refused = o.number == k && o.rejected ? &o : refused;
            }
        }
        json.beginArray();
        for (const Stage& stage : picture.stages) {
            const __tagKelnRect* at = stage.number == k ? &stage.rect : nullptr;
            for (const OtherRect& o : stage.more) {
                at = o.number == k ? &o.rect : at;
            }
            at = at != nullptr ? at : refused != nullptr ? &refused->rect : nullptr;
            json.string(at != nullptr ? text(*at) : "");
        }
        json.endArray();
    }
    // A replayed call's logged rectangle at each stage where it differs ("" elsewhere).
    json.endArray().key("logged").beginArray();
    for (const Stage& stage : picture.stages) {
        json.string(stage.logged ? text(*stage.logged) : "");
    }
    json.endArray().endObject();
}

// The image the rectangles are handed in, and the one the results live in (for a step
// added after this one).
void writeImages(JsonWriter& json, const Picture& picture) {
    const _tagKelnSize input =
        picture.stages.empty() ? _tagKelnSize{0, 0} : picture.stages.front().size;
    json.key("input").beginObject().key("width").number(input.width);
    json.key("height").number(input.height).endObject();
    const _tagKelnSize output =
        picture.stages.empty() ? _tagKelnSize{0, 0} : picture.stages.back().size;
    json.key("output").beginObject().key("width").number(output.width);
    json.key("height").number(output.height).endObject();
}

// The answer to the page: see roiExplore.
std::string answer(const ConversionCommand& conversion, const std::vector<TracedCall>& calls,
                   const Picture& picture, const std::string& svg,
                   const std::vector<std::string>& notes) {
    const Request& req = conversion.request;
    bool rejected = false;
    std::string results;
    for (const TracedCall& call : calls) {
        rejected = rejected || call.outcome.rejected;
        char result[48];
        *writeRectText(result, call.outcome.result) = '\0';
        results += (results.empty() ? "" : "\n") + std::string(result);
    }
    const std::string levelOption =
        conversion.logLevel ? " --log-level " + std::to_string(*conversion.logLevel) : "";
    JsonWriter json;
    json.beginObject().key("ok").boolean(true);
    json.key("command").string(req.commandLine(conversion.rects) + levelOption);
    json.key("result").string(results).key("rejected").boolean(rejected);
    json.key("rejection").string(rejected ? req.rejection() : "");
    json.key("svg").string(svg);
    // The lines the level lets the calculator write, as roicalc shows them (without
    // --log-level, all of them: the page is for them).
    const int level = conversion.logLevel.value_or(kDebugLevel);
    const std::time_t now = std::time(nullptr);
    json.key("log").beginArray();
    for (const TracedCall& call : calls) {
        for (const std::string& line : shownThreadtime(call, level, now)) {
            json.string(line);
        }
    }
    json.endArray().key("notes").beginArray();
    for (const std::string& note : notes) {
        json.string(note);
    }
    json.endArray();
    writeFields(json, req, conversion.rects);
    std::vector<__tagKelnRect> converted;
    for (const TracedCall& call : calls) {
        converted.push_back(call.outcome.result);
    }
    json.key("wayBack").string(wayBack(req, converted));
    json.key("wayBackStep").string(wayBack(req, {}));  // without rectangles: a chain's
    json.key("cpp").string(cppProgram(req, conversion.rects, calls));
    // The pieces of it, for a chain's program: the call, and each rectangle before and after.
    json.key("call").string(callInCpp(req)).key("inputs").beginArray();
    for (const __tagKelnRect& r : conversion.rects) {
        json.string(braced(r));
    }
    json.endArray().key("results").beginArray();
    for (const TracedCall& call : calls) {
        json.string(braced(call.outcome.result));
    }
    json.endArray();
    writeTable(json, picture, conversion.rects.size());
    writeImages(json, picture);
    return json.endObject().str();
}

// The last answer: the page reads it through the pointer roiExplore returns, before the
// next call.
std::string gAnswer;

}  // namespace

extern "C" {

// Runs one conversion: the text after "roicalc", the subcommand first. Returns JSON:
//   {"ok":true,"command":...,"result":"l t r b","rejected":false,"rejection":"","notes":[...],
//    "svg":...,"log":[...],"fields":{...},"wayBack":"crop ... --out ...","cpp":...,
//    "input":{"width":W,"height":H},"output":{"width":W,"height":H}}
// or {"ok":false,"error":...}. The fields are the form's, by the ids of the table of
// parameters; the way back is the inverse step applied to the results (empty for a
// conversion without one); cpp is the C++ that makes the calls, call its call alone, and
// inputs and results the rectangles braced as C++ writes them; table every rectangle at
// every stage.
EMSCRIPTEN_KEEPALIVE const char* roiExplore(const char* text, const char* logged, int stacked) {
    std::vector<std::string> notes;
    std::string error;
    const Command command = parsed(text != nullptr ? text : "", notes, error);
    if (!error.empty()) {
        JsonWriter json;
        json.beginObject().key("ok").boolean(false).key("error").string(error).endObject();
        gAnswer = json.str();
        return gAnswer.c_str();
    }
    const ConversionCommand& conversion = std::get<ConversionCommand>(command);
    // One call a rectangle, its lines recorded with every debug line on.
    std::vector<TracedCall> calls;
    for (const __tagKelnRect& r : conversion.rects) {
        calls.push_back(traceCall(conversion.request, r));
    }
    const Picture picture = drawn(conversion, calls, logged != nullptr ? logged : "");
    SvgStyle style;
    style.stacked = stacked != 0;  // a narrow screen: the stages one under another
    gAnswer = answer(conversion, calls, picture, renderSvg(picture, style), notes);
    return gAnswer.c_str();
}

// The page's form, as the tool's table of parameters declares it:
//   {"conversions":[{"name":"crop","example":"crop ...","fields":["src",...]},...],
//    "fields":[{"id":"src","label":"source WxH","option":"--src","form":"WxH",
//               "kind":"text","optional":false,"default":"","for":["scale","crop"]},...],
//    "rectOption":"--rect","logLevelOption":"--log-level","version":"1.0.0",
//    "build":"0123456789ab","step":"scale ..."}
// A field is text, a checkbox (its flag given when checked), or a choice between a flag's
// default ("off", named by "opposite" on the command line) and the flag ("on").
EMSCRIPTEN_KEEPALIVE const char* roiParameters() {
    auto afterRoicalc = [](const std::string& command) {
        return command.substr(std::string("roicalc ").size());
    };
    JsonWriter json;
    json.beginObject().key("conversions").beginArray();
    for (Conversion c : kConversions) {
        json.beginObject().key("name").string(commandName(c));
        json.key("example").string(afterRoicalc(exampleCommand(c)));
        json.key("fields").beginArray();
        for (const Parameter* p : parametersOf(c)) {
            json.string(p->fieldId);
        }
        json.endArray().endObject();
    }
    json.endArray().key("fields").beginArray();
    for (const Field& f : pageFields()) {
        const Parameter& p = *f.parameter;
        const bool choice = p.kind == ParameterKind::Flag && p.choiceWords[0] != nullptr;
        json.beginObject().key("id").string(p.fieldId).key("label").string(p.fieldLabel);
        json.key("option").string(p.option).key("form").string(p.valueName).key("kind");
        json.string(p.kind == ParameterKind::Value ? "text" : choice ? "choice" : "checkbox");
        // An optional value's empty field leaves the option out of the command.
        json.key("optional").boolean(p.presence == Presence::Optional);
        // What the field holds when a command does not name it: a value's default (empty
        // for a required or an optional one), a flag off.
        json.key("default");
        p.kind == ParameterKind::Value ? json.string(p.defaultText) : json.boolean(false);
        if (p.opposite != nullptr) {
            json.key("opposite").string(p.opposite);
        }
        if (choice) {
            json.key("choices").beginArray().string(p.choiceWords[0]);
            json.string(p.choiceWords[1]).endArray();
        }
        json.key("for").beginArray();
        for (Conversion c : kConversions) {
            if ((f.conversions & bitOf(c)) != 0) {
                json.string(commandName(c));
            }
        }
        json.endArray().endObject();
    }
    json.endArray();
    Request step;
    step.conversion = Conversion::Scale;
    step.src = {384, 216};
    step.target = {192, 108};
    json.key("rectOption").string("--rect").key("logLevelOption").string("--log-level");
    json.key("version").string(roicalcVersion()).key("build").string(libraryBuild());
    json.key("step").string(afterRoicalc(step.commandLine(std::vector<__tagKelnRect>{})));
    gAnswer = json.endObject().str();
    return gAnswer.c_str();
}

// Replays a device's log in the page's worker, as `roicalc replay --json` does, once: each
// call's object with its lines as logged and as this build writes them, then the summary
// with roicalc's text of it. The log is pulled from the worker as it is read
// (roiLogRead fills a buffer, 0 at its end), and what replay writes goes back to the worker
// as it comes (roiReplayOut), so neither the log nor the report is ever held here whole;
// roicalc's messages (its warnings and the hint about the log level) go at the end
// (roiReplayMessages). The log is named as its file is; returns roicalc replay's exit
// status.
// The bodies are JavaScript, the worker's own functions.
// clang-format off
EM_JS(int, roiLogRead, (char* buffer, int room), {
    return self.roiLogRead(buffer, room);
});
EM_JS(void, roiReplayOut, (const char* text, int size), {
    self.roiReplayOut(UTF8ToString(text, size));
});
EM_JS(void, roiReplayMessages, (const char* text, int size), {
    self.roiReplayMessages(UTF8ToString(text, size));
});
// clang-format on

EMSCRIPTEN_KEEPALIVE int roiReplayLog(const char* name) {
    ReplayOptions options;
    options.json = true;
    options.lines = true;
    std::string written, messages;
    int status = 0;
    {
        MessageCapture capture(messages);
        Run run(&written);
        auto handOn = [&] {
            run.out().flush();
            if (!written.empty()) {
                roiReplayOut(written.data(), static_cast<int>(written.size()));
                written.clear();
            }
        };
        {
            Replay replay(options, 1, run);
            LineReader reader([&](char* buffer, size_t room) {
                handOn();
                const size_t most = 1u << 24;
                return static_cast<long>(
                    roiLogRead(buffer, static_cast<int>(std::min(room, most))));
            });
            if (replay.file(name != nullptr ? name : "log", 1, reader)) {
                replay.finish();
            }
        }
        status = run.finish();
        handOn();
    }
    roiReplayMessages(messages.data(), static_cast<int>(messages.size()));
    return status;
}

}  // extern "C"

int main() {
    return 0;
}
