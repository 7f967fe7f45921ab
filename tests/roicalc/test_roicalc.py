#!/usr/bin/env python3
"""roicalc from the outside: each subcommand, streams, JSON, pictures, messages, exit statuses.

  test_roicalc.py ROICALC [EMULATOR ...] [-- unittest arguments]

The pictures are rendered with rsvg-convert and read back with Pillow (Debian's python3-pil),
so this runs under Debian's own python3.
"""
import atexit
import contextlib
import json
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

COMMAND = []  # the tool's command line, emulator first; set from argv
TYPICAL = ["crop", "300,200,499,399", "--src", "800x600", "--dst", "384x216",
           "--crop", "100,75,200,150", "--base", "400x300"]
CROP_PARAMS = TYPICAL[2:]


def environment():
    return {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def run(*args, stdin=None, binary=False, command=None, **kwargs):
    if isinstance(stdin, str) and binary:
        stdin = stdin.encode()
    return subprocess.run((command or COMMAND) + list(args), input=stdin, capture_output=True,
                          text=not binary, env=environment(), timeout=120, **kwargs)


class SubcommandTest(unittest.TestCase):
    CASES = [
        ("check clamps the left edge", ["check", "-20,10,50,60", "--size", "100x100"],
         "0 10 50 60"),
        ("check zeroes what is mostly outside", ["check", "--rect", "-80,10,50,60",
                                                 "--size", "100x100"], "0 0 0 0"),
        ("the all-zero rectangle is a valid input", ["check", "0,0,0,0", "--size", "100x100"],
         "0 0 0 0"),
        ("zoom about the centre", ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"],
         "30 30 70 70"),
        ("zoom NaN ratio as the library defines it",
         ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "nan"], "0 0 0 0"),
        ("scale forward", ["scale", "100,100,199,199", "--src", "400x300", "--target", "192x108"],
         "48 30 96 78"),
        ("scale reverse", ["scale", "48,30,96,78", "--src", "400x300", "--target", "192x108",
                           "--reverse"], "100 100 200 200"),
        ("crop into, the typical request", TYPICAL, "96 12 288 204"),
        ("crop into with --into", TYPICAL + ["--into"], "96 12 288 204"),
        ("crop out", ["crop", "50,25,149,124", "--src", "200x150", "--dst", "400x300",
                      "--crop", "100,75,200,150", "--base", "400x300", "--out"],
         "150 100 249 199"),
        ("crop shift", ["crop", "150,100,249,199", "--src", "400x300", "--dst", "200x150",
                        "--crop", "100,75,200,150", "--base", "400x300", "--shift", "0.6,-0.5"],
         "49 26 148 125"),
        ("options before the subcommand", ["--size", "100x100", "check", "1,2,3,4"], "1 2 3 4"),
        ("options on both sides", ["--src", "800x600", "crop", "300,200,499,399", "--dst",
                                   "384x216", "--crop", "100,75,200,150", "--base", "400x300"],
         "96 12 288 204"),
        ("a rectangle as roicalc writes it", ["check", "1 2 3 4", "--size", "100x100"],
         "1 2 3 4"),
    ]

    def test_known_cases(self):
        for name, args, expected in self.CASES:
            with self.subTest(name):
                r = run(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, expected + "\n")


class SeveralRectanglesTest(unittest.TestCase):
    """Faces, metering and focus regions at once: several rectangles on one command line."""
    RECTS = ["300,200,499,399", "350,250,400,300", "-10,5,0,20"]

    def test_one_result_a_line_in_order(self):
        alone = [run(*TYPICAL[:1], r, *CROP_PARAMS).stdout for r in self.RECTS]
        r = run(*TYPICAL[:1], *self.RECTS, *CROP_PARAMS)
        self.assertEqual(r.stdout, "".join(alone))
        self.assertEqual(r.returncode, 3)  # the last is rejected
        self.assertIn("roicalc: rect 3: rejected:", r.stderr)
        r = run(*TYPICAL[:1], "--rect", self.RECTS[0], "--rect", self.RECTS[1], *CROP_PARAMS,
                "--json")
        self.assertEqual(r.returncode, 0)
        objects = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual([[o[k] for k in ("left", "top", "right", "bottom")] for o in objects],
                         [[int(v) for v in a.split()] for a in alone[:2]])

    def test_one_picture_of_them_all(self):
        with tempfile.TemporaryDirectory() as tmp:
            svg = os.path.join(tmp, "faces.svg")
            r = run(*TYPICAL[:1], *self.RECTS[:2], *CROP_PARAMS, "--svg", svg)
            self.assertEqual(r.returncode, 0, r.stderr)
            root = ET.parse(svg).getroot()
            ids = {e.get("id") for e in root.iter()}
            self.assertTrue({"rect-0", "rect-0-1", "result-rect", "result-rect-1"} <= ids, ids)
            texts = "".join(root.itertext())
            second = run(*TYPICAL[:1], self.RECTS[1], *CROP_PARAMS).stdout.split()
            self.assertIn("rect 2 [" + " ".join(second) + "]", texts)

    def test_a_refused_rectangle_takes_nothing_from_the_others(self):
        # The README's face beside one the crop chain refuses, in either order: the refused
        # one is drawn where it was handed in and said to be left as it was; the other keeps
        # every stage of its own call, its labels and its result.
        face, refused = self.RECTS[0], self.RECTS[2]
        alone = run(*TYPICAL[:1], face, *CROP_PARAMS, "--log-level", "2")
        stages = re.findall(r"rect:\[([-\d ]+)\]", alone.stderr)
        result = alone.stdout.split()
        for order in ([refused, face], [face, refused]):
            with self.subTest(order=order), tempfile.TemporaryDirectory() as tmp:
                svg = os.path.join(tmp, "faces.svg")
                r = run(*TYPICAL[:1], *order, *CROP_PARAMS, "--svg", svg)
                self.assertEqual(r.returncode, 3, r.stderr)
                face_number = order.index(face) + 1
                refused_number = order.index(refused) + 1
                self.assertEqual(r.stdout.splitlines()[face_number - 1].split(), result)
                root = ET.parse(svg).getroot()
                ids = {e.get("id") for e in root.iter()}
                self.assertNotIn("rejected", ids)  # the heading: the call of the face was not
                self.assertTrue({"rect-0", "rect-1", "rect-2", "result-rect"} <= ids, ids)
                self.assertIn("rect-0-1", ids)  # the refused one, where it was handed in
                self.assertNotIn("result-rect-1", ids)
                texts = [t.text for t in root.iter("{http://www.w3.org/2000/svg}text")]
                name = "rect " if face_number == 1 else f"rect {face_number} "
                # Every stage's rectangle of the face's own call: the source, the crop base,
                # the crop region (after the move) and the output.
                for rect in (stages[0], stages[4], stages[5], " ".join(result)):
                    edges = " ".join(rect.split())
                    self.assertIn(f"{name}[{edges}]", texts)
                refused_edges = " ".join(refused.split(","))
                self.assertIn(f"rect {refused_number} [{refused_edges}]: rejected, left as it was",
                              texts)



    def picture(self, *args):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        svg = os.path.join(tmp, "faces.svg")
        r = run(*args, "--svg", svg)
        self.assertIn(r.returncode, (0, 3), r.stderr)
        return r, svg, ET.parse(svg).getroot()

    def test_each_box_numbered_as_in_the_text_output(self):
        rects = ["300,200,499,399", "350,250,400,300", "250,200,350,300"]
        _, _, root = self.picture(*TYPICAL[:1], *rects, *CROP_PARAMS)
        numbers = {e.get("id"): e.text for e in root.iter() if (e.get("id") or "").startswith(
            "number-")}
        for stage in range(4):
            for k in (1, 2, 3):
                self.assertEqual(numbers.get(f"number-{stage}-{k}"), str(k), numbers)

    def test_an_all_zero_result_is_marked_for_its_own_rectangle(self):
        # A face the check keeps beside one it zeroes, in either order: one small cross, for
        # the zeroed one, and the kept one's box drawn; never a cross over the whole frame.
        kept, zeroed = "10,10,60,60", "-80,10,50,60"
        for order in ([kept, zeroed], [zeroed, kept]):
            with self.subTest(order=order):
                _, _, root = self.picture("check", *order, "--size", "100x100")
                ids = {e.get("id") for e in root.iter()}
                number = order.index(zeroed) + 1
                self.assertIn(f"zero-mark-{number}", ids)
                self.assertNotIn("zero-mark", ids)
                self.assertNotIn(f"zero-mark-{3 - number}", ids)
                self.assertTrue({"result-rect"} <= ids or {"result-rect-1"} <= ids, ids)

    def test_every_rectangle_beyond_the_frame_has_clipping_marks(self):
        limits = "-2147483648,-2147483648,2147483647,2147483647"
        _, _, root = self.picture("check", "10,10,60,60", limits, "--size", "100x100")
        ids = {e.get("id") for e in root.iter()}
        for edge in ("left", "right", "top", "bottom"):
            self.assertIn(f"clipped-0-1-{edge}", ids)

    def test_many_rectangles_stay_a_picture_viewers_open(self):
        rects = [f"{10 + i % 90},{10 + i % 70},{30 + i % 90},{40 + i % 70}" for i in range(5000)]
        for extra, drawn in (([], 50), (["--svg-all"], 5000)):
            with self.subTest(extra=extra):
                r, svg, root = self.picture("check", *rects, "--size", "200x150", *extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(r.stdout.splitlines()), 5000)
                height = float(root.get("height"))
                self.assertLess(height, 32767)
                self.assertLess(os.path.getsize(svg), 8 << 20)
                numbers = {e.get("id") for e in root.iter()
                           if (e.get("id") or "").startswith("number-1-")}
                self.assertEqual(len(numbers), drawn)
                texts = "".join(root.itertext())
                if drawn < 5000:
                    self.assertIn("the picture shows the first 50 of 5000 rectangles; --svg-all",
                                  r.stderr)
                    self.assertIn("4950 more rects left out", texts)
                else:
                    self.assertEqual(r.stderr, "")
                    self.assertIn("4950 more rects: numbered boxes only", texts)
                png = svg + ".png"
                subprocess.run(["rsvg-convert", svg, "-o", png], check=True, timeout=120)
                with Image.open(png) as image:
                    self.assertEqual(image.size[1], round(height))

    def test_svg_all_needs_a_picture(self):
        r = run("check", "1,2,3,4", "--size", "10x10", "--svg-all")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--svg-all draws with --svg", r.stderr)


