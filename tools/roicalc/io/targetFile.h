// A whole file written as the shell's `>` would write it, but never half-written: pictures
// and replay's drawings go through here.
//
// - A name of one of our own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
//   /proc/self/fd/N), or a file that is our stdout or stderr, is written through the
//   descriptor already open: never reopened, truncated or replaced, so that what the
//   file held and the results written before stay, in the order written.
// - A symbolic link is followed to its target (a missing target is created).
// - What is not a regular file (a device, a FIFO) is written in place, truncated first.
// - A regular file that may not be opened for writing is refused, with the system's
//   reason, as `>` refuses it.
// - A regular file is replaced whole: the data go into a temporary file beside it, which
//   takes its mode (and its owner and group where we may) and is renamed over it once
//   complete, so that a failure leaves the earlier file as it was and nothing else behind.
//   Where it cannot be replaced (it has other hard links, its folder is read-only, it is a
//   mount point) it is written in place, as `>` would.
// - A signal that ends the process while the temporary file exists (SIGINT, SIGTERM,
//   SIGHUP, SIGXFSZ at the file size limit, and the others whose default is to end it)
//   removes it, then ends the process as the signal would have.
#ifndef ROICALC_TARGET_FILE_H
#define ROICALC_TARGET_FILE_H

#include <functional>
#include <string>
#include <string_view>

namespace roicalc {

// Writes the whole file at path; an empty string, or the system's reason for the failure.
std::string writeFile(const std::string& path, std::string_view data);

// The same, with the bytes written by `write` into the descriptor it is handed; it
// returns 0, or the errno of its failure.
std::string writeFileWith(const std::string& path, const std::function<int(int fd)>& write);

}  // namespace roicalc

#endif  // ROICALC_TARGET_FILE_H
