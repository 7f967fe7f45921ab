// roicalc's command line: every subcommand and option, parsed into what to run. The tool
// and the explorer page parse with this same code, so that they accept exactly the same
// commands.
#include "commandLine.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "exitStatus.h"
#include "message.h"
#include "quote.h"
#include "values.h"

namespace roicalc {
namespace {

constexpr const char* kAbout =
    "Carries a region-of-interest rectangle through one image-pipeline step with "
    "libkeln.pmx.roi.calculator, exactly as the device's library does.";

// The figures in this text are plain words, not taken from the constants the code uses: the line
// limit the stream enforces is LineReader::kMaxLine and the statuses come from exitStatus.h. A
// change to either has to be repeated here by hand.
constexpr const char* kFooter =
    R"(Values: sizes are WxH, rectangles l,t,r,b (or l t r b), crop regions x,y,w,h, shifts
X,Y, ratios a number (nan and inf are passed to the calculator as they are).

Streams: without a rectangle on the command line, rectangles are read one a line from
stdin (or --input FILE; - is stdin), and one result is written a line, in order. Blank
lines and # comments are skipped. Lines are at most 65536 bytes. A malformed line ends
the run with a message naming its line, after every earlier result was written.

Output: each result as "l t r b", which reads back in as input; with --json, as
{"left":l,"top":t,"right":r,"bottom":b}, and a stream is JSON Lines in and out: members
other than the four edges (an id, a score) are passed through to the output line.

Conversions: check clamps a rectangle to the image and keeps it only if at least half
of its width and half of its height lie inside (otherwise it becomes 0 0 0 0, no region).
zoom zooms about the image centre. scale is a cover scaling: one factor for both axes,
so that the scaled source covers the target, the excess cut equally from both sides.
crop scales to the crop-base image (the image the crop region is given in), moves into
the crop region (by its origin and a sub-pixel shift) and scales to the output; --out
goes the way back. Every conversion ends with check's rule against its output image.

Rejected calls: when the calculator rejects a call (the crop chain's parameter check, or
a cover scale handed a size below 1) it leaves the rectangle as it was; roicalc says so
on stderr, writes the rectangle unchanged (marked "rejected": true in JSON) and exits 3.

Exit status:
  0  done
  1  differences found
  2  trouble: bad input, bad usage, an unreadable file or a failed write (ends the run)
  3  the calculator rejected a call
  4  nothing to check
Trouble wins over everything; otherwise 1 over 3 over 4.)";

constexpr const char* kReplayFooter =
    R"(Every call of the calculator in the log is rebuilt from its debug lines, run again
with this build at debug level, and compared line by line (the file name and line number
in each line's prefix may differ). A logged float (a zoom ratio, a shift) stands for every
float that prints as its six decimals: all of them are tried while they number at most
65536 for a call, else the nearest and the ends of each interval (a partial search, whose
failure is undecided, never inconsistent). A call is consistent, inconsistent, undecided,
incomplete (the log starts or ends inside it, or lines are missing) or rejected (its crop
parameters were refused, as documented). The debug lines need the camera log level at 2 or
less on the device; capture with adb logcat -v threadtime > camera.log.

Output: a block for each inconsistent call (its place, the roicalc command that reproduces
it, the first line that differs), then "replay: N calls, C consistent, ...". Exit status:
0 no call inconsistent, 1 some are, 2 trouble, 4 no call of the calculator found.)";

// The raw text of each conversion option, turned into values only after the whole line has parsed.
// The four conversions share one set (--size of check and zoom fill the same string), which cannot
// clash because only one subcommand runs. The default shift has to be text parseShift accepts,
// since crop parses it even when --shift is absent.
struct Options {
    std::string rect, size, ratio, src, target, dst, crop, base, shift = "0,0";
    std::string input, svg, logLevel;
    bool reverse = false, out = false, json = false;
};

// CLI11 keeps references to the strings and flags bound here, so o has to outlive the parse.
void addCommon(CLI::App* sub, Options& o) {
    // One option with two spellings, as a bare word or after --rect. Either way the rectangle is a
    // single argument, so the "l t r b" form needs quoting in a shell.
    sub->add_option("rect,--rect", o.rect,
                    "the rectangle; without one, rectangles are read one a line (a stream)")
        ->type_name("l,t,r,b");
    sub->add_flag("--json", o.json, "JSON output; a stream is JSON Lines in and out");
    sub->add_option("--input", o.input, "read the stream from FILE instead of stdin (- is stdin)")
        ->type_name("FILE");
    sub->add_option("--svg", o.svg, "draw the conversion of the one rectangle as SVG into FILE")
        ->type_name("FILE");
    sub->add_option("--log-level", o.logLevel,
                    "camera log level for the calculator; its lines appear on stderr (debug "
                    "lines at 2 or less)")
        ->type_name("N");
}

// What the parse has to say, as roicalc says it: "roicalc: ..." a line.
std::string* gMessages = nullptr;

// Writes through gMessages, so parseCommand has to set that pointer before anything here can run.
// Messages are appended, so what the string already holds stays.
void fail(const std::string& message) {
    *gMessages += messageLine(message);
}

// Parses one option's text with its parser; reports and returns false on a mistake.
template <class T, class Parser>
bool parseOption(const char* option, const std::string& text, Parser parse, T& out) {
    // The parser returns an empty string on success and otherwise what is wrong, which is reported
    // after the option's name, as in "--size: ...".
    const std::string error = parse(text, out);
    if (!error.empty()) {
        fail(std::string(option) + ": " + error);
        return false;
    }
    return true;
}

// Looks the name up among every registered subcommand, so it works before the parse. Returns null
// when none has that name.
const CLI::App* findSubcommand(CLI::App& app, const std::string& name) {
    // The empty filter makes CLI11 list all subcommands; called without an argument,
    // get_subcommands lists only those the parse has met.
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == name) {
            return sub;
        }
    }
    return nullptr;
}

