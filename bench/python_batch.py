#!/usr/bin/env python3
"""A million realistic rectangles (face boxes of 40 to 500 pixels in a 4032 x 3024 sensor
image) through each conversion of the Python module, against roicalc's own stream of the
same rectangles (text in and out, one core) and against the straightforward numpy version a
test engineer would write from the documented rules, in float64: the time a rectangle of
each, the best of several runs, and how many of the million the numpy version gets wrong,
twice: with np.round (halves to even, the rule a numpy user reaches for) and with the
library's own rule (halves away from zero), so that what is left is the precision's effect
alone. Then each conversion with a parameter a rectangle (each face its own image size,
zoom ratio, crop region), and the crop chain's batch on four threads against one.

  PYTHONPATH=build/host/python /usr/bin/python3 bench/python_batch.py [--build build/host]
      [--rects 1000000] [--runs 3]
"""
import threading
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import roicalc

W, H = 4032, 3024
PREVIEW = (1920, 1080)
CROP = (504, 378, 3024, 2268)  # a 1.33x digital zoom as a crop of the sensor image


# The documented rules, each written as it reads, in float64, with a rounding of halves:
# np.round's (to even), or the library's (away from zero).
ROUND = [np.round]


def away(x):
    return np.sign(x) * np.floor(np.abs(x) + 0.5)


def rounded(x):
    return ROUND[0](x)

def naive_check(r, w, h):
    r = np.asarray(r, np.int64)
    out = r.copy()
    out[:, 0] = np.maximum(out[:, 0], 0)
    out[:, 1] = np.maximum(out[:, 1], 0)
    out[:, 2] = np.where(out[:, 2] > w, w - 1, out[:, 2])
    out[:, 3] = np.where(out[:, 3] > h, h - 1, out[:, 3])
    half_w = np.fix((r[:, 2] - r[:, 0]) / 2)
    half_h = np.fix((r[:, 3] - r[:, 1]) / 2)
    drop = ((out[:, 0] > w) | (out[:, 2] < 0) | (out[:, 1] > h) | (out[:, 3] < 0)
            | (out[:, 2] - out[:, 0] < half_w) | (out[:, 2] == out[:, 0])
            | (out[:, 3] == out[:, 1]) | (out[:, 3] - out[:, 1] < half_h))
    out[drop] = 0
    return out


def naive_zoom(r, w, h, z):
    out = np.empty_like(r, dtype=np.int64)
    for low, high, extent in ((0, 2, w), (1, 3, h)):
        new_low = rounded(r[:, low] * z - extent / 2 * (z - 1))
        span = r[:, high] - r[:, low] + 1
        out[:, low] = new_low
        out[:, high] = np.trunc(new_low + rounded(span * z))
    return naive_check(out, w, h)


def naive_scale(r, src, target):
    ratio = max(target[0] / src[0], target[1] / src[1])
    xo, yo = (target[0] - src[0] * ratio) / 2, (target[1] - src[1] * ratio) / 2
    return naive_check(rounded(np.array([xo, yo, xo, yo]) + r * ratio), *target)


def naive_crop(r, src, dst, crop, base):
    x, y, cw, ch = crop
    into_base = r if src == base else naive_scale(r, src, base)
    moved = into_base - np.array([x, y, x, y])
    return naive_check(moved, *dst) if (cw, ch) == dst else naive_scale(moved, (cw, ch), dst)


CONVERSIONS = [
    ("check", lambda r: roicalc.check(r, size=(W, H)), ["check", "--size", f"{W}x{H}"],
     lambda r: naive_check(r, W, H)),
    ("zoom", lambda r: roicalc.zoom(r, size=(W, H), ratio=1.7),
     ["zoom", "--size", f"{W}x{H}", "--ratio", "1.7"], lambda r: naive_zoom(r, W, H, 1.7)),
    ("scale", lambda r: roicalc.scale(r, src=(W, H), target=PREVIEW),
     ["scale", "--src", f"{W}x{H}", "--target", "1920x1080"],
     lambda r: naive_scale(r, (W, H), PREVIEW)),
    ("crop", lambda r: roicalc.crop(r, src=(W, H), dst=PREVIEW, crop=CROP, base=(W, H)),
     ["crop", "--src", f"{W}x{H}", "--dst", "1920x1080", "--crop", ",".join(map(str, CROP)),
      "--base", f"{W}x{H}"], lambda r: naive_crop(r, (W, H), PREVIEW, CROP, (W, H))),
]


