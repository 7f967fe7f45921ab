#!/usr/bin/env python3
"""Streams rectangles through `roicalc crop` (stdin to stdout, debug lines off) on one core,
as plain text and as JSON Lines on the same rectangles, and prints rectangles per second
(the best of several runs) and what JSON Lines cost against text. Text is also fed through
a pipe by another process on another core, as in a live pipeline: there the tool flushes
its results whenever the pipe has nothing for it yet, and this shows what that costs
against reading a file.

  roicalc_throughput.py [--build build/host] [--rects 5000000] [--runs 5] [--cpu 2]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time


def best_time(tool, args, path, runs, cpu, piped=False):
    env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
    best = None
    for _ in range(runs):
        with open(path) as src, open(os.devnull, "w") as sink:
            start = time.perf_counter()
            feeder = None
            if piped:
                feeder = subprocess.Popen(["taskset", "-c", str(cpu + 1), "cat"], stdin=src,
                                          stdout=subprocess.PIPE)
            subprocess.run(["taskset", "-c", str(cpu), tool, *args],
                           stdin=feeder.stdout if feeder else src, stdout=sink, check=True,
                           env=env)
            if feeder:
                feeder.stdout.close()
                feeder.wait()
            elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--rects", type=int, default=5000000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=2)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "roicalc", "roicalc")
    crop = ["crop", "--src", "800x600", "--dst", "384x216", "--crop", "100,75,200,150",
            "--base", "400x300"]
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as tmp:
        text, lines = os.path.join(tmp, "rects.txt"), os.path.join(tmp, "rects.jsonl")
        with open(text, "w") as t, open(lines, "w") as j:
            for n in range(args.rects):
                l, t_ = rng.randint(0, 700), rng.randint(0, 500)
                r, b = l + rng.randint(1, 100), t_ + rng.randint(1, 100)
                t.write(f"{l},{t_},{r},{b}\n")
                j.write(f'{{"id":{n},"left":{l},"top":{t_},"right":{r},"bottom":{b}}}\n')
        plain = best_time(tool, crop, text, args.runs, args.cpu)
        json_lines = best_time(tool, crop + ["--json"], lines, args.runs, args.cpu)
        piped = best_time(tool, crop, text, args.runs, args.cpu, piped=True)
    for name, seconds in (("text", plain), ("JSON Lines", json_lines),
                          ("text through a pipe", piped)):
        print(f"roicalc crop, {name}: {args.rects} rectangles in {seconds:.3f} s, "
              f"{args.rects / seconds / 1e6:.2f} million a second (best of {args.runs}, one core)")
    print(f"JSON Lines cost {json_lines / plain:.2f} times text; "
          f"a pipe {piped / plain:.2f} times a file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
