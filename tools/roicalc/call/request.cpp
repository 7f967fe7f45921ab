/*
 * Puts a request into words: a phrase for a rejected call, and the command line that repeats it,
 * built from the parameter table's rows for its conversion.
 */
#include "request.h"

#include "parameters.h"
#include "roiRect.h"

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
    std::string head = std::string("roicalc ") + commandName(conversion);
    // Without rectangles the command has just its options, the form that reads a stream.
    for (const __tagKelnRect& r : rects) {
        head += " " + toArgument(r);
    }
    head += optionWords(*this, parametersOf(conversion));
    return head;
}

}  // namespace roicalc
