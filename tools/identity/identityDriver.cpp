// Runs a seeded stream of conversion cases through the calculator and writes a
// canonical text of every resulting rectangle and every log line, so that the outputs
// of different compilers and instruction sets can be compared byte for byte.
//
//   roi_identity_driver [--cases N] [--first K] [--seed S] [--logcat [--shift-zero-crops]]
//
// With --logcat it writes instead what a device's `logcat -v threadtime` would show of
// the same cases, every case at debug level: the calculator's lines through liblog's own
// formatter, each case announced by a line of another tag (roi_identity: case N), so
// that a replay of the log can be lined up with the cases. --shift-zero-crops makes every
// case a crop call as a camera makes it, with no sub-pixel shift.
//
// Case i is generated from (seed, i) alone, with integer arithmetic only, so any
// range of cases can be regenerated on its own (--first) and every target generates
// exactly the same inputs. Floats are written as their bit patterns.
#include <android/log.h>
// Debian's liblog has logcat's own formatter; WebAssembly has only the stand-in, and no
// --logcat.
#ifndef __EMSCRIPTEN__
#include <log/logprint.h>
#define ROI_HAVE_LOGPRINT 1
#endif

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kelnCameraLog.h"
#include "roiCalculator.h"

namespace {

// splitmix64: small, fast, and the same on every target.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi], lo <= hi, both far inside int64.
    int64_t range64(int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return lo + static_cast<int64_t>(next() % span);
    }
    // The same for bounds within int32.
    int32_t range(int32_t lo, int32_t hi) { return static_cast<int32_t>(range64(lo, hi)); }
    bool chance(unsigned percent) { return next() % 100 < percent; }
    uint32_t bits() { return static_cast<uint32_t>(next() >> 32); }

private:
    uint64_t state_;
};

float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t toBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int32_t adversarialInt(Rng& rng) {
    static const int32_t kValues[] = {INT32_MIN, INT32_MIN + 1, -65536,   -2, -1, 0, 1, 2, 3, 65535,
                                      16777217,  INT32_MAX - 1, INT32_MAX};
    if (rng.chance(20)) {
        return static_cast<int32_t>(rng.bits());
    }
    return kValues[rng.next() % (sizeof kValues / sizeof kValues[0])];
}

float adversarialFloat(Rng& rng) {
    static const uint32_t kBits[] = {
        0x7fc00000u,  // NaN
        0xffc00000u,  // negative NaN
        0x7f800001u,  // signalling NaN
        0x7f800000u,  // +inf
        0xff800000u,  // -inf
        0x80000000u,  // -0.0
        0x00000000u,  // +0.0
        0x00000001u,  // smallest subnormal
        0x807fffffu,  // largest negative subnormal
        0x7f7fffffu,  // FLT_MAX
        0xff7fffffu,  // -FLT_MAX
        0x3f000000u,  // 0.5
        0x3effffffu,  // largest float below 0.5
        0xbf000000u,  // -0.5
        0x3fc00000u,  // 1.5
        0x40200000u,  // 2.5
        0xc0200000u,  // -2.5
        0x3f800000u,  // 1.0
        0x4b000000u,  // 2^23
        0x4f000000u,  // 2^31
        0xcf000000u,  // -2^31
    };
    if (rng.chance(20)) {
        return fromBits(rng.bits());
    }
    return fromBits(kBits[rng.next() % (sizeof kBits / sizeof kBits[0])]);
}

// Either a realistic value from the generator or, in adversarial cases, a special one.
struct Source {
    Rng& rng;
    bool adversarial;

    int32_t pick(int32_t realistic) {
        return adversarial && rng.chance(30) ? adversarialInt(rng) : realistic;
    }
    float pickFloat(float realistic) {
        return adversarial && rng.chance(30) ? adversarialFloat(rng) : realistic;
    }
};

