#!/usr/bin/env python3
"""Fails when an object contains a fused multiply-add instruction.

The calculator's numbers round every product and every sum on their own; one fused
multiply-add changes results in the last bit, and GCC emits them by default on arm64.
Disassembles each file with the given objdump and looks for the fused forms of the
file's machine: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls on AArch64; vfmadd*, vfmsub*,
vfnmadd*, vfnmsub* on x86-64.
"""
import argparse
import re
import subprocess
import sys

FUSED = {
    "aarch64": re.compile(r"^(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\b"),
    "x86-64": re.compile(r"^vf(n)?m(add|sub)"),
}
SYMBOL = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def machine(disassembly):
    for line in disassembly.splitlines()[:5]:
        if "file format" in line:
            if "aarch64" in line:
                return "aarch64"
            if "x86-64" in line:
                return "x86-64"
    return None


def fused_instructions(objdump, path):
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                          capture_output=True, text=True).stdout
    arch = machine(text)
    if arch is None:
        print(f"ERROR {path}: machine not recognised by this check", file=sys.stderr)
        sys.exit(2)
    found, symbol = [], "?"
    for line in text.splitlines():
        m = SYMBOL.match(line)
        if m:
            symbol = m.group(1)
            continue
        parts = line.split("\t")
        if len(parts) >= 2 and parts[0].strip().endswith(":"):
            insn = parts[1].strip()
            if FUSED[arch].match(insn):
                found.append(f"{symbol}: {' '.join(p.strip() for p in parts[1:])}")
    return arch, found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("files", nargs="+")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--expect-fused", action="store_true",
                        help="succeed only if every file has fused instructions (checks the check)")
    args = parser.parse_args()
    status = 0
    for path in args.files:
        arch, found = fused_instructions(args.objdump, path)
        if found:
            print(f"{'ok' if args.expect_fused else 'FAIL'} {path} ({arch}): "
                  f"{len(found)} fused multiply-add instructions")
            for entry in found[:20]:
                print(f"  {entry}")
        else:
            print(f"{'FAIL' if args.expect_fused else 'ok'} {path} ({arch}): no fused multiply-add")
        if bool(found) != args.expect_fused:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
