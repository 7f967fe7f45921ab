// Every parameter of the four conversions, declared once, a row each: its option, the form
// of its value, its help, whether a command must give it, the Request member it sets, the
// conversions that take it, its field on the explorer page, its keyword in the Python
// module and its argument in the calculator's C++ call. The command line's declarations,
// the conversion of its options into a Request, Request::commandLine, the man page (from
// --help), the page's form (from the module's description of this table), the Python
// module's keywords and their docstrings (from the native module's description of it) and
// the C++ call the page shows (cppCall.h) all come from here, so that a parameter is added
// as a row and the calculator's call.
//
// A row is made by value() or flag() and completed by the named setters below, each
// returning the row with one more member set:
//   sizeValue<&Request::src>("--src", "the source image").by(kScale).page("src", "source WxH")
//
// A required or defaulted value is always written by commandLine; an optional one only
// when the request has it; a flag only when it is set. The rows of a conversion stand in
// the order its command line writes them, which is the order of the calculator's
// arguments.
#ifndef ROICALC_PARAMETERS_H
#define ROICALC_PARAMETERS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "request.h"

namespace roicalc {

enum class ParameterKind { Value, Flag };

// Whether a command must give a value, takes the row's default when it does not, or
// leaves it out of the request (absent unless given). A flag is off unless given.
enum class Presence { Required, Defaulted, Optional };

// The form a Python keyword takes its value in (its text then read as the command line
// reads it).
enum class PythonForm { Size, Number, Region, Point, Bool };

// The conversions that take a parameter, a bit each.
constexpr unsigned bitOf(Conversion c) {
    return 1u << static_cast<unsigned>(c);
}

// A value read from its text into the request (what is wrong with the text, or empty),
// and written from the request as the command line takes it.
using ReadValue = std::string (*)(std::string_view text, Request& r);
using WriteValue = std::string (*)(const Request& r);
// A flag: whether the request has it, and giving it; an optional value: whether the
// request has it, and leaving it out.
using HasValue = bool (*)(const Request& r);
using SetFlag = void (*)(Request& r, bool on);
// A value set from numbers (the Python module's arrays: a parameter a rectangle), as many
// as its form has (a size two, a ratio one), each already of the value's type.
using FromNumbers = void (*)(Request& r, const double* v);
// The image of a validity rule applied after the conversion's own steps.
using RuleImage = _tagKelnSize (*)(const Request& r);

struct Parameter {
    // The command line.
    const char* option = "";  // "--base"
    ParameterKind kind = ParameterKind::Value;
    unsigned conversions = 0;    // bitOf() of each conversion that takes it
    const char* valueName = "";  // the value's form, as help shows it ("WxH"); empty for a flag
    const char* help = "";
    Presence presence = Presence::Required;
    const char* defaultText = "";  // a defaulted value's text when the option is not given
    ReadValue read = nullptr;
    WriteValue write = nullptr;
    HasValue isSet = nullptr;  // a flag, or an optional value: whether the request has it
    SetFlag set = nullptr;     // a flag: giving it; an optional value: false leaves it out
    // A flag whose default has a name of its own on the command line ("--into").
    const char* opposite = nullptr;
    const char* oppositeHelp = nullptr;
    // The explorer page: the field's element id, its label, and for a flag shown as a
    // choice, the two choices' words (off, then on); a flag without them is a checkbox.
    const char* fieldId = "";
    const char* fieldLabel = "";
    const char* choiceWords[2] = {nullptr, nullptr};
    // The Python module: the keyword, the form it takes, for a flag whether the keyword's
    // true is the flag off (into=True is the crop chain without --out), and for a value
    // its array form (the value of one rectangle from its numbers).
    const char* keyword = "";
    PythonForm pythonForm = PythonForm::Bool;
    bool keywordNegates = false;
    FromNumbers fromNumbers = nullptr;
    // The calculator's C++ call: the argument's text ("{800, 600}"); none for a parameter
    // that is not one of the method's arguments.
    WriteValue cppArgument = nullptr;
    // A step after the conversion's own, where the request has the parameter (an optional
    // value given, or a flag set): the calculator's validity rule in this image. The door
    // makes it a stage of the call's record; the picture draws it, titled by the field's
    // label, and the C++ call shows it.
    RuleImage validityAfter = nullptr;

