// Host stand-in for the device's camera log library, libkeln.quelm.log.so.
//
// It exports just what the calculator imports: the camera log level and get_filename.
// The level is read once, when the library is loaded, from the environment variable
// KELN_CAMERA_LOG_LEVEL (a decimal integer, sign allowed). Unset or unreadable, it
// stays at 3, which keeps debug lines off; 2 or less turns them on.
//
// Built freestanding (CAMERA_LOG_LINK_ONLY) it is only a link stub for the Android target:
// the same two symbols, no C library, no environment.
#ifndef CAMERA_LOG_LINK_ONLY
#include <stdlib.h>
#include <string.h>
#endif

#include "kelnCameraLog.h"

namespace {
constexpr int kDefaultLogLevel = 3;
}

int gXURCtrlLogLevel = kDefaultLogLevel;

// The path's last component: "src/utils/roiCalculator.cpp" gives "roiCalculator.cpp".
const char* get_filename(const char* path) {
    if (path == nullptr) {
        return "";
    }
#ifndef CAMERA_LOG_LINK_ONLY
    // The calculator asks for every line it writes: the C library's search.
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
#else
    const char* last = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            last = p + 1;
        }
    }
    return last;
#endif
}

#ifndef CAMERA_LOG_LINK_ONLY
namespace {

__attribute__((constructor)) void readLogLevelFromEnvironment() {
    const char* text = getenv("KELN_CAMERA_LOG_LEVEL");
    if (text == nullptr || *text == '\0') {
        return;
    }
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (*end != '\0' || value < -2147483647L - 1 || value > 2147483647L) {
        return;
    }
    __atomic_store_n(&gXURCtrlLogLevel, static_cast<int>(value), __ATOMIC_RELAXED);
}

}  // namespace
#endif  // CAMERA_LOG_LINK_ONLY
