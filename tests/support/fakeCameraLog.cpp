/*
 * Defines the camera log level and get_filename for a test program, recording the call count and
 * last path and running an optional hook before returning a fixed name. The records have no lock,
 * so calls must not overlap.
 */
#include "fakeCameraLog.h"

int gXURCtrlLogLevel = 3;

namespace fake_camera_log {
namespace {
int calls = 0;
std::string path;
std::function<void()> hook;
}  // namespace

int getFilenameCalls() {
    return calls;
}
const std::string& lastPath() {
    return path;
}
void setGetFilenameHook(std::function<void()> h) {
    hook = std::move(h);
}
void setLevel(int level) {
    __atomic_store_n(&gXURCtrlLogLevel, level, __ATOMIC_RELAXED);
}
void reset(int level) {
    calls = 0;
    path.clear();
    hook = nullptr;
    setLevel(level);
}

}  // namespace fake_camera_log

const char* get_filename(const char* p) {
    ++fake_camera_log::calls;
    fake_camera_log::path = p;
    if (fake_camera_log::hook) {
        fake_camera_log::hook();
    }
    return fake_camera_log::kPrintedName;
}
