// The time a logcat line's stamp shows, in whatever form the line is (a date and time of
// day, or seconds of an epoch's or a monotonic clock's), for telling a clock that jumps
// back. No state.
#ifndef ROICALC_LOG_STAMP_H
#define ROICALC_LOG_STAMP_H

#include <string_view>

namespace roicalc {

// The time of a line's stamp in seconds, for a clock that jumps back; false where the
// stamp holds none that can be read. Times of one clock compare: `clock` says which (1 a
// date and time of day, 2 seconds as a number, an epoch's or a monotonic clock's).
bool stampSeconds(std::string_view stamp, double& seconds, int& clock);

}  // namespace roicalc

#endif  // ROICALC_LOG_STAMP_H
