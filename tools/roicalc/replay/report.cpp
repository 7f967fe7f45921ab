#include "report.h"

#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "jsonWriter.h"
#include "lineReader.h"
#include "message.h"
#include "printedFloat.h"
#include "quote.h"
#include "roiRect.h"
#include "stages.h"
#include "svg.h"
#include "targetFile.h"
#include "verify.h"
#include "version.h"

namespace roicalc {
namespace {

// Text percent-encoded for a URL: unreserved characters, and those in keep, stay.
std::string percentEncoded(std::string_view text, std::string_view keep) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // The byte must be unsigned: a char above 0x7f may be negative, and its shifted value
        // would then index outside kDigits. A space (0x20) becomes "%20", and a multi-byte
        // character is encoded byte by byte.
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' ||
            keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
    }
    return out;
}

// The explorer page opened at a request: file://PAGE#ARGUMENTS, the page's absolute path
// and the arguments as typed after "roicalc", both percent-encoded, so that no path can
// break the link or the line it stands in.
std::string pageLink(const std::string& page, const std::string& command) {
    std::string path = page;
    // A browser resolves a file link only from an absolute path, so a relative one is joined to
    // the working directory. If getcwd fails, the path stays as given.
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            path = std::string(cwd) + "/" + path;
        }
    }
    // Drops the first word. With no space in the command, find returns npos, adding 1 wraps to 0,
    // and the whole command is kept. An "&" among the arguments is encoded as "%26", so it cannot
    // be taken for the start of "&build=" or "&version=".
    const std::string arguments = command.substr(command.find(' ') + 1);
    // The build that made the link, for the page to tell whether it computes alike.
    return "file://" + percentEncoded(path, "/") + "#" + percentEncoded(arguments, ",") +
           "&build=" + libraryBuild() + "&version=" + roicalcVersion();
}

// The name of a line kind in a report: the part of the call it shows.
const char* kindName(LineKind k) {
    // Several kinds share a name on purpose of the digest key: CropIntoBase and CropOutRegion both
    // give "crop first step", so calls of the two crop directions are counted together. The name
    // also goes out as "line_kind" in the JSON.
    switch (k) {
        case LineKind::ZoomOrigin:
        case LineKind::ScaleOrigin:
        case LineKind::CropOrigin:
            return "origin";
        case LineKind::ZoomResult:
            return "afterZoom";
        case LineKind::ScaleFit:
            return "cover scale offsets";
        case LineKind::ScaleResult:
            return "afterScale";
        case LineKind::CropRejected:
            return "parameter check";
        case LineKind::CropParams:
            return "crop parameters";
        case LineKind::CropIntoBase:
        case LineKind::CropOutRegion:
            return "crop first step";
        case LineKind::CropIntoDst:
        case LineKind::CropOutDst:
            return "crop last step";
        case LineKind::CropResult:
            return "afterCrop";
    }
    return "";
}

// Where in a crop chain its line `index` stands: the steps are the first scaling, the
// move by the crop origin and shift, the last scaling, and the final clamp.
std::string cropStep(const std::vector<LineKind>& kinds, size_t index, const Request& request) {
    const bool into = request.into;
    // A first step between equal sizes is skipped, and writes nothing.
    bool firstDone = into ? request.src == request.base
                          : request.src == _tagKelnSize{request.crop.width, request.crop.height};
    // The line at index is included, but only the two kinds that close the first step set the
    // flag, so a scale line never marks itself as past it.
    for (size_t i = 0; i < kinds.size() && i <= index; ++i) {
        if (kinds[i] == LineKind::CropIntoBase || kinds[i] == LineKind::CropOutRegion) {
            firstDone = true;
        }
    }
    // The difference can lie one past the logged lines, when this build writes a line that the log
    // does not hold. This check has to come before kinds[index] is read.
    if (index >= kinds.size()) {
        return "after its last line";
    }
    const LineKind k = kinds[index];
    const char* first =
        into ? "the first step (to the crop base)" : "the first step (to the crop region's size)";
    const char* last = into ? "the last step (the crop region to the output)"
                            : "the last step (the crop base to the full image)";
    switch (k) {
        case LineKind::CropOrigin:
        case LineKind::CropParams:
        case LineKind::CropRejected:
            return "the parameters";
        case LineKind::CropIntoBase:
        case LineKind::CropOutRegion:
            return first;
        case LineKind::CropIntoDst:
        case LineKind::CropOutDst:
            return last;
        case LineKind::CropResult: {
            // Where no last step's line stands before it, no scaling followed the move: the
            // result is the moved rectangle, clamped.
            bool lastStep = false;
            for (size_t i = 0; i < index; ++i) {
                lastStep = lastStep || kinds[i] == LineKind::CropIntoDst ||
                           kinds[i] == LineKind::CropOutDst;
            }
            return lastStep ? "the final clamp"
                            : "the move by the crop origin and shift (no scaling follows), or the "
                              "final clamp";
        }
        // A scaling logs its input first. After the first step that input is the rectangle already
        // moved, so a difference here comes from the move and not from the scaling that follows.
        case LineKind::ScaleOrigin:
            return firstDone ? "the move by the crop origin and shift (the last step's input)"
                             : first;
        // The scaling's other lines belong to whichever step is under way: the first until its
        // closing line has been seen, the last after that.
        default:
            return firstDone ? last : first;
    }
}

