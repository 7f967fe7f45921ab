#!/usr/bin/env python3
"""Checks that scripts/release.sh ships only what it has tested, from a tree it can name.

In a clone of this checkout (its uncommitted files committed there, so that the clone is
a clean tree at a commit of its own):
  - without --snapshot, an untagged commit and a tree with changes are refused, before
    anything is built, with the reason;
  - tagged v<version>, release.sh writes the bundle under the release's name, and its
    VERIFY.txt names the tag and the commit;
  - with the cover scale's direction inverted in the source (a library that computes
    wrongly but builds and links like the right one), release.sh --snapshot fails,
    names the failing check, and writes no bundle.

  check_release.py --root DIR [--work DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                "reproducible"))
from check_reproducible import second_checkout  # noqa: E402

SOURCE = "utils/roiCalculator/roiCalculator.cpp"
# The mutant: the cover scale called the other way round.
RIGHT = "coverScale(rect, srcSize, targetSize, reverse);"
WRONG = "coverScale(rect, srcSize, targetSize, !reverse);"


def git(tree, *args):
    return subprocess.run(["git", "-C", tree, "-c", "user.name=release check",
                           "-c", "user.email=release-check@localhost", *args],
                          check=True, capture_output=True, text=True).stdout


def release(tree, out, *args):
    env = dict(os.environ, ROI_RELEASE_DIR=out,
               NODE_PATH=os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    proc = subprocess.run(["bash", os.path.join(tree, "scripts", "release.sh"), *args],
                          cwd=tree, env=env, capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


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
        f.write(right)
    out = os.path.join(work, "tagged")
    rc, output = release(tree, out)
    name = f"libkeln-roi-calculator-{version}-android-arm64.tar.gz"
    c.expect(rc == 0 and bundles(out) == [name],
             f"the tagged clean tree is released as {name}", output)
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
