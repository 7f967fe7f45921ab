#!/usr/bin/env python3
"""roicalc replay on logs made by logcat's own formatter, and on a faulty build's log.

  test_replay.py --roicalc CMD [--fixtures CMD] [--driver CMD] [--fault CMD] [-- unittest args]

Each CMD is a ;-separated command line (emulator first where there is one).
"""
import argparse
import bz2
import json
import lzma
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import xml.etree.ElementTree as ET

ROICALC = []
FIXTURES = []
DRIVER = []
FAULT = []
FIXTURE_DIR = None


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def emulated():
    """roicalc runs under qemu-user, which here never starts a second thread."""
    return bool(ROICALC) and "qemu" in os.path.basename(ROICALC[0])


def run(command, *args, stdin=None, binary=False):
    env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
    args = list(args)
    if command is ROICALC and emulated() and args[:1] == ["replay"] and "--jobs" not in args:
        args[1:1] = ["--jobs", "1"]  # several logs would be replayed on threads
    return subprocess.run(command + args, input=stdin, capture_output=True, text=not binary,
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
                     "_K_PMXRoiCalculator D x y ", ": "):
            with self.subTest(head):
                r = run(ROICALC, "replay", "--json", "-", stdin=head + body + "\n" + head + "\n")
                self.assertEqual(r.returncode, 4, r.stderr)
                summary = json.loads(r.stdout.splitlines()[-1])["summary"]
                self.assertEqual((summary["calls"], summary["skipped_lines"]), (0, 2), r.stdout)
        # Pid, tid, priority and tag without a time: a form that is read.
        head = "1 2 D _K_PMXRoiCalculator: "
        r = run(ROICALC, "replay", "--json", "-", stdin=head + body + "\n" + head + "\n")
        call, summary = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual((call["status"], call["pid"], call["tid"]), ("incomplete", 1, 2))
        self.assertEqual((summary["summary"]["calls"], summary["summary"]["skipped_lines"]), (1, 1))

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
            # Every call, the incomplete and the rejected ones too, showing what is known.
            names = sorted(os.listdir(tmp))
            self.assertEqual(len(names), manifest["script"]["calls"], names)
            headings = []
            for name in names:
                root = ET.parse(os.path.join(tmp, name)).getroot()
                headings.append(next(root.iter("{http://www.w3.org/2000/svg}text")).text)
            self.assertEqual(sum("incomplete in the log" in h for h in headings),
                             manifest["script"]["incomplete"], headings)
            self.assertEqual(sum("rejected in the log" in h for h in headings),
                             manifest["script"]["rejected"], headings)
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


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class FileAndStreamTest(unittest.TestCase):
    """Pictures named apart across logs, verdicts as calls end, output that no file name
    can break or forge, repeated error lines counted once."""

    def test_pictures_of_two_logs_of_one_name(self):
        folder, manifest = fixtures()
        with tempfile.TemporaryDirectory() as tmp:
            logs = []
            for side in ("A", "B"):
                os.mkdir(os.path.join(tmp, side))
                logs.append(shutil.copy(os.path.join(folder, "edited.log"),
                                        os.path.join(tmp, side, "camera.log")))
            out = os.path.join(tmp, "out")
            os.mkdir(out)
            r = run(ROICALC, "replay", "--svg-dir", out, *logs)
            self.assertEqual(r.returncode, 1, r.stderr)
            line = manifest["edited.log"]["line"]
            self.assertEqual(sorted(os.listdir(out)),
                             [f"1-camera.log-{line}-zoom.svg", f"2-camera.log-{line}-zoom.svg"])

    def test_verdicts_as_calls_end(self):
        folder, manifest = fixtures()
        with open(os.path.join(folder, "edited.log"), "rb") as f:
            log = f.read()
        tool = subprocess.Popen(ROICALC + ["replay"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            tool.stdin.write(log)
            tool.stdin.flush()
            # The log stays open, as a live `adb logcat` does: the call is over, and its
            # verdict is out while the tool waits for more.
            ready, _, _ = select.select([tool.stdout], [], [], 60)
            self.assertTrue(ready, "no verdict while the log is open")
            first = tool.stdout.readline().decode()
            self.assertTrue(first.endswith(f":{manifest['edited.log']['line']}: zoom: inconsistent\n"),
                            first)
            tool.stdin.close()
            self.assertIn("replay: ", tool.stdout.read().decode())
            self.assertEqual(tool.wait(timeout=60), 1)
        finally:
            tool.kill()
            tool.wait()
            tool.stdout.close()
            tool.stderr.close()

    def test_every_inconsistent_call_keeps_its_picture(self):
        log = Capture().calculator(edited(calculator_lines(*ZOOM), 1)).text()
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "src")
            os.makedirs(os.path.join(src, "a"))
            members = ["a/b.log", "a_b.log", "\x01ctl\x1b.log", "n" * 240 + ".log"]
            for member in members:
                with open(os.path.join(src, member), "w") as f:
                    f.write(log)
            bundle = os.path.join(tmp, "bundle.tar")
            subprocess.run(["tar", "-cf", bundle, "-C", src, *members], check=True)
            # A second member of one name.
            subprocess.run(["tar", "-rf", bundle, "-C", src, "a_b.log"], check=True)
            svgs = os.path.join(tmp, "svg")
            os.mkdir(svgs)
            r = run(ROICALC, "replay", "--svg-dir", svgs, bundle)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("replay: 5 calls, 0 consistent, 5 inconsistent", r.stdout)
            names = sorted(os.listdir(svgs))
            self.assertEqual(len(names), 5, names)
            for name in names:
                self.assertLessEqual(len(name.encode()), 255, name)
                self.assertFalse(any(ord(c) < 0x20 or ord(c) == 0x7f for c in name), repr(name))
                self.assertRegex(name, r"-1-zoom(-[23])?\.svg$")
            self.assertIn("bundle.tar!%01ctl%1B.log-1-zoom.svg", names)
            # Named alike in every run.
            again = os.path.join(tmp, "again")
            os.mkdir(again)
            run(ROICALC, "replay", "--svg-dir", again, bundle)
            self.assertEqual(sorted(os.listdir(again)), names)
            # A picture that cannot be written is said; the others are written, the summary
            # too, and the status says it at the end.
            blocked = os.path.join(tmp, "blocked")
            os.mkdir(blocked)
            os.mkdir(os.path.join(blocked, names[0]))
            r = run(ROICALC, "replay", "--svg-dir", blocked, bundle)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("replay: 5 calls, 0 consistent, 5 inconsistent", r.stdout)
            self.assertIn(f"cannot write {blocked}/{names[0]}", r.stderr)
            self.assertIn("replay: 1 pictures could not be written", r.stderr)
            self.assertEqual(sorted(os.listdir(blocked)), names)
            self.assertTrue(all(os.path.isfile(os.path.join(blocked, n)) for n in names[1:]))

    def test_a_short_live_log_through_a_fifo(self):
        # Two lines of a zoom, then the device pauses: the verdict comes before more does,
        # however short what came is.
        log = Capture().calculator(calculator_lines(*ZOOM)).text()
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "live.log")
            os.mkfifo(fifo)
            tool = subprocess.Popen(ROICALC + ["replay", "--json", fifo], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            try:
                with open(fifo, "w") as writer:
                    writer.write(log)
                    writer.flush()
                    ready, _, _ = select.select([tool.stdout], [], [], 60)
                    self.assertTrue(ready, "no verdict while the writer pauses")
                    call = json.loads(tool.stdout.readline())
                    self.assertEqual((call["method"], call["status"]), ("zoom", "consistent"))
                self.assertIn('"summary"', tool.stdout.read())
                self.assertEqual(tool.wait(timeout=60), 0)
            finally:
                tool.kill()
                tool.wait()
                tool.stdout.close()
                tool.stderr.close()

    def test_interrupted_live_log_sums_up_what_was_read(self):
        faulty = Capture().calculator(edited(calculator_lines(*ZOOM), 1)).text()
        for signal_number, name in ((signal.SIGINT, "SIGINT"), (signal.SIGTERM, "SIGTERM")):
            with self.subTest(name):
                tool = subprocess.Popen(ROICALC + ["replay", "-"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
                try:
                    tool.stdin.write(faulty)
                    tool.stdin.flush()
                    ready, _, _ = select.select([tool.stdout], [], [], 60)
                    self.assertTrue(ready, "no verdict while the log is open")
                    self.assertTrue(tool.stdout.readline().endswith(": zoom: inconsistent\n"))
                    tool.send_signal(signal_number)
                    out, err = tool.communicate(timeout=60)
                    self.assertEqual(tool.returncode, 1, err)
                    self.assertIn("replay: 1 calls, 0 consistent, 1 inconsistent", out)
                    self.assertIn(f"roicalc: replay: interrupted by {name}: the summary is of "
                                  "the lines read before it\n", err)
                finally:
                    tool.kill()
                    tool.wait()
        # Nothing read yet: the run ends by the signal.
        tool = subprocess.Popen(ROICALC + ["replay", "-"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            time.sleep(0.5)
            tool.send_signal(signal.SIGTERM)
            tool.communicate(timeout=60)
            self.assertEqual(tool.returncode, -signal.SIGTERM)
        finally:
            tool.kill()
            tool.wait()

    def test_links_and_names_that_cannot_break_the_report(self):
        folder, manifest = fixtures()
        page = "/tmp/a dir#x?y\nforged: line/index.html"
        r = run(ROICALC, "replay", "--page", page, os.path.join(folder, "edited.log"))
        self.assertEqual(r.returncode, 1, r.stderr)
        links = [l for l in r.stdout.splitlines() if l.startswith("  page:")]
        self.assertEqual(len(links), 1, r.stdout)
        self.assertNotIn("forged", r.stdout.replace(links[0], ""))
        self.assertIn("file:///tmp/a%20dir%23x%3Fy%0Aforged%3A%20line/index.html#", links[0])
        with tempfile.TemporaryDirectory() as tmp:
            odd = os.path.join(tmp.encode(), b"bad\xff\nname.log")
            shutil.copy(os.path.join(folder, "edited.log"), odd)
            r = subprocess.run(ROICALC + ["replay", odd], capture_output=True, timeout=60)
            self.assertEqual(r.returncode, 1)
            report = r.stdout.decode("utf-8", "strict")  # no raw byte of the name
            self.assertIn('bad\\xff\\nname.log":', report)
            self.assertEqual(len([l for l in report.splitlines() if l.endswith(": inconsistent")]), 1)
            r = subprocess.run(ROICALC + ["replay", "--json", odd], capture_output=True, timeout=60)
            calls = [json.loads(line.decode("utf-8", "strict")) for line in r.stdout.splitlines()]
            self.assertGreater(len(calls), 1)
            for call in calls[:-1]:
                self.assertTrue(call["file"].endswith("bad\ufffd\nname.log"), call)
                self.assertEqual(bytes.fromhex(call["file_hex"]), odd)

    def test_repeated_error_line(self):
        folder, manifest = fixtures()
        rejected = manifest["script"]["rejected"]
        # With a time, the same line at the same time on the same thread is one line
        # written twice (two captures joined); without one, it may be a second call.
        for name, mark, counted in (("threadtime.log", " E _K_PMXRoiCalculator", rejected),
                                    ("long.log", "E/_K_PMXRoiCalculator", rejected),
                                    ("brief.log", "E/_K_PMXRoiCalculator", 2 * rejected)):
            with self.subTest(name):
                with open(os.path.join(folder, name)) as f:
                    lines = f.read().splitlines(keepends=True)
                at = next(i for i, l in enumerate(lines) if mark in l)
                # The long form's entry is its header line, the message and a blank line.
                entry = lines[at:at + 3] if name.startswith("long") else lines[at:at + 1]
                doubled = lines[:at] + entry + entry + lines[at + len(entry):]
                r, _, summary = replay_json(stdin="".join(doubled))
                self.assertEqual(summary["rejected"], counted, r.stderr)


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class JobsTest(unittest.TestCase):
    """Several logs at once give the bytes of one after another: each log's output kept
    together and in order, the blocks shown chosen over all, one summary, the same
    pictures, and trouble that ends the run where that log's output ends."""

    def replayed(self, jobs, *args, pictures=None):
        extra = ["--svg-dir", pictures] if pictures else []
        return run(ROICALC, "replay", "--jobs", str(jobs), *extra, *args)

    def setUp(self):
        if emulated() and self._testMethodName != "test_jobs_must_be_a_count":
            self.skipTest("qemu-user starts no second thread")

    def test_four_jobs_write_what_one_does(self):
        folder, _ = fixtures()
        logs = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                      if name.endswith(".log"))
        self.assertGreater(len(logs), 8)
        for args in ([], ["--json"], ["--max-blocks", "2"], ["--max-blocks", "0"]):
            one, four = self.replayed(1, *args, *logs), self.replayed(4, *args, *logs)
            self.assertEqual((four.returncode, four.stdout, four.stderr),
                             (one.returncode, one.stdout, one.stderr), args)
            self.assertEqual(one.returncode, 1, one.stderr)
            self.assertIn("replay: ", one.stdout + one.stderr)
        with tempfile.TemporaryDirectory() as tmp:
            drawn = []
            for jobs in (1, 4):
                out = os.path.join(tmp, str(jobs))
                os.mkdir(out)
                r = self.replayed(jobs, "--all", *logs, pictures=out)
                self.assertEqual(r.returncode, 1, r.stderr)
                drawn.append({name: open(os.path.join(out, name), "rb").read()
                              for name in os.listdir(out)})
            self.assertGreater(len(drawn[0]), 100)
            self.assertEqual(drawn[1], drawn[0])

    def test_trouble_ends_the_run_where_that_log_ends(self):
        folder, _ = fixtures()
        logs = [os.path.join(folder, "edited.log"), os.path.join(folder, "no-such.log"),
                os.path.join(folder, "raw.log"), os.path.join(folder, "time.log")]
        one, four = self.replayed(1, *logs), self.replayed(4, *logs)
        self.assertEqual(one.returncode, 2)
        self.assertIn("edited.log:", one.stdout)
        self.assertNotIn("replay: ", one.stdout)  # no summary after trouble
        self.assertEqual((four.returncode, four.stdout, four.stderr),
                         (one.returncode, one.stdout, one.stderr))

    def test_jobs_must_be_a_count(self):
        for value in ("0", "-1", "x"):
            r = run(ROICALC, "replay", "--jobs", value, "a.log")
            self.assertEqual(r.returncode, 2, value)
            self.assertIn("--jobs", r.stderr)


def calculator_lines(*args):
    """The calculator's lines for one call of this build, as (priority, message) pairs."""
    r = run(ROICALC, *args, "--log-level", "2")
    lines = []
    for line in r.stderr.splitlines():
        m = re.match(r"^_K_PMXRoiCalculator ([VDIWEF]) \S+ \S+\s+\d+\s+\d+ (.*)$", line)
        if m:
            lines.append((m.group(1), m.group(2)))
    return lines


class Capture:
    """A logcat capture written line by line, its clock running on: threadtime, or brief,
    time or process (no thread id; brief and process without a time either), each as
    logcat writes it (the tag padded to eight in threadtime, brief and time)."""

    def __init__(self, form="threadtime"):
        self.form, self.ms, self.lines = form, 0, []

    def stamp(self):
        self.ms += 7
        s, ms = divmod(self.ms, 1000)
        return f"12-21 06:{s // 60 % 60:02d}:{s % 60:02d}.{ms:03d}"

    def line(self, pid, tid, priority, tag, message):
        if self.form == "brief":
            self.lines.append(f"{priority}/{tag:<8}({pid:5d}): {message}")
        elif self.form == "time":
            self.lines.append(f"{self.stamp()} {priority}/{tag:<8}({pid:5d}): {message}")
        elif self.form == "process":
            self.lines.append(f"{priority}({pid:5d}) {message}  ({tag})")
        else:
            self.lines.append(f"{self.stamp()} {pid:5d} {tid:5d} {priority} {tag:<8}: {message}")
        return self

    def calculator(self, lines, pid=4767, tid=4790):
        for priority, message in lines:
            self.line(pid, tid, priority, "_K_PMXRoiCalculator", message)
        return self

    def raw(self, text):
        self.lines.append(text)
        return self

    def text(self, twice=False):
        return "".join(l + "\n" + (l + "\n" if twice else "") for l in self.lines)


CROP_INTO = ["crop", "300,200,499,399", "--src", "800x600", "--dst", "384x216", "--crop",
             "100,75,200,150", "--base", "400x300", "--shift", "0.5,0.25"]
CROP_OUT = ["crop", "96,12,288,204", "--src", "384x216", "--dst", "800x600", "--crop",
            "100,75,200,150", "--base", "400x300", "--out", "--shift", "0.5,0.25"]
ZOOM = ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"]


def edited(lines, index):
    """A faulty phone's lines: the last number of one line one higher."""
    priority, message = lines[index]
    m = re.search(r"(-?\d+)(\D*)$", message)
    return lines[:index] + [(priority, message[:m.start(1)] + str(int(m.group(1)) + 1) +
                             m.group(2))] + lines[index + 1:]


class VerdictRuleTest(unittest.TestCase):
    """What a capture can do to a correct or a faulty phone's log, and what replay says of it:
    never a faulty phone cleared, never a correct one accused."""

    def replay(self, text):
        return replay_json(stdin=text)

    def test_lines_written_twice(self):
        good = calculator_lines(*CROP_INTO)
        faulty = edited(good, len(good) - 1)
        for name, lines, inconsistent in (("faulty", faulty, 1), ("correct", good, 0)):
            for twice in (False, True):
                with self.subTest(name, twice=twice):
                    log = Capture().calculator(lines).calculator(good).text(twice)
                    r, calls, summary = self.replay(log)
                    self.assertEqual(summary["inconsistent"], inconsistent, calls)
                    self.assertEqual(summary["consistent"], 2 - inconsistent, calls)
                    self.assertEqual(r.returncode, 1 if inconsistent else 0, r.stderr)
                    self.assertEqual(summary["duplicate_lines"], 2 * len(good) if twice else 0)
        # Without a time, or without a thread id (two threads may write the same line in
        # the same millisecond), a repeat may be real: the call is ambiguous, never
        # inconsistent.
        for form in ("brief", "time", "process"):
            with self.subTest(form):
                r, calls, summary = self.replay(Capture(form).calculator(faulty).text(twice=True))
                self.assertEqual([c["status"] for c in calls], ["ambiguous"], calls)
                self.assertIn("came twice in a form without a time or a thread id",
                              calls[0]["reason"])
                r, calls, summary = self.replay(Capture(form).calculator(good).text(twice=True))
                self.assertEqual([c["status"] for c in calls], ["consistent"], calls)

    def test_most_calls_unchecked_is_not_success(self):
        good = calculator_lines(*CROP_INTO)
        capture = Capture()
        for i in range(5):
            capture.calculator(good[:-1])  # the result line lost
        for i in range(10):
            capture.calculator(good)
        r, calls, summary = self.replay(capture.text())
        self.assertEqual((summary["consistent"], summary["incomplete"]), (10, 5), calls)
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn("replay: 5 of 15 calls unchecked (5 incomplete inside the log, 0 undecided, "
                      "0 ambiguous), more than one in ten: no clean verdict", r.stderr)
        # Rejected calls check nothing: they count on neither side of the share, and 30 of
        # them do not make 3 cut calls among 5 a clean verdict.
        rejected = calculator_lines("crop", "-10,5,0,20", "--src", "800x600", "--dst", "384x216",
                                    "--crop", "100,75,200,150", "--base", "400x300")
        self.assertEqual(len(rejected), 2, rejected)
        capture = Capture().calculator(good).calculator(good)
        for i in range(30):
            capture.calculator(rejected)
        for i in range(3):
            capture.calculator(good[:-1]).calculator(good)
        r, calls, summary = self.replay(capture.text())
        self.assertEqual((summary["consistent"], summary["rejected"], summary["incomplete"]),
                         (5, 30, 3), calls)
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn("replay: 3 of 8 calls unchecked (3 incomplete inside the log, 0 undecided, "
                      "0 ambiguous; not counted: 30 rejected, 0 cut at a capture's ends), more "
                      "than one in ten: no clean verdict", r.stderr)
        # A capture that starts and ends inside calls is clean: those ends do not count, and
        # no lines were lost.
        capture = Capture().calculator(good[3:])
        for i in range(5):
            capture.calculator(good)
        capture.calculator(good[:4])
        r, calls, summary = self.replay(capture.text())
        self.assertEqual((summary["consistent"], summary["incomplete_at_ends"]), (5, 3), calls)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("cut short", r.stderr)
        reasons = [c.get("reason") for c in calls if c["status"] == "incomplete"]
        self.assertEqual(reasons[0], "the capture starts inside the call")
        self.assertEqual(reasons[-1], "the capture ends inside the call")

    def test_a_cut_call_is_judged_on_the_lines_it_holds(self):
        """A call the log holds only part of is compared as far as it goes: a held line that
        this build writes otherwise makes it inconsistent, wherever the cut is."""
        scale = ["scale", "100,100,199,199", "--src", "400x300", "--target", "192x108"]
        after = calculator_lines(*ZOOM)

        def cut_at_end(capture, lines):
            return capture.calculator(lines)

        def cut_inside(capture, lines):
            return capture.calculator(lines).calculator(after)

        def cut_by_crash(capture, lines):
            return capture.calculator(lines).line(4767, 4790, "E", "AndroidRuntime",
                                                  "FATAL EXCEPTION: CameraThread")

        # Lines that only give the call's inputs: a different one is another call's input.
        inputs = {"crop": 2, "scale": 1, "zoom": 1}
        for args in (CROP_INTO, CROP_OUT, scale, ZOOM):
            good = calculator_lines(*args)
            for held in range(1, len(good)):
                for edit in (None, held - 1, inputs[args[0]]):
                    if edit is not None and (edit >= held or edit < inputs[args[0]]):
                        continue
                    lines = (good if edit is None else edited(good, edit))[:held]
                    # A chain cut right after a nested cover scale's three lines: those are
                    # checked as a scale call of their own, whose first line is its input.
                    split = args[0] == "crop" and "afterScale" in good[held - 1][1]
                    if split and edit == held - 3:
                        continue
                    for how, cut in (("end", cut_at_end), ("inside", cut_inside),
                                     ("crash", cut_by_crash)):
                        with self.subTest(args[0], out="--out" in args, held=held, edit=edit,
                                          cut=how):
                            capture = cut(Capture().raw("--------- beginning of main"), lines)
                            r, calls, summary = self.replay(capture.text())
                            bad = [c for c in calls if c["status"] == "inconsistent"]
                            if edit is None:
                                self.assertEqual(calls[0]["status"], "incomplete", calls)
                                self.assertEqual(bad, [], calls)
                                continue
                            self.assertEqual(len(bad), 1, calls)
                            self.assertEqual(r.returncode, 1, r.stderr)
                            self.assertTrue(lines[edit][1].endswith(
                                bad[0]["difference"]["logged"]), bad[0])
        # Joined captures that each end in a faulty crop cut before its last line: never a
        # clean verdict.
        good = calculator_lines(*CROP_INTO)
        faulty = edited(good, len(good) - 2)[:-1]
        capture = Capture()
        for i in range(50):
            capture.raw("--------- beginning of main").calculator(good).calculator(faulty)
        r, calls, summary = self.replay(capture.text())
        self.assertEqual((summary["consistent"], summary["inconsistent"]), (50, 50), calls[:3])
        self.assertEqual(r.returncode, 1, r.stderr)
        # Without thread ids, where calls overlap, the held lines may be another call's.
        brief = Capture("brief").calculator(good[:6]).calculator(edited(good, 5)[:7])
        r, calls, summary = self.replay(brief.text())
        self.assertEqual(summary["inconsistent"], 0, calls)
        self.assertNotEqual(r.returncode, 1, r.stderr)

    def test_threads_without_thread_ids_make_no_more_calls_than_they_start(self):
        # Three threads of one process, their calls' lines interleaved line by line, in a
        # form that shows the process alone: never more calls than lines that start one (a
        # call's origin line, a crop chain's nested scales' among them), none inconsistent.
        calls_of = [calculator_lines(*CROP_INTO), calculator_lines(*ZOOM),
                    calculator_lines(*CROP_OUT)]
        threads = [sum([calls_of[(t + k) % 3] for k in range(10)], []) for t in range(3)]
        for form in ("brief", "time", "process"):
            with self.subTest(form):
                capture = Capture(form)
                for i in range(max(len(t) for t in threads)):
                    for t, lines in enumerate(threads):
                        if i < len(lines):
                            capture.calculator([lines[i]], tid=4790 + t)
                r, calls, summary = self.replay(capture.text())
                starts = sum("origin rect:" in m for t in threads for _, m in t)
                self.assertLessEqual(summary["calls"], starts, summary)
                self.assertEqual(summary["inconsistent"], 0, calls)
                self.assertNotEqual(r.returncode, 1, r.stderr)

    def test_a_crash_ends_only_its_own_process_calls(self):
        good = calculator_lines(*CROP_INTO)
        crashes = [
            ("another app's exception", "--------- beginning of crash",
             (9999, 9999, "E", "AndroidRuntime", "FATAL EXCEPTION: main"), "consistent"),
            ("the camera's exception", None,
             (4767, 4790, "E", "AndroidRuntime", "FATAL EXCEPTION: CameraThread"), "incomplete"),
            ("another process's tombstone", None,
             (8888, 8888, "F", "DEBUG", "pid: 9999, tid: 9999, name: app  >>> com.app <<<"),
             "consistent"),
            ("the camera's tombstone", None,
             (8888, 8888, "F", "DEBUG", "pid: 4767, tid: 4790, name: CameraThread  >>> "
                                        "/vendor/bin/hw/camera <<<"), "incomplete"),
            ("another process's fatal signal", None,
             (9999, 9999, "F", "libc", "Fatal signal 11 (SIGSEGV), code 1, fault addr 0x0 in tid "
                                       "9999 (app), pid 9999 (app)"), "consistent"),
        ]
        # logd's chatty lines stand for the process they name by their own pid.
        crashes += [
            ("another process's chatty line", None,
             (9999, 9999, "I", "chatty", "uid=10080(com.app) main identical 2 lines"),
             "consistent"),
            ("the camera's chatty line", None,
             (4767, 4790, "I", "chatty", "uid=1047(cameraserver) CameraThread expire 3 lines"),
             "incomplete"),
        ]
        # Every form that shows a pid reads the event's own: the time, brief and process
        # forms write it in parentheses.
        reasons = {"FATAL EXCEPTION: CameraThread": "its process died inside the call",
                   "CameraThread  >>> /vendor/bin/hw/camera <<<": "its process died",
                   "CameraThread expire 3 lines": "logd's chatty line says lines of its "
                                                  "process are gone"}
        for form in ("threadtime", "time", "brief", "process"):
            for name, marker, crash, status in crashes:
                with self.subTest(name, form=form):
                    capture = Capture(form).raw("--------- beginning of main")
                    capture.calculator(good[:4])
                    if marker:
                        capture.raw(marker)
                    capture.line(*crash).calculator(good[4:])
                    r, calls, summary = self.replay(capture.text())
                    self.assertEqual([c["status"] for c in calls][:1], [status], calls)
                    self.assertNotEqual(r.returncode, 1, r.stdout)
                    # The reason names the event that cut the call.
                    for text, reason in reasons.items():
                        if crash[4].endswith(text):
                            self.assertIn(reason, calls[0]["reason"], calls[0])
                    if status == "consistent":
                        self.assertEqual(r.returncode, 0, r.stderr)
                        self.assertNotIn("cut short", r.stderr)

    def test_a_marker_of_a_buffer_already_seen_is_a_join(self):
        # A capture without its header, then a second capture: the first ends inside a zoom,
        # the second starts inside another on the same thread.
        first = calculator_lines(*ZOOM)
        second = calculator_lines("zoom", "10,10,20,20", "--size", "100x100", "--ratio", "1.5")
        log = (Capture().calculator(first[:1]).raw("--------- beginning of main")
               .calculator(second[1:]).text())
        r, calls, summary = self.replay(log)
        self.assertEqual([c["status"] for c in calls], ["incomplete", "incomplete"], calls)
        self.assertEqual([c["reason"] for c in calls], ["the capture ends inside the call",
                                                        "the capture starts inside the call"])
        self.assertEqual(r.returncode, 4, r.stdout)

    def test_lost_lines_stay_incomplete(self):
        for args in (CROP_INTO, CROP_OUT):
            good = calculator_lines(*args)
            for length in (1, 2, 3):
                for at in range(len(good) - length + 1):
                    with self.subTest(args[-3], length=length, at=at):
                        lines = good[:at] + good[at + length:]
                        r, calls, summary = self.replay(Capture().calculator(lines).text())
                        self.assertEqual(summary["inconsistent"], 0, calls)
                        self.assertNotEqual(r.returncode, 1)

    def test_the_move_named_when_no_scaling_follows(self):
        # The way back into a full image the size of the crop base: the move is the last
        # step, and a wrong shift shows first in the result line.
        args = ["crop", "50,20,150,90", "--src", "384x216", "--dst", "800x600", "--crop",
                "100,75,200,150", "--base", "800x600", "--out", "--shift", "0.5,0.5"]
        lines = edited(calculator_lines(*args), -1)
        r, calls, summary = self.replay(Capture().calculator(lines).text())
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(calls[0]["difference"]["step"],
                         "the move by the crop origin and shift (no scaling follows), or the "
                         "final clamp")
        self.assertEqual(summary["digest"][0]["first_difference"], "crop move")


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class ContainerTest(unittest.TestCase):
    """The log as it reaches an engineer: compressed, in a bugreport, in UTF-16, with odd line
    ends; read by what it holds, whatever its name."""

    def plain(self):
        folder, manifest = fixtures()
        path = os.path.join(folder, "threadtime.log")
        with open(path, "rb") as f:
            data = f.read()
        _, _, summary = replay_json(path)
        self.assertEqual(summary["calls"], manifest["script"]["calls"])
        return data, summary

    def assertSameReplay(self, path, summary):
        r, _, got = replay_json(path)
        self.assertEqual(r.returncode, 0, r.stderr)
        for key in ("calls", "consistent", "inconsistent", "incomplete", "rejected"):
            self.assertEqual(got[key], summary[key], (key, path))

    def test_compressed_by_content_not_by_name(self):
        data, summary = self.plain()
        with tempfile.TemporaryDirectory() as tmp:
            gz = os.path.join(tmp, "camera.log")  # no .gz: found by its content
            with open(gz, "wb") as f:
                subprocess.run(["gzip", "-c", "-n"], input=data, stdout=f, check=True)
            self.assertSameReplay(gz, summary)
            with open(gz, "rb") as f:
                r = run(ROICALC, "replay", "--json", "-", stdin=f.read(), binary=True)
            self.assertEqual(json.loads(r.stdout.splitlines()[-1])["summary"]["calls"],
                             summary["calls"])
            xz = os.path.join(tmp, "camera.xz")
            with lzma.open(xz, "wb") as f:
                f.write(data)
            self.assertSameReplay(xz, summary)
            bz = os.path.join(tmp, "camera.bz")
            with bz2.open(bz, "wb") as f:
                f.write(data)
            self.assertSameReplay(bz, summary)
            cut = os.path.join(tmp, "cut.log.gz")
            with open(gz, "rb") as f, open(cut, "wb") as g:
                g.write(f.read()[:400])
            r = run(ROICALC, "replay", cut)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("(truncated gzip input)", r.stderr)

    def test_bugreport_zip(self):
        data, summary = self.plain()
        section = (b"== dumpstate: 2026-12-21 06:53:20\n------ SYSTEM LOG (logcat -v threadtime "
                   b"-v printable -v uid -d *:v) ------\n")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "bugreport.zip")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("version.txt", "2.0")
                z.writestr("main_entry.txt", "bugreport-pmx-2026-12-21.txt")
                z.writestr("bugreport-pmx-2026-12-21.txt", section + data + b"\n------ end\n")
                z.writestr("bugreport-older.txt", b"x" * (len(data) * 2))  # larger, not named
                z.writestr("FS/data/anr/trace.txt", b"\0" * 100)
            self.assertSameReplay(path, summary)
            unnamed = os.path.join(tmp, "unnamed.zip")
            with zipfile.ZipFile(unnamed, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("bugreport-small.txt", b"nothing\n")
                z.writestr("bugreport-big.txt", section + data)
            self.assertSameReplay(unnamed, summary)
            # On stdin too: copied to a temporary file to find its entries.
            with open(path, "rb") as f:
                r = run(ROICALC, "replay", "--json", "-", stdin=f.read(), binary=True)
            self.assertEqual(json.loads(r.stdout.splitlines()[-1])["summary"]["calls"],
                             summary["calls"], r.stderr)
            # A zip that is no bugreport: every file in it is a log of its own.
            several = os.path.join(tmp, "several.zip")
            with zipfile.ZipFile(several, "w") as z:
                z.writestr("a.txt", "a")
                z.writestr("b.txt", "b")
            r = run(ROICALC, "replay", several)
            self.assertEqual(r.returncode, 4)
            for member in ("a.txt", "b.txt"):
                self.assertIn(f"{several}!{member} holds no call of the calculator", r.stderr)

    def test_a_bound_on_what_an_input_expands_to(self):
        good = Capture().calculator(calculator_lines(*ZOOM)).text().encode()
        with tempfile.TemporaryDirectory() as tmp:
            def path(name):
                return os.path.join(tmp, name)
            # 2 MiB of another tag's lines, gzipped to a few KB; a zip holding a zip of them
            # (the inner one copied to a temporary file to be read); a tar whose first member
            # passes the bound, its second (a good log) never read.
            zeros = b"12-21 06:53:20.123  1200  1210 I CameraService: idle\n" * ((2 << 20) // 52)
            with open(path("zeros.gz"), "wb") as f:
                subprocess.run(["gzip", "-c", "-n"], input=zeros, stdout=f, check=True)
            with zipfile.ZipFile(path("inner.zip"), "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("zeros.log", zeros)
            with zipfile.ZipFile(path("outer.zip"), "w", zipfile.ZIP_STORED) as z:
                z.write(path("inner.zip"), "inner.zip")
            # A zip whose zip member is stored: its temporary copy alone passes the bound.
            with zipfile.ZipFile(path("stored.zip"), "w", zipfile.ZIP_STORED) as z:
                z.writestr("zeros.log", zeros)
            with zipfile.ZipFile(path("copied.zip"), "w", zipfile.ZIP_DEFLATED) as z:
                z.write(path("stored.zip"), "stored.zip")
            os.mkdir(path("t"))
            with open(path("t/a.log"), "wb") as f:
                f.write(zeros)
            with open(path("t/b.log"), "wb") as f:
                f.write(good)
            subprocess.run(["tar", "-czf", path("two.tgz"), "-C", path("t"), "a.log", "b.log"],
                           check=True)
            with open(path("good.log"), "wb") as f:
                f.write(good)
            bound = "more than 1 MiB read out of"
            for name, status, said in (
                    ("zeros.gz", 4, f"zeros.gz is not read on: {bound} {path('zeros.gz')}"),
                    ("outer.zip", 4, f"outer.zip!inner.zip!zeros.log is not read on: {bound} "
                                     f"{path('outer.zip')}"),
                    ("copied.zip", 4, f"copied.zip!stored.zip is not read on: {bound} "
                                      f"{path('copied.zip')}"),
                    ("two.tgz", 4, f"two.tgz!a.log is not read on: {bound} {path('two.tgz')}")):
                with self.subTest(name):
                    r = run(ROICALC, "replay", "--max-expanded", "1MiB", path(name))
                    self.assertEqual(r.returncode, status, r.stderr)
                    self.assertIn(said, r.stderr)
                    self.assertIn("(--max-expanded); nothing after it in that input is read",
                                  r.stderr)
                    self.assertEqual(r.stderr.count("is not read on"), 1, r.stderr)
                    # The run goes on with the other inputs.
                    r = run(ROICALC, "replay", "--json", "--max-expanded", "1MiB", path(name),
                            path("good.log"))
                    summary = json.loads(r.stdout.splitlines()[-1])["summary"]
                    self.assertEqual((summary["calls"], summary["consistent"]), (1, 1), r.stderr)
            # Under the default bound the same inputs are read whole: the tar's good log too.
            r, calls, summary = replay_json(path("two.tgz"))
            self.assertEqual(summary["consistent"], 1, r.stderr)
            self.assertNotIn("--max-expanded", r.stderr)

    def test_what_a_log_without_calls_looked_like(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [("nul.log", b"\0" * 200_000, "it looks binary"),
                     ("random.log", random.Random(7).randbytes(200_000),
                      "it looks binary"),
                     ("one-long-line.log", b"a" * 200_000, "no line of its tag"),
                     ("empty.log", b"", "it is empty")]
            for name, data, what in cases:
                with self.subTest(name):
                    with open(os.path.join(tmp, name), "wb") as f:
                        f.write(data)
                    r = run(ROICALC, "replay", os.path.join(tmp, name))
                    self.assertEqual(r.returncode, 4, r.stderr)
                    self.assertIn(f"holds no call of the calculator: {what}", r.stderr)
            # A tar of many empty members says a few of them, and counts the rest.
            os.mkdir(os.path.join(tmp, "many"))
            for i in range(300):
                open(os.path.join(tmp, "many", f"{i}.log"), "w").close()
            with open(os.path.join(tmp, "many", "noise.bin"), "wb") as f:
                f.write(b"\0\1\2" * 100)
            for i in range(30):
                shutil.copy(os.path.join(tmp, "many", "noise.bin"),
                            os.path.join(tmp, "many", f"noise{i}.bin"))
            subprocess.run(["tar", "-cf", os.path.join(tmp, "many.tar"), "-C",
                            os.path.join(tmp, "many"), "."], check=True)
            r = run(ROICALC, "replay", os.path.join(tmp, "many.tar"))
            self.assertLess(len(r.stderr.splitlines()), 30, r.stderr)
            self.assertIn(f"290 more logs in {os.path.join(tmp, 'many.tar')} hold no call of "
                          "the calculator: it is empty", r.stderr)
            self.assertIn(f"21 more members of {os.path.join(tmp, 'many.tar')} are not read: "
                          "binary data", r.stderr)

    def test_one_message_for_a_cut_member(self):
        log = Capture().calculator(calculator_lines(*ZOOM)).text() * 200
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "camera.log"), "w") as f:
                f.write(log)
            tar = os.path.join(tmp, "logs.tar")
            subprocess.run(["tar", "-cf", tar, "-C", tmp, "camera.log"], check=True)
            with open(tar, "rb") as f:
                data = f.read()
            for name, cut in (("logs.tar", data[:len(data) // 3]),
                              ("logs.tgz", None)):
                with self.subTest(name):
                    target = os.path.join(tmp, "cut-" + name)
                    if cut is None:
                        packed = subprocess.run(["gzip", "-c", "-n"], input=data,
                                                capture_output=True, check=True).stdout
                        cut = packed[:len(packed) // 2]
                    with open(target, "wb") as f:
                        f.write(cut)
                    r = run(ROICALC, "replay", target)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertNotIn("Input/output error", r.stderr)

    def faulty(self):
        """A faulty phone's log: the fixture's first scale result one pixel off."""
        data, _ = self.plain()
        text = data.decode()
        at = text.index("afterScale new rect:[") + len("afterScale new rect:[")
        end = text.index(" ", at)
        return (text[:at] + str(int(text[at:end]) + 1) + text[end:]).encode()

    def test_containers_within_containers(self):
        """A faulty phone's log in every container that reaches an engineer, made with
        Debian's own tools: never exit 0 or 4."""
        log = self.faulty()
        r = run(ROICALC, "replay", "-", stdin=log, binary=True)
        self.assertEqual(r.returncode, 1, r.stderr)
        with tempfile.TemporaryDirectory() as tmp:
            def path(*parts):
                return os.path.join(tmp, *parts)

            def write(name, data):
                with open(path(name), "wb") as f:
                    f.write(data)
                return path(name)

            def gzip(name):
                subprocess.run(["gzip", "-n", "-k", path(name)], check=True)
                return path(name + ".gz")

            def tar(name, *members, options=()):
                subprocess.run(["tar", *options, "-cf", path(name), "-C", tmp, *members],
                               check=True)
                return path(name)

            def zip_of(name, members, deflated=True):
                with zipfile.ZipFile(path(name), "w",
                                     zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED) as z:
                    for member, data in members.items():
                        z.writestr(member, data)
                return path(name)

            def bugreport(name):
                return zip_of(name, {"main_entry.txt": "bugreport-x.txt", "bugreport-x.txt": log,
                                     "version.txt": "2.0"})

            os.mkdir(path("logs"))
            write(os.path.join("logs", "camera.log"), log)
            gzip(os.path.join("logs", "camera.log"))
            cases = []
            cases.append(("tar", tar("plain.tar", "logs/camera.log"), 1,
                          "plain.tar!logs/camera.log"))
            cases.append(("tar.gz holding camera.log.gz",
                          tar("bundle.tar.gz", "logs/camera.log.gz", options=("-z",)), 1,
                          "bundle.tar.gz!logs/camera.log.gz"))
            with open(bugreport("inner-bugreport.zip"), "rb") as f:
                inner = f.read()
            cases.append(("zip holding a bugreport zip",
                          zip_of("outer.zip", {"bugreport.zip": inner}, deflated=False), 1,
                          "outer.zip!bugreport.zip!bugreport-x.txt"))
            write("br.zip", inner)
            cases.append(("tar.gz holding a bugreport zip", tar("br.tar.gz", "br.zip",
                                                                options=("-z",)), 1,
                          "br.tar.gz!br.zip!bugreport-x.txt"))
            level = zip_of("z1.zip", {"camera.log": log})
            for depth in (2, 3):
                with open(level, "rb") as f:
                    level = zip_of(f"z{depth}.zip", {f"z{depth - 1}.zip": f.read()})
            cases.append(("zip in zip in zip", level, 1, "z3.zip!z2.zip!z1.zip!camera.log"))
            with open(level, "rb") as f:
                level = zip_of("z4.zip", {"z3.zip": f.read()})
            cases.append(("nested beyond the limit", level, 2, "archives nested deeper than 3"))
            if shutil.which("bsdtar"):
                subprocess.run(["bsdtar", "--format", "7zip", "-cf", path("camera.7z"), "-C",
                                path("logs"), "camera.log"], check=True)
                cases.append(("7z", path("camera.7z"), 1, "camera.7z!camera.log"))
            write("noise.bin", bytes(range(256)) * 4)
            cases.append(("a member of unknown form alone", tar("noise.tar", "noise.bin"), 2,
                          "noise.tar!noise.bin is not read: binary data"))
            cases.append(("the unknown member beside the log",
                          tar("mixed.tar", "noise.bin", "logs/camera.log"), 1,
                          "mixed.tar!noise.bin is not read: binary data", "mixed.tar!logs/camera.log"))
            cases.append(("an empty zip", write("empty.zip", b"PK\x05\x06" + b"\0" * 18), 2,
                          "an empty zip"))
            for name, container, status, said, *log_name in cases:
                with self.subTest(name):
                    r = run(ROICALC, "replay", "--json", container)
                    self.assertEqual(r.returncode, status, r.stderr)
                    self.assertIn(said, r.stdout + r.stderr)
                    if status == 1:
                        calls = [json.loads(l) for l in r.stdout.splitlines()][:-1]
                        bad = [c for c in calls if c["status"] == "inconsistent"]
                        self.assertEqual(len(bad), 1)
                        self.assertEqual(bad[0]["file"], os.path.join(tmp, (log_name or [said])[0]))

    def test_several_logs_in_one_container(self):
        log = self.faulty()
        with tempfile.TemporaryDirectory() as tmp:
            bundle = os.path.join(tmp, "two.zip")
            with zipfile.ZipFile(bundle, "w", zipfile.ZIP_DEFLATED) as z:
                z.writestr("a/camera.log", log)
                z.writestr("b/camera.log", log)
            svgs = os.path.join(tmp, "svg")
            os.mkdir(svgs)
            r = run(ROICALC, "replay", bundle, "--svg-dir", svgs)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(f"{bundle}!a/camera.log:", r.stdout)
            self.assertIn(f"{bundle}!b/camera.log:", r.stdout)
            self.assertEqual(len(os.listdir(svgs)), 2, os.listdir(svgs))

    def test_utf16_and_odd_line_ends(self):
        data, summary = self.plain()
        text = data.decode("utf-8")
        with tempfile.TemporaryDirectory() as tmp:
            for name, encoded in (("le.log", text.encode("utf-16-le")),
                                  ("be.log", text.encode("utf-16-be"))):
                for bom in ((b"\xff\xfe" if name == "le.log" else b"\xfe\xff"), b""):
                    with self.subTest(name, bom=bom):
                        path = os.path.join(tmp, name)
                        with open(path, "wb") as f:
                            f.write(bom + encoded)
                        self.assertSameReplay(path, summary)
            for name, ends in (("crcrlf.log", "\r\r\n"), ("cr.log", "\r"),
                               ("blanks.log", "  \t\n")):
                path = os.path.join(tmp, name)
                with open(path, "w", newline="") as f:
                    f.write(text.replace("\n", ends))
                self.assertSameReplay(path, summary)

    def test_what_a_file_without_calls_looked_like(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [("binary.log", bytes(range(256)) * 64, "it looks binary"),
                     ("other.log", b"12-21 06:53:20.123  1200  1210 I CameraService: open\n",
                      "no line of its tag (_K_PMXRoiCalculator)"),
                     ("empty.log", b"", "it is empty"),
                     ("tag.log", b"12-21 06:53:20.123  4767  4790 I _K_PMXRoiCalculator: hello\n",
                      "lines of its tag, but none of its debug lines")]
            for name, data, said in cases:
                with self.subTest(name):
                    path = os.path.join(tmp, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    r = run(ROICALC, "replay", path)
                    self.assertEqual(r.returncode, 4, r.stderr)
                    self.assertIn(f"{name} holds no call of the calculator: {said}", r.stderr)


@unittest.skipUnless(FIXTURES or "--fixtures" in sys.argv, "no fixture generator")
class TrustTest(unittest.TestCase):
    """Correct logs in the shapes that reach an engineer: never a call called inconsistent."""

    FILES = ["brief-interleaved.log", "tag-interleaved.log", "raw-interleaved.log",
             "two-zooms-brief.log", "long-foreign-tag.log", "crash-pid-reused.log",
             "captures-joined.log", "chatty-inside-a-call.log", "wrong-priorities.log"]

    def test_no_false_alarm(self):
        folder, manifest = fixtures()
        for name in self.FILES:
            with self.subTest(name):
                r, calls, summary = replay_json(os.path.join(folder, name))
                self.assertNotEqual(r.returncode, 1, r.stdout)
                for key, value in manifest[name].items():
                    self.assertEqual(summary[key], value, (key, summary))
                self.assertEqual([c for c in calls if c["status"] == "inconsistent"], [])

    def test_another_threads_cover_scale_inside_a_chain_without_thread_ids(self):
        # Without thread ids, another thread's cover scale may stand where a crop chain's
        # nested step is lost: its three lines are those the chain's own step writes.
        crop = calculator_lines("crop", "300,200,499,399", "--src", "800x600", "--dst", "384x216",
                                "--crop", "100,75,200,150", "--base", "400x300")
        scale = calculator_lines("scale", "10,10,50,50", "--src", "200x150", "--target",
                                 "384x216")
        self.assertEqual((len(crop), len(scale)), (11, 3))
        log = "".join(m + "\n" for _, m in crop[:6] + scale + crop[-2:])
        with tempfile.NamedTemporaryFile("w", suffix=".log") as f:
            f.write(log)
            f.flush()
            r, calls, summary = replay_json(f.name)
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertEqual([c["status"] for c in calls], ["ambiguous"])
        self.assertIn("another call's cover scale", calls[0]["reason"])

    def test_overlapping_calls_without_thread_ids_are_ambiguous(self):
        folder, _ = fixtures()
        r = run(ROICALC, "replay", os.path.join(folder, "two-zooms-brief.log"))
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn(": zoom: ambiguous\n  roicalc zoom ", r.stdout)
        self.assertIn("  why:      calls of the process overlap", r.stdout)
        self.assertTrue(r.stdout.endswith(", 1 ambiguous\n"), r.stdout)
        # Two zooms, two calls: the second's result line, which fits no open call, is no
        # call of its own.
        self.assertIn("no call could be checked: 1 incomplete, 0 rejected, 1 undecided or "
                      "ambiguous", r.stderr)

    def test_nothing_checked_is_exit_four(self):
        folder, _ = fixtures()
        for name in ("captures-joined.log", "crash-pid-reused.log"):
            with self.subTest(name):
                r = run(ROICALC, "replay", os.path.join(folder, name))
                self.assertEqual(r.returncode, 4, r.stdout)
                self.assertIn("roicalc: replay: no call could be checked: 2 incomplete", r.stderr)
        rejected = run(ROICALC, *"crop -10,5,0,20 --src 800x600 --dst 384x216 --crop "
                                 "100,75,200,150 --base 400x300".split()).stderr
        r = run(ROICALC, "replay", "-", stdin=rejected)
        self.assertEqual(r.returncode, 4, r.stdout + r.stderr)
        self.assertIn("no call could be checked: 0 incomplete, 1 rejected", r.stderr)

    def test_a_scale_is_reported_in_the_closest_direction(self):
        log = run(ROICALC, *"scale 48,30,96,78 --src 400x300 --target 192x108 --reverse "
                             "--log-level 2".split()).stderr
        # The reverse result, off by one in its right edge.
        lines = log.splitlines()
        m = re.search(r"afterScale new rect:\[(-?\d+) (-?\d+) (-?\d+) (-?\d+)\]$", lines[-1])
        edges = [int(v) for v in m.groups()]
        lines[-1] = lines[-1][:m.start(1)] + f"{edges[0]} {edges[1]} {edges[2] - 1} {edges[3]}]"
        r = run(ROICALC, "replay", "-", stdin="\n".join(lines) + "\n")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("--reverse", r.stdout)
        expected = [l for l in r.stdout.splitlines() if l.startswith("  expected: ")]
        self.assertEqual(len(expected), 1, r.stdout)
        self.assertTrue(expected[0].endswith(f"afterScale new rect:[{' '.join(map(str, edges))}]"),
                        r.stdout)

    def test_a_picture_shows_every_stage_the_log_differs_at(self):
        log = run(ROICALC, *("crop 300,200,499,399 --src 800x600 --dst 384x216 --crop "
                             "100,75,200,150 --base 400x300 --log-level 2").split()).stderr
        edited = log.replace("cropBaseSize[400 300] : rect:[150 100 250 200]",
                             "cropBaseSize[400 300] : rect:[151 100 250 200]")
        self.assertNotEqual(edited, log)
        with tempfile.TemporaryDirectory() as tmp:
            r = run(ROICALC, "replay", "--svg-dir", tmp, "-", stdin=edited)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("  step:     the first step (to the crop base)\n", r.stdout)
            [name] = os.listdir(tmp)
            root = ET.parse(os.path.join(tmp, name)).getroot()
        ids = {e.get("id") for e in root.iter()}
        self.assertIn("logged-1", ids)  # the crop base, where the log differs
        self.assertIn("logged-rect", ids)
        self.assertNotIn("logged-2", ids)  # the moved rectangle, logged alike
        texts = [e.text for e in root.iter() if e.text]
        self.assertIn("logged [151 100 250 200]", texts)

    def test_a_scale_call_a_cut_crop_chain_took_is_counted(self):
        """A crop chain cut short after a cover scale's three lines: those lines are checked as a
        scale call of their own, not lost with the chain."""
        crop = run(ROICALC, *("crop 300,200,499,399 --src 800x600 --dst 384x216 --crop "
                              "100,75,200,150 --base 400x300 --log-level 2").split()).stderr
        scale = run(ROICALC, *("scale 100,100,199,199 --src 400x300 --target 192x108 "
                               "--log-level 2").split()).stderr
        zoom = run(ROICALC, *"zoom 40,40,59,59 --size 100x100 --ratio 2 --log-level 2".split()).stderr
        one = lambda text: [re.sub(r" \d+ +\d+ (roiCalculator)", r" 4767  4790 \1", l)
                            for l in text.splitlines(keepends=True)]
        # The chain's origin and parameters (its process died), then a new process's scale and
        # zoom on the same pid and tid.
        log = "".join(one(crop)[:2] + one(scale) + one(zoom))
        r, calls, summary = replay_json(stdin=log)
        self.assertEqual([(c["method"], c["status"]) for c in calls],
                         [("crop", "incomplete"), ("scale", "consistent"), ("zoom", "consistent")])
        self.assertEqual(summary["calls"], 3)
        # One call in three cut inside the log: more than one in ten unchecked.
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertIn("replay: 1 of 3 calls unchecked (1 incomplete inside the log, 0 undecided, "
                      "0 ambiguous)", r.stderr)

    def test_digest_and_blocks(self):
        folder, manifest = fixtures()
        r = run(ROICALC, "replay", os.path.join(folder, "edited.log"))
        self.assertIn("digest: 1 inconsistent calls, by the line where they first differ\n"
                      "  1 zoom, afterZoom: results only: the rounding of halves, or the clamp\n",
                      r.stdout)
        r = run(ROICALC, "replay", "--max-blocks", "0", os.path.join(folder, "edited.log"))
        self.assertEqual(r.returncode, 1)
        self.assertNotIn(": zoom: inconsistent", r.stdout)
        self.assertIn("replay: 1 more calls not shown (--max-blocks 0)\n", r.stdout)
        _, _, summary = replay_json(os.path.join(folder, "edited.log"))
        self.assertEqual(summary["digest"], [{"method": "zoom", "first_difference": "afterZoom",
                                              "calls": 1, "reading": "results only: the "
                                              "rounding of halves, or the clamp"}])


@unittest.skipUnless(FAULT or "--fault" in sys.argv, "no contracted build")
class FaultBuildTest(unittest.TestCase):
    """A faulty build (one that fuses multiply-adds, one that rounds halves to even), replayed
    against this one."""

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

    def replayed(self, *args):
        """The faulty build's log of the driver's cases replayed: the replay, the case of each
        line, the faulty build's lines by case, and the cases whose lines differ from this
        build's."""
        fault_log = run(FAULT, *args).stdout
        normal_log = run(DRIVER, *args).stdout
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "fault.log")
            with open(path, "w") as f:
                f.write(fault_log)
            replay = replay_json(path)
        of_line, fault = self.calls_by_case(fault_log)
        _, normal = self.calls_by_case(normal_log)
        return replay, of_line, fault, {c for c in fault if fault[c] != normal.get(c)}

    def test_exactly_the_calls_no_float_reproduces(self):
        (r, calls, summary), of_line, fault, differing = self.replayed(
            "--cases", str(self.CASES), "--logcat")
        self.assertGreater(len(differing), 0, "the faulty build gives the same lines")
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
        print(f"\n{len(differing)} of {len(fault)} cases differ in the faulty build; "
              f"{len(flagged)} flagged inconsistent; summary {summary}")

    def test_lines_written_twice_hide_no_fault(self):
        """Every line of the faulty build's log written twice, as a capture tool that tees
        writes it: the same calls flagged as in the log written once."""
        args = ("--cases", "3000", "--logcat")
        fault_log = run(FAULT, *args).stdout
        twice = "".join(line + line for line in fault_log.splitlines(keepends=True))
        once_r, once, once_summary = replay_json(stdin=fault_log)
        twice_r, doubled, twice_summary = replay_json(stdin=twice)
        flagged = lambda calls: sorted(c["request"] for c in calls if c["status"] == "inconsistent")
        self.assertGreater(len(flagged(once)), 0)
        self.assertEqual(flagged(doubled), flagged(once))
        self.assertEqual(twice_r.returncode, once_r.returncode)
        self.assertEqual(twice_summary["duplicate_lines"], fault_log.count("_K_PMXRoiCalculator"))
        # A correct build's log written twice: nothing flagged.
        normal_log = run(DRIVER, *args).stdout
        r, calls, summary = replay_json(
            stdin="".join(line + line for line in normal_log.splitlines(keepends=True)))
        self.assertEqual(summary["inconsistent"], 0)

    def test_crop_calls_without_a_shift_are_decided(self):
        """A shift printed 0.000000 stands for about a billion floats, all of which move the
        rectangle alike: every call is decided, and exactly the differing ones are flagged."""
        (r, calls, summary), of_line, _, differing = self.replayed(
            "--cases", "2000", "--logcat", "--shift-zero-crops")
        self.assertGreater(len(differing), 100, "the faulty build gives the same lines")
        flagged = {of_line[c["line"] - 1] for c in calls if c["status"] == "inconsistent"}
        self.assertEqual(flagged, differing)
        self.assertEqual((summary["calls"], summary["undecided"]), (2000, 0), summary)
        self.assertEqual(r.returncode, 1)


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