class StreamTest(unittest.TestCase):
    def test_input_that_is_the_output_is_refused(self):
        """Reading the file that stdout appends to would never end: refused before reading,
        as cat refuses it; replay's log likewise."""
        cases = [("--input", ["check", "--size", "1000x1000", "--input", "{f}"], "{f}"),
                 ("stdin", ["check", "--size", "1000x1000"], "stdin"),
                 ("replay", ["replay", "{f}"], "cannot open {f}")]
        for name, args, named in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "f")
                with open(path, "w") as f:
                    f.write("1,2,3,4\n" * 1000)
                with open(path, "a") as out, open(path) as inp:
                    r = subprocess.run(COMMAND + [a.format(f=path) for a in args], stdin=inp,
                                       stdout=out, stderr=subprocess.PIPE, text=True,
                                       env=environment(), timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr, f"roicalc: {named.format(f=path)}: input file is "
                                 "output file\n")
                self.assertEqual(os.path.getsize(path), 8000)

    def test_lines_blank_lines_and_comments(self):
        r = run("zoom", "--size", "100x100", "--ratio", "2",
                stdin="40,40,59,59\n\n# a comment\n 0 , 0 , 99 , 99   # trailing\n45,45,54,54")
        self.assertEqual(r.returncode, 0, r.stderr)
        # The last line has no newline and still counts.
        self.assertEqual(r.stdout, "30 30 70 70\n0 0 0 0\n40 40 60 60\n")

    BAD_LINES = [
        ("10,20,30", 'expected l,t,r,b, got "10,20,30"'),
        ("1,2,3,2147483648", 'value "2147483648" is beyond int32'),
        ("1,2,3,-2147483649", 'value "-2147483649" is beyond int32'),
        ("1,2,3,99999999999999999999999", 'value "99999999999999999999999" is beyond int32'),
        ("1,2,3,nan", 'expected an integer, got "nan"'),
        ("1,2,3,inf", 'expected an integer, got "inf"'),
        ("1.5,2,3,4", 'expected an integer, got "1.5"'),
        ("1,2,3,4 x", 'expected an integer, got "4 x"'),
        ("1,2,3,4,", 'expected l,t,r,b'),
        ("1 2 3", 'expected l,t,r,b, got "1 2 3"'),
        ("1 2 3 4 5", 'expected l,t,r,b, got "1 2 3 4 5"'),
        ("1,2 3,4", 'expected l,t,r,b, got "1,2 3,4"'),
        ("1,2,3 4,5", 'expected an integer, got "3 4"'),
        # Invisible and invalid bytes are shown escaped, and the quote is always closed.
        ("1,2,3,\x0b4", r'expected an integer, got "\x0b4"'),
        ("1,2,3,4\x00", r'expected an integer, got "4\x00"'),
        ("1,2,\u200b3,4", r'expected an integer, got "\xe2\x80\x8b3"'),
        ("1,2,3,\t\xff4", r'expected an integer, got "\xff4"'),
        ("1,2,3,\u00e94", 'expected an integer, got "\u00e94"'),
        ("1,2,3," + "9" * 200 + "x", '"' + "9" * 80 + '"...'),
    ]

    def test_malformed_line_stops_after_earlier_results(self):
        for line, message in self.BAD_LINES:
            with self.subTest(line[:40]):
                data = f"0,0,99,99\n# skipped\n\n5,5,50,50\n{line}\n1,1,9,9\n"
                r = run("check", "--size", "100x100",
                        stdin=data.encode("utf-8", "surrogateescape").replace(b"\xc3\xbf", b"\xff"),
                        binary=True)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"0 0 99 99\n5 5 50 50\n")
                err = r.stderr.decode()
                self.assertTrue(err.startswith("roicalc: stdin:5: "), err)
                self.assertIn(message, err)
                self.assertEqual(err.count("\n"), 1, err)

    def test_byte_order_mark_starts_the_input(self):
        for form, line, expected in (
                ([], "1,2,3,4\n", "1 2 3 4\n"),
                (["--json"], '{"left":1,"top":2,"right":3,"bottom":4}\n',
                 '{"left":1,"top":2,"right":3,"bottom":4}\n')):
            with self.subTest(form):
                r = run("check", "--size", "100x100", *form, stdin=b"\xef\xbb\xbf" + line.encode(),
                        binary=True)
                self.assertEqual((r.returncode, r.stdout.decode()), (0, expected), r.stderr)
                # Elsewhere it is no part of a rectangle, and the message shows it.
                r = run("check", "--size", "100x100", *form,
                        stdin=line.encode() + b"\xef\xbb\xbf" + line.encode(), binary=True)
                self.assertEqual(r.returncode, 2)
                self.assertIn("stdin:2:", r.stderr.decode())
                if not form:
                    self.assertIn(r'"\xef\xbb\xbf1"', r.stderr.decode())

    def test_output_reads_back_in(self):
        first = run("scale", "--src", "400x300", "--target", "192x108",
                    stdin="100,100,199,199\n10,10,390,290\n")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertEqual(first.stdout.splitlines()[0], "48 30 96 78")
        again = run("scale", "--src", "400x300", "--target", "192x108", "--reverse",
                    stdin=first.stdout)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout.splitlines()[0], "100 100 200 200")
        # Read as "l t r b", each line gives what its "l,t,r,b" form gives.
        commas = run("scale", "--src", "400x300", "--target", "192x108", "--reverse",
                     stdin=first.stdout.replace(" ", ","))
        self.assertEqual(again.stdout, commas.stdout)

    def test_input_file_and_dash(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "faces.txt")
            with open(path, "w") as f:
                f.write("300,200,499,399\n")
            r = run(*TYPICAL[:1], *CROP_PARAMS, "--input", path)
            self.assertEqual((r.returncode, r.stdout), (0, "96 12 288 204\n"), r.stderr)
            r = run(*TYPICAL[:1], *CROP_PARAMS, "--input", "-", stdin="300,200,499,399\n")
            self.assertEqual((r.returncode, r.stdout), (0, "96 12 288 204\n"), r.stderr)
            r = run("check", "--size", "10x10", "--input", path + ".missing")
            self.assertEqual(r.returncode, 2)
            self.assertIn(f"roicalc: cannot open {path}.missing: No such file or directory",
                          r.stderr)
            r = run("check", "--size", "10x10", "--input", tmp)
            self.assertEqual(r.returncode, 2)
            self.assertIn(f"roicalc: cannot read {tmp}: Is a directory", r.stderr)

    def test_many_lines_in_order(self):
        lines = "".join(f"{i},{i},{i + 40},{i + 30}\n" for i in range(20000))
        r = run("check", "--size", "100x100", stdin=lines)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.splitlines()
        self.assertEqual(len(out), 20000)
        self.assertEqual(out[0], "0 0 40 30")
        self.assertEqual(out[50], "50 50 90 80")
        self.assertEqual(out[90], "0 0 0 0")  # left edge beyond the width

    def test_line_at_the_limit_is_read(self):
        line = "1,2,3," + " " * (65536 - 8) + "4"
        self.assertEqual(len(line), 65535)
        for extra in ("", " "):
            with self.subTest(len(line + extra)):
                r = run("check", "--size", "100x100", stdin=line + extra + "\n2,2,9,9\n")
                self.assertEqual((r.returncode, r.stdout), (0, "1 2 3 4\n2 2 9 9\n"), r.stderr)

    def peak_memory(self, args, feed):
        """Runs the tool with stdin fed by feed(pipe); returns (status, stdout, stderr, maxrss KiB)."""
        proc = subprocess.Popen(COMMAND + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=environment())
        out, err = [], []
        readers = [threading.Thread(target=lambda: out.append(proc.stdout.read())),
                   threading.Thread(target=lambda: err.append(proc.stderr.read()))]
        for t in readers:
            t.start()
        try:
            feed(proc.stdin)
        except BrokenPipeError:
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        for t in readers:
            t.join()
        return proc.returncode, out[0], err[0], usage.ru_maxrss

    def test_overlong_line_is_an_error_found_in_bounded_memory(self):
        block = b"7" * (1 << 20)
        for form, head in (([], b"1,2,3,4\n5,5,9,9\n"),
                           (["--json"], b'{"left":1,"top":2,"right":3,"bottom":4}\n' * 2)):
            def long_line(pipe):
                pipe.write(head)
                for _ in range(100):  # 100 MB, no newline
                    pipe.write(block)

            def small(pipe):
                pipe.write(head)

            with self.subTest(form):
                args = ["check", "--size", "100x100", *form]
                _, expected, _, baseline = self.peak_memory(args, small)
                status, out, err, peak = self.peak_memory(args, long_line)
                self.assertEqual(status, 2)
                self.assertEqual(out, expected)
                message = err.decode()
                self.assertIn("roicalc: stdin:3: line longer than 65536 bytes", message)
                self.assertLess(len(message), 300, message)
                self.assertLess(peak - baseline, 16 * 1024, f"{peak} KiB against {baseline}")


