#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: each method's time with debug lines off, the
floor's (the bare required arithmetic out of line in a shared library, called as the
library is), their ratio, the inline floor, the time with debug lines on, the
double-precision version, libcamera's nearest equivalent and the ratio to it.

A time that moves with the process is no result. On a shared machine every benchmark of a
process moves together with the machine's speed while it runs (measured on this one: the
crop chain's median between 61 and 94 ns over five processes pinned to one core, with
address randomisation on or off, while its ratio to libcamera's stayed between 1.28 and
1.36): the benchmark runs in --runs separate processes (at least five), each with twelve
repetitions of every benchmark in a random order (Google Benchmark's random interleaving),
so that the machine's moves fall on all of them alike. Every time is the median over the
processes, with the spread (the largest minus the smallest, as a share of the median)
beside it. A ratio is taken within each process, between figures measured side by side,
and the median of those is printed with its spread.

  report.py [--build build/host] [--cpu N] [--runs 5] [-- extra benchmark arguments]
"""
import argparse
import json
import os
import statistics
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
    parser.add_argument("--runs", type=int, default=5, help="processes (at least 5)")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs: at least 5 processes, for a median and its spread")
    command = [os.path.join(args.build, "bench", "roi_benchmarks"), "--benchmark_format=json",
               "--benchmark_repetitions=12", "--benchmark_enable_random_interleaving=true",
               "--benchmark_min_time=0.05", "--benchmark_report_aggregates_only=true",
               *args.extra]
    if args.cpu is not None:
        command = ["taskset", "-c", str(args.cpu)] + command
    runs = [run_once(command) for _ in range(args.runs)]

    rows = [list(COLUMNS)]

    def spread(values, unit):
        """The median (as unit formats it) and, in brackets, the spread as a share of it."""
        values = [v for v in values if v is not None]
        if not values:
            return "-"
        mid = statistics.median(values)
        return f"{unit.format(mid)} ({(max(values) - min(values)) / mid * 100:.0f}%)"

    fmt_time = lambda values: spread(values, "{:.1f} ns")
    fmt_ratios = lambda values: spread(values, "{:.2f}")

    for m in METHODS:
        per_run = [times(ns, m) for ns in runs]
        column = {key: [t[key] for t in per_run] for key in per_run[0]}
        rows.append([m, fmt_time(column["debug off"]), fmt_time(column["floor"]),
                     fmt_ratios([ratio(t, "floor") for t in per_run]),
                     fmt_time(column["inline floor"]), fmt_time(column["debug on"]),
                     fmt_time(column["double"]), fmt_time(column["libcamera"]),
                     fmt_ratios([ratio(t, "libcamera") for t in per_run])])
    widths = [max(len(row[i]) for row in rows) for i in range(len(COLUMNS))]
    for row in rows:
        cells = [row[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(row[1:], widths[1:])]
        print("  ".join(cells).rstrip())
    print(f"times: the median over {args.runs} processes, and in brackets the spread (the "
          "largest less the smallest) as a share of it; ratios: the median of each process's "
          "own, with their spread")
    return 0


if __name__ == "__main__":
    sys.exit(main())
