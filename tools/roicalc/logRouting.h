// Where the calculator's log lines go. Every line it writes is shown on stderr exactly as
// liblog's stderr logger writes it, except while a picture records a call's lines; and
// every call is watched for the error line with which the crop chain rejects its
// parameters.
#ifndef ROICALC_LOG_ROUTING_H
#define ROICALC_LOG_ROUTING_H

#include <string>
#include <vector>

namespace roicalc {

// Installs the routing as liblog's logger, with every priority let through: the camera
// log level alone decides which lines the calculator writes.
void routeCalculatorLog();

// Clears the error-line mark before a call; errorLineSeen() tells whether the call
// wrote the error line.
void watchForErrorLine();
bool errorLineSeen();

// The camera log level the calculator reads before each debug line.
void setCameraLogLevel(int level);
int cameraLogLevel();

// Runs fn with every debug line on, and returns the messages the calculator wrote
// meanwhile, without showing them.
template <class Fn>
std::vector<std::string> recordLines(Fn fn);

namespace detail {
void beginRecording();
std::vector<std::string> endRecording();
}  // namespace detail

template <class Fn>
std::vector<std::string> recordLines(Fn fn) {
    const int level = cameraLogLevel();
    setCameraLogLevel(2);
    detail::beginRecording();
    fn();
    setCameraLogLevel(level);
    return detail::endRecording();
}

}  // namespace roicalc

#endif  // ROICALC_LOG_ROUTING_H
