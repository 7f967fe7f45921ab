// roicalc's version, and the library's build id: a digest of the library's own sources
// (the calculator and its log frame), which every build of one tree shares, roicalc's and
// the page's alike. A link into the page carries both, so that the page that opens it can
// say whether it computes as the build that made it.
#ifndef ROICALC_VERSION_H
#define ROICALC_VERSION_H

#include <string>

namespace roicalc {

const char* roicalcVersion();
const char* libraryBuild();
// What --version writes: "roicalc 1.0.0" (the line the man page's header takes), then
// "library build 0123456789ab".
std::string versionText();

}  // namespace roicalc

#endif  // ROICALC_VERSION_H
