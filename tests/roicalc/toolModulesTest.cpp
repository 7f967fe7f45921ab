// roicalc's own modules from the inside: the JSON writer and the names shown in messages.
#include <gtest/gtest.h>

#include <string>

#include "jsonWriter.h"
#include "quote.h"

namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string json;  // the member "file" as written
};

class JsonTextTest : public testing::TestWithParam<TextCase> {};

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
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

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

class DisplayNameTest : public testing::TestWithParam<NameCase> {};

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
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
