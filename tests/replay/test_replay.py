#!/usr/bin/env python3
"""roicalc replay on logs made by logcat's own formatter, and on a faulty build's log.

  test_replay.py --roicalc CMD [--fixtures CMD] [--driver CMD] [--fault CMD] [-- unittest args]

Each CMD is a ;-separated command line (emulator first where there is one).
"""
import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROICALC = []
FIXTURES = []
DRIVER = []
FAULT = []
FIXTURE_DIR = None


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def run(command, *args, stdin=None):
    env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
    return subprocess.run(command + list(args), input=stdin, capture_output=True, text=True,
                          env=env, timeout=600)


def body(line):
    """A calculator line from the method on: what every build writes alike."""
    m = re.search(r"\S+:\d+ (\w+\(\) \[PMXRoiCalculator\]: .*)$", line)
    return m.group(1) if m else None


def replay_json(*args, stdin=None):
    r = run(ROICALC, "replay", "--json", *args, stdin=stdin)
    objects = [json.loads(line) for line in r.stdout.splitlines()]
    return r, objects[:-1], objects[-1]["summary"] if objects and "summary" in objects[-1] else None


def fixtures():
    global FIXTURE_DIR
    if FIXTURE_DIR is None:
        FIXTURE_DIR = tempfile.mkdtemp(prefix="roi-replay-")
        subprocess.run(FIXTURES + [FIXTURE_DIR], check=True, timeout=300)
    with open(os.path.join(FIXTURE_DIR, "manifest.json")) as f:
        return FIXTURE_DIR, json.load(f)


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class FormatTest(unittest.TestCase):
    def test_every_form_gives_the_script(self):
        folder, manifest = fixtures()
        script = manifest["script"]
        forms = {name: info for name, info in manifest.items() if name.endswith(".log")
                 and "tid" in info}
        self.assertGreaterEqual(len(forms), 25)
        for name, info in forms.items():
            with self.subTest(name):
                r, calls, summary = replay_json(os.path.join(folder, name))
                self.assertEqual(r.returncode, 0, r.stderr)
                whole = info.get("whole", False)
                self.assertEqual(summary["calls"], script["whole_calls"] if whole else script["calls"])
                self.assertEqual(summary["consistent"], script["consistent"])
                self.assertEqual(summary["rejected"], script["rejected"])
                self.assertEqual(summary["incomplete"], 0 if whole else script["incomplete"])
                self.assertEqual((summary["inconsistent"], summary["undecided"]), (0, 0))
                self.assertGreater(summary["skipped_lines"], 0)  # other tags, markers
                for call in calls:
                    self.assertEqual(call["pid"] is not None, info["pid"], call)
                    self.assertEqual(call["tid"] is not None, info["tid"], call)
                    self.assertIn(call["method"], ("zoom", "scale", "crop"))
                    self.assertIsInstance(call["line"], int)
                    if call["status"] in ("incomplete", "rejected"):
                        self.assertNotIn("request", call)
                    else:
                        self.assertIn(call["search"], ("exhaustive", "partial"))
                        self.assertTrue(call["request"].startswith("roicalc " + call["method"]))

    def test_the_two_threads_of_a_call_do_not_mix(self):
        folder, _ = fixtures()
        _, calls, _ = replay_json(os.path.join(folder, "threadtime.log"))
        tids = {(c["method"], c["tid"]) for c in calls if c["status"] == "consistent"}
        self.assertEqual({t for _, t in tids}, {4790, 4791, 4792})


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class ContentTest(unittest.TestCase):
    def test_one_edited_digit_is_the_one_inconsistent_call(self):
        folder, manifest = fixtures()
        r, calls, summary = replay_json(os.path.join(folder, "edited.log"))
        self.assertEqual(r.returncode, 1)
        bad = [c for c in calls if c["status"] == "inconsistent"]
        self.assertEqual(len(bad), 1, calls)
        self.assertEqual((bad[0]["line"], bad[0]["method"]),
                         (manifest["edited.log"]["line"], "zoom"))
        self.assertEqual(bad[0]["search"], "exhaustive")
        logged, expected = bad[0]["difference"]["logged"], bad[0]["difference"]["expected"]
        self.assertTrue(logged.startswith("convertRectByZoomRatio() [PMXRoiCalculator]: "
                                          "afterZoom new rect:["), logged)
        self.assertNotEqual(logged, expected)
        self.assertEqual(len(logged), len(expected))
        self.assertEqual(summary["consistent"], 8)

    def test_floats_strtof_alone_would_misjudge(self):
        folder, manifest = fixtures()
        r, calls, summary = replay_json(os.path.join(folder, "strtof.log"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(summary["calls"], manifest["strtof.log"]["calls"])
        self.assertEqual(summary["consistent"], summary["calls"])
        log = open(os.path.join(folder, "strtof.log")).read().splitlines()
        misread = 0
        for call in calls:
            line = log[call["line"] - 1]
            printed = re.findall(r"zoomratio (\S+)|shift=\[(\S+) (\S+)\]", "\n".join(
                log[call["line"] - 1:call["line"] + 1]))
            found = re.findall(r"--(?:ratio|shift) (\S+)", call["request"])[0].split(",")
            texts = [t for group in printed for t in group if t]
            # The float that reproduces the call is not the one strtof reads.
            if any(f32(float(a)) != f32(float(b)) for a, b in zip(found, texts)):
                misread += 1
            self.assertIn("D _K_PMXRoiCalculator", line)
        self.assertEqual(misread, summary["calls"])


class StatusTest(unittest.TestCase):
    def test_statuses(self):
        with tempfile.TemporaryDirectory() as tmp:
            empty = os.path.join(tmp, "other.log")
            with open(empty, "w") as f:
                f.write("12-21 06:53:20.123  1200  1210 I CameraService: opened\n")
            r = run(ROICALC, "replay", empty)
            self.assertEqual(r.returncode, 4)
            self.assertIn("no call of the calculator", r.stderr)
            self.assertIn("camera log level at 2 or less", r.stderr)
            self.assertEqual(r.stdout.splitlines()[-1],
                             "replay: 0 calls, 0 consistent, 0 inconsistent, 0 incomplete, "
                             "0 rejected")
            r = run(ROICALC, "replay", os.path.join(tmp, "missing.log"))
            self.assertEqual(r.returncode, 2)
            self.assertIn("roicalc: cannot open", r.stderr)
            r = run(ROICALC, "replay", tmp)
            self.assertEqual(r.returncode, 2)
            self.assertIn("Is a directory", r.stderr)
            r = run(ROICALC, "replay", "")
            self.assertEqual(r.returncode, 2)

    def test_odd_headers_are_skipped(self):
        body = "roiCalculator.cpp:96 convertRectByZoomRatio() [PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]"
        for head in ("a): ", "(): ", "x( 12): ", ") ", "D( ) ", "D(: ) ", "[PMXRoiCalculator]: ",
                     "_K_PMXRoiCalculator D x y ", "1 2 D _K_PMXRoiCalculator: ", ": "):
            with self.subTest(head):
                r = run(ROICALC, "replay", "-", stdin=head + body + "\n" + head + "\n")
                self.assertIn(r.returncode, (0, 4), r.stderr)
                self.assertTrue(r.stdout.startswith("replay: "), r.stdout)

    def test_a_log_of_this_build_is_consistent(self):
        log = run(ROICALC, *("crop 300,200,499,399 --src 800x600 --dst 384x216 --crop "
                             "100,75,200,150 --base 400x300 --log-level 2").split()).stderr
        log += run(ROICALC, *"zoom 40,40,59,59 --size 100x100 --ratio 1.3 --log-level 2".split()).stderr
        r = run(ROICALC, "replay", "-", stdin=log)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "replay: 2 calls, 2 consistent, 0 inconsistent, 0 incomplete, "
                                   "0 rejected\n")


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class OutputTest(unittest.TestCase):
    def test_text_block_and_summary(self):
        folder, manifest = fixtures()
        path = os.path.join(folder, "edited.log")
        r = run(ROICALC, "replay", path)
        self.assertEqual(r.returncode, 1)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], f"{path}:{manifest['edited.log']['line']}: zoom: inconsistent")
        self.assertTrue(lines[1].startswith("  roicalc zoom 10,20,60,70 --size 100x100 --ratio 1.7"))
        self.assertTrue(lines[2].startswith("  logged:   convertRectByZoomRatio()"))
        self.assertTrue(lines[3].startswith("  expected: convertRectByZoomRatio()"))
        self.assertEqual(lines[-1], "replay: 10 calls, 8 consistent, 1 inconsistent, "
                                    "0 incomplete, 1 rejected")

    def test_requests_reproduce_the_logged_lines(self):
        folder, _ = fixtures()
        path = os.path.join(folder, "threadtime.log")
        log = open(path).read().splitlines()
        _, calls, _ = replay_json(path)
        for call in calls:
            if call["status"] != "consistent":
                continue
            with self.subTest(call["request"]):
                args = call["request"].split()[1:]
                lines = run(ROICALC, *args, "--log-level", "2").stderr.splitlines()
                bodies = [body(l) for l in lines]
                logged = [body(l) for l in log
                          if "_K_PMXRoiCalculator" in l and f" {call['tid']} D " in l]
                first = body(log[call["line"] - 1])
                start = logged.index(first)
                self.assertEqual(bodies, logged[start:start + len(bodies)])

    def test_pictures_of_inconsistent_calls(self):
        folder, manifest = fixtures()
        with tempfile.TemporaryDirectory() as tmp:
            r = run(ROICALC, "replay", "--svg-dir", tmp, os.path.join(folder, "edited.log"))
            self.assertEqual(r.returncode, 1)
            names = os.listdir(tmp)
            self.assertEqual(names, [f"edited.log-{manifest['edited.log']['line']}-zoom.svg"])
            svg = open(os.path.join(tmp, names[0])).read()
            self.assertIn('id="logged-rect"', svg)
            self.assertIn('id="result-rect"', svg)
            self.assertIn("logged [", svg)
        with tempfile.TemporaryDirectory() as tmp:
            r = run(ROICALC, "replay", "--svg-dir", tmp, "--all",
                    os.path.join(folder, "threadtime.log"))
            self.assertEqual(r.returncode, 0)
            self.assertEqual(len(os.listdir(tmp)), 9)  # every verified call
        r = run(ROICALC, "replay", "--svg-dir", "/nonexistent/dir", os.path.join(folder, "edited.log"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot write /nonexistent/dir/", r.stderr)

    def test_full_disk(self):
        folder, _ = fixtures()
        with open("/dev/full", "w") as full:
            r = subprocess.run(ROICALC + ["replay", os.path.join(folder, "threadtime.log")],
                               stdout=full, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("roicalc: cannot write stdout: No space left on device", r.stderr)


@unittest.skipUnless(FAULT or "--fault" in sys.argv, "no contracted build")
class ContractedBuildTest(unittest.TestCase):
    """A build that fuses multiply-adds, replayed against this one."""

    CASES = 20000

    @staticmethod
    def calls_by_case(log):
        """Case number of every line, and the calculator's lines of each case (bodies)."""
        case, of_line, bodies = None, [], {}
        for line in log.splitlines():
            m = re.search(r" I roi_identity: case (\d+)$", line)
            if m:
                case = int(m.group(1))
            elif "_K_PMXRoiCalculator" in line:
                bodies.setdefault(case, []).append(body(line))
            of_line.append(case)
        return of_line, bodies

    def test_exactly_the_calls_no_float_reproduces(self):
        with tempfile.TemporaryDirectory() as tmp:
            fault_log = run(FAULT, "--cases", str(self.CASES), "--logcat").stdout
            normal_log = run(DRIVER, "--cases", str(self.CASES), "--logcat").stdout
            path = os.path.join(tmp, "fault.log")
            with open(path, "w") as f:
                f.write(fault_log)
            r, calls, summary = replay_json(path)
        of_line, fault = self.calls_by_case(fault_log)
        _, normal = self.calls_by_case(normal_log)
        differing = {c for c in fault if fault[c] != normal.get(c)}
        self.assertGreater(len(differing), 0, "the contracted build gives the same lines")
        flagged = {of_line[c["line"] - 1] for c in calls if c["status"] == "inconsistent"}
        self.assertGreater(len(flagged), 0)
        self.assertEqual(r.returncode, 1)
        # Nothing that this build writes alike is flagged.
        self.assertLessEqual(flagged, differing)
        for call in calls:
            case = of_line[call["line"] - 1]
            if case in differing and call["status"] == "consistent":
                # Another float printing alike reproduces the fault build's lines: check
                # the claim with the request replay names.
                args = call["request"].split()[1:]
                lines = run(ROICALC, *args, "--log-level", "2").stderr.splitlines()
                self.assertEqual([body(l) for l in lines], fault[case], call)
            elif case in differing:
                self.assertIn(call["status"], ("inconsistent", "undecided"), call)
                if call["status"] == "undecided":
                    self.assertEqual(call["search"], "partial")
            else:
                self.assertIn(call["status"], ("consistent", "rejected", "undecided"), call)
        self.assertEqual(summary["incomplete"], 0)
        print(f"\n{len(differing)} of {len(fault)} cases differ in the contracted build; "
              f"{len(flagged)} flagged inconsistent; summary {summary}")


def main():
    global ROICALC, FIXTURES, DRIVER, FAULT
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    parser = argparse.ArgumentParser()
    for name in ("--roicalc", "--fixtures", "--driver", "--fault"):
        parser.add_argument(name, default="")
    args = parser.parse_args(sys.argv[1:split])
    command = lambda text: [part for part in text.split(";") if part]
    ROICALC, FIXTURES = command(args.roicalc), command(args.fixtures)
    DRIVER, FAULT = command(args.driver), command(args.fault)
    try:
        unittest.main(argv=[sys.argv[0]] + sys.argv[split + 1:])
    finally:
        if FIXTURE_DIR:
            shutil.rmtree(FIXTURE_DIR, ignore_errors=True)


if __name__ == "__main__":
    main()
