/*
 * Holds the table behind the conversions' parameters and the functions that walk it. A row ties an
 * option's text to a member of Request in both directions: its read or set function fills the
 * request, its write or isSet function gives the option back. parametersOf picks a conversion's
 * rows in table order, and optionWords writes them out in the order it is handed, so moving a row
 * changes the command lines written. pageFields joins rows that share a field id, and
 * exampleCommand builds a sample request and has it write its own command line.
 */
#include "parameters.h"

#include <algorithm>
#include <cstring>

#include "cppCall.h"
#include "roiRect.h"
#include "values.h"

namespace roicalc {
namespace {

constexpr unsigned kCheckZoom = bitOf(Conversion::Check) | bitOf(Conversion::Zoom);
constexpr unsigned kZoom = bitOf(Conversion::Zoom);
constexpr unsigned kScale = bitOf(Conversion::Scale);
constexpr unsigned kCrop = bitOf(Conversion::Crop);

// A size of the request ("WxH"), a (w, h) in Python, {w, h} in C++.
template <_tagKelnSize Request::*M>
constexpr Parameter sizeValue(const char* option, const char* help) {
    // The member is a template argument, not a function argument, so the lambdas capture nothing
    // and convert to the plain function pointers a row holds. The Python keyword is the option
    // without its two dashes ("--size" gives "size"), so an option passed here must begin with
    // "--".
    return value(
               option, "WxH", help,
               [](std::string_view t, Request& r) { return parseSize(t, r.*M); },
               [](const Request& r) { return roikit::toString(r.*M); })
        .python(option + 2, PythonForm::Size,
                [](Request& r, const double* v) {
                    r.*M = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1])};
                })
        .cpp([](const Request& r) { return sizeLiteral(r.*M); });
}

std::string readRatio(std::string_view t, Request& r) {
    return parseFloat(t, r.ratio);
}
std::string writeRatio(const Request& r) {
    return floatArgument(r.ratio);
}
std::string readCrop(std::string_view t, Request& r) {
    return parseCrop(t, r.crop);
}
std::string writeCrop(const Request& r) {
    return roikit::toArgument(r.crop);
}
std::string readShift(std::string_view t, Request& r) {
    return parseShift(t, r.shift);
}
std::string writeShift(const Request& r) {
    // Both coordinates go through floatArgument, so that parseShift reads the same floats back:
    // {0.5f, 0.0f} is written "0.5,0".
    return floatArgument(r.shift.x) + "," + floatArgument(r.shift.y);
}

}  // namespace

// --src has two rows because its help differs between scale and crop. Their conversion bits must
// not overlap, or one subcommand would declare the option twice.
const Parameter kParameters[] = {
    sizeValue<&Request::size>("--size", "the image").by(kCheckZoom).page("size", "image WxH"),
    value("--ratio", "RATIO", "the zoom ratio", readRatio, writeRatio)
        .by(kZoom)
        .page("ratio", "ratio")
        .python("ratio", PythonForm::Number,
                [](Request& r, const double* v) { r.ratio = static_cast<float>(v[0]); })
        .cpp([](const Request& r) { return floatLiteral(r.ratio); }),
    sizeValue<&Request::src>("--src", "the source image").by(kScale).page("src", "source WxH"),
    sizeValue<&Request::src>("--src", "the image the rectangle is in")
        .by(kCrop)
        .page("src", "source WxH"),
    sizeValue<&Request::target>("--target", "the target image")
        .by(kScale)
        .page("target", "target WxH"),
    flag(
        "--reverse", "from the target back into the source",
        [](const Request& r) { return r.reverse; }, [](Request& r, bool on) { r.reverse = on; })
        .by(kScale)
        .page("reverse", "reverse: from the target back")
        .python("reverse", PythonForm::Bool)
        .cpp([](const Request& r) { return std::string(r.reverse ? "true" : "false"); }),
    sizeValue<&Request::dst>("--dst", "the image the result is in")
        .by(kCrop)
        .page("dst", "output WxH"),
    value("--crop", "x,y,w,h", "the crop region, in the crop-base image", readCrop, writeCrop)
        .by(kCrop)
        .page("crop", "crop region x,y,w,h")
        .python("crop", PythonForm::Region,
                [](Request& r, const double* v) {
                    // The four numbers come in the order of the text form, x, y, w, h.
                    r.crop = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                              static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
                })
        .cpp([](const Request& r) { return cropLiteral(r.crop); }),
    sizeValue<&Request::base>("--base", "the crop-base image the crop region is given in")
        .by(kCrop)
        .page("base", "crop base WxH"),
    flag(
        "--out", "out of the crop, back to the image", [](const Request& r) { return !r.into; },
        [](Request& r, bool on) { r.into = !on; })
        .by(kCrop)
        .defaultNamed("--into", "into the crop (the default)")
        .page("direction", "direction")
        .choices("into the crop", "out of the crop")
        .python("into", PythonForm::Bool)
        .pythonNegated()
        .cpp([](const Request& r) { return std::string(r.into ? "true" : "false"); }),
    value("--shift", "X,Y", "sub-pixel shift of the crop region", readShift, writeShift)
        .by(kCrop)
        .defaultsTo("0,0")
        .page("shift", "shift X,Y")
        .python("shift", PythonForm::Point,
                [](Request& r, const double* v) {
                    r.shift = {static_cast<float>(v[0]), static_cast<float>(v[1])};
                })
        .cpp([](const Request& r) { return pointLiteral(r.shift); }),
};
const size_t kParameterCount = sizeof kParameters / sizeof kParameters[0];

