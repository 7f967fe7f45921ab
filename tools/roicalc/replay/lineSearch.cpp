#include "lineSearch.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "bytes.h"
#include "libraryLines.h"
#include "logcatLine.h"

namespace roicalc {
namespace {

// Whether any byte of a block is set.
bool anySet(Bytes16 v) {
    uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The places of a block from p on where a line that may matter can show itself, set in
// `found`, with the block itself in `first`: a pair of bytes that one of the texts that
// matter holds and other lines seldom do ("MX" of the calculator's name, "nn" of
// "beginning of ", "Fat" and "FAT" of a fatal signal and exception, ">>" of a tombstone's
// head, "tt" of chatty), the escape byte of a color code; and, for passOverLines, a
// long-form header's '[' after a newline and a carriage return without a newline after it
// (a line end that the line-by-line reader sees and a search of whole lines does not).
// Reads the two bytes after the block.
template <typename Block>
__attribute__((always_inline)) inline void stopsAt(const char* p, Block& first, Block& found) {
    const auto each = [](char c) { return Block{} + c; };  // the byte in every place
    Block second, third;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 1, sizeof second);
    std::memcpy(&third, p + 2, sizeof third);
    const Block same = first == second;
    const Block lower = each(0x20);
    found =
        (first == each(0x1b)) | ((first == each('\r')) & (second != each('\n'))) |
        ((first == each('\n')) & (second == each('['))) |
        ((first == each('M')) & (second == each('X'))) |
        ((first == each('F')) & ((second | lower) == each('a')) & ((third | lower) == each('t'))) |
        (same & ((first == each('n')) | (first == each('t')) | (first == each('>'))));
}

// Whether the line may hold one of the texts that matter, by the places of stopsAt. No
// line that holds a text is passed over; a line that holds a pair alone is then searched
// for the texts themselves.
bool holdsAPair(std::string_view line) {
    // Sixteen places at a time; the last ones from a copy with room after them.
    char tail[32] = {};
    const size_t n = line.size();
    for (size_t at = 0; at < n; at += 16) {
        const char* p = line.data() + at;
        if (at + 18 > n) {
            std::memcpy(tail, p, n - at);
            p = tail;
        }
        Bytes16 first, found;
        stopsAt(p, first, found);
        if (anySet(found)) {
            return true;
        }
    }
    return false;
}

// The calculator's tag and its message marker both hold its name.
constexpr std::string_view kCalculatorName = "PMXRoiCalculator";

// A place in one of the texts that matter where stopsAt stops: the text, and how far into
// it the place stands.
struct StopInText {
    std::string_view text;
    size_t at;
};

// Every such place, found by stopsAt itself over each text (the calculator's name and
// the event texts), so that the two cannot disagree.
struct StopsInTexts {
    StopInText places[16];
    size_t count = 0;
};

StopsInTexts stopsInTexts() {
    StopsInTexts out;
    auto add = [&out](std::string_view text) {
        char padded[64] = {};  // bytes after the text that make no pair with it
        std::memcpy(padded, text.data(), std::min(text.size(), sizeof padded - 18));
        for (size_t block = 0; block < text.size(); block += 16) {
            Bytes16 first, found;
            stopsAt(padded + block, first, found);
            unsigned char bytes[sizeof(Bytes16)];
            std::memcpy(bytes, &found, sizeof bytes);
            for (size_t i = 0; i < sizeof bytes && block + i < text.size(); ++i) {
                if (bytes[i] != 0 && out.count < std::size(out.places)) {
                    out.places[out.count++] = StopInText{text, block + i};
                }
            }
        }
    };
    add(kCalculatorName);
    for (const EventText& e : kEventTexts) {
        add(e.text);
    }
    return out;
}

// Whether the search must stop at s, where stopsAt found a place: a byte that ends or
// colors a line there, or one of the texts that matter standing in full around the pair.
// A pair alone (the "nn" of "connected", the "tt" of "attempt") is no reason to stop: the
// line it stands in is one that mayMatter passes over. A text that would start before
// `from` is taken as there. Reads up to 23 bytes from s on.
bool stopsThere(const char* s, const char* from) {
    static const StopsInTexts kPlaces = stopsInTexts();
    const char c = *s;
    if (c == '\x1b' || c == '\r' || c == '\n') {
        return true;
    }
    for (size_t i = 0; i < kPlaces.count; ++i) {
        const StopInText& place = kPlaces.places[i];
        if (place.text[place.at] != c) {
            continue;
        }
        if (static_cast<size_t>(s - from) < place.at) {
            return true;
        }
        // The text's first byte before the rest (most places that are not a text fail it).
        const char* start = s - place.at;
        if (*start == place.text[0] && sameBytes(start, place.text.data(), place.text.size())) {
            return true;
        }
    }
    return false;
}

// The place of the first byte set among n places from p on (`mask` a block's bytes) where
// the search must stop, or `to` where none before it is.
const char* firstStop(const unsigned char* mask, size_t n, const char* p, const char* from,
                      const char* to) {
    n = std::min<size_t>(n, to - p);
    for (size_t i = 0; i < n; ++i) {
        if (mask[i] != 0 && stopsThere(p + i, from)) {
            return p + i;
        }
    }
    return to;
}

// The sum of n bytes (a multiple of eight), each a count of at most 255.
uint64_t sumOf(const unsigned char* counts, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t q;
        std::memcpy(&q, counts + i, sizeof q);
        const uint64_t pairs = (q & 0x00ff00ff00ff00ffu) + ((q >> 8) & 0x00ff00ff00ff00ffu);
        sum += (pairs * 0x0001000100010001u) >> 48;
    }
    return sum;
}

// Where the lines passed end: after the last newline before the stop, or `from` where
// none is.
const char* afterLastNewline(const char* from, const char* stop, uint64_t newlines,
                             uint64_t& lines) {
    if (newlines == 0) {
        return from;
    }
    const char* end = stop;
    while (end[-1] != '\n') {
        --end;
    }
    lines += newlines;
    return end;
}

// passOverLines sixteen places at a time, in the vector instructions every target has
// (SSE2, NEON, WebAssembly's SIMD), or plain bytes where it has none. Newlines are summed
// a byte a place, in a block of counts emptied before any can overflow.
const char* passOverNarrow(const char* from, const char* to, uint64_t& lines) {
    uint64_t newlines = 0;
    Bytes16 counts = {};
    int blocks = 0;
    const char* p = from;
    const char* stop = to;
    unsigned char bytes[sizeof(Bytes16)];
    for (; p < to; p += sizeof(Bytes16)) {
        Bytes16 first, found;
        stopsAt(p, first, found);
        const bool whole = to - p >= static_cast<std::ptrdiff_t>(sizeof(Bytes16));
        if (!whole || anySet(found)) {
            // The first place that stops the search, if it is before `to`; the newlines
            // of this last block are counted one by one below.
            std::memcpy(bytes, &found, sizeof bytes);
            stop = firstStop(bytes, sizeof bytes, p, from, to);
            if (stop != to || !whole) {
                break;
            }
        }
        counts -= first == '\n';  // a place set to all ones adds one
        if (++blocks == 255) {
            std::memcpy(bytes, &counts, sizeof bytes);
            newlines += sumOf(bytes, sizeof bytes);
            counts = Bytes16{};
            blocks = 0;
        }
    }
    std::memcpy(bytes, &counts, sizeof bytes);
    newlines += sumOf(bytes, sizeof bytes);
    for (const char* q = p; q < stop; ++q) {
        newlines += *q == '\n';
    }
    return afterLastNewline(from, stop, newlines, lines);
}

#if defined(__x86_64__)
// The places of a block at p (bits of `places`) where the search must stop: from the
// first one that must on. Out of the search's loop, which keeps its registers so.
__attribute__((noinline)) uint32_t stopsIn(uint32_t places, const char* p, const char* from) {
    while (places != 0 && !stopsThere(p + __builtin_ctz(places), from)) {
        places &= places - 1;
    }
    return places;
}

// The places of a 32-byte block where stopsAt stops, and a few more: each byte's roles as a
// pair's first byte and as its second are looked up by its two halves (a role a bit, one
// table a half: exact, for each role is one byte, or 'a' and 'A', or any), and a place
// stops where a role of its byte is one of the next byte's. A carriage return is compared
// as stopsAt compares it. It does not look at the third byte of "Fat": a place of "Fa" not
// followed by a t stops too, and stopsIn, which checks every stop, passes it.
struct PairRoles {
    // As a first byte: M, F, n, t, >, LF, -, escape; as a second: X, a or A, n, t, >, [, -,
    // any byte. Each table twice, a copy for each half of the block.
    unsigned char firstLow[32], firstHigh[32], secondLow[32], secondHigh[32];
};

constexpr PairRoles pairRoles() {
    PairRoles r{};
    const struct {
        unsigned char byte;
        unsigned char role;
        bool first;
    } kRoles[] = {
        {'M', 1, true},   {'F', 2, true},    {'n', 4, true},   {'t', 8, true},   {'>', 16, true},
        {'\n', 32, true}, {0x1b, 128, true}, {'X', 1, false},  {'a', 2, false},  {'A', 2, false},
        {'n', 4, false},  {'t', 8, false},   {'>', 16, false}, {'[', 32, false},
    };
    for (const auto& k : kRoles) {
        for (int half = 0; half < 2; ++half) {
            (k.first ? r.firstLow : r.secondLow)[half * 16 + (k.byte & 15)] |= k.role;
            (k.first ? r.firstHigh : r.secondHigh)[half * 16 + (k.byte >> 4)] |= k.role;
        }
    }
    for (int i = 0; i < 32; ++i) {  // after an escape, any byte
        r.secondLow[i] |= 128;
        r.secondHigh[i] |= 128;
    }
    return r;
}

template <typename Wide>
__attribute__((target("avx2"), always_inline)) inline Wide rolesOf(Wide bytes, Wide low,
                                                                   Wide high) {
    using Shorts = unsigned short __attribute__((vector_size(32)));
    const Wide nibble = Wide{} + 0x0f;
    const Wide lowHalf = bytes & nibble;
    const Wide highHalf = reinterpret_cast<Wide>(reinterpret_cast<Shorts>(bytes) >> 4) & nibble;
    return reinterpret_cast<Wide>(__builtin_ia32_pshufb256(low, lowHalf)) &
           reinterpret_cast<Wide>(__builtin_ia32_pshufb256(high, highHalf));
}

// A block's places where the search may stop, and its newlines, as bit masks.
template <typename Wide>
__attribute__((target("avx2"), always_inline)) inline uint32_t blockStops(
    const char* p, uint32_t& ends, Wide firstLow, Wide firstHigh, Wide secondLow, Wide secondHigh) {
    Wide first, second;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 1, sizeof second);
    const Wide paired =
        rolesOf(first, firstLow, firstHigh) & rolesOf(second, secondLow, secondHigh);
    const Wide found = (paired != 0) | ((first == '\r') & (second != '\n'));
    ends = static_cast<uint32_t>(__builtin_ia32_pmovmskb256(first == static_cast<char>('\n')));
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb256(found));
}

