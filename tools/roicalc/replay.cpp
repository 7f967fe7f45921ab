#include "replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "calculatorCall.h"
#include "exitStatus.h"
#include "jsonWriter.h"
#include "libraryLines.h"
#include "lineReader.h"
#include "logcatLine.h"
#include "message.h"
#include "printedFloat.h"
#include "quote.h"
#include "request.h"
#include "roiRect.h"
#include "stages.h"

namespace roicalc {
namespace {

// Candidate floats beyond this many (the product over a call's printed values) are not
// all tried: the nearest and the ends of each interval only, and the search is partial.
constexpr double kExhaustive = 65536;
// A call of more lines than any call writes is no call.
constexpr size_t kMostLines = 16;
// Open calls kept at once; beyond, the oldest is given up as incomplete.
constexpr size_t kMostOpen = 4096;

enum class Status { Consistent, Inconsistent, Undecided, Ambiguous, Incomplete, Rejected };

const char* statusName(Status s) {
    switch (s) {
        case Status::Consistent:
            return "consistent";
        case Status::Inconsistent:
            return "inconsistent";
        case Status::Undecided:
            return "undecided";
        case Status::Ambiguous:
            return "ambiguous";
        case Status::Incomplete:
            return "incomplete";
        case Status::Rejected:
            return "rejected";
    }
    return "";
}

// The part of a message that every build writes alike: from the method on.
std::string_view comparable(std::string_view message) {
    const size_t space = message.find(' ');
    return space == std::string_view::npos ? message : message.substr(space + 1);
}

// How far a crop chain's lines have come. The chain runs two cover scales, each a
// nested call of three lines, and writes a step line after each; a step whose scale is
// skipped (same sizes) writes its step line alone, and the last step's scale writes
// nothing for the all-zero rectangle.
enum class Nested { None, OriginRead, FitRead, Ended };
enum class Step { None, First, Last };
enum class Direction { Unknown, Into, Out };

struct Call {
    Conversion method = Conversion::Zoom;
    uint64_t firstLine = 0;
    uint64_t order = 0;
    int64_t pid = -1, tid = -1;
    std::vector<std::string> messages;
    std::vector<LineKind> kinds;
    std::vector<uint64_t> lineNumbers;
    bool orphan = false;  // its first lines are not in the log
    // A crop chain's progress.
    Nested nested = Nested::None;
    Step step = Step::None;
    Direction direction = Direction::Unknown;
};

// What a line does to the open call of its thread.
enum class Fit {
    Takes,         // it is the call's next line
    Ends,          // it is the call's last line
    EndsRejected,  // the crop chain's error line: the call ends, rejected
    NotOfThisCall  // another call starts, or the call's lines are missing
};

bool isStart(LineKind k) {
    return k == LineKind::ZoomOrigin || k == LineKind::ScaleOrigin || k == LineKind::CropOrigin ||
           k == LineKind::CropRejected;
}

// Whether a line is the one that ends a call of the method (its result line).
bool endsCall(Conversion m, LineKind k) {
    return (m == Conversion::Zoom && k == LineKind::ZoomResult) ||
           (m == Conversion::Scale && k == LineKind::ScaleResult) ||
           (m == Conversion::Crop && k == LineKind::CropResult);
}

// Whether the next line of a call is this one.
Fit next(Call& c, LineKind k) {
    const size_t n = c.kinds.size();
    if (n >= kMostLines) {
        return Fit::NotOfThisCall;
    }
    if (c.orphan) {
        // Lines of a call whose start is missing: taken until one starts another call.
        if (isStart(k) && !(c.method == Conversion::Crop && k == LineKind::ScaleOrigin)) {
            return Fit::NotOfThisCall;
        }
        return endsCall(c.method, k) ? Fit::Ends : Fit::Takes;
    }
    switch (c.method) {
        case Conversion::Check:
            return Fit::NotOfThisCall;  // writes no line
        case Conversion::Zoom:
            return k == LineKind::ZoomResult ? Fit::Ends : Fit::NotOfThisCall;
        case Conversion::Scale:
            if (n == 1) {
                return k == LineKind::ScaleFit ? Fit::Takes : Fit::NotOfThisCall;
            }
            return k == LineKind::ScaleResult ? Fit::Ends : Fit::NotOfThisCall;
        case Conversion::Crop:
            break;
    }
    if (n == 1) {
        return k == LineKind::CropRejected ? Fit::EndsRejected
               : k == LineKind::CropParams ? Fit::Takes
                                           : Fit::NotOfThisCall;
    }
    switch (c.nested) {
        case Nested::OriginRead:
            if (k != LineKind::ScaleFit) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::FitRead;
            return Fit::Takes;
        case Nested::FitRead:
            if (k != LineKind::ScaleResult) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::Ended;
            return Fit::Takes;
        case Nested::None:
        case Nested::Ended:
            break;
    }
    // A step line, the chain's result, or the start of the next nested scale.
    const bool nestedEnded = c.nested == Nested::Ended;
    switch (k) {
        case LineKind::ScaleOrigin:
            if (nestedEnded || c.step == Step::Last) {
                return Fit::NotOfThisCall;
            }
            c.nested = Nested::OriginRead;
            return Fit::Takes;
        case LineKind::CropIntoBase:
        case LineKind::CropOutRegion:
            // The first step always scales a rectangle that is not all zero: its call
            // writes its lines.
            if (c.step != Step::None || !nestedEnded) {
                return Fit::NotOfThisCall;
            }
            c.direction = k == LineKind::CropIntoBase ? Direction::Into : Direction::Out;
            c.step = Step::First;
            c.nested = Nested::None;
            return Fit::Takes;
        case LineKind::CropIntoDst:
        case LineKind::CropOutDst: {
            // The last step's call writes nothing when it is handed the all-zero rectangle.
            const Direction direction =
                k == LineKind::CropIntoDst ? Direction::Into : Direction::Out;
            if (c.step == Step::Last ||
                (c.direction != Direction::Unknown && c.direction != direction)) {
                return Fit::NotOfThisCall;
            }
            c.direction = direction;
            c.step = Step::Last;
            c.nested = Nested::None;
            return Fit::Takes;
        }
        case LineKind::CropResult:
            return nestedEnded ? Fit::NotOfThisCall : Fit::Ends;
        default:
            return Fit::NotOfThisCall;
    }
}

struct Verdict {
    Status status = Status::Incomplete;
    bool partial = false;
    std::optional<Request> request;  // the request that reproduces the call, or comes closest
    __tagKelnRect rect{};            // its rectangle
    size_t difference = 0;           // the first line that differs (inconsistent)
    std::vector<std::string> expected;
    double candidates = 0;  // the floats the call's printed values stand for (undecided)
    std::string reason;     // why the call is undecided or ambiguous
};

// Runs a request here at debug level and returns where its lines first differ from the
// logged ones (the number of lines when they all agree).
size_t firstDifference(const Request& request, const __tagKelnRect& rect, const Call& call,
                       std::vector<std::string>* expected) {
    TracedCall traced = traceCall(request, rect, Reading::WrittenOnly);
    std::vector<std::string> lines;
    lines.reserve(traced.written.size());
    for (WrittenLine& line : traced.written) {
        lines.push_back(std::move(line.message));
    }
    size_t i = 0;
    const size_t n = std::min(lines.size(), call.messages.size());
    while (i < n && comparable(lines[i]) == comparable(call.messages[i])) {
        ++i;
    }
    const size_t agree = i == n && lines.size() == call.messages.size() ? SIZE_MAX : i;
    if (expected != nullptr) {
        *expected = std::move(lines);
    }
    return agree;
}

// The floats to try for one printed value: the nearest first, then (exhaustively) every
// other float printing alike, outward from it, or (partially) the interval's two ends.
std::vector<float> candidates(std::string_view text, PrintedFloat& value, bool exhaustive) {
    std::vector<float> out{value.nearest};
    findRange(text, value);
    if (value.high < value.low) {
        return {};  // no float prints as this text
    }
    const uint32_t centre = PrintedFloat::ordinal(value.nearest);
    if (!exhaustive) {
        for (uint32_t o : {value.low, value.high}) {
            if (o != centre) {
                out.push_back(PrintedFloat::fromOrdinal(o));
            }
        }
        return out;
    }
    for (uint64_t d = 1;; ++d) {
        const bool below = centre >= value.low + d;
        const bool above = uint64_t{centre} + d <= value.high;
        if (!below && !above) {
            break;
        }
        if (below) {
            out.push_back(PrintedFloat::fromOrdinal(static_cast<uint32_t>(centre - d)));
        }
        if (above) {
            out.push_back(PrintedFloat::fromOrdinal(static_cast<uint32_t>(centre + d)));
        }
    }
    return out;
}

// A logged call rebuilt as requests: its rectangle, the requests its lines allow before
// their floats are chosen (both directions where the log does not say which), and the
// printed floats to choose them from.
struct Rebuilt {
    __tagKelnRect rect{};
    std::vector<Request> shapes;
    std::string_view floatTexts[2];
    int floats = 0;
};

std::optional<Rebuilt> rebuild(const Call& call) {
    Rebuilt r;
    LibraryLine origin, params;
    if (call.messages.empty() || !readLibraryLine(call.messages[0], origin) ||
        origin.intCount < 4 || !isStart(origin.form->kind) ||
        origin.form->kind == LineKind::CropRejected) {
        return std::nullopt;
    }
    r.rect = origin.rectAt(0);
    Request base;
    switch (call.method) {
        case Conversion::Check:
            return std::nullopt;  // writes no line
        case Conversion::Zoom:
            base.conversion = Conversion::Zoom;
            base.size = {origin.ints[4], origin.ints[5]};
            r.floatTexts[r.floats++] = origin.floats[0];
            r.shapes = {base};
            break;
        case Conversion::Scale:
            if (call.messages.size() < 2 || !readLibraryLine(call.messages[1], params) ||
                params.form->kind != LineKind::ScaleFit) {
                return std::nullopt;
            }
            base.conversion = Conversion::Scale;
            base.src = {params.ints[0], params.ints[1]};
            base.target = {params.ints[2], params.ints[3]};
            r.shapes = {base, base};
            r.shapes[1].reverse = true;  // the direction is not logged
            break;
        case Conversion::Crop:
            if (call.messages.size() < 2 || !readLibraryLine(call.messages[1], params) ||
                params.form->kind != LineKind::CropParams) {
                return std::nullopt;
            }
            base.conversion = Conversion::Crop;
            base.src = {params.ints[0], params.ints[1]};
            base.dst = {params.ints[2], params.ints[3]};
            base.crop = {params.ints[4], params.ints[5], params.ints[6], params.ints[7]};
            base.base = {params.ints[8], params.ints[9]};
            r.floatTexts[r.floats++] = params.floats[0];
            r.floatTexts[r.floats++] = params.floats[1];
            if (call.direction == Direction::Unknown) {
                r.shapes = {base, base};  // both steps skipped: either direction
                r.shapes[1].into = false;
            } else {
                base.into = call.direction == Direction::Into;
                r.shapes = {base};
            }
            break;
    }
    return r;
}

// The request with the floats chosen.
Request withFloats(const Request& shape, Conversion method, const float* f) {
    Request r = shape;
    if (method == Conversion::Zoom) {
        r.ratio = f[0];
    } else if (method == Conversion::Crop) {
        r.shift = {f[0], f[1]};
    }
    return r;
}

// A crop chain's shift enters its lines in two places only: the parameter line, which
// prints it (alike for every float of a printed interval), and the move, which rounds
// each edge's sum with it (edge - origin - shift into the crop, edge + origin + shift out
// of it). Rounding a correctly rounded sum is monotone in the shift, so each moved edge
// is a monotone step function of its axis's shift: over an interval of shifts, the moved
// rectangle takes a few values, each on a run of floats, and two shifts that move it
// alike give the same lines. The runs are found by bisection with a probe call, and one
// shift of each run decides the call exactly, however many floats the interval holds.

// The moved rectangle at a shift, as this build moves it: the call run with an output
// size that makes its last step scale, so that the nested scale prints the rectangle it
// is handed (or nothing, for the all-zero rectangle).
__tagKelnRect movedAt(const Request& shape, const __tagKelnRect& rect, KPOINTF shift) {
    Request probe = shape;
    probe.shift = shift;
    _tagKelnSize& dst = probe.dst;
    dst = shape.into ? _tagKelnSize{shape.crop.width, shape.crop.height} : shape.base;
    dst.width = dst.width > 1 ? dst.width - 1 : dst.width + 1;
    return traceCall(probe, rect).trace.moved.value_or(roikit::kNoRegion);
}

// One shift of each run over the floats from low to high (ordinals) along which the
// moved edges of one axis keep their values; `first` stands for its own run.
std::vector<float> runsOf(uint32_t low, uint32_t high, float first,
                          const std::function<std::pair<int32_t, int32_t>(float)>& moved) {
    using Edges = std::pair<int32_t, int32_t>;
    struct Segment {
        uint32_t a, b;
        Edges atA, atB;
    };
    std::vector<std::pair<Edges, float>> runs{{moved(first), first}};
    auto keep = [&](const Edges& edges, uint32_t o) {
        for (const auto& run : runs) {
            if (run.first == edges) {
                return;
            }
        }
        runs.emplace_back(edges, PrintedFloat::fromOrdinal(o));
    };
    std::vector<Segment> todo{
        {low, high, moved(PrintedFloat::fromOrdinal(low)), moved(PrintedFloat::fromOrdinal(high))}};
    while (!todo.empty()) {
        const Segment seg = todo.back();
        todo.pop_back();
        if (seg.atA == seg.atB) {
            keep(seg.atA, seg.a);  // monotone edges: the same all along
            continue;
        }
        if (seg.b - seg.a == 1) {
            keep(seg.atA, seg.a);
            keep(seg.atB, seg.b);
            continue;
        }
        const uint32_t m = seg.a + (seg.b - seg.a) / 2;
        const Edges atM = moved(PrintedFloat::fromOrdinal(m));
        todo.push_back({m, seg.b, atM, seg.atB});
        todo.push_back({seg.a, m, seg.atA, atM});
    }
    std::vector<float> out;
    for (const auto& run : runs) {
        out.push_back(run.second);
    }
    return out;
}

// The search of one call's requests: each is run here and its lines compared with the
// logged ones; the first that reproduces them all decides the call, and otherwise the
// one whose lines agree longest is kept for the report.
class CandidateSearch {
public:
    CandidateSearch(const Call& call, const Rebuilt& rebuilt) : call_(call), rebuilt_(rebuilt) {
        verdict_.rect = rebuilt.rect;
    }