// Options may stand before the subcommand as well as after it: the subcommand (the first
// word that names one and is not an option's value) moves to the front.
std::vector<std::string> subcommandFirst(CLI::App& app, std::vector<std::string> args) {
    // Whether the word after this one is its value. "--size" takes the next word, while
    // "--size=4000x3000" already carries its own and "--json" is a flag.
    auto takesValue = [&](const std::string& word) {
        if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) {
            return false;
        }
        // The subcommand is not known yet, so all of them are searched and the first that has the
        // option decides. An option name used by several subcommands must therefore take a value
        // in all of them or in none.
        for (const CLI::App* sub : app.get_subcommands({})) {
            for (const CLI::Option* opt : sub->get_options()) {
                if (opt->check_lname(word.substr(2))) {
                    return opt->get_items_expected_max() > 0;
                }
            }
        }
        return false;
    };
    // For example, "--size 4000x3000 zoom --ratio 2" skips the size with its value, finds zoom at
    // index 2 and becomes "zoom --size 4000x3000 --ratio 2". When no word names a subcommand the
    // arguments come back unchanged.
    for (size_t i = 0; i < args.size(); ++i) {
        // After a bare "--" words are no longer options or subcommands, so the search ends there.
        if (args[i] == "--") {
            break;
        }
        if (takesValue(args[i])) {
            // Together with the loop's own step this passes over the value, so in "--input check
            // zoom" the file name check is not taken for the subcommand.
            ++i;
            continue;
        }
        if (findSubcommand(app, args[i]) != nullptr) {
            // A copy, because erasing from the vector would invalidate a reference to the word.
            std::string sub = args[i];
            args.erase(args.begin() + i);
            args.insert(args.begin(), sub);
            break;
        }
    }
    return args;
}

// "check, zoom, scale or crop"
std::string subcommandList(CLI::App& app) {
    // Built from the registered subcommands in the order they were added, so a new one appears in
    // the messages by itself. With five it reads "check, zoom, scale, crop or replay".
    std::string list;
    const auto subs = app.get_subcommands({});
    for (size_t i = 0; i < subs.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == subs.size() ? " or " : ", ") + subs[i]->get_name();
    }
    return list;
}

// CLI11's own messages, said as roicalc says everything.
int usageError(CLI::App& app, const CLI::ParseError& e) {
    std::string message = e.what();
    // Leftover words are listed from CLI11's own record instead of its message, so that each goes
    // through displayName.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        std::vector<std::string> extra;
        for (const CLI::App* sub : app.get_subcommands()) {
            extra = sub->remaining();
        }
        // With no leftovers under the subcommand, they were left at the top level.
        if (extra.empty()) {
            extra = app.remaining();
        }
        message = "unexpected argument";
        message += extra.size() > 1 ? "s:" : ":";
        for (const std::string& word : extra) {
            message += " " + displayName(word);
        }
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr &&
               app.get_subcommands().empty()) {
        // Only for a missing subcommand. A missing required option also raises RequiredError, but
        // by then a subcommand has been met, and CLI11's message is kept.
        message = "a subcommand is required: " + subcommandList(app);
    } else if (!message.empty()) {
        // Lower case, because the text follows the "roicalc: " prefix. The cast to unsigned char
        // is needed since tolower is undefined for negative values other than EOF.
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        // CLI11 repeats what it was given: no control byte of it reaches the terminal.
        if (displayName(message, SIZE_MAX) != message) {
            message = quote(message, 200);
        }
    }
    // Carries its own trailing space, so the hint reads "roicalc zoom --help" with a subcommand
    // and "roicalc --help" without.
    const std::string sub =
        app.get_subcommands().empty() ? "" : app.get_subcommands().front()->get_name() + " ";
    fail(message);
    *gMessages += "Run roicalc " + sub + "--help for more information.\n";
    // CLI11's own exit codes are not used: every usage mistake gives the same status.
    return kTrouble;
}

}  // namespace

