#!/usr/bin/env python3
"""Holds the shipped library to its ABI baseline with libabigail's abidiff.

The library given must be the debug twin: abidiff sees parameter and record types only
through debug info (against a stripped file it sees symbols alone, and a changed field
goes unnoticed).

  check_abi_baseline.py BASELINE LIBRARY              passes when abidiff finds no change
  check_abi_baseline.py BASELINE LIBRARY --expect-change TEXT
                                                      passes when abidiff reports an ABI
                                                      change whose report contains TEXT
                                                      (the test of the check itself)
"""
import argparse
import subprocess
import sys

# abidiff's exit status is a set of bits.
ERROR, USAGE_ERROR, ABI_CHANGE, INCOMPATIBLE_CHANGE = 1, 2, 4, 8


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("baseline")
    parser.add_argument("library")
    parser.add_argument("--abidiff", default="abidiff")
    parser.add_argument("--expect-change", metavar="TEXT")
    args = parser.parse_args()

    proc = subprocess.run([args.abidiff, args.baseline, args.library],
                          capture_output=True, text=True)
    report = proc.stdout + proc.stderr
    if proc.returncode & (ERROR | USAGE_ERROR):
        print(report)
        print(f"FAIL: abidiff could not compare (exit {proc.returncode})")
        return 1
    changed = proc.returncode & (ABI_CHANGE | INCOMPATIBLE_CHANGE)

    if args.expect_change is None:
        if changed:
            print(report)
            print(f"FAIL: {args.library} differs from the ABI baseline {args.baseline} "
                  f"(abidiff exit {proc.returncode}); if the change is meant, update the "
                  "baseline (cmake --build --preset android-arm64 --target abi_baseline)")
            return 1
        print(f"ok: {args.library} has the ABI of {args.baseline}")
        return 0

    print(report)
    if not changed:
        print(f"FAIL: abidiff found no change in {args.library}")
        return 1
    if args.expect_change not in report:
        print(f"FAIL: abidiff's report does not name {args.expect_change!r}")
        return 1
    print(f"ok: abidiff reports the change (exit {proc.returncode}), naming {args.expect_change!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
