#!/usr/bin/env python3
"""roicalc from the outside: each subcommand, streams, JSON, pictures and messages.

  test_roicalc.py ROICALC [EMULATOR ...] [-- unittest arguments]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

COMMAND = []  # the tool's command line, emulator first; set from argv
TYPICAL = ["crop", "300,200,499,399", "--src", "800x600", "--dst", "384x216",
           "--crop", "100,75,200,150", "--base", "400x300"]


def run(*args, stdin=None):
    env = {k: v for k, v in os.environ.items() if k != "KELN_CAMERA_LOG_LEVEL"}
    return subprocess.run(COMMAND + list(args), input=stdin, capture_output=True, text=True,
                          env=env, timeout=60)


class SubcommandTest(unittest.TestCase):
    CASES = [
        ("check clamps the left edge", ["check", "-20,10,50,60", "--size", "100x100"],
         "0 10 50 60"),
        ("check zeroes what is mostly outside", ["check", "--rect", "-80,10,50,60",
                                                 "--size", "100x100"], "0 0 0 0"),
        ("zoom about the centre", ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"],
         "30 30 70 70"),
        ("zoom NaN ratio as the library defines it",
         ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "nan"], "0 0 0 0"),
        ("scale forward", ["scale", "100,100,199,199", "--src", "400x300", "--target", "192x108"],
         "48 30 96 78"),
        ("scale reverse", ["scale", "48,30,96,78", "--src", "400x300", "--target", "192x108",
                           "--reverse"], "100 100 200 200"),
        ("scale zero size leaves the rectangle",
         ["scale", "1,2,30,40", "--src", "0x300", "--target", "200x150"], "1 2 30 40"),
        ("crop into, the typical request", TYPICAL, "96 12 288 204"),
        ("crop into with --into", TYPICAL + ["--into"], "96 12 288 204"),
        ("crop out", ["crop", "50,25,149,124", "--src", "200x150", "--dst", "400x300",
                      "--crop", "100,75,200,150", "--base", "400x300", "--out"],
         "150 100 249 199"),
        ("crop shift", ["crop", "150,100,249,199", "--src", "400x300", "--dst", "200x150",
                        "--crop", "100,75,200,150", "--base", "400x300", "--shift", "0.6,-0.5"],
         "49 26 148 125"),
    ]

    def test_known_cases(self):
        for name, args, expected in self.CASES:
            with self.subTest(name):
                r = run(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, expected + "\n")


class StreamTest(unittest.TestCase):
    def test_lines_blank_lines_and_comments(self):
        r = run("zoom", "--size", "100x100", "--ratio", "2",
                stdin="40,40,59,59\n\n# a comment\n 0 , 0 , 99 , 99   # trailing\n45,45,54,54")
        self.assertEqual(r.returncode, 0, r.stderr)
        # The last line has no newline and still counts.
        self.assertEqual(r.stdout, "30 30 70 70\n0 0 0 0\n40 40 60 60\n")

    def test_malformed_line_stops_after_earlier_results(self):
        bad = [("10,20,30", 'expected l,t,r,b, got "10,20,30"'),
               ("1,2,3,2147483648", 'value "2147483648" is beyond int32'),
               ("1,2,3,-2147483649", 'value "-2147483649" is beyond int32'),
               ("1,2,3,nan", 'expected an integer, got "nan"'),
               ("1,2,3,inf", 'expected an integer, got "inf"'),
               ("1.5,2,3,4", 'expected an integer, got "1.5"'),
               ("1,2,3,4 x", 'expected an integer, got "4 x"'),
               ("1,2,3,4,", 'expected l,t,r,b')]
        for line, message in bad:
            with self.subTest(line):
                r = run("check", "--size", "100x100",
                        stdin=f"0,0,99,99\n# skipped\n\n5,5,50,50\n{line}\n1,1,9,9\n")
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, "0 0 99 99\n5 5 50 50\n")
                self.assertIn("roicalc: stdin:5: ", r.stderr)
                self.assertIn(message, r.stderr)

    def test_input_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write("300,200,499,399\n")
        try:
            r = run(*TYPICAL[:1], *TYPICAL[2:], "--input", f.name)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, "96 12 288 204\n")
            r = run("check", "--size", "10x10", "--input", f.name + ".missing")
            self.assertEqual(r.returncode, 2)
            self.assertIn("cannot open", r.stderr)
        finally:
            os.unlink(f.name)

    def test_many_lines_in_order(self):
        lines = "".join(f"{i},{i},{i + 40},{i + 30}\n" for i in range(20000))
        r = run("check", "--size", "100x100", stdin=lines)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.splitlines()
        self.assertEqual(len(out), 20000)
        self.assertEqual(out[0], "0 0 40 30")
        self.assertEqual(out[50], "50 50 90 80")
        self.assertEqual(out[90], "0 0 0 0")  # left edge beyond the width


class JsonTest(unittest.TestCase):
    def test_single_rect_as_json(self):
        r = run(*TYPICAL, "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout),
                         {"left": 96, "top": 12, "right": 288, "bottom": 204})

    def test_json_lines_round_trip(self):
        rects = [{"left": 40, "top": 40, "right": 59, "bottom": 59},
                 {"bottom": 99, "right": 99, "top": 0, "left": 0, "label": "ignored"}]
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

    def test_malformed_json_line(self):
        bad = [('{"left":1.5,"top":0,"right":9,"bottom":9}', 'expected an integer for "left"'),
               ('{"left":1,"top":0,"right":9}', 'expected the field "bottom"'),
               ('{"left":1,"top":0,"right":9,"bottom":4294967296}', "beyond int32"),
               ('{"left":1,"top":0,"right":9,"bottom":9} x', "expected a JSON object"),
               ("[1,2,3,4]", "expected a JSON object")]
        for line, message in bad:
            with self.subTest(line):
                r = run("check", "--size", "100x100", "--json",
                        stdin='{"left":0,"top":0,"right":9,"bottom":9}\n' + line + "\n")
                self.assertEqual(r.returncode, 2)
                self.assertEqual(json.loads(r.stdout), {"left": 0, "top": 0, "right": 9,
                                                        "bottom": 9})
                self.assertIn("roicalc: stdin:2: ", r.stderr)
                self.assertIn(message, r.stderr)


def read_png(path):
    """Decodes an 8-bit RGB or RGBA, non-interlaced PNG: (width, height, rows of pixels)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unsupported PNG"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def blend(colour, opacity, under):
    rgb = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return tuple(round(opacity * c + (1 - opacity) * under[i]) for i, c in enumerate(rgb))


