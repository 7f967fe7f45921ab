// roicalc: runs the calculator's conversions from the command line.
//
//   roicalc crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300
//   roicalc zoom --size 4000x3000 --ratio 2 < faces.txt
//
// One rectangle on the command line gives one result; without one, rectangles are read
// one a line from stdin (or --input) and one result is written a line, in order.
#include <android/log.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelnCameraLog.h"
#include "roiCalculator.h"
#include "svg.h"
#include "values.h"

namespace {

using roicalc::parseCrop;
using roicalc::parseRect;
using roicalc::parseShift;
using roicalc::parseSize;

enum class Method { Check, Zoom, Scale, Crop };

// One conversion with all its parameters.
struct Request {
    // Selects which of the fields below apply() reads. The rest keep their defaults and have no
    // effect, so main fills in only the ones its subcommand parsed.
    Method method = Method::Check;
    _tagKelnSize size{};    // check, zoom
    float ratio = 1.0f;     // zoom
    _tagKelnSize src{};     // scale, crop
    _tagKelnSize target{};  // scale
    bool reverse = false;   // scale
    _tagKelnSize dst{};     // crop
    KRectangle crop{};      // crop
    _tagKelnSize base{};    // crop
    bool into = true;       // crop
    KPOINTF shift{0.0f, 0.0f};

