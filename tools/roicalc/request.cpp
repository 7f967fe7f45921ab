#include "request.h"

#include <cstdio>

#include "logRouting.h"
#include "roiRect.h"
#include "values.h"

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

namespace {

std::string size(_tagKelnSize s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

}  // namespace

std::string Request::commandLine(const __tagKelnRect& r) const {
    const std::string rect = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                             std::to_string(r.right) + "," + std::to_string(r.bottom);
    switch (conversion) {
        case Conversion::Check:
            return "roicalc check " + rect + " --size " + roicalc::size(size);
        case Conversion::Zoom:
            return "roicalc zoom " + rect + " --size " + roicalc::size(size) + " --ratio " +
                   floatArgument(ratio);
        case Conversion::Scale:
            return "roicalc scale " + rect + " --src " + roicalc::size(src) + " --target " +
                   roicalc::size(target) + (reverse ? " --reverse" : "");
        case Conversion::Crop:
            return "roicalc crop " + rect + " --src " + roicalc::size(src) + " --dst " +
                   roicalc::size(dst) + " --crop " + std::to_string(crop.x) + "," +
                   std::to_string(crop.y) + "," + std::to_string(crop.width) + "," +
                   std::to_string(crop.height) + " --base " + roicalc::size(base) +
                   (into ? "" : " --out") + " --shift " + floatArgument(shift.x) + "," +
                   floatArgument(shift.y);
    }
    return {};
}

}  // namespace roicalc
