// convertRect2DstSizeByCrop: any rectangle, sizes, crop region and shift, both
// directions, any level.
#include "roiFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roi_fuzz::Input in(data, size);
    const int level = in.i32();
    roi_fuzz::begin(level);
    const __tagKelnRect before = in.rect();
    const _tagKelnSize src = in.size();
    const _tagKelnSize dst = in.size();
    // Braced initializers are evaluated left to right, so the input bytes fill x, y, width and
    // height in a fixed order; the same holds for shift.
    const KRectangle crop{in.i32(), in.i32(), in.i32(), in.i32()};
    const _tagKelnSize base = in.size();
    const bool into = in.flag();
    const KPOINTF shift{in.f32(), in.f32()};
    __tagKelnRect rect = before;
    roiCalculator().convertRect2DstSizeByCrop(rect, src, dst, crop, base, into, shift);

    // Left, top, the crop origin and the shift are free; only sizes and the right and bottom edges
    // must be at least 1.
    const bool badParams = src.width < 1 || src.height < 1 || crop.width < 1 || crop.height < 1 ||
                           dst.width < 1 || dst.height < 1 || base.width < 1 || base.height < 1 ||
                           before.right < 1 || before.bottom < 1;
    // An all-zero rectangle also counts as badParams, its right edge being 0, so this case is
    // settled first and expects silence instead of an error.
    const bool empty = roi_fuzz::isNoRegion(before);
    roi_fuzz::checkLines(level, badParams && !empty);
    if (empty) {
        roi_fuzz::checkUntouched(before, rect);
        if (!roi_fuzz::lines().empty()) {
            roi_fuzz::fail("a line for the all-zero rectangle", roi_fuzz::lines()[0].message);
        }
        return 0;
    }
    if (badParams) {
        roi_fuzz::checkUntouched(before, rect);
        const auto& lines = roi_fuzz::lines();
        // The error must come last: alone above level 2, and after one other line at level 2 or
        // below.
        if (lines.empty() || lines.back().priority != ANDROID_LOG_ERROR ||
            lines.size() != (level <= 2 ? 2u : 1u)) {
            roi_fuzz::fail("the error line", std::to_string(lines.size()) + " lines");
        }
        return 0;
    }
    roi_fuzz::checkResult(rect, dst);
    return 0;
}