class WriteFailureTest(unittest.TestCase):
    def test_full_disk(self):
        cases = [
            ("a stream", ["check", "--size", "100x100"], "1,2,3,4\n" * 30000),
            ("a JSON stream", ["check", "--size", "100x100", "--json"],
             '{"left":1,"top":2,"right":3,"bottom":4}\n' * 3000),
            ("one rectangle", ["check", "1,2,3,4", "--size", "100x100"], None),
            ("the help", ["--help"], None),
        ]
        for name, args, stdin in cases:
            with self.subTest(name), open("/dev/full", "w") as full:
                r = subprocess.run(COMMAND + args, input=stdin, stdout=full,
                                   stderr=subprocess.PIPE, text=True, env=environment(),
                                   timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr,
                                 "roicalc: cannot write stdout: No space left on device\n")

    def test_picture_on_a_full_disk(self):
        r = run(*TYPICAL, "--svg", "/dev/full")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "96 12 288 204\n")
        self.assertIn("roicalc: cannot write /dev/full: No space left on device", r.stderr)
        r = run(*TYPICAL, "--svg", "/nonexistent/dir/x.svg")
        self.assertEqual(r.returncode, 2)
        self.assertIn("cannot write /nonexistent/dir/x.svg: No such file or directory", r.stderr)

    def test_closed_pipe_stops_the_tool(self):
        # An endless input: a tool that kept reading after its reader went away would
        # never finish.
        for ignored in (False, True):
            with self.subTest(sigpipe_ignored=ignored):
                feeder = subprocess.Popen(["yes", "1,1,9,9"], stdout=subprocess.PIPE)
                tool = subprocess.Popen(
                    COMMAND + ["check", "--size", "100x100"], stdin=feeder.stdout,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment(),
                    preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                    if ignored else None)
                feeder.stdout.close()
                self.assertEqual(tool.stdout.readline(), b"1 1 9 9\n")
                tool.stdout.close()
                try:
                    status = tool.wait(timeout=60)
                finally:
                    feeder.kill()
                    feeder.wait()
                err = tool.stderr.read().decode()
                tool.stderr.close()
                self.assertNotEqual(status, 0)
                if ignored:
                    self.assertEqual(status, 2)
                    self.assertEqual(err, "roicalc: cannot write stdout: Broken pipe\n")


class JsonTest(unittest.TestCase):
    def test_single_rect_as_json(self):
        r = run(*TYPICAL, "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout),
                         {"left": 96, "top": 12, "right": 288, "bottom": 204})

    def test_json_lines_round_trip(self):
        rects = [{"left": 40, "top": 40, "right": 59, "bottom": 59},
                 {"bottom": 99, "right": 99, "top": 0, "left": 0}]
        stdin = "".join(json.dumps(r) + "\n" for r in rects)
        r = run("zoom", "--size", "100x100", "--ratio", "2", "--json", stdin=stdin)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual(out, [{"left": 30, "top": 30, "right": 70, "bottom": 70},
                               {"left": 0, "top": 0, "right": 0, "bottom": 0}])
        # The output reads back in: checking a valid result changes nothing.
        again = run("check", "--size", "100x100", "--json", stdin=r.stdout)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stdout, r.stdout)

    def test_keys_with_escapes_are_the_same_keys(self):
        # A key is read as it stands unless it holds an escape; one that does is unescaped,
        # and names the same member ("\\u0065" is "e").
        stdin = ('{"l\\u0065ft":40,"top":40,"right":59,"bottom\\u0020":1,"bottom":59}\n'
                 '{"left":1,"top":1,"right":9,"bottom":9,"a\\"b":2}\n')
        r = run("zoom", "--size", "100x100", "--ratio", "2", "--json", stdin=stdin)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            '{"l\\u0065ft":30,"top":30,"right":70,"bottom\\u0020":1,"bottom":70}',
            '{"left":0,"top":0,"right":0,"bottom":0,"a\\"b":2}'])

    def test_other_members_pass_through(self):
        lines = [
            '{"id":"face-7","left":300,"top":200,"right":499,"bottom":399,"score":0.90}',
            '{"frame": 1042, "box": {"left": 1}, "left":300,"top":200,"right":499,"bottom":399,'
            ' "tags": ["a", [1, 2]], "note": "caf\\u00e9 \\"x\\"", "ok": true, "none": null}',
            '  {"left":300,"top":200,"right":499,"bottom":399,"rejected":true}  ',
        ]
        r = run("crop", "--json", *CROP_PARAMS, stdin="\n".join(lines) + "\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            '{"id":"face-7","left":96,"top":12,"right":288,"bottom":204,"score":0.90}',
            '{"frame": 1042, "box": {"left": 1}, "left":96,"top":12,"right":288,"bottom":204,'
            ' "tags": ["a", [1, 2]], "note": "caf\\u00e9 \\"x\\"", "ok": true, "none": null}',
            '{"left":96,"top":12,"right":288,"bottom":204,"rejected":true}',
        ])

    def test_a_chain_keeps_the_first_rejection(self):
        first = run("crop", *CROP_PARAMS, "--json",
                    stdin='{"id":1,"left":-10,"top":5,"right":0,"bottom":20}\n'
                          '{"id":2,"left":300,"top":200,"right":499,"bottom":399}\n')
        self.assertEqual(first.returncode, 3, first.stderr)
        second = run("check", "--size", "1000x1000", "--json", stdin=first.stdout)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual(second.stdout.splitlines(), [
            '{"id":1,"left":0,"top":0,"right":0,"bottom":0,"rejected":true}',
            '{"id":2,"left":96,"top":12,"right":288,"bottom":204}'])
        # A mark the tool did not write is passed through by a call that is not rejected,
        # and set by one that is.
        marks = '{"left":1,"top":2,"right":30,"bottom":40,"rejected": "maybe" }\n'
        r = run("check", "--size", "100x100", "--json", stdin=marks)
        self.assertEqual(r.stdout, '{"left":1,"top":2,"right":30,"bottom":40,"rejected": "maybe" }\n')
        refused = '{"left":-10,"top":5,"right":0,"bottom":20,"rejected": "maybe" }\n'
        r = run("crop", *CROP_PARAMS, "--json", stdin=refused)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stdout, refused.replace('"maybe"', "true"))

    def test_malformed_json_line(self):
        deep = '{"left":' + "[" * 30000 + "]" * 30000 + ',"top":0,"right":9,"bottom":9}'
        deep_extra = '{"left":0,"top":0,"right":9,"bottom":9,"x":' + "[" * 30000 + "]" * 30000 + "}"
        bad = [('{"left":1.5,"top":0,"right":9,"bottom":9}', 'expected an integer for "left", got "1.5"'),
               ('{"left":"1","top":0,"right":9,"bottom":9}', r'expected an integer for "left", got "\"1\""'),
               ('{"left":1,"top":0,"right":9}', 'expected the field "bottom"'),
               ('{"left":1,"top":0,"right":9,"bottom":4294967296}',
                'value "4294967296" of "bottom" is beyond int32'),
               ('{"left":1,"top":0,"right":9,"bottom":99999999999999999999999}', "beyond int32"),
               ('{"left":1,"left":2,"top":0,"right":9,"bottom":9}', 'the field "left" appears twice'),
               ('{"left":1,"top":0,"right":9,"bottom":9} x', "expected a JSON object"),
               ('{"left":1,"top":0,"right":9,"bottom":9,"x":[1,,2]}', "expected a JSON object"),
               ('{"left":1,"top":0,"right":9,"bottom":9,"x":tru}', "expected a JSON object"),
               ('{"left":1,"top":0,"right":9,"bottom":9', "expected a JSON object"),
               ("[1,2,3,4]", "expected a JSON object"),
               ("1,2,3,4", "expected a JSON object"),
               (deep, 'expected an integer for "left"'),
               (deep_extra, "expected a JSON object")]
        for line, message in bad:
            with self.subTest(line[:60]):
                r = run("check", "--size", "100x100", "--json",
                        stdin='{"left":0,"top":0,"right":9,"bottom":9}\n'
                              '{"left":1,"top":1,"right":9,"bottom":9}\n' + line + "\n")
                self.assertEqual(r.returncode, 2, r.stderr[:300])
                self.assertEqual([json.loads(x) for x in r.stdout.splitlines()],
                                 [{"left": 0, "top": 0, "right": 9, "bottom": 9},
                                  {"left": 1, "top": 1, "right": 9, "bottom": 9}])
                self.assertTrue(r.stderr.startswith("roicalc: stdin:3: "), r.stderr[:300])
                self.assertIn(message, r.stderr)
                self.assertLess(len(r.stderr), 300)


