#!/usr/bin/env python3
"""Checks the WebAssembly archive of the calculator: it holds the calculator alone, defines
exactly the methods of roiCalculator, and leaves exactly the three outside symbols
undefined (the log level and get_filename of the camera log library, and
__android_log_print), as the shared library imports them.

  check_wasm_archive.py libkeln.pmx.roi.calculator.a --nm llvm-nm
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_abi import EXPORTS, IMPORTS  # noqa: E402

# What the WebAssembly linker itself provides to position-independent code.
WASM_LINKER = {"__memory_base", "__stack_pointer", "__table_base", "__indirect_function_table"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive")
    parser.add_argument("--nm", default="llvm-nm")
    args = parser.parse_args()
    out = subprocess.run([args.nm, args.archive], capture_output=True, text=True, check=True).stdout
    members = [line[:-1] for line in out.splitlines() if line.endswith(".o:")]
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            undefined.add(parts[1])
        elif len(parts) == 3 and parts[1] in "TDBRW":
            defined.add(parts[2])
    problems = []
    if members != ["roiCalculator.cpp.o"]:
        problems.append(f"members {members}, expected the calculator alone")
    if defined != EXPORTS:
        problems.append(f"defined {sorted(defined ^ EXPORTS)} differ from the methods")
    if undefined - WASM_LINKER != IMPORTS:
        problems.append(f"undefined {sorted((undefined - WASM_LINKER) ^ IMPORTS)} differ")
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"ok: {len(defined)} methods defined, undefined {sorted(IMPORTS)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