    Verdict run();

private:
    // Runs one request; true when it reproduces the call.
    bool attempt(const Request& request);
    // Reads the printed floats and estimates how many floats they stand for; false when
    // one is not a float as printed.
    bool readFloats();
    // The exact number of candidates, for whether the search can be exhaustive.
    void countExactly();
    // Every float of each printed value (or the ends only, when they are too many).
    Verdict searchFloats(const float nearest[2]);
    // A crop chain: one shift of each run that moves the rectangle alike (exact).
    Verdict searchShiftRuns(const float nearest[2]);

    const Call& call_;
    const Rebuilt& rebuilt_;
    Verdict verdict_;
    size_t best_ = 0;
    double bestDistance_ = HUGE_VAL;
    PrintedFloat values_[2];
    double estimate_ = 1;
};

// How far apart two lines of the same body are: the sum of their values' differences;
// infinite for lines of different bodies.
double distance(std::string_view expected, std::string_view logged) {
    LibraryLine a, b;
    if (!readLibraryLine(expected, a) || !readLibraryLine(logged, b) || a.form != b.form) {
        return HUGE_VAL;
    }
    double d = 0;
    for (int i = 0; i < a.intCount; ++i) {
        d += std::fabs(double(a.ints[i]) - double(b.ints[i]));
    }
    for (int i = 0; i < a.floatCount; ++i) {
        const double x = printedValue(a.floats[i]), y = printedValue(b.floats[i]);
        d += x == y ? 0.0 : std::isfinite(x - y) ? std::fabs(x - y) : HUGE_VAL;
    }
    return d;
}

bool CandidateSearch::attempt(const Request& request) {
    std::vector<std::string> expected;
    const size_t d = firstDifference(request, rebuilt_.rect, call_, &expected);
    if (d == SIZE_MAX) {
        verdict_.status = Status::Consistent;
        verdict_.request = request;
        return true;
    }
    // The closest request: whose lines agree longest, then whose first differing line is
    // nearest the logged one.
    const double apart = d < expected.size() && d < call_.messages.size()
                             ? distance(expected[d], call_.messages[d])
                             : HUGE_VAL;
    if (!verdict_.request || d > best_ || (d == best_ && apart < bestDistance_)) {
        best_ = d;
        bestDistance_ = apart;
        verdict_.request = request;
        verdict_.difference = d;
        verdict_.expected = std::move(expected);
    }
    return false;
}

bool CandidateSearch::readFloats() {
    for (int i = 0; i < rebuilt_.floats; ++i) {
        if (!readPrinted(rebuilt_.floatTexts[i], values_[i])) {
            return false;
        }
        estimate_ *= values_[i].estimate;
    }
    // A crop chain's shifts are decided by their runs, however many floats they hold.
    verdict_.partial = call_.method != Conversion::Crop && estimate_ > kExhaustive;
    return true;
}

void CandidateSearch::countExactly() {
    double exact = 1;
    for (int i = 0; i < rebuilt_.floats; ++i) {
        findRange(rebuilt_.floatTexts[i], values_[i]);
        exact *= values_[i].estimate;
    }
    verdict_.candidates = exact;
    verdict_.partial = exact > kExhaustive;
}

Verdict CandidateSearch::searchFloats(const float nearest[2]) {
    std::vector<float> lists[2];
    countExactly();
    for (int i = 0; i < rebuilt_.floats; ++i) {
        lists[i] = candidates(rebuilt_.floatTexts[i], values_[i], !verdict_.partial);
        if (lists[i].empty()) {
            verdict_.status = Status::Inconsistent;  // no float prints as the logged text
            return verdict_;
        }
    }
    if (rebuilt_.floats == 1) {
        lists[1] = {0.0f};
    }
    for (const Request& shape : rebuilt_.shapes) {
        for (float a : lists[0]) {
            for (float b : lists[1]) {
                const float f[2] = {a, b};
                if ((a == nearest[0] && b == nearest[1]) ||
                    (std::memcmp(&a, &nearest[0], 4) == 0 &&
                     std::memcmp(&b, &nearest[1], 4) == 0)) {
                    continue;  // tried first
                }
                if (attempt(withFloats(shape, call_.method, f))) {
                    return verdict_;
                }
            }
        }
    }
    if (verdict_.partial) {
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "%.0f floats print as the logged values, more than the %.0f tried in full: "
                      "the nearest and the ends of each interval were tried",
                      verdict_.candidates, kExhaustive);
        verdict_.status = Status::Undecided;
        verdict_.reason = reason;
    } else {
        verdict_.status = Status::Inconsistent;
    }
    return verdict_;
}

Verdict CandidateSearch::searchShiftRuns(const float nearest[2]) {
    for (int i = 0; i < 2; ++i) {
        findRange(rebuilt_.floatTexts[i], values_[i]);
        if (values_[i].high < values_[i].low) {
            verdict_.status = Status::Inconsistent;  // no float prints as the logged text
            return verdict_;
        }
    }
    verdict_.partial = false;
    const __tagKelnRect& rect = rebuilt_.rect;
    for (const Request& shape : rebuilt_.shapes) {
        // The two corners first: where they move the rectangle alike, so does every shift
        // between them, and the nearest floats, tried already, stand for all.
        const float lowX = PrintedFloat::fromOrdinal(values_[0].low);
        const float highX = PrintedFloat::fromOrdinal(values_[0].high);
        const float lowY = PrintedFloat::fromOrdinal(values_[1].low);
        const float highY = PrintedFloat::fromOrdinal(values_[1].high);
        if (movedAt(shape, rect, {lowX, lowY}) == movedAt(shape, rect, {highX, highY})) {
            continue;
        }
        const std::vector<float> xs =
            runsOf(values_[0].low, values_[0].high, nearest[0], [&](float x) {
                const __tagKelnRect m = movedAt(shape, rect, {x, nearest[1]});
                return std::make_pair(m.left, m.right);
            });
        const std::vector<float> ys =
            runsOf(values_[1].low, values_[1].high, nearest[1], [&](float y) {
                const __tagKelnRect m = movedAt(shape, rect, {nearest[0], y});
                return std::make_pair(m.top, m.bottom);
            });
        for (size_t a = 0; a < xs.size(); ++a) {
            for (size_t b = 0; b < ys.size(); ++b) {
                if (a == 0 && b == 0) {
                    continue;  // the nearest floats, tried first
                }
                const float f[2] = {xs[a], ys[b]};
                if (attempt(withFloats(shape, call_.method, f))) {
                    return verdict_;
                }
            }
        }
    }
    verdict_.status = Status::Inconsistent;
    return verdict_;
}

Verdict CandidateSearch::run() {
    if (!readFloats()) {
        return Verdict{};
    }
    // The nearest floats first: the common case costs one run a direction.
    const float nearest[2] = {values_[0].nearest, values_[1].nearest};
    for (const Request& shape : rebuilt_.shapes) {
        if (attempt(withFloats(shape, call_.method, nearest))) {
            // The exact count, where the estimate could fall on either side of the limit.
            if (call_.method != Conversion::Crop && rebuilt_.floats > 0 &&
                estimate_ > kExhaustive / 4 && estimate_ < kExhaustive * 4) {
                countExactly();
            }
            return verdict_;
        }
    }
    if (rebuilt_.floats == 0) {
        verdict_.status = Status::Inconsistent;
        return verdict_;
    }
    return call_.method == Conversion::Crop ? searchShiftRuns(nearest) : searchFloats(nearest);
}

// Tries every request the call's lines allow; the first that reproduces them all wins.
Verdict verify(const Call& call) {
    const std::optional<Rebuilt> rebuilt = rebuild(call);
    if (!rebuilt) {
        return Verdict{};
    }
    return CandidateSearch(call, *rebuilt).run();
}

// Text percent-encoded for a URL: unreserved characters, and those in keep, stay.
std::string percentEncoded(std::string_view text, std::string_view keep) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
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
    if (!path.empty() && path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            path = std::string(cwd) + "/" + path;
        }
    }
    const std::string arguments = command.substr(command.find(' ') + 1);
    return "file://" + percentEncoded(path, "/") + "#" + percentEncoded(arguments, ",");
}