class RejectedTest(unittest.TestCase):
    REJECTED_CROP = ["crop", "-10,5,0,20", *CROP_PARAMS]

    def test_rejected_calls_are_said_and_marked(self):
        cases = [
            ("crop whose right edge is 0", self.REJECTED_CROP, "-10 5 0 20",
             "the crop chain rejected its parameters"),
            ("crop with a zero source width",
             ["crop", "1,1,9,9", "--src", "0x600", *CROP_PARAMS[2:]], "1 1 9 9",
             "the crop chain rejected its parameters"),
            ("scale from a zero size", ["scale", "1,2,30,40", "--src", "0x300", "--target",
                                        "200x150"], "1 2 30 40",
             "the cover scale was handed a size below 1"),
            ("scale to a negative size", ["scale", "1,2,30,40", "--src", "400x300",
                                          "--target", "200x-1", "--reverse"], "1 2 30 40",
             "the cover scale was handed a size below 1"),
        ]
        for name, args, expected, reason in cases:
            with self.subTest(name):
                r = run(*args)
                self.assertEqual((r.returncode, r.stdout), (3, expected + "\n"), r.stderr)
                self.assertIn(f"roicalc: rect: rejected: {reason}", r.stderr)
                self.assertIn("; the rectangle is written as it was", r.stderr)
                r = run(*args, "--json")
                self.assertEqual(r.returncode, 3)
                self.assertTrue(json.loads(r.stdout)["rejected"])

    def test_all_zero_rectangle_is_not_rejected(self):
        for args in (["crop", "0,0,0,0", "--src", "0x600", *CROP_PARAMS[2:]],
                     ["scale", "0,0,0,0", "--src", "0x300", "--target", "200x150"]):
            with self.subTest(args[0]):
                r = run(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "0 0 0 0\n", ""))

    def test_stream_keeps_going_and_ends_with_three(self):
        r = run("crop", *CROP_PARAMS, "--json",
                stdin='{"id":1,"left":300,"top":200,"right":499,"bottom":399}\n'
                      '{"id":2,"left":-10,"top":5,"right":0,"bottom":20}\n'
                      '{"id":3,"left":300,"top":200,"right":499,"bottom":399}\n')
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertEqual(r.stdout.splitlines(), [
            '{"id":1,"left":96,"top":12,"right":288,"bottom":204}',
            '{"id":2,"left":-10,"top":5,"right":0,"bottom":20,"rejected":true}',
            '{"id":3,"left":96,"top":12,"right":288,"bottom":204}'])
        self.assertIn("roicalc: stdin:2: rejected: the crop chain rejected", r.stderr)
        # Trouble wins over a rejection.
        r = run("crop", *CROP_PARAMS, stdin="-10,5,0,20\n1,2,3\n")
        self.assertEqual((r.returncode, r.stdout), (2, "-10 5 0 20\n"))


def render(test, args):
    tmp = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, tmp)
    svg, png = os.path.join(tmp, "map.svg"), os.path.join(tmp, "map.png")
    r = run(*args, "--svg", svg)
    test.assertIn(r.returncode, (0, 3), r.stderr)
    subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
    return ET.parse(svg).getroot(), Image.open(png).convert("RGB")


def element(test, root, ident):
    for e in root.iter():
        if e.get("id") == ident:
            return e
    test.fail(f"no element {ident}")


def box(e):
    x, y = float(e.get("x")), float(e.get("y"))
    return x, y, x + float(e.get("width")), y + float(e.get("height"))


def blend(colour, opacity, under):
    rgb = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return tuple(round(opacity * c + (1 - opacity) * under[i]) for i, c in enumerate(rgb))


FRAME = (0xf4, 0xf4, 0xf4)
WHITE = (0xff, 0xff, 0xff)


