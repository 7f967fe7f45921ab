// roicalc's command line: every subcommand and option, parsed into what to run. The tool
// and the explorer page parse with this same code, so that they accept exactly the same
// commands.
#include "commandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exitStatus.h"
#include "message.h"
#include "parameters.h"
#include "quote.h"
#include "values.h"
#include "version.h"

namespace roicalc {
namespace {

constexpr const char* kAbout =
    "Carries a region-of-interest rectangle through one image-pipeline step with "
    "libkeln.pmx.roi.calculator, exactly as the device's library does.";

// Set on the top-level command; the conversions' own help ends with a pointer to it instead of
// repeating it.
constexpr const char* kFooter =
    R"(Values: sizes are WxH, rectangles l,t,r,b (or l t r b), crop regions x,y,w,h, shifts
X,Y, ratios a number (nan and inf are passed to the calculator as they are).

Streams: without a rectangle on the command line, rectangles are read one a line from
stdin (or --input FILE; - is stdin), and one result is written a line, in order. Blank
lines and # comments are skipped. Lines are at most 65536 bytes. A malformed line ends
the run with a message naming its line, after every earlier result was written.

Output: each result as "l t r b", which reads back in as input; with --json, as
{"left":l,"top":t,"right":r,"bottom":b}, and a stream is JSON Lines in and out: members
other than the four edges (an id, a score) are passed through to the output line, and
so is an incoming "rejected" member unless this call is rejected.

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

// The options' texts as typed, converted once the parse is done: a conversion's
// parameters by option (two subcommands that take one option share its text, as only one
// subcommand is parsed), and the options every conversion takes.
struct Options {
    // CLI11 keeps references to these texts from the declaration until the parse. A map leaves its
    // elements in place while others are added; a vector of texts would move them and leave those
    // references dangling.
    std::map<std::string, std::string> values;
    std::map<std::string, bool> flags;
    std::vector<std::string> rects;
    std::string input, svg, logLevel;
    bool json = false;
    bool svgAll = false;
};

const CLI::App* findSubcommand(CLI::App& app, const std::string& name) {
    // An empty filter gives the declared subcommands, parsed or not. Without an argument the same
    // call gives those found by the parse, which is what the code after the parse uses.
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
    auto takesValue = [&](const std::string& word) {
        if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) {
            return false;
        }
        // The subcommand is not known yet, so the options of every subcommand are searched and the
        // first one of that name decides. A name shared by two subcommands must therefore take a
        // value in both or in neither.
        for (const CLI::App* sub : app.get_subcommands({})) {
            for (const CLI::Option* opt : sub->get_options()) {
                if (opt->check_lname(word.substr(2))) {
                    return opt->get_items_expected_max() > 0;
                }
            }
        }
        return false;
    };
    // For "--size 100x100 check 1,2,3,4" the first two words are passed over as an option and its
    // value, and the result is "check --size 100x100 1,2,3,4". Without that step a file named crop
    // after --input would be taken for the subcommand.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            break;
        }
        if (takesValue(args[i])) {
            ++i;
            continue;
        }
        if (findSubcommand(app, args[i]) != nullptr) {
            // Copied before the erase, which would leave a reference to args[i] naming another
            // word. The other words keep their order.
            std::string sub = args[i];
            args.erase(args.begin() + i);
            args.insert(args.begin(), sub);
            break;
        }
    }
    return args;
}

// Whether a word is written as an option: "--name", "-n"; not "-", "--", "-20,10,50,60".
bool looksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-' || word == "--") {
        return false;
    }
    // What follows the dash decides: a digit makes the word a value, a letter an option. So "-inf"
    // counts as an option here, and a caller looking at a value has to ask optionNamed too.
    return std::isalpha(static_cast<unsigned char>(word[1])) != 0 || word[1] == '-';
}

// The option of a subcommand that a word names ("--size", "--size=4x3", "-h"), or nullptr.
const CLI::Option* optionNamed(const CLI::App& sub, const std::string& word) {
    // Without a '=' find gives npos and the whole word is the name. The word must have passed
    // looksLikeOption, so that there is a dash to strip below.
    const std::string name = word.substr(0, word.find('='));
    for (const CLI::Option* opt : sub.get_options()) {
        const bool named = name.rfind("--", 0) == 0 ? opt->check_lname(name.substr(2))
                                                    : opt->check_sname(name.substr(1));
        if (named) {
            return opt;
        }
    }
    return nullptr;
}

