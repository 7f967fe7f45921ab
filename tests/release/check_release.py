#!/usr/bin/env python3
"""Checks that scripts/release.sh ships only what it has tested, from a tree it can name.

In a clone of this checkout (its uncommitted files committed there, so that the clone is
a clean tree at a commit of its own):
  - --help to a full disk, and an unknown argument with stderr on one, are usage: status 2;
  - without --snapshot, an untagged commit and a tree with changes are refused, before
    anything is built, with the reason;
  - tagged v<version>, release.sh writes the bundle under the release's name, and its
    VERIFY.txt names the tag and the commit;
  - with the cover scale's direction inverted in the source (a library that computes
    wrongly but builds and links like the right one), release.sh --snapshot fails,
    names the failing check, and writes no bundle;
  - with a function exported beside the methods, the artifact's own tests fail: named,
    status 1, no bundle;
  - with build/android-arm64 configured beforehand with other flags, the tagged release
    still gives the bytes of this checkout's own android-arm64 build (which must exist),
    and the tarball is readable by others under umask 022;
  - on a full disk (a small tmpfs, where root may mount one), the release fails, says
    what it could not write, and leaves nothing in the release folder.

  check_release.py --root DIR [--work DIR]
"""
import argparse
import contextlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "reproducible"))
from check_reproducible import second_checkout  # noqa: E402

SOURCE = "utils/roiCalculator/roiCalculator.cpp"
# The mutant: the cover scale mapping each edge the other way round.
RIGHT = "    if (reverse) {"
WRONG = "    if (!reverse) {"
# A function exported beside the methods: it computes nothing wrong, but the artifact's own
# tests refuse any export but the methods'.
EXTRA_EXPORT = '\nextern "C" __attribute__((visibility("default"))) int roiExtraExport() { return 1; }\n'
ARTIFACT = "utils/roiCalculator/libkeln.pmx.roi.calculator.so"


def git(tree, *args):
    return subprocess.run(["git", "-C", tree, "-c", "user.name=release check",
                           "-c", "user.email=release-check@localhost", *args],
                          check=True, capture_output=True, text=True).stdout


def release(tree, out, *args, umask=None):
    env = dict(os.environ, ROI_RELEASE_DIR=out,
               NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    proc = subprocess.run(["bash", os.path.join(tree, "scripts", "release.sh"), *args],
                          cwd=tree, env=env, capture_output=True, text=True,
                          preexec_fn=None if umask is None else lambda: os.umask(umask))
    return proc.returncode, proc.stdout + proc.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def member(tarball, name):
    with tarfile.open(tarball) as tar:
        top = tar.getmembers()[0].name
        return tar.extractfile(f"{top}/{name}").read()


@contextlib.contextmanager
def full_disk(folder):
    """A 16 KiB tmpfs at folder (smaller than any bundle), or None where none can be mounted."""
    os.makedirs(folder)
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder],
        capture_output=True).returncode == 0
    try:
        yield folder if mounted else None
    finally:
        if mounted:
            subprocess.run(["umount", folder], check=False)


def bundles(out):
    return sorted(f for f in os.listdir(out) if f.endswith(".tar.gz")) if os.path.isdir(out) else []


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, ok, what, output=""):
        print(("ok: " if ok else "FAIL: ") + what, flush=True)
        if not ok:
            self.failures += 1
            print("\n".join(output.splitlines()[-40:]))


