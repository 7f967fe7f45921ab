# x86-64 with clang for the x86-64-v3 level (AVX2 and FMA): fused multiply-add
# instructions are available to the compiler, so this build shows that no
# contraction slips into the calculator.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_FLAGS_INIT -march=x86-64-v3)
set(CMAKE_CXX_FLAGS_INIT -march=x86-64-v3)
