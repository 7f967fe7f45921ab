/*
 * Builds C++ source text for a request by walking its conversion's parameter rows, which supply
 * the arguments and any later validity checks, while the literal helpers spell out the values.
 */
#include "cppCall.h"

#include <cmath>

#include "parameters.h"
#include "values.h"

namespace roicalc {

std::string callInCpp(const Request& r) {
    std::string call = std::string("calc.") + methodName(r.conversion) + "(rect";
    for (const Parameter* p : parametersOf(r.conversion)) {
        // Row order becomes argument order; a row without cppArgument adds nothing to the call.
        if (p->cppArgument != nullptr) {
            call += ", " + p->cppArgument(r);
        }
    }
    call += ");";
    for (const Parameter* p : parametersOf(r.conversion)) {
        if (p->validityAfter != nullptr && writtenFor(*p, r)) {
            call += "\ncalc.checkRectIsValid(rect, " + sizeLiteral(p->validityAfter(r)) + ");";
        }
    }
    return call;
}

std::string floatLiteral(float v) {
    // NaN and infinity have no C++ literal, so they are handled before the digits are formatted.
    if (std::isnan(v)) {
        return "std::numeric_limits<float>::quiet_NaN()";
    }
    if (std::isinf(v)) {
        return std::string(v < 0 ? "-" : "") + "std::numeric_limits<float>::infinity()";
    }
    const std::string text = floatArgument(v);
    // Text "2" becomes "2.0f", since 2f is not valid C++; "0.5" needs only the f.
    return text + (text.find_first_of(".e") == std::string::npos ? ".0f" : "f");
}

std::string sizeLiteral(const _tagKelnSize& s) {
    return "{" + std::to_string(s.width) + ", " + std::to_string(s.height) + "}";
}

std::string cropLiteral(const KRectangle& c) {
    return "{" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.width) +
           ", " + std::to_string(c.height) + "}";
}

std::string pointLiteral(const KPOINTF& point) {
    return "{" + floatLiteral(point.x) + ", " + floatLiteral(point.y) + "}";
}

}  // namespace roicalc
