# Shared by the aarch64 Linux toolchain files.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# The cross tools for reading and disassembling the built objects.
set(CMAKE_OBJDUMP aarch64-linux-gnu-objdump CACHE FILEPATH "")

# Headers are arch-independent under /usr/include; libraries come from the arm64
# multiarch directory only, never from the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