def check(args):
    root = os.path.abspath(args.root)
    work = tempfile.mkdtemp(prefix="roi-release-", dir=args.work)
    tree = os.path.join(work, "checkout")
    second_checkout(root, tree)
    if git(tree, "status", "--porcelain"):
        git(tree, "add", "-A")
        git(tree, "commit", "-qm", "the uncommitted changes of the checkout under test")
    for tag in git(tree, "tag", "--points-at", "HEAD").split():
        git(tree, "tag", "-d", tag)
    with open(os.path.join(tree, "CMakeLists.txt")) as f:
        version = re.search(r"^project\(\w+ VERSION ([0-9.]+)", f.read(), re.M).group(1)
    c = Checks()

    script = os.path.join(tree, "scripts", "release.sh")
    for args, stream in ((["--help"], "stdout"), (["--bogus"], "stderr")):
        with open("/dev/full", "w") as full:
            rc = subprocess.run(["bash", script, *args], cwd=tree, capture_output=False,
                                **{stream: full, "stdin": subprocess.DEVNULL}).returncode
        c.expect(rc == 2, f"release.sh {args[0]} with its {stream} on a full disk is usage: "
                 f"status 2 (got {rc})")

    out = os.path.join(work, "untagged")
    rc, output = release(tree, out)
    c.expect(rc == 1 and f"HEAD is not tagged v{version}" in output and not bundles(out),
             "an untagged commit is refused without --snapshot", output)

    source = os.path.join(tree, SOURCE)
    with open(source) as f:
        right = f.read()
    c.expect(right.count(RIGHT) == 1, f"the mutant's line is in {SOURCE} once")
    with open(source, "w") as f:
        f.write(right.replace(RIGHT, WRONG))
    git(tree, "tag", f"v{version}")
    out = os.path.join(work, "dirty")
    rc, output = release(tree, out)
    c.expect(rc == 1 and "changes not committed" in output and not bundles(out),
             "a tree with changes is refused without --snapshot", output)

    out = os.path.join(work, "mutant")
    rc, output = release(tree, out, "--snapshot")
    c.expect(rc == 1 and "release: FAILED: the library's unit tables on arm64" in output
             and not bundles(out),
             "a library that inverts the cover scale fails the release, and nothing is written",
             output)

    with open(source, "w") as f:
        f.write(right + EXTRA_EXPORT)
    out = os.path.join(work, "export")
    rc, output = release(tree, out, "--snapshot")
    c.expect(rc == 1 and "release: FAILED: the artifact's own tests" in output
             and not bundles(out),
             "a library with an export beyond the methods fails the artifact's own tests, "
             "named, and nothing is written", output)

    # The usual build folder, configured earlier with other flags: none of it may ship.
    with open(source, "w") as f:
        f.write(right)
    stale = os.path.join(tree, "build", "android-arm64")
    run = subprocess.run(["bash", "-c", 'cmake --preset android-arm64 '
                          '-DCMAKE_CXX_FLAGS_RELEASE=-O1 >/dev/null && '
                          'cmake --build build/android-arm64 >/dev/null'],
                         cwd=tree, capture_output=True, text=True)
    c.expect(run.returncode == 0, "build/android-arm64 configured with -O1 and built",
             run.stdout + run.stderr)
    reference = os.path.join(root, "build", "android-arm64", ARTIFACT)
    c.expect(os.path.isfile(reference), f"{reference} exists (build the android-arm64 preset)")
    out = os.path.join(work, "tagged")
    rc, output = release(tree, out, umask=0o022)
    name = f"libkeln-roi-calculator-{version}-android-arm64.tar.gz"
    c.expect(rc == 0 and bundles(out) == [name],
             f"the tagged clean tree is released as {name}", output)
    if rc == 0 and bundles(out) == [name] and os.path.isfile(reference):
        tarball = os.path.join(out, name)
        shipped = member(tarball, "libkeln.pmx.roi.calculator.so")
        c.expect(read(os.path.join(stale, ARTIFACT)) != shipped,
                 "the -O1 build of build/android-arm64 differs from what ships")
        c.expect(shipped == read(reference) and
                 member(tarball, "libkeln.pmx.roi.calculator.so.debug") ==
                 read(reference + ".debug"),
                 "the bundle ships the bytes of a fresh android-arm64 build, not those of "
                 "the build folder configured before")
        mode = stat.S_IMODE(os.stat(tarball).st_mode)
        c.expect(mode == 0o644, f"the tarball is readable by others under umask 022 ({mode:o})")
    if rc == 0 and bundles(out) == [name]:
        commit = git(tree, "rev-parse", "HEAD").strip()
        with tarfile.open(os.path.join(out, name)) as tar:
            top = tar.getmembers()[0].name
            verify = tar.extractfile(f"{top}/VERIFY.txt").read().decode()
            listed = {m.name[len(top) + 1:] for m in tar.getmembers() if m.isfile()}
            bp = tar.extractfile(f"{top}/Android.bp").read().decode()
        c.expect(f"source: tag v{version}, commit {commit}" in verify,
                 "VERIFY.txt names the tag and the commit", verify)
        c.expect("cc_prebuilt_library_shared" in bp and '"LICENSE"' in bp and
                 all(f in listed for f in ("LICENSE", "libkeln.pmx.roi.calculator.so",
                                           "include/roiCalculator.h")),
                 "the bundle's Android.bp is a prebuilt module of the files it holds", bp)
    with full_disk(os.path.join(work, "full")) as full:
        if full is None:
            print("skipped: the full disk (no tmpfs could be mounted here)")
        else:
            rc, output = release(tree, full, "--snapshot")
            c.expect(rc == 1 and "release: FAILED: cannot write " in output
                     and os.listdir(full) == [],
                     "on a full disk the release fails, says what it could not write, and "
                     "leaves nothing behind", output + "\nleft: " + " ".join(os.listdir(full)))
    if c.failures == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"(the checkout and its builds are kept in {work})")
    return 1 if c.failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--work", help="folder for the clone (default: the system's)")
    return check(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
