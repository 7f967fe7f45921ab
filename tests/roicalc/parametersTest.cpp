// The table of parameters drives the command line both ways: every parameter of every
// conversion, given a value other than its example's, is parsed into the request, written
// back by commandLine and parsed again to the same request; a flag is given and taken away.
// Every row reaches each face the tool has (the help the man page is made from, the
// command line written back, the page's fields, the C++ call), and a row that is optional
// is in no command when it is not given.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "commandLine.h"
#include "cppCall.h"
#include "parameters.h"
#include "values.h"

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
                ASSERT_EQ(kSamples.count(p->valueName), 1u) << "no sample of " << p->valueName;
                given = std::string(p->option) + " " + kSamples.at(p->valueName);
                // The example writes every value but an optional one: this one's is
                // replaced, or given.
                const auto at = std::find(words.begin(), words.end(), p->option);
                if (at == words.end() && p->presence == roicalc::Presence::Optional) {
                    words.push_back(p->option);
                    words.push_back(kSamples.at(p->valueName));
                } else {
                    ASSERT_TRUE(at != words.end() && at + 1 != words.end());
                    *(at + 1) = kSamples.at(p->valueName);
                }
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
                words.push_back(kSamples.at(p.valueName));
            }
            std::string messages;
            const roicalc::Command command = roicalc::parseCommand(words, messages);
            EXPECT_TRUE(std::holds_alternative<roicalc::Finished>(command))
                << roicalc::commandName(c) << " " << p.option;
            EXPECT_NE(messages.find(p.option), std::string::npos) << messages;
        }
    }
}

// The words of a command line after "roicalc".
std::vector<std::string> argumentsOf(const std::string& command) {
    return wordsOf(command);
}

// Each row, for each conversion that takes it: in its subcommand's help (which the man page
// is made from) with its value's form and its help; in the command line written back where
// commandLine writes it; a field of the page; a keyword; and, where it is one of the
// calculator's arguments, in the C++ call, which changes with it.
TEST(ParameterTable, EveryRowReachesEachFace) {
    for (Conversion c : roicalc::kConversions) {
        std::string messages;
        const roicalc::Command help =
            roicalc::parseCommand({roicalc::commandName(c), "--help"}, messages);
        ASSERT_TRUE(std::holds_alternative<roicalc::Finished>(help));
        const std::string helpText = std::get<roicalc::Finished>(help).output;
        const std::string example = roicalc::exampleCommand(c);
        std::string messagesToo;
        const roicalc::Command parsed = roicalc::parseCommand(argumentsOf(example), messagesToo);
        ASSERT_TRUE(std::holds_alternative<roicalc::ConversionCommand>(parsed)) << messagesToo;
        const roicalc::Request request = std::get<roicalc::ConversionCommand>(parsed).request;
        const std::vector<roicalc::Field> fields = roicalc::pageFields();
        for (const Parameter* p : roicalc::parametersOf(c)) {
            SCOPED_TRACE(example + ": " + p->option);
            EXPECT_NE(helpText.find(p->option), std::string::npos) << helpText;
            EXPECT_NE(helpText.find(p->help), std::string::npos) << helpText;
            if (p->kind == ParameterKind::Value) {
                EXPECT_NE(helpText.find(p->valueName), std::string::npos) << helpText;
            }
            if (roicalc::writtenFor(*p, request)) {
                EXPECT_NE(example.find(std::string(" ") + p->option), std::string::npos);
            }
            EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](const roicalc::Field& f) {
                return std::string(f.parameter->fieldId) == p->fieldId &&
                       (f.conversions & roicalc::bitOf(c)) != 0;
            }));
            EXPECT_STRNE(p->keyword, "");
            if (p->cppArgument == nullptr) {
                continue;
            }
            const std::string call = roicalc::callInCpp(request);
            EXPECT_NE(call.find(p->cppArgument(request)), std::string::npos) << call;
            roicalc::Request changed = request;
            if (p->kind == ParameterKind::Flag) {
                p->set(changed, !p->isSet(request));
            } else {
                ASSERT_EQ(p->read(kSamples.at(p->valueName), changed), "");
            }
            EXPECT_NE(roicalc::callInCpp(changed), call);
        }
    }
}

