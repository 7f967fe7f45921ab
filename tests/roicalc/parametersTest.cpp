// The table of parameters drives the command line both ways: every parameter of every
// conversion, given a value other than its example's, is parsed into the request, written
// back by commandLine and parsed again to the same request; a flag is given and taken away.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "commandLine.h"
#include "parameters.h"

namespace {

using roicalc::Conversion;
using roicalc::Parameter;
using roicalc::ParameterKind;

// A value of each form, unlike any example's; a new form needs one here.
const std::map<std::string, std::string> kSamples = {
    {"WxH", "321x123"}, {"RATIO", "1.25"}, {"x,y,w,h", "7,8,90,60"}, {"X,Y", "0.5,-0.25"}};

std::vector<std::string> wordsOf(const std::string& command) {
    std::vector<std::string> words;
    size_t at = command.find(' ') + 1;  // after "roicalc"
    while (at <= command.size()) {
        const size_t space = std::min(command.find(' ', at), command.size());
        words.push_back(command.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// The request a command line gives, written back as a command line.
std::string parsedAgain(const std::vector<std::string>& words) {
    std::string messages;
    const roicalc::Command command = roicalc::parseCommand(words, messages);
    const auto* conversion = std::get_if<roicalc::ConversionCommand>(&command);
    EXPECT_NE(conversion, nullptr) << messages;
    EXPECT_EQ(messages, "");
    return conversion != nullptr ? conversion->request.commandLine(conversion->rects) : "";
}

TEST(ParameterTable, EveryParameterOfEveryConversionRoundTrips) {
    for (Conversion c : roicalc::kConversions) {
        const std::string example = roicalc::exampleCommand(c);
        ASSERT_EQ(parsedAgain(wordsOf(example)), example);
        for (const Parameter* p : roicalc::parametersOf(c)) {
            SCOPED_TRACE(example + ": " + p->option);
            std::vector<std::string> words = wordsOf(example);
            std::string given;
            if (p->kind == ParameterKind::Value) {
                ASSERT_EQ(kSamples.count(p->typeName), 1u) << "no sample of " << p->typeName;
                given = std::string(p->option) + " " + kSamples.at(p->typeName);
                // The example writes every value: this one's is replaced.
                const auto at = std::find(words.begin(), words.end(), p->option);
                ASSERT_TRUE(at != words.end() && at + 1 != words.end());
                *(at + 1) = kSamples.at(p->typeName);
            } else {
                std::vector<std::string> without;
                for (const std::string& w : words) {
                    if (w != p->option) {
                        without.push_back(w);
                    }
                }
                const bool wasSet = without.size() != words.size();
                words = without;
                if (!wasSet) {
                    words.push_back(p->option);
                    given = p->option;
                }
            }
            const std::string written = parsedAgain(words);
            EXPECT_EQ(parsedAgain(wordsOf(written)), written);
            if (!given.empty()) {
                EXPECT_NE(written.find(" " + given), std::string::npos) << written;
            } else {
                EXPECT_EQ(written.find(std::string(" ") + p->option), std::string::npos) << written;
            }
            EXPECT_NE(written, example);
        }
    }
}

// Every option of the table is one the command line takes for exactly its conversions.
TEST(ParameterTable, TheCommandLineTakesEachForItsConversionsOnly) {
    for (Conversion c : roicalc::kConversions) {
        for (size_t i = 0; i < roicalc::kParameterCount; ++i) {
            const Parameter& p = roicalc::kParameters[i];
            bool taken = false;
            for (size_t k = 0; k < roicalc::kParameterCount; ++k) {
                taken = taken || (std::string(roicalc::kParameters[k].option) == p.option &&
                                  roicalc::takes(roicalc::kParameters[k], c));
            }
            if (taken) {
                continue;
            }
            std::vector<std::string> words = wordsOf(roicalc::exampleCommand(c));
            words.push_back(p.option);
            if (p.kind == ParameterKind::Value) {
                words.push_back(kSamples.at(p.typeName));
            }
            std::string messages;
            const roicalc::Command command = roicalc::parseCommand(words, messages);
            EXPECT_TRUE(std::holds_alternative<roicalc::Finished>(command))
                << roicalc::commandName(c) << " " << p.option;
            EXPECT_NE(messages.find(p.option), std::string::npos) << messages;
        }
    }
}

}  // namespace
