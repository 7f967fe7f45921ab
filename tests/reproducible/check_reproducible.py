#!/usr/bin/env python3
"""Checks that the shipped files do not depend on where or when they were built.

Makes a second checkout of the same commit (with the same uncommitted changes, if any)
at another path, builds there what ships, and compares it byte for byte with this
checkout's builds:
  - android-arm64: the stripped artifact and its debug twin;
  - host: the installed library and the camera log stand-in beside it;
  - wasm: the calculator's archive;
  - the release bundle written by scripts/release.sh in each checkout, whose files,
    SHA256SUMS, owners and times are checked too.
It also reads every file that this checkout's host build installs, and the shipped
files, for a path of either checkout (the install prefix and system folders may
appear). Where two files differ, diffoscope says how.

  check_reproducible.py --root DIR [--work DIR] [--jobs N]
  check_reproducible.py --compare A B [--expect-difference]

The builds of this checkout (build/android-arm64, build/host, build/wasm) must exist.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

ARTIFACT = "utils/roiCalculator/libkeln.pmx.roi.calculator.so"
ARCHIVE = "utils/roiCalculator/libkeln.pmx.roi.calculator.a"
INSTALLED = ["lib/libkeln.pmx.roi.calculator.so", "lib/libkeln.quelm.log.so"]
# What the second checkout builds of the host and wasm trees: the library and what
# installs with it, nothing else.
LIBRARY_ONLY = ["-DROI_BUILD_TESTS=OFF", "-DROI_BUILD_TOOLS=OFF", "-DROI_BUILD_EXAMPLES=OFF",
                "-DROI_BUILD_BENCHMARKS=OFF", "-DROI_BUILD_EXPLORER=OFF"]
REPORT_LINES = 120


def run(command, cwd=None, env=None):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)


def explain(a, b):
    """What diffoscope says of two files, shortened."""
    if shutil.which("diffoscope") is None:
        return "(diffoscope is not installed)\n"
    proc = subprocess.run(["diffoscope", "--no-progress", "--text", "-", a, b],
                          capture_output=True, text=True, errors="replace")
    lines = proc.stdout.splitlines()
    more = f"\n... {len(lines) - REPORT_LINES} more lines" if len(lines) > REPORT_LINES else ""
    return "\n".join(lines[:REPORT_LINES]) + more + "\n"


def same(a, b):
    """Compares two files; prints, and returns second, why they differ."""
    for path in (a, b):
        if not os.path.isfile(path):
            print(f"FAIL: {path} is missing")
            return False, ""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        if fa.read() == fb.read():
            print(f"same: {a}\n      {b}")
            return True, ""
    report = explain(a, b)
    print(f"FAIL: {a}\n  and {b} differ:\n{report}")
    return False, report


def identical(a, b):
    return same(a, b)[0]


BUNDLE_FILES = ["Android.bp", "SHA256SUMS", "VERIFY.txt", "canonical-1000000.sha256",
                "include/roiCalculator.h", "libkeln.pmx.roi.calculator.abi",
                "libkeln.pmx.roi.calculator.so", "libkeln.pmx.roi.calculator.so.debug"]


def bundle_faults(tarball, artifact):
    """What is wrong in a release bundle: its files, their sums, owners and times."""
    faults = []
    with tarfile.open(tarball) as tar:
        members = tar.getmembers()
        top = members[0].name if members else ""
        files = {m.name[len(top) + 1:]: m for m in members if m.isfile()}
        if sorted(files) != BUNDLE_FILES:
            faults.append(f"files {sorted(files)}, not {BUNDLE_FILES}")
        if [m.name for m in members] != sorted(m.name for m in members):
            faults.append("entries not sorted")
        if {(m.uid, m.gid) for m in members} != {(0, 0)} or len({m.mtime for m in members}) != 1:
            faults.append("owners or times not fixed")
        read = {name: tar.extractfile(m).read() for name, m in files.items()}
    for line in read.get("SHA256SUMS", b"").decode().splitlines():
        digest, _, name = line.partition("  ")
        if hashlib.sha256(read.get(name, b"")).hexdigest() != digest:
            faults.append(f"SHA256SUMS does not hold for {name}")
    with open(artifact, "rb") as f:
        if read.get("libkeln.pmx.roi.calculator.so") != f.read():
            faults.append("its library is not the build's artifact")
    return faults


def second_checkout(root, dest):
    """A clone of root's commit at dest, with root's uncommitted files laid over it."""
    run(["git", "clone", "-q", "--no-hardlinks", root, dest])
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for name in filter(None, listed.decode().split("\0")):
        src, dst = os.path.join(root, name), os.path.join(dest, name)
        if os.path.isfile(src):
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(src, dst)
        elif os.path.lexists(dst):
            os.remove(dst)


def paths_in(files, needles):
    """The files (and needles) among files that hold one of the needles."""
    found = []
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        found += [(path, n) for n in needles if n.encode() in data]
    return found


def check(args):
    root = os.path.abspath(args.root)
    builds = {name: os.path.join(root, "build", name) for name in ("android-arm64", "host", "wasm")}
    missing = [d for d in builds.values() if not os.path.isdir(d)]
    if missing:
        print(f"FAIL: {', '.join(missing)} missing: build those presets first")
        return 1
    work = tempfile.mkdtemp(prefix="roi-reproducible-", dir=args.work)
    # Another path, of another length, at another time.
    other = os.path.join(work, "elsewhere", "second-checkout")
    second_checkout(root, other)
    env = dict(os.environ, NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    jobs = ["-j", str(args.jobs)]
    ok = True

    run(["cmake", "--preset", "android-arm64"], cwd=other, env=env)
    run(["cmake", "--build", "--preset", "android-arm64", *jobs], cwd=other, env=env)
    for suffix in ("", ".debug"):
        ok &= identical(os.path.join(builds["android-arm64"], ARTIFACT + suffix),
                   os.path.join(other, "build", "android-arm64", ARTIFACT + suffix))

    run(["cmake", "--preset", "host", *LIBRARY_ONLY], cwd=other, env=env)
    run(["cmake", "--build", "--preset", "host", *jobs], cwd=other, env=env)
    prefixes = [os.path.join(work, "install-first"), os.path.join(work, "install-second")]
    run(["cmake", "--install", builds["host"], "--prefix", prefixes[0]])
    run(["cmake", "--install", os.path.join(other, "build", "host"), "--prefix", prefixes[1]])
    for name in INSTALLED:
        ok &= identical(os.path.join(prefixes[0], name), os.path.join(prefixes[1], name))

    run(["cmake", "--preset", "wasm", *LIBRARY_ONLY], cwd=other, env=env)
    run(["cmake", "--build", "--preset", "wasm", "--target", "keln_roi_calculator", *jobs],
        cwd=other, env=env)
    ok &= identical(os.path.join(builds["wasm"], ARCHIVE), os.path.join(other, "build", "wasm", ARCHIVE))

    bundles = [os.path.join(work, "release-first"), os.path.join(work, "release-second")]
    for tree, out in zip((root, other), bundles):
        run(["bash", os.path.join(tree, "scripts", "release.sh")], cwd=tree,
            env=dict(env, ROI_RELEASE_DIR=out))
    names = [sorted(f for f in os.listdir(out) if f.endswith(".tar.gz")) for out in bundles]
    if len(names[0]) != 1 or names[0] != names[1]:
        print(f"FAIL: release bundles {names[0]} and {names[1]}")
        ok = False
    else:
        tarballs = [os.path.join(out, names[0][0]) for out in bundles]
        ok &= identical(*tarballs)
        for fault in bundle_faults(tarballs[0], os.path.join(builds["android-arm64"], ARTIFACT)):
            print(f"FAIL: release bundle {names[0][0]}: {fault}")
            ok = False

    shipped = [os.path.join(dirpath, f) for prefix in prefixes[:1]
               for dirpath, _, files in os.walk(prefix) for f in files]
    shipped += [os.path.join(builds["android-arm64"], ARTIFACT + s) for s in ("", ".debug")]
    shipped.append(os.path.join(builds["wasm"], ARCHIVE))
    for path, needle in paths_in(shipped, [root, other]):
        print(f"FAIL: {path} holds the checkout's path {needle}")
        ok = False
    if ok:
        print(f"reproducible: two checkouts ({root}, {other}) give the same files; "
              f"{len(shipped)} shipped or installed files hold no path of either")
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"(the second checkout and its builds are kept in {work})")
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root")
    parser.add_argument("--work", help="folder for the second checkout (default: the system's)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--compare", nargs=2, metavar=("A", "B"))
    parser.add_argument("--expect-difference", action="store_true",
                        help="with --compare: pass when the files differ and diffoscope says how")
    args = parser.parse_args()
    if args.compare:
        equal, report = same(*args.compare)
        if args.expect_difference:
            return 0 if not equal and args.compare[1] in report else 1
        return 0 if equal else 1
    if not args.root:
        parser.error("--root or --compare is needed")
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
