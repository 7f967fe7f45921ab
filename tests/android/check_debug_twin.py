#!/usr/bin/env python3
"""Checks that a crash address inside the shipped artifact can be symbolized.

The stripped artifact must carry no debug info and a build id of at least 128 bits; its
debug twin must carry the same build id and the debug info. For each exported method,
an address in the middle of it, read from the stripped artifact's own dynamic symbol
table (as a tombstone gives it), must symbolize with the twin to that method and a line
of roiCalculator.cpp: the outermost frame of what llvm-symbolizer prints, since the
calculator's helpers are inlined into the methods.

  check_debug_twin.py ARTIFACT TWIN [--readelf T] [--symbolizer T]
"""
import argparse
import re
import subprocess
import sys


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def build_id(readelf, path):
    match = re.search(r"Build ID: ([0-9a-f]+)", run(readelf, "-n", path))
    return match.group(1) if match else None


def has_debug_info(readelf, path):
    return re.search(r"\s\.debug_info\s", run(readelf, "-S", "-W", path)) is not None


def exported_functions(readelf, path):
    """(name, address, size) of every defined function in the dynamic symbol table."""
    functions = []
    for line in run(readelf, "--dyn-syms", "-W", path).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC" and fields[6] != "UND":
            functions.append((fields[7], int(fields[1], 16), int(fields[2], 0)))
    return functions


def outermost_frame(symbolizer, twin, address):
    """(function, location) of the outermost frame at address."""
    out = run(symbolizer, "--obj=" + twin, "--demangle", hex(address))
    lines = [line for line in out.splitlines() if line.strip()]
    if len(lines) < 2:
        return None, None
    return lines[-2], lines[-1]


def method_name(mangled):
    """The method's name in the Itanium mangling roiCalculator's exports use."""
    if re.match(r"_ZN13roiCalculatorC[12]Ev", mangled):
        return "roiCalculator::roiCalculator("
    if re.match(r"_ZN13roiCalculatorD[12]Ev", mangled):
        return "roiCalculator::~roiCalculator("
    match = re.match(r"_ZN13roiCalculator(\d+)", mangled)
    length = int(match.group(1))
    start = match.end()
    return "roiCalculator::" + mangled[start:start + length] + "("


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("artifact")
    parser.add_argument("twin")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--symbolizer", default="llvm-symbolizer")
    args = parser.parse_args()
    failures = []

    shipped_id, twin_id = build_id(args.readelf, args.artifact), build_id(args.readelf, args.twin)
    if shipped_id is None:
        failures.append("the artifact has no build id")
    elif len(shipped_id) * 4 < 128:
        failures.append(f"the build id {shipped_id} has {len(shipped_id) * 4} bits, not 128 or more")
    if shipped_id != twin_id:
        failures.append(f"build ids differ: artifact {shipped_id}, twin {twin_id}")
    if has_debug_info(args.readelf, args.artifact):
        failures.append("the artifact is not stripped: it has .debug_info")
    if not has_debug_info(args.readelf, args.twin):
        failures.append("the twin has no .debug_info")

    functions = exported_functions(args.readelf, args.artifact)
    if not functions:
        failures.append("no exported function in the artifact")
    for mangled, address, size in functions:
        inside = (address + size // 2) & ~3
        function, location = outermost_frame(args.symbolizer, args.twin, inside)
        expected = method_name(mangled)
        line = re.search(r"roiCalculator\.cpp:(\d+)", location or "")
        if function is None or not function.startswith(expected) or not line or line.group(1) == "0":
            failures.append(f"{hex(inside)} in {mangled} symbolizes to {function!r} at "
                            f"{location!r}, not {expected}...) at a line of roiCalculator.cpp")
        else:
            print(f"ok {hex(inside)}: {function} at {location}")

    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures:
        print(f"ok: build id {shipped_id} in both, {len(functions)} exported functions symbolized")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
