// How a stage's rectangle got where it is, edge by edge, in the numbers the call logged:
// a cover scale's `offset + edge × ratio = value → rounded`, the move's `edge − origin −
// shift`, the zoom's centre and ratio, and the validity rule's verdict (unchanged,
// clamped how, or dropped and why). The pictures put it in each rectangle's <title>, and
// the page shows it where a stage is pointed at.
//
// The rectangles come from the call's trace. A value between them is the logged numbers'
// own arithmetic (their printed decimals, in double): where the validity rule has left an
// edge as it was, the rounded edge is the one the call logged, and the value's own
// rounding is said beside it where the two differ (the library rounds in single
// precision, the printed numbers have six decimals).
#ifndef ROICALC_ARITHMETIC_H
#define ROICALC_ARITHMETIC_H

#include <string>

#include "callTrace.h"
#include "request.h"

namespace roicalc {

// The validity rule on `before` (the rounded rectangle) with bound `bound`, the rule's
// result being `after`.
std::string validityText(const __tagKelnRect& before, const __tagKelnRect& after,
                         _tagKelnSize bound);

// A cover scale from `from` to `after` (its result, the validity rule applied) with the
// logged fit, forward or in reverse.
std::string coverText(const CoverFit& fit, bool reverse, const __tagKelnRect& from,
                      const __tagKelnRect& after, _tagKelnSize bound);

// The crop chain's move from `from` to `to`: out of the crop region (into) or back into
// crop-base coordinates. `exact` says whether `to` is the move's own result as logged
// (the next scale's origin line) or the rectangle after a later validity rule.
std::string moveText(const Request& request, const CallTrace& trace, const __tagKelnRect& from,
                     const __tagKelnRect& to, bool exact);

// The zoom of `in` to `out` (its result, the validity rule applied).
std::string zoomText(const Request& request, const __tagKelnRect& in, const __tagKelnRect& out);

}  // namespace roicalc

#endif  // ROICALC_ARITHMETIC_H
