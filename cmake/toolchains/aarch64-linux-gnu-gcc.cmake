# 64-bit Arm Linux with Debian's cross GCC, against the arm64 multiarch packages
# (dpkg --add-architecture arm64; android-liblog-dev:arm64, libgtest-dev:arm64).
# Tests run under user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu-common.cmake)
