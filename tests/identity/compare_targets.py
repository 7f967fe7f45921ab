#!/usr/bin/env python3
"""Checks that every target's build of the calculator gives byte-identical results.

Runs each target's roi_identity_driver (under its emulator where it needs one) over the
same seeded cases, all targets at once, and hashes each canonical output as it streams.
On a mismatch it runs the first differing target and the reference again side by side
and prints the first case whose text differs.

  compare_targets.py --cases N NAME=COMMAND [NAME=COMMAND ...]
  compare_targets.py --cases N --builds DIR... --expect NAME... [--digest FILE]

COMMAND is the driver's command line as a shell would split it, emulator first. With
--builds, the targets are read from each build tree's identity-targets.txt (which CMake
writes, NAME=COMMAND a line); every target named by --expect must be there, in that
order, the first the reference: a missing build fails the check.

With --digest, the reference's output must also have the SHA-256 that FILE states for
its number of cases (a line "HEX  roi_identity_driver --cases N", as sha256sum writes
it): the digest published with a release, which a build of one's own is checked
against. A file for another number of cases is reported and not compared.
"""
import os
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
    parser.add_argument("--builds", nargs="+", default=[], metavar="DIR")
    parser.add_argument("--expect", nargs="+", default=[], metavar="NAME")
    parser.add_argument("--digest", metavar="FILE")
    parser.add_argument("targets", nargs="*", metavar="NAME=COMMAND")
    args = parser.parse_args()

    lines = list(args.targets)
    for build in args.builds:
        path = os.path.join(build, "identity-targets.txt")
        if not os.path.exists(path):
            print(f"FAIL: {path} is missing: configure and build {build} first")
            return 1
        with open(path) as f:
            lines += [line.strip() for line in f if line.strip()]
    found = {}
    for line in lines:
        name, _, command = line.partition("=")
        found[name] = shlex.split(command)
    order = args.expect or list(found)
    missing = [name for name in order if name not in found]
    if missing:
        print(f"FAIL: no identity driver for {', '.join(missing)} in {' '.join(args.builds)}")
        return 1
    if len(order) < 2:
        print("FAIL: fewer than two targets to compare")
        return 1
    targets = [(name, found[name]) for name in order]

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
    if args.digest:
        status |= check_digest(args.digest, args.cases, results[ref_name]["sha256"])
    return status


def check_digest(path, cases, sha256):
    """Compares the reference's digest with the published one for the same cases."""
    with open(path) as f:
        published, _, command = f.readline().strip().partition("  ")
    stated = command.split()[-1] if command.split() else ""
    if stated != str(cases):
        print(f"digest not compared: {path} is for {stated or 'no'} cases, this run has {cases}")
        return 0
    if published != sha256:
        print(f"FAIL: the canonical output's SHA-256 is {sha256}, not {published} as {path} "
              "states: the calculator's results or lines, or the driver's cases, changed")
        return 1
    print(f"digest: {sha256} as published in {os.path.basename(path)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
