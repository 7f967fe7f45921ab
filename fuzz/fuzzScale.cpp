// convertRect2DstSizeByOnlyScale: any rectangle and sizes, both directions, any level.
#include "roiFuzz.h"

// Runs one scale on a copy of the decoded rectangle, then judges it against the original and the
// log lines captured since begin(), aborting on any broken rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roi_fuzz::Input in(data, size);
    const int level = in.i32();
    roi_fuzz::begin(level);
    const __tagKelnRect before = in.rect();
    const _tagKelnSize src = in.size();
    const _tagKelnSize target = in.size();
    const bool reverse = in.flag();
    __tagKelnRect rect = before;
    roiCalculator().convertRect2DstSizeByOnlyScale(rect, src, target, reverse);
    roi_fuzz::checkLines(level, false);
    // One side below 1 is enough: with a target of 0x108 the rectangle must come back unchanged
    // and without a line, even at debug level.
    const bool unusable = src.width < 1 || src.height < 1 || target.width < 1 || target.height < 1;
    if (roi_fuzz::isNoRegion(before) || unusable) {
        roi_fuzz::checkUntouched(before, rect);
        if (!roi_fuzz::lines().empty()) {
            roi_fuzz::fail("a line for an untouched rectangle", roi_fuzz::lines()[0].message);
        }
        return 0;
    }
    // The bound follows the direction: a reverse result must lie in src.
    roi_fuzz::checkResult(rect, reverse ? src : target);
    if (level <= 2 && roi_fuzz::lines().size() != 3) {
        roi_fuzz::fail("scale lines", std::to_string(roi_fuzz::lines().size()));
    }
    return 0;
}
