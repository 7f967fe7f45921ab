// The validity rule that ends every conversion, on a rectangle's four edges as lanes
// (left, top, right, bottom), for the conversions whose edges come out of their
// arithmetic as lanes: the cover scale and the crop chain. The same rule as the one the
// check and the zoom apply edge by edge (applyValidityRule): each edge outside the bound
// is clamped (a right edge equal to W stays W, one beyond it becomes W - 1); then the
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

__attribute__((always_inline)) inline Int4 validityRule(Int4 entry, _tagKelnSize size) {
    const Int4 bound = Int4{size.width, size.height, size.width, size.height};
    const Int4 low = Int4{-1, -1, 0, 0};  // the left and top lanes
    // Clamped: a left or top edge below 0 to 0, a right or bottom one beyond the bound to
    // the bound less one.
    const Int4 beyond = ~low & (entry > bound);
    Int4 r = entry & ~(low & (entry < 0));
    r = (r & ~beyond) | (wrapSub(bound, Int4{1, 1, 1, 1}) & beyond);
    // Dropped: a left or top edge beyond the bound, a right or bottom one below 0, or an
    // extent (right - left, bottom - top: the low lanes of these) below half the entry's
    // or zero.
    const Int4 extent = wrapSub(__builtin_shufflevector(r, r, 2, 3, 0, 1), r);
    const Int4 entryExtent = wrapSub(__builtin_shufflevector(entry, entry, 2, 3, 0, 1), entry);
    Int4 drop = (low & ((r > bound) | (extent < halfTowardZero(entryExtent)) | (extent == 0))) |
                (~low & (r < 0));
    // Any lane's reason drops all four.
    drop |= __builtin_shufflevector(drop, drop, 2, 3, 0, 1);
    drop |= __builtin_shufflevector(drop, drop, 1, 0, 3, 2);
    return r & ~drop;
}

}  // namespace roi_validity

#endif  // KELN_ROI_VALIDITY_H
