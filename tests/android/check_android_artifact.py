#!/usr/bin/env python3
"""Checks the Android-target shared object as a device's loader and packaging see it:
ELF for AArch64, every LOAD segment aligned to 16 KB, DT_NEEDED exactly liblog.so and
libkeln.quelm.log.so, DT_SONAME the file name, no run path, no text relocations, full RELRO with
immediate binding, and a build id."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "abi"))
from check_abi import dynamic_entries, readelf  # noqa: E402

NEEDED = ["liblog.so", "libkeln.quelm.log.so"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("library")
    parser.add_argument("--readelf", default="readelf")
    args = parser.parse_args()
    lib, tool = args.library, args.readelf
    failures = []

    header = readelf(tool, "-h", lib)
    if "AArch64" not in header or "ELF64" not in header:
        failures.append("not a 64-bit ELF object for AArch64")

    segments = readelf(tool, "-l", lib).splitlines()
    loads = [line.split() for line in segments if line.strip().startswith("LOAD")]
    if not loads:
        failures.append("no LOAD segment")
    for fields in loads:
        align = int(fields[-1], 16)
        if align != 0x4000:
            failures.append(f"LOAD segment aligned to {align:#x}, not 16 KB: {' '.join(fields)}")
    if not any(line.strip().startswith("GNU_RELRO") for line in segments):
        failures.append("no GNU_RELRO segment")

    dynamic = readelf(tool, "-d", lib)
    needed, soname = dynamic_entries(tool, lib)
    if needed != NEEDED:
        failures.append(f"DT_NEEDED is {needed}, not {NEEDED}")
    if soname != os.path.basename(lib):
        failures.append(f"DT_SONAME is {soname!r}")
    if "(RUNPATH)" in dynamic or "(RPATH)" in dynamic:
        failures.append("a run path: the device's loader must find the libraries itself")
    if "TEXTREL" in dynamic:
        failures.append("text relocations")
    if "BIND_NOW" not in dynamic and " NOW" not in dynamic:
        failures.append("no immediate binding (-z now)")

    notes = readelf(tool, "-n", lib)
    if "NT_GNU_BUILD_ID" not in notes:
        failures.append("no build id")

    for failure in failures:
        print(f"FAIL {lib}: {failure}")
    if not failures:
        print(f"ok {lib}: AArch64, {len(loads)} LOAD segments at 16 KB, DT_NEEDED {needed}, "
              f"DT_SONAME {soname}, no TEXTREL, RELRO and BIND_NOW, build id")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