// The name of a line kind in a report: the part of the call it shows.
const char* kindName(LineKind k) {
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
    for (size_t i = 0; i < kinds.size() && i <= index; ++i) {
        if (kinds[i] == LineKind::CropIntoBase || kinds[i] == LineKind::CropOutRegion) {
            firstDone = true;
        }
    }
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
        case LineKind::CropResult:
            return "the final clamp";
        case LineKind::ScaleOrigin:
            return firstDone ? "the move by the crop origin and shift (the last step's input)"
                             : first;
        default:
            return firstDone ? last : first;
    }
}

// The common causes of a first difference in a line of this kind, in a line.
const char* reading(LineKind k, bool cropMove) {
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

struct Counts {
    uint64_t calls = 0, consistent = 0, inconsistent = 0, undecided = 0, ambiguous = 0,
             incomplete = 0, rejected = 0, skipped = 0;
    uint64_t blocksShown = 0, blocksLeft = 0;
    uint64_t cutShort = 0;  // calls cut short inside the log: signs of lost lines
    // Inconsistent calls by method and the kind of the line where they first differ.
    std::map<std::pair<std::string, std::string>, uint64_t> digest;
    std::map<std::pair<std::string, std::string>, const char*> readings;
};

using ThreadKey = std::pair<int64_t, int64_t>;  // pid, tid (-1 where the form gives none)

// What a file looks like, for one that holds no call: read from the lines that were not
// the calculator's.
struct Look {
    uint64_t lines = 0, binary = 0, tagged = 0;

    void note(std::string_view line) {
        ++lines;
        if (line.find(kCalculatorTag) != std::string_view::npos) {
            ++tagged;
        }
        if (lines <= 4096) {
            size_t controls = 0;
            for (char c : line) {
                const unsigned char b = static_cast<unsigned char>(c);
                controls += b == 0 || (b < 0x20 && b != '\t' && b != 0x1b);
            }
            binary += controls > 0 && controls * 8 >= line.size();
        }
    }
    std::string what() const {
        if (lines == 0) {
            return "it is empty";
        }
        if (binary * 2 > std::min<uint64_t>(lines, 4096)) {
            return "it looks binary, neither text nor a compression or zip roicalc reads";
        }
        if (tagged == 0) {
            return "no line of its tag (" + std::string(kCalculatorTag) + ")";
        }
        return "lines of its tag, but none of its debug lines (they need the camera log level "
               "at 2 or less on the device)";
    }
};

}  // namespace

