// The picture of one conversion: its images and the rectangle at every stage, as the
// calculator itself reports them.
#ifndef ROICALC_STAGES_H
#define ROICALC_STAGES_H

#include "request.h"
#include "svg.h"

namespace roicalc {

// The picture of request carrying `in` to `out`. A cover scale or a crop chain runs
// again with its debug lines recorded (and not shown), and the stages and fits are read
// from those lines. A rejected call shows its input alone.
Picture pictureOf(const Request& request, const __tagKelnRect& in, const __tagKelnRect& out,
                  bool rejected);

}  // namespace roicalc

#endif  // ROICALC_STAGES_H