// The common causes of a first difference in a line of this kind, in a line.
const char* reading(LineKind k, bool cropMove) {
    // The move is tested before the kind because it has no line of its own: it shows up in a
    // ScaleOrigin or CropResult line, whose usual reading would point to the wrong cause.
    if (cropMove) {
        return "the move: the rounding of halves, or the shift added in another order or precision";
    }
    switch (k) {
        case LineKind::ScaleFit:
            return "offsets first: a fused multiply-add, or another rounding of ratio * size";
        case LineKind::ZoomResult:
        case LineKind::ScaleResult:
        case LineKind::CropResult:
        case LineKind::CropIntoBase:
        case LineKind::CropIntoDst:
        case LineKind::CropOutRegion:
        case LineKind::CropOutDst:
            return "results only: the rounding of halves, or the clamp";
        default:
            return "the call's own parameters read differently";
    }
}

}  // namespace

// Touches the per-status counters only; add raises the total itself and calls this once on either
// of its paths. That keeps the six counters summing to counts_.calls, which the summary and
// noteOutcome build on.
void Reporter::count(Status status) {
    switch (status) {
        case Status::Consistent:
            ++counts_.consistent;
            break;
        case Status::Inconsistent:
            ++counts_.inconsistent;
            break;
        case Status::Undecided:
            ++counts_.undecided;
            break;
        case Status::Ambiguous:
            ++counts_.ambiguous;
            break;
        case Status::Incomplete:
            ++counts_.incomplete;
            break;
        case Status::Rejected:
            ++counts_.rejected;
            break;
    }
}

void Reporter::add(const std::string& file, const Call& call, const Verdict& v) {
    ++counts_.calls;
    if (v.status == Status::Incomplete && atCaptureEnds(v.cut)) {
        ++counts_.incompleteAtEnds;
    }
    if (v.status == Status::Rejected || v.status == Status::Incomplete) {
        count(v.status);
        report(file, call, v.status, &v);
        if (!options_.svgDir.empty() && options_.all) {
            picture(file, call, v.status, nullptr);
        }
        return;
    }
    if (v.status == Status::Inconsistent && v.request) {
        const size_t d = v.difference;
        const bool move =
            call.method == Conversion::Crop && d < call.kinds.size() &&
            (call.kinds[d] == LineKind::ScaleOrigin || call.kinds[d] == LineKind::CropResult) &&
            cropStep(call.kinds, d, *v.request).rfind("the move", 0) == 0;
        const std::string kind = d < call.kinds.size() ? kindName(call.kinds[d]) : "(no line)";
        const std::pair<std::string, std::string> key{commandName(call.method),
                                                      move ? "crop move" : kind};
        ++counts_.digest[key];
        counts_.readings[key] =
            reading(d < call.kinds.size() ? call.kinds[d] : LineKind::CropResult, move);
    }
    count(v.status);
    report(file, call, v.status, &v);
    if (!options_.svgDir.empty() && (options_.all || v.status == Status::Inconsistent)) {
        picture(file, call, v.status, &v);
    }
}

