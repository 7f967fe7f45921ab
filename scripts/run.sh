#!/usr/bin/env bash
# Builds the host library and roicalc, then carries a face box from an 800 x 600 preview
# into a 384 x 216 output cut from a crop region of a 400 x 300 crop-base image, with the
# calculator's debug lines shown and the mapping drawn to build/typical-crop.svg.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset host >/dev/null
# roicalc, and what cmake --install puts in place (the man page, the Python module).
cmake --build --preset host -j "$(nproc)" --target roicalc installable >/dev/null
./build/host/tools/roicalc/roicalc crop 300,200,499,399 \
  --src 800x600 --dst 384x216 --crop 100,75,200,150 --base 400x300 \
  --log-level 2 --svg build/typical-crop.svg
echo "picture: build/typical-crop.svg" >&2