@unittest.skipIf(shutil.which("rsvg-convert") is None, "rsvg-convert (librsvg2-bin) missing")
class PictureTest(unittest.TestCase):
    FRAME = (0xf4, 0xf4, 0xf4)

    def render(self, args):
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        svg, png = os.path.join(tmp, "map.svg"), os.path.join(tmp, "map.png")
        r = run(*args, "--svg", svg)
        self.assertEqual(r.returncode, 0, r.stderr)
        subprocess.run(["rsvg-convert", svg, "-o", png], check=True)
        root = ET.parse(svg).getroot()
        return root, read_png(png)

    def element(self, root, ident):
        for e in root.iter():
            if e.get("id") == ident:
                return e
        self.fail(f"no element {ident}")

    def centre(self, e):
        x, y = float(e.get("x")), float(e.get("y"))
        return int(x + float(e.get("width")) / 2), int(y + float(e.get("height")) / 2)

    def assertColour(self, pixel, expected):
        self.assertTrue(all(abs(p - q) <= 3 for p, q in zip(pixel, expected)),
                        f"pixel {pixel}, expected about {expected}")

    def test_crop_chain_picture(self):
        root, (width, height, rows) = self.render(TYPICAL)
        self.assertEqual((width, height), (round(float(root.get("width"))),
                                           round(float(root.get("height")))))
        self.assertEqual(width, 1310)
        text = "".join(root.itertext())
        for label in ("800 x 600", "400 x 300", "200 x 150", "384 x 216",
                      "rect [300 200 499 399]", "rect [150 100 250 200]",
                      "rect [50 25 150 125]", "rect [96 12 288 204]"):
            self.assertIn(label, text)
        # Every stage is drawn; the input in blue, stages in green, the result in orange.
        x, y = self.centre(self.element(root, "rect-0"))
        self.assertColour(rows[y][x], blend("#1f77b4", 0.35, self.FRAME))
        x, y = self.centre(self.element(root, "rect-2"))
        self.assertColour(rows[y][x], blend("#2ca02c", 0.35, self.FRAME))
        result = self.element(root, "result-rect")
        x, y = self.centre(result)
        self.assertColour(rows[y][x], blend("#ff7f0e", 0.35, self.FRAME))
        # The result lies inside the output frame, to scale: 384 x 216 at 260 / 384.
        frame = self.element(root, "frame-3")
        scale = float(frame.get("width")) / 384
        self.assertAlmostEqual(float(result.get("x")), float(frame.get("x")) + 96 * scale, 1)
        self.assertAlmostEqual(float(result.get("width")), (288 - 96) * scale, 1)
        self.element(root, "crop-1")

    def test_all_zero_result_is_marked(self):
        root, (_, _, rows) = self.render(["zoom", "0,0,99,99", "--size", "100x100",
                                          "--ratio", "2"])
        self.assertIn("all-zero rectangle: no region", "".join(root.itertext()))
        frame = self.element(root, "frame-1")
        self.element(root, "zero-mark")
        x, y = self.centre(frame)  # where the cross's two lines meet
        self.assertColour(rows[y][x], (0xd6, 0x27, 0x28))