void Reporter::report(const std::string& file, const Call& call, Status status, const Verdict* v) {
    // Tells whether the verdict holds a request that was compared with the log. The code under
    // this flag, differing included, dereferences v and its request without testing them again.
    const bool verified = v != nullptr && v->request.has_value() &&
                          (status == Status::Consistent || status == Status::Inconsistent ||
                           status == Status::Undecided || status == Status::Ambiguous);
    auto differing = [&](bool expected) -> std::string {
        const std::vector<std::string>& lines = expected ? v->expected : call.messages;
        // Either list may be the shorter one. If the log has 5 lines and this build writes 6, the
        // difference is at 5: the logged side reads "(no line)" and the expected side shows the
        // sixth line.
        return v->difference < lines.size() ? std::string(comparable(lines[v->difference]))
                                            : std::string("(no line)");
    };
    if (!options_.json) {
        // In text mode consistent, incomplete and rejected calls write nothing here; they appear
        // only in the closing totals. JSON mode writes an object for them too.
        if (status == Status::Inconsistent || status == Status::Undecided ||
            status == Status::Ambiguous) {
            block(file, call, status, v);
        }
        return;
    }
    JsonWriter json;
    json.beginObject().text("file", file);
    json.key("line").number(static_cast<int64_t>(call.firstLine));
    json.key("method").string(commandName(call.method));
    json.key("status").string(statusName(status));
    // A negative id means the log line did not give one, and goes out as null, so that readers do
    // not take it for a real process or thread.
    call.pid < 0 ? json.key("pid").null() : json.key("pid").number(call.pid);
    call.tid < 0 ? json.key("tid").null() : json.key("tid").number(call.tid);
    // What the log holds as the call's result, where it holds the call's last line.
    LibraryLine last;
    // The empty test guards both back() calls, as messages runs parallel to kinds. A call cut
    // before its closing line gets no "logged" key at all.
    if (!call.kinds.empty() && endsCall(call.method, call.kinds.back()) &&
        readLibraryLine(call.messages.back(), last) && last.intCount >= 4) {
        // The result rectangle is the last four integers of the line: with 8 integers it starts at
        // index 4, after the earlier ones.
        const __tagKelnRect r = last.rectAt(last.intCount - 4);
        json.key("logged").beginArray().number(r.left).number(r.top).number(r.right);
        json.number(r.bottom).endArray();
    }
    if (verified) {
        json.key("request").string(v->request->commandLine(v->rect));
        json.key("search").string(v->partial ? "partial" : "exhaustive");
        if (!v->reason.empty()) {
            json.key("reason").string(v->reason);
        }
        if (status == Status::Inconsistent) {
            json.key("difference").beginObject().text("logged", differing(false));
            json.text("expected", differing(true));
            // When the log ran out of lines there is no kind to name, so the key is left out; for
            // a crop, "step" still says "after its last line".
            if (v->difference < call.kinds.size()) {
                json.key("line_kind").string(kindName(call.kinds[v->difference]));
            }
            if (call.method == Conversion::Crop) {
                json.key("step").string(cropStep(call.kinds, v->difference, *v->request));
            }
            json.endObject();
            if (!options_.page.empty()) {
                json.key("page").string(pageLink(options_.page, v->request->commandLine(v->rect)));
            }
        }
    } else if (v != nullptr && !v->reason.empty()) {
        json.key("reason").string(v->reason);  // where an incomplete call was cut
    }
    if (options_.lines) {
        // Without a compared request v is passed as null, which makes linesOf leave out the
        // expected lines.
        linesOf(json, call, verified ? v : nullptr, status);
    }
    // One object to a line, so a reader can take the output line by line while a live log is still
    // being replayed.
    out_.append(json.endObject().str() + "\n");
}

// The page's view of a call: its lines as logged and as this build writes them (the
// messages whole: what is compared starts at the method), with the first that differs.
void Reporter::linesOf(JsonWriter& json, const Call& call, const Verdict* v, Status status) {
    // The two arrays are parallel: the entry at i in "line_numbers" tells where in the log the
    // message at i in "lines" stood.
    json.key("lines").beginArray();
    for (const std::string& message : call.messages) {
        json.string(message);
    }
    json.endArray().key("line_numbers").beginArray();
    for (const uint64_t number : call.lineNumbers) {
        json.number(static_cast<int64_t>(number));
    }
    json.endArray();
    if (v != nullptr) {
        json.key("expected").beginArray();
        for (const std::string& message : v->expected) {
            json.string(message);
        }
        json.endArray();
        if (status == Status::Inconsistent) {
            // A zero-based index into both "lines" and "expected". It can equal the length of the
            // shorter array, so a reader has to check it against each before use.
            json.key("differs_at").number(static_cast<int64_t>(v->difference));
        }
    }
}

