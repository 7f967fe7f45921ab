/*
 * Keeps the options as table rows whose functions parse text into a Request, print it back or
 * toggle a flag, and derives the other views from those rows. parametersOf filters them by
 * conversion bit and pageFields merges those sharing a field id. exampleCommand fills a Request
 * and calls its commandLine, which walks parametersOf in turn, so moving a row also moves its
 * option in the written command line.
 */
#include "parameters.h"

#include <algorithm>
#include <cstring>

#include "roiRect.h"
#include "values.h"

namespace roicalc {
namespace {

// One bit per enum value: Check is 1 and Zoom is 2, so this mask is 3 and a single --size row
// serves both.
constexpr unsigned kCheckZoom = bitOf(Conversion::Check) | bitOf(Conversion::Zoom);
constexpr unsigned kZoom = bitOf(Conversion::Zoom);
constexpr unsigned kScale = bitOf(Conversion::Scale);
constexpr unsigned kCrop = bitOf(Conversion::Crop);

// Joined without a space, so the pair stays one command-line argument.
std::string shiftText(const Request& r) {
    return floatArgument(r.shift.x) + "," + floatArgument(r.shift.y);
}

}  // namespace

// clang-format off
const Parameter kParameters[] = {
    {"--size", ParameterKind::Value, kCheckZoom, "WxH", "the image", true, "",
     [](std::string_view t, Request& r) { return parseSize(t, r.size); },
     [](const Request& r) { return roikit::toString(r.size); }, nullptr, nullptr, nullptr, nullptr,
     "size", "image WxH", {}},
    {"--ratio", ParameterKind::Value, kZoom, "RATIO", "the zoom ratio", true, "",
     [](std::string_view t, Request& r) { return parseFloat(t, r.ratio); },
     [](const Request& r) { return floatArgument(r.ratio); }, nullptr, nullptr, nullptr, nullptr,
     "ratio", "ratio", {}},
    {"--src", ParameterKind::Value, kScale, "WxH", "the source image", true, "",
     [](std::string_view t, Request& r) { return parseSize(t, r.src); },
     [](const Request& r) { return roikit::toString(r.src); }, nullptr, nullptr, nullptr, nullptr,
     "src", "source WxH", {}},
    {"--src", ParameterKind::Value, kCrop, "WxH", "the image the rectangle is in", true, "",
     [](std::string_view t, Request& r) { return parseSize(t, r.src); },
     [](const Request& r) { return roikit::toString(r.src); }, nullptr, nullptr, nullptr, nullptr,
     "src", "source WxH", {}},
    {"--target", ParameterKind::Value, kScale, "WxH", "the target image", true, "",
     [](std::string_view t, Request& r) { return parseSize(t, r.target); },
     [](const Request& r) { return roikit::toString(r.target); }, nullptr, nullptr, nullptr,
     nullptr, "target", "target WxH", {}},
    {"--reverse", ParameterKind::Flag, kScale, "", "from the target back into the source", false,
     "", nullptr, nullptr, [](const Request& r) { return r.reverse; },
     [](Request& r, bool on) { r.reverse = on; }, nullptr, nullptr,
     "reverse", "reverse: from the target back", {}},
    {"--dst", ParameterKind::Value, kCrop, "WxH", "the image the result is in", true, "",
     [](std::string_view t, Request& r) { return parseSize(t, r.dst); },
     [](const Request& r) { return roikit::toString(r.dst); }, nullptr, nullptr, nullptr, nullptr,
     "dst", "output WxH", {}},
    {"--crop", ParameterKind::Value, kCrop, "x,y,w,h", "the crop region, in the crop-base image",
     true, "", [](std::string_view t, Request& r) { return parseCrop(t, r.crop); },
     [](const Request& r) { return roikit::toArgument(r.crop); }, nullptr, nullptr, nullptr,
     nullptr, "crop", "crop region x,y,w,h", {}},
    {"--base", ParameterKind::Value, kCrop, "WxH", "the crop-base image the crop region is given in",
     true, "", [](std::string_view t, Request& r) { return parseSize(t, r.base); },
     [](const Request& r) { return roikit::toString(r.base); }, nullptr, nullptr, nullptr, nullptr,
     "base", "crop base WxH", {}},
    {"--out", ParameterKind::Flag, kCrop, "", "out of the crop, back to the image", false, "",
     nullptr, nullptr, [](const Request& r) { return !r.into; },
     [](Request& r, bool on) { r.into = !on; }, "--into", "into the crop (the default)",
     "direction", "direction", {"into the crop", "out of the crop"}},
    {"--shift", ParameterKind::Value, kCrop, "X,Y", "sub-pixel shift of the crop region", false,
     "0,0", [](std::string_view t, Request& r) { return parseShift(t, r.shift); }, shiftText,
     nullptr, nullptr, nullptr, nullptr, "shift", "shift X,Y", {}},
};
// clang-format on
const size_t kParameterCount = sizeof kParameters / sizeof kParameters[0];

// The pointers lead into the static table, so they outlive the returned vector. --src has two rows
// with different help, one for Scale and one for Crop; the masks do not overlap, so a conversion
// gets just one of them.
std::vector<const Parameter*> parametersOf(Conversion c) {
    std::vector<const Parameter*> of;
    for (const Parameter& p : kParameters) {
        if (takes(p, c)) {
            of.push_back(&p);
        }
    }
    return of;
}

// Fields come out in order of first appearance. The two --src rows share the id "src": the Scale
// row creates the field with bit 4, the Crop row adds 8, and the field ends with 12.
std::vector<Field> pageFields() {
    std::vector<Field> fields;
    for (const Parameter& p : kParameters) {
        // Ids are compared as text, since equal string literals need not share an address.
        auto same = [&](const Field& f) { return std::strcmp(f.parameter->field, p.field) == 0; };
        const auto found = std::find_if(fields.begin(), fields.end(), same);
        if (found == fields.end()) {
            fields.push_back({&p, p.conversions});
        } else {
            // Only the bits are merged; the field keeps the first row's label, kind and help, so
            // rows sharing an id must agree on what the page shows.
            found->conversions |= p.conversions;
        }
    }
    return fields;
}

// Members left unset keep Request's defaults. In the crop example into stays true, so --out is not
// written, while the zero shift still is, being a value.
std::string exampleCommand(Conversion c) {
    Request r;
    r.conversion = c;
    __tagKelnRect rect{};
    switch (c) {
        case Conversion::Check:
            rect = {-20, 10, 50, 60};
            r.size = {100, 100};
            break;
        case Conversion::Zoom:
            rect = {40, 40, 59, 59};
            r.size = {100, 100};
            r.ratio = 2.0f;
            break;
        case Conversion::Scale:
            rect = {48, 30, 96, 78};
            r.src = {400, 300};
            r.target = {192, 108};
            // Set so that the example shows --reverse; the rectangle therefore lies within the
            // 192x108 target, not just the source.
            r.reverse = true;
            break;
        case Conversion::Crop:
            rect = {300, 200, 499, 399};
            r.src = {800, 600};
            r.dst = {384, 216};
            // The base is half the source in each direction, so this region covers x 200 to 600
            // and y 150 to 450 of the 800x600 source, and the example rectangle falls inside it.
            r.crop = {100, 75, 200, 150};
            r.base = {400, 300};
            break;
    }
    return r.commandLine(rect);
}

}  // namespace roicalc
