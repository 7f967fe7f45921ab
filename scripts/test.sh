#!/usr/bin/env bash
# Builds every target and runs the whole test suite on each (the four shipping targets,
# then under AddressSanitizer with UndefinedBehaviorSanitizer, and ThreadSanitizer),
# checks that the shipping targets (with the Android artifact) give byte-identical results
# over a million seeded cases,
# and runs every fuzzer for a bounded time.
#   WERROR=1            compiler warnings are errors (CI sets it)
#   ROI_IDENTITY_CASES  cases for the byte-identity check (default 1000000)
#   ROI_PRESETS         the test presets to run (default: all six)
#   ROI_FUZZ_SECONDS    how long each fuzzer runs (default 60; 0 skips them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

werror=OFF
[[ "${WERROR:-0}" == 1 ]] && werror=ON
jobs=$(nproc)
# android-arm64 comes before arm64-gcc, whose test programs also run against its artifact.
presets=(${ROI_PRESETS:-host host-clang-v3 android-arm64 arm64-gcc arm64-clang asan tsan})
qemu="qemu-aarch64 -L /usr/aarch64-linux-gnu"
mkdir -p build
summary=build/test-summary.txt
: >"$summary"
passed=0
failed=0

for preset in "${presets[@]}"; do
  echo "=== ${preset} ==="
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror"
  cmake --build --preset "$preset" -j "$jobs"
  start=$(date +%s%N)
  status=0
  ctest --preset "$preset" -j "$jobs" | tee "build/ctest-${preset}.log" || status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  seconds=$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "build/ctest-${preset}.log" || true)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + ${total:-0} - ${bad:-0}))
  failed=$((failed + ${bad:-0}))
  printf '%-14s %s, %s s\n' "$preset" "${line:-no test result}" "$seconds" >>"$summary"
  [[ $status -eq 0 ]] || failed=$((failed + 1))
done

targets=()
for preset in "${presets[@]}"; do
  driver="build/${preset}/tests/identity/roi_identity_driver"
  case "$preset" in
    arm64-*) targets+=("${preset}=${qemu} ${driver}") ;;
    android-arm64)
      # The Android artifact, loaded by the arm64-gcc driver under qemu.
      artifact="build/android-arm64/utils/roiCalculator/libkeln.pmx.roi.calculator.so"
      targets+=("android-arm64=python3 tests/android/run_with_artifact.py ${artifact}
        build/arm64-gcc/stubs/quelm_log /usr/lib/aarch64-linux-gnu/android --
        ${qemu} build/arm64-gcc/tests/identity/roi_identity_driver")
      ;;
    asan | tsan) ;;  # not shipping targets: their code is instrumented
    *) targets+=("${preset}=${driver}") ;;
  esac
done
if [[ ${#targets[@]} -gt 1 ]]; then
  echo "=== byte-identity across ${targets[*]%%=*} ==="
  start=$(date +%s)
  if python3 scripts/compare_targets.py --cases "${ROI_IDENTITY_CASES:-1000000}" "${targets[@]}"; then
    passed=$((passed + 1))
    result=passed
  else
    failed=$((failed + 1))
    result=FAILED
  fi
  printf '%-14s %s, %s s\n' identity "$result" $(($(date +%s) - start)) >>"$summary"
fi

fuzz_seconds=${ROI_FUZZ_SECONDS:-60}
if [[ $fuzz_seconds -gt 0 ]]; then
  echo "=== fuzzers, ${fuzz_seconds} s each ==="
  cmake --preset fuzz -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  start=$(date +%s)
  pids=()
  for target in check zoom scale crop stream; do
    work="build/fuzz/corpus-${target}"
    rm -rf "$work" && mkdir -p "$work"
    # New inputs go to the scratch folder; the seeds in the repo stay as they are.
    build/fuzz/fuzz/roi_fuzz_${target} "$work" "fuzz/corpus/${target}" \
      -max_total_time="$fuzz_seconds" -artifact_prefix="build/fuzz/${target}-" \
      >"build/fuzz/${target}.log" 2>&1 &
    pids+=("$!:$target")
  done
  for entry in "${pids[@]}"; do
    if wait "${entry%%:*}"; then
      passed=$((passed + 1))
      echo "fuzz ${entry#*:}: $(grep -E '^Done [0-9]+ runs' "build/fuzz/${entry#*:}.log" || echo done)"
    else
      failed=$((failed + 1))
      echo "fuzz ${entry#*:}: FAILED, see build/fuzz/${entry#*:}.log"
      tail -30 "build/fuzz/${entry#*:}.log"
    fi
  done
  printf '%-14s 5 targets, %s s\n' fuzz $(($(date +%s) - start)) >>"$summary"
fi

echo "=== summary ==="
cat "$summary"
echo "total: ${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
