/*
 * Turns a traced call into the list of images a picture is drawn from, each with its rectangle and
 * its role. The call's lines are walked in order, because what a scaling line means depends on
 * whether the crop step came before it; a rectangle that no line gives keeps a default taken from
 * the input or the result. Stages run from input to result, and later steps rely on that order.
 * For several rectangles the first call supplies the picture and the others add their rectangles
 * to it. A log is compared by building a second picture from its messages along the same path.
 */
#include "stages.h"

#include <cmath>
#include <cstdio>

#include "libraryLines.h"
#include "roiRect.h"

namespace roicalc {
namespace {

// Six significant digits at most, so the buffer holds the longest float: -1.17549e-38 takes 12
// characters.
std::string floatText(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// The scaled source of a cover scale, laid over its target: from the fit line.
Box coverOf(const LibraryLine& fit) {
    const double xoffset = printedValue(fit.floats[0]);
    const double yoffset = printedValue(fit.floats[1]);
    const double ratio = printedValue(fit.floats[2]);
    // The line's sizes are those of the source before scaling. A 400 x 300 source at ratio 1.5
    // with offsets -50 and 0 gives a box at -50, 0 of 600 x 450.
    return {xoffset, yoffset, fit.ints[0] * ratio, fit.ints[1] * ratio};
}

// Takes the ratio as the line prints it, without a round trip through a number, so the note shows
// the same digits as the line.
std::string coverNote(const LibraryLine& fit) {
    return "scaled source at " + std::string(fit.floats[2]) + ", cut shaded";
}

Stage stage(std::string title, _tagKelnSize size, const __tagKelnRect& rect, RectRole role) {
    Stage s;
    s.title = std::move(title);
    s.size = size;
    s.rect = rect;
    s.role = role;
    return s;
}

// Follows the rectangle through a scaling, a move and another scaling. With into set, the source
// is scaled to the base, moved into the crop region and scaled to dst; otherwise the cropped image
// is scaled to the crop size, moved out into the base and scaled to dst.
std::vector<Stage> cropStages(const Request& req, const __tagKelnRect& in, const TracedCall& call) {
    const __tagKelnRect& out = call.outcome.result;
    const _tagKelnSize cropSize{req.crop.width, req.crop.height};
    const LineKind firstStep = req.into ? LineKind::CropIntoBase : LineKind::CropOutRegion;
    // A scaling between equal sizes counts as skipped. Going into a crop with src 4000 x 3000,
    // base 2000 x 1500 and both crop and dst 500 x 500, the first scaling takes place and the last
    // one is skipped.
    const bool firstSkipped = req.into ? req.src == req.base : req.src == cropSize;
    const bool lastSkipped = req.into ? cropSize == req.dst : req.base == req.dst;

    // After the first scaling, the rectangle is on that step's line; after the move, it
    // is the origin line of the cover-scale call that follows the move. Each cover-scale
    // call's fit line tells how its source lies over its target.
    __tagKelnRect afterFirst = in;
    // Stays the final result when no origin line follows the move.
    __tagKelnRect moved = out;
    std::optional<Box> firstCover, lastCover;
    std::string firstCoverNote, lastCoverNote;
    const LibraryLine* fit = nullptr;
    // With the first scaling skipped, a fit line can only belong to the last one, so the search
    // starts as if the move had been seen.
    bool moveSeen = firstSkipped;
    for (const LibraryLine& line : call.lines) {
        const LineKind kind = line.form->kind;
        if (kind == LineKind::ScaleFit) {
            fit = &line;
            if (moveSeen) {
                lastCover = coverOf(line);
                lastCoverNote = coverNote(line);
            }
        } else if (kind == firstStep) {
            afterFirst = line.rectAt(4);
            // Only a fit line read before this step can describe the first scaling. If none came,
            // the pointer is still null and the first cover stays unset.
            if (fit != nullptr) {
                firstCover = coverOf(*fit);
                firstCoverNote = coverNote(*fit);
            }
            moveSeen = true;
        } else if (moveSeen && kind == LineKind::ScaleOrigin) {
            moved = line.rectAt(0);
        }
    }
    char shift[80];
    std::snprintf(shift, sizeof shift, "shift %s,%s", floatText(req.shift.x).c_str(),
                  floatText(req.shift.y).c_str());
    const std::string cropNote = "crop " + std::to_string(req.crop.x) + "," +
                                 std::to_string(req.crop.y) + " " + roikit::toString(cropSize);
    const std::string movedNote = lastSkipped ? "after the final clamp (no last scaling)" : "";

    // The same two rectangles change places with the direction: going into the crop, the base
    // holds the one from before the move; coming out, it holds the one after.
    Stage base = stage("crop base", req.base, req.into ? afterFirst : moved, RectRole::Stage);
    base.crop = req.crop;
    base.shift = req.shift;
    base.notes = {cropNote, shift};
    Stage region = stage("crop region", cropSize, req.into ? moved : afterFirst, RectRole::Stage);
    if (req.into) {
        // A cover belongs to the image that was scaled to: here the base for the first scaling and
        // the output for the last.
        base.cover = firstCover;
        if (firstCover) {
            base.notes.push_back(firstCoverNote);
        }
        if (!movedNote.empty()) {
            region.notes.push_back(movedNote);
        }
        Stage output = stage("output", req.dst, out, RectRole::Result);
        output.cover = lastCover;
        if (lastCover) {
            output.notes.push_back(lastCoverNote);
        }
        return {stage("source", req.src, in, RectRole::Input), base, region, output};
    }
    region.cover = firstCover;
    if (firstCover) {
        region.notes.push_back(firstCoverNote);
    }
    if (!movedNote.empty()) {
        base.notes.push_back(movedNote);
    }
    Stage full = stage("full image", req.dst, out, RectRole::Result);
    full.cover = lastCover;
    if (lastCover) {
        full.notes.push_back(lastCoverNote);
    }
    return {stage("cropped image", req.src, in, RectRole::Input), region, base, full};
}

std::vector<Stage> scaleStages(const Request& req, const __tagKelnRect& in,
                               const TracedCall& call) {
    const __tagKelnRect& out = call.outcome.result;
    std::optional<Box> cover;
    std::string note;
    for (const LibraryLine& line : call.lines) {
        if (line.form->kind == LineKind::ScaleFit) {
            cover = coverOf(line);
            note = coverNote(line);
        }
    }
    // The fit line lays the source over the target whichever way the rectangle travels, so the
    // cover goes on the target even in reverse; only the roles and the order are swapped.
    Stage source = stage("source", req.src, req.reverse ? out : in,
                         req.reverse ? RectRole::Result : RectRole::Input);
    Stage target = stage("target", req.target, req.reverse ? in : out,
                         req.reverse ? RectRole::Input : RectRole::Result);
    target.cover = cover;
    if (cover) {
        target.notes.push_back(note);
    }
    if (req.reverse) {
        return {target, source};
    }
    return {source, target};
}

std::vector<Stage> zoomStages(const Request& req, const __tagKelnRect& in,
                              const __tagKelnRect& out) {
    const std::string ratio = floatText(req.ratio);
    Stage image = stage("image", req.size, in, RectRole::Input);
    const double z = req.ratio;
    // A ratio that is zero, negative or not finite has no field of view to draw, so the image then
    // goes without one.
    if (std::isfinite(z) && z > 0) {
        // What the zoomed image shows of the original: W / z by H / z about the centre.
        const double w = req.size.width / z, h = req.size.height / z;
        // At ratio 2, a 1000 x 800 image shows 500 x 400 from 250, 200. Below 1 the view outgrows
        // the image: at 0.5 it is 2000 x 1600 from -500, -400.
        image.view = Box{(req.size.width - w) / 2, (req.size.height - h) / 2, w, h};
        char note[96];
        std::snprintf(note, sizeof note, "field of view at x%s: %.6g x %.6g", ratio.c_str(), w, h);
        image.notes.push_back(note);
    }
    return {image, stage("zoomed x" + ratio, req.size, out, RectRole::Result)};
}

}  // namespace

Picture pictureOf(const Request& request, const __tagKelnRect& in, const TracedCall& call) {
    const __tagKelnRect& out = call.outcome.result;
    Picture picture;
    picture.heading = methodName(request.conversion);
    picture.rejected = call.outcome.rejected;
    if (picture.rejected) {
        // In a reversed scale the input rectangle lies on the target, so that is the image shown
        // with it.
        const _tagKelnSize size = request.conversion == Conversion::Scale && request.reverse
                                      ? request.target
                                      : request.src;
        picture.stages = {
            stage(request.conversion == Conversion::Scale && request.reverse ? "target" : "source",
                  size, in, RectRole::Input)};
        return picture;
    }
    switch (request.conversion) {
        case Conversion::Check:
            picture.stages = {stage("rectangle", request.size, in, RectRole::Input),
                              stage("checked", request.size, out, RectRole::Result)};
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
    return picture;
}

// Needs one call for each rectangle, in the same order; an empty list or a mismatch gives an empty
// picture. Sizes, covers and notes come from the first call.
Picture pictureOf(const Request& request, const std::vector<__tagKelnRect>& in,
                  const std::vector<TracedCall>& calls) {
    if (in.empty() || calls.size() != in.size()) {
        return Picture{};
    }
    Picture picture = pictureOf(request, in[0], calls[0]);
    for (size_t k = 1; k < in.size(); ++k) {
        const Picture other = pictureOf(request, in[k], calls[k]);
        // Equal stage counts keep the index loop below inside both lists. A rectangle passed over
        // here adds nothing to more, so a position in more need not match the rectangle's number.
        if (other.rejected || other.stages.size() != picture.stages.size()) {
            if (!picture.stages.empty()) {
                picture.stages.front().notes.push_back("rect " + std::to_string(k + 1) +
                                                       ": rejected, left as it was");
            }
            continue;
        }
        for (size_t i = 0; i < picture.stages.size(); ++i) {
            picture.stages[i].more.push_back(other.stages[i].rect);
        }
    }
    return picture;
}

// Sets logged on the stages the log gives a rectangle for. A rejected or empty picture is left
// untouched.
void markLogged(Picture& picture, const Request& request, const __tagKelnRect& in,
                const std::vector<std::string>& loggedMessages) {
    if (picture.rejected || picture.stages.empty()) {
        return;
    }
    TracedCall logged;
    for (const std::string& message : loggedMessages) {
        WrittenLine line;
        line.message = message;
        logged.written.push_back(std::move(line));
    }
    // Reading starts only once all messages are stored: growing the vector later could move the
    // strings, and a line that refers into its message would be left dangling. Messages that
    // cannot be read as library lines are dropped.
    for (const WrittenLine& line : logged.written) {
        LibraryLine read;
        if (readLibraryLine(line.message, read)) {
            logged.lines.push_back(read);
        }
    }
    // The result where the log holds the call's last line; else the stages it reaches.
    const LibraryLine* last = logged.lines.empty() ? nullptr : &logged.lines.back();
    const bool ended = last != nullptr && (last->form->kind == LineKind::ZoomResult ||
                                           last->form->kind == LineKind::ScaleResult ||
                                           last->form->kind == LineKind::CropResult);
    // Without a closing line the traced result fills the place, so that a picture can still be
    // built; the loop below then leaves the result stage unmarked.
    logged.outcome.result = ended ? last->rectAt(0) : picture.stages.back().rect;
    const Picture seen = pictureOf(request, in, logged);
    if (seen.stages.size() != picture.stages.size()) {
        return;
    }
    for (size_t i = 0; i < seen.stages.size(); ++i) {
        Stage& stage = picture.stages[i];
        if (stage.role == RectRole::Input || (!ended && stage.role == RectRole::Result)) {
            continue;
        }
        // An intermediate stage is marked only where the log differs, but the result is marked
        // even when equal, so that agreement shows as well.
        if (seen.stages[i].rect != stage.rect || stage.role == RectRole::Result) {
            stage.logged = seen.stages[i].rect;
        }
    }
}

}  // namespace roicalc