class ReplaySession {
public:
    ReplaySession(const ReplayOptions& options, size_t files, Output& out)
        : options_(options), files_(files), out_(out) {}

    // Reads one log, the index-th of the run (from 1); false on trouble (reported).
    bool file(const std::string& name, size_t index, LineReader& reader);
    int finish();

private:
    void line(const std::string& file, uint64_t number, const LogcatLine& logged);
    void start(const std::string& file, uint64_t number, const LogcatLine& logged,
               const LineTemplate& form);
    // A line that is not the calculator's but ends calls in progress.
    void event(const std::string& file, const LogEvent& e);
    // Ends the open calls of a process (pid -1: of every process) as incomplete, oldest first.
    void endOpen(const std::string& file, int64_t pid);
    void open(const std::string& file, const ThreadKey& key, Call call);
    void close(std::map<ThreadKey, Call>::iterator it);
    void end(const std::string& file, Call& call, bool complete, bool rejected);
    void count(Status status);
    // The forms of a log may change from line to line: a line that gives a thread id, one
    // that gives only the process, one that gives neither. Lines of one call in other forms
    // stand under other keys.
    static int granularity(const ThreadKey& key) { return key.second >= 0 ? 2 : key.first >= 0; }
    void noteForm(const ThreadKey& key) {
        const unsigned bit = 1u << granularity(key);
        if (key.first >= 0) {
            formsOf_[key.first] |= bit;
        }
        formsSeen_ |= bit;
    }
    // Whether the call's process has shown its lines in more than one form so far (a line
    // without a process may be any process's).
    bool formsChanged(const Call& call) const {
        if (call.pid < 0) {
            return (formsSeen_ & (formsSeen_ - 1)) != 0;
        }
        const auto it = formsOf_.find(call.pid);
        const unsigned forms = (it == formsOf_.end() ? 0u : it->second) | (formsSeen_ & 1u);
        return (forms & (forms - 1)) != 0;
    }
    void report(const std::string& file, const Call& call, Status status, const Verdict* v);
    void block(const std::string& file, const Call& call, Status status, const Verdict* v);
    void picture(const std::string& file, const Call& call, Status status, const Verdict* v);
    // Whether an error line repeats the thread's last one exactly, time included.
    bool repeatedError(const LogcatLine& logged);

