#!/usr/bin/env bash
# Builds every target and runs the whole test suite on each, then checks that all
# targets give byte-identical results over a million seeded cases.
#   WERROR=1            compiler warnings are errors (CI sets it)
#   ROI_IDENTITY_CASES  cases for the byte-identity check (default 1000000)
#   ROI_PRESETS         the presets to run (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

werror=OFF
[[ "${WERROR:-0}" == 1 ]] && werror=ON
jobs=$(nproc)
presets=(${ROI_PRESETS:-host host-clang-v3 arm64-gcc arm64-clang})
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
    *) targets+=("${preset}=${driver}") ;;
  esac
done
echo "=== byte-identity across ${presets[*]} ==="
if python3 scripts/compare_targets.py --cases "${ROI_IDENTITY_CASES:-1000000}" "${targets[@]}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "=== summary ==="
cat "$summary"
echo "total: ${passed} passed, ${failed} failed"
[[ $failed -eq 0 ]]