class MessagesTest(unittest.TestCase):
    def test_bad_arguments(self):
        cases = [
            (["zoom", "1,1,9,9", "--ratio", "2"], "--size is required"),
            (["zoom", "1,1,9,9", "--size", "100", "--ratio", "2"],
             'roicalc: --size: expected WxH, got "100"'),
            (["zoom", "1,1,9,9", "--size", "100x100", "--ratio", "two"],
             'roicalc: --ratio: expected a number, got "two"'),
            (["check", "1,1,9", "--size", "10x10"], 'roicalc: rect: expected l,t,r,b'),
            (["check", "1,1,9,9", "--size", "10x3000000000"], "is beyond int32"),
            (["crop", "1,1,9,9", "--src", "8x8", "--dst", "8x8", "--crop", "0,0,8",
              "--base", "8x8"], "roicalc: --crop: expected x,y,w,h"),
            (["crop", "1,1,9,9", "--src", "8x8", "--dst", "8x8", "--crop", "0,0,8,8",
              "--base", "8x8", "--shift", "0.5"], "roicalc: --shift: expected x,y"),
            (TYPICAL + ["--into", "--out"], "excludes"),
            (["check", "--size", "10x10", "--svg", "x.svg"], "--svg draws one rectangle"),
            (["rotate", "1,1,9,9"], 'unknown subcommand "rotate"'),
            ([], "A subcommand is required"),
        ]
        for args, message in cases:
            with self.subTest(" ".join(args)):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")

    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for sub in ("check", "zoom", "scale", "crop"):
            self.assertIn(sub, r.stdout)
        r = run("crop", "--help")
        self.assertEqual(r.returncode, 0)
        for option in ("--src", "--dst", "--crop", "--base", "--shift", "--into", "--out",
                       "--json", "--svg", "--log-level", "--input"):
            self.assertIn(option, r.stdout)
        r = run("--version")
        self.assertEqual((r.returncode, r.stdout.strip()), (0, "roicalc 1.0.0"))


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
        r = run("crop", "-10,5,0,20", *TYPICAL[2:])
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, "-10 5 0 20\n")
        self.assertIn("_K_PMXRoiCalculator E ", r.stderr)
        self.assertIn("convertRect2DstSizeByCrop() [PMXRoiCalculator]: param is inValid!!",
                      r.stderr)


if __name__ == "__main__":
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    COMMAND = sys.argv[1:split]
    unittest.main(argv=[sys.argv[0]] + sys.argv[split + 1:])
