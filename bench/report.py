#!/usr/bin/env python3
"""Runs the benchmarks once and prints each method's time with its ratio to the floor,
beside the double-precision version and the libcamera equivalent.

  report.py [--build build/host] [--cpu N] [-- extra benchmark arguments]
"""
import argparse
import json
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--cpu", type=int, default=None, help="pin the run to this core")
    parser.add_argument("extra", nargs="*")
    args = parser.parse_args()
    command = [os.path.join(args.build, "bench", "roi_benchmarks"), "--benchmark_format=json",
               "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true",
               *args.extra]
    if args.cpu is not None:
        command = ["taskset", "-c", str(args.cpu)] + command
    data = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    ns = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ns[b["run_name"]] = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1e3
    print(f"{'method':8} {'debug off':>10} {'floor':>8} {'ratio':>6} {'debug on':>10} "
          f"{'double':>8} {'libcamera':>10}")
    for m in ("check", "zoom", "scale", "crop"):
        off, on = ns.get(f"BM_{m}/level:3"), ns.get(f"BM_{m}/level:2")
        floor = ns.get(f"BM_floor_{m}")
        naive, peer = ns.get(f"BM_naive_{m}"), ns.get(f"BM_peer_{m}")
        fmt = lambda v: f"{v:.1f} ns" if v is not None else "-"
        ratio = f"{off / floor:.2f}" if off and floor else "-"
        print(f"{m:8} {fmt(off):>10} {fmt(floor):>8} {ratio:>6} {fmt(on):>10} {fmt(naive):>8} "
              f"{fmt(peer):>10}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
