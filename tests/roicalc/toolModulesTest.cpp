// roicalc's own modules from the inside: the value forms, quoting, the JSON writer, the
// names shown in messages, the SVG writer, the logcat forms and the assembler.
#include <android/log.h>
#include <gtest/gtest.h>
#include <log/logprint.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assemble.h"
#include "bytes.h"
#include "jsonWriter.h"
#include "libraryLines.h"
#include "lineReader.h"
#include "lineSearch.h"
#include "logStamp.h"
#include "logcatFormat.h"
#include "logcatLine.h"
#include "quote.h"
#include "roiRect.h"
#include "svgWriter.h"
#include "tableTest.h"
#include "values.h"

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string json;  // the member "file" as written
};

ROI_TABLE_TEST(JsonTextTest, TextCase);

TEST_P(JsonTextTest, ValidUtf8WithTheExactBytesBeside) {
    const TextCase& c = GetParam();
    roicalc::JsonWriter json;
    json.beginObject().text("file", c.in).endObject();
    EXPECT_EQ(json.str(), "{" + c.json + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTextTest,
    testing::Values(
        TextCase{"Plain", "camera.log", R"("file":"camera.log")"},
        TextCase{"QuotesAndBackslashes", "a\"b\\c", R"("file":"a\"b\\c")"},
        TextCase{"Controls", std::string("a\nb\tc\x01\x7f", 8),
                 R"("file":"a\nb\tc\u0001\u007f\u0000")"},
        TextCase{"Utf8KeptAsItIs", "caf\xc3\xa9.log", "\"file\":\"caf\xc3\xa9.log\""},
        TextCase{"BadByte", "bad\xff.log",
                 "\"file\":\"bad\xef\xbf\xbd.log\",\"file_hex\":\"626164ff2e6c6f67\""},
        TextCase{"CutSequence", "x\xc3", "\"file\":\"x\xef\xbf\xbd\",\"file_hex\":\"78c3\""},
        TextCase{"Surrogate", "\xed\xa0\x80",
                 "\"file\":\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\",\"file_hex\":\"eda080\""},
        TextCase{"Overlong", "\xc0\xaf",
                 "\"file\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"file_hex\":\"c0af\""}),
    CaseName());

TEST(JsonWriterTest, CommasBetweenMembersAndValues) {
    roicalc::JsonWriter json;
    json.beginObject().key("a").number(-1).key("b").beginArray();
    json.string("x").boolean(true).null().beginObject().endObject().endArray();
    json.key("c").beginObject().key("d").number(2).endObject().endObject();
    EXPECT_EQ(json.str(), R"({"a":-1,"b":["x",true,null,{}],"c":{"d":2}})");
}

struct NameCase {
    const char* name;
    std::string in;
    std::string shown;
};

ROI_TABLE_TEST(DisplayNameTest, NameCase);

TEST_P(DisplayNameTest, AsItIsOnlyWhenEveryBytePrintsAsItself) {
    EXPECT_EQ(roicalc::displayName(GetParam().in), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest,
    testing::Values(NameCase{"Plain", "logs/camera.log", "logs/camera.log"},
                    NameCase{"QuoteAndBackslash", "a\"b\\c", "a\"b\\c"},
                    NameCase{"Utf8", "caf\xc3\xa9", "caf\xc3\xa9"},
                    NameCase{"Newline", "a\nb", R"("a\nb")"},
                    NameCase{"Escape", "a\x1b[31m", R"("a\x1b[31m")"},
                    NameCase{"BadByte", "a\xff", R"("a\xff")"},
                    NameCase{"Long", std::string(81, 'n'), "\"" + std::string(80, 'n') + "\"..."},
                    NameCase{"AtTheLimit", std::string(80, 'n'), std::string(80, 'n')}),
    CaseName());

// The value forms of the command line and of a stream: what each parser makes of a text,
// printed as the value read or as the parser's message.
enum class Form { Int, Float, Size, Rect, Crop, Shift };

std::string readAs(Form form, const std::string& text) {
    using roikit::toArgument;
    std::string error, value;
    switch (form) {
        case Form::Int: {
            int32_t v = 0;
            error = roicalc::parseInt32(text, v);
            value = std::to_string(v);
            break;
        }
        case Form::Float: {
            float v = 0;
            error = roicalc::parseFloat(text, v);
            value = roicalc::floatArgument(v);
            break;
        }
        case Form::Size: {
            _tagKelnSize v{};
            error = roicalc::parseSize(text, v);
            value = roikit::toString(v);
            break;
        }
        case Form::Rect: {
            __tagKelnRect v{};
            error = roicalc::parseRect(text, v);
            value = toArgument(v);
            // The stream's fast reader agrees with the full one.
            __tagKelnRect fast{};
            if (roicalc::readRect(text, fast) != error.empty() || (error.empty() && fast != v)) {
                return "readRect disagrees";
            }
            break;
        }
        case Form::Crop: {
            KRectangle v{};
            error = roicalc::parseCrop(text, v);
            value = toArgument(v);
            break;
        }
        case Form::Shift: {
            KPOINTF v{};
            error = roicalc::parseShift(text, v);
            value = roicalc::floatArgument(v.x) + "," + roicalc::floatArgument(v.y);
            break;
        }
    }
    return error.empty() ? value : "error: " + error;
}

struct ValueCase {
    const char* name;
    Form form;
    std::string text;
    std::string read;  // the value, or "error: " and the message
};

ROI_TABLE_TEST(ValueTest, ValueCase);

TEST_P(ValueTest, ReadsTheFormOrSaysWhatIsWrong) {
    EXPECT_EQ(readAs(GetParam().form, GetParam().text), GetParam().read);
}

// One row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTest,
    testing::Values(
        ValueCase{"Size", Form::Size, "400x300", "400x300"},
        ValueCase{"SizeWithBlanks", Form::Size, " 400 x 300 ", "400x300"},
        ValueCase{"SizeNegativeIsTheCalculatorsToJudge", Form::Size, "-1x-2", "-1x-2"},
        ValueCase{"SizeCapitalX", Form::Size, "400X300", "error: expected WxH, got \"400X300\""},
        ValueCase{"SizeWithoutHeight", Form::Size, "400x", "error: expected an integer, got nothing in WxH"},
        ValueCase{"SizeOfThree", Form::Size, "400x300x2", "error: expected WxH, got \"400x300x2\""},
        ValueCase{"SizeFraction", Form::Size, "1.5x2", "error: expected an integer, got \"1.5\" in WxH"},
        ValueCase{"SizeBeyondInt32", Form::Size, "2147483648x1", "error: value \"2147483648\" is beyond int32 in WxH"},
        ValueCase{"SizeEmpty", Form::Size, "", "error: expected WxH, got \"\""},
        ValueCase{"Rect", Form::Rect, "1,2,3,4", "1,2,3,4"},
        ValueCase{"RectAsRoicalcWritesIt", Form::Rect, "1 2 3 4", "1,2,3,4"},
        ValueCase{"RectWithBlanks", Form::Rect, "1, 2 ,3,4", "1,2,3,4"},
        ValueCase{"RectExtremes", Form::Rect, "-2147483648,0,0,2147483647", "-2147483648,0,0,2147483647"},
        ValueCase{"RectOfThree", Form::Rect, "1,2,3", "error: expected l,t,r,b, got \"1,2,3\""},
        ValueCase{"RectOfFive", Form::Rect, "1,2,3,4,5", "error: expected l,t,r,b, got \"1,2,3,4,5\""},
        ValueCase{"RectExponent", Form::Rect, "1e3,2,3,4", "error: expected an integer, got \"1e3\" in l,t,r,b"},
        ValueCase{"RectEmptyField", Form::Rect, "1,,3,4", "error: expected an integer, got nothing in l,t,r,b"},
        ValueCase{"RectSemicolons", Form::Rect, "1;2;3;4", "error: expected l,t,r,b, got \"1;2;3;4\""},
        ValueCase{"RectNineAndTenDigits", Form::Rect, "999999999,-999999999,1000000000,-1000000000", "999999999,-999999999,1000000000,-1000000000"},
        ValueCase{"RectLeadingZerosAndMinusZero", Form::Rect, "007,-0,0,10", "7,0,0,10"},
        ValueCase{"RectTrailingComma", Form::Rect, "1,2,3,4,", "error: expected l,t,r,b, got \"1,2,3,4,\""},
        ValueCase{"RectLoneMinus", Form::Rect, "-,2,3,4", "error: expected an integer, got \"-\" in l,t,r,b"},
        ValueCase{"RectPlus", Form::Rect, "+1,2,3,4", "1,2,3,4"},
        ValueCase{"Crop", Form::Crop, "100,75,200,150", "100,75,200,150"},
        ValueCase{"Float", Form::Float, "1.7", "1.7"},
        ValueCase{"FloatNaN", Form::Float, "nan", "nan"},
        ValueCase{"FloatMinusInfinity", Form::Float, "-inf", "-inf"},
        ValueCase{"FloatSubnormal", Form::Float, "1e-45", "1e-45"},
        ValueCase{"FloatBeyondRangeIsRefused", Form::Float, "1e39", "error: value \"1e39\" is beyond the float range"},
        ValueCase{"FloatHexBeyondRangeIsRefused", Form::Float, "-0x1p200", "error: value \"-0x1p200\" is beyond the float range"},
        ValueCase{"FloatLargestIsKept", Form::Float, "3.4028235e38", "3.4028235e+38"},
        ValueCase{"FloatTooSmallIsRefused", Form::Float, "1e-46", "error: value \"1e-46\" is too small for a float: it would be 0"},
        ValueCase{"FloatZeroIsZero", Form::Float, "-0.0", "-0"},
        ValueCase{"FloatHex", Form::Float, "0x1p3", "8"},
        ValueCase{"FloatWithBlanks", Form::Float, " 2 ", "2"},
        ValueCase{"FloatTrailingText", Form::Float, "1.7x", "error: expected a number, got \"1.7x\""},
        ValueCase{"FloatEmpty", Form::Float, "", "error: expected a number, got nothing"},
        ValueCase{"Shift", Form::Shift, "0.5,-0.5", "0.5,-0.5"},
        ValueCase{"ShiftNaNAndInfinity", Form::Shift, "nan,inf", "nan,inf"},
        ValueCase{"ShiftOfOne", Form::Shift, "0.5", "error: expected X,Y, got \"0.5\""},
        ValueCase{"ShiftBeyondRange", Form::Shift, "0.5,1e40", "error: value \"1e40\" is beyond the float range in X,Y"},
        ValueCase{"ShiftNotANumber", Form::Shift, "a,b", "error: expected a number, got \"a\" in X,Y"},
        ValueCase{"Int", Form::Int, "-3", "-3"},
        ValueCase{"IntPlus", Form::Int, "+4", "4"},
        ValueCase{"IntFraction", Form::Int, "2.0", "error: expected an integer, got \"2.0\""},
        ValueCase{"IntBeyondInt32", Form::Int, "3000000000", "error: value \"3000000000\" is beyond int32"},
        ValueCase{"IntEmpty", Form::Int, "", "error: expected an integer, got nothing"}),
    CaseName());
// clang-format on

TEST(FloatArgumentTest, TheShortestTextThatReadsBackAsTheSameFloat) {
    for (float f : {1.7f, 0.1f, 1e-45f, 3.4028235e38f, -0.0f, 16777216.0f, 0.6f, -0.5f}) {
        const std::string text = roicalc::floatArgument(f);
        const float back = std::strtof(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
        // One digit fewer would not do: the text is the shortest.
        if (text.find('e') == std::string::npos && text.size() > 2) {
            const std::string shorter = text.substr(0, text.size() - 1);
            EXPECT_NE(std::strtof(shorter.c_str(), nullptr), f) << text;
        }
    }
}

struct QuoteCase {
    const char* name;
    std::string in;
    size_t most;
    std::string quoted;
};

ROI_TABLE_TEST(QuoteTest, QuoteCase);

TEST_P(QuoteTest, EscapedAndShortened) {
    EXPECT_EQ(roicalc::quote(GetParam().in, GetParam().most), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, QuoteTest,
    testing::Values(QuoteCase{"Plain", "abc", 80, R"("abc")"},
                    QuoteCase{"QuoteAndBackslash", "a\"b\\c", 80, R"("a\"b\\c")"},
                    QuoteCase{"Newline", "a\nb", 80, R"("a\nb")"},
                    QuoteCase{"Delete", "\x7f", 80, R"("\x7f")"},
                    QuoteCase{"Utf8KeptAsItIs", "caf\xc3\xa9", 80, "\"caf\xc3\xa9\""},
                    QuoteCase{"BadByte", "\xff", 80, R"("\xff")"},
                    QuoteCase{"Shortened", std::string(100, 'q'), 10, R"("qqqqqqqqqq"...)"},
                    QuoteCase{"ShortenedBetweenCharacters", "\xc3\xa9\xc3\xa9\xc3\xa9", 2,
                              "\"\xc3\xa9\xc3\xa9\"..."}),
    CaseName());

TEST(SvgWriterTest, EscapesAndPutsEachShapeOnALine) {
    roicalc::SvgWriter svg;
    svg.open("svg", {{"width", roicalc::SvgWriter::number(1.005)}});
    svg.open("g", {{"id", "a&b"}});
    svg.element("line", {{"x1", "0"}});
    svg.close();
    svg.textElement("text", {{"title", "\"q\""}}, "<1 & 2>");
    svg.close();
    EXPECT_EQ(svg.str(),
              "<svg width=\"1.00\">\n"
              "<g id=\"a&amp;b\"><line x1=\"0\"/></g>\n"
              "<text title=\"&quot;q&quot;\">&lt;1 &amp; 2&gt;</text>\n"
              "</svg>\n");
}

// Each logcat form, written by liblog's own formatter: what the reader takes from it.
struct LogcatCase {
    const char* name;
    std::vector<const char*> formats;  // the format and its modifiers
    int64_t pid, tid;                  // as read; -1 where the form gives none
    bool stamped;                      // the form writes a time
    char priority = 'D';               // 0 where the form writes none
};

ROI_TABLE_TEST(LogcatFormTest, LogcatCase);

std::string formatted(const std::vector<const char*>& formats, const char* message) {
    return logcatLine(std::vector<std::string>(formats.begin(), formats.end()),
                      {ANDROID_LOG_DEBUG, 4767, 4790, "_K_PMXRoiCalculator", message});
}

TEST_P(LogcatFormTest, PidTidAndMessage) {
    const char* message =
        "roiCalculator.cpp:96 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[30 30 70 70]";
    const std::string text = formatted(GetParam().formats, message);
    roicalc::LogcatReader reader;
    roicalc::LogcatLine line;
    bool read = false;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        read = reader.read(std::string_view(text).substr(at, nl - at), line) || read;
        if (read) {
            break;
        }
        at = nl + 1;
    }
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(line.message, message) << text;
    EXPECT_EQ(line.pid, GetParam().pid) << text;
    EXPECT_EQ(line.tid, GetParam().tid) << text;
    EXPECT_EQ(!line.stamp.empty(), GetParam().stamped) << text;
    EXPECT_EQ(line.priority, GetParam().priority) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LogcatFormTest,
    testing::Values(LogcatCase{"threadtime", {"threadtime"}, 4767, 4790, true},
                    LogcatCase{"time", {"time"}, 4767, -1, true},
                    LogcatCase{"brief", {"brief"}, 4767, -1, false},
                    LogcatCase{"process", {"process"}, 4767, -1, false},
                    LogcatCase{"tag", {"tag"}, -1, -1, false},
                    LogcatCase{"thread", {"thread"}, 4767, 4790, false},
                    LogcatCase{"long", {"long"}, 4767, 4790, true},
                    LogcatCase{"raw", {"raw"}, -1, -1, false, 0},
                    LogcatCase{"threadtimeEveryModifier",
                               {"threadtime", "year", "zone", "usec", "uid", "color"},
                               4767,
                               4790,
                               true},
                    LogcatCase{"timeEpoch", {"time", "epoch"}, 4767, -1, true},
                    LogcatCase{"briefUid", {"brief", "uid"}, 4767, -1, false},
                    LogcatCase{"longUsec", {"long", "usec"}, 4767, 4790, true}),
    CaseName());

// The usual threadtime line is read in one pass; every line it takes must read as the
// reading of any form reads it, views and all.
void expectSameReading(std::string_view text) {
    roicalc::LogcatLine fast, any;
    if (!roicalc::readUsualThreadtime(text, fast)) {
        return;
    }
    roicalc::LogcatReader reader;
    ASSERT_TRUE(reader.readAnyForm(text, any)) << text;
    EXPECT_EQ(fast.message.data(), any.message.data()) << text;
    EXPECT_EQ(fast.message, any.message) << text;
    EXPECT_EQ(fast.marker, any.marker) << text;
    EXPECT_EQ(fast.pid, any.pid) << text;
    EXPECT_EQ(fast.tid, any.tid) << text;
    EXPECT_EQ(fast.priority, any.priority) << text;
    EXPECT_EQ(fast.stamp.data(), any.stamp.data()) << text;
    EXPECT_EQ(fast.stamp, any.stamp) << text;
}

TEST(UsualThreadtimeTest, TakesTheUsualLinesWithAndWithoutTheZone) {
    const char* message =
        "roiCalculator.cpp:219 convertRect2DstSizeByCrop() [PMXRoiCalculator]: srcSize[8000 "
        "6000]==>dstSize[6757 7616] cropRegion=[970 -806 1173 2599] cropBaseSize-[2324 4471] "
        "shift=[0.021000 1.437000]";
    for (const std::vector<const char*>& formats :
         {std::vector<const char*>{"threadtime"}, std::vector<const char*>{"threadtime", "zone"}}) {
        std::string text = formatted(formats, message);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        roicalc::LogcatLine line;
        ASSERT_TRUE(roicalc::readUsualThreadtime(text, line)) << text;
        EXPECT_EQ(line.message, message);
        EXPECT_EQ(line.pid, 4767);
        EXPECT_EQ(line.tid, 4790);
        expectSameReading(text);
    }
}

// Every line one edit away from the usual ones (a byte of the texts that tell the forms
// apart put in place of another, put before it, or a byte taken out), at every place:
// those the shortcut takes read as any form reads them, and it takes some and not others.
TEST(UsualThreadtimeTest, EveryLineOneEditAwayReadsAsAnyFormReadsIt) {
    const char* messages[] = {
        "roiCalculator.cpp:96 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new "
        "rect:[30 30 70 70]",
        "a:b.cpp:1 m() [PMXRoiCalculator]: x  (_K_PMXRoiCalculator)"};
    const std::string bytes = " \t\r[]():+-0\x1b/DZ_";
    size_t taken = 0, left = 0;
    for (const char* message : messages) {
        for (const std::vector<const char*>& formats :
             {std::vector<const char*>{"threadtime"},
              std::vector<const char*>{"threadtime", "zone"}}) {
            std::string text = formatted(formats, message);
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            for (size_t at = 0; at <= text.size(); ++at) {
                std::vector<std::string> edits;
                if (at < text.size()) {
                    edits.push_back(std::string(text).erase(at, 1));
                }
                for (char c : bytes) {
                    edits.push_back(std::string(text).insert(at, 1, c));
                    if (at < text.size()) {
                        std::string replaced = text;
                        replaced[at] = c;
                        edits.push_back(replaced);
                    }
                }
                for (const std::string& edit : edits) {
                    roicalc::LogcatLine line;
                    ++(roicalc::readUsualThreadtime(edit, line) ? taken : left);
                    expectSameReading(edit);
                }
            }
        }
    }
    EXPECT_GT(taken, 1000u);
    EXPECT_GT(left, 1000u);
}

// Lines where the marker stands more than once, or where a word before it is the marker's
// own text: the first marker decides how any form reads the line.
TEST(UsualThreadtimeTest, AnEarlierMarkerDecides) {
    const std::string head = "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: ";
    const std::string marker = "[PMXRoiCalculator]: ";
    const std::string body = "afterZoom new rect:[30 30 70 70]";
    for (const std::string& message :
         {marker + "a.cpp:1 convertRectByZoomRatio() " + marker + body,
          marker + "m() " + marker + body, "a.cpp:1 " + marker + marker + body,
          "a.cpp:1 " + marker + "convertRectByZoomRatio() " + marker + body,
          "a.cpp:1 convertRectByZoomRatio() " + marker + body + " " + marker + body,
          "a.cpp:1 [x] " + marker + body}) {
        expectSameReading(head + message);
    }
    roicalc::LogcatLine line;
    EXPECT_TRUE(roicalc::readUsualThreadtime(
        head + "a.cpp:1 convertRectByZoomRatio() " + marker + body + " " + marker + body, line));
}

// A head whose time runs into a number, without a blank between: the number is no pid
// (what stands before the tid is "06:53:20.1767"), and no form reads the line.
TEST(UsualThreadtimeTest, APidMustStandApartFromTheTime) {
    const std::string text =
        "12-21 06:53:20.1767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:96 "
        "convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[30 30 70 70]";
    roicalc::LogcatLine line;
    EXPECT_FALSE(roicalc::readUsualThreadtime(text, line));
    expectSameReading(text);
}

// After another tag's header of the long form, the line that follows is that tag's,
// whatever it looks like: the shortcut is not taken there.
TEST(UsualThreadtimeTest, NotTakenAfterAnotherTagsLongHeader) {
    const std::string usual =
        "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:96 "
        "convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[30 30 70 70]";
    roicalc::LogcatReader reader;
    roicalc::LogcatLine line;
    EXPECT_FALSE(reader.read("[ 12-21 06:53:20.123  4767: 4790 D/CameraService ]", line));
    EXPECT_FALSE(reader.read(usual, line));
    EXPECT_TRUE(reader.read(usual, line));
}

// The lines that end calls in progress, as a device's log writes them.
struct EventCase {
    const char* name;
    std::string line;
    roicalc::LogEvent::Kind kind;
    int64_t pid;
    std::string buffer;
};

ROI_TABLE_TEST(LogEventTest, EventCase);

TEST_P(LogEventTest, KindAndProcess) {
    const roicalc::LogEvent e = roicalc::eventOf(GetParam().line);
    EXPECT_EQ(e.kind, GetParam().kind);
    EXPECT_EQ(e.pid, GetParam().pid);
    EXPECT_EQ(e.buffer, GetParam().buffer);
    // A line of any kind that ends calls is never passed over by the search before parsing.
    if (e.kind != roicalc::LogEvent::Kind::None) {
        EXPECT_TRUE(roicalc::mayMatter(GetParam().line));
    }
}

TEST(MayMatterTest, OnlyLinesThatEndNothingArePassedOver) {
    EXPECT_FALSE(roicalc::mayMatter(""));
    EXPECT_FALSE(roicalc::mayMatter(
        "12-21 06:53:20.123  1200  1210 I CameraService: Camera 0: frame 1042 done"));
    EXPECT_TRUE(roicalc::mayMatter("12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: x"));
    // The long form's message line holds the marker only; its header decides whose it is.
    EXPECT_TRUE(
        roicalc::mayMatter("roiCalculator.cpp:171 convertRectByZoomRatio() "
                           "[PMXRoiCalculator]: origin rect:[1 2 3 4]"));
    EXPECT_TRUE(roicalc::mayMatter("[ 12-21 06:53:20.123  1200: 1210 I/CameraService ]"));
    EXPECT_TRUE(roicalc::mayMatter("\x1b[38;5;40m12-21 06:53:20.123  1200  1210 I Cam: x"));
    // Bytes the texts hold, without a text: passed over.
    EXPECT_FALSE(roicalc::mayMatter(
        "12-21 06:53:20.123  1045  1077 W WindowManager: Failed looking up window, connection "
        "attempt 3, MX>>"));
}

// A brief line whose tag stands at the very start, without the priority and slash before
// it (a line cut at its head): read without a priority, nothing read before the line.
TEST(LogcatReaderTest, ABriefTagAtTheLineStartHasNoPriority) {
    roicalc::LogcatReader reader;
    roicalc::LogcatLine line;
    const std::string text =
        "_K_PMXRoiCalculator( 4767): roiCalculator.cpp:180 convertRectByZoomRatio() "
        "[PMXRoiCalculator]: afterZoom new rect:[25 25 75 75]";
    ASSERT_TRUE(reader.read(text, line));
    EXPECT_EQ(line.pid, 4767);
    EXPECT_EQ(line.priority, 0);
}

// A message that ends with the process form's tag in brackets, its first space the
// marker's own: the tag is not taken off (it would cut the marker), and the message keeps
// its marker whole, so that the line is read as no body of the calculator's.
TEST(LogcatReaderTest, AProcessTagThatWouldCutTheMarkerStays) {
    const std::string text =
        "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:181 "
        "convertRect2DstSizeByCrop() [PMXRoiCalculator]:  (_K_PMXRoiCalculator)";
    roicalc::LogcatReader reader;
    roicalc::LogcatLine line;
    ASSERT_TRUE(reader.read(text, line));
    EXPECT_NE(line.message.find(roicalc::kCalculatorMarker), std::string_view::npos)
        << line.message;
    EXPECT_EQ(line.marker, roicalc::findMarker(line.message));
    roicalc::LibraryLine parsed;
    EXPECT_FALSE(roicalc::readLibraryLine(line.message, parsed, line.marker));
    // In the process form itself, the tag after an empty body's marker is taken off.
    const std::string process =
        "D( 4767) roiCalculator.cpp:181 convertRect2DstSizeByCrop() "
        "[PMXRoiCalculator]: afterCrop new rect:[1 2 3 4]  "
        "(_K_PMXRoiCalculator)";
    ASSERT_TRUE(reader.read(process, line));
    EXPECT_EQ(line.message,
              "roiCalculator.cpp:181 convertRect2DstSizeByCrop() "
              "[PMXRoiCalculator]: afterCrop new rect:[1 2 3 4]");
}

// The in-place comparisons and searches say what the C library's would, at every length
// up to three blocks and with the byte looked for (or the one that differs) at every place,
// once and twice.
TEST(BytesTest, AsTheLibrarySaysAtEveryLengthAndPlace) {
    for (size_t n = 0; n <= 48; ++n) {
        for (size_t at = 0; at <= n; ++at) {
            for (size_t again = at; again <= n; again += 5) {
                std::string text(n, 'a');
                // Padded past its end with the bytes looked for, which must not be found.
                std::string padded = text + std::string(16, 'x');
                if (at < n) {
                    text[at] = padded[at] = 'x';
                }
                if (again < n) {
                    text[again] = padded[again] = 'y';
                }
                const std::string other(n, 'a');
                const std::string_view view(text);
                EXPECT_EQ(roicalc::sameBytes(text.data(), other.data(), n),
                          std::memcmp(text.data(), other.data(), n) == 0)
                    << n << " " << at;
                EXPECT_EQ(roicalc::firstByte(view, 'x'), view.find('x')) << n << " " << at;
                EXPECT_EQ(roicalc::lastByte(view, 'x'), view.rfind('x')) << n << " " << at;
                EXPECT_EQ(roicalc::lastByte(view, 'y'), view.rfind('y')) << n << " " << at;
                const size_t first = view.find_first_of("xy");
                const char* found =
                    roicalc::firstOfTwoPadded(padded.data(), padded.data() + n, 'y', 'x');
                EXPECT_EQ(found == nullptr ? std::string_view::npos
                                           : static_cast<size_t>(found - padded.data()),
                          first)
                    << n << " " << at << " " << again;
            }
        }
    }
    EXPECT_TRUE(roicalc::endsWithBytes("D _K_PMXRoiCalculator", "_K_PMXRoiCalculator"));
    EXPECT_FALSE(roicalc::endsWithBytes("D _K_PMXRoiCalculatoR", "_K_PMXRoiCalculator"));
}

// Eight bytes' leading digits and their number, as a digit at a time reads them: every
// count of digits, followed by every byte that is not one (the bytes next to '0' and '9'
// among them), after digits of every kind.
TEST(BytesTest, LeadingDigitsAsADigitAtATimeReadsThem) {
    const std::string digitRuns[] = {"00000000", "99999999", "12345678", "90807060", "09876543"};
    for (const std::string& run : digitRuns) {
        for (int n = 0; n <= 8; ++n) {
            for (int stop = 0; stop < 256; ++stop) {
                if (stop >= '0' && stop <= '9') {
                    continue;
                }
                std::string bytes = run;
                if (n < 8) {
                    bytes[n] = static_cast<char>(stop);
                    for (int k = n + 1; k < 8; ++k) {
                        bytes[k] = run[7 - k];  // digits after the stop are not read
                    }
                }
                uint64_t expected = 0;
                for (int k = 0; k < n; ++k) {
                    expected = expected * 10 + static_cast<uint64_t>(run[k] - '0');
                }
                uint64_t value = 1;
                EXPECT_EQ(roicalc::leadingDigits8(bytes.data(), value), n) << run << " " << stop;
                EXPECT_EQ(value, expected) << run << " " << n << " " << stop;
                if (n == 8) {
                    break;  // no byte stops eight digits
                }
            }
        }
    }
}

// A call that starts on a thread whose last call ended is new in every respect: the
// assembler keeps an ended call's room for the next, and nothing of the ended call (how
// far its chain came, its direction, where its capture cut it) may stay with it.
TEST(AssemblerTest, ACallStartsAfreshWhereAnEndedCallsRoomIsKept) {
    struct Ended {
        roicalc::Call call;
        roicalc::CallEnd end;
    };
    std::vector<Ended> ended;
    roicalc::Assembler assembler(
        [&](const std::string&, roicalc::Call& call, const roicalc::CallEnd& end) {
            ended.push_back({call, end});
        });
    const std::string crop =
        "roiCalculator.cpp:208 convertRect2DstSizeByCrop() [PMXRoiCalculator]: ";
    const std::string scale =
        "roiCalculator.cpp:121 convertRect2DstSizeByOnlyScale() [PMXRoiCalculator]: ";
    const std::string origin = crop + "origin rect:[1 2 3 4]";
    const std::string params =
        crop +
        "srcSize[8 6]==>dstSize[8 6] cropRegion=[0 0 8 6] cropBaseSize-[8 6] "
        "shift=[0.000000 0.000000]";
    const std::vector<std::string> messages = {
        // A chain whose capture starts after its first lines.
        crop + "srcImg[8 6] => cropBaseSize[8 6] : rect:[1 2 3 4]",
        // A chain that comes as far as its first step (into the crop), cut by the next
        // call's start.
        origin,
        params,
        scale + "origin rect:[1 2 3 4]",
        scale + "xoffset 0.000000, yoffeset 0.000000 ratio 1.000000 srcSize[8, 6] targetSize[8 6]",
        scale + "afterScale new rect:[1 2 3 4]",
        crop + "srcImg[8 6] => cropBaseSize[8 6] : rect:[1 2 3 4]",
        // A chain whose steps are both skipped: its direction is not in the log.
        origin,
        params,
        crop + "afterCrop new rect:[1 2 3 4]",
    };
    assembler.beginFile();
    for (size_t i = 0; i < messages.size(); ++i) {
        roicalc::LogcatLine line;
        line.message = messages[i];
        line.marker = roicalc::findMarker(line.message);
        line.pid = 1;
        line.tid = 2;
        line.priority = 'D';
        line.stamp = "12-21 06:53:20.123";
        assembler.line("log", 10 + i, line);
    }
    assembler.endFile("log");
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[0].end.complete);
    EXPECT_TRUE(ended[0].call.orphan);
    EXPECT_EQ(ended[0].call.cut, roicalc::Cut::CaptureStart);
    EXPECT_EQ(ended[0].end.cut, roicalc::Cut::CaptureStart);
    EXPECT_FALSE(ended[1].end.complete);
    EXPECT_FALSE(ended[1].call.orphan);
    EXPECT_EQ(ended[1].end.cut, roicalc::Cut::LinesMissing);  // the next call came first
    EXPECT_EQ(ended[1].call.direction, roicalc::Direction::Into);
    EXPECT_EQ(ended[1].call.step, roicalc::Step::First);
    EXPECT_EQ(ended[1].call.messages.size(), 6u);
    const roicalc::Call& second = ended[2].call;
    EXPECT_TRUE(ended[2].end.complete);
    EXPECT_FALSE(second.orphan);
    EXPECT_EQ(ended[2].end.cut, roicalc::Cut::None);
    EXPECT_EQ(second.direction, roicalc::Direction::Unknown);
    EXPECT_EQ(second.step, roicalc::Step::None);
    EXPECT_EQ(second.nested, roicalc::Nested::None);
    EXPECT_EQ(second.firstLine, 17u);
    EXPECT_EQ(second.messages, std::vector<std::string>(messages.begin() + 7, messages.end()));
    EXPECT_EQ(second.lineNumbers, (std::vector<uint64_t>{17, 18, 19}));
    EXPECT_EQ(second.kinds, (std::vector<roicalc::LineKind>{roicalc::LineKind::CropOrigin,
                                                            roicalc::LineKind::CropParams,
                                                            roicalc::LineKind::CropResult}));
    ASSERT_EQ(second.values.size(), 3u);
    EXPECT_EQ(second.values[2].form->kind, roicalc::LineKind::CropResult);
}

// A line is dropped as a repeat only where it is its thread's last line again: the same
// stamp, priority and message, whatever longer or shorter lines came before it, and
// never where only the stamp and message run together the same.
struct RepeatCase {
    const char* name;
    struct Logged {
        const char* stamp;
        char priority;
        const char* message;
    };
    std::vector<Logged> lines;
    uint64_t duplicates;
};

ROI_TABLE_TEST(RepeatTest, RepeatCase);

TEST_P(RepeatTest, OnlyTheThreadsLastLineExactly) {
    roicalc::Assembler assembler(
        [](const std::string&, roicalc::Call&, const roicalc::CallEnd&) {});
    assembler.beginFile();
    uint64_t number = 1;
    for (const RepeatCase::Logged& logged : GetParam().lines) {
        roicalc::LogcatLine line;
        line.message = logged.message;
        line.marker = roicalc::findMarker(line.message);
        line.pid = 1;
        line.tid = 2;
        line.priority = logged.priority;
        line.stamp = logged.stamp;
        assembler.line("log", number++, line);
    }
    assembler.endFile("log");
    EXPECT_EQ(assembler.tally().duplicates, GetParam().duplicates);
}

#define ZOOM_LINE(file) file ":1 convertRectByZoomRatio() [PMXRoiCalculator]: "
constexpr char kShort[] = ZOOM_LINE("a.cpp") "afterZoom new rect:[1 2 3 4]";
constexpr char kLong[] = ZOOM_LINE("a.cpp") "afterZoom new rect:[1000 2000 3000 4000]";
constexpr char kOrigin[] =
    ZOOM_LINE("a.cpp") "origin rect:[1 2 3 4] imageSize 8 6, zoomratio 1.000000";
constexpr char kTime[] = "12-21 06:53:20.123";

INSTANTIATE_TEST_SUITE_P(
    Lines, RepeatTest,
    ::testing::Values(
        RepeatCase{"TheSameLineTwice", {{kTime, 'D', kShort}, {kTime, 'D', kShort}}, 1},
        RepeatCase{"AShorterLineAfterALongerOne",
                   {{kTime, 'D', kLong}, {kTime, 'D', kShort}, {kTime, 'D', kShort}},
                   1},
        RepeatCase{"ALongerLineAfterAShorterOne",
                   {{kTime, 'D', kShort}, {kTime, 'D', kLong}, {kTime, 'D', kLong}},
                   1},
        RepeatCase{"TheLineBeforeTheLastAgain",
                   {{kTime, 'D', kLong}, {kTime, 'D', kShort}, {kTime, 'D', kLong}},
                   0},
        RepeatCase{"AnotherTime", {{kTime, 'D', kShort}, {"12-21 06:53:20.124", 'D', kShort}}, 0},
        RepeatCase{"AnotherPriority", {{kTime, 'D', kShort}, {kTime, 0, kShort}}, 0},
        RepeatCase{"TheStampRunningIntoTheMessage",
                   {{"12-21 06:53:20.12", 'D', ZOOM_LINE("3a.cpp") "afterZoom new rect:[1 2 3 4]"},
                    {kTime, 'D', ZOOM_LINE("a.cpp") "afterZoom new rect:[1 2 3 4]"}},
                   0},
        RepeatCase{"AnOriginThenItsResultTwice",
                   {{kTime, 'D', kOrigin},
                    {kTime, 'D', kShort},
                    {kTime, 'D', kShort},
                    {kTime, 'D', kOrigin}},
                   1}),
    CaseName());
#undef ZOOM_LINE

// The message is found back from the marker, a word at a time: it starts at its file's
// name whatever the lengths of the name and the method before the marker, in the forms
// with a head and in the raw one.
TEST(LogcatReaderTest, TheMessageStartsAtItsFileWhateverTheLengths) {
    for (size_t file = 1; file < 24; ++file) {
        for (size_t method = 1; method < 24; ++method) {
            const std::string message = std::string(file, 'f') + ".cpp:1 " +
                                        std::string(method, 'm') +
                                        "() [PMXRoiCalculator]: origin rect:[1 2 3 4]";
            for (const std::string& head :
                 {std::string("12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: "),
                  std::string("")}) {
                roicalc::LogcatReader reader;
                roicalc::LogcatLine line;
                const std::string text = head + message;
                ASSERT_TRUE(reader.read(text, line)) << text;
                EXPECT_EQ(line.message, message);
            }
        }
    }
}

// The search takes sixteen bytes at a time: each text is found wherever it stands in lines
// of every length about those blocks, ending the line or not.
// The texts that matter: the calculator's name, every event's, and a colour code's escape.
std::vector<std::string> textsThatMatter() {
    std::vector<std::string> texts = {"PMXRoiCalculator", "\x1b"};
    for (const roicalc::EventText& event : roicalc::kEventTexts) {
        texts.emplace_back(event.text);
    }
    return texts;
}

TEST(MayMatterTest, EveryTextAtEveryPlace) {
    for (const std::string& text : textsThatMatter()) {
        for (size_t before = 1; before < 40; ++before) {
            for (size_t after = 0; after < 20; ++after) {
                const std::string line = std::string(before, 'x') + text + std::string(after, 'y');
                ASSERT_TRUE(roicalc::mayMatter(line)) << line;
                std::string broken = line;
                broken[before + text.size() / 2] = 'z';  // no longer the text, nor its pair
                if (text.size() > 1) {
                    EXPECT_FALSE(roicalc::mayMatter(broken)) << broken;
                }
            }
        }
    }
}

// What passOverLines makes of a buffer: the lines it passes, each checked against the
// line-by-line search, and where it stops. The buffer is copied with room after it, as the
// line reader keeps, filled with bytes that would stop the search if it read them as text.
struct Passed {
    uint64_t lines = 0;
    size_t at = 0;  // where the first line not passed starts
};

Passed passedOver(const std::string& text) {
    std::string buffer = text + std::string(64, 'M') + std::string(64, 'X');
    uint64_t lines = 0;
    const char* from = buffer.data();
    const char* stop = roicalc::passOverLines(from, from + text.size(), lines);
    const Passed out{lines, static_cast<size_t>(stop - from)};
    // The search sixteen bytes at a time gives the same, where the processor has wider.
    uint64_t narrowLines = 0;
    EXPECT_EQ(roicalc::passOverLinesNarrowly(from, from + text.size(), narrowLines), stop);
    EXPECT_EQ(narrowLines, lines);
    // Every line passed over is one the line-by-line search passes over, ended by LF.
    size_t at = 0;
    for (uint64_t n = 0; n < lines; ++n) {
        const size_t nl = text.find('\n', at);
        EXPECT_NE(nl, std::string::npos);
        if (nl == std::string::npos) {
            break;
        }
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // CR LF ends it as LF does
        }
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_FALSE(roicalc::mayMatter(line)) << line;
        at = nl + 1;
    }
    EXPECT_EQ(at, out.at);
    return out;
}

const std::string kForeign =
    "12-21 06:53:20.123  1200  1210 I CameraService: Camera 0: frame 1042 done\n";

// Other tags' lines are passed over together, up to the first that may matter, whatever
// their lengths about the sixteen-byte blocks; a line cut at the buffer's end is left.
TEST(PassOverLinesTest, PassesOtherTagsUpToTheFirstLineThatMatters) {
    EXPECT_EQ(passedOver("").lines, 0u);
    EXPECT_EQ(passedOver("\n\n\n").lines, 3u);
    std::string lines;
    for (int n = 0; n < 40; ++n) {
        lines += kForeign.substr(0, 20 + n) + "\n";
    }
    EXPECT_EQ(passedOver(lines).lines, 40u);
    const Passed cut = passedOver(lines + "12-21 06:53:20.123  1200");
    EXPECT_EQ(cut.lines, 40u);
    EXPECT_EQ(cut.at, lines.size());
    // More lines than a byte counts, at one place of the blocks and spread, so that the
    // counts are emptied on the way.
    std::string sixteens;
    for (int n = 0; n < 300; ++n) {
        sixteens += "frame 1042 done\n";
    }
    EXPECT_EQ(passedOver(sixteens).lines, 300u);
    std::string many;
    for (int n = 0; n < 300; ++n) {
        many += kForeign;
    }
    EXPECT_EQ(passedOver(many).lines, 300u);
    const std::string calculator = "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: x\n";
    const Passed before = passedOver(many + calculator + kForeign);
    EXPECT_EQ(before.lines, 300u);
    EXPECT_EQ(before.at, many.size());
    EXPECT_EQ(passedOver(calculator + many).lines, 0u);
    // Ordinary words hold the pairs the search looks at ("nn", "tt", "MX", "Fat", ">>")
    // without the texts around them: such lines are passed with the rest, not stopped at.
    std::string words;
    for (const char* message :
         {"WifiService: connected to network, running attempt 3", "BatteryService: battery 88",
          "Radio: MXC modem Fatigue check >> ok", "Settings: setting tt=1 nn=2",
          "Camera: Failed to open, FAILED again, Fallback to FAke"}) {
        words += "12-21 06:53:20.123  1200  1210 I " + std::string(message) + "\n";
    }
    EXPECT_EQ(passedOver(words + words + words).lines, 15u);
    // Lines ended by CR LF, as a log saved on a PC has them.
    std::string crlf;
    for (int n = 0; n < 20; ++n) {
        crlf += kForeign.substr(0, kForeign.size() - 1) + "\r\n";
    }
    EXPECT_EQ(passedOver(crlf).lines, 20u);
}

// Each text that can matter, at every place in the lines around the blocks, stops the
// search at its line; so do a carriage return (a line end of its own), and a long-form
// header's bracket at a line's start.
TEST(PassOverLinesTest, StopsAtTheLineOfEveryTextWhereverItStands) {
    std::vector<std::string> texts = textsThatMatter();
    texts.emplace_back("\r");
    for (const std::string& text : texts) {
        for (size_t lead = 0; lead < 3; ++lead) {
            std::string head;
            for (size_t n = 0; n < lead; ++n) {
                head += kForeign;
            }
            for (size_t before = 0; before < 40; ++before) {
                const std::string line = std::string(before, 'x') + text + "y\n";
                const Passed p = passedOver(head + line + kForeign);
                ASSERT_EQ(p.lines, lead) << line;
                ASSERT_EQ(p.at, head.size()) << line;
            }
        }
    }
    EXPECT_EQ(passedOver("[ 12-21 06:53:20.123  1200: 1210 I/CameraService ]\n").lines, 0u);
    const Passed header =
        passedOver(kForeign + "[ 12-21 06:53:20.123  1200: 1210 I/CameraService ]\n");
    EXPECT_LE(header.lines, 1u);  // the line before the bracket may be left too
}

// The line reader passing lines over as replay does, against reading every line: the
// lines that may matter come out the same, with the same numbers, and every line is
// counted, across reads that end inside lines, CR LF lines and a line too long to hand out.
TEST(PassOverLinesTest, TheLineReaderHandsOutTheLinesThatMayMatterNumberedAlike) {
    std::string log;
    for (int n = 0; n < 2000; ++n) {
        log += kForeign;
        if (n % 97 == 0) {
            log += "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: line " +
                   std::to_string(n) + "\n";
        }
        if (n % 401 == 0) {
            log += "12-21 06:53:20.123  1200  1210 I CameraService: from a PC\r\n";
        }
        if (n == 1500) {
            log += std::string(roicalc::LineReader::kMaxLine + 10, 'a') + "\n";
        }
        if (n == 1700) {
            log += "[ 12-21 06:53:20.123  1200: 1210 I/CameraService ]\n";
        }
    }
    struct Read {
        std::vector<std::pair<uint64_t, std::string>> mattering;
        uint64_t lines = 0;
    };
    auto read = [&log](bool passing) {
        size_t at = 0;
        roicalc::LineReader reader([&](char* buffer, size_t size) -> long {
            const size_t n = std::min<size_t>({size, 7001, log.size() - at});
            std::memcpy(buffer, log.data() + at, n);
            at += n;
            return static_cast<long>(n);
        });
        Read out;
        std::string_view line;
        for (;;) {
            if (passing) {
                out.lines += reader.passLines(roicalc::passOverLines);
            }
            const roicalc::LineReader::Status status = reader.next(line);
            if (status == roicalc::LineReader::Status::End) {
                break;
            }
            ++out.lines;
            EXPECT_EQ(reader.lineNumber(), out.lines);
            if (status == roicalc::LineReader::Status::Line && roicalc::mayMatter(line)) {
                out.mattering.emplace_back(reader.lineNumber(), std::string(line));
            }
        }
        return out;
    };
    const Read all = read(false), passed = read(true);
    EXPECT_EQ(passed.lines, all.lines);
    EXPECT_EQ(passed.mattering, all.mattering);
    EXPECT_EQ(all.mattering.size(), 2000u / 97 + 1 + 1);
}

using Kind = roicalc::LogEvent::Kind;
// One row a line.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Events, LogEventTest,
    testing::Values(
        EventCase{"Marker", "--------- beginning of main", Kind::Marker, -1, "main"},
        EventCase{"CrashMarker", "--------- beginning of crash", Kind::Marker, -1, "crash"},
        EventCase{"FatalSignal", "12-21 06:53:20.123  4767  4790 F libc    : Fatal signal 11 (SIGSEGV), code 1 (SEGV_MAPERR), fault addr 0x0 in tid 4790 (CameraThread), pid 4767 (cameraserver)", Kind::Crash, 4767, ""},
        EventCase{"ChattyIdentical", "12-21 06:53:20.123  4767  4790 I chatty  : uid=1047(cameraserver) CameraThread identical 2 lines", Kind::Chatty, 4767, ""},
        EventCase{"ChattyExpire", "12-21 06:53:20.123  4767  4790 I chatty  : uid=1047(cameraserver) CameraThread expire 3 lines", Kind::Chatty, 4767, ""},
        EventCase{"ChattyWithoutPid", "I/chatty  : uid=1047(cameraserver) CameraThread identical 2 lines", Kind::Chatty, -1, ""},
        EventCase{"FatalException", "12-21 06:53:20.123  9999  9999 E AndroidRuntime: FATAL EXCEPTION: main", Kind::Crash, 9999, ""},
        EventCase{"FatalExceptionWithoutPid", "E/AndroidRuntime: FATAL EXCEPTION: main", Kind::Crash, -1, ""},
        EventCase{"FatalExceptionBrief", "E/AndroidRuntime( 9999): FATAL EXCEPTION: main", Kind::Crash, 9999, ""},
        EventCase{"FatalExceptionTime", "12-21 06:53:20.123 E/AndroidRuntime( 9999): FATAL EXCEPTION: main", Kind::Crash, 9999, ""},
        EventCase{"FatalExceptionTimeUid", "12-21 06:53:20.123 E/AndroidRuntime( 1000: 9999): FATAL EXCEPTION: main", Kind::Crash, 9999, ""},
        EventCase{"FatalExceptionProcess", "E( 9999) FATAL EXCEPTION: main  (AndroidRuntime)", Kind::Crash, 9999, ""},
        EventCase{"FatalExceptionThread", "E( 9999: 9999) FATAL EXCEPTION: main", Kind::None, -1, ""},
        EventCase{"ChattyBrief", "I/chatty  ( 4767): uid=1047(cameraserver) CameraThread identical 2 lines", Kind::Chatty, 4767, ""},
        EventCase{"ChattyTime", "12-21 06:53:20.123 I/chatty  ( 4767): uid=1047(cameraserver) CameraThread expire 3 lines", Kind::Chatty, 4767, ""},
        EventCase{"ChattyProcess", "I( 4767) uid=1047(cameraserver) CameraThread identical 2 lines  (chatty)", Kind::Chatty, 4767, ""},
        EventCase{"Tombstone", "12-21 06:53:20.123  8888  8888 F DEBUG   : pid: 4767, tid: 4790, name: CameraThread  >>> /vendor/bin/hw/camera <<<", Kind::Crash, 4767, ""},
        EventCase{"OtherLine", "12-21 06:53:20.123  4767  4790 I CamX    : a line about chatty people", Kind::None, -1, ""}),
    CaseName());