void Reporter::block(const std::string& file, const Call& call, Status status, const Verdict* v) {
    // The limit holds within this reporter. With a limit of 30, the 31st block only raises
    // blocksLeft, and the summary reports it as not shown. The test comes before the text is
    // built, so calls over the limit cost little.
    if (counts_.blocksShown >= options_.maxBlocks) {
        ++counts_.blocksLeft;
        return;
    }
    ++counts_.blocksShown;
    std::string text = displayName(file) + ":" + std::to_string(call.firstLine) + ": " +
                       commandName(call.method) + ": " + statusName(status) + "\n";
    if (v != nullptr && v->request) {
        const std::string command = v->request->commandLine(v->rect);
        text += "  " + command + "\n";
        if (!v->reason.empty()) {
            text += "  why:      " + v->reason + "\n";
        }
        if (status == Status::Inconsistent) {
            auto differing = [&](bool expected) -> std::string {
                const std::vector<std::string>& lines = expected ? v->expected : call.messages;
                return v->difference < lines.size() ? std::string(comparable(lines[v->difference]))
                                                    : std::string("(no line)");
            };
            if (call.method == Conversion::Crop) {
                text += "  step:     " + cropStep(call.kinds, v->difference, *v->request) + "\n";
            }
            text += "  logged:   " + displayName(differing(false), LineReader::kMaxLine) + "\n";
            text += "  expected: " + differing(true) + "\n";
        }
        // Here undecided and ambiguous calls get a link as well, unlike in the JSON, where only
        // inconsistent ones do.
        if (!options_.page.empty()) {
            text += "  page:     " + pageLink(options_.page, command) + "\n";
        }
    } else {
        text += "  no float prints as the logged value\n";
    }
    // A replay on a worker thread hands its blocks over instead of printing them, as the limit
    // across all logs is applied later and in log order. The block was already counted as shown
    // above; absorb corrects that for those dropped afterwards.
    if (blocks_) {
        blocks_(text);
        return;
    }
    out_.append(text);
}

void Reporter::picture(const std::string& file, const Call& call, Status status, const Verdict* v) {
    // The request that reproduces the call or comes closest; for a call the log holds
    // only part of, the one its lines name, at the nearest floats.
    std::optional<Request> request;
    __tagKelnRect in{};
    if (v != nullptr && v->request) {
        request = v->request;
        in = v->rect;
    } else if (const std::optional<Rebuilt> rebuilt = rebuild(call)) {
        float nearest[2] = {0.0f, 0.0f};
        bool read = true;
        for (int i = 0; i < rebuilt->floats; ++i) {
            PrintedFloat value;
            read = read && readPrinted(rebuilt->floatTexts[i], value);
            nearest[i] = value.nearest;
        }
        if (read) {
            request = withFloats(rebuilt->shapes[0], call.method, nearest);
            in = rebuilt->rect;
        }
    }
    std::string svg;
    if (request) {
        Picture p = pictureOf(*request, in, traceCall(*request, in));
        markLogged(p, *request, in, call.messages);
        if (status != Status::Consistent && status != Status::Inconsistent) {
            p.heading += std::string(": ") + statusName(status) + " in the log";
        }
        svg = renderSvg(p);
    } else {
        // Too little of the call to run it again: its lines as logged.
        svg = renderLoggedLines(
            std::string(methodName(call.method)) + ": " + statusName(status) + " in the log",
            call.messages);
    }
    const std::string path = options_.svgDir + "/" + pictureName(file, call);
    const std::string error = writeFile(path, svg);
    if (!error.empty()) {
        // Said, and the run goes on: the other calls' verdicts and pictures still count.
        say("cannot write " + displayName(path) + ": " + error);
        ++counts_.picturesUnwritten;
    }
}

