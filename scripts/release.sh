#!/usr/bin/env bash
# Builds the shipping artifact (the android-arm64 workflow: configure, build, and its
# tests, the ABI baseline among them) in a fresh folder of its own, tests what it computes,
# and then writes the release bundle
#   build/release/libkeln-roi-calculator-VERSION-android-arm64.tar.gz
# holding the stripped library, its debug twin, the public header, a prebuilt module for a
# device tree (Android.bp), the licence, the ABI baseline, the byte-identity check's
# published digest, VERIFY.txt and SHA256SUMS.
#
#   release.sh              a release: a clean tree at a tag vVERSION
#   release.sh --snapshot   any tree: the bundle is named ...-VERSION-snapshot-COMMIT[-dirty]-...
#
# Every build it ships or tests with is configured afresh in build/release-tree, which it
# empties first: never a tree configured before (build/android-arm64 may hold other flags),
# so that any clone of the commit gives the same bytes.
#
# Before a bundle is written, the artifact itself is tested on arm64 under qemu (glibc's
# loader mapping the Android library): the library's unit tables and its no-allocation
# tests, and the byte-identity driver's 1,000,000 cases against the published digest. A
# failing check, the artifact's own tests among them, is named with a line
# "release: FAILED: ...", and no bundle is written.
#
# The bundle is reproducible: entries sorted, owned by 0:0, every time the commit's time
# (or SOURCE_DATE_EPOCH when set), gzip without a name or time, so the same commit gives
# the same bytes on any machine with the same toolchain.
#   ROI_RELEASE_DIR   where the bundle goes (default build/release)
# The tarball is readable by others as the umask allows (0644 under umask 022); a write
# that fails leaves no part of it behind.
# Exit status: 0 the bundle is written; 1 a check failed, the tree is not releasable or the
# bundle could not be written; 2 bad usage (the help that could not be written included).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

snapshot=0
for arg in "$@"; do
  case $arg in
    --snapshot) snapshot=1 ;;
    -h | --help)
      sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' ||
        { echo "release: cannot write the help" >&2 || true; exit 2; }
      exit 0 ;;
    *) echo "release: unknown argument $arg (expected --snapshot)" >&2 || true; exit 2 ;;
  esac
done
# Said on stderr, whatever becomes of the saying: the status is what counts.
fail() { echo "release: $*" >&2 || true; exit 1; }

# The version: the one in the project's CMakeLists.txt.
version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no project version in CMakeLists.txt"

# What the bundle is built from: a tag of a clean tree, or a snapshot that says so.
tag=""
dirty=0
if commit=$(git -C "$root" rev-parse HEAD 2>/dev/null); then
  [[ -z $(git -C "$root" status --porcelain) ]] || dirty=1
  tag=$(git -C "$root" describe --exact-match --tags --match "v$version" HEAD 2>/dev/null || true)
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
else
  commit=""
  epoch=${SOURCE_DATE_EPOCH:-0}
fi
if [[ $snapshot == 0 ]]; then
  [[ -n $commit ]] || fail "not a git checkout: only a snapshot can be made (--snapshot)"
  [[ $dirty == 0 ]] || fail "the tree has changes not committed (git status): commit them, or make a snapshot (--snapshot)"
  [[ -n $tag ]] || fail "HEAD is not tagged v$version: tag it (git tag v$version), or make a snapshot (--snapshot)"
  source="tag $tag, commit $commit"
  name=libkeln-roi-calculator-${version}-android-arm64
else
  short=${commit:0:12}
  [[ -n $short ]] || short=nogit
  suffix=snapshot-$short
  [[ $dirty == 0 ]] || suffix=$suffix-dirty
  if [[ -z $commit ]]; then
    source="snapshot, not a git checkout"
  elif [[ $dirty == 1 ]]; then
    source="snapshot of commit $commit with changes not committed"
  else
    source="snapshot of commit $commit${tag:+ (tag $tag)}"
  fi
  name=libkeln-roi-calculator-${version}-${suffix}-android-arm64
fi

bash scripts/deps.sh || fail "FAILED: the build's packages (scripts/deps.sh); no bundle written"

checked() {
  local what=$1
  shift
  echo "=== release check: $what ===" >&2
  "$@" || fail "FAILED: $what; no bundle written"
}

# The builds, each configured afresh in a folder that nothing else configures.
tree=build/release-tree
rm -rf "$tree" || fail "FAILED: cannot empty $tree"
artifact=$tree/android-arm64
checked "the android-arm64 build" cmake --preset android-arm64 -B "$artifact"
checked "the android-arm64 build" cmake --build "$artifact"
checked "the artifact's own tests (android-arm64: its ELF, symbols, debug twin and ABI)" \
  ctest --test-dir "$artifact" --output-on-failure --no-tests=error
lib=$artifact/utils/roiCalculator/libkeln.pmx.roi.calculator.so

# What the artifact computes, tested on arm64 before anything is written: an arm64 build of
# the tests, its programs loading the artifact instead of their own library.
check=$tree/arm64-check
checked "the arm64 test build" cmake --preset arm64-gcc -B "$check" -DROI_BUILD_TOOLS=OFF \
  -DROI_BUILD_EXAMPLES=OFF -DROI_BUILD_BENCHMARKS=OFF -DROI_BUILD_PYTHON=OFF \
  -DROI_ANDROID_ARTIFACT="$root/$lib"
