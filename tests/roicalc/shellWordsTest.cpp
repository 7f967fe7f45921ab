// A command as typed or pasted into the page, split as a shell splits it: quotes and
// backslashes make one word, a prompt and the tool's name are taken off, and shell syntax
// beyond words is refused with its column, quoted short and escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellWords.h"

namespace {

using roicalc::shellWords;

TEST(ShellWords, SplitsAsAShellDoes) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } kCases[] = {
        {"check 1,2,3,4 --size 10x10", {"check", "1,2,3,4", "--size", "10x10"}},
        {"  $ roicalc check\t1,2,3,4 ", {"check", "1,2,3,4"}},
        {"/usr/bin/roicalc zoom", {"zoom"}},
        {"check '1,2 3' \"4 5\"", {"check", "1,2 3", "4 5"}},
        {"a'b'\"c\"d", {"abcd"}},
        {"check 1\\,2 \\'x", {"check", "1,2", "'x"}},
        {"'it'\\''s'", {"it's"}},
        {"\"a\\\"b\\\\c\\d\"", {"a\"b\\c\\d"}},
        {"check \\\n--size 1x1", {"check", "--size", "1x1"}},
        {"check \\\r\n--size 1x1", {"check", "--size", "1x1"}},
        {"''", {""}},
        {"'a;b&c|d'", {"a;b&c|d"}},
        {"", {}},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_EQ(shellWords(c.text, error), c.words) << c.text;
        EXPECT_EQ(error, "") << c.text;
    }
}

TEST(ShellWords, RefusesShellSyntaxAtItsPlace) {
    const struct {
        const char* text;
        const char* said;
    } kCases[] = {
        {"check 1,2,3,4; rm -rf /", "column 14 (\"; rm -rf /\")"},
        {"check && echo", "column 7 (\"&& echo\")"},
        {"check 1,2,3,4 2>&1", "column 15 (\"2>&1\")"},
        {"check < in", "column 7 (\"< in\")"},
        {"check $(id)", "column 7 (\"$(id)\")"},
        {"check \"$HOME\"", "column 8 (\"$HOME\\\"\")"},
        {"check `id`", "column 7 (\"`id`\")"},
        {"check a | b", "column 9 (\"| b\")"},
        {"check x;\x01\x02 and a long tail", "column 8 (\";\\x01\\x02 and a lo\"...)"},
        {"check ;\nnext line", "column 7 (\";\")"},
    };
    for (const auto& c : kCases) {
        std::string error;
        EXPECT_TRUE(shellWords(c.text, error).empty()) << c.text;
        EXPECT_NE(error.find("roicalc: shell syntax at " + std::string(c.said)), std::string::npos)
            << c.text << " gave " << error;
        EXPECT_EQ(error.back(), '\n');
        EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line";
    }
}

}  // namespace
