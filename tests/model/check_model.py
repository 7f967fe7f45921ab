#!/usr/bin/env python3
"""Runs the seeded cases of roi_identity_driver through the built library and through the
independent model, and compares every rectangle and every log line exactly.

  check_model.py --cases N --source roiCalculator.cpp -- [EMULATOR ...] DRIVER

Stops at the first mismatch and prints the case with both texts.
"""
import argparse
import re
import subprocess
import sys
import time

import roi_model
from roi_model import Model, from_bits

HEADER = re.compile(r"case (\d+) m(\d) level (-?\d+)( adv)? in=\[(-?\d+) (-?\d+) (-?\d+) (-?\d+)\] (.*)")
SIZE = r"(-?\d+)x(-?\d+)"
PARAMS = {
    0: re.compile(rf"size={SIZE}$"),
    1: re.compile(rf"size={SIZE} z=([0-9a-f]{{8}})$"),
    2: re.compile(rf"src={SIZE} target={SIZE} reverse=([01])$"),
    3: re.compile(rf"src={SIZE} dst={SIZE} crop=\[(-?\d+) (-?\d+) (-?\d+) (-?\d+)\] base={SIZE} "
                  r"into=([01]) shift=([0-9a-f]{8}),([0-9a-f]{8})$"),
}


def expected_block(header, model_for):
    m = HEADER.match(header)
    if not m:
        raise ValueError(f"unreadable case line: {header!r}")
    method, level = int(m.group(2)), int(m.group(3))
    rect = [int(m.group(i)) for i in range(5, 9)]
    p = PARAMS[method].match(m.group(9))
    if not p:
        raise ValueError(f"unreadable parameters: {header!r}")
    g = [x for x in p.groups()]
    model = model_for(level)
    model.lines = []
    if method == 0:
        out = model.check(rect, (int(g[0]), int(g[1])))
    elif method == 1:
        out = model.zoom(rect, (int(g[0]), int(g[1])), from_bits(int(g[2], 16)))
    elif method == 2:
        out = model.scale(rect, (int(g[0]), int(g[1])), (int(g[2]), int(g[3])), g[4] == "1")
    else:
        ints = [int(x) for x in g[:10]]
        out = model.crop(rect, ints[0:2], ints[2:4], ints[4:8], ints[8:10], g[10] == "1",
                         (from_bits(int(g[11], 16)), from_bits(int(g[12], 16))))
    text = [header]
    text += [f"{prio} {tag} {message}" for prio, tag, message in model.lines]
    text.append(" out=[%d %d %d %d]" % tuple(out))
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cases", type=int, default=200000)
    parser.add_argument("--source", required=True, help="the calculator's source file")
    parser.add_argument("command", nargs="+", help="the driver, emulator first")
    args = parser.parse_args()

    models = {}

    def model_for(level):
        if level not in models:
            models[level] = Model(args.source, "roiCalculator.cpp", level)
        return models[level]

    start = time.monotonic()
    proc = subprocess.Popen(args.command + ["--cases", str(args.cases)], stdout=subprocess.PIPE,
                            text=True, bufsize=1 << 20)
    block, checked = [], 0

    def compare(block):
        want = expected_block(block[0], model_for)
        if want != block:
            print(f"FAIL: the library and the model differ in {block[0]}")
            for i in range(max(len(want), len(block))):
                got = block[i] if i < len(block) else "<nothing>"
                exp = want[i] if i < len(want) else "<nothing>"
                mark = "  " if got == exp else "! "
                print(f"{mark}library: {got}")
                if got != exp:
                    print(f"{mark}model:   {exp}")
            return False
        return True

    for line in proc.stdout:
        line = line.rstrip("\n")
        if line.startswith("case ") and block:
            if not compare(block):
                proc.kill()
                return 1
            checked += 1
            block = []
        block.append(line)
    if block:
        if not compare(block):
            return 1
        checked += 1
    if proc.wait() != 0:
        print(f"FAIL: the driver exited with {proc.returncode}")
        return 1
    if checked != args.cases:
        print(f"FAIL: {checked} cases read, {args.cases} expected")
        return 1
    print(f"ok: {checked} cases, rectangles and log lines identical to the model "
          f"({time.monotonic() - start:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