_tagKelnSize imageSize(Source& s) {
    static const _tagKelnSize kCommon[] = {{4000, 3000}, {1920, 1080}, {1280, 720},  {640, 480},
                                           {8000, 6000}, {4000, 2250}, {1080, 1920}, {400, 300}};
    _tagKelnSize size;
    if (s.rng.chance(40)) {
        size = kCommon[s.rng.next() % (sizeof kCommon / sizeof kCommon[0])];
    } else {
        size = {s.rng.range(1, 8000), s.rng.range(1, 8000)};
    }
    return {s.pick(size.width), s.pick(size.height)};
}

// v reduced to 32 bits, as a coordinate near the int32 limits wraps.
int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// A rectangle inside, across or outside an image of the given size; near the limits
// of a huge (adversarial) size the edges wrap.
__tagKelnRect rectIn(Source& s, _tagKelnSize size) {
    const int64_t w = size.width > 0 ? size.width : 100;
    const int64_t h = size.height > 0 ? size.height : 100;
    const int64_t l = s.rng.range64(-w / 4, w + w / 4);
    const int64_t t = s.rng.range64(-h / 4, h + h / 4);
    int64_t r = l + s.rng.range64(0, w);
    const int64_t b = t + s.rng.range64(0, h);
    if (s.rng.chance(3)) {
        r = l - s.rng.range64(1, 50);  // right before left
    }
    return {s.pick(wrap32(l)), s.pick(wrap32(t)), s.pick(wrap32(r)), s.pick(wrap32(b))};
}

float zoomRatio(Source& s) {
    static const float kExact[] = {1.0f, 2.0f, 1.5f, 0.5f, 4.0f, 10.0f, 0.1f, 1.3f};
    const float z = s.rng.chance(30) ? kExact[s.rng.next() % (sizeof kExact / sizeof kExact[0])]
                                     : static_cast<float>(s.rng.range(100, 10000)) / 1000.0f;
    return s.pickFloat(z);
}

// Shifts from -2 to 2, often on exact quarters and halves.
float shiftValue(Source& s) {
    const float v = s.rng.chance(50) ? static_cast<float>(s.rng.range(-8, 8)) / 4.0f
                                     : static_cast<float>(s.rng.range(-2000, 2000)) / 1000.0f;
    return s.pickFloat(v);
}

std::string output;

void appendf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
bool logcat = false;
#ifdef ROI_HAVE_LOGPRINT
AndroidLogFormat* logcatFormat = nullptr;
#endif
uint64_t logcatClock = 1766300000;

// One line as logcat's threadtime form writes it.
void appendLogcat(int priority, const char* tag, const char* message, int32_t tid) {
#ifndef ROI_HAVE_LOGPRINT
    (void)priority, (void)tag, (void)message, (void)tid;
#else
    AndroidLogEntry entry{};
    entry.tv_sec = static_cast<time_t>(logcatClock);
    entry.tv_nsec = 0;
    entry.priority = static_cast<android_LogPriority>(priority);
    entry.uid = 1047;
    entry.pid = 4767;
    entry.tid = tid;
    entry.tag = tag;
    entry.tagLen = std::strlen(tag);
    entry.message = message;
    entry.messageLen = std::strlen(message);
    char buffer[1024];
    size_t length = 0;
    char* line = android_log_formatLogLine(logcatFormat, buffer, sizeof buffer, &entry, &length);
    if (line != nullptr) {
        output.append(line, length);
        if (line != buffer) {
            std::free(line);
        }
    }
#endif
}

int32_t logcatTid = 4790;

void appendf(const char* fmt, ...) {
    if (logcat) {
        return;
    }
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    output.append(buffer,
                  n < 0 ? 0 : (n < static_cast<int>(sizeof buffer) ? n : sizeof buffer - 1));
}

void captureLine(const __android_logger_data* data, const char* message) {
    if (logcat) {
        appendLogcat(data->priority, data->tag ? data->tag : "", message ? message : "", logcatTid);
        return;
    }
    output += std::to_string(data->priority);
    output += ' ';
    output += data->tag ? data->tag : "";
    output += ' ';
    output += message ? message : "";
    output += '\n';
}

