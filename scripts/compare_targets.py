#!/usr/bin/env python3
"""Checks that every target's build of the calculator gives byte-identical results.

Runs each target's roi_identity_driver (under its emulator where it needs one) over the
same seeded cases, all targets at once, and hashes each canonical output as it streams.
On a mismatch it runs the first differing target and the reference again side by side
and prints the first case whose text differs.

  compare_targets.py --cases N NAME=COMMAND [NAME=COMMAND ...]

COMMAND is the driver's command line as a shell would split it, emulator first.
"""
import argparse
import hashlib
import shlex
import subprocess
import sys
import threading
import time


def digest(command, cases, result):
    start = time.monotonic()
    proc = subprocess.Popen(command + ["--cases", str(cases)], stdout=subprocess.PIPE)
    h, size = hashlib.sha256(), 0
    while chunk := proc.stdout.read(1 << 20):
        h.update(chunk)
        size += len(chunk)
    result.update(rc=proc.wait(), sha256=h.hexdigest(), size=size,
                  seconds=time.monotonic() - start)


def first_difference(ref, other, cases):
    """Streams both outputs again and returns the first case whose text differs."""
    a = subprocess.Popen(ref + ["--cases", str(cases)], stdout=subprocess.PIPE, text=True)
    b = subprocess.Popen(other + ["--cases", str(cases)], stdout=subprocess.PIPE, text=True)
    block_a, block_b = [], []
    for line_a, line_b in zip(a.stdout, b.stdout):
        # A case's text starts with its "case" line; compare whole cases.
        if line_a.startswith("case ") and block_a != block_b:
            break
        if line_a.startswith("case "):
            block_a, block_b = [], []
        block_a.append(line_a)
        block_b.append(line_b)
    a.kill()
    b.kill()
    if block_a == block_b:
        return "the outputs differ only in length"
    return f"--- reference\n{''.join(block_a)}--- other\n{''.join(block_b)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cases", type=int, default=1000000)
    parser.add_argument("targets", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()

    targets = []
    for target in args.targets:
        name, _, command = target.partition("=")
        targets.append((name, shlex.split(command)))

    results = {name: {} for name, _ in targets}
    threads = [threading.Thread(target=digest, args=(cmd, args.cases, results[name]))
               for name, cmd in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    for name, _ in targets:
        r = results[name]
        print(f"{name:14} {r['sha256']}  {r['size']} bytes  {r['seconds']:.1f} s  exit {r['rc']}")
    failed = [name for name, _ in targets if results[name]["rc"] != 0]
    if failed:
        print(f"FAIL: the driver failed on {', '.join(failed)}")
        return 1

    ref_name, ref_cmd = targets[0]
    status = 0
    for name, cmd in targets[1:]:
        if results[name]["sha256"] != results[ref_name]["sha256"]:
            status = 1
            print(f"FAIL: {name} differs from {ref_name}")
            print(first_difference(ref_cmd, cmd, args.cases))
    if status == 0:
        print(f"identical: {len(targets)} targets, {args.cases} cases, "
              f"{results[ref_name]['size']} bytes each")
    return status


if __name__ == "__main__":
    sys.exit(main())
