/*
 * Joins the version string and the library's build id into two lines, each newline-terminated.
 */
#include "version.h"

namespace roicalc {

const char* roicalcVersion() {
    return ROICALC_VERSION;
}

const char* libraryBuild() {
    return ROI_LIBRARY_BUILD;
}

std::string versionText() {
    return std::string("roicalc ") + roicalcVersion() + "\nlibrary build " + libraryBuild() + "\n";
}

}  // namespace roicalc