void appendRect(const char* label, const __tagKelnRect& r) {
    if (logcat) {
        return;
    }
    appendf(" %s=[%d %d %d %d]", label, r.left, r.top, r.right, r.bottom);
}

// Crop calls as a camera makes them: a face in a sensor-sized image, carried through a
// digital-zoom crop of a half-size crop base to a detector's or a preview's size, with no
// sub-pixel shift (the usual case).
bool shiftZeroCrops = false;

void runShiftZeroCrop(Rng& rng, __tagKelnRect& rect) {
    static const _tagKelnSize kSensors[] = {{3264, 2448}, {4000, 3000}, {4032, 3024}, {1920, 1080}};
    static const _tagKelnSize kOutputs[] = {{640, 480}, {1280, 720}, {320, 240}, {1920, 1080}};
    const _tagKelnSize src = kSensors[rng.next() % 4];
    const _tagKelnSize dst = kOutputs[rng.next() % 4];
    const _tagKelnSize base = rng.chance(50) ? _tagKelnSize{src.width / 2, src.height / 2} : src;
    const int32_t cw = rng.range(base.width / 4, base.width);
    const int32_t ch = rng.range(base.height / 4, base.height);
    const KRectangle crop{rng.range(0, base.width - cw), rng.range(0, base.height - ch), cw, ch};
    const int32_t side = rng.range(40, src.height / 3);
    const int32_t l = rng.range(0, src.width - side), t = rng.range(0, src.height - side);
    rect = {l, t, l + side - 1, t + side - 1};
    roiCalculator().convertRect2DstSizeByCrop(rect, src, dst, crop, base, true, {0.0f, 0.0f});
}

// A check: a rectangle in or about an image.
void runCheck(Source& s) {
    roiCalculator calc;
    const _tagKelnSize bound = imageSize(s);
    __tagKelnRect rect = rectIn(s, bound);
    appendRect("in", rect);
    appendf(" size=%dx%d\n", bound.width, bound.height);
    calc.checkRectIsValid(rect, bound);
    appendRect("out", rect);
}

// A zoom: a rectangle, an image and a ratio.
void runZoom(Source& s) {
    roiCalculator calc;
    const _tagKelnSize size = imageSize(s);
    __tagKelnRect rect = rectIn(s, size);
    const float z = zoomRatio(s);
    appendRect("in", rect);
    appendf(" size=%dx%d z=%08" PRIx32 "\n", size.width, size.height, toBits(z));
    calc.convertRectByZoomRatio(rect, size, z);
    appendRect("out", rect);
}

// A cover scale, in either direction.
void runScale(Source& s, Rng& rng) {
    roiCalculator calc;
    const _tagKelnSize src = imageSize(s);
    const _tagKelnSize target = imageSize(s);
    const bool reverse = rng.chance(50);
    __tagKelnRect rect = rectIn(s, reverse ? target : src);
    appendRect("in", rect);
    appendf(" src=%dx%d target=%dx%d reverse=%d\n", src.width, src.height, target.width,
            target.height, reverse);
    calc.convertRect2DstSizeByOnlyScale(rect, src, target, reverse);
    appendRect("out", rect);
}

// A crop chain, into or out of its crop region.
void runCrop(Source& s, Rng& rng) {
    roiCalculator calc;
    const bool intoCrop = rng.chance(50);
    const _tagKelnSize src = imageSize(s);
    _tagKelnSize base = rng.chance(25) ? src : imageSize(s);
    const int64_t bw = base.width > 0 ? base.width : 100;
    const int64_t bh = base.height > 0 ? base.height : 100;
    KRectangle crop{rng.range(-bw / 4, bw), rng.range(-bh / 4, bh), rng.range(1, bw),
                    rng.range(1, bh)};
    crop = {s.pick(crop.x), s.pick(crop.y), s.pick(crop.width), s.pick(crop.height)};
    _tagKelnSize dst = rng.chance(25) ? _tagKelnSize{crop.width, crop.height} : imageSize(s);
    if (!intoCrop && rng.chance(25)) {
        dst = base;
    }
    const KPOINTF shift{shiftValue(s), shiftValue(s)};
    __tagKelnRect rect = rectIn(s, src);
    appendRect("in", rect);
    appendf(" src=%dx%d dst=%dx%d crop=[%d %d %d %d] base=%dx%d into=%d shift=%08" PRIx32
            ",%08" PRIx32 "\n",
            src.width, src.height, dst.width, dst.height, crop.x, crop.y, crop.width, crop.height,
            base.width, base.height, intoCrop, toBits(shift.x), toBits(shift.y));
    calc.convertRect2DstSizeByCrop(rect, src, dst, crop, base, intoCrop, shift);
    appendRect("out", rect);
}