// A row of a table of the test's own, optional: the crop chain's shift, absent unless given
// (absent is 0,0 here).
const Parameter kWithOptional[] = {
    roicalc::value(
        "--nudge", "X,Y", "a nudge",
        [](std::string_view t, roicalc::Request& r) { return roicalc::parseShift(t, r.shift); },
        [](const roicalc::Request& r) {
            return roicalc::floatArgument(r.shift.x) + "," + roicalc::floatArgument(r.shift.y);
        })
        .by(roicalc::bitOf(Conversion::Crop))
        .optional([](const roicalc::Request& r) { return r.shift.x != 0 || r.shift.y != 0; },
                  [](roicalc::Request& r, bool) {
                      r.shift = {0.0f, 0.0f};
                  }),
};

TEST(ParameterTable, AnOptionalRowLeftOutIsInNoCommand) {
    const std::vector<const Parameter*> rows =
        roicalc::parametersOf(Conversion::Crop, kWithOptional, 1);
    ASSERT_EQ(rows.size(), 1u);
    const auto flagOf = [](const Parameter&) { return false; };
    const auto nameOf = [](const Parameter& p) { return p.option; };
    roicalc::Request r;
    r.shift = {3.0f, 4.0f};  // left from before: leaving the row out clears it
    const auto none = [](const Parameter&) -> const std::string* { return nullptr; };
    EXPECT_EQ(roicalc::readRequest(Conversion::Crop, none, flagOf, nameOf, r, rows), "");
    EXPECT_EQ(r.shift.x, 0.0f);
    EXPECT_EQ(roicalc::optionWords(r, rows), "");
    const std::string given = "0.5,2";
    const auto text = [&](const Parameter&) { return &given; };
    EXPECT_EQ(roicalc::readRequest(Conversion::Crop, text, flagOf, nameOf, r, rows), "");
    EXPECT_EQ(roicalc::optionWords(r, rows), " --nudge 0.5,2");
    const std::string bad = "x";
    const auto badText = [&](const Parameter&) { return &bad; };
    EXPECT_EQ(roicalc::readRequest(Conversion::Crop, badText, flagOf, nameOf, r, rows),
              "--nudge: expected X,Y, got \"x\"");
}

// A required row that is not given is named, and a defaulted one takes its default.
TEST(ParameterTable, ARequiredRowIsNamedAndADefaultedOneTakesItsDefault) {
    const auto flagOf = [](const Parameter&) { return false; };
    const auto nameOf = [](const Parameter& p) { return p.keyword; };
    const auto none = [](const Parameter&) -> const std::string* { return nullptr; };
    roicalc::Request r;
    EXPECT_EQ(roicalc::readRequest(Conversion::Crop, none, flagOf, nameOf, r), "src is required");
    const std::map<std::string, std::string> texts = {
        {"src", "800x600"}, {"dst", "384x216"}, {"crop", "100,75,200,150"}, {"base", "400x300"}};
    const auto textOf = [&](const Parameter& p) -> const std::string* {
        const auto found = texts.find(p.keyword);
        return found != texts.end() ? &found->second : nullptr;
    };
    r.shift = {1.0f, 1.0f};
    EXPECT_EQ(roicalc::readRequest(Conversion::Crop, textOf, flagOf, nameOf, r), "");
    EXPECT_EQ(r.shift.x, 0.0f);
    EXPECT_EQ(r.commandLine(__tagKelnRect{1, 2, 3, 4}),
              "roicalc crop 1,2,3,4 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base "
              "400x300 --shift 0,0");
}

}  // namespace
