// The validity rule that ends every conversion, on a rectangle's four edges as lanes
// (left, top, right, bottom), for the conversions, whose edges come out of their arithmetic
// as lanes: the zoom, the cover scale and the crop chain. The same rule as the one the
// check applies edge by edge (applyValidityRule): each edge outside the bound is clamped
// (a right edge equal to W stays W, one beyond it becomes W - 1); then the
// rectangle is dropped to all zeros if less than half of its entry width or height
// (halves truncated toward zero, differences wrapping) is left, or if it has collapsed
// to a line.
//
// Each test runs on all four lanes at once and keeps the lanes it is about; none is a
// branch, and the edges never leave the vector registers.
#ifndef KELN_ROI_VALIDITY_H
#define KELN_ROI_VALIDITY_H

#include "roiCalculator.h"
#include "roiNumeric.h"

namespace roi_validity {

using roi_numeric::halfTowardZero;
using roi_numeric::Int4;
using roi_numeric::wrapSub;

// The bound is at least 1 x 1 (the cover scale and the crop chain check their sizes
// first), unless anyBound is given. Then an edge is outside the image after its clamp
// exactly when it was before it: a left or top edge is raised to 0 at most, and a right or
// bottom one beyond the bound becomes the bound less one, which is not below 0. So one
// pair of comparisons of the entry serves both.
//
// anyBound: the bound may be below 1 x 1 as well (the zoom does not check its image
// size); then whether an edge is outside is read from the clamped edges, as the rule
// says, at the cost of two comparisons more.
template <bool anyBound = false>
__attribute__((always_inline)) inline Int4 validityRule(Int4 entry, _tagKelnSize size) {
    const Int4 bound = roi_numeric::lanesOf(size, size);
    const Int4 low = Int4{-1, -1, 0, 0};  // the left and top lanes
    const Int4 above = entry > bound;
    const Int4 below = entry < 0;
    // Clamped: a left or top edge below 0 to 0, a right or bottom one beyond the bound to
    // the bound less one (and the other way round, outside: dropped).
    const Int4 clamped = (low & below) | (~low & above);
    const Int4 to = ~low & wrapSub(bound, Int4{1, 1, 1, 1});
    const Int4 r = entry ^ ((entry ^ to) & clamped);
    Int4 outside;
    if constexpr (anyBound) {
        outside = (low & (r > bound)) | (~low & (r < 0));
    } else {
        outside = clamped ^ above ^ below;
    }
    // Dropped as well: an extent (right - left, bottom - top: the low lanes of these) below
    // half the entry's, or zero.
    const Int4 extent = wrapSub(__builtin_shufflevector(r, r, 2, 3, 0, 1), r);
    const Int4 entryExtent = wrapSub(__builtin_shufflevector(entry, entry, 2, 3, 0, 1), entry);
    const Int4 drop = outside | (low & ((extent < halfTowardZero(entryExtent)) | (extent == 0)));
    // Any lane's reason drops all four.
    // (Without a branch: in a stream of face boxes a share are dropped, at no pattern.)
    Int4 any = drop | __builtin_shufflevector(drop, drop, 2, 3, 0, 1);
    any |= __builtin_shufflevector(any, any, 1, 0, 3, 2);
    return r & ~any;
}

}  // namespace roi_validity

#endif  // KELN_ROI_VALIDITY_H
