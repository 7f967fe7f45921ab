#!/usr/bin/env python3
"""Instructions per call of each method at camera log level 3, and of its floor, counted
by callgrind (deterministic, unlike time on a shared machine).

Each method runs N and 2N times under callgrind; the difference divided by N is the cost
of one loop iteration, and the same for an empty call is taken off, which leaves the
method's own instructions. The cover scale and the crop chain are then set beside
libcamera's equivalents (its Rectangle's scaledBy, translatedBy and boundedTo), counted
the same way over the same rectangles, with their own empty loop taken off; the ratio
is the library's to libcamera's.

  instruction_counts.py [--build build/host] [--calls 20000]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


LOGGING = ("get_filename", "__android_log_print")
reached = set()


def instructions(driver, method, calls):
    """The run's instruction total; notes any call into the log facilities."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        driver, method, str(calls)], check=True, capture_output=True)
        total = None
        for line in open(out):
            if line.startswith("cfn=") and any(name in line for name in LOGGING):
                reached.add(f"{method}: {line.strip()}")
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
        if total is None:
            raise RuntimeError("no instruction total in the callgrind output")
        return total


def per_call(driver, method, calls):
    return (instructions(driver, method, 2 * calls) - instructions(driver, method, calls)) / calls


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--calls", type=int, default=20000)
    args = parser.parse_args()
    driver = os.path.join(args.build, "bench", "roi_instr_count")
    empty = per_call(driver, "empty", args.calls)
    print(f"loop and call overhead taken off: {empty:.1f} instructions per iteration")
    print(f"{'method':10} {'library':>9} {'floor':>9} {'ratio':>7}")
    worst = 0.0
    for method in ("check", "zoom", "scale", "crop"):
        lib = per_call(driver, method, args.calls) - empty
        floor = per_call(driver, "floor-" + method, args.calls) - empty
        ratio = lib / floor if floor > 0 else float("inf")
        worst = max(worst, ratio)
        print(f"{method:10} {lib:9.1f} {floor:9.1f} {ratio:7.2f}")
    print(f"largest ratio to the floor: {worst:.2f}")
    # libcamera's equivalents, their own empty loop taken off.
    peer_empty = per_call(driver, "peer-empty", args.calls)
    print(f"libcamera's loop overhead taken off: {peer_empty:.1f} instructions per iteration")
    print(f"{'method':10} {'library':>9} {'libcamera':>9} {'ratio':>7}")
    for method in ("scale", "crop"):
        lib = per_call(driver, method, args.calls) - empty
        peer = per_call(driver, "peer-" + method, args.calls) - peer_empty
        print(f"{method:10} {lib:9.1f} {peer:9.1f} {lib / peer:7.2f}")
    if reached:
        print("calls into the log facilities with debug lines off:\n  " + "\n  ".join(sorted(reached)))
        return 1
    print("with debug lines off no call reaches get_filename or __android_log_print")
    return 0


if __name__ == "__main__":
    sys.exit(main())
