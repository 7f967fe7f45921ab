#!/usr/bin/env bash
# Builds the host library and runs the typical crop request with its debug lines shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target roi_typical_request >/dev/null
./build/host/examples/roi_typical_request