def best(runs, f):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def per_rectangle(rects, rng):
    """Each conversion with a parameter a rectangle: each face its own image, ratio, crop."""
    n = len(rects)
    sizes = np.stack([rng.integers(W // 2, W + 1, n), rng.integers(H // 2, H + 1, n)], 1)
    ratios = rng.uniform(1.0, 4.0, n)
    crops = np.stack([rng.integers(0, 504, n), rng.integers(0, 378, n),
                      np.full(n, 3024), np.full(n, 2268)], 1)
    return [
        ("check", lambda: roicalc.check(rects, size=sizes)),
        ("zoom", lambda: roicalc.zoom(rects, size=(W, H), ratio=ratios)),
        ("scale", lambda: roicalc.scale(rects, src=sizes, target=PREVIEW)),
        ("crop", lambda: roicalc.crop(rects, src=(W, H), dst=PREVIEW, crop=crops, base=(W, H))),
    ]


def threads(rects, runs, count):
    """The crop chain's batch split across `count` threads, each a part."""
    parts = np.array_split(rects, count)

    def run():
        workers = [threading.Thread(target=lambda p=p: roicalc.crop(
            p, src=(W, H), dst=PREVIEW, crop=CROP, base=(W, H))) for p in parts]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
    return best(runs, run)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/host")
    parser.add_argument("--rects", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    a = parser.parse_args()
    tool = os.path.join(a.build, "tools", "roicalc", "roicalc")
    rng = np.random.default_rng(0x5eed)
    side = rng.integers(40, 501, a.rects)
    left, top = rng.integers(0, W - side), rng.integers(0, H - side)
    rects = np.stack([left, top, left + side - 1, top + side - 1], 1).astype(np.int32)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        np.savetxt(f, rects, fmt="%d")
        path = f.name
    ns = lambda s: f"{s * 1e9 / a.rects:9.1f} ns"
    print(f"{a.rects} rectangles, the best of {a.runs} runs")
    print(f"{'method':8}{'python':>12}{'roicalc':>12}{'numpy':>12}"
          f"{'wrong (even)':>14}{'wrong (away)':>14}")
    try:
        for name, batch, args, naive in CONVERSIONS:
            exact = batch(rects).rects
            wrong = []
            for rule in (np.round, away):
                ROUND[0] = rule
                wrong.append(int(np.count_nonzero(np.any(naive(rects) != exact, axis=1))))
            ROUND[0] = np.round
            python = best(a.runs, lambda: batch(rects))
            def stream():
                with open(path) as src:
                    subprocess.run([tool, *args], stdin=src, stdout=subprocess.DEVNULL,
                                   check=True)
            streamed = best(a.runs, stream)
            numpy_time = best(a.runs, lambda: naive(rects))
            print(f"{name:8}{ns(python):>12}{ns(streamed):>12}{ns(numpy_time):>12}"
                  f"{wrong[0]:>14}{wrong[1]:>14}")
    finally:
        os.unlink(path)
    print("a parameter a rectangle:")
    for name, run in per_rectangle(rects, rng):
        print(f"{name:8}{ns(best(a.runs, run)):>12}")
    one, four = threads(rects, a.runs, 1), threads(rects, a.runs, 4)
    print(f"crop on 1 thread {ns(one)}, on 4 threads {ns(four)}: {one / four:.2f} times "
          f"(on {len(os.sched_getaffinity(0))} cores)")


if __name__ == "__main__":
    sys.exit(main())
