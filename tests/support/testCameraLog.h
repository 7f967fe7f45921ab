// The test program's own camera log library: it defines gXURCtrlLogLevel and
// get_filename itself, so the calculator binds to these definitions instead of the
// stand-in's, and a test can count get_filename calls and act inside them.
#ifndef ROI_TESTS_FAKE_CAMERA_LOG_H
#define ROI_TESTS_FAKE_CAMERA_LOG_H

#include <functional>
#include <string>

#include "kelnCameraLog.h"

namespace test_camera_log {

// What get_filename returns, so a test can tell it is printed as the line's first field.
inline constexpr const char* kPrintedName = "fake-name.cpp";

int getFilenameCalls();
const std::string& lastPath();
// Runs inside every get_filename call, before it returns.
void setGetFilenameHook(std::function<void()> hook);
void reset(int level);
void setLevel(int level);

}  // namespace test_camera_log

#endif  // ROI_TESTS_FAKE_CAMERA_LOG_H
