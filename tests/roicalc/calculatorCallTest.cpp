// The calculator called as a new caller of roicalc's core would: with no set-up, in a
// program of its own, so that nothing else has installed the log listener before.
#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calculatorCall.h"
#include "kelnCameraLog.h"
#include "libraryLines.h"
#include "roiRect.h"

namespace {

using roicalc::Conversion;
using roicalc::Request;

Request rejectedCrop() {
    Request r;
    r.conversion = Conversion::Crop;
    r.src = {800, 600};
    r.dst = {384, 216};
    r.crop = {100, 75, 0, 150};  // a crop region of width 0
    r.base = {400, 300};
    return r;
}

// A cover scale from a source of height 0, which the calculator refuses silently.
Request zeroHeightScale() {
    Request r;
    r.conversion = Conversion::Scale;
    r.src = {400, 0};
    r.target = {192, 108};
    return r;
}

// The rejected crop's request with a crop region the calculator takes.
Request usableCrop() {
    Request r = rejectedCrop();
    r.crop.width = 200;
    return r;
}

int level() {
    return __atomic_load_n(&gXURCtrlLogLevel, __ATOMIC_RELAXED);
}

// Declared first: gtest runs a file's tests in order, so this is the program's first call.
TEST(CalculatorCall, ARejectedCropIsKnownOnTheFirstCall) {
    const __tagKelnRect in{300, 200, 499, 399};
    const roicalc::CallOutcome outcome = roicalc::runCall(rejectedCrop(), in, 3).outcome;
    EXPECT_TRUE(outcome.rejected);
    EXPECT_EQ(outcome.result, in);
}

TEST(CalculatorCall, RejectionsAndTheAllZeroRectangle) {
    const Request scale = zeroHeightScale();
    const Request crop = usableCrop();
    const struct {
        const char* name;
        Request request;
        __tagKelnRect rect;
        bool rejected;
    } cases[] = {
        {"a crop region of width 0", rejectedCrop(), {300, 200, 499, 399}, true},
        {"a usable crop", crop, {300, 200, 499, 399}, false},
        {"a source of height 0", scale, {48, 30, 96, 78}, true},
        {"no region is never rejected", scale, roikit::kNoRegion, false},
    };
    for (const auto& c : cases) {
        for (int level : {2, 3, 6}) {
            EXPECT_EQ(roicalc::runCall(c.request, c.rect, level).outcome.rejected, c.rejected)
                << c.name << " at level " << level;
        }
        EXPECT_EQ(roicalc::traceCall(c.request, c.rect).outcome.rejected, c.rejected) << c.name;
        EXPECT_EQ(
            roicalc::traceCall(c.request, c.rect, roicalc::Reading::WrittenOnly).outcome.rejected,
            c.rejected)
            << c.name;
    }
}

// A batch gives what each call alone gives, at a level with or without debug lines.
TEST(CalculatorCall, ABatchIsEachCallAlone) {
    const Request scale = zeroHeightScale();
    const Request crop = usableCrop();
    const __tagKelnRect rects[] = {
        {300, 200, 499, 399}, {-10, 5, 0, 20}, {0, 0, 0, 0}, {48, 30, 96, 78}, {1, 1, 2, 2}};
    for (const Request& request : {rejectedCrop(), crop, scale}) {
        for (int at : {2, 3}) {
            roicalc::CallOutcome outcomes[5];
            const int before = level();
            roicalc::runCalls(request, rects, 5, at, outcomes);
            EXPECT_EQ(level(), before);
            for (size_t i = 0; i < 5; ++i) {
                const roicalc::CallOutcome alone = roicalc::runCall(request, rects[i], 3).outcome;
                EXPECT_EQ(outcomes[i].result, alone.result) << i;
                EXPECT_EQ(outcomes[i].rejected, alone.rejected) << i;
            }
        }
    }
}

TEST(CalculatorCall, ACallRunsAtItsOwnLevelAndLeavesTheLevelInForce) {
    Request crop = rejectedCrop();
    crop.crop.width = 200;
    const int before = level();
    const roicalc::TracedCall traced = roicalc::traceCall(crop, {300, 200, 499, 399});
    EXPECT_EQ(level(), before);
    EXPECT_EQ(traced.outcome.result, (__tagKelnRect{96, 12, 288, 204}));
    ASSERT_EQ(traced.written.size(), 11u);
    EXPECT_EQ(traced.written.front().tag, "_K_PMXRoiCalculator");
    EXPECT_EQ(traced.written.front().priority, ANDROID_LOG_DEBUG);
    EXPECT_EQ(traced.trace.linesRead, 11);
    // At level 3 the debug lines are not written at all, only the error line.
    EXPECT_TRUE(roicalc::runCall(crop, {300, 200, 499, 399}, 3).written.empty());
    const roicalc::TracedCall rejected = roicalc::runCall(rejectedCrop(), {300, 200, 499, 399}, 3);
    ASSERT_EQ(rejected.written.size(), 1u);
    EXPECT_EQ(rejected.written.back().priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(rejected.trace.rejectedBy, 0);
    EXPECT_EQ(level(), before);
}

TEST(CalculatorCall, ShownLinesAreThoseTheLevelLetsTheCalculatorWrite) {
    Request crop = rejectedCrop();
    const roicalc::TracedCall rejected = roicalc::traceCall(crop, {300, 200, 499, 399});
    for (int level : {2, 3}) {
        testing::internal::CaptureStderr();
        roicalc::showLines(rejected, level);
        const std::string shown = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        roicalc::showLines(roicalc::runCall(crop, {300, 200, 499, 399}, level), level);
        const std::string run = testing::internal::GetCapturedStderr();
        // The stderr logger stamps each line with the time: compare what follows it.
        auto bodies = [](const std::string& text) {
            std::vector<std::string> out;
            size_t at = 0;
            while (at < text.size()) {
                const size_t nl = text.find('\n', at);
                const std::string line = text.substr(at, nl - at);
                out.push_back(line.substr(line.find("roiCalculator.cpp:")));
                at = nl == std::string::npos ? text.size() : nl + 1;
            }
            return out;
        };
        EXPECT_EQ(bodies(shown), bodies(run)) << "level " << level;
        EXPECT_EQ(bodies(shown).size(), level == 2 ? 2u : 1u) << "level " << level;
        const std::vector<std::string> page = roicalc::shownThreadtime(rejected, level, 0);
        ASSERT_EQ(page.size(), bodies(shown).size()) << "level " << level;
        EXPECT_EQ(page.back(), "01-01 00:00:00.000  4767  4790 E _K_PMXRoiCalculator: " +
                                   rejected.written.back().message);
    }
}

// A float of any bit pattern, nan, infinities and subnormals among them.
float anyFloat(std::mt19937& random) {
    const uint32_t bits = static_cast<uint32_t>(random());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The lines of a call, each formatted by liblog and by the tools' own formatter.
void expectSameLines(const Request& request, const __tagKelnRect& rect, const std::string& what) {
    roicalc::formatLinesThroughLiblog(true);
    const roicalc::TracedCall liblog =
        roicalc::traceCall(request, rect, roicalc::Reading::WrittenOnly);
    roicalc::formatLinesThroughLiblog(false);
    const roicalc::TracedCall own =
        roicalc::traceCall(request, rect, roicalc::Reading::WrittenOnly);
    ASSERT_EQ(own.written.size(), liblog.written.size()) << what;
    for (size_t i = 0; i < own.written.size(); ++i) {
        EXPECT_EQ(own.written[i].message, liblog.written[i].message) << what << ", line " << i;
        EXPECT_EQ(own.written[i].priority, liblog.written[i].priority) << what;
        EXPECT_EQ(own.written[i].bufferId, liblog.written[i].bufferId) << what;
        EXPECT_EQ(own.written[i].tag, liblog.written[i].tag) << what;
    }
}

// Every ratio the zoom prints, where six decimals round a tie (k/128), pass the fast
// path's limit of 2^43, or stand at the ends of the float range.
TEST(CalculatorCall, TheOwnFormatterPrintsFloatsAsLiblog) {
    std::vector<float> ratios{0.0f,
                              -0.0f,
                              FLT_MIN,
                              -FLT_MIN,
                              FLT_TRUE_MIN,
                              FLT_MAX,
                              -FLT_MAX,
                              0x1p43f,
                              std::nextafter(0x1p43f, 0.0f),
                              -0x1p43f,
                              1e10f,
                              4.9999997e-7f,
                              5e-7f,
                              5.0000006e-7f,
                              -5e-7f,
                              0.9999995f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    for (int k = -300; k <= 300; ++k) {
        ratios.push_back(static_cast<float>(k) / 128.0f);
        ratios.push_back(static_cast<float>(k) / 1048576.0f);
        ratios.push_back(static_cast<float>(k) * 1e6f + 0.5f);
    }
    Request zoom;
    zoom.conversion = Conversion::Zoom;
    zoom.size = {4032, 3024};
    for (float ratio : ratios) {
        zoom.ratio = ratio;
        expectSameLines(zoom, {1000, 800, 1999, 1799}, "zoom ratio " + std::to_string(ratio));
    }
}

// A random call of any conversion: any rectangle, sizes small and at the int32 ends, any
// float.
Request anyRequest(std::mt19937& random, __tagKelnRect& rect) {
    auto anyInt = [&random]() -> int32_t {
        switch (random() % 4) {
            case 0:
                return static_cast<int32_t>(random());
            case 1:
                return static_cast<int32_t>(random() % 5000);
            case 2: {
                const int32_t k = static_cast<int32_t>(random() % 5);  // within 4 of an end
                return random() % 2 ? INT32_MAX - k : INT32_MIN + k;
            }
            default:
                return static_cast<int32_t>(random() % 200) - 100;
        }
    };
    auto anySize = [&]() -> _tagKelnSize { return {anyInt(), anyInt()}; };
    auto someFloat = [&]() {
        return random() % 2 ? anyFloat(random) : (random() % 2000) / 1000.0f - 1;
    };
    Request r;
    r.conversion = std::vector<Conversion>{Conversion::Zoom, Conversion::Scale,
                                           Conversion::Crop}[random() % 3];
    r.size = anySize();
    r.ratio = someFloat();
    r.src = anySize();
    r.target = anySize();
    r.dst = anySize();
    r.base = anySize();
    r.crop = {anyInt(), anyInt(), anyInt(), anyInt()};
    r.reverse = random() % 2 != 0;
    r.into = random() % 2 != 0;
    r.shift = {someFloat(), someFloat()};
    rect = {anyInt(), anyInt(), anyInt(), anyInt()};
    return r;
}

// Random calls, each line formatted both ways.
TEST(CalculatorCall, TheOwnFormatterWritesLiblogsLines) {
    std::mt19937 random(20261221);
    for (int i = 0; i < 20000; ++i) {
        __tagKelnRect rect;
        const Request r = anyRequest(random, rect);
        expectSameLines(r, rect, "case " + std::to_string(i));
        if (HasFailure()) {
            return;
        }
    }
}

// Where logged lines first differ from a call's own as replay compares texts (from the
// method on, line by line; where one side runs out), or SIZE_MAX where they are the same.
size_t firstTextDifference(const std::vector<std::string>& written,
                           const std::vector<std::string>& logged) {
    const size_t n = std::min(written.size(), logged.size());
    for (size_t i = 0; i < n; ++i) {
        if (roicalc::comparable(written[i]) != roicalc::comparable(logged[i])) {
            return i;
        }
    }
    return written.size() == logged.size() ? SIZE_MAX : n;
}

// A call's lines matched by their values say what their texts say, and where they first
// differ: for random calls, the
// lines as written, and with one line changed as a log may hold it otherwise (a value
// off by one, an int with a leading zero or as "-0", a float's last digit, another method,
// a file with a space, a line less or more), compared by values and by texts alike.
TEST(CalculatorCall, LinesMatchedByValuesAgreeWithTheirTexts) {
    std::mt19937 random(20261222);
    int changedAndEqual = 0, changedAndDifferent = 0;
    for (int i = 0; i < 4000; ++i) {
        __tagKelnRect rect;
        const Request r = anyRequest(random, rect);
        std::vector<std::string> written;
        for (const roicalc::WrittenLine& line :
             roicalc::traceCall(r, rect, roicalc::Reading::WrittenOnly).written) {
            written.push_back(line.message);
        }
        for (int change = -1; change < 8; ++change) {
            std::vector<std::string> logged = written;
            if (change >= 0 && logged.empty()) {
                break;
            }
            std::string& line =
                logged.empty() ? logged.emplace_back() : logged[random() % logged.size()];
            const size_t marker = roicalc::findMarker(line);
            const size_t body =
                marker == std::string::npos ? 0 : marker + roicalc::kCalculatorMarker.size();
            // A place in the body where a number's digits start, or its end.
            auto digitAt = [&](bool afterMinus) {
                for (size_t k = body; k < line.size(); ++k) {
                    if (line[k] >= '0' && line[k] <= '9' &&
                        (k == 0 || line[k - 1] == ' ' || line[k - 1] == '[' ||
                         (afterMinus && line[k - 1] == '-'))) {
                        return k;
                    }
                }
                return line.size();
            };
            switch (change) {
                case 0: {  // a value's first digit one more
                    const size_t k = digitAt(true);
                    if (k < line.size()) {
                        line[k] = line[k] == '9' ? '1' : static_cast<char>(line[k] + 1);
                    }
                    break;
                }
                case 1: {  // a leading zero
                    const size_t k = digitAt(true);
                    line.insert(std::min(k, line.size()), "0");
                    break;
                }
                case 2: {  // "-0" for a zero
                    const size_t at = line.find(" 0", body);
                    if (at != std::string::npos) {
                        line.insert(at + 1, "-");
                    }
                    break;
                }
                case 3: {  // a float's last decimal
                    const size_t dot = line.find('.', body);
                    if (dot != std::string::npos && dot + 6 < line.size()) {
                        line[dot + 6] = line[dot + 6] == '0' ? '1' : '0';
                    }
                    break;
                }
                case 4:  // another method
                    if (line.find("convertRect") != std::string::npos) {
                        line.replace(line.find("convertRect"), 11, "convertRext");
                    }
                    break;
                case 5:  // a file whose name holds a space
                    line.insert(0, "my ");
                    break;
                case 6:
                    logged.pop_back();
                    break;
                case 7:
                    logged.push_back(written.back());
                    break;
                default:
                    break;
            }
            std::vector<roicalc::LineValues> read(logged.size());
            for (size_t k = 0; k < logged.size(); ++k) {
                roicalc::readLineValues(logged[k], read[k]);  // else compared by its text
            }
            // Where they first differ, too: the verifier skips a request by it.
            const size_t texts = firstTextDifference(written, logged);
            const size_t values =
                roicalc::matchLines(r, rect, logged.data(), read.data(), logged.size());
            ASSERT_EQ(values, texts)
                << "case " << i << ", change " << change << ": " << (logged.empty() ? "" : line);
            if (change >= 0) {
                ++(texts == SIZE_MAX ? changedAndEqual : changedAndDifferent);
            }
        }
    }
    // Both outcomes were met among the changed lines (a change the comparison drops, such
    // as a file's name, keeps the texts equal).
    EXPECT_GT(changedAndEqual, 0);
    EXPECT_GT(changedAndDifferent, 1000);
}

// Calls at the debug level on two threads while a third asks for level 3 over and over:
// every debug-level call writes its every line, every level-3 call none of its debug
// lines, and the level in force before is put back.
TEST(CalculatorCall, CallsOnSeveralThreadsEachRunAtTheirOwnLevel) {
    if (std::getenv("ROI_UNDER_EMULATOR") != nullptr) {
        GTEST_SKIP() << "qemu-user starts no second thread";
    }
    const Request crop = usableCrop();
    const __tagKelnRect rect{300, 200, 499, 399};
    const int before = level();
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    auto debugCalls = [&](bool held) {
        std::unique_ptr<roicalc::LevelHold> hold;
        if (held) {
            hold = std::make_unique<roicalc::LevelHold>(roicalc::kDebugLevel);
        }
        for (int i = 0; i < 2000; ++i) {
            wrong += roicalc::traceCall(crop, rect).written.size() != 11u;
        }
    };
    std::thread quiet([&] {
        while (!stop) {
            wrong += !roicalc::runCall(crop, rect, 3).written.empty();
        }
    });
    std::thread held(debugCalls, true), plain(debugCalls, false);
    held.join();
    plain.join();
    stop = true;
    quiet.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(level(), before);
}

}  // namespace
