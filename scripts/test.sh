#!/usr/bin/env bash
# Builds every target and runs the whole test suite.
# WERROR=1 turns compiler warnings into errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

werror=OFF
[[ "${WERROR:-0}" == 1 ]] && werror=ON
jobs=$(nproc)

for preset in host; do
  echo "=== ${preset} ==="
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
