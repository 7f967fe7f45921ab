// Every parameter of the four conversions, declared once: its option, the form of its
// value, its help, the Request member it sets and the conversions that take it. The
// command line's declarations, the conversion of its options into a Request,
// Request::commandLine, the man page (from --help) and the explorer page's form (from
// the module's description of this table) all come from here, so that a parameter is
// added in one place and the calculator's call.
//
// A value parameter is always written by commandLine, a flag only when it is set. The
// rows of a conversion stand in the order its command line writes them.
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

// The conversions that take a parameter, a bit each.
constexpr unsigned bitOf(Conversion c) {
    return 1u << static_cast<unsigned>(c);
}

struct Parameter {
    const char* option;  // "--base"
    ParameterKind kind;
    unsigned conversions;  // bitOf() of each conversion that takes it
    const char* typeName;  // the value's form, as help shows it ("WxH"); empty for a flag
    const char* help;
    bool required;
    const char* defaultText;  // a value's text when the option is not given; empty for none
    // A value: read from its text into the request (what is wrong with the text, or
    // empty), and written from the request as the command line takes it.
    std::string (*read)(std::string_view text, Request& r);
    std::string (*write)(const Request& r);
    // A flag: whether the request has it, and giving it.
    bool (*isSet)(const Request& r);
    void (*set)(Request& r, bool on);
    // A flag whose default has a name of its own on the command line ("--into").
    const char* opposite;
    const char* oppositeHelp;
    // The explorer page: the field's element id, its label, and for a flag shown as a
    // choice, the two choices' words (off, then on); a flag without them is a checkbox.
    const char* field;
    const char* label;
    const char* choices[2];
};

extern const Parameter kParameters[];
extern const size_t kParameterCount;

inline bool takes(const Parameter& p, Conversion c) {
    return (p.conversions & bitOf(c)) != 0;
}

// A conversion's parameters, in the order its command line writes them.
std::vector<const Parameter*> parametersOf(Conversion c);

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
