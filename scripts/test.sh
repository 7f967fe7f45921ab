#!/usr/bin/env bash
# Builds every target and runs the whole suite on each: the five builds that run the
# tests (host GCC, host clang x86-64-v3, arm64 GCC and arm64 clang under qemu, WebAssembly
# under node), the Android-target artifact (its ELF checks; the arm64 GCC build also runs
# its test programs against it), and the suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer. Then the byte-identity check
# compares the six targets (the five builds and the Android artifact) over a million
# seeded cases, the reproducibility check builds what ships again from a second checkout
# (the release bundle of scripts/release.sh included) and compares, and every fuzzer
# runs for a bounded time; with the host preset, the host preset's quick suite also runs
# from a copy of the checkout inside a folder only its owner may enter (as /root is). Each
# step passes or fails by its exit status.
#   WERROR=1            compiler warnings are errors (CI sets it)
#   ROI_PRESETS         the presets to build and test (default: all eight)
#   ROI_IDENTITY=0      skip the byte-identity and reproducibility checks (they need
#                       every shipping build)
#   ROI_IDENTITY_CASES  cases for the byte-identity check (default 1000000)
#   ROI_FUZZ_SECONDS    how long each fuzzer runs (default 60; 0 skips them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# What the presets read from the environment: warnings as errors, the identity check's
# cases, how long each fuzzer runs; and how many jobs cmake --build and ctest run.
export ROI_WERROR=OFF
[[ "${WERROR:-0}" == 1 ]] && ROI_WERROR=ON
export ROI_IDENTITY_CASES=${ROI_IDENTITY_CASES:-1000000}
export ROI_FUZZ_SECONDS=${ROI_FUZZ_SECONDS:-60}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
# android-arm64 comes before arm64-gcc, whose test programs also run against its artifact.
presets=(${ROI_PRESETS:-host host-clang-v3 android-arm64 arm64-gcc arm64-clang wasm asan tsan})
mkdir -p build
summary=build/test-summary.txt
: >"$summary"
passed=0
failed=0

# Runs one step, timed; its exit status decides.
step() {
  local name=$1
  shift
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    printf '%-14s passed, %s s\n' "$name" $((SECONDS - start)) >>"$summary"
  else
    failed=$((failed + 1))
    printf '%-14s FAILED, %s s\n' "$name" $((SECONDS - start)) >>"$summary"
  fi
}

# Each preset's configure, build and ctest, as its workflow preset runs them.
preset_run() {
  echo "=== $1 ==="
  cmake --workflow --preset "$1"
}

for preset in "${presets[@]}"; do
  step "$preset" preset_run "$preset"
done

if [[ "${ROI_IDENTITY:-1}" != 0 ]]; then
  identity_run() {
    echo "=== byte-identity ==="
    cmake --preset identity >/dev/null && ctest --preset identity -L identity
  }
  step identity identity_run
  reproducible_run() {
    echo "=== reproducibility ==="
    ctest --preset identity -L reproducible
  }
  step reproducible reproducible_run
fi

# The quick suite from a copy of the checkout inside a folder only its owner may enter,
# as a root user's clone in their home lies.
private_clone_run() {
  echo "=== a clone in a private folder ==="
  bash tests/clone/private_clone.sh
}
if [[ " ${presets[*]} " == *" host "* ]]; then
  step private-clone private_clone_run
fi

if [[ $ROI_FUZZ_SECONDS -gt 0 ]]; then
  # Every fuzz target is a ctest of the fuzz preset, all running at once.
  step fuzz preset_run fuzz
fi

echo "=== summary ==="
cat "$summary"
echo "total: ${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
