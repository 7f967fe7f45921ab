/*
 * Turns a request into text: a phrase for why it was rejected, and the roicalc command line that
 * runs it again. The command line for one rectangle wraps it in a vector and hands it to the list
 * form, so the options are spelled in one place whatever the number of rectangles.
 */
#include "request.h"

#include "roiRect.h"
#include "values.h"

namespace roicalc {

const char* Request::rejection() const {
    return conversion == Conversion::Crop
               ? "the crop chain rejected its parameters (a size below 1, or right or bottom "
                 "below 1)"
               : "the cover scale was handed a size below 1";
}

std::string Request::commandLine(const __tagKelnRect& r) const {
    return commandLine(std::vector<__tagKelnRect>{r});
}

std::string Request::commandLine(const std::vector<__tagKelnRect>& rects) const {
    using roikit::toArgument;
    using roikit::toString;
    std::string head = std::string("roicalc ") + commandName(conversion);
    for (const __tagKelnRect& r : rects) {
        head += " " + toArgument(r);
    }
    // Each case writes just the options its own subcommand takes. Into the crop is the default
    // direction, so only its opposite needs a flag.
    switch (conversion) {
        case Conversion::Check:
            return head + " --size " + toString(size);
        case Conversion::Zoom:
            return head + " --size " + toString(size) + " --ratio " + floatArgument(ratio);
        case Conversion::Scale:
            return head + " --src " + toString(src) + " --target " + toString(target) +
                   (reverse ? " --reverse" : "");
        case Conversion::Crop:
            return head + " --src " + toString(src) + " --dst " + toString(dst) + " --crop " +
                   toArgument(crop) + " --base " + toString(base) + (into ? "" : " --out") +
                   " --shift " + floatArgument(shift.x) + "," + floatArgument(shift.y);
    }
    return {};
}

}  // namespace roicalc
