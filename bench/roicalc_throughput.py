#!/usr/bin/env python3
"""Streams rectangles through `roicalc crop` (stdin to stdout, debug lines off) on one core,
as plain text and as JSON Lines on the same rectangles, and prints rectangles per second
(the best of several runs) and what JSON Lines cost against text. Text is also fed through
a pipe by another process on another core, as in a live pipeline: there the tool flushes
its results whenever the pipe has nothing for it yet, and this shows what that costs
against reading a file.

The rectangles are face boxes of a zoomed preview: most inside the crop region (so that
they come out as boxes of the output), some anywhere in the frame (many then dropped),
and one in fifty with its right edge at or left of 0, which the crop chain rejects with
its error line on stderr, as a device logs it. The text stream is set beside a plain C
program (bench/plainStream.c, built here with the system's cc) that only reads, parses
and writes the same lines.

  roicalc_throughput.py [--build build/host] [--rects 5000000] [--runs 5] [--cpu 2]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time


def face_box(rng):
    """A face box in the 800x600 frame: (left, top, right, bottom)."""
    size = rng.randint(16, 120)
    if rng.random() < 0.02:  # leaving the frame on the left: rejected by the crop chain
        r = rng.randint(-size, 0)
        t = rng.randint(0, 600 - size)
        return r - size, t, r, t + size
    if rng.random() < 0.8:  # inside the crop region (200..600 x 150..450 of the frame)
        l, t = rng.randint(200, 600 - min(size, 400)), rng.randint(150, 450 - min(size, 300))
    else:
        l, t = rng.randint(-size // 2, 800 - size // 2), rng.randint(-size // 2, 600 - size // 2)
    return l, t, l + size, t + rng.randint(size * 9 // 10, size * 11 // 10)


def plain_program(tmp):
    """bench/plainStream.c built with cc -O2."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plainStream.c")
    binary = os.path.join(tmp, "plain_stream")
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def best_time(tool, args, path, runs, cpu, piped=False):
    env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
    best = None
    for _ in range(runs):
        with open(path) as src, open(os.devnull, "w") as sink, open(os.devnull, "w") as err:
            start = time.perf_counter()
            feeder = None
            if piped:
                feeder = subprocess.Popen(["taskset", "-c", str(cpu + 1), "cat"], stdin=src,
                                          stdout=subprocess.PIPE)
            done = subprocess.run(["taskset", "-c", str(cpu), tool, *args],
                                  stdin=feeder.stdout if feeder else src, stdout=sink,
                                  stderr=err, env=env)
            if feeder:
                feeder.stdout.close()
                feeder.wait()
            elapsed = time.perf_counter() - start
            # 3: some calls were rejected, as the input means some to be.
            if done.returncode not in (0, 3):
                raise RuntimeError(f"{tool} {' '.join(args)} exited {done.returncode}")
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
                l, t_, r, b = face_box(rng)
                t.write(f"{l},{t_},{r},{b}\n")
                j.write(f'{{"id":{n},"left":{l},"top":{t_},"right":{r},"bottom":{b}}}\n')
        plain = best_time(tool, crop, text, args.runs, args.cpu)
        json_lines = best_time(tool, crop + ["--json"], lines, args.runs, args.cpu)
        piped = best_time(tool, crop, text, args.runs, args.cpu, piped=True)
        floor = best_time(plain_program(tmp), [], text, args.runs, args.cpu)
    for name, seconds in (("text", plain), ("JSON Lines", json_lines),
                          ("text through a pipe", piped)):
        print(f"roicalc crop, {name}: {args.rects} rectangles in {seconds:.3f} s, "
              f"{args.rects / seconds / 1e6:.2f} million a second (best of {args.runs}, one core)")
    print(f"plain read-parse-write in C: {args.rects} lines in {floor:.3f} s; "
          f"roicalc crop's text stream {plain / floor:.2f} times it")
    print(f"JSON Lines cost {json_lines / plain:.2f} times text; "
          f"a pipe {piped / plain:.2f} times a file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