    constexpr Parameter by(unsigned c) const {
        Parameter p = *this;
        p.conversions = c;
        return p;
    }
    constexpr Parameter defaultsTo(const char* text) const {
        Parameter p = *this;
        p.presence = Presence::Defaulted;
        p.defaultText = text;
        return p;
    }
    constexpr Parameter optional(HasValue given, SetFlag leaveOut) const {
        Parameter p = *this;
        p.presence = Presence::Optional;
        p.isSet = given;
        p.set = leaveOut;
        return p;
    }
    constexpr Parameter defaultNamed(const char* name, const char* nameHelp) const {
        Parameter p = *this;
        p.opposite = name;
        p.oppositeHelp = nameHelp;
        return p;
    }
    constexpr Parameter page(const char* id, const char* label) const {
        Parameter p = *this;
        p.fieldId = id;
        p.fieldLabel = label;
        return p;
    }
    constexpr Parameter choices(const char* off, const char* on) const {
        Parameter p = *this;
        p.choiceWords[0] = off;
        p.choiceWords[1] = on;
        return p;
    }
    constexpr Parameter python(const char* name, PythonForm form,
                               FromNumbers numbers = nullptr) const {
        Parameter p = *this;
        p.keyword = name;
        p.pythonForm = form;
        p.fromNumbers = numbers;
        return p;
    }
    constexpr Parameter pythonNegated() const {
        Parameter p = *this;
        p.keywordNegates = true;
        return p;
    }
    constexpr Parameter cpp(WriteValue argument) const {
        Parameter p = *this;
        p.cppArgument = argument;
        return p;
    }
    constexpr Parameter thenValidityRuleIn(RuleImage image) const {
        Parameter p = *this;
        p.validityAfter = image;
        return p;
    }
};

// A value parameter, required until a setter says otherwise.
constexpr Parameter value(const char* option, const char* valueName, const char* help,
                          ReadValue read, WriteValue write) {
    Parameter p;
    p.option = option;
    p.valueName = valueName;
    p.help = help;
    p.read = read;
    p.write = write;
    return p;
}

// A flag, off unless given.
constexpr Parameter flag(const char* option, const char* help, HasValue isSet, SetFlag set) {
    Parameter p;
    p.option = option;
    p.kind = ParameterKind::Flag;
    p.help = help;
    p.presence = Presence::Defaulted;
    p.isSet = isSet;
    p.set = set;
    return p;
}

extern const Parameter kParameters[];
extern const size_t kParameterCount;

inline bool takes(const Parameter& p, Conversion c) {
    return (p.conversions & bitOf(c)) != 0;
}

// Whether commandLine writes the parameter for this request: a required or defaulted
// value always, an optional value or a flag when the request has it.
bool writtenFor(const Parameter& p, const Request& r);

// How many numbers a value of a Python form is made of (a size two, a crop region four).
constexpr int numbersOf(PythonForm form) {
    return form == PythonForm::Size || form == PythonForm::Point ? 2
           : form == PythonForm::Region                          ? 4
                                                                 : 1;
}

// The conversions (bitOf each) that have a row with a step after their own.
unsigned conversionsWithStepsAfter();

// A conversion's parameters, in the order its command line writes them (of a table of
// one's own, for a test of what the rows do).
std::vector<const Parameter*> parametersOf(Conversion c, const Parameter* rows = kParameters,
                                           size_t count = kParameterCount);

// The options a request's command line writes for these rows: " --src 800x600 --out ...".
std::string optionWords(const Request& r, const std::vector<const Parameter*>& rows);

// The request of one conversion from its parameters' texts, as the command line and the
// Python module hand them over: textOf(p) is a value's text (nullptr where it is not
// given: a required one is then missing, a defaulted one takes its default, an optional
// one is left out), flagOf(p) whether a flag is given. Returns what is wrong, named by
// nameOf(p) ("--src: expected WxH, got ..."), or empty.
template <class TextOf, class FlagOf, class NameOf>
std::string readRequest(Conversion c, TextOf textOf, FlagOf flagOf, NameOf nameOf, Request& r,
                        const std::vector<const Parameter*>& rows) {
    r.conversion = c;
    for (const Parameter* p : rows) {
        if (p->kind == ParameterKind::Flag) {
            p->set(r, flagOf(*p));
            continue;
        }
        const std::string* text = textOf(*p);
        if (text == nullptr && p->presence == Presence::Optional) {
            p->set(r, false);
            continue;
        }
        if (text == nullptr && p->presence == Presence::Required) {
            return std::string(nameOf(*p)) + " is required";
        }
        const std::string error = p->read(text != nullptr ? *text : p->defaultText, r);
        if (!error.empty()) {
            return std::string(nameOf(*p)) + ": " + error;
        }
    }
    return {};
}
template <class TextOf, class FlagOf, class NameOf>
std::string readRequest(Conversion c, TextOf textOf, FlagOf flagOf, NameOf nameOf, Request& r) {
    return readRequest(c, textOf, flagOf, nameOf, r, parametersOf(c));
}

// The explorer page's fields: each field id once, with the first parameter that names it
// (its option, label and kind) and every conversion that takes it (bitOf each).
struct Field {
    const Parameter* parameter;
    unsigned conversions;
};
std::vector<Field> pageFields();

// The README's example request of each conversion, as a command line (the page starts
// each conversion from it).
std::string exampleCommand(Conversion c);

}  // namespace roicalc

#endif  // ROICALC_PARAMETERS_H
