#!/usr/bin/env python3
"""Streams rectangles through `roicalc crop` (plain text, stdin to stdout, debug lines
off) on one core and prints rectangles per second, the best of several runs.

  roicalc_throughput.py [--build build/host] [--rects 5000000] [--runs 5] [--cpu 2]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--rects", type=int, default=5000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=2)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "rects.txt")
        with open(path, "w") as f:
            for _ in range(args.rects):
                l, t = rng.randint(0, 700), rng.randint(0, 500)
                f.write(f"{l},{t},{l + rng.randint(1, 100)},{t + rng.randint(1, 100)}\n")
        best = None
        env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
        for _ in range(args.runs):
            with open(path) as src, open(os.devnull, "w") as sink:
                start = time.perf_counter()
                subprocess.run(["taskset", "-c", str(args.cpu), tool, "crop", "--src", "800x600",
                                "--dst", "384x216", "--crop", "100,75,200,150", "--base",
                                "400x300"], stdin=src, stdout=sink, check=True, env=env)
                elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
    print(f"roicalc crop: {args.rects} rectangles in {best:.3f} s, "
          f"{args.rects / best / 1e6:.2f} million a second (best of {args.runs}, one core)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
