// Shared by the fuzz targets of roicalc's readers: a failed check, and files in memory
// for the tool's own file-descriptor readers and writers.
#ifndef ROICALC_FUZZ_H
#define ROICALC_FUZZ_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output.h"

namespace roicalc_fuzz {

inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "roicalc fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A file in memory holding the bytes, read from its start.
inline int memoryFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("roicalc_fuzz", 0);
    require(fd >= 0, "memfd_create failed");
    require(size == 0 || roicalc::writeAll(fd, reinterpret_cast<const char*>(data), size),
            "cannot fill the input");
    require(lseek(fd, 0, SEEK_SET) == 0, "cannot rewind");
    return fd;
}

// Everything written to a file in memory.
inline std::string contents(int fd) {
    std::string text;
    require(lseek(fd, 0, SEEK_SET) == 0, "cannot rewind");
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace roicalc_fuzz

#endif  // ROICALC_FUZZ_H
