// The host stand-in for the camera log library: get_filename and the level it reads
// from KELN_CAMERA_LOG_LEVEL when it is loaded. Each ctest entry runs this program with
// its own environment and names the level it must see in ROI_EXPECTED_LOG_LEVEL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kelnCameraLog.h"

namespace {

TEST(QuelmLogStub, GetFilenameReturnsLastPathComponent) {
    EXPECT_STREQ(get_filename("/work/utils/roiCalculator/roiCalculator.cpp"), "roiCalculator.cpp");
    EXPECT_STREQ(get_filename("roiCalculator.cpp"), "roiCalculator.cpp");
    EXPECT_STREQ(get_filename("dir/"), "");
    EXPECT_STREQ(get_filename(""), "");
    EXPECT_STREQ(get_filename(nullptr), "");
}

TEST(QuelmLogStub, LevelComesFromTheEnvironmentAtLoad) {
    const char* expected = std::getenv("ROI_EXPECTED_LOG_LEVEL");
    ASSERT_NE(expected, nullptr) << "the ctest entry sets ROI_EXPECTED_LOG_LEVEL";
    EXPECT_EQ(gXURCtrlLogLevel, std::stoi(expected));
}

}  // namespace
