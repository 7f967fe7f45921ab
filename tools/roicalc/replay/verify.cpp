#include "verify.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "calculatorCall.h"
#include "printedFloat.h"
#include "roiRect.h"

namespace roicalc {
namespace {

// Candidate floats beyond this many (the product over a call's printed values) are not
// all tried: the nearest and the ends of each interval only, and the search is partial.
constexpr double kExhaustive = 65536;

// How many of the logged lines, from the first on, are among the `count` expected ones
// (expectedAt(k) the k-th's text) in order with some of those left out.
template <typename ExpectedAt>
size_t inOrderAmong(const std::vector<std::string>& logged, size_t count, ExpectedAt expectedAt) {
    size_t e = 0, i = 0;
    for (; i < logged.size(); ++i) {
        const auto line = comparable(logged[i]);
        while (e < count && comparable(expectedAt(e)) != line) {
            ++e;
        }
        if (e == count) {
            break;
        }
        ++e;
    }
    return i;
}

// This build's lines, the first `written` of lines, kept where they are asked for.
__attribute__((always_inline)) inline void keepExpected(const std::vector<WrittenLine>& lines,
                                                        size_t written,
                                                        std::vector<std::string>* expected) {
    if (expected != nullptr) {
        expected->clear();
        for (size_t k = 0; k < written; ++k) {
            expected->push_back(lines[k].message);
        }
    }
}

// Runs a request here at debug level and returns where its lines first differ from the
// logged ones (SIZE_MAX when they all agree); where they do not, the lines it wrote into
// expected. The logged lines' values (read, one for each) let a call be compared without
// its lines formatted; one that does not reproduce them is run again for its lines,
// written over a buffer of the thread's, kept from call to call, unless they differ before
// line `worthFrom` (then expected is left empty).
size_t firstDifference(const Request& request, const __tagKelnRect& rect, const Call& call,
                       const LineValues* read, size_t worthFrom,
                       std::vector<std::string>* expected) {
    const size_t matched =
        matchLines(request, rect, call.messages.data(), read, call.messages.size());
    if (matched == SIZE_MAX) {
        return SIZE_MAX;
    }
    if (matched < worthFrom) {
        if (expected != nullptr) {
            expected->clear();
        }
        return matched;
    }
    thread_local std::vector<WrittenLine> lines;
    const size_t written = writeLines(request, rect, lines);
    size_t i = 0;
    const size_t n = std::min(written, call.messages.size());
    while (i < n && comparable(lines[i].message) == comparable(call.messages[i])) {
        ++i;
    }
    if (i == n && written == call.messages.size()) {
        return SIZE_MAX;
    }
    keepExpected(lines, written, expected);
    return i;
}

// For a call the log holds only part of (cut short, or by the capture's end): where the
// lines it holds first stop being this build's, in order and with some of this build's
// left out (SIZE_MAX where every line it holds is one of them); this build's lines in
// expected.
__attribute__((noinline)) size_t heldDifference(const Request& request, const __tagKelnRect& rect,
                                                const Call& call,
                                                std::vector<std::string>* expected) {
    thread_local std::vector<WrittenLine> lines;
    const size_t written = writeLines(request, rect, lines);
    const size_t i = inOrderAmong(call.messages, written,
                                  [](size_t k) -> const std::string& { return lines[k].message; });
    if (i == call.messages.size()) {
        return SIZE_MAX;
    }
    keepExpected(lines, written, expected);
    return i;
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

}  // namespace

namespace {

// The values the assembler kept with a call's lines; nullptr for a call made otherwise,
// whose lines are read afresh.
const LineValues* keptValues(const Call& call) {
    return call.values.size() == call.messages.size() ? call.values.data() : nullptr;
}

// Line i of a call's values: as the assembler kept them, or read afresh into room;
// nullptr where the line is none of the calculator's.
const LineValues* valuesOf(const Call& call, size_t i, std::optional<LineValues>& room) {
    if (const LineValues* kept = keptValues(call)) {
        return &kept[i];
    }
    return readLineValues(call.messages[i], room.emplace()) ? &*room : nullptr;
}

// A crop chain's requests from its parameter line (the call's second): its sizes, crop
// and shift's printed floats, in the direction its lines show, or both.
void cropShapes(const Call& call, const LineValues& params, Rebuilt& r) {
    const int32_t* p = params.ints;
    Request base;
    base.conversion = Conversion::Crop;
    base.src = {p[0], p[1]};
    base.dst = {p[2], p[3]};
    base.crop = {p[4], p[5], p[6], p[7]};
    base.base = {p[8], p[9]};
    r.floatTexts[r.floats++] = params.floatText(0, call.messages[1]);
    r.floatTexts[r.floats++] = params.floatText(1, call.messages[1]);
    if (call.direction == Direction::Unknown) {
        r.shapes = {base, base};  // both steps skipped: either direction
        r.shapes[1].into = false;
    } else {
        base.into = call.direction == Direction::Into;
        r.shapes = {base};
    }
}

}  // namespace

std::optional<Rebuilt> rebuild(const Call& call) {
    Rebuilt r;
    std::optional<LineValues> originRoom, paramsRoom;
    const LineValues* origin = call.messages.empty() ? nullptr : valuesOf(call, 0, originRoom);
    if (origin == nullptr || origin->intCount < 4 || !isStart(origin->form->kind) ||
        origin->form->kind == LineKind::CropRejected) {
        return std::nullopt;
    }
    const int32_t* at = origin->ints;
    r.rect = {at[0], at[1], at[2], at[3]};
    // The second line's values, where the method has them there.
    auto second = [&](LineKind kind) -> const LineValues* {
        const LineValues* v = call.messages.size() < 2 ? nullptr : valuesOf(call, 1, paramsRoom);
        return v != nullptr && v->form->kind == kind ? v : nullptr;
    };
    Request base;
    switch (call.method) {
        case Conversion::Check:
            return std::nullopt;  // writes no line
        case Conversion::Zoom:
            base.conversion = Conversion::Zoom;
            base.size = {origin->ints[4], origin->ints[5]};
            r.floatTexts[r.floats++] = origin->floatText(0, call.messages[0]);
            r.shapes = {base};
            break;
        case Conversion::Scale: {
            const LineValues* fit = second(LineKind::ScaleFit);
            if (fit == nullptr) {
                return std::nullopt;
            }
            base.conversion = Conversion::Scale;
            base.src = {fit->ints[0], fit->ints[1]};
            base.target = {fit->ints[2], fit->ints[3]};
            r.shapes = {base, base};
            r.shapes[1].reverse = true;  // the direction is not logged
            break;
        }
        case Conversion::Crop: {
            const LineValues* params = second(LineKind::CropParams);
            if (params == nullptr) {
                return std::nullopt;
            }
            cropShapes(call, *params, r);
            break;
        }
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

namespace {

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
    // held: the log holds only part of the call, whose lines are compared as far as they go.
    CandidateSearch(const Call& call, const Rebuilt& rebuilt, bool held = false)
        : call_(call), rebuilt_(rebuilt), held_(held) {
        verdict_.rect = rebuilt.rect;
        read_ = keptValues(call);
        if (read_ == nullptr) {
            readHere_.resize(call.messages.size());
            for (size_t i = 0; i < readHere_.size(); ++i) {
                readLineValues(call.messages[i], readHere_[i]);  // else compared by its text
            }
            read_ = readHere_.data();
        }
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
    const bool held_;
    // The call's lines taken apart: the assembler's values, or read here.
    const LineValues* read_ = nullptr;
    std::vector<LineValues> readHere_;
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
    // A request whose lines differ before the closest one's cannot be the closest: its
    // lines are not formatted.
    const size_t worthFrom = verdict_.request ? best_ : 0;
    const size_t d =
        held_ ? heldDifference(request, rebuilt_.rect, call_, &expected)
              : firstDifference(request, rebuilt_.rect, call_, read_, worthFrom, &expected);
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

// Inlined at both callers (a whole call and a call held in part), as it was at its one
// caller: the search is the cost of every call.
__attribute__((always_inline)) inline Verdict CandidateSearch::run() {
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

}  // namespace

Verdict verify(const Call& call) {
    const std::optional<Rebuilt> rebuilt = rebuild(call);
    if (!rebuilt) {
        Verdict v;
        v.reason =
            "its lines name no request this build can run (a value printed as no float "
            "or integer prints it)";
        return v;
    }
    return CandidateSearch(call, *rebuilt).run();
}

// Whether the logged lines are the expected ones with some left out, in order: a block or
// a line lost from the call, every line that is there the line this build writes.
bool linesLeftOut(const std::vector<std::string>& logged,
                  const std::vector<std::string>& expected) {
    return !logged.empty() && logged.size() < expected.size() &&
           inOrderAmong(logged, expected.size(), [&expected](size_t k) -> const std::string& {
               return expected[k];
           }) == logged.size();
}

Verdict verifyHeldLines(const Call& call) {
    const std::optional<Rebuilt> rebuilt = rebuild(call);
    if (!rebuilt) {
        return Verdict{};
    }
    return CandidateSearch(call, *rebuilt, true).run();
}

}  // namespace roicalc