class PictureTest(unittest.TestCase):
    def assertColour(self, pixel, expected, tolerance=4):
        self.assertTrue(all(abs(p - q) <= tolerance for p, q in zip(pixel, expected)),
                        f"pixel {pixel}, expected about {expected}")

    def centre(self, e):
        l, t, r, b = box(e)
        return int((l + r) / 2), int((t + b) / 2)

    def test_crop_chain_picture(self):
        root, image = render(self, TYPICAL)
        self.assertEqual(image.size, (round(float(root.get("width"))),
                                      round(float(root.get("height")))))
        text = "".join(root.itertext())
        for label in ("800 x 600", "400 x 300", "200 x 150", "384 x 216",
                      "rect [300 200 499 399]", "rect [150 100 250 200]",
                      "rect [50 25 150 125]", "rect [96 12 288 204]"):
            self.assertIn(label, text)
        # Every stage is drawn; the input in blue, stages in green, the result in orange.
        self.assertColour(image.getpixel(self.centre(element(self, root, "rect-0"))),
                          blend("#1f77b4", 0.35, FRAME))
        self.assertColour(image.getpixel(self.centre(element(self, root, "rect-2"))),
                          blend("#2ca02c", 0.35, FRAME))
        result = element(self, root, "result-rect")
        self.assertColour(image.getpixel(self.centre(result)), blend("#ff7f0e", 0.35, FRAME))
        # One scale: every frame's size in the picture is its image's size times the same
        # factor, so an 800 x 600 frame is twice as wide as a 400 x 300 one.
        frames = [box(element(self, root, f"frame-{i}")) for i in range(4)]
        sizes = [(800, 600), (400, 300), (200, 150), (384, 216)]
        scale = (frames[0][2] - frames[0][0]) / 800
        for (l, t, r, b), (w, h) in zip(frames, sizes):
            self.assertAlmostEqual(r - l, w * scale, delta=0.02)
            self.assertAlmostEqual(b - t, h * scale, delta=0.02)
        # The result lies inside the output frame, to scale.
        self.assertAlmostEqual(box(result)[0], frames[3][0] + 96 * scale, delta=0.02)
        self.assertAlmostEqual(box(result)[2] - box(result)[0], (288 - 96) * scale, delta=0.02)
        element(self, root, "crop-1")
        # The crop region's 200 x 150 scaled by 1.92 overhangs the 384 x 216 output above
        # and below: the cut parts are shaded, not background.
        cover = box(element(self, root, "cover-3"))
        self.assertAlmostEqual(cover[3] - cover[1], 150 * 1.92 * scale, delta=0.05)
        x = int((frames[3][0] + frames[3][2]) / 2)
        shaded = [image.getpixel((x, y)) for y in range(int(cover[1]) + 1, int(frames[3][1]) - 1)]
        self.assertTrue(shaded and all(p != WHITE and p != FRAME for p in shaded), shaded)

    def test_cover_scale_shows_the_cut(self):
        root, image = render(self, ["scale", "100,100,199,199", "--src", "400x300",
                                    "--target", "192x108"])
        source, target = box(element(self, root, "frame-0")), box(element(self, root, "frame-1"))
        self.assertAlmostEqual((source[2] - source[0]) / (target[2] - target[0]), 400 / 192, 3)
        self.assertAlmostEqual((target[2] - target[0]) / (target[3] - target[1]), 192 / 108, 3)
        cover = box(element(self, root, "cover-1"))
        # 400 x 300 at 0.48 is 192 x 144: as wide as the target, 18 pixels cut at each end.
        scale = (target[2] - target[0]) / 192
        self.assertAlmostEqual(cover[0], target[0], delta=0.02)
        self.assertAlmostEqual(target[1] - cover[1], 18 * scale, delta=0.02)
        self.assertAlmostEqual(cover[3] - target[3], 18 * scale, delta=0.02)
        x = int((target[0] + target[2]) / 2)
        self.assertNotEqual(image.getpixel((x, int(cover[1] + 3))), WHITE)
        self.assertNotEqual(image.getpixel((x, int(cover[3] - 3))), WHITE)
        self.assertEqual(image.getpixel((x, int(cover[1] - 4))), WHITE)

    def test_zoom_shows_the_field_of_view(self):
        root, image = render(self, ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"])
        frame, view = box(element(self, root, "frame-0")), box(element(self, root, "view-0"))
        scale = (frame[2] - frame[0]) / 100
        self.assertAlmostEqual(view[0], frame[0] + 25 * scale, delta=0.02)
        self.assertAlmostEqual(view[2] - view[0], 50 * scale, delta=0.02)
        self.assertIn("field of view at x2: 50 x 50", "".join(root.itertext()))

    def test_shift_arrow_points_the_way_of_the_shift(self):
        for shift in ((0.3, -0.2), (-0.05, 0.0), (0.0, 0.7), (-2.5, -1.5)):
            with self.subTest(shift):
                root, image = render(self, [*TYPICAL, "--shift", f"{shift[0]},{shift[1]}"])
                arrow = element(self, root, "shift-1")
                dx = float(arrow.get("x2")) - float(arrow.get("x1"))
                dy = float(arrow.get("y2")) - float(arrow.get("y1"))
                self.assertGreaterEqual((dx * dx + dy * dy) ** 0.5, 20)  # longer than its head
                for d, s in ((dx, shift[0]), (dy, shift[1])):
                    self.assertEqual((d > 0.01) - (d < -0.01), (s > 0) - (s < 0), (dx, dy))
                self.assertIn(f"shift {shift[0]:g},{shift[1]:g}", "".join(root.itertext()))

    def assertLabelsApart(self, root, image, stages):
        """Between every two columns of labels, a band of background pixels."""
        labels = [e for e in root.iter() if e.tag.endswith("text")]
        top = min(float(e.get("y")) for e in labels if e.text and " x " in e.text) - 14
        rows = range(int(top), image.size[1])
        for i in range(stages - 1):
            left = int(float(element(self, root, f"frame-{i}").get("x")))
            right = int(float(element(self, root, f"frame-{i + 1}").get("x")))
            gaps = [x for x in range(left, right)
                    if all(image.getpixel((x, y)) == WHITE for y in rows)]
            self.assertTrue(gaps, f"labels of stages {i} and {i + 1} touch")
            self.assertTrue(any(x > left + 20 for x in gaps))

    def test_far_edges_are_clipped_and_labelled(self):
        limits = "-2147483648,-2147483648,2147483647,2147483647"
        for args in (["check", limits, "--size", "100x100"],
                     ["zoom", limits, "--size", "100x100", "--ratio", "1"],
                     ["crop", "-2147483648,5,2147483647,20", *CROP_PARAMS]):
            with self.subTest(args[0]):
                root, image = render(self, args)
                width, height = image.size
                self.assertLess(width, 2400)
                self.assertLess(height, 800)
                self.assertIn("2147483647", "".join(root.itertext()))
                for edge in ("left", "right"):
                    element(self, root, f"clipped-0-{edge}")  # fails the test when missing
                rect = box(element(self, root, "rect-0"))
                self.assertGreaterEqual(rect[0], 0)
                self.assertLessEqual(rect[2], width)
                self.assertLabelsApart(root, image, 2 if args[0] != "crop" else 1)

    def test_rectangle_partly_outside_stays_on_the_canvas(self):
        root, image = render(self, ["check", "-40,-30,80,60", "--size", "100x100"])
        rect, frame = box(element(self, root, "rect-0")), box(element(self, root, "frame-0"))
        scale = (frame[2] - frame[0]) / 100
        self.assertAlmostEqual(frame[0] - rect[0], 40 * scale, delta=0.02)
        self.assertGreater(rect[0], 0)
        self.assertGreater(rect[1], 0)
        self.assertNotEqual(image.getpixel((int(rect[0]) + 2, int(rect[1]) + 2)), WHITE)
        self.assertLabelsApart(root, image, 2)

    def test_tiny_frame_gets_its_own_scale(self):
        root, image = render(self, ["scale", "10,10,3000,2000", "--src", "4000x3000",
                                    "--target", "16x9"])
        source, target = box(element(self, root, "frame-0")), box(element(self, root, "frame-1"))
        self.assertGreaterEqual(target[2] - target[0], 40)
        self.assertAlmostEqual((target[2] - target[0]) / (target[3] - target[1]), 16 / 9, 3)
        self.assertIn("own scale", "".join(root.itertext()))

    def test_all_zero_result_is_marked(self):
        root, image = render(self, ["zoom", "0,0,99,99", "--size", "100x100", "--ratio", "2"])
        self.assertIn("all-zero rectangle: no region", "".join(root.itertext()))
        element(self, root, "zero-mark")
        # Where the cross's two lines meet.
        self.assertColour(image.getpixel(self.centre(element(self, root, "frame-1"))),
                          (0xd6, 0x27, 0x28))

    def test_rejected_call_shows_the_input_alone(self):
        root, image = render(self, RejectedTest.REJECTED_CROP)
        text = "".join(root.itertext())
        self.assertIn("parameters rejected", text)
        self.assertIn("the rectangle is left as it was", text)
        self.assertIn("rect [-10 5 0 20]", text)
        element(self, root, "rejected")
        self.assertFalse([e for e in root.iter() if (e.get("id") or "").startswith("frame-1")])


class MessagesTest(unittest.TestCase):
    def test_bad_arguments(self):
        cases = [
            (["zoom", "1,1,9,9", "--ratio", "2"], "roicalc: --size is required"),
            (["zoom", "1,1,9,9", "--size", "100", "--ratio", "2"],
             'roicalc: --size: expected WxH, got "100"'),
            (["zoom", "1,1,9,9", "--size", "100x100", "--ratio", "two"],
             'roicalc: --ratio: expected a number, got "two"'),
            (["check", "1,1,9", "--size", "10x10"], 'roicalc: rect: expected l,t,r,b'),
            (["check", "1,1,9,9", "--size", "10x3000000000"], "is beyond int32"),
            (["crop", "1,1,9,9", "--src", "8x8", "--dst", "8x8", "--crop", "0,0,8",
              "--base", "8x8"], "roicalc: --crop: expected x,y,w,h"),
            (["crop", "1,1,9,9", "--src", "8x8", "--dst", "8x8", "--crop", "0,0,8,8",
              "--base", "8x8", "--shift", "0.5"], "roicalc: --shift: expected X,Y"),
            (TYPICAL + ["--into", "--out"], "roicalc: --into excludes --out"),
            (["check", "--size", "10x10", "--svg", "x.svg"],
             "--svg draws the rectangles given on the command line"),
            (["check", "1,1,9,9", "--size", "10x10", "--input", "f"],
             "give a rectangle or --input, not both"),
            (["rotate", "1,1,9,9"], 'roicalc: unknown subcommand "rotate"'),
            ([], "roicalc: a subcommand is required: check, zoom, scale, crop or replay"),
            (["--size", "100x100"], "roicalc: a subcommand is required"),
            (["zoom", "1,1,9,9", "a", "b", "c", "--size", "1x1", "--ratio", "1"],
             'roicalc: rect 2: expected l,t,r,b, got "a"'),
            (["check", "", "--size", "10x10"], 'roicalc: rect: expected l,t,r,b, got ""'),
            (["check", "--rect", "", "--size", "10x10"], 'roicalc: rect: expected l,t,r,b'),
            (["check", "--size", "10x10", "--input", ""], "roicalc: --input: expected a file name"),
            (["check", "1,1,9,9", "--size", "10x10", "--svg", ""],
             "roicalc: --svg: expected a file name"),
            (["check", "1,1,9,9", "--size", "10x10", "--log-level", "x"],
             'roicalc: --log-level: expected an integer, got "x"'),
            (["check", "\ufeff1,1,9,9", "--size", "10x10"], r'"\xef\xbb\xbf1"'),
            # A mistyped option is named, with the nearest real one.
            (["zoom", "1,1,9,9", "--size", "100x100", "--ration", "2"],
             "roicalc: unknown option --ration; did you mean --ratio?"),
            (["check", "1,1,9,9", "--siz", "10x10"], "unknown option --siz; did you mean --size?"),
            (["check", "1,1,9,9", "-size", "10x10"], "unknown option -size; did you mean --size?"),
            (["check", "1,1,9,9", "--Size", "10x10"], "unknown option --Size; did you mean --size?"),
            (["check", "1,1,9,9", "--size", "10x10", "--colour"], "unknown option --colour\n"),
            (["replay", "--jsn"], "unknown option --jsn; did you mean --json?"),
            (["check", "1,1,9,9", "--size", "10x10", "---"], "roicalc: unknown option ---\n"),
            (["check", "1,1,9,9", "--size", "10x10", "--=5"], "roicalc: unknown option --\n"),
            (["zoom", "1,1,9,9", "--size", "1x1", "--ratio", "1", "--shift", "1,1"],
             "unknown option --shift\n"),
            # An option's value that is an option of the command.
            (["check", "1,1,9,9", "--size", "10x10", "--svg", "--json"],
             "roicalc: --svg: expected FILE, got the option --json"),
            (["replay", "--svg-dir", "--all"], "--svg-dir: expected DIR, got the option --all"),
            # Beyond single precision: refused, not inf or 0.
            (["zoom", "1,1,9,9", "--size", "1x1", "--ratio", "1e300"],
             'roicalc: --ratio: value "1e300" is beyond the float range'),
            (["zoom", "1,1,9,9", "--size", "1x1", "--ratio", "3.5e38"], "beyond the float range"),
            (["zoom", "1,1,9,9", "--size", "1x1", "--ratio", "-1e39"], "beyond the float range"),
            (["zoom", "1,1,9,9", "--size", "1x1", "--ratio", "1e-46"],
             'roicalc: --ratio: value "1e-46" is too small for a float: it would be 0'),
            (TYPICAL + ["--shift", "0.5,1e40"], 'roicalc: --shift: value "1e40" is beyond'),
        ]
        for args, message in cases:
            with self.subTest(" ".join(args)):
                r = run(*args, stdin="")
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertTrue(r.stderr.startswith("roicalc: "), r.stderr)
                self.assertEqual(r.stdout, "")

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("Usage: roicalc ", r.stdout)
        words_of_help = " ".join(r.stdout.split())
        for words in ("check", "zoom", "scale", "crop", "Streams:", "Output:", "Exit status:",
                      "2  trouble", "3  the calculator rejected", "cover scaling",
                      "crop-base image", "half of its width"):
            self.assertIn(" ".join(words.split()), words_of_help)
        r = run("crop", "--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("Usage: roicalc crop ", r.stdout)
        for option in ("--src WxH", "--dst WxH", "--crop x,y,w,h", "--base WxH", "--shift X,Y",
                       "--into", "--out", "--json", "--svg FILE", "--log-level N",
                       "--input FILE", "rect l,t,r,b"):
            self.assertIn(option, r.stdout)
        self.assertNotIn("TEXT", r.stdout)
        r = run("zoom", "--help")
        self.assertIn("--ratio RATIO", r.stdout)
        for where in (["--version"], ["check", "--version"], ["zoom", "1,1,9,9", "--version"],
                      ["replay", "--version"]):
            with self.subTest(" ".join(where)):
                r = run(*where)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                # The version the man page's header takes, then the library's build id.
                self.assertRegex(r.stdout, r"\Aroicalc 1\.0\.0\nlibrary build [0-9a-f]{12}\n\Z")
        # Help answers wherever it stands: before a missing required option, after an
        # unknown option or a bad value, beside a subcommand it follows or leads.
        zoom_help, top_help = run("zoom", "--help").stdout, run("--help").stdout
        for where, shown in ((["zoom", "--size", "10x10", "--help"], zoom_help),
                             (["zoom", "--bogus", "--help"], zoom_help),
                             (["--help", "zoom", "--size", "ten"], zoom_help),
                             (["zoom", "-h", "--ratio", "x"], zoom_help),
                             (["--bogus", "--help"], top_help),
                             (["bogus", "--help"], top_help)):
            with self.subTest(" ".join(where)):
                r = run(*where)
                self.assertEqual((r.returncode, r.stderr, r.stdout), (0, "", shown))
        # After "--" it is a word like any other.
        r = run("zoom", "--size", "10x10", "--ratio", "2", "--", "--help")
        self.assertEqual(r.returncode, 2)
        self.assertNotIn("Usage:", r.stdout)

    def test_values_float_can_hold_are_passed(self):
        # A denormal, the largest float, and inf and nan spelled out reach the calculator.
        for ratio in ("1e-40", "-inf", "inf", "3.4028234e38", "nan", "0"):
            with self.subTest(ratio):
                r = run("zoom", "40,40,59,59", "--size", "100x100", "--ratio", ratio)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertRegex(r.stdout, r"^-?\d+ -?\d+ -?\d+ -?\d+\n$")

    def test_svg_dash_is_stdout_after_the_results(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run("check", "1,2,30,40", "5,6,70,80", "--size", "100x100", "--svg", "-",
                    cwd=tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith("1 2 30 40\n5 6 70 80\n<svg "), r.stdout[:80])
            self.assertEqual(os.listdir(tmp), [])


def read_line_within(pipe, seconds):
    """The next line the tool writes to pipe, or None when none comes in that time."""
    ready, _, _ = select.select([pipe], [], [], seconds)
    return pipe.readline() if ready else None


@contextlib.contextmanager
def small_disk(size="64k"):
    """A folder on a tmpfs of its own, as root; the test is skipped elsewhere."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("mounting a small disk needs root")
    with tempfile.TemporaryDirectory() as folder:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                                 capture_output=True)
        if mounted.returncode != 0:
            raise unittest.SkipTest("cannot mount a tmpfs here: " + mounted.stderr.decode())
        try:
            yield folder
        finally:
            subprocess.run(["umount", folder], check=True)


def fill(folder):
    """Fills the disk of folder until a write fails."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)


class FileAndStreamTest(unittest.TestCase):
    """Pictures replaced whole or not at all, results as they happen, messages that name
    outside text safely, JSON Lines and line ends read as their formats define them."""

    def test_failed_picture_leaves_the_earlier_one(self):
        with small_disk() as disk:
            path = os.path.join(disk, "crop.svg")
            r = run(*TYPICAL, "--svg", path)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(path, "rb") as f:
                earlier = f.read()
            other = ["crop", "310,210,489,389", *CROP_PARAMS]
            result = run(*other).stdout
            fill(disk)
            r = run(*other, "--svg", path)
            self.assertEqual(r.returncode, 2)
            self.assertEqual(r.stdout, result)
            self.assertIn(f"roicalc: cannot write {path}: No space left on device", r.stderr)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), earlier)
            self.assertEqual(sorted(os.listdir(disk)), ["crop.svg", "filler"])

    def test_picture_replaces_the_earlier_one(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "crop.svg")
            for rect in ("300,200,499,399", "310,210,489,389"):
                r = run("crop", rect, *CROP_PARAMS, "--svg", path)
                self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.listdir(tmp), ["crop.svg"])
            self.assertIn("310 210 489 389", open(path).read())
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o666 & ~current_umask())

    def test_picture_to_a_device_is_written_in_place(self):
        for device in ("/dev/null", "/dev/full"):
            with self.subTest(device):
                run(*TYPICAL, "--svg", device)
                self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode), device)

    def test_results_as_they_happen(self):
        forms = [("text", [], "1,2,30,40\n", "1 2 30 40\n"),
                 ("text, a lone CR", [], "1,2,30,40\r", "1 2 30 40\n"),
                 ("JSON Lines", ["--json"], '{"left":1,"top":2,"right":30,"bottom":40}\n',
                  '{"left":1,"top":2,"right":30,"bottom":40}\n')]
        for name, extra, line, result in forms:
            with self.subTest(name):
                tool = subprocess.Popen(COMMAND + ["check", "--size", "100x100", *extra],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=environment())
                try:
                    tool.stdin.write(line)
                    tool.stdin.flush()
                    # The input stays open: the tool now waits, its result already out.
                    self.assertEqual(read_line_within(tool.stdout, 60), result)
                    tool.stdin.write(line)
                    tool.stdin.close()
                    self.assertEqual(tool.stdout.read(), result)
                    self.assertEqual(tool.wait(timeout=60), 0)
                finally:
                    tool.kill()
                    tool.wait()
                    for pipe in (tool.stdout, tool.stderr):
                        pipe.close()

    JSON_PASSED = [
        '{"n":[18446744073709551616],"left":1,"top":2,"right":30,"bottom":40}',
        '{"a":[-9223372036854775809],"left":1,"top":2,"right":30,"bottom":40}',
        '{"a":{"b":{"c":-18446744073709551616123}},"left":1,"top":2,"right":30,"bottom":40}',
        '{"a":1e400,"left":1,"top":2,"right":30,"bottom":40}',
        '{"a":[1E+400,-1e-400,0.5e1],"left":1,"top":2,"right":30,"bottom":40}',
        '{"s":"1e400 [18446744073709551616]","left":1,"top":2,"right":30,"bottom":40}',
    ]
    JSON_REFUSED = [
        ('{"left":00,"top":2,"right":30,"bottom":40}',
         'value "00" of "left" is not a JSON number: it has a leading zero'),
        ('{"left":010,"top":2,"right":30,"bottom":40}', 'value "010" of "left" is not a JSON'),
        ('{"left":1,"top":-01,"right":30,"bottom":40}', 'value "-01" of "top" is not a JSON'),
        ('{"left":1,"top":2,"right":30,"bottom":40}]', 'and nothing after it, got "]"'),
        ('{"left":1,"top":2,"right":30,"bottom":40},', 'nothing after it, got ","'),
        ('{"left":1,"top":2,"right":30,"bottom":40}\0', r'nothing after it, got "\x00"'),
        ('{"left":1,"top":2,"right":30,"bottom":40}\f', r'nothing after it, got "\x0c"'),
        ('{"a":[1e400,01],"left":1,"top":2,"right":30,"bottom":40}', "expected a JSON object"),
        ('{"a":01,"left":1,"top":2,"right":30,"bottom":40}', "expected a JSON object"),
    ]

    def test_json_lines_numbers_and_trailing_text(self):
        for line in self.JSON_PASSED:
            with self.subTest(line):
                r = run("check", "--size", "100x100", "--json", stdin=line + "\n")
                self.assertEqual((r.returncode, r.stdout), (0, line + "\n"), r.stderr)
        for line, message in self.JSON_REFUSED:
            with self.subTest(line):
                r = run("check", "--size", "100x100", "--json", stdin=line + "\n")
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith("roicalc: stdin:1: "), r.stderr)
                self.assertIn(message, r.stderr)

    def test_line_ends(self):
        cases = [("CR only", "10,20,30,40\r5,6,70,80\r", "10 20 30 40\n5 6 70 80\n"),
                 ("CR only, no last end", "10,20,30,40\r5,6,70,80", "10 20 30 40\n5 6 70 80\n"),
                 ("CR CR LF", "10,20,30,40\r\r\n5,6,70,80\r\n", "10 20 30 40\n5 6 70 80\n"),
                 ("mixed", "1,2,3,4\n5,6,7,8\r\n9,9,19,19\r2,2,9,9", "1 2 3 4\n5 6 7 8\n"
                  "9 9 19 19\n2 2 9 9\n")]
        for name, text, expected in cases:
            with self.subTest(name):
                r = run("check", "--size", "100x100", stdin=text, binary=True)
                self.assertEqual((r.returncode, r.stdout.decode()), (0, expected), r.stderr)
        r = run("check", "--size", "100x100", stdin=b"10 20\r30 40\r", binary=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b'stdin:1: expected l,t,r,b, got "10 20"', r.stderr)

    def test_line_limit_counts_no_carriage_return(self):
        line = "1,2,3," + " " * (65536 - 7) + "4"
        self.assertEqual(len(line), 65536)
        r = run("check", "--size", "100x100", stdin=line + "\r\n2,2,9,9\r\n")
        self.assertEqual((r.returncode, r.stdout), (0, "1 2 3 4\n2 2 9 9\n"), r.stderr)
        r = run("check", "--size", "100x100", stdin=" " + line + "\r\n")
        self.assertEqual(r.returncode, 2)
        self.assertIn("line longer than 65536 bytes", r.stderr)

    def test_version_on_a_full_disk(self):
        for args in (["--version"], ["crop", "--help"]):
            with self.subTest(args[0]), open("/dev/full", "w") as full:
                r = subprocess.run(COMMAND + args, stdout=full, stderr=subprocess.PIPE,
                                   text=True, env=environment(), timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr, "roicalc: cannot write stdout: No space left on device\n")

    def test_calculator_lines_on_a_full_disk(self):
        # The lines are the output asked for: losing them is trouble, as losing results is,
        # and the results made before are written all the same.
        stream = "300,200,499,399\n310,210,489,389\n"
        for name, args, stdin, results in (
                ("one rectangle", TYPICAL + ["--log-level", "2"], None, 1),
                ("a stream", ["crop", *CROP_PARAMS, "--log-level", "2"], stream, 1),
                ("a rejected call's error line", ["crop", "1,1,9,9", "--src", "0x0", "--dst",
                                                  "9x9", "--crop", "0,0,9,9", "--base", "9x9"],
                 None, 1)):
            with self.subTest(name), open("/dev/full", "w") as full:
                r = subprocess.run(COMMAND + args, input=stdin, stdout=subprocess.PIPE,
                                   stderr=full, text=True, env=environment(), timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(len(r.stdout.splitlines()), results, r.stdout)

    def test_names_in_messages(self):
        cases = [("a newline", "no\nsuch.txt", '"no\\nsuch.txt"'),
                 ("an escape", "no\x1b[31msuch", '"no\\x1b[31msuch"'),
                 ("a long name", "n" * 5000, '"' + "n" * 80 + '"...'),
                 ("a plain name", "no-such.txt", "cannot open no-such.txt: No such file")]
        for name, path, shown in cases:
            with self.subTest(name):
                r = run("check", "--size", "100x100", "--input", path)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn(shown, r.stderr)
                self.assertLess(len(r.stderr), 300)
                self.assertNotIn("\x1b", r.stderr)
        r = run("zoom", "1,1,9,9", "a\nb", "--size", "9x9", "--ratio", "1")
        self.assertEqual(r.returncode, 2)
        self.assertIn('roicalc: rect 2: expected l,t,r,b, got "a\\nb"\n', r.stderr)
        r = run(*TYPICAL, "--svg", "/nonexistent/a\nb.svg")
        self.assertEqual(r.returncode, 2)
        self.assertIn('cannot write "/nonexistent/a\\nb.svg": No such file', r.stderr)


NOBODY = 65534


def reachable_by_nobody(path):
    """Whether nobody (neither owner nor group of what root makes) may pass every folder
    down to path, and read and run path itself."""
    path = os.path.realpath(path)
    folder = os.path.dirname(path)
    while True:
        st = os.stat(folder)
        if not st.st_mode & stat.S_IXOTH and st.st_uid != NOBODY:
            return False
        if folder == os.path.dirname(folder):
            break
        folder = os.path.dirname(folder)
    return os.stat(path).st_mode & (stat.S_IROTH | stat.S_IXOTH) == stat.S_IROTH | stat.S_IXOTH


def loaded_from_build(program, root):
    """The shared objects of the build tree (under root) that a program loads, found as the
    loader finds them: its NEEDED names in its run path's folders, and theirs in turn."""
    found, todo = [], [program]
    while todo:
        path = todo.pop()
        out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True,
                             check=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]", out)
        folders = [entry.replace("$ORIGIN", os.path.dirname(path))
                   for value in re.findall(r"Library (?:rpath|runpath): \[(.*)\]", out)
                   for entry in value.split(":") if entry]
        for name in needed:
            for folder in folders:
                library = os.path.realpath(os.path.join(folder, name))
                if os.path.isfile(library):
                    if library.startswith(root + os.sep) and library not in found:
                        found.append(library)
                        todo.append(library)
                    break
    return found