checked "the arm64 test build" cmake --build "$check" --target roi_calculator_tests \
  roi_noalloc_tests roi_identity_driver camera_log_standin
run_artifact_tables() {
  local log=$check/artifact-tables.log
  ctest --test-dir "$check" -R '^android_artifact\.(calculator|noalloc)_tests$' \
    --output-on-failure | tee "$log"
  # Both ran and passed: a skipped test (the artifact not found) is no pass.
  grep -q '100% tests passed, 0 tests failed out of 2' "$log" && ! grep -q 'Not Run\|Skipped' "$log"
}
checked "the library's unit tables on arm64, against the artifact" run_artifact_tables
# The arm64 build's own library is the reference, which must give the published digest;
# the artifact must give the same bytes.
mapfile -t targets <"$check/identity-targets.txt"
[[ ${#targets[@]} == 2 && ${targets[1]} == android-arm64=* ]] ||
  fail "FAILED: no identity driver for the artifact in $check/identity-targets.txt"
checked "the byte-identity check of the artifact against the published digest" \
  python3 tests/identity/compare_targets.py --cases 1000000 \
  --digest tests/identity/canonical-1000000.sha256 "${targets[@]}"

out=${ROI_RELEASE_DIR:-build/release}
mkdir -p "$out" || fail "FAILED: cannot make the release folder $out"
out=$(cd "$out" && pwd)
# The bundle's files are laid out in a temporary folder; only the tarball goes in $out.
stage=$(mktemp -d) || fail "FAILED: cannot make a temporary folder for the bundle's files"
tmp=""
trap 'rm -rf "$stage" ${tmp:+"$tmp"}' EXIT
dir=$stage/$name
unwritten() { fail "FAILED: cannot write the bundle's $1; no bundle written"; }
mkdir -p "$dir/include" || unwritten files

cp "$lib" "$lib.debug" LICENSE abi/libkeln.pmx.roi.calculator.abi \
  tests/identity/canonical-1000000.sha256 "$dir/" || unwritten files
cp utils/roiCalculator/roiCalculator.h "$dir/include/" || unwritten files
# The bundle as a module of a device tree: the shipped library prebuilt, not its source
# (the repository's own Android.bp builds the source).
cat >"$dir/Android.bp" <<'BP' || unwritten Android.bp
// libkeln.pmx.roi.calculator, prebuilt: the library of this bundle as it was tested, for
// a vendor image beside the platform's liblog and the device's camera log library.
license {
    name: "libkeln.pmx.roi.calculator_license",
    visibility: [":__subpackages__"],
    license_kinds: ["SPDX-license-identifier-Apache-2.0"],
    license_text: ["LICENSE"],
}

cc_prebuilt_library_shared {
    name: "libkeln.pmx.roi.calculator",
    licenses: ["libkeln.pmx.roi.calculator_license"],
    vendor: true,
    compile_multilib: "64",
    arch: {
        arm64: {
            srcs: ["libkeln.pmx.roi.calculator.so"],
        },
    },
    export_include_dirs: ["include"],
    shared_libs: [
        "liblog",
        "libkeln.quelm.log",
    ],
    // Shipped stripped, with its debug twin beside it: kept as it is.
    strip: {
        none: true,
    },
}
BP
build_id=$(readelf -n "$lib" | sed -n 's/.*Build ID: //p')

cat >"$dir/VERIFY.txt" <<EOF || unwritten VERIFY.txt
libkeln.pmx.roi.calculator ${version} for Android on 64-bit Arm (aarch64-linux-android29)
source: ${source}
build id: ${build_id}
licence: Apache-2.0
tested: the library's unit tables and no-allocation tests on arm64, and the byte-identity
  driver's 1,000,000 cases against canonical-1000000.sha256, all loading this library

Files
  libkeln.pmx.roi.calculator.so        the library to ship (stripped of debug info)
  libkeln.pmx.roi.calculator.so.debug  the same library unstripped, same build id
  include/roiCalculator.h              the public header
  Android.bp                           a prebuilt module of this library for a device tree
  LICENSE                              the Apache License 2.0, under which it is shipped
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
  xargs sha256sum >SHA256SUMS) || unwritten SHA256SUMS

# Written beside its place and renamed into it once whole, with the mode a new file takes
# under the umask (mktemp's own is 0600).
tarball=$out/$name.tar.gz
tmp=$(mktemp "$out/.$name.XXXXXX") || unwritten tarball
if ! why=$({ tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --mode='u=rwX,go=rX' --format=gnu -C "$stage" -cf - "$name" | gzip -9n >"$tmp"; } 2>&1); then
  fail "FAILED: cannot write $tarball: ${why:-the archive was not written}; no bundle written"
fi
chmod "$(printf '%o' $((0666 & ~$(umask))))" "$tmp" && mv "$tmp" "$tarball" ||
  fail "FAILED: cannot put the bundle in place as $tarball; no bundle written"
tmp=""
echo "release: $tarball"
sha256sum "$tarball" | sed 's|  .*/|  |'
