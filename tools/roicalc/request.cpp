#include "request.h"

#include "logRouting.h"
#include "roiRect.h"

namespace roicalc {

bool Request::apply(__tagKelnRect& rect) const {
    roiCalculator calc;
    switch (conversion) {
        case Conversion::Check:
            calc.checkRectIsValid(rect, size);
            return false;
        case Conversion::Zoom:
            calc.convertRectByZoomRatio(rect, size, ratio);
            return false;
        case Conversion::Scale: {
            const bool rejected =
                !roikit::isNoRegion(rect) && !(roikit::isUsable(src) && roikit::isUsable(target));
            calc.convertRect2DstSizeByOnlyScale(rect, src, target, reverse);
            return rejected;
        }
        case Conversion::Crop:
            watchForErrorLine();
            calc.convertRect2DstSizeByCrop(rect, src, dst, crop, base, into, shift);
            return errorLineSeen();
    }
    return false;
}

const char* Request::rejection() const {
    return conversion == Conversion::Crop
               ? "the crop chain rejected its parameters (a size below 1, or right or bottom "
                 "below 1)"
               : "the cover scale was handed a size below 1";
}

}  // namespace roicalc