_nobody_command = []


def nobody_command():
    """The tool's command line for nobody: the tool itself where nobody may run it, or else a
    copy of the tool and the build tree's libraries it loads, laid out as in the build tree,
    in a temporary folder nobody may reach (the build tree may lie in a folder only root may
    enter, such as root's home). None where there is no such folder."""
    if _nobody_command:
        return _nobody_command[0]
    tool = os.path.realpath(COMMAND[-1])
    command = COMMAND
    if not reachable_by_nobody(tool):
        command = None
        root = os.path.dirname(tool)
        while root != os.path.dirname(root) and not os.path.exists(
                os.path.join(root, "CMakeCache.txt")):
            root = os.path.dirname(root)
        for base in dict.fromkeys([tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"]):
            if os.path.isdir(base) and reachable_by_nobody(base):
                copy = tempfile.mkdtemp(prefix="roicalc-for-nobody-", dir=base)
                atexit.register(shutil.rmtree, copy, True)
                os.chmod(copy, 0o755)
                for path in [tool] + loaded_from_build(tool, root):
                    target = os.path.join(copy, os.path.relpath(path, root))
                    os.makedirs(os.path.dirname(target), mode=0o755, exist_ok=True)
                    shutil.copy2(path, target)
                command = COMMAND[:-1] + [os.path.join(copy, os.path.relpath(tool, root))]
                break
    _nobody_command.append(command)
    return command


def unprivileged(folder):
    """Under root, the folder is given to nobody and the commands run as nobody, so that
    permissions are what an ordinary user meets; otherwise they run as the user."""
    if os.geteuid() != 0:
        return {}
    for base, dirs, files in os.walk(folder):
        for name in [base] + [os.path.join(base, n) for n in dirs + files]:
            os.chown(name, NOBODY, NOBODY, follow_symlinks=False)

    def drop():
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
    return {"preexec_fn": drop}


def snapshot(folder):
    """What a folder holds, as a user sees it: each name's kind, mode, owner, content,
    link count and link target (inode numbers left out: a replaced file has a new one)."""
    state = {}
    for base, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(base, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                state[os.path.relpath(path, folder)] = ("link", os.readlink(path))
                continue
            content = None
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            state[os.path.relpath(path, folder)] = (
                stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid,
                st.st_nlink, content)
    return state


class PictureTargetTest(unittest.TestCase):
    """A picture goes where the shell's > would put it, with the same outcome: the shell
    itself, writing the same bytes into the same setting, is the measure."""

    LONG = "p" * 251 + ".svg"  # the longest name a folder may hold

    @staticmethod
    def file(path, mode=0o644, text="earlier\n"):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)

    def read_only_folder(tmp, make_file):
        os.mkdir(os.path.join(tmp, "ro"))
        if make_file:
            PictureTargetTest.file(os.path.join(tmp, "ro", "p.svg"))
        return "ro/p.svg"

    CASES = [
        ("a new file", lambda tmp: "p.svg"),
        ("a private file keeps its mode",
         lambda tmp: (PictureTargetTest.file(os.path.join(tmp, "p.svg"), 0o600), "p.svg")[1]),
        ("a file without write permission is refused",
         lambda tmp: (PictureTargetTest.file(os.path.join(tmp, "p.svg"), 0o444), "p.svg")[1]),
        ("a link to a file replaces its target",
         lambda tmp: (PictureTargetTest.file(os.path.join(tmp, "t.svg")),
                      os.symlink("t.svg", os.path.join(tmp, "p.svg")), "p.svg")[2]),
        ("a link to a missing file creates its target",
         lambda tmp: (os.symlink("t.svg", os.path.join(tmp, "p.svg")), "p.svg")[1]),
        ("a chain of links through a folder",
         lambda tmp: (os.mkdir(os.path.join(tmp, "d")),
                      os.symlink("t.svg", os.path.join(tmp, "d", "l.svg")),
                      os.symlink("d/l.svg", os.path.join(tmp, "p.svg")), "p.svg")[3]),
        ("a hard-linked file is written in place",
         lambda tmp: (PictureTargetTest.file(os.path.join(tmp, "p.svg")),
                      os.link(os.path.join(tmp, "p.svg"), os.path.join(tmp, "h.svg")),
                      "p.svg")[2]),
        ("a writable file in a read-only folder", lambda tmp: PictureTargetTest.read_only_folder(
            tmp, True)),
        ("a new file in a read-only folder is refused",
         lambda tmp: PictureTargetTest.read_only_folder(tmp, False)),
        ("the longest name, replaced",
         lambda tmp: (PictureTargetTest.file(os.path.join(tmp, PictureTargetTest.LONG)),
                      PictureTargetTest.LONG)[1]),
        ("the longest name, new", lambda tmp: PictureTargetTest.LONG),
        ("a missing folder is refused", lambda tmp: "none/p.svg"),
    ]

    def outcome(self, setup, write):
        with tempfile.TemporaryDirectory() as tmp:
            target = os.path.join(tmp, setup(tmp))
            if os.path.isdir(os.path.join(tmp, "ro")):
                os.chmod(os.path.join(tmp, "ro"), 0o555)
            kwargs = unprivileged(tmp)
            r = write(target, kwargs)
            return r.returncode == 0, snapshot(tmp), r

    def test_as_the_shell_writes(self):
        if os.geteuid() == 0:
            # The rows run as nobody, who must reach the tool and the temporary folders.
            if not reachable_by_nobody(tempfile.gettempdir()):
                self.skipTest(f"nobody cannot reach {tempfile.gettempdir()}, where the rows "
                              "make their folders")
            if nobody_command() is None:
                self.skipTest("nobody can reach neither the tool nor a temporary folder "
                              "to copy it to")
        picture = run(*TYPICAL, "--svg", "/dev/stdout").stdout.split("\n", 1)[1].encode()
        with tempfile.NamedTemporaryFile() as reference:
            reference.write(picture)
            reference.flush()
            os.chmod(reference.name, 0o644)
            for name, setup in self.CASES:
                with self.subTest(name):
                    ours = self.outcome(setup, lambda target, kw: run(
                        *TYPICAL, "--svg", target, command=nobody_command() if kw else None,
                        **kw))
                    shell = self.outcome(setup, lambda target, kw: subprocess.run(
                        ["sh", "-c", 'cat "$1" > "$2"', "sh", reference.name, target],
                        capture_output=True, text=True, timeout=60, **kw))
                    self.assertEqual(ours[:2], shell[:2], ours[2].stderr)
                    if not ours[0]:
                        self.assertEqual(ours[2].returncode, 2)
                        self.assertIn("roicalc: cannot write ", ours[2].stderr)

    def test_own_streams_keep_what_they_hold(self):
        result = run(*TYPICAL).stdout
        picture = run(*TYPICAL, "--svg", "/dev/stdout").stdout[len(result):]
        self.assertTrue(picture.startswith("<svg"), picture[:80])
        cases = [("/dev/stdout", 1, result + picture), ("/proc/self/fd/1", 1, result + picture),
                 ("/dev/fd/1", 1, result + picture), ("/dev/stderr", 2, picture),
                 ("a descriptor the shell opened", 3, picture), ("a link to /dev/stdout", 1, result + picture),
                 ("the file stdout appends to", 1, result + picture)]
        for target, fd, written in cases:
            with self.subTest(target), tempfile.TemporaryDirectory() as tmp:
                log = os.path.join(tmp, "log.txt")
                with open(log, "w") as f:
                    f.write("line1\n")
                if target == "a link to /dev/stdout":
                    target = os.path.join(tmp, "out.svg")
                    os.symlink("/dev/stdout", target)
                elif target == "the file stdout appends to":
                    target = log
                with open(log, "a") as f:
                    quiet = subprocess.DEVNULL
                    streams = {1: {"stdout": f, "stderr": quiet},
                               2: {"stdout": quiet, "stderr": f},
                               3: {"stdout": quiet, "stderr": quiet, "pass_fds": (f.fileno(),)}}
                    if fd == 3:
                        target = f"/dev/fd/{f.fileno()}"
                    r = subprocess.run(COMMAND + TYPICAL + ["--svg", target], env=environment(),
                                       timeout=120, **streams[fd])
                self.assertEqual(r.returncode, 0)
                with open(log) as f:
                    self.assertEqual(f.read(), "line1\n" + written)

    def test_fifo_is_written_in_place(self):
        with tempfile.TemporaryDirectory() as tmp:
            fifo = os.path.join(tmp, "p.svg")
            os.mkfifo(fifo)
            got = []

            def read():
                with open(fifo) as f:
                    got.append(f.read())
            reader = threading.Thread(target=read)
            reader.start()
            r = run(*TYPICAL, "--svg", fifo)
            reader.join(60)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(got and got[0].startswith("<svg"))
            self.assertEqual(os.listdir(tmp), ["p.svg"])

    def test_bind_mounted_file_is_written_in_place(self):
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare for a private mount")
        with tempfile.TemporaryDirectory() as tmp:
            source, target = os.path.join(tmp, "source.svg"), os.path.join(tmp, "p.svg")
            self.file(source)
            self.file(target)
            r = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c",
                                'mount --bind "$1" "$2" || exit 99; shift 2; exec "$@"', "sh",
                                source, target] + COMMAND + TYPICAL + ["--svg", target],
                               capture_output=True, text=True, env=environment(), timeout=120)
            if r.returncode == 99:
                self.skipTest("no bind mounts here: " + r.stderr)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(source) as f:
                self.assertTrue(f.read().startswith("<svg"))
            self.assertEqual(sorted(os.listdir(tmp)), ["p.svg", "source.svg"])