std::string Reporter::pictureName(const std::string& file, const Call& call) {
    // The log's file name; a member of an archive adds its path within it ("bundle.tar!
    // logs/camera.log": "bundle.tar!logs_camera.log").
    const size_t bang = std::min(file.find('!'), file.size());
    const size_t slash = file.rfind('/', bang == file.size() ? std::string::npos : bang);
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    std::replace(base.begin(), base.end(), '/', '_');
    if (files_ > 1) {
        base = std::to_string(fileIndex_) + "-" + base;  // two logs may share a name
    }
    // No control byte of a member's name reaches a file name: each as %XX.
    std::string name;
    for (const char c : base) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            name += '%';
            name += kHex[u >> 4];
            name += kHex[u & 15];
        } else {
            name += c;
        }
    }
    const std::string tail = "-" + std::to_string(call.firstLine) + "-" + commandName(call.method);
    // Room in a folder's longest name for a number and ".svg": a longer name keeps its head
    // (cut where no UTF-8 character is split) and a digest of the whole (FNV-1a), the same
    // for the same log in every run.
    constexpr size_t kLongest = NAME_MAX - std::char_traits<char>::length("-4294967295.svg");
    if (name.size() + tail.size() > kLongest) {
        uint64_t digest = 0xcbf29ce484222325u;
        for (const char c : name) {
            digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        }
        char hex[18];
        std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(digest));
        size_t keep = kLongest - tail.size() - (sizeof hex - 1);
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) {
            --keep;
        }
        name = name.substr(0, keep) + hex;
    }
    name += tail;
    // Two calls may still meet on one name (two members of one name, or "a/b.log" and
    // "a_b.log"): the later ones are numbered.
    std::string unique = name;
    for (unsigned n = 2; !picturesNamed_.insert(unique).second; ++n) {
        unique = name + "-" + std::to_string(n);
    }
    return unique + ".svg";
}

void Reporter::absorb(const Reporter& part, uint64_t blocksNotShown) {
    const Counts& p = part.counts_;
    Counts& c = counts_;
    c.calls += p.calls;
    c.consistent += p.consistent;
    c.inconsistent += p.inconsistent;
    c.undecided += p.undecided;
    c.ambiguous += p.ambiguous;
    c.incomplete += p.incomplete;
    c.rejected += p.rejected;
    c.incompleteAtEnds += p.incompleteAtEnds;
    c.blocksShown += p.blocksShown - blocksNotShown;
    c.blocksLeft += p.blocksLeft + blocksNotShown;
    c.picturesUnwritten += p.picturesUnwritten;
    for (const auto& [key, count] : p.digest) {
        c.digest[key] += count;
    }
    for (const auto& [key, reading] : p.readings) {
        c.readings[key] = reading;  // a key's reading is the same in every log
    }
}

std::string Reporter::summaryJson(const LogTally& tally) const {
    const Counts& c = counts_;
    JsonWriter json;
    json.beginObject().key("summary").beginObject();
    const std::pair<const char*, uint64_t> counts[] = {{"calls", c.calls},
                                                       {"consistent", c.consistent},
                                                       {"inconsistent", c.inconsistent},
                                                       {"undecided", c.undecided},
                                                       {"ambiguous", c.ambiguous},
                                                       {"incomplete", c.incomplete},
                                                       {"rejected", c.rejected},
                                                       {"incomplete_at_ends", c.incompleteAtEnds},
                                                       {"skipped_lines", tally.skipped},
                                                       {"duplicate_lines", tally.duplicates},
                                                       {"cut_short", tally.cutShort}};
    for (const auto& [name, count] : counts) {
        json.key(name).number(static_cast<int64_t>(count));
    }
    json.key("digest").beginArray();
    for (const auto& [key, count] : c.digest) {
        json.beginObject().key("method").string(key.first).key("first_difference");
        json.string(key.second).key("calls").number(static_cast<int64_t>(count));
        // at() throws on a missing key, so digest and readings must hold the same keys; add and
        // absorb fill both together.
        json.key("reading").string(c.readings.at(key)).endObject();
    }
    json.endArray();
    if (options_.lines) {
        // The text carries the same totals as the object, so the page can show the summary without
        // wording it again.
        json.key("text").string(summaryText(tally));
    }
    return json.endObject().endObject().str() + "\n";
}

