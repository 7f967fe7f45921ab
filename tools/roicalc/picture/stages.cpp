/*
 * Turns a request, its rectangle and the trace of the call into a Picture: the images the
 * rectangle passes through, with its place in each and the arithmetic that put it there. The
 * one-rectangle pictureOf picks a stage builder by conversion, then appends a stage per later step
 * in the trace. The many-rectangle form merges further pictures into that of the first accepted
 * rectangle, and markLogged compares a picture with one built from logged messages. Both match
 * stages by index, so an accepted call must keep its handed-in rectangle first and its result
 * last.
 */
#include "stages.h"

#include <cmath>
#include <cstdio>

#include "arithmetic.h"
#include "roiRect.h"

namespace roicalc {
namespace {

// %g keeps six significant digits and drops trailing zeros, so 2.0 reads "2" and 0.5 reads "0.5".
std::string floatText(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// The scaled source of a cover scale, laid over its target.
Box coverOf(const CoverFit& fit) {
    // In the target's coordinates. An 800x600 source at ratio 0.48 gives a 384x288 box, so over a
    // 384x216 target 72 rows fall outside and are the part cut.
    return {fit.xoffset, fit.yoffset, fit.src.width * fit.ratio, fit.src.height * fit.ratio};
}

std::string coverNote(const CoverFit& fit) {
    return "scaled source at " + fit.ratioText + ", cut shaded";
}

Stage asHandedIn(Stage s) {
    s.why = "handed in: " + roikit::toString(s.rect);
    return s;
}

// Leaves why, notes, cover and the rest at their defaults; the builders fill them in afterwards.
Stage stage(std::string title, _tagKelnSize size, const __tagKelnRect& rect, RectRole role) {
    Stage s;
    s.title = std::move(title);
    s.size = size;
    s.rect = rect;
    s.role = role;
    return s;
}

// A cover scale's fit laid over the stage it scaled into, noted there.
void coverStage(Stage& s, const std::optional<CoverFit>& fit) {
    // No fit means that the trace holds no such scaling, and the stage then stays without cover or
    // note.
    if (fit) {
        s.cover = coverOf(*fit);
        s.notes.push_back(coverNote(*fit));
    }
}

// A crop chain's stages in the order the rectangle passes them: the image it is handed in,
// the first scaling's, the move's and the last scaling's (into the crop: source, crop base,
// crop region, output; out of it: cropped image, crop region, crop base, full image).
std::vector<Stage> cropStages(const Request& req, const __tagKelnRect& in, const TracedCall& call) {
    const __tagKelnRect& out = methodResult(call);
    const _tagKelnSize cropSize{req.crop.width, req.crop.height};
    // The last scaling has nothing to do when the image after the move already has the output's
    // size: a 200x150 crop region written to a 200x150 output, for example.
    const bool lastSkipped = req.into ? cropSize == req.dst : req.base == req.dst;
    const CallTrace& trace = call.trace;
    // Without a rectangle logged after the first scaling, the one handed in is taken to have
    // passed unchanged; without one logged after the move, the method's result stands in for it.
    const __tagKelnRect afterFirst = trace.afterFirst.value_or(in);
    const __tagKelnRect moved = trace.moved.value_or(out);
    char shift[80];
    std::snprintf(shift, sizeof shift, "shift %s,%s", floatText(req.shift.x).c_str(),
                  floatText(req.shift.y).c_str());
    const std::string cropNote = "crop " + std::to_string(req.crop.x) + "," +
                                 std::to_string(req.crop.y) + " " + roikit::toString(cropSize);

    // How each stage's rectangle got there: the first scaling (or none), the move, the last
    // scaling (or the chain's own validity rule where the last scaling is skipped).
    const _tagKelnSize firstBound = req.into ? req.base : cropSize;
    const std::string firstWhy =
        trace.fit ? coverText(*trace.fit, false, in, afterFirst, firstBound)
                  : "no scaling: the " + std::string(req.into ? "source" : "cropped image") +
                        " is the " + (req.into ? "crop base" : "crop region") + "'s size";
    // With a last scaling skipped, the rectangle shown for the move has been through the chain's
    // own validity rule, so it is not passed as the move's exact result.
    const std::string movedWhy = moveText(req, trace, afterFirst, moved, !lastSkipped);
    // The order of the tests matters: a logged fit wins, then equal sizes explain the missing
    // scaling, and what remains is put down to an all-zero rectangle.
    const std::string lastWhy =
        trace.lastFit ? coverText(*trace.lastFit, false, moved, out, req.dst)
        : lastSkipped ? "no scaling: the " + std::string(req.into ? "crop region" : "crop base") +
                            " is the output's size"
                      : "the rectangle was all zero: no scaling";
    Stage base = stage("crop base", req.base, req.into ? afterFirst : moved, RectRole::Stage);
    base.crop = req.crop;
    base.shift = req.shift;
    base.notes = {cropNote, shift};
    Stage region = stage("crop region", cropSize, req.into ? moved : afterFirst, RectRole::Stage);
    // The first scaling's image, and the move's.
    Stage& first = req.into ? base : region;
    // References, so that what follows is written once for both directions: into the crop the base
    // comes before the region, out of it the region comes before the base.
    Stage& middle = req.into ? region : base;
    first.why = firstWhy;
    middle.why = movedWhy;
    coverStage(first, trace.fit);
    if (lastSkipped) {
        middle.notes.push_back("after the final clamp (no last scaling)");
    }
    Stage last = stage(req.into ? "output" : "full image", req.dst, out, RectRole::Result);
    last.why = lastWhy;
    coverStage(last, trace.lastFit);
    const Stage input =
        asHandedIn(stage(req.into ? "source" : "cropped image", req.src, in, RectRole::Input));
    // The list copies its stages, so every change through first and middle has to be made before
    // this line.
    return {input, first, middle, last};
}

std::vector<Stage> scaleStages(const Request& req, const __tagKelnRect& in,
                               const TracedCall& call) {
    const __tagKelnRect& out = methodResult(call);
    std::optional<Box> cover;
    std::string note;
    if (call.trace.fit) {
        cover = coverOf(*call.trace.fit);
        note = coverNote(*call.trace.fit);
    }
    Stage source = stage("source", req.src, req.reverse ? out : in,
                         req.reverse ? RectRole::Result : RectRole::Input);
    Stage target = stage("target", req.target, req.reverse ? in : out,
                         req.reverse ? RectRole::Input : RectRole::Result);
    // The fit maps source to target in both directions, and a reverse call undoes that same fit.
    // The cover therefore belongs on the target even when the target is the image handed in.
    target.cover = cover;
    if (cover) {
        target.notes.push_back(note);
    }
    // A reference to whichever stage holds the result; it must be filled in before the return
    // copies the stages.
    Stage& result = req.reverse ? source : target;
    result.why = call.trace.fit ? coverText(*call.trace.fit, req.reverse, in, out,
                                            req.reverse ? req.src : req.target)
                                : "the rectangle was all zero: left as it was";
    if (req.reverse) {
        return {asHandedIn(target), source};
    }
    return {asHandedIn(source), target};
}

std::vector<Stage> zoomStages(const Request& req, const __tagKelnRect& in,
                              const __tagKelnRect& out) {
    const std::string ratio = floatText(req.ratio);
    Stage image = stage("image", req.size, in, RectRole::Input);
    const double z = req.ratio;
    // A ratio that is zero, negative or not finite has no field of view to draw, and zero would
    // divide by zero; the stages are still built, without a view.
    if (std::isfinite(z) && z > 0) {
        // What the zoomed image shows of the original: W / z by H / z about the centre.
        const double w = req.size.width / z, h = req.size.height / z;
        // At 4000x3000 and ratio 2 the view is 2000x1500 with its corner at 1000,750.
        image.view = Box{(req.size.width - w) / 2, (req.size.height - h) / 2, w, h};
        char note[96];
        std::snprintf(note, sizeof note, "field of view at x%s: %.6g x %.6g", ratio.c_str(), w, h);
        image.notes.push_back(note);
    }
    Stage zoomed = stage("zoomed x" + ratio, req.size, out, RectRole::Result);
    zoomed.why = roikit::isNoRegion(in) ? "the rectangle was all zero: left as it was"
                                        : zoomText(req, in, out);
    return {asHandedIn(image), zoomed};
}

}  // namespace

Picture pictureOf(const Request& request, const __tagKelnRect& in, const TracedCall& call) {
    const __tagKelnRect& out = methodResult(call);
    Picture picture;
    picture.heading = methodName(request.conversion);
    picture.rejected = call.outcome.rejected;
    if (picture.rejected) {
        // A refused call has one stage, the image the rectangle was handed in on: for a reverse
        // scale that is the target, otherwise the source.
        const _tagKelnSize size = request.conversion == Conversion::Scale && request.reverse
                                      ? request.target
                                      : request.src;
        picture.stages = {
            stage(request.conversion == Conversion::Scale && request.reverse ? "target" : "source",
                  size, in, RectRole::Input)};
        picture.stages.front().why =
            "handed in: " + roikit::toString(in) + "; the calculator refused the call";
        return picture;
    }
    switch (request.conversion) {
        case Conversion::Check:
            picture.stages = {asHandedIn(stage("rectangle", request.size, in, RectRole::Input)),
                              stage("checked", request.size, out, RectRole::Result)};
            picture.stages.back().why = validityText(in, out, request.size);
            break;
        case Conversion::Zoom:
            picture.stages = zoomStages(request, in, out);
            break;
        case Conversion::Scale:
            picture.stages = scaleStages(request, in, call);
            break;
        case Conversion::Crop:
            picture.stages = cropStages(request, in, call);
            break;
    }
    // The steps the tool took after the method's: a stage each, the last the result.
    for (const StepAfter& step : call.trace.after) {
        // The former result becomes an intermediate stage, so that one stage alone, the last,
        // keeps the Result role.
        picture.stages.back().role = RectRole::Stage;
        Stage after = stage(step.title, step.image, step.out, RectRole::Result);
        after.why = validityText(step.in, step.out, step.image);
        picture.stages.push_back(after);
    }
    return picture;
}

Picture pictureOf(const Request& request, const std::vector<__tagKelnRect>& in,
                  const std::vector<TracedCall>& calls) {
    // Each rectangle is paired with its call by index, so lists of different lengths give an empty
    // picture.
    if (in.empty() || calls.size() != in.size()) {
        return Picture{};
    }
    // The first rectangle the calculator took gives the picture its stages; each other
    // one is drawn at every stage beside it, and a refused one where it was handed in.
    size_t first = 0;
    while (first < in.size() && calls[first].outcome.rejected) {
        ++first;
    }
    if (first == in.size()) {
        first = 0;  // all refused: the picture of the first
    }
    Picture picture = pictureOf(request, in[first], calls[first]);
    picture.rects = in.size();
    if (in.size() > 1) {
        for (Stage& stage : picture.stages) {
            // Numbers count from 1 in the order given. If rectangle 1 is refused and 2 accepted,
            // the stages carry number 2, and rectangle 1 is added to the first stage with number
            // 1.
            stage.number = static_cast<int>(first) + 1;
        }
    }
    for (size_t k = 0; k < in.size(); ++k) {
        if (k == first || picture.stages.empty()) {
            continue;
        }
        const int number = static_cast<int>(k) + 1;
        const Picture other = pictureOf(request, in[k], calls[k]);
        // The loop below uses one index for both pictures, so their stage counts must agree before
        // it runs.
        if (other.rejected || other.stages.size() != picture.stages.size()) {
            Stage& handedIn = picture.stages.front();
            handedIn.more.push_back(
                {number, in[k], true, "handed in: " + roikit::toString(in[k]) + "; refused"});
            continue;
        }
        for (size_t i = 0; i < picture.stages.size(); ++i) {
            picture.stages[i].more.push_back(
                {number, other.stages[i].rect, false, other.stages[i].why});
        }
    }
    return picture;
}

// Rebuilds the picture from the logged messages with the same builder, then records in each
// stage's logged field where the log puts the rectangle. A rejected or empty picture is left
// alone.
void markLogged(Picture& picture, const Request& request, const __tagKelnRect& in,
                const std::vector<std::string>& loggedMessages) {
    if (picture.rejected || picture.stages.empty()) {
        return;
    }
    TracedCall logged;
    logged.trace = readTrace(
        request, in, std::vector<std::string_view>(loggedMessages.begin(), loggedMessages.end()));
    // The result where the log holds the call's last line; else the stages it reaches.
    const bool ended = logged.trace.result.has_value();
    // A log cut off before its last line has no result; the picture's own fills the gap so that
    // the stages can be built, and the loop below then leaves the result stage unmarked.
    logged.outcome.result = ended ? *logged.trace.result : picture.stages.back().rect;
    logged.outcome.rejected = logged.trace.rejected;
    const Picture seen = pictureOf(request, in, logged);
    // A call the log shows as rejected yields a single stage, fewer than an accepted one, and so
    // marks nothing.
    if (seen.stages.size() != picture.stages.size()) {
        return;
    }
    for (size_t i = 0; i < seen.stages.size(); ++i) {
        Stage& stage = picture.stages[i];
        // The input is the same rectangle in both pictures, so comparing it would tell nothing.
        if (stage.role == RectRole::Input || (!ended && stage.role == RectRole::Result)) {
            continue;
        }
        // An intermediate stage is marked where the log differs, but the result is marked even
        // when equal, so a logged result can be told from a log that never reached one.
        if (seen.stages[i].rect != stage.rect || stage.role == RectRole::Result) {
            stage.logged = seen.stages[i].rect;
        }
    }
}

}  // namespace roicalc