// The number of single-letter insertions, deletions and replacements that turn a into b, worked
// out in one row. After round i, row[j] is the distance between the first i letters of a and the
// first j of b. "ration" to "ratio" is 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value at j - 1, which the inner loop has already overwritten
        // in the row by the time it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three ways to get here, in order: drop a letter of a, insert a letter of b, or
            // pair the two letters, which costs 1 when they differ and nothing when they match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string lowered(std::string text) {
    for (char& c : text) {
        // tolower is undefined for a negative value other than EOF, which a plain char can hold
        // for bytes above 127; hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The subcommand's long option nearest to a mistyped one ("--ration": "--ratio"), or "".
std::string nearestOption(const CLI::App& sub, const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    const size_t start = name.find_first_not_of('-');
    // Dashes and case do not count as edits, so "--SIZE" is at distance 0 from "--size". A word of
    // dashes alone gives an empty text, which the length test below keeps from matching.
    const std::string typed = start == std::string::npos ? "" : lowered(name.substr(start));
    std::string best;
    size_t bestDistance = 3;  // further than two edits is another word
    for (const CLI::Option* opt : sub.get_options()) {
        for (const std::string& name : opt->get_lnames()) {
            const size_t d = editDistance(typed, lowered(name));
            // The distance must be less than the name's length, or a short name would be offered
            // for a word that shares no letter with it. On a tie the option declared first stays.
            if (d < bestDistance && d < name.size()) {
                best = "--" + name;
                bestDistance = d;
            }
        }
    }
    return best;
}

// "check, zoom, scale or crop"
std::string subcommandList(CLI::App& app) {
    std::string list;
    const auto subs = app.get_subcommands({});
    for (size_t i = 0; i < subs.size(); ++i) {
        // The subcommands come in the order of their declaration, replay last, so the full list
        // ends in "crop or replay". A list of one gets no separator.
        list += (i == 0 ? "" : i + 1 == subs.size() ? " or " : ", ") + subs[i]->get_name();
    }
    return list;
}

// One parse of roicalc's arguments: the subcommands and options declared, the words
// parsed into their texts, and the texts converted into the command.
class CommandParser {
public:
    // declare() runs in the body, once the members exist, because it binds CLI11 to o_ and
    // replayed_ inside this object. The caller's string is held by reference and must outlive the
    // parser.
    explicit CommandParser(std::string& messages) : messages_(messages) { declare(); }

    Command parse(const std::vector<std::string>& arguments);

private:
    void declare();
    void declareParameter(CLI::App* sub, const Parameter& p);
    void declareCommon(CLI::App* sub);
    void declareReplay();
    // The words parsed into the options' texts; a finished command when there is no more
    // to do (help, version, a mistake).
    std::optional<Finished> parseWords(const std::vector<std::string>& arguments);
    // What CLI11 would misreport, said first: --version wherever it stands, an unknown
    // option named with the nearest real one, an option's value that is an option itself.
    std::optional<Finished> checkWords(const std::vector<std::string>& args);
    Command replayCommand();
    Command conversionCommand(const CLI::App* sub, Conversion conversion);

    // What the parse has to say, as roicalc says it: "roicalc: ..." a line.
    void fail(const std::string& message) { messages_ += messageLine(message); }
    Finished usageError(const CLI::ParseError& e);
    // The text is empty because what went wrong is already in messages_; call fail() or
    // usageError() first, or the run ends without a word.
    Finished trouble() { return Finished{kTrouble, {}}; }
    // Help and version: their text, for the caller to write (and check the write of).
    Finished shown(const CLI::Error& e);

    // Parses one option's text with its parser; reports and returns false on a mistake.
    template <class T, class Parser>
    bool convert(const char* option, const std::string& text, Parser parse, T& out) {
        // The parsers used here leave out as it was when they fail.
        const std::string error = parse(text, out);
        if (!error.empty()) {
            fail(std::string(option) + ": " + error);
            return false;
        }
        return true;
    }

    std::string& messages_;
    CLI::App app_{kAbout, "roicalc"};
    Options o_;
    // Tells parse which conversion a parsed subcommand stands for. replay is not in it, and that
    // is how parse recognises it.
    std::vector<std::pair<const CLI::App*, Conversion>> conversions_;
    CLI::App* replay_ = nullptr;
    ReplayCommand replayed_;
};

void CommandParser::declareParameter(CLI::App* sub, const Parameter& p) {
    if (p.kind == ParameterKind::Flag) {
        // The default's own name comes first; only the flag changes it.
        CLI::Option* opposite =
            p.opposite != nullptr ? sub->add_flag(p.opposite, p.oppositeHelp) : nullptr;
        CLI::Option* flag = sub->add_flag(p.option, o_.flags[p.option], p.help);
        // Giving both --into and --out becomes a usage error, so neither quietly wins over the
        // other.
        if (opposite != nullptr) {
            opposite->excludes(flag);
        }
        return;
    }
    std::string& text = o_.values[p.option];
    // Set before capture_default_str, which copies the text held at that moment into the help.
    // This copy is for show: when the option is not given, readRequest takes the default from the
    // row itself.
    text = p.defaultText;
    CLI::Option* option = sub->add_option(p.option, text, p.help)->type_name(p.valueName);
    if (p.presence == Presence::Required) {
        // A missing option thus ends the parse with CLI11's error, before readRequest comes to
        // look for it.
        option->required();
    }
    if (p.presence == Presence::Defaulted) {
        option->capture_default_str();
    }
}

void CommandParser::declareCommon(CLI::App* sub) {
    // The positional and --rect fill the same list, kept as typed. conversionCommand converts the
    // texts after the parse, so that a bad one is reported by its place in the list.
    sub->add_option("rect,--rect", o_.rects,
                    "the rectangles, one result each; without any, rectangles are read one a "
                    "line (a stream)")
        ->type_name("l,t,r,b");
    sub->add_flag("--json", o_.json, "JSON output; a stream is JSON Lines in and out");
    sub->add_option("--input", o_.input, "read the stream from FILE instead of stdin (- is stdin)")
        ->type_name("FILE");
    sub->add_option("--svg", o_.svg,
                    "draw the conversion of the rectangles as SVG into FILE (- for stdout, "
                    "after the results)")
        ->type_name("FILE");
    sub->add_flag("--svg-all", o_.svgAll,
                  "with --svg: draw every rectangle, past the first 50 as numbered boxes only");
    // Bound as text, not as a number, so that parseInt32 judges it and words the mistake as for
    // other integers.
    sub->add_option("--log-level", o_.logLevel,
                    "camera log level for the calculator; its lines appear on stderr (debug "
                    "lines at 2 or less)")
        ->type_name("N");
    sub->footer("Run roicalc --help for the value forms, streams, output and exit statuses.");
}

void CommandParser::declare() {
    app_.footer(kFooter);
    // CLI11 ends the version with a line break of its own, so the last character of the text is
    // dropped. checkWords returns the text whole, as it does not go through CLI11.
    app_.set_version_flag("--version", versionText().substr(0, versionText().size() - 1));
    // Exactly one subcommand has to be found or the parse throws; parse() relies on this when it
    // takes the front of the list.
    app_.require_subcommand(1);
    app_.get_formatter()->column_width(32);

    struct Subcommand {
        Conversion conversion;
        const char* description;
    };
    const Subcommand subcommands[] = {
        {Conversion::Check, "clamp a rectangle to an image, or zero it"},
        {Conversion::Zoom, "zoom about the image centre"},
        {Conversion::Scale, "cover scaling from --src to --target"},
        {Conversion::Crop, "scale, crop and scale, into or out of a crop"},
    };
    // The order of this table and of the rows is the order in which the help shows the subcommands
    // and their options.
    for (const Subcommand& s : subcommands) {
        CLI::App* sub = app_.add_subcommand(commandName(s.conversion), s.description);
        conversions_.emplace_back(sub, s.conversion);
        for (const Parameter* p : parametersOf(s.conversion)) {
            declareParameter(sub, *p);
        }
        declareCommon(sub);
    }

    declareReplay();
}

void CommandParser::declareReplay() {
    replay_ = app_.add_subcommand("replay",
                                  "check a device's camera log against this build, call by call");
    // CLI11 writes straight into the command that replayCommand hands back. The defaults named in
    // the help texts below (30 blocks, 16GiB) are words only: the values come from ReplayOptions
    // and must be kept in step with them.
    ReplayOptions& options = replayed_.options;
    replay_
        ->add_option("log", replayed_.logs, "logcat output, any -v form (stdin without one, or -)")
        ->type_name("FILE");
    replay_->add_flag("--json", options.json,
                      "one JSON object a call as it ends, then a summary object");
    replay_
        ->add_option("--svg-dir", options.svgDir,
                     "draw each inconsistent call, with the logged and the expected result")
        ->type_name("DIR");
    replay_->add_flag("--all", options.all, "with --svg-dir: draw every call");
    replay_
        ->add_option("--max-blocks", options.maxBlocks,
                     "show at most N calls' blocks (the rest are counted); default 30")
        ->type_name("N");
    // A count of 0 or above 4096 is refused during the parse. Without the option, jobs keeps the
    // value ReplayOptions starts with.
    replay_
        ->add_option("--jobs", options.jobs,
                     "replay N logs at once, each log's output kept together and in order; "
                     "default one for each core (1: one after another; stdin or a pipe among "
                     "the logs: one after another)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u));
    // With false, the units count in 1024s however they are spelled: 4GB and 4GiB both become
    // 4294967296 bytes. The empty description keeps the validator's own text out of the help.
    replay_
        ->add_option("--max-expanded", options.maxExpanded,
                     "read at most SIZE bytes out of one input's archives and compressed "
                     "streams, every layer counted (a member past it is refused, and the "
                     "input's members after it); default 16GiB")
        ->transform(CLI::AsSizeValue(false).description(""))
        ->type_name("SIZE");
    replay_
        ->add_option("--page", options.page,
                     "the explorer page (index.html): a link to each inconsistent call in it")
        ->type_name("PATH");
    replay_->footer(kReplayFooter);
}

Finished CommandParser::shown(const CLI::Error& e) {
    std::ostringstream text;
    // exit() writes to one of two streams depending on the kind of outcome; both are the same
    // buffer here, so the text is caught either way and nothing is printed yet.
    const int status = app_.exit(e, text, text);
    return Finished{status, text.str()};
}

// CLI11's own messages, said as roicalc says everything.
Finished CommandParser::usageError(const CLI::ParseError& e) {
    std::string message = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        std::vector<std::string> extra;
        // The words left over are held by the subcommand that was reading them. When it has none,
        // or no subcommand was parsed, the top-level command is asked.
        for (const CLI::App* sub : app_.get_subcommands()) {
            extra = sub->remaining();
        }
        if (extra.empty()) {
            extra = app_.remaining();
        }
        message = "unexpected argument";
        message += extra.size() > 1 ? "s:" : ":";
        for (const std::string& word : extra) {
            message += " " + displayName(word);
        }
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr &&
               app_.get_subcommands().empty()) {
        // CLI11 uses the same error for a missing option. It means the subcommand itself only
        // while none has been parsed; otherwise the message is kept and goes through the branch
        // below.
        message = "a subcommand is required: " + subcommandList(app_);
    } else if (!message.empty()) {
        // The message follows "roicalc: ", so it starts in lower case. One that starts with an
        // option's dashes is unchanged by this.
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        // CLI11 repeats what it was given: no control byte of it reaches the terminal.
        if (displayName(message, SIZE_MAX) != message) {
            message = quote(message, 200);
        }
    }
    // Carries its own trailing space, so the hint reads "Run roicalc crop --help" with a
    // subcommand and "Run roicalc --help" without one.
    const std::string sub =
        app_.get_subcommands().empty() ? "" : app_.get_subcommands().front()->get_name() + " ";
    fail(message);
    messages_ += "Run roicalc " + sub + "--help for more information.\n";
    return trouble();
}

std::optional<Finished> CommandParser::parseWords(const std::vector<std::string>& arguments) {
    // Comes before the other steps: they take args[0] to be the subcommand if one was given.
    std::vector<std::string> args = subcommandFirst(app_, arguments);
    // --help answers wherever it stands, whatever else the words hold: the help of the
    // subcommand named, or roicalc's own.
    const auto end = std::find(args.begin(), args.end(), "--");
    if (std::find_if(args.begin(), end, [](const std::string& word) {
            return word == "--help" || word == "-h";
        }) != end) {
        const bool named = !args.empty() && findSubcommand(app_, args[0]) != nullptr;
        // The other words are dropped, so a missing or malformed option cannot get in before the
        // help: "--src bad --help crop" becomes "crop --help". The iterator end pointed into the
        // old list and must not be used after this.
        args = named ? std::vector<std::string>{args[0], "--help"}
                     : std::vector<std::string>{"--help"};
    }
    // An empty first word is allowed here: its character at index 0 is the terminating zero, so it
    // is reported as an unknown subcommand. A word that starts with a dash is left to the later
    // steps.
    if (!args.empty() && args[0][0] != '-' && findSubcommand(app_, args[0]) == nullptr) {
        fail("unknown subcommand " + quote(args[0]) + " (expected " + subcommandList(app_) + ")");
        messages_ += "Run roicalc --help for more information.\n";
        return trouble();
    }
    if (std::optional<Finished> finished = checkWords(args)) {
        return finished;
    }
    // Help and version reach us as exceptions that derive from ParseError, so their handlers must
    // stand before the one for ParseError, or asking for help would be reported as a usage
    // mistake.
    try {
        // CLI11's parse of a vector takes the words from the back, so the list is handed over in
        // reverse.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app_.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return shown(e);
    } catch (const CLI::CallForAllHelp& e) {
        return shown(e);
    } catch (const CLI::CallForVersion& e) {
        return shown(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e);
    }
    return std::nullopt;
}

std::optional<Finished> CommandParser::checkWords(const std::vector<std::string>& args) {
    const CLI::App* sub = args.empty() ? nullptr : findSubcommand(app_, args[0]);
    // This pass looks at each word up to "--" without asking what it belongs to, so "--svg
    // --version" shows the version as well.
    for (size_t i = sub != nullptr ? 1 : 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--version") {
            return Finished{kDone, versionText()};
        }
    }
    if (sub == nullptr) {
        return std::nullopt;  // CLI11 says what is missing
    }
    const auto usage = [&](const std::string& message) {
        fail(message);
        messages_ += "Run roicalc " + sub->get_name() + " --help for more information.\n";
        return trouble();
    };
    for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        const std::string& word = args[i];
        if (!looksLikeOption(word)) {
            continue;
        }
        const CLI::Option* option = optionNamed(*sub, word);
        if (option == nullptr) {
            const std::string nearest = nearestOption(*sub, word);
            // Cut at the '=', so that the message names the option without the value typed with
            // it: "--raito=2" is reported as --raito, and --ratio, two edits away, is offered.
            const std::string name = displayName(word.substr(0, word.find('=')));
            return usage("unknown option " + name +
                         (nearest.empty() ? "" : "; did you mean " + nearest + "?"));
        }
        // Nothing to look at in the next word: a flag takes none, "--size=4x3" brings its value
        // along, and for an option at the end CLI11 reports the missing value.
        if (option->get_items_expected_max() == 0 || word.find('=') != std::string::npos ||
            i + 1 == args.size()) {
            continue;
        }
        // The index moves past the value, so the next round does not judge it as an option of its
        // own.
        const std::string& value = args[++i];
        // Both tests are needed. "--size --ratio" is caught as a forgotten value, while "--ratio
        // -inf" passes, as no option has that name.
        if (looksLikeOption(value) && optionNamed(*sub, value) != nullptr) {
            return usage(word + ": expected " + option->get_type_name() + ", got the option " +
                         value);
        }
    }
    return std::nullopt;
}

