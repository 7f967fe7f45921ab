#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a consumer through
# find_package and another through pkg-config. Neither sets a library path: the
# installed library must find liblog and the camera log stand-in by itself.
# multiarch: the library alone, configured as a distribution would (prefix /usr, libdir
# lib/x86_64-linux-gnu) and installed under DESTDIR; both consumers are built against it.
# absolute-include: the library alone with an absolute include folder outside the prefix.
# library-only: a build without the tools, tests and all: its quick suite passes, so that no
# test it registers needs what it does not build.
#   check_install.sh BUILD_DIR SOURCE_DIR HOW
#   HOW: find_package | pkg-config | multiarch | absolute-include | library-only
set -euo pipefail
build=$1 src=$2 how=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset LD_LIBRARY_PATH
if [[ $how == library-only ]]; then
  cmake -S "$src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release -DROI_BUILD_TOOLS=OFF \
    -DROI_BUILD_EXPLORER=OFF -DROI_BUILD_PYTHON=OFF -DROI_BUILD_EXAMPLES=OFF \
    -DROI_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$tmp/build" >/dev/null
  ctest --test-dir "$tmp/build" -LE long --output-on-failure >"$tmp/ctest.log" 2>&1 ||
    { tail -n 40 "$tmp/ctest.log"; echo "FAIL (library-only): its suite fails"; exit 1; }
  tail -n 1 "$tmp/ctest.log"
  echo "ok (library-only)"
  exit 0
fi
if [[ $how == multiarch || $how == absolute-include ]]; then
  if [[ $how == multiarch ]]; then
    libdir=lib/x86_64-linux-gnu
    root=$tmp/root prefix=$tmp/root/usr include=$tmp/root/usr/include
    config=(-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=$libdir)
  else
    libdir=lib
    root="" prefix=$tmp/prefix include=$tmp/headers
    config=(-DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_INCLUDEDIR="$include")
  fi
  cmake -S "$src" -B "$tmp/build" -DCMAKE_BUILD_TYPE=Release "${config[@]}" -DROI_BUILD_TESTS=OFF \
    -DROI_BUILD_TOOLS=OFF -DROI_BUILD_EXAMPLES=OFF -DROI_BUILD_BENCHMARKS=OFF \
    -DROI_BUILD_PYTHON=OFF >/dev/null
  cmake --build "$tmp/build" >/dev/null
  DESTDIR="$root" cmake --install "$tmp/build" >/dev/null
  pc=$prefix/$libdir/pkgconfig
  flags=$(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs keln-roi-calculator)
  for want in "-I$include/keln" "-L$prefix/$libdir"; do
    # pkg-config may print the path unnormalised (.../pkgconfig/../../..): compare real paths.
    got=$(for f in $flags; do if [[ $f == "${want:0:2}"* ]]; then realpath -m "${f:2}"; fi; done)
    [[ $got == "$(realpath -m "${want:2}")" ]] || { echo "FAIL ($how): $flags, not $want"; exit 1; }
  done
  [[ ! -e $prefix/$libdir/libkeln.quelm.log.so ]] ||
    { echo "FAIL ($how): the camera log stand-in is in the public libdir"; exit 1; }
  c++ "$src/tests/runtime/package/consumer/main.cpp" $flags -Wl,-rpath,"$prefix/$libdir" -o "$tmp/pc"
  out=$("$tmp/pc")
  cmake -S "$src/tests/runtime/package/consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="${CXX:-c++}" >/dev/null
  cmake --build "$tmp/consumer" >/dev/null
  [[ $("$tmp/consumer/roi_consumer") == "$out" ]] || { echo "FAIL ($how): find_package"; exit 1; }
  [[ $out == "96 12 288 204" ]] || { echo "FAIL ($how): got \"$out\""; exit 1; }
  echo "ok ($how): $flags"
  exit 0
fi
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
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
