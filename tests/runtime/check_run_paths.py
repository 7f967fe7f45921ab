#!/usr/bin/env python3
"""Checks the run paths of every program and shared object a build tree holds.

The loader reads an empty run path entry, and a relative one, against the folder the
program is run in: a library placed there (an unpacked bugreport holds many) would be
loaded ahead of the system's, its constructors run by any command. Every entry must be
absolute or start at $ORIGIN.

  check_run_paths.py --build DIR [--readelf PROGRAM] [--expect FILE]...

--expect names a file that must be among those checked (the tool itself), so that a walk
that found nothing does not pass.
"""
import argparse
import os
import re
import subprocess
import sys

ELF_MAGIC = b"\x7fELF"
# ELF types that the loader maps: executables and shared objects (e_type 2 and 3).
LOADED_TYPES = (2, 3)


def loaded_elf(path):
    try:
        with open(path, "rb") as f:
            head = f.read(18)
    except OSError:
        return False  # gone, or not ours to read
    if len(head) < 18 or head[:4] != ELF_MAGIC:
        return False
    order = "little" if head[5] == 1 else "big"
    return int.from_bytes(head[16:18], order) in LOADED_TYPES


def run_paths(readelf, path):
    """The RPATH and RUNPATH strings of an ELF file."""
    out = subprocess.run([readelf, "-d", "-W", path], capture_output=True, text=True,
                         errors="replace").stdout
    return re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library (?:rpath|runpath): \[(.*)\]", out)


def bad_entries(value):
    """The entries of a run path that the loader would read against the current folder."""
    entries = value.split(":")
    empty = entries.count("")
    bad = [f"{empty} empty {'entry' if empty == 1 else 'entries'}"] if empty else []
    for entry in entries:
        if entry and not (entry.startswith("/") or entry.startswith("$ORIGIN")
                          or entry.startswith("${ORIGIN}")):
            bad.append(f"the relative entry {entry!r}")
    return bad


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args()
    checked, failures = set(), []
    for base, dirs, files in os.walk(args.build):
        # CMake's own probes (the compiler checks) are not what the build makes.
        dirs[:] = [d for d in dirs if d != "CMakeFiles"]
        for name in files:
            path = os.path.join(base, name)
            if os.path.islink(path) or not loaded_elf(path):
                continue
            checked.add(os.path.realpath(path))
            for value in run_paths(args.readelf, path):
                for bad in bad_entries(value):
                    failures.append(f"{os.path.relpath(path, args.build)}: {bad} in [{value}]")
    for path in args.expect:
        if os.path.realpath(path) not in checked:
            failures.append(f"{path} was not among the {len(checked)} files checked")
    for line in failures:
        print("FAIL:", line)
    print(f"{len(checked)} programs and shared objects checked, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
