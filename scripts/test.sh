#!/usr/bin/env bash
# Builds every target and runs the whole suite on each: the five builds that run the
# tests (host GCC, host clang x86-64-v3, arm64 GCC and arm64 clang under qemu, WebAssembly
# under node), the Android-target artifact (its ELF checks; the arm64 GCC build also runs
# its test programs against it), and the suite under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer. Then the byte-identity check
# compares the six targets (the five builds and the Android artifact) over a million
# seeded cases, the reproducibility check builds what ships again from a second checkout
# (the release bundle of scripts/release.sh included) and compares, and every fuzzer
# runs for a bounded time. Each step passes or fails by its exit status.
#   WERROR=1            compiler warnings are errors (CI sets it)
#   ROI_PRESETS         the presets to build and test (default: all eight)
#   ROI_IDENTITY=0      skip the byte-identity and reproducibility checks (they need
#                       every shipping build)
#   ROI_IDENTITY_CASES  cases for the byte-identity check (default 1000000)
#   ROI_FUZZ_SECONDS    how long each fuzzer runs (default 60; 0 skips them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

werror=OFF
[[ "${WERROR:-0}" == 1 ]] && werror=ON
jobs=$(nproc)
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

preset_run() {
  local preset=$1
  echo "=== ${preset} ==="
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" &&
    cmake --build --preset "$preset" -j "$jobs" &&
    ctest --preset "$preset" -j "$jobs"
}

for preset in "${presets[@]}"; do
  step "$preset" preset_run "$preset"
done

if [[ "${ROI_IDENTITY:-1}" != 0 ]]; then
  identity_run() {
    echo "=== byte-identity ==="
    cmake --preset identity -DROI_IDENTITY_CASES="${ROI_IDENTITY_CASES:-1000000}" >/dev/null &&
      ctest --preset identity -L identity
  }
  step identity identity_run
  reproducible_run() {
    echo "=== reproducibility ==="
    ctest --preset identity -L reproducible
  }
  step reproducible reproducible_run
fi

fuzz_seconds=${ROI_FUZZ_SECONDS:-60}
if [[ $fuzz_seconds -gt 0 ]]; then
  echo "=== fuzzers, ${fuzz_seconds} s each ==="
  fuzz_build() {
    cmake --preset fuzz -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null &&
      cmake --build --preset fuzz -j "$jobs"
  }
  step fuzz-build fuzz_build
  pids=()
  for target in check zoom scale crop stream replay; do
    work="build/fuzz/corpus-${target}"
    rm -rf "$work" && mkdir -p "$work"
    # New inputs go to the scratch folder; the seeds in the repo stay as they are.
    build/fuzz/fuzz/roi_fuzz_${target} "$work" "fuzz/corpus/${target}" \
      -max_total_time="$fuzz_seconds" -artifact_prefix="build/fuzz/${target}-" \
      >"build/fuzz/${target}.log" 2>&1 &
    pids+=("$!:$target")
  done
  for entry in "${pids[@]}"; do
    target=${entry#*:}
    fuzz_wait() { wait "$1"; }
    step "fuzz-${target}" fuzz_wait "${entry%%:*}"
    if tail -1 "$summary" | grep -q FAILED; then
      echo "fuzz ${target}: FAILED, see build/fuzz/${target}.log"
      tail -30 "build/fuzz/${target}.log"
    else
      echo "fuzz ${target}: $(grep -E '^Done [0-9]+ runs' "build/fuzz/${target}.log" || echo done)"
    fi
  done
fi

echo "=== summary ==="
cat "$summary"
echo "total: ${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
