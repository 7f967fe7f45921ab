#!/usr/bin/env python3
"""Replays logs of the library's lines with `roicalc replay` on one core and prints lines per
second, microseconds per line and peak memory for each kind of input:

  consistent      the identity driver's seeded cases as a device's logcat shows them
                  (`roi_identity_driver --logcat`, three threads, every case at debug level),
                  at two lengths (memory must not grow with the length);
  inconsistent    the same log with every call's result edited, so that every call is
                  searched in full;
  distinct-tids   the same calls, each on a thread of its own, their lines interleaved in
                  rounds of 1,000 calls (a thousand calls open at once);
  realistic       three threads of a camera: crop chains as a camera makes them (most of the
                  calls), zooms and cover scales, lines of other tags between;
  worst-crop      inconsistent crop calls whose shift is printed 0.000000 (about a billion
                  floats) and whose direction the log does not say.

  replay_throughput.py [--build build/host] [--cases 1000000] [--runs 3] [--cpu 2]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

RESULT = re.compile(r"(after(?:Zoom|Scale|Crop) new rect:\[-?\d+ -?\d+ -?\d+ )(-?\d+)\]$")
HEAD = re.compile(r"^\d\d-\d\d \d\d:\d\d:\d\d\.\d+( [+-]\d{4})? +(\d+) +(\d+)( .*)$", re.S)


def measure(tool, path, runs, cpu):
    best, peak = None, 0
    for _ in range(runs):
        with open(os.devnull, "w") as sink:
            start = time.perf_counter()
            proc = subprocess.Popen(["taskset", "-c", str(cpu), tool, "replay", path],
                                    stdout=sink, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            elapsed = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) not in (0, 1, 4):
            sys.exit(f"roicalc replay failed on {path}")
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, usage.ru_maxrss)
    return best, peak


def edited(lines):
    """Every call's result one higher in its last edge."""
    for line in lines:
        m = RESULT.search(line)
        if m:
            v = int(m.group(2))
            line = line[:m.start(2)] + str(v + 1 if v < 2**31 - 1 else v - 1) + "]\n"
        yield line


def distinct_tids(lines, rounds=1000):
    """Each case on its own thread; the lines of `rounds` cases at a time interleaved."""
    cases, current = [], []
    for line in lines:
        if " I roi_identity: case " in line and current:
            cases.append(current)
            current = []
        current.append(line)
    cases.append(current)
    clock = 0
    for first in range(0, len(cases), rounds):
        group = cases[first:first + rounds]
        for k in range(max(len(c) for c in group)):
            for i, case in enumerate(group):
                if k < len(case):
                    m = HEAD.match(case[k])
                    # Times in the order the lines now stand, a millisecond apart.
                    stamp = time.strftime("%m-%d %H:%M:%S", time.gmtime(1766300000 + clock // 1000))
                    clock += 1
                    yield (f"{stamp}.{clock % 1000:03d} {m.group(2)} {100000 + first + i:6d}"
                           f"{m.group(4)}" if m else case[k])


def realistic(driver, cases):
    """Camera crop chains, zooms and scales on three threads, other tags between."""
    crops = subprocess.run([driver, "--cases", str(cases * 7 // 10), "--logcat",
                            "--shift-zero-crops"], capture_output=True, text=True,
                           check=True).stdout.splitlines(keepends=True)
    others = subprocess.run([driver, "--cases", str(cases * 3 // 10), "--first", "5000000",
                             "--logcat"], capture_output=True, text=True,
                            check=True).stdout.splitlines(keepends=True)
    noise = ["12-21 06:53:20.123  1200  1210 I CameraService: Camera 0: frame done\n",
             "12-21 06:53:20.124  4767  4801 W Camera3-Device: frame 1042 late by 3 ms\n",
             "12-21 06:53:20.125   612   640 D SurfaceFlinger: composition\n"]
    out, a, b = [], 0, 0
    while a < len(crops) or b < len(others):
        for _ in range(7):
            if a < len(crops):
                out.append(crops[a])
                a += 1
        for _ in range(3):
            if b < len(others):
                out.append(others[b])
                b += 1
        out.append(noise[len(out) % 3])
    return out


def worst_crop(tool, count):
    """Inconsistent crop calls of unknown direction (both steps skipped), shift 0.000000."""
    log = subprocess.run([tool, *("crop 50,25,149,124 --src 200x150 --dst 400x300 --crop "
                                  "100,75,200,150 --base 400x300 --out --log-level 2").split()],
                         capture_output=True, text=True).stderr.splitlines(keepends=True)
    return list(edited(log)) * count


def make(folder, tool, driver, cases):
    def log_of(n):
        return subprocess.run([driver, "--cases", str(n), "--logcat"], capture_output=True,
                              text=True, check=True).stdout.splitlines(keepends=True)
    base = log_of(cases)
    inputs = {"consistent-short": log_of(cases // 10), "consistent": base,
              "inconsistent": list(edited(base)), "distinct-tids": list(distinct_tids(base)),
              "realistic": realistic(driver, cases), "worst-crop": worst_crop(tool, 2000)}
    for name, lines in inputs.items():
        with open(os.path.join(folder, f"{name}.log"), "w") as f:
            f.writelines(lines)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--cases", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--make", help=argparse.SUPPRESS)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    driver = os.path.join(args.build, "tools", "identity", "roi_identity_driver")
    if args.make:
        return make(args.make, tool, driver, args.cases)
    with tempfile.TemporaryDirectory() as tmp:
        # The logs are made by a process of their own, so that the replays measured are
        # started from a small one (a child's peak memory counts what it was forked from).
        subprocess.run([sys.executable, __file__, "--build", args.build, "--cases",
                        str(args.cases), "--make", tmp], check=True)
        for name in ("consistent-short", "consistent", "inconsistent", "distinct-tids",
                     "realistic", "worst-crop"):
            path = os.path.join(tmp, f"{name}.log")
            lines = sum(1 for _ in open(path, "rb"))
            seconds, peak = measure(tool, path, args.runs, args.cpu)
            print(f"{name:16} {lines:9d} lines in {seconds:7.3f} s: "
                  f"{lines / seconds / 1e6:5.2f} million lines a second, "
                  f"{seconds / lines * 1e6:6.2f} us a line, peak memory "
                  f"{peak / 1024:5.1f} MiB (best of {args.runs}, one core)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
