// A working stand-in for the parts of Android's liblog that this project uses, where no
// liblog exists (WebAssembly): __android_log_print and __android_log_write, the logger
// hook and its data, the minimum priority, and a stderr logger that writes as the host
// liblog does ("TAG P MM-DD HH:MM:SS PID TID message").
#include <android/log.h>

#include <stdarg.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {

int gMinimum = ANDROID_LOG_INFO;  // liblog's default: debug lines are dropped
__android_logger_function gLogger = __android_log_stderr_logger;

char priorityChar(int priority) {
    static const char kChars[] = "??VDIWEFS";
    return priority >= 0 && priority < 9 ? kChars[priority] : '?';
}

}  // namespace

extern "C" {

void __android_log_set_logger(__android_logger_function logger) {
    gLogger = logger != nullptr ? logger : __android_log_stderr_logger;
}

void __android_log_stderr_logger(const struct __android_logger_data* data, const char* message) {
    char when[32] = "";
    const time_t now = time(nullptr);
    struct tm tm;
    if (localtime_r(&now, &tm) != nullptr) {
        strftime(when, sizeof when, "%m-%d %H:%M:%S", &tm);
    }
    const int pid = getpid();
    fprintf(stderr, "%s %c %s %5d %5d %s\n", data->tag != nullptr ? data->tag : "",
            priorityChar(data->priority), when, pid, pid, message != nullptr ? message : "");
}

int32_t __android_log_set_minimum_priority(int32_t priority) {
    const int32_t old = gMinimum;
    gMinimum = priority;
    return old;
}

int32_t __android_log_get_minimum_priority() {
    return gMinimum;
}

int __android_log_is_loggable(int prio, const char*, int default_prio) {
    const int minimum = gMinimum != ANDROID_LOG_DEFAULT ? gMinimum : default_prio;
    return prio >= minimum;
}

void __android_log_write_logger_data(struct __android_logger_data* data, const char* message) {
    if (data->priority >= gMinimum) {
        gLogger(data, message);
    }
}

int __android_log_write(int prio, const char* tag, const char* text) {
    __android_logger_data data{sizeof data, LOG_ID_MAIN, prio, tag, nullptr, 0};
    __android_log_write_logger_data(&data, text);
    return 1;
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    if (prio < gMinimum) {
        return 0;
    }
    char buffer[1024];  // liblog's own limit for one formatted message
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return __android_log_write(prio, tag, buffer);
}

}  // extern "C"