// Builds the closing text without writing it, so that finish can print it and summaryJson can
// embed it. Blocks left out come first, then the digest, then the totals.
std::string Reporter::summaryText(const LogTally& tally) const {
    const Counts& c = counts_;
    std::string text;
    if (c.blocksLeft > 0) {
        text += "replay: " + std::to_string(c.blocksLeft) + " more calls not shown (--max-blocks " +
                std::to_string(options_.maxBlocks) + ")\n";
    }
    if (!c.digest.empty()) {
        text += "digest: " + std::to_string(c.inconsistent) +
                " inconsistent calls, by the line "
                "where they first differ\n";
        for (const auto& [key, count] : c.digest) {
            text += "  " + std::to_string(count) + " " + key.first + ", " + key.second + ": " +
                    c.readings.at(key) + "\n";
        }
    }
    // Undecided, ambiguous and duplicate counts appear only when above zero; the other totals are
    // printed even at zero.
    text +=
        "replay: " + std::to_string(c.calls) + " calls, " + std::to_string(c.consistent) +
        " consistent, " + std::to_string(c.inconsistent) + " inconsistent, " +
        std::to_string(c.incomplete) + " incomplete, " + std::to_string(c.rejected) + " rejected" +
        (c.undecided > 0 ? ", " + std::to_string(c.undecided) + " undecided" : "") +
        (c.ambiguous > 0 ? ", " + std::to_string(c.ambiguous) + " ambiguous" : "") +
        (tally.duplicates > 0 ? "; " + std::to_string(tally.duplicates) + " duplicate lines" : "") +
        "\n";
    return text;
}

void Reporter::finish(const LogTally& tally) {
    out_.append(options_.json ? summaryJson(tally) : summaryText(tally));
    // The outcome is noted only after the summary has really gone out. The flush also keeps the
    // order, with the messages on stderr coming after the summary.
    if (run_.flush()) {
        noteOutcome(tally);
    }
}

// What the replay came to, said where it is not a clean verdict.
void Reporter::noteOutcome(const LogTally& tally) {
    const Counts& c = counts_;
    if (c.picturesUnwritten > 0) {
        say("replay: " + std::to_string(c.picturesUnwritten) +
            " pictures could not be written (said above)");
        run_.note(kTrouble);
    }
    if (c.calls == 0) {
        say("replay: no call of the calculator in the log (its debug lines need the camera "
            "log level at 2 or less)");
        run_.note(kNothing);
        return;
    }
    if (tally.cutShort > 0) {
        say("replay: " + std::to_string(tally.cutShort) +
            " calls cut short inside the log: it lost lines, or calls of threads it cannot tell "
            "apart overlap; a loss of one call's last line with the next call's first leaves "
            "no trace, and such a call may be flagged although the phone is right");
    }
    if (c.inconsistent > 0) {
        run_.note(kDifferences);
        return;
    }
    const uint64_t checked = c.consistent;
    const uint64_t unsure = c.undecided + c.ambiguous;
    if (checked == 0) {
        say("replay: no call could be checked: " + std::to_string(c.incomplete) + " incomplete, " +
            std::to_string(c.rejected) + " rejected, " + std::to_string(unsure) +
            " undecided or ambiguous");
        run_.note(kNothing);
        return;
    }
    // A fault hides as well in calls cut inside the log as in calls replay could not decide:
    // a verdict that rests on nine in ten of the calls or fewer is no clean one. Calls cut
    // where a capture starts or ends are no sign of loss, and rejected calls check nothing
    // (their parameters are not logged): neither counts on either side of the share.
    const uint64_t cut = c.incomplete - c.incompleteAtEnds;
    const uint64_t unchecked = cut + unsure;
    const uint64_t counted = c.calls - c.incompleteAtEnds - c.rejected;
    if (unchecked * 10 > counted) {
        std::string leftOut;
        if (c.rejected > 0 || c.incompleteAtEnds > 0) {
            leftOut = "; not counted: " + std::to_string(c.rejected) + " rejected, " +
                      std::to_string(c.incompleteAtEnds) + " cut at a capture's ends";
        }
        say("replay: " + std::to_string(unchecked) + " of " + std::to_string(counted) +
            " calls unchecked (" + std::to_string(cut) + " incomplete inside the log, " +
            std::to_string(c.undecided) + " undecided, " + std::to_string(c.ambiguous) +
            " ambiguous" + leftOut + "), more than one in ten: no clean verdict");
        run_.note(kNothing);
    }
}

}  // namespace roicalc