class LogTest(unittest.TestCase):
    def test_debug_lines_at_level_two(self):
        r = run(*TYPICAL, "--log-level", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 11, r.stderr)
        self.assertTrue(all(line.startswith("_K_PMXRoiCalculator D ") for line in lines))
        self.assertTrue(lines[0].endswith(
            "convertRect2DstSizeByCrop() [PMXRoiCalculator]: origin rect:[300 200 499 399]"))
        self.assertTrue(lines[-1].endswith(
            "convertRect2DstSizeByCrop() [PMXRoiCalculator]: afterCrop new rect:[96 12 288 204]"))

    def test_no_debug_lines_at_level_three_and_by_default(self):
        for extra in (["--log-level", "3"], []):
            with self.subTest(extra):
                r = run(*TYPICAL, *extra)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_error_line_always_shown(self):
        r = run("crop", "-10,5,0,20", *CROP_PARAMS)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stdout, "-10 5 0 20\n")
        self.assertIn("_K_PMXRoiCalculator E ", r.stderr)
        self.assertIn("convertRect2DstSizeByCrop() [PMXRoiCalculator]: param is inValid!!",
                      r.stderr)

    def test_picture_shows_no_lines_of_its_own(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run(*TYPICAL, "--svg", os.path.join(tmp, "x.svg"))
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            r = run(*TYPICAL, "--svg", os.path.join(tmp, "x.svg"), "--log-level", "2")
            self.assertEqual(len(r.stderr.splitlines()), 11, r.stderr)

    def test_picture_of_a_rejected_call_shows_its_error_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run("crop", "-10,5,0,20", *CROP_PARAMS, "--svg", os.path.join(tmp, "x.svg"))
            self.assertEqual(r.returncode, 3)
            self.assertEqual(r.stderr.count("_K_PMXRoiCalculator E "), 1, r.stderr)
            self.assertNotIn("_K_PMXRoiCalculator D ", r.stderr)


@unittest.skipUnless(os.environ.get("ROI_CALL_COUNTER"),
                     "needs the call-noting shim, built on native builds without a sanitizer")
class OneCallTest(unittest.TestCase):
    """The library is called once for each rectangle, with or without a picture."""
    CASES = [
        ("check", ["check", "-20,10,50,60", "--size", "100x100"], "checkRectIsValid"),
        ("zoom", ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"],
         "convertRectByZoomRatio"),
        ("scale", ["scale", "48,30,96,78", "--src", "400x300", "--target", "192x108"],
         "convertRect2DstSizeByOnlyScale"),
        ("crop", TYPICAL, "convertRect2DstSizeByCrop"),
        ("rejected crop", ["crop", "-10,5,0,20", *CROP_PARAMS], "convertRect2DstSizeByCrop"),
    ]

    def calls(self, args, tmp, stdin=None):
        log = os.path.join(tmp, "calls")
        env = dict(environment(), LD_PRELOAD=os.environ["ROI_CALL_COUNTER"], ROI_CALL_LOG=log)
        r = subprocess.run(COMMAND + args, input=stdin, capture_output=True, text=True, env=env,
                           timeout=120)
        self.assertIn(r.returncode, (0, 3), r.stderr)
        with open(log) as f:
            return f.read().splitlines()

    def test_one_call_for_a_result_and_its_picture(self):
        for name, args, method in self.CASES:
            for extra in ([], ["--svg", "x.svg"], ["--svg", "x.svg", "--log-level", "2"]):
                with self.subTest(name, extra=extra), tempfile.TemporaryDirectory() as tmp:
                    extra = [os.path.join(tmp, e) if e == "x.svg" else e for e in extra]
                    self.assertEqual(self.calls(args + extra, tmp), [method])

    def test_one_call_a_rectangle_of_a_picture(self):
        with tempfile.TemporaryDirectory() as tmp:
            args = ["crop", "-10,5,0,20", "300,200,499,399", *CROP_PARAMS, "--svg",
                    os.path.join(tmp, "x.svg")]
            self.assertEqual(self.calls(args, tmp), ["convertRect2DstSizeByCrop"] * 2)

    def test_one_call_a_line_of_a_stream(self):
        with tempfile.TemporaryDirectory() as tmp:
            calls = self.calls(["crop", *CROP_PARAMS], tmp, stdin="1,2,3,4\n5,6,7,8\n")
            self.assertEqual(calls, ["convertRect2DstSizeByCrop"] * 2)


if __name__ == "__main__":
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    # Absolute, so that a test may run the tool in a folder of its own.
    COMMAND = [os.path.abspath(a) if os.path.exists(a) else a for a in sys.argv[1:split]]
    unittest.main(argv=[sys.argv[0]] + sys.argv[split + 1:])
