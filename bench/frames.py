#!/usr/bin/env python3
"""What each method's own body does with the stack, in each build of the library, read
from its disassembly: registers saved (x86-64 push, 64-bit Arm stp/str to sp), other
writes to the stack, adjustments of the stack pointer, and reads of it (on x86-64 the
crop chain's last two arguments arrive on the stack and are read there). The body is the
method's symbol up to the next one; the out-of-line parts (.cold, the continuations) are
not in it. With debug lines off the library's calls run only these bodies.

  frames.py [BUILD ...]      (default: every build/* tree that holds the library)

Uses llvm-objdump, which reads both architectures.
"""
import glob
import os
import re
import subprocess
import sys

LIBRARY = "utils/roiCalculator/libkeln.pmx.roi.calculator.so"
METHODS = ("checkRectIsValid", "convertRectByZoomRatio", "convertRect2DstSizeByOnlyScale",
           "convertRect2DstSizeByCrop")
SYMBOL = re.compile(r"^[0-9a-f]+ <(.*)>:$")


def bodies(library):
    text = subprocess.run(["llvm-objdump", "-d", "--no-show-raw-insn", "-C", library],
                          check=True, capture_output=True, text=True).stdout
    found, name = {}, None
    for line in text.splitlines():
        m = SYMBOL.match(line)
        if m:
            name = m.group(1)
            found[name] = []
        elif name is not None and "\t" in line:
            found[name].append(line.split("\t", 1)[1].strip())
    return found


def kinds(lines):
    saved = written = adjusted = read = 0
    for insn in lines:
        op, _, rest = insn.partition("\t")
        op, rest = op.strip(), rest.split("#")[0].strip()
        if op.startswith("push"):
            saved += 1
        elif op.startswith(("stp", "str")) and "[sp" in rest:
            saved += 1
        elif op.startswith(("sub", "add")) and re.search(r"(%rsp$|^sp, sp)", rest):
            adjusted += 1
        elif "(%rsp)" in rest:
            # AT&T operands: the destination is the last.
            if rest.endswith("(%rsp)") and not op.startswith(("cmp", "test")):
                written += 1
            else:
                read += 1
        elif "[sp" in rest:
            read += 1
    return saved, written, adjusted, read


def main():
    builds = sys.argv[1:] or sorted(d for d in glob.glob("build/*")
                                    if os.path.exists(os.path.join(d, LIBRARY)))
    print(f"{'build':16} {'method':32} {'saved':>5} {'written':>7} {'sp moved':>8} {'read':>5}")
    for build in builds:
        found = bodies(os.path.join(build, LIBRARY))
        for method in METHODS:
            body = next((lines for name, lines in found.items()
                         if name.startswith(f"roiCalculator::{method}(") and not re.search(r"clone|\.cold|@plt", name)),
                        None)
            if body is None:
                print(f"{os.path.basename(build):16} {method:32} not found")
                continue
            saved, written, adjusted, read = kinds(body)
            print(f"{os.path.basename(build):16} {method:32} {saved:5} {written:7} {adjusted:8} "
                  f"{read:5}")


if __name__ == "__main__":
    main()
