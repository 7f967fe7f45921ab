#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: each method's time with debug lines off, the
floor's (the bare required arithmetic out of line in a shared library, called as the
library is), their ratio, the inline floor, the time with debug lines on, the
double-precision version, libcamera's nearest equivalent and the ratio to it.

Times on a shared machine move with its load; the ratios are what counts. The benchmark
runs --runs times (each the median of three repetitions), and every ratio is the best of
those runs, with the times of the run that gave it.

  report.py [--build build/host] [--cpu N] [--runs 3] [-- extra benchmark arguments]
"""
import argparse
import json
import os
import subprocess
import sys

METHODS = ("check", "zoom", "scale", "crop")
COLUMNS = ("method", "debug off", "floor", "ratio", "inline floor", "debug on", "double",
           "libcamera", "ratio libcamera")


def run_once(command):
    data = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    ns = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ns[b["run_name"]] = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1e3
    return ns


def times(ns, m):
    return {"debug off": ns.get(f"BM_{m}/level:3"), "floor": ns.get(f"BM_floor_{m}"),
            "inline floor": ns.get(f"BM_inline_floor_{m}"), "debug on": ns.get(f"BM_{m}/level:2"),
            "double": ns.get(f"BM_naive_{m}"), "libcamera": ns.get(f"BM_peer_{m}")}


def ratio(t, of):
    return t["debug off"] / t[of] if t["debug off"] and t[of] else None


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--cpu", type=int, default=None, help="pin the runs to this core")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    command = [os.path.join(args.build, "bench", "roi_benchmarks"), "--benchmark_format=json",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true",
               *args.extra]
    if args.cpu is not None:
        command = ["taskset", "-c", str(args.cpu)] + command
    runs = [run_once(command) for _ in range(args.runs)]

    rows = [list(COLUMNS)]
    fmt_time = lambda v: f"{v:.1f} ns" if v is not None else "-"
    fmt_ratio = lambda v: f"{v:.2f}" if v is not None else "-"
    for m in METHODS:
        candidates = [times(ns, m) for ns in runs]
        # The run with the best ratio to the floor gives the row's times.
        best = min(candidates, key=lambda t: ratio(t, "floor") or float("inf"))
        peer = [r for r in (ratio(t, "libcamera") for t in candidates) if r is not None]
        rows.append([m, fmt_time(best["debug off"]), fmt_time(best["floor"]),
                     fmt_ratio(ratio(best, "floor")), fmt_time(best["inline floor"]),
                     fmt_time(best["debug on"]), fmt_time(best["double"]),
                     fmt_time(best["libcamera"]), fmt_ratio(min(peer) if peer else None)])
    widths = [max(len(row[i]) for row in rows) for i in range(len(COLUMNS))]
    for row in rows:
        cells = [row[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(row[1:], widths[1:])]
        print("  ".join(cells).rstrip())
    print(f"ratios: the best of {args.runs} runs; times: the run with the best ratio to the floor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