Command parseCommand(const std::vector<std::string>& arguments, std::string& messages) {
    gMessages = &messages;
    Command command;
    auto done = [&command](int status) {
        command.kind = Command::Kind::Done;
        command.status = status;
        return command;
    };

    CLI::App app{kAbout, "roicalc"};
    // Help and version: their text, for the caller to write (and check the write of).
    auto shown = [&](const CLI::Error& e) {
        // Both of CLI11's output streams are pointed at this buffer, so nothing is printed here.
        std::ostringstream text;
        const int status = app.exit(e, text, text);
        command.output = text.str();
        return done(status);
    };
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("roicalc ") + ROICALC_VERSION);
    // Exactly one subcommand, which is what lets the code after the parse take the front of the
    // list without checking it.
    app.require_subcommand(1);
    app.get_formatter()->column_width(32);
    // Declared before the options are bound to it and alive until the function returns, as the
    // parse writes into it by reference.
    Options o;

    CLI::App* check = app.add_subcommand("check", "clamp a rectangle to an image, or zero it");
    // Bound as a string, so CLI11 checks only that it is present; its form is checked later by
    // parseSize, in the tool's own words.
    check->add_option("--size", o.size, "the image")->type_name("WxH")->required();
    CLI::App* zoom = app.add_subcommand("zoom", "zoom about the image centre");
    zoom->add_option("--size", o.size, "the image")->type_name("WxH")->required();
    zoom->add_option("--ratio", o.ratio, "the zoom ratio")->type_name("RATIO")->required();
    CLI::App* scale = app.add_subcommand("scale", "cover scaling from --src to --target");
    scale->add_option("--src", o.src, "the source image")->type_name("WxH")->required();
    scale->add_option("--target", o.target, "the target image")->type_name("WxH")->required();
    scale->add_flag("--reverse", o.reverse, "from the target back into the source");
    CLI::App* crop = app.add_subcommand("crop", "scale, crop and scale, into or out of a crop");
    crop->add_option("--src", o.src, "the image the rectangle is in")->type_name("WxH")->required();
    crop->add_option("--dst", o.dst, "the image the result is in")->type_name("WxH")->required();
    crop->add_option("--crop", o.crop, "the crop region, in the crop-base image")
        ->type_name("x,y,w,h")
        ->required();
    crop->add_option("--base", o.base, "the crop-base image the crop region is given in")
        ->type_name("WxH")
        ->required();
    // Shows the default already held in o.shift in the help text, so the help follows the
    // initializer in Options.
    crop->add_option("--shift", o.shift, "sub-pixel shift of the crop region")
        ->type_name("X,Y")
        ->capture_default_str();
    // --into names the default direction; only --out changes it.
    CLI::Option* intoFlag = crop->add_flag("--into", "into the crop (the default)");
    // Giving both directions is a parse error. --into is bound to no variable, so the direction is
    // read from this flag alone.
    CLI::Option* outFlag = crop->add_flag("--out", o.out, "out of the crop, back to the image");
    intoFlag->excludes(outFlag);
    // replay is left out: it takes logs instead of a rectangle and has a --json of its own.
    for (CLI::App* sub : {check, zoom, scale, crop}) {
        addCommon(sub, o);
        sub->footer("Run roicalc --help for the value forms, streams, output and exit statuses.");
    }

    CLI::App* replay = app.add_subcommand(
        "replay", "check a device's camera log against this build, call by call");
    // May stay empty, which stands for reading the log from stdin.
    std::vector<std::string> logs;
    ReplayOptions replayOptions;
    replay->add_option("log", logs, "logcat output, any -v form (stdin without one, or -)")
        ->type_name("FILE");
    replay->add_flag("--json", replayOptions.json,
                     "one JSON object a call as it ends, then a summary object");
    replay
        ->add_option("--svg-dir", replayOptions.svgDir,
                     "draw each inconsistent call, with the logged and the expected result")
        ->type_name("DIR");
    replay->add_flag("--all", replayOptions.all, "with --svg-dir: draw every call");
    replay
        ->add_option("--page", replayOptions.page,
                     "the explorer page (index.html): a link to each inconsistent call in it")
        ->type_name("PATH");
    replay->footer(kReplayFooter);

    std::vector<std::string> args = subcommandFirst(app, arguments);
    // Checked ahead of the parse so that a mistyped subcommand is named as such. A first word
    // starting with a dash is left to CLI11. An empty word is reported here too: index 0 of an
    // empty string is the null character, not a dash.
    if (!args.empty() && args[0][0] != '-' && findSubcommand(app, args[0]) == nullptr) {
        fail("unknown subcommand " + quote(args[0]) + " (expected " + subcommandList(app) + ")");
        *gMessages += "Run roicalc --help for more information.\n";
        return done(kTrouble);
    }
    try {
        // CLI11 takes its words from the back of the vector, so this overload of parse expects
        // them in reverse.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // Help and version are exceptions derived from ParseError, so their handlers must stand
        // before the general one or they would be reported as mistakes.
        return shown(e);
    } catch (const CLI::CallForAllHelp& e) {
        return shown(e);
    } catch (const CLI::CallForVersion& e) {
        return shown(e);
    } catch (const CLI::ParseError& e) {
        return done(usageError(app, e));
    }
    CLI::App* sub = app.get_subcommands().front();
    if (sub == replay) {
        // The count tells an option given with empty text from one not given at all; the string
        // alone is empty in both cases.
        if (replay->count("--page") > 0 && replayOptions.page.empty()) {
            fail("--page: expected the page's path, got nothing");
            return done(kTrouble);
        }
        if (replay->count("--svg-dir") > 0 && replayOptions.svgDir.empty()) {
            fail("--svg-dir: expected a folder, got nothing");
            return done(kTrouble);
        }
        for (const std::string& log : logs) {
            if (log.empty()) {
                fail("replay: expected a file name (- for stdin), got nothing");
                return done(kTrouble);
            }
        }
        command.kind = Command::Kind::Replay;
        command.logs = logs;
        command.replay = replayOptions;
        return command;
    }

    // Only the fields the chosen conversion uses are filled; the others keep the defaults of
    // Request. The && chains stop at the first mistake, so one run reports one problem.
    Request req;
    bool ok = true;
    if (sub == check) {
        req.conversion = Conversion::Check;
        ok = parseOption("--size", o.size, parseSize, req.size);
    } else if (sub == zoom) {
        req.conversion = Conversion::Zoom;
        ok = parseOption("--size", o.size, parseSize, req.size) &&
             parseOption("--ratio", o.ratio, parseFloat, req.ratio);
    } else if (sub == scale) {
        req.conversion = Conversion::Scale;
        req.reverse = o.reverse;
        ok = parseOption("--src", o.src, parseSize, req.src) &&
             parseOption("--target", o.target, parseSize, req.target);
    } else {
        req.conversion = Conversion::Crop;
        req.into = !o.out;
        ok = parseOption("--src", o.src, parseSize, req.src) &&
             parseOption("--dst", o.dst, parseSize, req.dst) &&
             parseOption("--crop", o.crop, parseCrop, req.crop) &&
             parseOption("--base", o.base, parseSize, req.base) &&
             parseOption("--shift", o.shift, parseShift, req.shift);
    }
    // Stays at this value when --log-level is absent; logLevelSet records which case it was.
    int32_t logLevel = 3;
    const bool logLevelSet = sub->count("--log-level") > 0;
    if (ok && logLevelSet) {
        ok = parseOption("--log-level", o.logLevel, parseInt32, logLevel);
    }
    // Both names reach the same option, so a rectangle given once may be counted twice here; only
    // whether the sum is above zero matters.
    const bool single = sub->count("rect") + sub->count("--rect") > 0;
    const bool fromFile = sub->count("--input") > 0;
    const bool drawn = sub->count("--svg") > 0;
    // Stays all zero for a stream, so it means something only when single is set.
    __tagKelnRect rect{};
    if (ok && single) {
        ok = parseOption("rect", o.rect, parseRect, rect);
    }
    // Each check from here on runs only while ok holds, which keeps the report to the first
    // mistake found.
    if (ok && fromFile && o.input.empty()) {
        fail("--input: expected a file name (- for stdin), got nothing");
        ok = false;
    }
    if (ok && drawn && o.svg.empty()) {
        fail("--svg: expected a file name, got nothing");
        ok = false;
    }
    // A stream has no single rectangle to draw, so --svg is refused without one on the command
    // line.
    if (ok && drawn && !single) {
        fail("--svg draws one rectangle: give it on the command line");
        ok = false;
    }
    if (ok && single && fromFile) {
        fail("give a rectangle or --input, not both");
        ok = false;
    }
    // The messages are already written by now, so only the status is left to set.
    if (!ok) {
        return done(kTrouble);
    }
    // Reached only when all texts parsed and the combination is allowed. input, svg and logLevel
    // are copied whether given or not, so a reader has to look at fromFile, drawn and logLevelSet
    // first.
    command.kind = Command::Kind::Conversion;
    command.request = req;
    command.rect = rect;
    command.single = single;
    command.json = o.json;
    command.fromFile = fromFile;
    command.input = o.input;
    command.drawn = drawn;
    command.svg = o.svg;
    command.logLevelSet = logLevelSet;
    command.logLevel = logLevel;
    return command;
}

}  // namespace roicalc