void runCase(uint64_t seed, uint64_t index) {
    Rng rng(seed ^ (index * 0xD1B54A32D192ED03ull));
    Source s{rng, rng.chance(30)};
    static const int kLevels[] = {-1, 2, 3};
    const int level = logcat ? (rng.next(), 2) : kLevels[rng.next() % 3];
    const unsigned method = static_cast<unsigned>(rng.next() % 4);
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
    if (logcat) {
        const std::string announce = "case " + std::to_string(index);
        logcatTid = static_cast<int32_t>(4790 + index % 3);
        ++logcatClock;
        appendLogcat(ANDROID_LOG_INFO, "roi_identity", announce.c_str(), logcatTid);
    }

    if (shiftZeroCrops) {
        __tagKelnRect rect;
        runShiftZeroCrop(rng, rect);
        return;
    }
    appendf("case %" PRIu64 " m%u level %d%s", index, method, level, s.adversarial ? " adv" : "");
    switch (method) {
        case 0:
            runCheck(s);
            break;
        case 1:
            runZoom(s);
            break;
        case 2:
            runScale(s, rng);
            break;
        default:
            runCrop(s, rng);
            break;
    }
    if (!logcat) {
        output += '\n';
    }
}

// Writes all of the output to stdout, a full non-blocking pipe (EAGAIN) waited for.
bool writeOut(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            usleep(1000);
        } else {
            std::fprintf(stderr, "roi_identity_driver: cannot write stdout: %s\n",
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

uint64_t parseNumber(const char* text, const char* what) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "roi_identity_driver: %s must be a number, not \"%s\"\n", what, text);
        std::exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t cases = 1000000;
    uint64_t first = 0;
    uint64_t seed = 0x5eed0f2011ull;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--cases") {
            cases = parseNumber(argv[++i], "--cases");
        } else if (i + 1 < argc && arg == "--first") {
            first = parseNumber(argv[++i], "--first");
        } else if (i + 1 < argc && arg == "--seed") {
            seed = parseNumber(argv[++i], "--seed");
        } else if (arg == "--logcat") {
            logcat = true;
        } else if (arg == "--shift-zero-crops") {
            shiftZeroCrops = true;
        } else {
            std::fprintf(stderr,
                         "usage: roi_identity_driver [--cases N] [--first K] [--seed S] "
                         "[--logcat [--shift-zero-crops]]\n");
            return 2;
        }
    }
    if (shiftZeroCrops && !logcat) {
        std::fprintf(stderr,
                     "roi_identity_driver: --shift-zero-crops writes a log: add --logcat\n");
        return 2;
    }
    if (logcat) {
#ifndef ROI_HAVE_LOGPRINT
        std::fprintf(stderr, "roi_identity_driver: --logcat needs liblog's formatter\n");
        return 2;
#else
        logcatFormat = android_log_format_new();
        android_log_setPrintFormat(logcatFormat, android_log_formatFromString("threadtime"));
        android_log_setPrintFormat(logcatFormat, android_log_formatFromString("UTC"));
#endif
    }
    __android_log_set_logger(captureLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    output.reserve(1 << 20);
    for (uint64_t i = first; i < first + cases; ++i) {
        runCase(seed, i);
        if (output.size() > (1u << 20) - 8192) {
            if (!writeOut(output)) {
                return 1;
            }
            output.clear();
        }
    }
    return writeOut(output) ? 0 : 1;
}
