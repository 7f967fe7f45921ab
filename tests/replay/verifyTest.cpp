// The verifier on call values, without a log: a call made of this build's own lines
// (edited where a row says, as a faulty build would have written them), handed to judge
// with how it ended. Each row checks the verdict, the first line that differs and the
// request found.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calculatorCall.h"
#include "call.h"
#include "libraryLines.h"
#include "requests.h"
#include "tableTest.h"
#include "verify.h"

namespace {

using roicalc::Call;
using roicalc::CallEnd;
using roicalc::Conversion;
using roicalc::Request;
using roicalc::Status;

Request zoom(float ratio) {
    return roitest::zoomRequest(ratio, {4000, 3000});
}

Request scale(bool reverse) {
    return roitest::scaleRequest({800, 600}, {384, 216}, reverse);
}

Request crop(bool into, KPOINTF shift) {
    return roitest::cropRequest(into ? _tagKelnSize{800, 600} : _tagKelnSize{384, 216},
                                into ? _tagKelnSize{384, 216} : _tagKelnSize{800, 600},
                                {100, 75, 200, 150}, {400, 300}, into, shift);
}

// A call as the assembler would hand it over: this build's lines, read for their kinds
// and the crop chain's direction, on one thread (or on none).
Call callOf(const Request& request, const __tagKelnRect& rect, bool threadIds) {
    Call call;
    call.method = request.conversion;
    call.pid = 4767;
    call.tid = threadIds ? 4790 : -1;
    for (const roicalc::WrittenLine& line : roicalc::traceCall(request, rect).written) {
        roicalc::LibraryLine read;
        EXPECT_TRUE(roicalc::readLibraryLine(line.message, read)) << line.message;
        call.messages.push_back(line.message);
        call.kinds.push_back(read.form->kind);
        call.lineNumbers.push_back(call.messages.size());
        switch (read.form->kind) {
            case roicalc::LineKind::CropIntoBase:
            case roicalc::LineKind::CropIntoDst:
                call.direction = roicalc::Direction::Into;
                break;
            case roicalc::LineKind::CropOutRegion:
            case roicalc::LineKind::CropOutDst:
                call.direction = roicalc::Direction::Out;
                break;
            default:
                break;
        }
    }
    return call;
}

// Line `index` of the call with `from` replaced by `to`, as another build wrote it.
std::function<void(Call&)> edit(size_t index, std::string from, std::string to) {
    return [=](Call& call) {
        std::string& message = call.messages.at(index);
        const size_t at = message.find(from);
        ASSERT_NE(at, std::string::npos) << message;
        message.replace(at, from.size(), to);
    };
}

// The call with `count` lines from `index` on lost, as a log that dropped them holds it.
std::function<void(Call&)> drop(size_t index, size_t count) {
    return [=](Call& call) {
        ASSERT_LE(index + count, call.messages.size());
        const auto from = [&](auto& lines) { return lines.begin() + static_cast<long>(index); };
        call.messages.erase(from(call.messages), from(call.messages) + static_cast<long>(count));
        call.kinds.erase(from(call.kinds), from(call.kinds) + static_cast<long>(count));
        call.lineNumbers.erase(from(call.lineNumbers),
                               from(call.lineNumbers) + static_cast<long>(count));
    };
}

// Two changes, one after the other.
std::function<void(Call&)> both(std::function<void(Call&)> first,
                                std::function<void(Call&)> second) {
    return [=](Call& call) {
        first(call);
        second(call);
    };
}

struct Row {
    std::string name;
    Request request;
    __tagKelnRect rect;
    std::function<void(Call&)> change;  // none: the lines as this build writes them
    bool threadIds;
    CallEnd end;
    Status status;
    size_t difference;  // the first line that differs, for an inconsistent call
    std::string found;  // the request found, as a command line; empty for none
};

constexpr __tagKelnRect kFace{300, 200, 499, 399};
constexpr CallEnd kWhole{true, false, false, false};
constexpr CallEnd kFormsChanged{true, false, true, false};
constexpr CallEnd kOverlapped{true, false, false, true};
constexpr CallEnd kCut{false, false, false, false};
constexpr CallEnd kCutOverlapped{false, false, false, true};
constexpr CallEnd kRefused{true, true, false, false};

const std::string kFaceCrop =
    "roicalc crop 300,200,499,399 --src 800x600 --dst 384x216 --crop 100,75,200,150 --base "
    "400x300 --shift 0,0";
const std::string kScale = "roicalc scale 100,100,300,300 --src 800x600 --target 384x216";

const Row kRows[] = {
    {"Zoom",
     zoom(1.7f),
     {1000, 800, 3000, 2200},
     nullptr,
     true,
     kWhole,
     Status::Consistent,
     0,
     "roicalc zoom 1000,800,3000,2200 --size 4000x3000 --ratio 1.7"},
    {"ScaleForward",
     scale(false),
     {100, 100, 300, 300},
     nullptr,
     true,
     kWhole,
     Status::Consistent,
     0,
     kScale},
    // The direction is not logged: the reverse call is found by trying it.
    {"ScaleInReverse",
     scale(true),
     {100, 100, 300, 300},
     nullptr,
     true,
     kWhole,
     Status::Consistent,
     0,
     kScale + " --reverse"},
    {"CropChain", crop(true, {0.0f, 0.0f}), kFace, nullptr, true, kWhole, Status::Consistent, 0,
     kFaceCrop},
    {"CropOutWithShift",
     crop(false, {0.25f, -0.5f}),
     {96, 12, 288, 204},
     nullptr,
     true,
     kWhole,
     Status::Consistent,
     0,
     "roicalc crop 96,12,288,204 --src 384x216 --dst 800x600 --crop 100,75,200,150 --base "
     "400x300 --out --shift 0.25,-0.5"},
    {"ScaleResultOffByOne",
     scale(false),
     {100, 100, 300, 300},
     edit(2, "[48 12 144 108]", "[48 12 144 109]"),
     true,
     kWhole,
     Status::Inconsistent,
     2,
     kScale},
    {"ScaleOffsetsOfAnotherRounding",
     scale(false),
     {100, 100, 300, 300},
     edit(1, "yoffeset -36.000000", "yoffeset -36.000004"),
     true,
     kWhole,
     Status::Inconsistent,
     1,
     kScale},
    // The move into the crop region, printed as the last step's scale is handed it.
    {"CropMovedOffByOne", crop(true, {0.0f, 0.0f}), kFace, edit(6, "[50 25", "[51 25"), true,
     kWhole, Status::Inconsistent, 6, kFaceCrop},
    {"CropResultOnly", crop(true, {0.0f, 0.0f}), kFace, edit(10, "[96 12", "[96 13"), true, kWhole,
     Status::Inconsistent, 10, kFaceCrop},
    {"InconsistentWhereTheFormChanged",
     scale(false),
     {100, 100, 300, 300},
     edit(2, "[48 12 144 108]", "[48 12 144 109]"),
     true,
     kFormsChanged,
     Status::Ambiguous,
     2,
     kScale},
    {"InconsistentWithoutThreadIdsAfterOverlap",
     scale(false),
     {100, 100, 300, 300},
     edit(2, "[48 12 144 108]", "[48 12 144 109]"),
     false,
     kOverlapped,
     Status::Ambiguous,
     2,
     kScale},
    // A thread id makes the call's lines its own, whatever else was cut short.
    {"InconsistentWithThreadIdsAfterOverlap",
     scale(false),
     {100, 100, 300, 300},
     edit(2, "[48 12 144 108]", "[48 12 144 109]"),
     true,
     kOverlapped,
     Status::Inconsistent,
     2,
     kScale},
    {"InconsistentWithoutThreadIdsAlone",
     scale(false),
     {100, 100, 300, 300},
     edit(2, "[48 12 144 108]", "[48 12 144 109]"),
     false,
     kWhole,
     Status::Inconsistent,
     2,
     kScale},
    {"CutShort", crop(true, {0.0f, 0.0f}), kFace, nullptr, true, kCut, Status::Incomplete, 0, ""},
    // Cut short, and a line it holds is none this build writes there: judged on what it
    // holds.
    {"CutShortAndAHeldLineDiffers", crop(true, {0.0f, 0.0f}), kFace,
     edit(5, "rect:[150 100", "rect:[150 101"), true, kCut, Status::Inconsistent, 5, kFaceCrop},
    {"CutShortWithoutThreadIdsAfterOverlap", crop(true, {0.0f, 0.0f}), kFace,
     edit(5, "rect:[150 100", "rect:[150 101"), false, kCutOverlapped, Status::Ambiguous, 5,
     kFaceCrop},
    // The last step's cover-scale block lost, the step line and the result after it the
    // call's own: a loss, not a fault.
    {"LostNestedBlock", crop(true, {0.0f, 0.0f}), kFace, drop(6, 3), true, kWhole,
     Status::Incomplete, 0, kFaceCrop},
    {"LostParameterLine", crop(true, {0.0f, 0.0f}), kFace, drop(1, 1), true, kWhole,
     Status::Incomplete, 0, ""},
    // The block lost and the result computed otherwise: what is there differs.
    {"LostBlockAndResultDiffers", crop(true, {0.0f, 0.0f}), kFace,
     both(drop(6, 3), edit(7, "[96 12", "[96 13")), true, kWhole, Status::Inconsistent, 6,
     kFaceCrop},
    {"Refused",
     crop(true, {0.0f, 0.0f}),
     {-10, 5, 0, 20},
     nullptr,
     true,
     kRefused,
     Status::Rejected,
     0,
     ""},
    // A ratio printed as no float prints it: nothing to run.
    {"RatioNoFloatPrints",
     zoom(1.7f),
     {1000, 800, 3000, 2200},
     edit(0, "zoomratio 1.700000", "zoomratio 1.7000000"),
     true,
     kWhole,
     Status::Incomplete,
     0,
     ""},
};

ROI_TABLE_TEST(VerifyTest, Row);

TEST_P(VerifyTest, JudgesTheCall) {
    const Row& row = GetParam();
    Call call = callOf(row.request, row.rect, row.threadIds);
    if (row.change) {
        row.change(call);
    }
    const roicalc::Verdict v = roicalc::judge(call, row.end);
    EXPECT_EQ(roicalc::statusName(v.status), std::string(roicalc::statusName(row.status)));
    EXPECT_EQ(v.request ? v.request->commandLine(v.rect) : "", row.found);
    if (row.status == Status::Inconsistent || row.status == Status::Ambiguous) {
        EXPECT_EQ(v.difference, row.difference);
        ASSERT_LT(v.difference, v.expected.size());
        EXPECT_NE(v.expected[v.difference], call.messages[v.difference]);
    }
    // Why a call is ambiguous, or where an incomplete one was cut, is said; so is that an
    // inconsistent one is held only in part.
    const bool explained = row.status == Status::Ambiguous || row.status == Status::Incomplete ||
                           (row.status == Status::Inconsistent && !row.end.complete);
    EXPECT_EQ(v.reason.empty(), !explained) << v.reason;
}

INSTANTIATE_TEST_SUITE_P(Table, VerifyTest, testing::ValuesIn(kRows), CaseName());

}  // namespace
