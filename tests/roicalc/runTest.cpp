// One run's status, decided in one place: the weightiest outcome noted wins (trouble, then
// differences, rejections, nothing to check), and a failed write is trouble said once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"
#include "tableTest.h"

namespace {

using roicalc::ExitStatus;

struct Row {
    std::string name;
    std::vector<ExitStatus> noted;
    int status;
};

ROI_TABLE_TEST(RunStatusTest, Row);

TEST_P(RunStatusTest, TheWeightiestOutcomeWins) {
    std::string written;
    roicalc::Run run(&written);
    for (ExitStatus s : GetParam().noted) {
        run.note(s);
    }
    EXPECT_EQ(run.finish(), GetParam().status);
}

using namespace roicalc;
// Where three statuses are noted the weightiest stands in the middle, so a run that kept the first
// or the last one noted would fail these rows.
INSTANTIATE_TEST_SUITE_P(
    Table, RunStatusTest,
    testing::Values(
        Row{"NothingNoted", {}, kDone}, Row{"Done", {kDone, kDone}, kDone},
        Row{"RejectedOverNothing", {kNothing, kRejected, kNothing}, kRejected},
        Row{"DifferencesOverRejected", {kRejected, kDifferences, kRejected}, kDifferences},
        Row{"TroubleOverEverything", {kDifferences, kTrouble, kRejected}, kTrouble},
        Row{"NothingAlone", {kNothing}, kNothing}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(Run, TroubleKeepsWhatWasWrittenBeforeIt) {
    std::string written;
    roicalc::Run run(&written);
    run.out().append("1 2 3 4\n");
    testing::internal::CaptureStderr();
    run.trouble("stdin:2: expected l,t,r,b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "roicalc: stdin:2: expected l,t,r,b\n");
    // Looked at before finish: trouble itself has to push out the text still held, so that results
    // already produced are not lost.
    EXPECT_EQ(written, "1 2 3 4\n");
    EXPECT_EQ(run.finish(), kTrouble);
}

TEST(Run, AFailedWriteIsTroubleSaidOnce) {
    // On Linux this device refuses each write with ENOSPC, which makes the failure certain without
    // filling a disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    roicalc::Run run(full);
    // Noted first, so that the failed write has to outweigh an outcome already held.
    run.note(kRejected);
    run.out().append("1 2 3 4\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run.flush());
    EXPECT_FALSE(run.writing());
    run.trouble("not said: the write failure is the trouble");
    EXPECT_EQ(run.finish(), kTrouble);
    // The capture runs from before flush until after finish, so a second message from flush,
    // trouble or finish would show up here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "roicalc: cannot write stdout: No space left on device\n");
    ::close(full);
}

}  // namespace