    // Rewrites rect in place, so a caller that still needs the input must copy it first, as main
    // does for the picture. It changes nothing in the request, which lets runStream use one
    // request for every line and cropStages repeat a run.
    void apply(__tagKelnRect& rect) const {
        roiCalculator calc;
        switch (method) {
            case Method::Check:
                calc.checkRectIsValid(rect, size);
                break;
            case Method::Zoom:
                calc.convertRectByZoomRatio(rect, size, ratio);
                break;
            case Method::Scale:
                calc.convertRect2DstSizeByOnlyScale(rect, src, target, reverse);
                break;
            case Method::Crop:
                calc.convertRect2DstSizeByCrop(rect, src, dst, crop, base, into, shift);
                break;
        }
    }
};

// --- Log lines -------------------------------------------------------------------------

// The calculator's lines go through liblog; this logger hands every line the calculator
// writes to liblog's own stderr logger, except while the picture's second run of a crop
// chain records its step lines.
struct LogRouting {
    bool record = false;
    std::vector<std::string> recorded;
} gLog;

void routeLogLine(const __android_logger_data* data, const char* message) {
    if (gLog.record) {
        // A null message is stored as an empty string, because building a std::string from a null
        // pointer is undefined.
        gLog.recorded.emplace_back(message ? message : "");
    } else {
        __android_log_stderr_logger(data, message);
    }
}

void setCameraLogLevel(int level) {
    // Relaxed order is enough here: the level is a single value, and no other data is published
    // through it.
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}
int cameraLogLevel() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

// --- Pictures --------------------------------------------------------------------------

// Finds "rect:[l t r b]" (or "origin rect:[...]") in a recorded line.
bool rectFromLine(const std::string& line, const char* marker, __tagKelnRect& out) {
    // The last occurrence counts. The marker "rect:[" also matches the end of "origin rect:[", so
    // in a line holding both, the rectangle further right is read. Without the marker, out keeps
    // its value, which cropStages uses as its fallback.
    const size_t pos = line.rfind(marker);
    if (pos == std::string::npos) {
        return false;
    }
    return std::sscanf(line.c_str() + pos + std::strlen(marker), "%d %d %d %d", &out.left, &out.top,
                       &out.right, &out.bottom) == 4;
}

std::string sizeText(_tagKelnSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::string cropNote(const Request& req) {
    char shift[64];
    // %g keeps the caption short. With the crop 100,75,200,150 and no shift the note reads "crop
    // 100,75 200x150, shift 0,0".
    std::snprintf(shift, sizeof shift, "%g,%g", static_cast<double>(req.shift.x),
                  static_cast<double>(req.shift.y));
    return "crop " + std::to_string(req.crop.x) + "," + std::to_string(req.crop.y) + " " +
           sizeText({req.crop.width, req.crop.height}) + ", shift " + shift;
}

// The stages of a crop chain as the calculator itself reports them: the chain runs
// again with debug lines recorded (and not shown), and the rectangles are read from its
// step lines. A step the calculator skips (its two sizes are equal) leaves the
// rectangle as it was.
std::vector<roicalc::Stage> cropStages(const Request& req, const __tagKelnRect& in,
                                       const __tagKelnRect& out) {
    // The caller's level is saved and put back after the run, since the step lines need debug
    // level whatever the user chose. Recording starts before the run and ends after it, so the
    // repeated lines do not reach stderr a second time. The run works on a copy, leaving in and
    // out as they were.
    const int level = cameraLogLevel();
    gLog.record = true;
    gLog.recorded.clear();
    setCameraLogLevel(2);
    __tagKelnRect rect = in;
    req.apply(rect);
    setCameraLogLevel(level);
    gLog.record = false;

    const _tagKelnSize cropSize{req.crop.width, req.crop.height};
    auto same = [](_tagKelnSize a, _tagKelnSize b) {
        return a.width == b.width && a.height == b.height;
    };
    // Into the crop, the chain scales src to base, moves, then scales the crop region to dst. Out
    // of it, the chain scales src to the crop region, moves, then scales base to dst. Equal sizes
    // at either end mean that scaling is skipped and leaves no line to read. For example, going in
    // with src and base both 400x300 sets firstSkipped.
    const bool firstSkipped = req.into ? same(req.src, req.base) : same(req.src, cropSize);
    const bool lastSkipped = req.into ? same(cropSize, req.dst) : same(req.base, req.dst);
    const char* firstStep = req.into ? "=> cropBaseSize[" : "=> cropRegionSize[";

    // The rectangle after the first scaling is on that step's line; after the move, it
    // is the origin line of the cover-scale call that follows the move.
    __tagKelnRect afterFirst = in;
    // Starts as the final result: when the last scaling is skipped, no cover-scale call follows
    // the move, and the result is the nearest rectangle known. moveNote tells the reader of the
    // picture so.
    __tagKelnRect moved = out;
    // Guards against taking the first scaling's own cover-scale line for the one after the move:
    // such lines are passed over until the first step's line has been seen. When the first scaling
    // is skipped there is no such line to wait for, so the first cover-scale line already belongs
    // to the last scaling.
    bool moveSeen = firstSkipped;
    for (const std::string& line : gLog.recorded) {
        if (line.find(firstStep) != std::string::npos) {
            rectFromLine(line, "rect:[", afterFirst);
            moveSeen = true;
        } else if (moveSeen && line.find("convertRect2DstSizeByOnlyScale()") != std::string::npos) {
            rectFromLine(line, "origin rect:[", moved);
            break;
        }
    }
    const std::string moveNote = lastSkipped ? "after the final clamp (no last scaling)" : "";
    using roicalc::RectRole;
    // The crop region and shift are attached to the crop base stage in both directions, because
    // the region's coordinates are in the base image. That stage comes second on the way in and
    // third on the way out.
    if (req.into) {
        return {
            {"source", req.src, in, RectRole::Input, std::nullopt, std::nullopt, ""},
            {"crop base", req.base, afterFirst, RectRole::Stage, req.crop, req.shift,
             cropNote(req)},
            {"crop region", cropSize, moved, RectRole::Stage, std::nullopt, std::nullopt, moveNote},
            {"output", req.dst, out, RectRole::Result, std::nullopt, std::nullopt, ""}};
    }
    // Here the moved rectangle lies on the crop base stage, which has room for one note, so the
    // clamp note replaces the crop note when the last scaling was skipped.
    return {{"cropped image", req.src, in, RectRole::Input, std::nullopt, std::nullopt, ""},
            {"crop region", cropSize, afterFirst, RectRole::Stage, std::nullopt, std::nullopt, ""},
            {"crop base", req.base, moved, RectRole::Stage, req.crop, req.shift,
             moveNote.empty() ? cropNote(req) : moveNote},
            {"full image", req.dst, out, RectRole::Result, std::nullopt, std::nullopt, ""}};
}

std::vector<roicalc::Stage> stagesFor(const Request& req, const __tagKelnRect& in,
                                      const __tagKelnRect& out) {
    using roicalc::RectRole;
    switch (req.method) {
        case Method::Check:
            return {{"rectangle", req.size, in, RectRole::Input, {}, {}, ""},
                    {"checked", req.size, out, RectRole::Result, {}, {}, ""}};
        case Method::Zoom: {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%g", static_cast<double>(req.ratio));
            return {{"image", req.size, in, RectRole::Input, {}, {}, ""},
                    {std::string("zoomed x") + ratio, req.size, out, RectRole::Result, {}, {}, ""}};
        }
        case Method::Scale:
            // In reverse the input rectangle is in target coordinates and the result in source
            // coordinates, so the stages swap sizes along with their order.
            if (req.reverse) {
                return {{"target", req.target, in, RectRole::Input, {}, {}, ""},
                        {"source", req.src, out, RectRole::Result, {}, {}, ""}};
            }
            return {{"source", req.src, in, RectRole::Input, {}, {}, ""},
                    {"target", req.target, out, RectRole::Result, {}, {}, ""}};
        case Method::Crop:
            return cropStages(req, in, out);
    }
    return {};
}

const char* methodName(Method m) {
    switch (m) {
        case Method::Check:
            return "checkRectIsValid";
        case Method::Zoom:
            return "convertRectByZoomRatio";
        case Method::Scale:
            return "convertRect2DstSizeByOnlyScale";
        case Method::Crop:
            return "convertRect2DstSizeByCrop";
    }
    return "";
}

bool writeSvg(const std::string& path, const Request& req, const __tagKelnRect& in,
              const __tagKelnRect& out) {
    // For a crop this runs the chain a second time through stagesFor, so it must come after the
    // logger has been installed in main.
    const std::string svg = roicalc::renderSvg(methodName(req.method), stagesFor(req, in, out));
    // The smart pointer closes the file on every return path, and does not call fclose when fopen
    // gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file || std::fwrite(svg.data(), 1, svg.size(), file.get()) != svg.size()) {
        std::fprintf(stderr, "roicalc: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// --- Streams ---------------------------------------------------------------------------

// Reads one rectangle from a JSON Lines object {"left":..,"top":..,"right":..,"bottom":..}.
std::string parseJsonRect(const std::string& line, __tagKelnRect& out) {
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw. As with the other parsers, an empty return string means success and anything else is
    // the message to show.
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return "expected a JSON object with left, top, right and bottom";
    }
    // The two arrays run in parallel: an entry in one must keep the same position as its partner
    // in the other.
    int32_t* fields[] = {&out.left, &out.top, &out.right, &out.bottom};
    const char* names[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        const auto it = j.find(names[i]);
        if (it == j.end()) {
            return std::string("expected the field \"") + names[i] + "\"";
        }
        // Only numbers written as integers pass: 3.0 is held as a floating-point value and is
        // refused, as is "3" in quotes.
        if (!it->is_number_integer()) {
            return std::string("expected an integer for \"") + names[i] + "\", got " + it->dump();
        }
        // The range is checked in the signedness the JSON library stored. Reading a large unsigned
        // value as int64 first could wrap: 18446744073709551615 would become -1 and pass. Checked
        // as unsigned, it is above 2147483647 and is refused.
        const bool fits = it->is_number_unsigned()
                              ? it->get<uint64_t>() <= INT32_MAX
                              : it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX;
        if (!fits) {
            return std::string("value ") + it->dump() + " of \"" + names[i] + "\" is beyond int32";
        }
        *fields[i] = static_cast<int32_t>(it->get<int64_t>());
    }
    return {};
}

// A line holds nothing when it is blank or a '#' comment.
std::string_view content(std::string_view line, bool json) {
    // Leading blanks go first, so that an indented '#' still counts as the first character in the
    // JSON case below. The view returned points into the caller's line and is valid only as long
    // as that is.
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    line.remove_prefix(start);
    // In plain text a '#' starts a comment anywhere, so "1,2,3,4 # face" leaves "1,2,3,4". In JSON
    // a '#' may stand inside a string, so only a line that begins with one is a comment.
    if (!json) {
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
    } else if (!line.empty() && line.front() == '#') {
        line = {};
    }
    // Done after the comment is cut, so the blanks in front of it go too. Dropping '\r' lets files
    // with CRLF line ends through.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

// Converts every rectangle of the input and writes one result a line. Memory stays
// constant: the input is read in blocks and the output flushed in blocks. A malformed
// line stops the run after every earlier result has been written.
int runStream(FILE* in, const std::string& name, bool json, const Request& req) {
    constexpr size_t kBlock = 1 << 16;
    // The 256 spare bytes let a result be appended without a bounds check. handle flushes as soon
    // as kBlock is reached, so a result starts with at most 65535 bytes used and has at least 257
    // free. A longer output format would need more spare room.
    std::vector<char> out(kBlock + 256);
    char* outEnd = out.data();
    std::string buffer;
    std::vector<char> chunk(kBlock);
    uint64_t lineNumber = 0;
    bool eof = false;
    size_t start = 0;

    auto flush = [&] {
        // This only hands the bytes to stdio, which has its own buffer; fflush must follow where
        // the output has to be out at once.
        std::fwrite(out.data(), 1, outEnd - out.data(), stdout);
        outEnd = out.data();
    };
    auto handle = [&](std::string_view line) -> bool {
        // Blank and comment lines are counted as well, so the number in an error message is the
        // line's position in the input.
        ++lineNumber;
        __tagKelnRect rect;
        // Most lines are a bare rectangle; only the others need the full treatment.
        if (json || !roicalc::parseRectFast(line, rect)) {
            const std::string_view text = content(line, json);
            if (text.empty()) {
                // Such a line gives no output line, so results follow the order of the rectangles
                // but not necessarily the input's line numbers.
                return true;
            }
            const std::string error =
                json ? parseJsonRect(std::string(text), rect) : parseRect(text, rect);
            if (!error.empty()) {
                // Earlier results are pushed right through to stdout before the message is
                // printed. Where both streams go to the same terminal, the error then appears
                // after the results that came before it.
                flush();
                std::fflush(stdout);
                std::fprintf(stderr, "roicalc: %s:%llu: %s\n", name.c_str(),
                             static_cast<unsigned long long>(lineNumber), error.c_str());
                return false;
            }
        }
        req.apply(rect);
        if (json) {
            std::string text;
            roicalc::appendRectJson(text, rect);
            outEnd = std::copy(text.begin(), text.end(), outEnd);
        } else {
            outEnd = roicalc::writeRectText(outEnd, rect);
        }
        if (static_cast<size_t>(outEnd - out.data()) >= kBlock) {
            flush();
        }
        return true;
    };

    while (!eof) {
        // A short read means either end of input or a read error. Both end the loop, and ferror
        // tells them apart afterwards.
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n < chunk.size()) {
            eof = true;
        }
        // Drops the lines already handled and moves the unfinished tail to the front, where the
        // next block completes it. If one block ends in "10,20,3" and the next starts with "0,40",
        // the line seen is "10,20,30,40". Erasing once a block, not once a line, avoids shifting
        // the buffer for every rectangle.
        buffer.erase(0, start);
        start = 0;
        buffer.append(chunk.data(), n);
        // Taken only after the append, which may move the buffer's storage; handle does not touch
        // the buffer, so the pointer holds for the whole inner loop.
        const char* base = buffer.data();
        const char* newline;
        while ((newline = static_cast<const char*>(
                    std::memchr(base + start, '\n', buffer.size() - start))) != nullptr) {
            const size_t at = newline - base;
            if (!handle(std::string_view(base + start, at - start))) {
                return 2;
            }
            start = at + 1;
        }
    }
    // The last line may lack a newline, and the loop above leaves it in the buffer. When the input
    // ends in a newline, start equals the size and nothing is left to do.
    if (start < buffer.size() &&
        !handle(std::string_view(buffer).substr(start, buffer.size() - start))) {
        return 2;
    }
    if (std::ferror(in)) {
        flush();
        std::fprintf(stderr, "roicalc: cannot read %s\n", name.c_str());
        return 2;
    }
    flush();
    // This value becomes the exit code: 0 for success, 1 when the final flush of the output fails,
    // 2 for a bad line or unreadable input.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// --- Command line ----------------------------------------------------------------------

struct Options {
    // CLI11 stores the raw text here, and main parses it later with parseOption, so mistakes in
    // values are reported in roicalc's own words. An empty rect, input or svg means it was not
    // given. The shift starts as "0,0" and therefore always has text to parse.
    std::string rect, size, ratio, src, target, dst, crop, base, shift = "0,0";
    std::string input, svg;
    bool reverse = false, into = false, out = false, json = false;
    int logLevel = 3;
    // Set when --log-level was given. Without it logLevel is not applied, and the camera log
    // library keeps the level it started with.
    bool logLevelSet = false;
};

void addCommon(CLI::App* sub, Options& o) {
    // Both names fill the same field, so the rectangle can be given by position or as --rect. All
    // four subcommands bind to one Options object, which works because exactly one of them can be
    // used in a run.
    sub->add_option("rect,--rect", o.rect,
                    "the rectangle, l,t,r,b; without one, rectangles are read one a line");
    sub->add_flag("--json", o.json, "JSON output; JSON Lines in and out for streams");
    sub->add_option("--input", o.input, "read rectangles from FILE instead of stdin")
        ->type_name("FILE");
    sub->add_option("--svg", o.svg, "draw the conversion of the one rectangle as SVG into FILE")
        ->type_name("FILE");
    sub->add_option("--log-level", o.logLevel,
                    "camera log level for the calculator, and show its lines on stderr (debug "
                    "lines at 2 or less)")
        ->type_name("N");
}

// Parses one option's text with its parser; reports and returns false on a mistake.
template <class T, class Parser>
bool parseOption(const char* option, const std::string& text, Parser parse, T& out) {
    // The parser returns an empty string on success. main joins these calls with &&, so the first
    // mistake stops the rest and only one message is printed.
    const std::string error = parse(text, out);
    if (!error.empty()) {
        std::fprintf(stderr, "roicalc: %s: %s\n", option, error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Carries a region-of-interest rectangle through one image-pipeline step with "
        "libkeln.pmx.roi.calculator.\nSizes are WxH, rectangles l,t,r,b, crop regions x,y,w,h, "
        "shifts x,y."};
    app.set_version_flag("--version", std::string("roicalc ") + ROICALC_VERSION);
    app.require_subcommand(1);
    Options o;

    CLI::App* check = app.add_subcommand("check", "clamp a rectangle to an image, or zero it");
    check->add_option("--size", o.size, "the image, WxH")->required();
    CLI::App* zoom = app.add_subcommand("zoom", "zoom about the image centre");
    zoom->add_option("--size", o.size, "the image, WxH")->required();
    zoom->add_option("--ratio", o.ratio, "the zoom ratio")->required();
    CLI::App* scale = app.add_subcommand("scale", "cover scaling from --src to --target");
    scale->add_option("--src", o.src, "the source image, WxH")->required();
    scale->add_option("--target", o.target, "the target image, WxH")->required();
    scale->add_flag("--reverse", o.reverse, "from the target back into the source");
    CLI::App* crop = app.add_subcommand("crop", "scale, crop and scale, into or out of a crop");
    crop->add_option("--src", o.src, "the image the rectangle is in, WxH")->required();
    crop->add_option("--dst", o.dst, "the image the result is in, WxH")->required();
    crop->add_option("--crop", o.crop, "the crop region in the base image, x,y,w,h")->required();
    crop->add_option("--base", o.base, "the crop-base image, WxH")->required();
    crop->add_option("--shift", o.shift, "sub-pixel shift of the crop region, x,y")
        ->capture_default_str();
    // --into only spells out the default: the direction is taken from --out alone, further down.
    // Having it as a flag lets CLI11 refuse the two together.
    CLI::Option* intoFlag = crop->add_flag("--into", o.into, "into the crop (the default)");
    CLI::Option* outFlag = crop->add_flag("--out", o.out, "out of the crop, back to the image");
    intoFlag->excludes(outFlag);
    for (CLI::App* sub : {check, zoom, scale, crop}) {
        addCommon(sub, o);
    }

    // CLI11 would only say that a subcommand is required.
    const std::string first = argc > 1 ? argv[1] : "";
    // Anything starting with '-' is left to CLI11, so --help and --version still work without a
    // subcommand.
    if (!first.empty() && first[0] != '-' && first != "check" && first != "zoom" &&
        first != "scale" && first != "crop") {
        std::fprintf(stderr,
                     "roicalc: unknown subcommand \"%s\" (expected check, zoom, scale or crop)\n"
                     "Run with --help for more information.\n",
                     argv[1]);
        return 2;
    }
    try {
        // CLI11 reports help and version requests by throwing too. Their types derive from
        // ParseError, so they must be caught before it, or asking for help would end with code 2.
        // For real mistakes, exit prints the message and its own code is replaced by 2, the code
        // used here for all usage errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    // There is always a first element, because parse fails unless exactly one subcommand was
    // given.
    CLI::App* sub = app.get_subcommands().front();
    o.logLevelSet = sub->count("--log-level") > 0;

    Request req;
    bool ok = true;
    if (sub == check) {
        req.method = Method::Check;
        ok = parseOption("--size", o.size, parseSize, req.size);
    } else if (sub == zoom) {
        req.method = Method::Zoom;
        ok = parseOption("--size", o.size, parseSize, req.size) &&
             parseOption("--ratio", o.ratio, roicalc::parseFloat, req.ratio);
    } else if (sub == scale) {
        req.method = Method::Scale;
        req.reverse = o.reverse;
        ok = parseOption("--src", o.src, parseSize, req.src) &&
             parseOption("--target", o.target, parseSize, req.target);
    } else {
        req.method = Method::Crop;
        req.into = !o.out;
        ok = parseOption("--src", o.src, parseSize, req.src) &&
             parseOption("--dst", o.dst, parseSize, req.dst) &&
             parseOption("--crop", o.crop, parseCrop, req.crop) &&
             parseOption("--base", o.base, parseSize, req.base) &&
             parseOption("--shift", o.shift, parseShift, req.shift);
    }
    __tagKelnRect rect{};
    const bool single = !o.rect.empty();
    if (ok && single) {
        ok = parseOption("rect", o.rect, parseRect, rect);
    }
    // Checked before anything is converted, so a wrong combination of options leaves no output
    // behind.
    if (ok && !o.svg.empty() && !single) {
        std::fprintf(stderr, "roicalc: --svg draws one rectangle: give it on the command line\n");
        ok = false;
    }
    if (ok && single && !o.input.empty()) {
        std::fprintf(stderr, "roicalc: give a rectangle or --input, not both\n");
        ok = false;
    }
    if (!ok) {
        return 2;
    }

    // Every line the calculator writes is shown; the camera log level decides which it
    // writes (without --log-level, the level the camera log library started with).
    __android_log_set_logger(routeLogLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    if (o.logLevelSet) {
        setCameraLogLevel(o.logLevel);
    }

    if (single) {
        // apply overwrites rect, and the picture needs the rectangle from before as well as the
        // result.
        const __tagKelnRect in = rect;
        req.apply(rect);
        std::string text;
        if (o.json) {
            roicalc::appendRectJson(text, rect);
        } else {
            roicalc::appendRectText(text, rect);
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0) {
            return 1;
        }
        // The picture is drawn only after the result has been written and flushed. If the SVG file
        // cannot be written, the result still stands on stdout and the exit code is 1.
        return o.svg.empty() || writeSvg(o.svg, req, in, rect) ? 0 : 1;
    }

    // stdin is passed on directly, without the closing pointer used below for a file that was
    // opened here.
    if (o.input.empty()) {
        return runStream(stdin, "stdin", o.json, req);
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(o.input.c_str(), "r"), std::fclose);
    if (!file) {
        std::fprintf(stderr, "roicalc: cannot open %s\n", o.input.c_str());
        return 2;
    }
    return runStream(file.get(), o.input, o.json, req);
}
