#!/usr/bin/env bash
# Builds and checks the shipping artifact (the android-arm64 workflow: configure, build,
# and its tests, the ABI baseline among them), then writes the release bundle
#   build/release/libkeln-roi-calculator-VERSION-android-arm64.tar.gz
# holding the stripped library, its debug twin, the public header, Android.bp, the ABI
# baseline, the byte-identity check's published digest, VERIFY.txt and SHA256SUMS.
#
# The bundle is reproducible: entries sorted, owned by 0:0, every time the commit's time
# (or SOURCE_DATE_EPOCH when set), gzip without a name or time, so the same commit gives
# the same bytes on any machine with the same toolchain.
#   ROI_RELEASE_DIR   where the bundle goes (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh

cmake --workflow --preset android-arm64

# The version: the one in the project's CMakeLists.txt, as CMake read it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/android-arm64/CMakeCache.txt)
[[ -n $version ]] || { echo "release: no project version in build/android-arm64" >&2; exit 1; }
if commit=$(git -C "$root" rev-parse HEAD 2>/dev/null); then
  [[ -z $(git -C "$root" status --porcelain --untracked-files=no) ]] || commit="$commit (with changes)"
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
else
  commit="not a git checkout"
  epoch=${SOURCE_DATE_EPOCH:-0}
fi

name=libkeln-roi-calculator-${version}-android-arm64
out=${ROI_RELEASE_DIR:-build/release}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir -p "$dir/include"

lib=build/android-arm64/utils/roiCalculator/libkeln.pmx.roi.calculator.so
cp "$lib" "$lib.debug" Android.bp abi/libkeln.pmx.roi.calculator.abi \
  tests/identity/canonical-1000000.sha256 "$dir/"
cp utils/roiCalculator/roiCalculator.h "$dir/include/"
build_id=$(readelf -n "$lib" | sed -n 's/.*Build ID: //p')

cat >"$dir/VERIFY.txt" <<EOF
libkeln.pmx.roi.calculator ${version} for Android on 64-bit Arm (aarch64-linux-android29)
source: commit ${commit}
build id: ${build_id}

Files
  libkeln.pmx.roi.calculator.so        the library to ship (stripped of debug info)
  libkeln.pmx.roi.calculator.so.debug  the same library unstripped, same build id
  include/roiCalculator.h              the public header
  Android.bp                           the device tree's build of the same source
  libkeln.pmx.roi.calculator.abi       the ABI description (libabigail's abidw)
  canonical-1000000.sha256             SHA-256 of the identity driver's output, 1,000,000 cases
  SHA256SUMS                           the SHA-256 of every other file

Checking the bundle
  sha256sum -c SHA256SUMS

Checking a build of one's own
  1. The same bytes. From the commit above, on Debian 12 (clang 14, lld 14):
       cmake --workflow --preset android-arm64
     gives build/android-arm64/utils/roiCalculator/libkeln.pmx.roi.calculator.so and its
     .debug twin byte for byte equal to these, wherever the checkout lies.
  2. The same ABI. A library built another way (the device tree, an NDK) with debug info:
       abidiff libkeln.pmx.roi.calculator.abi YOUR-libkeln.pmx.roi.calculator.so
     exits 0 when its functions, parameter types and records are the ones shipped here.
     Give abidiff the unstripped library: it sees the records' types only in debug info.
  3. The same numbers and log lines. Build the identity driver (tools/identity) for the
     target, run it there and compare with canonical-1000000.sha256:
       roi_identity_driver --cases 1000000 | sha256sum
     The digest covers every resulting rectangle and every log line of a million seeded
     calls of all four methods.

Symbolizing a crash
  The build id in a tombstone's backtrace line for this library names this bundle. The
  line's offset into the library symbolizes with the twin:
    llvm-symbolizer --obj=libkeln.pmx.roi.calculator.so.debug 0xOFFSET
EOF

(cd "$dir" && find . -type f ! -name SHA256SUMS | LC_ALL=C sort | sed 's|^\./||' |
  xargs sha256sum >SHA256SUMS)

tarball=$out/$name.tar.gz
tmp=$(mktemp "$out/.$name.XXXXXX")
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --mode='u=rwX,go=rX' --format=gnu -C "$stage" -cf - "$name" | gzip -9n >"$tmp"
mv "$tmp" "$tarball"
echo "release: $tarball"
sha256sum "$tarball" | sed 's|  .*/|  |'
