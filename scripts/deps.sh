#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing, and the
# browser tests' npm package (axe-core, at the version tests/explorer/package-lock.json pins).
#   scripts/deps.sh          install what is missing (as root; apt-get update runs once)
#   scripts/deps.sh --list   print the package names, one a line
# The arm64 packages need the arm64 architecture in dpkg; it is added when missing.
set -euo pipefail

packages=(
  cmake make g++ python3 binutils
  libgtest-dev
  android-liblog-dev
  # roicalc: argument parsing, JSON Lines, its man page; its pictures rendered and read
  # back in the tests (Debian's own python3 sees python3-pil)
  libcli11-dev libsimdjson-dev help2man librsvg2-bin python3-pil
  # roicalc replay: logs in zips and compressed (a bugreport), and the fixtures' gzip
  libarchive-dev gzip
  # the container fixtures of the replay tests: tar and 7z written by bsdtar, zip by zip
  libarchive-tools zip tar
  # the package tests
  pkg-config
  # the Python module (pybind11, numpy, for Debian's own python3), its tests (pytest,
  # hypothesis) and its wheel (build, setuptools, wheel; a venv to install it into)
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest python3-hypothesis
  python3-build python3-setuptools python3-wheel python3-venv
  # a farm's logs replayed on dask (the example and its test)
  python3-distributed python3-dask
  # the benchmarks (built with the host preset, run by hand)
  libbenchmark-dev libcamera-dev valgrind ripgrep
  # host-clang-v3 and arm64-clang
  clang lld
  # the check of the tool's function sizes (clang-tidy; acorn reads the page's scripts)
  clang-tidy node-acorn
  # the shipping artifact: stripping and symbolizing it, its ABI baseline, and the
  # reproducibility check's report of what differs
  llvm abigail-tools diffoscope-minimal
  # asan, tsan and fuzz presets: the sanitizer runtimes and libFuzzer
  libclang-rt-14-dev
  # wasm: emscripten (with node), GoogleTest's source; the explorer page's browser tests
  emscripten nodejs googletest chromium chromium-driver python3-selenium
  # arm64-gcc and arm64-clang: cross tools, arm64 libraries, user-mode emulation
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
  libgtest-dev:arm64 android-liblog-dev:arm64 libsimdjson14:arm64 libarchive-dev:arm64
)

if [[ "${1:-}" == "--list" ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# axe-core into tests/explorer/node_modules, as the lock file pins it (npm comes with the
# machine's nodejs).
npm_packages() {
  [[ -f tests/explorer/node_modules/axe-core/axe.min.js ]] && return 0
  # Debian's nodejs comes without npm: then Debian's npm.
  command -v npm >/dev/null || apt-get install -y -q --no-install-recommends npm
  (cd tests/explorer && npm ci --no-audit --no-fund --loglevel=error)
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  npm_packages
  exit 0
fi

echo "installing: ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "not root: run as root, or install these packages: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
npm_packages
