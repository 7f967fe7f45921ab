/*
 * Turns the lines a calculator call wrote into a record of its stages. TraceReader first settles
 * from the request what no line can tell, then takes the messages in the order they were written.
 * That order matters because a crop chain can write cover scale lines both before and after its
 * move, and moveSeen_ decides which step they belong to. Reading ends at the method's own result
 * line or at a rejection, and later lines are ignored.
 */
#include "callTrace.h"

#include "libraryLines.h"
#include "roiRect.h"

namespace roicalc {
namespace {

CoverFit fitOf(const LibraryLine& line) {
    CoverFit fit;
    fit.xoffset = printedValue(line.floats[0]);
    fit.yoffset = printedValue(line.floats[1]);
    fit.ratio = printedValue(line.floats[2]);
    // The ratio is kept as a number and also as printed, in a string of its own that outlives the
    // parsed line.
    fit.ratioText = std::string(line.floats[2]);
    fit.src = {line.ints[0], line.ints[1]};
    fit.target = {line.ints[2], line.ints[3]};
    return fit;
}

LoggedRequest zoomRequestOf(const LibraryLine& origin) {
    LoggedRequest logged;
    logged.size = {origin.ints[4], origin.ints[5]};
    logged.ratio = std::string(origin.floats[0]);
    return logged;
}

LoggedRequest cropRequestOf(const LibraryLine& params) {
    LoggedRequest logged;
    logged.src = {params.ints[0], params.ints[1]};
    logged.dst = {params.ints[2], params.ints[3]};
    logged.crop = {params.ints[4], params.ints[5], params.ints[6], params.ints[7]};
    logged.base = {params.ints[8], params.ints[9]};
    logged.shiftX = std::string(params.floats[0]);
    logged.shiftY = std::string(params.floats[1]);
    return logged;
}

// Check also lands in the default, harmlessly: its record is complete from the start, so take
// returns before asking.
LineKind resultKind(Conversion method) {
    switch (method) {
        case Conversion::Zoom:
            return LineKind::ZoomResult;
        case Conversion::Scale:
            return LineKind::ScaleResult;
        default:
            return LineKind::CropResult;
    }
}

// Whether a crop chain's first scaling step writes nothing: it is skipped between equal
// sizes.
bool firstStepSkipped(const Request& r) {
    // With src and base both 800x600, an into chain skips the step. Without into, a 200x150 crop
    // differs from that src, so scale lines are expected before the move.
    const _tagKelnSize cropSize{r.crop.width, r.crop.height};
    return r.into ? r.src == r.base : r.src == cropSize;
}

// Reads lines one by one into the record.
class TraceReader {
public:
    // Reads into `into`, a record as made, of no line yet.
    TraceReader(const Request& request, const __tagKelnRect& in, CallTrace& into)
        : trace_(into),
          moveSeen_(request.conversion == Conversion::Crop && firstStepSkipped(request)) {
        trace_.method = request.conversion;
        // A refused cover scale writes no line, so its rejection has to come from the request and
        // rectangle.
        trace_.rejected = refusesSilently(request, in);
        // A check writes nothing; neither does any conversion of the all-zero rectangle
        // or a refused cover scale: nothing is left to read.
        trace_.complete =
            request.conversion == Conversion::Check || roikit::isNoRegion(in) || trace_.rejected;
    }

    void take(std::string_view message) {
        LibraryLine line;
        if (trace_.complete || !readLibraryLine(message, line)) {
            return;
        }
        // Only lines that parse are counted, so foreign messages do not shift rejectedBy.
        ++trace_.linesRead;
        const LineKind kind = line.form->kind;
        // Compared with the request's method first: a ScaleResult ends a Scale call, but inside a
        // crop chain it is only a step's result and falls to the default below.
        if (kind == resultKind(trace_.method)) {
            trace_.result = line.rectAt(0);
            trace_.complete = true;
            return;
        }
        switch (kind) {
            case LineKind::ZoomOrigin:
                trace_.origin = line.rectAt(0);
                trace_.request = zoomRequestOf(line);
                break;
            case LineKind::CropOrigin:
                trace_.origin = line.rectAt(0);
                break;
            case LineKind::CropRejected:
                trace_.rejected = true;
                // Zero-based among the lines read: a rejection read second gives linesRead 2 and
                // rejectedBy 1.
                trace_.rejectedBy = trace_.linesRead - 1;
                trace_.complete = true;
                break;
            case LineKind::CropParams:
                trace_.request = cropRequestOf(line);
                break;
            case LineKind::ScaleOrigin:
                if (trace_.method == Conversion::Scale) {
                    trace_.origin = line.rectAt(0);
                } else if (moveSeen_) {
                    trace_.moved = line.rectAt(0);
                }
                break;
            case LineKind::ScaleFit:
                if (trace_.method == Conversion::Scale) {
                    trace_.fit = fitOf(line);
                } else if (moveSeen_) {
                    trace_.lastFit = fitOf(line);
                } else {
                    // Held back until the move's line confirms that this fit was the first step's.
                    pendingFit_ = fitOf(line);
                }
                break;
            case LineKind::CropIntoBase:
            case LineKind::CropOutRegion:
                // The first step's line follows its cover scale's lines.
                trace_.afterFirst = line.rectAt(4);
                // Stays empty when the first step was skipped, since moveSeen_ then starts true
                // and any fit goes to lastFit.
                trace_.fit = std::move(pendingFit_);
                moveSeen_ = true;
                break;
            default:
                break;
        }
    }

private:
    CallTrace& trace_;
    bool moveSeen_;  // a crop chain's lines have passed its move
    std::optional<CoverFit> pendingFit_;
};

}  // namespace

bool refusesSilently(const Request& request, const __tagKelnRect& in) {
    return request.conversion == Conversion::Scale && !roikit::isNoRegion(in) &&
           !(roikit::isUsable(request.src) && roikit::isUsable(request.target));
}

// The reader sets only method, rejected and complete at the start, so a reused record would keep
// its old line count and stages.
void readTrace(const Request& request, const __tagKelnRect& in,
               const std::vector<std::string_view>& messages, CallTrace& into) {
    TraceReader reader(request, in, into);
    for (std::string_view message : messages) {
        reader.take(message);
    }
}

CallTrace readTrace(const Request& request, const __tagKelnRect& in,
                    const std::vector<std::string_view>& messages) {
    CallTrace trace;
    readTrace(request, in, messages, trace);
    return trace;
}

}  // namespace roicalc
