// Requests of the four conversions, for the tool's tests: each parameter given, or the
// README's example's where it is not (a 100x100 image; the crop chain from 800x600 to
// 384x216 through the crop 100,75,200,150 of the 400x300 crop base, into the crop).
#ifndef ROI_TEST_REQUESTS_H
#define ROI_TEST_REQUESTS_H

#include "request.h"

namespace roitest {

inline roicalc::Request checkRequest(_tagKelnSize size = {100, 100}) {
    roicalc::Request r;
    r.conversion = roicalc::Conversion::Check;
    r.size = size;
    return r;
}

inline roicalc::Request zoomRequest(float ratio, _tagKelnSize size = {100, 100}) {
    roicalc::Request r;
    r.conversion = roicalc::Conversion::Zoom;
    r.size = size;
    r.ratio = ratio;
    return r;
}

inline roicalc::Request scaleRequest(_tagKelnSize src, _tagKelnSize target, bool reverse = false) {
    roicalc::Request r;
    r.conversion = roicalc::Conversion::Scale;
    r.src = src;
    r.target = target;
    r.reverse = reverse;
    return r;
}

inline roicalc::Request cropRequest(_tagKelnSize src = {800, 600}, _tagKelnSize dst = {384, 216},
                                    KRectangle crop = {100, 75, 200, 150},
                                    _tagKelnSize base = {400, 300}, bool into = true,
                                    KPOINTF shift = {0.0f, 0.0f}) {
    roicalc::Request r;
    r.conversion = roicalc::Conversion::Crop;
    r.src = src;
    r.dst = dst;
    r.crop = crop;
    r.base = base;
    r.into = into;
    r.shift = shift;
    return r;
}

}  // namespace roitest

#endif  // ROI_TEST_REQUESTS_H
