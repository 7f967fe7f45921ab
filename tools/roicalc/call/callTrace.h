// One call of the calculator as its own lines tell it, read once into a record: the
// request as it logged it, the rectangle at every stage, each cover scale's fit, whether
// it rejected the call (and by which line) and whether its last line was read.
//
// The calculator's lines are the only window on a call's intermediate stages. This is the
// one reader of them for a whole call: the pictures take their stages from the record, and
// a device's logged lines are read by the same reader, so that a stage where the device
// differs from this build is found by comparing two records.
#ifndef ROICALC_CALL_TRACE_H
#define ROICALC_CALL_TRACE_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "request.h"
#include "roiCalculator.h"

namespace roicalc {

// How a cover scale laid its scaled source over its target, as its fit line printed it.
struct CoverFit {
    double xoffset = 0;  // the printed %f values, for drawing (exact results never come
    double yoffset = 0;  // from them)
    double ratio = 0;
    std::string ratioText;  // the ratio as printed
    _tagKelnSize src{};
    _tagKelnSize target{};
};

// The parameters a call printed: a zoom's origin line, a crop chain's parameter line.
// Floats as printed (six decimals stand for many floats).
struct LoggedRequest {
    _tagKelnSize size{};                // zoom
    std::string ratio;                  // zoom
    _tagKelnSize src{}, dst{}, base{};  // crop
    KRectangle crop{};                  // crop
    std::string shiftX, shiftY;         // crop
};

// A step the tool takes after the method's own (a parameter's validity rule): its title
// (the parameter's label), its image, and the rectangle before and after it.
struct StepAfter {
    const char* title = "";
    _tagKelnSize image{};
    __tagKelnRect in{}, out{};
};

struct CallTrace {
    Conversion method = Conversion::Check;
    std::optional<LoggedRequest> request;  // zoom and crop: the line that prints them
    std::optional<__tagKelnRect> origin;   // the rectangle handed in
    // A cover scale's fit; in a crop chain, the first step's cover scale.
    std::optional<CoverFit> fit;
    // A crop chain: the rectangle after its first scaling step; the rectangle after the
    // move, as the last step's cover scale was handed it; and that scale's fit.
    std::optional<__tagKelnRect> afterFirst;
    std::optional<__tagKelnRect> moved;
    std::optional<CoverFit> lastFit;
    std::optional<__tagKelnRect> result;  // the method's own result line
    // The steps after the method's, in order: recorded by the door as it takes them (a
    // validity rule writes no line). The call's result is the last one's.
    std::vector<StepAfter> after;
    // The calculator refused the call: a crop chain's parameter check (its error line,
    // whose index among the lines read is rejectedBy) or a cover scale handed a size
    // below 1 (silent: rejectedBy stays -1, and the sizes tell).
    bool rejected = false;
    int rejectedBy = -1;
    // The call's last line was read: its result, or the error line that ends it.
    bool complete = false;
    int linesRead = 0;  // lines of the calculator's that were read into the record
};

// Reads the lines that request's call on `in` wrote, in order; lines that are not the
// calculator's are passed over, and so is anything after the call's last line. A call cut
// short gives the stages its lines reach. Whether a crop chain's first step ran is known
// from the request's sizes (a step between equal sizes is skipped and writes nothing).
CallTrace readTrace(const Request& request, const __tagKelnRect& in,
                    const std::vector<std::string_view>& messages);
// The same into a record of the caller's, as made (a call's own, without a copy).
void readTrace(const Request& request, const __tagKelnRect& in,
               const std::vector<std::string_view>& messages, CallTrace& into);

// A cover scale handed a size below 1 returns without a line, the rectangle as it was;
// the all-zero rectangle is never refused.
bool refusesSilently(const Request& request, const __tagKelnRect& in);

}  // namespace roicalc

#endif  // ROICALC_CALL_TRACE_H
