// The log reader of roicalc replay: any bytes as a captured log, through the very line
// reader, logcat form reader, call assembly and verification the tool runs. Whatever the
// input: the run ends with a documented status and a summary line whose counts add up,
// and every message the form reader hands out is a part of its line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calculatorCall.h"
#include "callTrace.h"
#include "exitStatus.h"
#include "libraryLines.h"
#include "lineSearch.h"
#include "logInput.h"
#include "logcatLine.h"
#include "output.h"
#include "replay.h"
#include "roicalcFuzz.h"

using roicalc_fuzz::contents;
using roicalc_fuzz::memoryFile;
using roicalc_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The form reader on each line on its own.
    roicalc::LogcatReader reader;
    std::vector<std::string> messages;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        const std::string line(text.substr(at, nl - at));
        roicalc::LogcatLine logged;
        if (!roicalc::mayMatter(line)) {
            // What the search passes over, the parse would have passed over too.
            roicalc::LogcatReader fresh;
            require(!fresh.read(line, logged), "a line of the calculator passed over");
            require(roicalc::eventOf(line).kind == roicalc::LogEvent::Kind::None,
                    "a line that ends calls passed over");
        }
        roicalc::LogcatLine usual;
        if (roicalc::readUsualThreadtime(line, usual)) {
            // The one-pass reading of the usual line reads it as any form's reading does.
            roicalc::LogcatReader fresh;
            roicalc::LogcatLine any;
            require(fresh.readAnyForm(line, any) && any.message.data() == usual.message.data() &&
                        any.message.size() == usual.message.size() && any.marker == usual.marker &&
                        any.pid == usual.pid && any.tid == usual.tid &&
                        any.priority == usual.priority && any.stamp.data() == usual.stamp.data() &&
                        any.stamp.size() == usual.stamp.size(),
                    "the usual line read otherwise than any form reads it");
        }
        if (reader.read(line, logged)) {
            require(!logged.message.empty(), "an empty message");
            require(logged.message.find(roicalc::kCalculatorMarker) != std::string_view::npos,
                    "a message without the calculator's prefix");
            require(logged.marker == roicalc::findMarker(logged.message),
                    "a message whose marker is not where it is said to be");
            roicalc::LibraryLine parsed;
            roicalc::readLibraryLine(logged.message, parsed);
            messages.emplace_back(logged.message);
        }
        at = nl + 1;
    }
    // The search over whole lines, from each line's start: it passes only lines that the
    // search line by line passes over, each ended by LF or CR LF, and counts them.
    {
        const std::string buffer = std::string(text) + std::string(64, 'M');
        const char* const end = buffer.data() + text.size();
        for (const char* from = buffer.data(); from < end;) {
            uint64_t lines = 0;
            const char* next = roicalc::passOverLines(from, end, lines);
            require(next >= from && next <= end, "a search that ends outside what it was shown");
            uint64_t narrowLines = 0;
            require(roicalc::passOverLinesNarrowly(from, end, narrowLines) == next &&
                        narrowLines == lines,
                    "the search sixteen bytes at a time differs from the widest");
            uint64_t seen = 0;
            for (const char* at = from; at < next; ++seen) {
                const char* nl = static_cast<const char*>(std::memchr(at, '\n', next - at));
                require(nl != nullptr, "a line passed over without its newline");
                std::string_view line(at, nl - at);
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);  // CR LF ends a line as LF does
                }
                require(line.find('\r') == std::string_view::npos && !roicalc::mayMatter(line),
                        "a line that may matter passed over by the search of whole lines");
                at = nl + 1;
            }
            require(seen == lines, "lines passed over counted wrong");
            if (next == from) {
                const void* nl = std::memchr(from, '\n', end - from);
                next = nl != nullptr ? static_cast<const char*>(nl) + 1 : end;
            }
            from = next;
        }
    }

    // The messages as one call's, read into its record (as a picture reads a device's
    // lines) for each conversion.
    const std::vector<std::string_view> views(messages.begin(), messages.end());
    for (roicalc::Conversion c :
         {roicalc::Conversion::Zoom, roicalc::Conversion::Scale, roicalc::Conversion::Crop}) {
        roicalc::Request request;
        request.conversion = c;
        const roicalc::CallTrace trace = roicalc::readTrace(request, {1, 2, 3, 4}, views);
        require(trace.linesRead <= static_cast<int>(views.size()), "more lines read than given");
        require(!trace.result || trace.complete, "a result without the call's end");
    }

    // The whole replay, JSON out.
    const int in = memoryFile(data, size);
    const int out = memoryFile(nullptr, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(in);
    roicalc::ReplayOptions options;
    options.json = (size % 2) == 1;
    int status;
    {
        roicalc::Run run(out);
        roicalc::runReplay({path}, options, run);
        run.flush();
        status = run.status();  // the output stays open to be read
    }
    const std::string written = contents(out);
    close(in);
    close(out);
    // A compressed log or an archive whose data cannot be read is trouble.
    const bool packed = text.substr(0, 2) == "\x1f\x8b" || text.substr(0, 3) == "BZh" ||
                        text.substr(0, 6) == std::string_view(
                                                 "\xfd"
                                                 "7zXZ\0",
                                                 6) ||
                        text.substr(0, 4) == "\x28\xb5\x2f\xfd" ||
                        text.substr(0, 4) == "PK\x03\x04" || text.substr(0, 4) == "PK\x05\x06" ||
                        text.substr(0, 6) == "7z\xbc\xaf\x27\x1c" ||
                        text.substr(0, 6) == "Rar!\x1a\x07" ||
                        (text.size() >= 262 && text.substr(257, 5) == "ustar");
    if (status == roicalc::kTrouble && packed) {
        return 0;
    }
    require(
        status == roicalc::kDone || status == roicalc::kDifferences || status == roicalc::kNothing,
        "an undocumented status");
    require(!written.empty() && written.back() == '\n', "no summary");
    const size_t last = written.rfind('\n', written.size() - 2);
    const std::string summary = written.substr(last == std::string::npos ? 0 : last + 1);
    unsigned long long calls, consistent, inconsistent, incomplete, rejected, undecided = 0,
                                                                              ambiguous = 0;
    if (options.json) {
        require(
            std::sscanf(summary.c_str(),
                        "{\"summary\":{\"calls\":%llu,\"consistent\":%llu,\"inconsistent\":%llu,"
                        "\"undecided\":%llu,\"ambiguous\":%llu,\"incomplete\":%llu,"
                        "\"rejected\":%llu",
                        &calls, &consistent, &inconsistent, &undecided, &ambiguous, &incomplete,
                        &rejected) == 7,
            "a JSON summary that does not read");
    } else {
        const int read = std::sscanf(summary.c_str(),
                                     "replay: %llu calls, %llu consistent, %llu inconsistent, %llu "
                                     "incomplete, %llu rejected",
                                     &calls, &consistent, &inconsistent, &incomplete, &rejected);
        require(read == 5, "a summary that does not read");
        const size_t u = summary.find(" undecided"), a = summary.find(" ambiguous");
        if (u != std::string::npos) {
            undecided = std::strtoull(summary.c_str() + summary.rfind(", ", u) + 2, nullptr, 10);
        }
        if (a != std::string::npos) {
            ambiguous = std::strtoull(summary.c_str() + summary.rfind(", ", a) + 2, nullptr, 10);
        }
    }
    require(calls == consistent + inconsistent + incomplete + rejected + undecided + ambiguous,
            "counts that do not add up");
    // Nothing to check: no call, or none that could be, or more than one in ten unchecked
    // (incomplete inside the log, undecided or ambiguous) among the calls neither cut at a
    // capture's ends nor rejected. The text summary does not say which incomplete calls were cut at the
    // ends: there, at least those without a verdict must exit 4, and no inconsistent call may.
    const bool noVerdict = calls == 0 || (inconsistent == 0 && consistent == 0);
    if (options.json) {
        unsigned long long atEnds = 0;
        const size_t at = summary.find("\"incomplete_at_ends\":");
        require(at != std::string::npos &&
                    std::sscanf(summary.c_str() + at, "\"incomplete_at_ends\":%llu", &atEnds) == 1,
                "a JSON summary without incomplete_at_ends");
        require(atEnds <= incomplete, "more calls cut at the ends than incomplete");
        const bool nothing =
            noVerdict || (inconsistent == 0 && (incomplete - atEnds + undecided + ambiguous) * 10 >
                                                   calls - atEnds - rejected);
        require((status == roicalc::kNothing) == nothing, "status 4 where there was a verdict");
    } else {
        require(!noVerdict || status == roicalc::kNothing, "a verdict where there was none");
        require(inconsistent == 0 || status == roicalc::kDifferences,
                "inconsistent calls without status 1");
    }
    require((status == roicalc::kDifferences) == (inconsistent > 0),
            "status 1 without a difference");
    return 0;
}
