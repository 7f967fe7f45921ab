#!/usr/bin/env python3
"""Measures what replay makes of a log that lost lines: the identity driver's log of 8,000
calls (seed 0x5eed0f2011, the driver's default) moved onto one thread, with two consecutive
lines of the calculator removed at every position in turn. A correct build's log: every
call flagged inconsistent is a false alarm, and each is a loss no log can show (a call's
last line and the next call's first line of the same thread gone, the two halves left
looking like one call).

  replay_line_loss.py [--build build/host] [--calls 8000] [--every 1] [--jobs 8]
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

TID = re.compile(r"^(\S+ \S+ \S+ +\d+) +\d+ ")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--calls", type=int, default=8000)
    parser.add_argument("--every", type=int, default=1, help="remove at every Nth position")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    driver = os.path.join(args.build, "tools", "identity", "roi_identity_driver")
    log = subprocess.run([driver, "--cases", str(args.calls), "--logcat"], capture_output=True,
                         text=True, check=True).stdout.splitlines(keepends=True)
    lines = [TID.sub(lambda m: m.group(1) + "  4790 ", l) for l in log]
    ours = [i for i, l in enumerate(lines) if "_K_PMXRoiCalculator" in l]
    positions = ours[:-1:args.every]
    with tempfile.TemporaryDirectory() as tmp:
        def one(k):
            i, j = positions[k], ours[ours.index(positions[k]) + 1]
            path = os.path.join(tmp, f"{k}.log")
            with open(path, "w") as f:
                f.writelines(lines[:i] + lines[i + 1:j] + lines[j + 1:])
            r = subprocess.run([tool, "replay", "--json", path], capture_output=True, text=True)
            os.unlink(path)
            return json.loads(r.stdout.splitlines()[-1])["summary"]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            summaries = list(pool.map(one, range(len(positions))))
    alarms = sum(1 for s in summaries if s["inconsistent"] > 0)
    ambiguous = sum(1 for s in summaries if s["ambiguous"] > 0)
    print(f"{len(positions)} logs of {args.calls} calls on one thread, each missing two "
          f"consecutive lines of the calculator: {alarms} with a call flagged inconsistent "
          f"({alarms / len(positions):.2%}), {ambiguous} with one ambiguous")
    return 0


if __name__ == "__main__":
    sys.exit(main())
