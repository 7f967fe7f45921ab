// The picture of one conversion: its images and the rectangle at every stage, as the
// calculator itself reports them.
#ifndef ROICALC_STAGES_H
#define ROICALC_STAGES_H

#include "calculatorCall.h"
#include "request.h"

#include <vector>
#include "svg.h"

namespace roicalc {

// The picture of request's traced call on `in`: the stages and fits of a cover scale or a
// crop chain are read from the call's own lines. A rejected call shows its input alone.
Picture pictureOf(const Request& request, const __tagKelnRect& in, const TracedCall& call);

// The picture of several rectangles carried by one request, each traced: the first's stages,
// with every other rectangle drawn at each stage beside it.
Picture pictureOf(const Request& request, const std::vector<__tagKelnRect>& in,
                  const std::vector<TracedCall>& calls);

// Marks, on the picture of this build's call, what a device logged for the same request
// at every stage where its rectangle differs: the stages read from the logged lines as
// from this build's. A log that ends inside the call marks the stages it reaches.
void markLogged(Picture& picture, const Request& request, const __tagKelnRect& in,
                const std::vector<std::string>& loggedMessages);

}  // namespace roicalc

#endif  // ROICALC_STAGES_H
