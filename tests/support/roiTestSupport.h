// Shared pieces of the calculator's tests: a fixture that captures every line the
// calculator hands to liblog (rectangles compare and print through the toolkit).
#ifndef ROI_TESTS_SUPPORT_H
#define ROI_TESTS_SUPPORT_H

#include <android/log.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "caseName.h"
#include "roiCalculator.h"
#include "roiRect.h"
#include "testCameraLog.h"

using roikit::kNoRegion;

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

// Captures the calculator's log lines through liblog's logger hook, with liblog's own
// priority filter opened all the way, so that what is captured is exactly what the
// calculator decided to write. Starts at camera log level 3 (debug lines off).
class LogCaptureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static const std::vector<LogLine>& lines();
    static void clearLines();
    static void setLevel(int level) { test_camera_log::setLevel(level); }
};

// Checks one captured line: priority, tag, and the full text
// "<printed name>:<line> <method>() [PMXRoiCalculator]: <body>".
::testing::AssertionResult isLine(const LogLine& line, int priority, const std::string& method,
                                  const std::string& body);

#endif  // ROI_TESTS_SUPPORT_H
