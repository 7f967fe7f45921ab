#include "testCameraLog.h"

#include <atomic>
#include <mutex>

int gXURCtrlLogLevel = 3;

namespace test_camera_log {
namespace {
// get_filename may be called from several threads at once (the threads test).
std::atomic<int> calls{0};
std::mutex pathMutex;
std::string path;
std::function<void()> hook;
}  // namespace

int getFilenameCalls() {
    return calls.load();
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

}  // namespace test_camera_log

const char* get_filename(const char* p) {
    ++test_camera_log::calls;
    {
        std::lock_guard<std::mutex> lock(test_camera_log::pathMutex);
        test_camera_log::path = p;
    }
    if (test_camera_log::hook) {
        test_camera_log::hook();
    }
    return test_camera_log::kPrintedName;
}

// The test program defines the camera log library's symbols so that the calculator binds
// to them instead of the stand-in's; AddressSanitizer would report the pair as a one-
// definition violation.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() {
    return "detect_odr_violation=0";
}
#endif
#endif
