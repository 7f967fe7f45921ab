/*
 * Maps each Conversion to its subcommand and method names and a subcommand back to its Conversion,
 * by linear search of one shared table.
 */
#include "conversion.h"

namespace roicalc {
namespace {

struct Names {
    Conversion conversion;
    const char* command;
    const char* method;
};

constexpr Names kNames[] = {
    {Conversion::Check, "check", "checkRectIsValid"},
    {Conversion::Zoom, "zoom", "convertRectByZoomRatio"},
    {Conversion::Scale, "scale", "convertRect2DstSizeByOnlyScale"},
    {Conversion::Crop, "crop", "convertRect2DstSizeByCrop"},
};

const Names& namesOf(Conversion conversion) {
    for (const Names& n : kNames) {
        if (n.conversion == conversion) {
            return n;
        }
    }
    // A value with no row gets the Check row, so the returned reference is valid for any input.
    return kNames[0];
}

}  // namespace

const char* commandName(Conversion conversion) {
    return namesOf(conversion).command;
}

const char* methodName(Conversion conversion) {
    return namesOf(conversion).method;
}

// The match is exact and case-sensitive: "crop" is found, "Crop" gives nullopt.
std::optional<Conversion> conversionNamed(std::string_view command) {
    for (const Names& n : kNames) {
        if (command == n.command) {
            return n.conversion;
        }
    }
    return std::nullopt;
}

}  // namespace roicalc
