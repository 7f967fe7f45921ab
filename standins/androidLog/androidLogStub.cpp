// Link stub of Android's liblog.so for the freestanding Android-target build: it exports
// __android_log_print, as the NDK's stub does, so that the calculator links against the
// name it finds on the device. It is never loaded: on a device the platform's liblog is.
#include <android/log.h>

int __android_log_print(int, const char*, const char*, ...) {
    return 0;
}