    const ReplayOptions& options_;
    const size_t files_;
    size_t fileIndex_ = 0;
    Output& out_;
    Counts counts_;
    std::map<ThreadKey, Call> open_;
    std::map<uint64_t, ThreadKey> openByAge_;  // the open calls by their order: oldest first
    // Each thread's last error line: its stamp (time, pid, tid) and message.
    std::map<ThreadKey, std::string> lastError_;
    // In a form without thread ids: the last line of each process at which a call was cut
    std::set<std::string> buffersSeen_;  // the buffers whose first line this file showed
    // The forms (granularities, a bit each) each process's lines came in, and all of them.
    std::map<int64_t, unsigned> formsOf_;
    unsigned formsSeen_ = 0;
    // Whether a call was cut short anywhere in the file, or lines came without their
    // call's start: the rest of that call may stand anywhere later without thread ids.
    bool anyCut_ = false;
    std::set<ThreadKey> seenKeys_;  // the threads whose lines came so far
    double lastSeconds_ = 0;
    int lastClock_ = 0;  // the clock of the last stamp read (0: none yet)
    uint64_t order_ = 0;
    uint64_t linesRead_ = 0;
    bool progress_ = isatty(STDERR_FILENO) == 1;
    bool trouble_ = false;
};

bool ReplaySession::repeatedError(const LogcatLine& logged) {
    if (logged.stamp.empty()) {
        return false;  // without a time, a repeat cannot be told from a second call
    }
    const ThreadKey key{logged.pid, logged.tid};
    std::string seen = std::string(logged.stamp) + '\n' + std::string(logged.message);
    auto it = lastError_.find(key);
    if (it != lastError_.end() && it->second == seen) {
        return true;
    }
    if (lastError_.size() >= kMostOpen) {
        lastError_.clear();  // bounded: a repeat across that many threads goes uncaught
    }
    lastError_[key] = std::move(seen);
    return false;
}