unsigned conversionsWithStepsAfter() {
    // Computed on the first call and kept, as the table is constant. No row of this table calls
    // thenValidityRuleIn, so the result is 0 until one does.
    static const unsigned with = [] {
        unsigned bits = 0;
        for (const Parameter& p : kParameters) {
            bits |= p.validityAfter != nullptr ? p.conversions : 0u;
        }
        return bits;
    }();
    return with;
}

bool writtenFor(const Parameter& p, const Request& r) {
    // The kind is tested as well as the presence, because flag() marks its rows Defaulted: by
    // presence alone, --out would be written for a request that goes into the crop. isSet must be
    // there for both cases tested here.
    if (p.kind == ParameterKind::Flag || p.presence == Presence::Optional) {
        return p.isSet(r);
    }
    return true;
}

std::vector<const Parameter*> parametersOf(Conversion c, const Parameter* rows, size_t count) {
    std::vector<const Parameter*> of;
    for (size_t i = 0; i < count; ++i) {
        if (takes(rows[i], c)) {
            // The result points into rows, so a table passed by the caller must outlive it.
            of.push_back(&rows[i]);
        }
    }
    return of;
}

std::string optionWords(const Request& r, const std::vector<const Parameter*>& rows) {
    std::string words;
    for (const Parameter* p : rows) {
        if (!writtenFor(*p, r)) {
            continue;
        }
        // The space comes before the word, so the result can be appended straight to a subcommand
        // and its rectangles. A zoom of a 100x100 image by 2 gives " --size 100x100 --ratio 2".
        words += std::string(" ") + p->option;
        if (p->kind == ParameterKind::Value) {
            words += " " + p->write(r);
        }
    }
    return words;
}

std::vector<Field> pageFields() {
    std::vector<Field> fields;
    for (const Parameter& p : kParameters) {
        auto same = [&](const Field& f) {
            // Ids are compared by their text, as equal literals in two rows need not share an
            // address.
            return std::strcmp(f.parameter->fieldId, p.fieldId) == 0;
        };
        const auto found = std::find_if(fields.begin(), fields.end(), same);
        if (found == fields.end()) {
            fields.push_back({&p, p.conversions});
        } else {
            // The first row stays the field's parameter and the later one adds its conversions:
            // "src" keeps the scale row's label and option, and ends with the bits of scale and
            // crop.
            found->conversions |= p.conversions;
        }
    }
    return fields;
}

std::string exampleCommand(Conversion c) {
    // Members left alone keep Request's defaults: the crop example goes into the crop, so it has
    // no --out, and it still writes --shift 0,0.
    Request r;
    r.conversion = c;
    __tagKelnRect rect{};
    switch (c) {
        case Conversion::Check:
            // The left edge lies 20 outside the image, but well over half of the width is inside,
            // so the example shows clamping and not a zeroed result.
            rect = {-20, 10, 50, 60};
            r.size = {100, 100};
            break;
        case Conversion::Zoom:
            rect = {40, 40, 59, 59};
            r.size = {100, 100};
            r.ratio = 2.0f;
            break;
        case Conversion::Scale:
            // With reverse set the rectangle is in the 192x108 target, not in the source.
            rect = {48, 30, 96, 78};
            r.src = {400, 300};
            r.target = {192, 108};
            r.reverse = true;
            break;
        case Conversion::Crop:
            // The base is half the source on both axes, and the crop region fits in it: 100 + 200
            // = 300 of 400 across, 75 + 150 = 225 of 300 down.
            rect = {300, 200, 499, 399};
            r.src = {800, 600};
            r.dst = {384, 216};
            r.crop = {100, 75, 200, 150};
            r.base = {400, 300};
            break;
    }
    return r.commandLine(rect);
}

}  // namespace roicalc
