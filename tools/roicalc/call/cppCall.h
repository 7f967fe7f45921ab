// The C++ of a request's call of the calculator, for a program of one's own (the explorer
// page shows it beside the result): the method and its arguments, each written by its
// parameter's row, and the literals those arguments are made of.
#ifndef ROICALC_CPP_CALL_H
#define ROICALC_CPP_CALL_H

#include <string>

#include "request.h"

namespace roicalc {

// The call of the calculator `calc` on a rectangle named `rect`, and a statement a line for
// each step the request takes after it (a validity rule):
//   calc.convertRect2DstSizeByCrop(rect, {800, 600}, {384, 216}, {100, 75, 200, 150}, ...);
std::string callInCpp(const Request& request);

// A float as a C++ literal that reads back as the same float (NaN and the infinities by
// std::numeric_limits).
std::string floatLiteral(float v);
// {w, h}; {x, y, w, h}; {x, y}.
std::string sizeLiteral(const _tagKelnSize& s);
std::string cropLiteral(const KRectangle& crop);
std::string pointLiteral(const KPOINTF& point);

}  // namespace roicalc

#endif  // ROICALC_CPP_CALL_H
