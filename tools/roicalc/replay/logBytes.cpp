/*
 * Gives each thread its own expansion bound, none at first, and words byte counts without
 * rounding.
 */
#include "logBytes.h"

namespace roicalc {

thread_local Expansion* tExpansion = nullptr;

std::string sizeText(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    size_t unit = 0;
    // 1048576 divides twice, giving "1 MiB"; 1536 leaves a remainder and stays "1536 bytes".
    while (unit + 1 < std::size(kUnits) && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

}  // namespace roicalc
