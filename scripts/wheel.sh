#!/usr/bin/env bash
# Builds the Python wheel, build/wheel/roicalc-VERSION-cpXY-cpXY-linux_ARCH.whl: the module,
# the library and its camera-log stand-in beside it (liblog stays Debian's android-liblog,
# which the machine that installs the wheel needs). Debian's python3-build, python3-setuptools
# and python3-wheel, without the network (--no-isolation).
#   ROI_WHEEL_BUILD=DIR    the host build tree to take them from (default build/host; it is
#                          configured and built first unless ROI_WHEEL_PREBUILT=1)
#   ROI_WHEEL_OUT=DIR      where the wheel goes (default build/wheel)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ROI_WHEEL_BUILD:-build/host}
out=${ROI_WHEEL_OUT:-build/wheel}
if [[ ${ROI_WHEEL_PREBUILT:-0} != 1 ]]; then
  bash scripts/deps.sh
  [[ -f $build/CMakeCache.txt ]] || cmake --preset host
  cmake --build "$build" --target roicalc_python roicalc_python_installed
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "wheel.sh: no project version in $build" >&2; exit 2; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The module as installed (its run path finds the library beside it), and the library
# with its stand-in as the build tree holds them (built with their installed run path).
cmake --install "$build" --component python --prefix "$stage/install" >/dev/null
package=$(find "$stage/install" -type d -name roicalc -path '*-packages/*' | head -n 1)
[[ -n $package ]] || { echo "wheel.sh: the python component installed no package" >&2; exit 2; }
mkdir -p "$stage/src"
cp -r "$package" "$stage/src/roicalc"
cp "$build/utils/roiCalculator/libkeln.pmx.roi.calculator.so" \
   "$build/utils/roiCalculator/libkeln.quelm.log.so" "$stage/src/roicalc/"
cp python/setup.py LICENSE "$stage/src/"
mkdir -p "$out"
ROICALC_VERSION=$version /usr/bin/python3 -m build --wheel --no-isolation --outdir "$out" "$stage/src" \
  >"$stage/build.log" 2>&1 || { cat "$stage/build.log" >&2; exit 1; }
ls "$out"/roicalc-"$version"-*.whl