Command CommandParser::replayCommand() {
    // The count tells an option given with an empty value from one not given, which leaves the
    // path empty too and is fine.
    if (replay_->count("--page") > 0 && replayed_.options.page.empty()) {
        fail("--page: expected the page's path, got nothing");
        return trouble();
    }
    if (replay_->count("--svg-dir") > 0 && replayed_.options.svgDir.empty()) {
        fail("--svg-dir: expected a folder, got nothing");
        return trouble();
    }
    // An empty name is a mistake, but an empty list is not: it means the log comes from stdin.
    for (const std::string& log : replayed_.logs) {
        if (log.empty()) {
            fail("replay: expected a file name (- for stdin), got nothing");
            return trouble();
        }
    }
    return replayed_;
}

Command CommandParser::conversionCommand(const CLI::App* sub, Conversion conversion) {
    ConversionCommand command;
    Request& req = command.request;
    req.conversion = conversion;
    const std::string error = readRequest(
        conversion,
        [&](const Parameter& p) {
            // The count is asked of the subcommand that was parsed, since the stored text alone
            // cannot tell a typed value from the default put there by declareParameter. A null
            // pointer lets readRequest choose between the default and an error.
            return sub->count(p.option) > 0 ? &o_.values[p.option] : nullptr;
        },
        [&](const Parameter& p) { return o_.flags[p.option]; },
        [](const Parameter& p) { return p.option; }, req);
    // From here on ok guards the checks, so the first mistake is the one reported and the
    // half-filled command is dropped at the end.
    bool ok = error.empty();
    if (!ok) {
        fail(error);
    }
    if (ok && sub->count("--log-level") > 0) {
        // The starting value does not get out: convert replaces it, or fails and the command is
        // given up.
        int32_t level = 3;
        ok = convert("--log-level", o_.logLevel, parseInt32, level);
        command.logLevel = level;
    }
    for (size_t i = 0; ok && i < o_.rects.size(); ++i) {
        __tagKelnRect rect{};
        // A lone rectangle is named "rect" in a message; among several the number counts from 1,
        // so the second one is "rect 2".
        const std::string name = o_.rects.size() == 1 ? "rect" : "rect " + std::to_string(i + 1);
        ok = convert(name.c_str(), o_.rects[i], parseRect, rect);
        command.rects.push_back(rect);
    }
    // Left unset when the option was not given, so that the checks below can tell this from an
    // empty file name.
    if (sub->count("--input") > 0) {
        command.input = o_.input;
    }
    if (sub->count("--svg") > 0) {
        // - is stdout, as for --input it is stdin: the picture follows the results.
        command.svg = o_.svg == "-" ? "/dev/stdout" : o_.svg;
    }
    command.json = o_.json;
    command.svgAll = o_.svgAll;
    // This and the checks after it concern options that parse well one by one but do not go
    // together, or that were given an empty name.
    if (ok && command.svgAll && !command.svg) {
        fail("--svg-all draws with --svg: give the picture's file");
        ok = false;
    }
    if (ok && command.input && command.input->empty()) {
        fail("--input: expected a file name (- for stdin), got nothing");
        ok = false;
    }
    if (ok && command.svg && command.svg->empty()) {
        fail("--svg: expected a file name, got nothing");
        ok = false;
    }
    // A stream is not drawn, so a picture needs at least one rectangle among the arguments.
    if (ok && command.svg && command.rects.empty()) {
        fail("--svg draws the rectangles given on the command line: give them there");
        ok = false;
    }
    // Two sources of rectangles would leave it open which to run. With neither, the command stands
    // and the stream is read from stdin.
    if (ok && !command.rects.empty() && command.input) {
        fail("give a rectangle or --input, not both");
        ok = false;
    }
    if (!ok) {
        return trouble();
    }
    return command;
}

Command CommandParser::parse(const std::vector<std::string>& arguments) {
    if (std::optional<Finished> finished = parseWords(arguments)) {
        return *finished;
    }
    // A parse that succeeded has found exactly one subcommand, so front() exists; parseWords
    // returned a finished command in the other cases.
    const CLI::App* sub = app_.get_subcommands().front();
    for (const auto& [declared, conversion] : conversions_) {
        if (sub == declared) {
            return conversionCommand(sub, conversion);
        }
    }
    // What is not in conversions_ is taken to be replay. A further subcommand that is not a
    // conversion needs a branch of its own before this line.
    return replayCommand();
}

}  // namespace

Command parseCommand(const std::vector<std::string>& arguments, std::string& messages) {
    // A new parser for each call, so that texts and flags of one command do not carry over into
    // the next. Messages are appended to the caller's string, which is not cleared here.
    CommandParser parser(messages);
    return parser.parse(arguments);
}

}  // namespace roicalc
