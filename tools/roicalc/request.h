// One conversion with all its parameters, as the command line gives it.
#ifndef ROICALC_REQUEST_H
#define ROICALC_REQUEST_H

#include <string>

#include "roiCalculator.h"

namespace roicalc {

enum class Conversion { Check, Zoom, Scale, Crop };

struct Request {
    Conversion conversion = Conversion::Check;
    _tagKelnSize size{};    // check, zoom
    float ratio = 1.0f;     // zoom
    _tagKelnSize src{};     // scale, crop
    _tagKelnSize target{};  // scale
    bool reverse = false;   // scale
    _tagKelnSize dst{};     // crop
    KRectangle crop{};      // crop
    _tagKelnSize base{};    // crop
    bool into = true;       // crop
    KPOINTF shift{0.0f, 0.0f};

    // Runs the conversion on rect. True when the calculator rejected the call and left
    // the rectangle as it was: the crop chain's parameter check failed (it writes its
    // error line), or a cover scale was handed a size below 1 (it returns silently).
    // The all-zero rectangle passes through every conversion and is never rejected.
    bool apply(__tagKelnRect& rect) const;

    // Why the calculator rejects this request, in a phrase; for a message.
    const char* rejection() const;

    // The roicalc command line that runs this request on rect, floats written so that
    // they read back as the same float:
    //   roicalc crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 ...
    std::string commandLine(const __tagKelnRect& rect) const;
};

}  // namespace roicalc

#endif  // ROICALC_REQUEST_H
