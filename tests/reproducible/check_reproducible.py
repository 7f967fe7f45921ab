#!/usr/bin/env python3
"""Checks that the shipped files do not depend on where or when they were built.

Makes a second checkout of the same commit (with the same uncommitted changes, if any)
at another path, builds there what ships, and compares it byte for byte with this
checkout's builds:
  - android-arm64: the stripped artifact and its debug twin;
  - host: every file that the host build installs (the library, the camera log stand-in,
    roicalc and its man page, the Python module, the CMake and pkg-config files), the
    second build made with another umask, time zone, locale and number of jobs;
  - wasm: the calculator's archive;
  - the release bundle written by scripts/release.sh --snapshot in each checkout, whose
    files, SHA256SUMS, owners and times are checked too.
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
# What the second checkout builds of the host tree: everything that installs, no tests;
# of the wasm tree, the library alone.
INSTALLING = ["-DROI_BUILD_TESTS=OFF", "-DROI_BUILD_EXAMPLES=OFF", "-DROI_BUILD_BENCHMARKS=OFF"]
LIBRARY_ONLY = INSTALLING + ["-DROI_BUILD_TOOLS=OFF", "-DROI_BUILD_EXPLORER=OFF"]
# The second host build's surroundings, unlike the first's.
ELSEWHERE = {"TZ": "Pacific/Kiritimati", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}
SECOND_UMASK = 0o077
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


BUNDLE_FILES = ["Android.bp", "LICENSE", "SHA256SUMS", "VERIFY.txt", "canonical-1000000.sha256",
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

    elsewhere = dict(env, **ELSEWHERE)
    fewer = ["-j", str(max(1, args.jobs // 3))]
    umask = os.umask(SECOND_UMASK)
    try:
        run(["cmake", "--preset", "host", *INSTALLING], cwd=other, env=elsewhere)
        run(["cmake", "--build", "--preset", "host", *fewer], cwd=other, env=elsewhere)
    finally:
        os.umask(umask)
    prefixes = [os.path.join(work, "install-first"), os.path.join(work, "install-second")]
    run(["cmake", "--install", builds["host"], "--prefix", prefixes[0]])
    run(["cmake", "--install", os.path.join(other, "build", "host"), "--prefix", prefixes[1]])
    installed = [sorted(os.path.relpath(os.path.join(d, f), prefix)
                        for d, _, files in os.walk(prefix) for f in files) for prefix in prefixes]
    if installed[0] != installed[1] or "bin/roicalc" not in installed[0]:
        print(f"FAIL: the two installs hold {installed[0]}\n  and {installed[1]}")
        ok = False
    for name in installed[0]:
        first, second = (os.path.join(prefix, name) for prefix in prefixes)
        ok &= identical(first, second)
        modes = [os.stat(p).st_mode & 0o7777 for p in (first, second) if os.path.exists(p)]
        if len(set(modes)) > 1:
            print(f"FAIL: {name} installs with modes {[oct(m) for m in modes]}")
            ok = False

    run(["cmake", "--preset", "wasm", *LIBRARY_ONLY], cwd=other, env=env)
    run(["cmake", "--build", "--preset", "wasm", "--target", "keln_roi_calculator", *jobs],
        cwd=other, env=env)
    ok &= identical(os.path.join(builds["wasm"], ARCHIVE), os.path.join(other, "build", "wasm", ARCHIVE))

    bundles = [os.path.join(work, "release-first"), os.path.join(work, "release-second")]
    for tree, out in zip((root, other), bundles):
        run(["bash", os.path.join(tree, "scripts", "release.sh"), "--snapshot"], cwd=tree,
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
