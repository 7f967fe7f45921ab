/*
 * Forwards each conversion to its inline counterpart in baseline::floor, giving it an out-of-line
 * body to call. Floor keeps no state between calls, so a temporary instance serves for any one of
 * them.
 */
#include "floorLibrary.h"

#include "baselines.h"

namespace floor_library {

Floor::Floor() {}

Floor::~Floor() {}

void Floor::check(__tagKelnRect& r, _tagKelnSize s) {
    baseline::floor::check(r, s);
}

void Floor::zoom(__tagKelnRect& r, _tagKelnSize s, float z) {
    baseline::floor::zoom(r, s, z);
}

void Floor::scale(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst) {
    baseline::floor::scale(r, src, dst);
}

void Floor::crop(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst, KRectangle c,
                 _tagKelnSize base, KPOINTF shift) {
    baseline::floor::crop(r, src, dst, c, base, shift);
}

}  // namespace floor_library
