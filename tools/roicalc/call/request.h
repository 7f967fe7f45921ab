// One conversion with all its parameters, as the command line gives it; calculatorCall.h
// runs it.
#ifndef ROICALC_REQUEST_H
#define ROICALC_REQUEST_H

#include <string>
#include <vector>

#include "conversion.h"
#include "roiCalculator.h"

namespace roicalc {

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

    // Why the calculator rejects this request, in a phrase; for a message.
    const char* rejection() const;

    // The roicalc command line that runs this request on rect, floats written so that
    // they read back as the same float:
    //   roicalc crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 ...
    std::string commandLine(const __tagKelnRect& rect) const;
    // With several rectangles, each given after the subcommand.
    std::string commandLine(const std::vector<__tagKelnRect>& rects) const;
};

}  // namespace roicalc

#endif  // ROICALC_REQUEST_H
