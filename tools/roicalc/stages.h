// The picture of one conversion: its images and the rectangle at every stage, as the
// calculator itself reports them.
#ifndef ROICALC_STAGES_H
#define ROICALC_STAGES_H

#include "calculatorCall.h"
#include "request.h"
#include "svg.h"

namespace roicalc {

// The picture of request's traced call on `in`: the stages and fits of a cover scale or a
// crop chain are read from the call's own lines. A rejected call shows its input alone.
Picture pictureOf(const Request& request, const __tagKelnRect& in, const TracedCall& call);

}  // namespace roicalc

#endif  // ROICALC_STAGES_H
