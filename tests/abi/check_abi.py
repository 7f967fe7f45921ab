#!/usr/bin/env python3
"""Checks the calculator's shared object as the loader sees it.

The exports must be exactly the methods of roiCalculator, the imports from outside the C
library exactly the three log symbols, DT_SONAME the file name, and no C++ runtime among
the DT_NEEDED entries. Reads the object with readelf, which handles every ELF machine.
"""
import argparse
import os
import subprocess
import sys

EXPORTS = {
    "_ZN13roiCalculatorC1Ev",
    "_ZN13roiCalculatorC2Ev",
    "_ZN13roiCalculatorD1Ev",
    "_ZN13roiCalculatorD2Ev",
    "_ZN13roiCalculator16checkRectIsValidER13__tagKelnRect12_tagKelnSize",
    "_ZN13roiCalculator22convertRectByZoomRatioER13__tagKelnRect12_tagKelnSizef",
    "_ZN13roiCalculator30convertRect2DstSizeByOnlyScaleER13__tagKelnRect12_tagKelnSizeS2_b",
    "_ZN13roiCalculator25convertRect2DstSizeByCropER13__tagKelnRect12_tagKelnSizeS2_10KRectangleS2_b7KPOINTF",
}
IMPORTS = {"__android_log_print", "gXURCtrlLogLevel", "_Z12get_filenamePKc"}
CXX_RUNTIMES = ("libstdc++", "libc++", "libgcc_s", "libc++_shared")
# Symbol versions of the C library and libm (glibc on Linux, bionic on Android).
LIBC_VERSIONS = ("GLIBC_", "LIBC")


def readelf(tool, *args):
    return subprocess.run([tool, "-W", *args], check=True, capture_output=True,
                          text=True).stdout


def dynamic_symbols(tool, path):
    defined, imported = set(), set()
    for line in readelf(tool, "--dyn-syms", path).splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit():
            continue
        _, _, _, kind, bind, _, ndx, name = fields[:8]
        if bind == "LOCAL" or kind in ("SECTION", "FILE") or not name:
            continue
        base, _, version = name.partition("@")
        version = version.lstrip("@")
        if ndx == "UND":
            if not version.startswith(LIBC_VERSIONS):
                imported.add(base)
        else:
            defined.add(base)
    return defined, imported


def dynamic_entries(tool, path):
    needed, soname = [], None
    for line in readelf(tool, "-d", path).splitlines():
        if "(NEEDED)" in line:
            needed.append(line.split("[", 1)[1].rstrip("]"))
        elif "(SONAME)" in line:
            soname = line.split("[", 1)[1].rstrip("]")
    return needed, soname


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("library")
    parser.add_argument("--readelf", default="readelf")
    args = parser.parse_args()

    failures = []
    defined, imported = dynamic_symbols(args.readelf, args.library)
    if defined != EXPORTS:
        failures.append(f"exports: extra {sorted(defined - EXPORTS)}, "
                        f"missing {sorted(EXPORTS - defined)}")
    if imported != IMPORTS:
        failures.append(f"imports: extra {sorted(imported - IMPORTS)}, "
                        f"missing {sorted(IMPORTS - imported)}")
    needed, soname = dynamic_entries(args.readelf, args.library)
    if soname != os.path.basename(args.library):
        failures.append(f"DT_SONAME is {soname!r}, not the file name")
    runtimes = [n for n in needed if n.startswith(CXX_RUNTIMES)]
    if runtimes:
        failures.append(f"DT_NEEDED names a C++ runtime: {runtimes}")

    for failure in failures:
        print(f"FAIL {args.library}: {failure}")
    if not failures:
        print(f"ok {args.library}: {len(defined)} exports, imports {sorted(imported)}, "
              f"DT_NEEDED {needed}, DT_SONAME {soname}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
