// The rectangle streams: text and JSON Lines as roicalc reads them, through the very
// reader, parsers and writer the tool runs, and the value parsers and message quoting on
// the same bytes. Whatever the input: the run ends with a documented status, every output
// line reads back in as a result, no output line is lost, and every quoted text is closed
// and printable.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "jsonLine.h"
#include "lineReader.h"
#include "output.h"
#include "quote.h"
#include "request.h"
#include "roicalcFuzz.h"
#include "stream.h"
#include "values.h"

using roicalc_fuzz::contents;
using roicalc_fuzz::memoryFile;
using roicalc_fuzz::require;

namespace {

// Quoting never leaves the quote open, and shows no control byte as it is; nor does a name
// shown in a message.
void checkQuote(std::string_view text) {
    const std::string q = roicalc::quote(text);
    require(q.size() >= 2 && q.front() == '"', "quote does not open");
    const size_t end =
        q.size() >= 5 && q.compare(q.size() - 3, 3, "...") == 0 ? q.size() - 4 : q.size() - 1;
    require(q[end] == '"' && (end == 0 || q[end - 1] != '\\' || (end >= 2 && q[end - 2] == '\\')),
            "quote does not close");
    for (char c : q) {
        const unsigned char b = static_cast<unsigned char>(c);
        require(b >= 0x20 && b != 0x7f, "a control byte in a quote");
    }
    require(q.size() <= 4 * 4 * 80 + 6, "a quote longer than 80 characters");
    // A name shown in a message: as it is only when nothing in it needs escaping.
    const std::string shown = roicalc::displayName(text);
    require(shown == text || shown == q, "a name shown neither as it is nor quoted");
    for (char c : shown) {
        const unsigned char b = static_cast<unsigned char>(c);
        require(b >= 0x20 && b != 0x7f, "a control byte in a name shown");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    ++data;
    --size;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The value parsers on the first line.
    const std::string_view first = text.substr(0, std::min(text.find('\n'), size_t{4096}));
    _tagKelnSize s;
    __tagKelnRect r;
    KRectangle c;
    KPOINTF p;
    float f;
    int32_t i;
    roicalc::parseSize(first, s);
    roicalc::parseCrop(first, c);
    roicalc::parseShift(first, p);
    roicalc::parseFloat(first, f);
    roicalc::parseInt32(first, i);
    require(roicalc::parseRect(first, r).empty() == roicalc::readRect(first, r),
            "the fast and the full rectangle reader disagree");
    checkQuote(first);

    roicalc::Request request;
    switch ((mode >> 1) & 3) {
        case 0:
            request.conversion = roicalc::Conversion::Check;
            request.size = {100, 100};
            break;
        case 1:
            request.conversion = roicalc::Conversion::Zoom;
            request.size = {100, 100};
            request.ratio = 1.5f;
            break;
        case 2:
            request.conversion = roicalc::Conversion::Scale;
            request.src = {400, 300};
            request.target = (mode & 8) ? _tagKelnSize{0, 108} : _tagKelnSize{192, 108};
            break;
        default:
            request.conversion = roicalc::Conversion::Crop;
            request.src = {800, 600};
            request.dst = {384, 216};
            request.crop = {100, 75, 200, 150};
            request.base = {400, 300};
            break;
    }
    const bool json = (mode & 1) != 0;
    const int in = memoryFile(data, size);
    const int outFd = memoryFile(nullptr, 0);
    int status;
    {
        roicalc::Run run(outFd);
        // The calculator's debug lines off, as on a device by default.
        roicalc::runStream(in, "fuzz", json ? roicalc::StreamForm::Json : roicalc::StreamForm::Text,
                           request, 3, run);
        run.flush();
        status = run.status();  // the output stays open to be read
    }
    require(status == roicalc::kDone || status == roicalc::kTrouble || status == roicalc::kRejected,
            "an undocumented status");
    const std::string output = contents(outFd);
    close(in);
    close(outFd);

    // One output line for at most every input line (ended by LF, CR LF or a lone CR),
    // each a result that reads back in.
    size_t inputLines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        inputLines += (text[i] == '\n' || text[i] == '\r') && !crlf;
    }
    inputLines += !text.empty() && text.back() != '\n' && text.back() != '\r';
    size_t outputLines = 0;
    roicalc::JsonLineReader reader;
    size_t at = 0;
    while (at < output.size()) {
        const size_t nl = output.find('\n', at);
        require(nl != std::string::npos, "an output line without its newline");
        std::string line = output.substr(at, nl - at);
        at = nl + 1;
        ++outputLines;
        __tagKelnRect back;
        if (json) {
            roicalc::JsonLine parts;
            const size_t length = line.size();
            line.resize(length + roicalc::LineReader::kPadding, ' ');
            const std::string error =
                reader.read(std::string_view(line.data(), length), back, parts);
            require(error.empty(), "a JSON output line does not read back");
        } else {
            require(roicalc::readRect(line, back), "a text output line does not read back");
        }
    }
    require(outputLines <= inputLines, "more results than lines");
    return 0;
}