void ReplaySession::open(const std::string& file, const ThreadKey& key, Call call) {
    if (open_.size() >= kMostOpen) {
        // The oldest open call is given up as incomplete.
        anyCut_ = true;
        const auto oldest = openByAge_.begin();
        auto it = open_.find(oldest->second);
        end(file, it->second, false, false);
        close(it);
    }
    openByAge_.emplace(call.order, key);
    open_.emplace(key, std::move(call));
}

void ReplaySession::close(std::map<ThreadKey, Call>::iterator it) {
    openByAge_.erase(it->second.order);
    open_.erase(it);
}

void ReplaySession::start(const std::string& file, uint64_t number, const LogcatLine& logged,
                          const LineTemplate& form) {
    Call call;
    call.method = form.method;
    call.firstLine = number;
    call.order = order_++;
    call.pid = logged.pid;
    call.tid = logged.tid;
    call.messages.emplace_back(logged.message);
    call.kinds.push_back(form.kind);
    call.lineNumbers.push_back(number);
    const ThreadKey key{logged.pid, logged.tid};
    if (form.kind == LineKind::CropRejected) {
        // At a level that keeps the debug lines off, the error line stands alone.
        end(file, call, true, true);
        return;
    }
    call.orphan = !isStart(form.kind);
    if (call.orphan) {
        anyCut_ = true;
        if (seenKeys_.count(key) > 0) {
            ++counts_.cutShort;  // not the log's first line of the thread
        }
    }
    seenKeys_.insert(key);
    const bool last =
        call.orphan && (form.kind == LineKind::ZoomResult || form.kind == LineKind::CropResult);
    if (last) {
        end(file, call, false, false);
        return;
    }
    open(file, key, std::move(call));
}

void ReplaySession::line(const std::string& file, uint64_t number, const LogcatLine& logged) {
    LibraryLine parsed;
    if (!readLibraryLine(logged.message, parsed)) {
        ++counts_.skipped;  // the calculator's prefix, but no body it writes
        return;
    }
    // The calculator writes its debug lines at D and its error line at E: a line of its
    // text at another priority is not its own.
    if (logged.priority != 0 && logged.priority != (parsed.form->error ? 'E' : 'D')) {
        ++counts_.skipped;
        return;
    }
    if (parsed.form->kind == LineKind::CropRejected && repeatedError(logged)) {
        // The same error line again at the same time on the same thread: a capture's
        // repeat of it, not a second call.
        ++counts_.skipped;
        return;
    }
    // A clock that goes back by more than a second: another capture joined on.
    double seconds = 0;
    int clock = 0;
    if (!logged.stamp.empty() && stampSeconds(logged.stamp, seconds, clock)) {
        if (clock == lastClock_ && seconds < lastSeconds_ - 1.0) {
            endOpen(file, -1);
        }
        lastSeconds_ = seconds;
        lastClock_ = clock;
    }
    const ThreadKey key{logged.pid, logged.tid};
    noteForm(key);
    auto it = open_.find(key);
    if (it != open_.end()) {
        Call& call = it->second;
        const Fit fit = next(call, parsed.form->kind);
        switch (fit) {
            case Fit::Takes:
                call.messages.emplace_back(logged.message);
                call.kinds.push_back(parsed.form->kind);
                call.lineNumbers.push_back(number);
                return;
            case Fit::Ends:
            case Fit::EndsRejected: {
                const bool rejected = fit == Fit::EndsRejected;
                call.messages.emplace_back(logged.message);
                call.kinds.push_back(parsed.form->kind);
                call.lineNumbers.push_back(number);
                end(file, call, !call.orphan, rejected && !call.orphan);
                close(it);
                return;
            }
            case Fit::NotOfThisCall:
                // Another call starts, or a line is missing: this one is incomplete.
                anyCut_ = true;
                ++counts_.cutShort;
                end(file, call, false, false);
                close(it);
                break;
        }
    }
    start(file, number, logged, *parsed.form);
}

void ReplaySession::event(const std::string& file, const LogEvent& e) {
    switch (e.kind) {
        case LogEvent::Kind::None:
            return;
        case LogEvent::Kind::Marker:
            // logcat marks the first line of each buffer it prints: a buffer seen before
            // begins again where another capture is joined on, and the crash buffer begins
            // where a process dies. A buffer's first line is no gap in the log.
            if (!buffersSeen_.insert(e.buffer).second || e.buffer == "crash") {
                endOpen(file, -1);
            }
            return;
        case LogEvent::Kind::Crash:
        case LogEvent::Kind::Chatty:
            endOpen(file, e.pid);
            return;
    }
}

