/*
 * Collects the lines that reach liblog in one list and checks them against an expected text. SetUp
 * empties the list and resets the log level before installing the logger, so each test starts with
 * no lines.
 */
#include "roiTestSupport.h"

#include <android/log.h>

#include <cctype>

namespace {
std::vector<LogLine> captured;

void captureLine(const __android_logger_data* data, const char* message) {
    // A null tag or message is stored as an empty string, since a std::string must not be built
    // from a null pointer.
    captured.push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
}
}  // namespace

void LogCaptureTest::SetUp() {
    captured.clear();
    test_camera_log::reset(3);
    __android_log_set_logger(captureLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

void LogCaptureTest::TearDown() {
    test_camera_log::reset(3);
}

const std::vector<LogLine>& LogCaptureTest::lines() {
    return captured;
}
void LogCaptureTest::clearLines() {
    captured.clear();
}

::testing::AssertionResult isLine(const LogLine& line, int priority, const std::string& method,
                                  const std::string& body) {
    if (line.priority != priority) {
        return ::testing::AssertionFailure()
               << "priority " << line.priority << ", expected " << priority << ": " << line.message;
    }
    if (line.tag != "_K_PMXRoiCalculator") {
        return ::testing::AssertionFailure() << "tag \"" << line.tag << "\"";
    }
    const std::string head = std::string(test_camera_log::kPrintedName) + ":";
    const std::string tail = " " + method + "() [PMXRoiCalculator]: " + body;
    const std::string& text = line.message;
    // The source line number may be any run of digits, so edits to the calculator do not break the
    // expectations.
    size_t digits = 0;
    if (text.compare(0, head.size(), head) == 0) {
        while (head.size() + digits < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[head.size() + digits]))) {
            ++digits;
        }
    }
    // No digits means a wrong head or a missing line number. Testing that first also keeps substr
    // from starting past the end of a short text.
    if (digits == 0 || text.substr(head.size() + digits) != tail) {
        return ::testing::AssertionFailure()
               << "line \"" << text << "\"\nexpected \"" << head << "<line>" << tail << "\"";
    }
    return ::testing::AssertionSuccess();
}
