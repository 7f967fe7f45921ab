// One log entry as a device's logcat writes it, by liblog's own formatter
// (android_log_formatLogLine): the fixtures of the log readers are made with it.
//
//   logcatLine({"threadtime", "uid"}, {ANDROID_LOG_DEBUG, 4767, 4790, tag, message})
#ifndef ROI_TESTS_LOGCAT_FORMAT_H
#define ROI_TESTS_LOGCAT_FORMAT_H

#include <android/log.h>
#include <log/logprint.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

struct LogcatEntry {
    int priority;
    int pid, tid;
    std::string tag, message;
};

// The entry at the time given (UTC), from uid 1047, in the format and modifiers named (as
// logcat -v takes them).
inline std::string logcatLine(const std::vector<std::string>& formats, const LogcatEntry& e,
                              time_t seconds = 1766300000, long nanoseconds = 123456789) {
    AndroidLogFormat* f = android_log_format_new();
    for (const std::string& name : formats) {
        android_log_setPrintFormat(f, android_log_formatFromString(name.c_str()));
    }
    AndroidLogEntry entry{};
    entry.tv_sec = seconds;
    entry.tv_nsec = nanoseconds;
    entry.priority = static_cast<android_LogPriority>(e.priority);
    entry.uid = 1047;
    entry.pid = e.pid;
    entry.tid = e.tid;
    entry.tag = e.tag.c_str();
    entry.tagLen = e.tag.size();
    entry.message = e.message.c_str();
    entry.messageLen = e.message.size();
    char buffer[2048];
    size_t length = 0;
    char* text = android_log_formatLogLine(f, buffer, sizeof buffer, &entry, &length);
    std::string out = text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr && text != buffer) {
        std::free(text);
    }
    android_log_format_free(f);
    return out;
}

#endif  // ROI_TESTS_LOGCAT_FORMAT_H