void ReplaySession::endOpen(const std::string& file, int64_t pid) {
    std::vector<uint64_t> ending;
    for (const auto& [order, key] : openByAge_) {
        if (pid < 0 || key.first == pid || key.first < 0) {
            ending.push_back(order);
        }
    }
    anyCut_ = anyCut_ || !ending.empty();
    for (uint64_t order : ending) {
        const auto found = openByAge_.find(order);
        auto it = open_.find(found->second);
        end(file, it->second, false, false);
        close(it);
    }
}

void ReplaySession::count(Status status) {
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

void ReplaySession::end(const std::string& file, Call& call, bool complete, bool rejected) {
    if (!complete && !rejected && call.method == Conversion::Crop && call.kinds.size() > 3) {
        // A crop chain cut short after a cover scale's three lines, without the step line
        // that follows them: those lines are a scale call's, whether of this chain or of
        // another call the chain took them from, and are checked as one.
        const size_t n = call.kinds.size();
        if (call.kinds[n - 3] == LineKind::ScaleOrigin && call.kinds[n - 2] == LineKind::ScaleFit &&
            call.kinds[n - 1] == LineKind::ScaleResult) {
            Call scale;
            scale.method = Conversion::Scale;
            scale.firstLine = call.lineNumbers[n - 3];
            scale.order = call.order;
            scale.pid = call.pid;
            scale.tid = call.tid;
            for (size_t i = n - 3; i < n; ++i) {
                scale.messages.push_back(std::move(call.messages[i]));
                scale.kinds.push_back(call.kinds[i]);
                scale.lineNumbers.push_back(call.lineNumbers[i]);
            }
            call.messages.resize(n - 3);
            call.kinds.resize(n - 3);
            call.lineNumbers.resize(n - 3);
            end(file, call, false, false);
            end(file, scale, true, false);
            return;
        }
    }
    ++counts_.calls;
    if (rejected || !complete) {
        const Status status = rejected ? Status::Rejected : Status::Incomplete;
        count(status);
        report(file, call, status, nullptr);
        if (!options_.svgDir.empty() && options_.all) {
            picture(file, call, status, nullptr);
        }
        return;
    }
    Verdict v = verify(call);
    if (v.status == Status::Inconsistent && formsChanged(call)) {
        v.status = Status::Ambiguous;
        v.reason =
            "the log changes form among the call's lines: lines of the call may stand "
            "under another form, and another call's under this one";
    }
    if (v.status == Status::Inconsistent && call.tid < 0) {
        // Without thread ids, lines of two calls of one process may be taken for one call:
        // where calls of the process overlapped, or where a line of another kind stands
        // in its place, which lines are whose cannot be told.
        // Once a call of the process was cut short or a call's lines came without its
        // start, its remaining lines may come at any later place: from there on, no call of
        // the process is certain.
        const bool overlapped = anyCut_;
        LibraryLine expected;
        const bool otherKind = v.difference < v.expected.size() &&
                               (v.difference >= call.kinds.size() ||
                                !readLibraryLine(v.expected[v.difference], expected) ||
                                expected.form->kind != call.kinds[v.difference]);
        if (overlapped || otherKind) {
            v.status = Status::Ambiguous;
            v.reason = overlapped ? "calls of the process overlap (one was cut short, or lines "
                                    "came without their call's start), and the form gives no "
                                    "thread ids: which lines are whose cannot be told"
                                  : "a line of another kind stands where this build writes its "
                                    "line, and the form gives no thread ids: it may be another "
                                    "call's";
        }
    }
    if (v.status == Status::Inconsistent && v.request) {
        const size_t d = v.difference;
        const bool move = call.method == Conversion::Crop && d < call.kinds.size() &&
                          call.kinds[d] == LineKind::ScaleOrigin &&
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

void ReplaySession::report(const std::string& file, const Call& call, Status status,
                           const Verdict* v) {
    const bool verified = v != nullptr && v->request.has_value() &&
                          (status == Status::Consistent || status == Status::Inconsistent ||
                           status == Status::Undecided || status == Status::Ambiguous);
    auto differing = [&](bool expected) -> std::string {
        const std::vector<std::string>& lines = expected ? v->expected : call.messages;
        return v->difference < lines.size() ? std::string(comparable(lines[v->difference]))
                                            : std::string("(no line)");
    };
    if (!options_.json) {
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
    call.pid < 0 ? json.key("pid").null() : json.key("pid").number(call.pid);
    call.tid < 0 ? json.key("tid").null() : json.key("tid").number(call.tid);
    // What the log holds as the call's result, where it holds the call's last line.
    LibraryLine last;
    if (!call.kinds.empty() && endsCall(call.method, call.kinds.back()) &&
        readLibraryLine(call.messages.back(), last) && last.intCount >= 4) {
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
    }
    out_.append(json.endObject().str() + "\n");
    if (out_.failed()) {
        trouble_ = true;
    }
}

void ReplaySession::block(const std::string& file, const Call& call, Status status,
                          const Verdict* v) {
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
        if (!options_.page.empty()) {
            text += "  page:     " + pageLink(options_.page, command) + "\n";
        }
    } else {
        text += "  no float prints as the logged value\n";
    }
    out_.append(text);
    if (out_.failed()) {
        trouble_ = true;
    }
}

void ReplaySession::picture(const std::string& file, const Call& call, Status status,
                            const Verdict* v) {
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
    const size_t slash = file.rfind('/');
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (files_ > 1) {
        base = std::to_string(fileIndex_) + "-" + base;  // two logs may share a name
    }
    const std::string path = options_.svgDir + "/" + base + "-" + std::to_string(call.firstLine) +
                             "-" + commandName(call.method) + ".svg";
    const std::string error = writeFile(path, svg);
    if (!error.empty()) {
        say("cannot write " + displayName(path) + ": " + error);
        trouble_ = true;
    }
}

bool ReplaySession::file(const std::string& name, size_t index, LineReader& reader) {
    fileIndex_ = index;
    const uint64_t callsBefore = counts_.calls;
    Look look;
    lastClock_ = 0;  // a new file is a new capture
    buffersSeen_.clear();
    // Each call's verdict is out before the tool waits for more of a live log.
    reader.onWait([this] {
        if (!out_.flush()) {
            trouble_ = true;
        }
    });
    LogcatReader logcat;
    LogcatLine logged;
    std::string_view text;
    for (;;) {
        const LineReader::Status status = reader.next(text);
        if (status == LineReader::Status::End) {
            break;
        }
        if (status == LineReader::Status::Error) {
            say("cannot read " + displayName(name) + ": " + std::strerror(reader.error()));
            return false;
        }
        ++linesRead_;
        if (progress_ && (linesRead_ & 0xfffff) == 0) {
            std::fprintf(stderr, "\rroicalc: replay: %llu lines, %llu calls",
                         static_cast<unsigned long long>(linesRead_),
                         static_cast<unsigned long long>(counts_.calls));
        }
        if (status == LineReader::Status::TooLong) {
            ++counts_.skipped;
            continue;
        }
        if (!logcat.read(text, logged)) {
            ++counts_.skipped;
            event(name, eventOf(text));
            look.note(text);
            continue;
        }
        line(name, reader.lineNumber(), logged);
        if (trouble_ || out_.failed()) {
            return false;
        }
    }
    // The log ends inside these calls.
    endOpen(name, -1);
    formsOf_.clear();
    formsSeen_ = 0;
    anyCut_ = false;
    seenKeys_.clear();
    if (counts_.calls == callsBefore && !trouble_) {
        say("replay: " + displayName(name) + " holds no call of the calculator: " + look.what());
    }
    return !trouble_;
}

int ReplaySession::finish() {
    if (progress_ && linesRead_ > 0xfffff) {
        std::fprintf(stderr, "\n");
    }
    const Counts& c = counts_;
    std::string text;
    if (options_.json) {
        JsonWriter json;
        json.beginObject().key("summary").beginObject();
        const std::pair<const char*, uint64_t> counts[] = {{"calls", c.calls},
                                                           {"consistent", c.consistent},
                                                           {"inconsistent", c.inconsistent},
                                                           {"undecided", c.undecided},
                                                           {"ambiguous", c.ambiguous},
                                                           {"incomplete", c.incomplete},
                                                           {"rejected", c.rejected},
                                                           {"skipped_lines", c.skipped},
                                                           {"cut_short", c.cutShort}};
        for (const auto& [name, count] : counts) {
            json.key(name).number(static_cast<int64_t>(count));
        }
        json.key("digest").beginArray();
        for (const auto& [key, count] : c.digest) {
            json.beginObject().key("method").string(key.first).key("first_difference");
            json.string(key.second).key("calls").number(static_cast<int64_t>(count));
            json.key("reading").string(c.readings.at(key)).endObject();
        }
        json.endArray();
        text = json.endObject().endObject().str() + "\n";
    } else {
        if (c.blocksLeft > 0) {
            text += "replay: " + std::to_string(c.blocksLeft) +
                    " more calls not shown (--max-blocks " + std::to_string(options_.maxBlocks) +
                    ")\n";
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
        text += "replay: " + std::to_string(c.calls) + " calls, " + std::to_string(c.consistent) +
                " consistent, " + std::to_string(c.inconsistent) + " inconsistent, " +
                std::to_string(c.incomplete) + " incomplete, " + std::to_string(c.rejected) +
                " rejected" +
                (c.undecided > 0 ? ", " + std::to_string(c.undecided) + " undecided" : "") +
                (c.ambiguous > 0 ? ", " + std::to_string(c.ambiguous) + " ambiguous" : "") + "\n";
    }
    out_.append(text);
    if (!out_.flush()) {
        return reportWriteFailure(out_);
    }
    if (c.calls == 0) {
        say("replay: no call of the calculator in the log (its debug lines need the camera "
            "log level at 2 or less)");
        return kNothing;
    }
    if (c.cutShort > 0) {
        say("replay: " + std::to_string(c.cutShort) +
            " calls cut short inside the log: it lost lines, or calls of threads it cannot tell "
            "apart overlap; a loss of one call's last line with the next call's first leaves "
            "no trace, and such a call may be flagged although the phone is right");
    }
    if (c.inconsistent > 0) {
        return kDifferences;
    }
    const uint64_t checked = c.consistent;
    const uint64_t unsure = c.undecided + c.ambiguous;
    if (checked == 0) {
        say("replay: no call could be checked: " + std::to_string(c.incomplete) + " incomplete, " +
            std::to_string(c.rejected) + " rejected, " + std::to_string(unsure) +
            " undecided or ambiguous");
        return kNothing;
    }
    if (unsure * 10 > checked + unsure) {
        say("replay: " + std::to_string(unsure) + " of " + std::to_string(checked + unsure) +
            " whole calls undecided or ambiguous, more than one in ten: no clean verdict");
        return kNothing;
    }
    return kDone;
}

Replay::Replay(const ReplayOptions& options, size_t files, Output& out)
    : session_(std::make_unique<ReplaySession>(options, files, out)) {}

Replay::~Replay() = default;

bool Replay::file(const std::string& name, size_t index, LineReader& reader) {
    return session_->file(name, index, reader);
}

int Replay::finish() {
    return session_->finish();
}

}  // namespace roicalc