// passOverLines thirty-two places at a time, each block's stops and newlines a bit mask.
__attribute__((target("avx2,popcnt"))) const char* passOverAvx2(const char* from, const char* to,
                                                                uint64_t& lines) {
    using Wide = char __attribute__((vector_size(32)));
    uint64_t newlines = 0;
    uint32_t endsBefore = 0;  // the newlines of the block before
    static constexpr PairRoles kRoles = pairRoles();
    Wide firstLow, firstHigh, secondLow, secondHigh;
    std::memcpy(&firstLow, kRoles.firstLow, sizeof firstLow);
    std::memcpy(&firstHigh, kRoles.firstHigh, sizeof firstHigh);
    std::memcpy(&secondLow, kRoles.secondLow, sizeof secondLow);
    std::memcpy(&secondHigh, kRoles.secondHigh, sizeof secondHigh);
    for (const char* p = from; p < to; p += sizeof(Wide)) {
        uint32_t ends;
        uint32_t stops = blockStops(p, ends, firstLow, firstHigh, secondLow, secondHigh);
        const std::ptrdiff_t left = to - p;
        if (left < static_cast<std::ptrdiff_t>(sizeof(Wide)) || stops != 0) {
            // The first place the search must stop at, before `to`: a pair alone is passed.
            const uint32_t inside = left < 32 ? (uint32_t{1} << left) - 1 : ~uint32_t{0};
            stops = stopsIn(stops & inside, p, from);
        }
        if (left < static_cast<std::ptrdiff_t>(sizeof(Wide)) || stops != 0) {
            // The first stop, or `to`; the newlines before it.
            const uint32_t inside = left < 32 ? (uint32_t{1} << left) - 1 : ~uint32_t{0};
            const uint32_t before = stops != 0 ? (stops & -stops) - 1 : inside;  // below the stop
            newlines += __builtin_popcount(ends & before);
            const int at = stops != 0 ? __builtin_ctz(stops) : -1;
            if (at >= 0 || left <= 32) {
                if (newlines == 0) {
                    return from;
                }
                lines += newlines;
                // After the last newline before the stop: in this block or the one before
                // from their masks, further back a byte at a time.
                if ((ends & before) != 0) {
                    return p + 32 - __builtin_clz(ends & before);
                }
                if (endsBefore != 0) {
                    return p - __builtin_clz(endsBefore);
                }
                const char* end = p - 32;
                while (end[-1] != '\n') {
                    --end;
                }
                return end;
            }
        }
        newlines += __builtin_popcount(ends);
        endsBefore = ends;
    }
    return afterLastNewline(from, to, newlines, lines);
}
#endif

}  // namespace

const char* passOverLines(const char* from, const char* to, uint64_t& lines) {
    if (from >= to || *from == '[') {
        return from;
    }
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2) {
        return passOverAvx2(from, to, lines);
    }
#endif
    return passOverNarrow(from, to, lines);
}

const char* passOverLinesNarrowly(const char* from, const char* to, uint64_t& lines) {
    if (from >= to || *from == '[') {
        return from;
    }
    return passOverNarrow(from, to, lines);
}

bool mayMatter(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    // A long-form header (its tag decides whose the next line is): read in full.
    if (line.front() == '[') {
        return true;
    }
    // The calculator's name first: the lines that come here are mostly its own (the search
    // of whole lines passes most others over).
    if (line.find(kCalculatorName) != std::string_view::npos) {
        return true;
    }
    if (!holdsAPair(line)) {
        return false;
    }
    // A colored line (its codes may stand anywhere): read in full.
    if (line.find('\x1b') != std::string_view::npos) {
        return true;
    }
    return holdsEventText(line);
}

}  // namespace roicalc
