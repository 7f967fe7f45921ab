# The shipping artifact: a shared object for Android on 64-bit Arm, built with Debian's
# clang and lld for aarch64-linux-android<API> without an NDK. The library needs nothing
# from a C library, so it is built freestanding and linked against stub libraries built
# for the same target (liblog.so, the camera log library), as the NDK's own stubs are.
#
# CMAKE_SYSTEM_NAME stays Linux: CMake's Android platform module insists on an NDK. The
# NDK build (android.toolchain.cmake) goes through the project's if(ANDROID) branch.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ROI_ANDROID_API 29 CACHE STRING "Android API level of the aarch64-linux-android target")
set(ROI_ANDROID_FREESTANDING ON CACHE BOOL "freestanding build for the Android target")

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-android${ROI_ANDROID_API})
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-android${ROI_ANDROID_API})
set(CMAKE_C_FLAGS_INIT "-ffreestanding")
set(CMAKE_CXX_FLAGS_INIT "-ffreestanding")
# What an Android vendor library needs from the linker: 16 KB pages, full RELRO, a build
# id that hashes the content (SHA-1, as the platform's own builds use, not lld's 8-byte
# default); every library here is linked without a C library or start files.
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-fuse-ld=lld -nostdlib -Wl,-z,max-page-size=16384 -Wl,-z,relro -Wl,-z,now -Wl,--build-id=sha1")
# Nothing can be linked as a program without a C library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_OBJDUMP aarch64-linux-gnu-objdump CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# A vendor library carries no run path: the device's loader finds liblog and the camera
# log library in its own directories.
set(CMAKE_SKIP_RPATH TRUE)
