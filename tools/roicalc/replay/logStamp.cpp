/*
 * Turns a stamp into seconds that compare with others of the same clock. A time of day is looked
 * for throughout the stamp, and only without one is its start read as a number; on false, seconds
 * and clock are left untouched.
 */
#include "logStamp.h"

#include <cstddef>
#include <cstdlib>
#include <string>

#include "bytes.h"

namespace roicalc {

bool stampSeconds(std::string_view stamp, double& seconds, int& clock) {
    // MM-DD HH:MM:SS.fff (with an optional year before it), or seconds as a number (epoch,
    // monotonic).
    for (size_t i = 0; i + 8 <= stamp.size(); ++i) {
        const std::string_view t = stamp.substr(i, 8);
        if (isDigit(t[0]) && isDigit(t[1]) && t[2] == ':' && isDigit(t[3]) && isDigit(t[4]) &&
            t[5] == ':' && isDigit(t[6]) && isDigit(t[7]) && (i == 0 || stamp[i - 1] == ' ')) {
            double day = 0;
            if (i >= 6 && stamp[i - 4] == '-' && isDigit(stamp[i - 6]) && isDigit(stamp[i - 2])) {
                const int month = (stamp[i - 6] - '0') * 10 + (stamp[i - 5] - '0');
                const int dom = (stamp[i - 3] - '0') * 10 + (stamp[i - 2] - '0');
                // Every month counts as 31 days, which keeps a year's dates in order though not
                // evenly spaced: 02-28 gives 90, 03-01 gives 94.
                day = month * 31.0 + dom;
            }
            // For .250 the loop adds 2 * 0.1 and 5 * 0.01; without a point right after the
            // seconds, fraction stays 0.
            double fraction = 0, scale = 0.1;
            for (size_t k = i + 9; i + 8 < stamp.size() && stamp[i + 8] == '.' &&
                                   k < stamp.size() && isDigit(stamp[k]);
                 ++k, scale /= 10) {
                fraction += (stamp[k] - '0') * scale;
            }
            seconds = day * 86400 + ((t[0] - '0') * 10 + (t[1] - '0')) * 3600.0 +
                      ((t[3] - '0') * 10 + (t[4] - '0')) * 60.0 + (t[6] - '0') * 10 + (t[7] - '0') +
                      fraction;
            clock = 1;
            return true;
        }
    }
    std::string_view s = stamp;
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    size_t n = 0;
    while (n < s.size() && (isDigit(s[n]) || s[n] == '.')) {
        ++n;
    }
    // Digits without a point are not taken for a time.
    if (n == 0 || s.substr(0, n).find('.') == std::string_view::npos) {
        return false;
    }
    // Copied to a string because strtod needs a terminating NUL, which a view does not promise.
    seconds = std::strtod(std::string(s.substr(0, n)).c_str(), nullptr);
    clock = 2;
    return true;
}

}  // namespace roicalc
