#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a consumer through
# find_package and another through pkg-config. Neither sets a library path: the
# installed library must find liblog and the camera log stand-in by itself.
#   check_install.sh BUILD_DIR SOURCE_DIR find_package|pkg-config
set -euo pipefail
build=$1 src=$2 how=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
unset LD_LIBRARY_PATH
case "$how" in
  find_package)
    cmake -S "$src/tests/runtime/package/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
      -DCMAKE_CXX_COMPILER="${CXX:-c++}" >/dev/null
    cmake --build "$tmp/consumer" >/dev/null
    out=$("$tmp/consumer/roi_consumer")
    ;;
  pkg-config)
    flags=$(PKG_CONFIG_PATH="$tmp/prefix/lib/pkgconfig" pkg-config --cflags --libs keln-roi-calculator)
    # The consumer's own run path finds the library; liblog is the library's business.
    c++ "$src/tests/runtime/package/consumer/main.cpp" $flags -Wl,-rpath,"$tmp/prefix/lib" -o "$tmp/pc"
    out=$("$tmp/pc")
    ;;
esac
if [[ "$out" != "96 12 288 204" ]]; then
  echo "FAIL ($how): got \"$out\""
  exit 1
fi
# The tool and its man page come along, and the installed tool runs by itself.
tool=$("$tmp/prefix/bin/roicalc" crop 300,200,499,399 --src 800x600 --dst 384x216 \
  --crop 100,75,200,150 --base 400x300)
if [[ "$tool" != "96 12 288 204" ]]; then
  echo "FAIL: the installed roicalc gave \"$tool\""
  exit 1
fi
grep -q "Exit status" "$tmp/prefix/share/man/man1/roicalc.1"
ls "$tmp/prefix/lib" "$tmp/prefix/include/keln" "$tmp/prefix/bin" "$tmp/prefix/share/man/man1"
echo "ok ($how): $out"
