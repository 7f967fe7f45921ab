// The floor (baselines.h) compiled out of line in a shared library of its own, with the
// calculator's flags, and called through the PLT as the calculator is: what the floor
// costs when it pays what the library must pay for a call.
#ifndef ROI_BENCH_FLOOR_LIBRARY_H
#define ROI_BENCH_FLOOR_LIBRARY_H

#include "roiCalculator.h"

#define ROI_FLOOR_EXPORT __attribute__((visibility("default")))

namespace floor_library {

// Called as the calculator is: a temporary instance (an empty constructor and destructor
// out of line, as the calculator's are), then a method through the PLT.
class ROI_FLOOR_EXPORT Floor {
public:
    Floor();
    ~Floor();
    void check(__tagKelnRect& r, _tagKelnSize s);
    void zoom(__tagKelnRect& r, _tagKelnSize s, float z);
    void scale(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst);
    void crop(__tagKelnRect& r, _tagKelnSize src, _tagKelnSize dst, KRectangle c, _tagKelnSize base,
              KPOINTF shift);
};

}  // namespace floor_library

#endif  // ROI_BENCH_FLOOR_LIBRARY_H
