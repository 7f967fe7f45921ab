// convertRectByZoomRatio: any rectangle, image size and ratio (NaN, infinities,
// subnormals included), at any log level.
#include "roiFuzz.h"

// Makes one zoom call from the input, zeros standing in for missing bytes, and aborts if the
// result or the captured log breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roi_fuzz::Input in(data, size);
    const int level = in.i32();
    roi_fuzz::begin(level);
    const __tagKelnRect before = in.rect();
    const _tagKelnSize image = in.size();
    const float ratio = in.f32();
    __tagKelnRect rect = before;
    roiCalculator().convertRectByZoomRatio(rect, image, ratio);
    roi_fuzz::checkLines(level, false);
    if (roi_fuzz::isNoRegion(before)) {
        roi_fuzz::checkUntouched(before, rect);
        if (!roi_fuzz::lines().empty()) {
            roi_fuzz::fail("a line for the all-zero rectangle", roi_fuzz::lines()[0].message);
        }
        return 0;
    }
    // Unusable images get no exemption: with width 0, right > left cannot hold inside the bound,
    // so only the all-zero rectangle passes.
    roi_fuzz::checkResult(rect, image);
    if (level <= 2 && roi_fuzz::lines().size() != 2) {
        roi_fuzz::fail("zoom lines", std::to_string(roi_fuzz::lines().size()));
    }
    return 0;
}
