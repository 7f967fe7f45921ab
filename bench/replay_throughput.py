#!/usr/bin/env python3
"""Replays a threadtime log of the library's lines with `roicalc replay` on one core and
prints lines per second and peak memory, for two lengths of log (memory must not grow
with the length: only calls still open are kept).

The log is the identity driver's seeded cases as a device's logcat would show them
(`roi_identity_driver --logcat`, every case at debug level, realistic and adversarial).

  replay_throughput.py [--build build/host] [--cases 1000000] [--runs 3] [--cpu 2]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def measure(tool, path, runs, cpu):
    best, peak = None, 0
    for _ in range(runs):
        with open(os.devnull, "w") as sink:
            start = time.perf_counter()
            proc = subprocess.Popen(["taskset", "-c", str(cpu), tool, "replay", path],
                                    stdout=sink)
            _, status, usage = os.wait4(proc.pid, 0)
            elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit(f"roicalc replay failed on {path}")
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, usage.ru_maxrss)
    return best, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--cases", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=2)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    driver = os.path.join(args.build, "tools", "identity", "roi_identity_driver")
    with tempfile.TemporaryDirectory() as tmp:
        for cases in (args.cases // 10, args.cases):
            path = os.path.join(tmp, f"camera-{cases}.log")
            with open(path, "w") as f:
                subprocess.run([driver, "--cases", str(cases), "--logcat"], stdout=f, check=True)
            lines = sum(1 for _ in open(path, "rb"))
            seconds, peak = measure(tool, path, args.runs, args.cpu)
            print(f"roicalc replay: {lines} lines in {seconds:.3f} s, "
                  f"{lines / seconds / 1e6:.2f} million lines a second, peak memory "
                  f"{peak / 1024:.1f} MiB (best of {args.runs}, one core)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