// clang-format on

TEST(StampSecondsTest, ClocksThatCompare) {
    double a = 0, b = 0;
    int clockA = 0, clockB = 0;
    ASSERT_TRUE(roicalc::stampSeconds("12-21 06:53:20.123  4767  4790 D", a, clockA));
    ASSERT_TRUE(roicalc::stampSeconds("12-21 06:53:22.500  4767  4790 D", b, clockB));
    EXPECT_EQ(clockA, clockB);
    EXPECT_NEAR(b - a, 2.377, 1e-6);
    ASSERT_TRUE(roicalc::stampSeconds("2026-12-22 00:00:01.000 +0000 D/", b, clockB));
    EXPECT_GT(b, a);  // the next day
    ASSERT_TRUE(roicalc::stampSeconds(" 1766300000.123  4767  4790 D", b, clockB));
    EXPECT_NE(clockB, clockA);  // an epoch does not compare with a time of day
    EXPECT_FALSE(roicalc::stampSeconds("D( 4767: 4790) ", a, clockA));
}

}  // namespace

// The line reader on a live input: a line that ends in what a read returned comes out
// before the next read, whatever its line end (a lone CR included), and a CR LF or CR CR LF
// split between reads is still one line end.
TEST(LineReaderTest, EachLineBeforeTheNextRead) {
    struct Row {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"LF", {"a\n", "b\n"}, {"a", "b"}},
        {"lone CR", {"a\r", "b\r"}, {"a", "b"}},
        {"CR LF in one read", {"a\r\n", "b\r\n"}, {"a", "b"}},
        {"CR LF split", {"a\r", "\nb\r", "\n"}, {"a", "b"}},
        {"CR then an empty line", {"a\r", "\r", "b\n"}, {"a", "", "b"}},
        {"CR LF split, then CR", {"a\r", "\n\rb"}, {"a", "", "b"}},
        {"CR CR LF in one read", {"a\r\r\nb\r\r\n"}, {"a", "b"}},
        {"CR CR LF split after the first CR", {"a\r", "\r\nb\n"}, {"a", "b"}},
        {"CR CR LF split after the second CR", {"a\r\r", "\nb\n"}, {"a", "b"}},
        {"CR CR then a line", {"a\r\rb\n"}, {"a", "", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size_t reads = 0;
        roicalc::LineReader reader([&](char* buffer, size_t size) -> long {
            if (reads == row.reads.size()) {
                return 0;
            }
            const std::string& chunk = row.reads[reads++];
            EXPECT_LE(chunk.size(), size);
            std::memcpy(buffer, chunk.data(), chunk.size());
            return static_cast<long>(chunk.size());
        });
        std::vector<std::string> got;
        std::string_view line;
        while (reader.next(line) == roicalc::LineReader::Status::Line) {
            got.emplace_back(line);
            // The first line needs the first read alone; each later one no more reads
            // than the lines before it (an empty line may wait: it may be a CR CR LF's).
            if (!line.empty()) {
                EXPECT_LE(reads, got.size()) << "line " << got.size() << " waited for more input";
            }
            EXPECT_EQ(reader.lineNumber(), got.size());
        }
        EXPECT_EQ(got, row.lines);
    }
}
