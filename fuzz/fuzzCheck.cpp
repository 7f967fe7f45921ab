// checkRectIsValid: any rectangle, any bound.
#include "roiFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roi_fuzz::Input in(data, size);
    roi_fuzz::begin(in.i32());
    __tagKelnRect rect = in.rect();
    const _tagKelnSize bound = in.size();
    roiCalculator().checkRectIsValid(rect, bound);
    roi_fuzz::checkResult(rect, bound);
    // The check must stay silent at whatever level was drawn, so a single line of any priority
    // fails the run.
    if (!roi_fuzz::lines().empty()) {
        roi_fuzz::fail("checkRectIsValid wrote a line", roi_fuzz::lines()[0].message);
    }
    return 0;
}
