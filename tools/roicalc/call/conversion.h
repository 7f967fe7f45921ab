// The calculator's four conversions and the two names each goes by: the subcommand that
// runs it and the method of the calculator that does it (the name its log lines carry).
//
//   Conversion::Crop   "crop"   "convertRect2DstSizeByCrop"
#ifndef ROICALC_CONVERSION_H
#define ROICALC_CONVERSION_H

#include <optional>
#include <string_view>

namespace roicalc {

enum class Conversion { Check, Zoom, Scale, Crop };

// Every conversion, in the order the tool lists them.
constexpr Conversion kConversions[] = {Conversion::Check, Conversion::Zoom, Conversion::Scale,
                                       Conversion::Crop};

// "check", "zoom", "scale", "crop".
const char* commandName(Conversion conversion);
// "checkRectIsValid", "convertRectByZoomRatio", "convertRect2DstSizeByOnlyScale",
// "convertRect2DstSizeByCrop".
const char* methodName(Conversion conversion);
// The conversion a subcommand names.
std::optional<Conversion> conversionNamed(std::string_view command);

}  // namespace roicalc

#endif  // ROICALC_CONVERSION_H
