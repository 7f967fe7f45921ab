"""The Python module roicalc from the outside, as a test script uses it: the README's
examples, rejections, the arguments it refuses, batches against the same rectangles one by
one and against roicalc's own stream, the calculator's lines, replay against roicalc replay
--json, and the wheel installed into a fresh venv.

Run by ctest with PYTHONPATH at the build's python/ folder, ROICALC (the tool),
ROI_LOG_FIXTURES (the log fixture writer) and ROI_BUILD_DIR (the build tree, for the wheel).
"""
import io
import json
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import roicalc

ROICALC = os.environ["ROICALC"]
REPO = pathlib.Path(__file__).resolve().parents[2]
CROP = dict(src=(800, 600), dst=(384, 216), crop=(100, 75, 200, 150), base=(400, 300))


def tool(*args, stdin=None):
    return subprocess.run([ROICALC, *args], input=stdin, capture_output=True, text=True,
                          timeout=120)


# The README's examples, each with the command line that gives the same result.
EXAMPLES = [
    (lambda: roicalc.check([-20, 10, 50, 60], size=(100, 100)),
     ["check", "-20,10,50,60", "--size", "100x100"]),
    (lambda: roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=2),
     ["zoom", "40,40,59,59", "--size", "100x100", "--ratio", "2"]),
    (lambda: roicalc.scale([48, 30, 96, 78], src=(400, 300), target=(192, 108), reverse=True),
     ["scale", "48,30,96,78", "--src", "400x300", "--target", "192x108", "--reverse"]),
    (lambda: roicalc.crop([300, 200, 499, 399], **CROP),
     ["crop", "300,200,499,399", "--src", "800x600", "--dst", "384x216", "--crop",
      "100,75,200,150", "--base", "400x300"]),
]


@pytest.mark.parametrize("call,command", EXAMPLES, ids=[c[1][0] for c in EXAMPLES])
def test_the_readme_examples_as_roicalc_gives_them(call, command):
    result = call()
    assert result.rects.dtype == np.int32 and result.rects.shape == (4,)
    assert result.rejected is False
    assert " ".join(map(str, result.rects.tolist())) == tool(*command).stdout.strip()
    rects, rejected = result
    assert rects is result.rects and rejected is result.rejected


def test_the_crop_of_the_readme():
    assert roicalc.crop([300, 200, 499, 399], **CROP).rects.tolist() == [96, 12, 288, 204]


def test_rejections_leave_the_rectangle_as_it_was():
    rects = np.array([[300, 200, 499, 399], [-10, 5, 0, 20], [0, 0, 0, 0]])
    result = roicalc.crop(rects, **CROP)
    assert result.rejected.tolist() == [False, True, False]
    assert result.rects[1].tolist() == [-10, 5, 0, 20]
    assert result.rects[2].tolist() == [0, 0, 0, 0]  # no region passes through
    refused = roicalc.scale([[48, 30, 96, 78], [0, 0, 0, 0]], src=(400, 0), target=(192, 108))
    assert refused.rejected.tolist() == [True, False]
    assert refused.rects.tolist() == [[48, 30, 96, 78], [0, 0, 0, 0]]
    # The input is not written to.
    assert rects.tolist() == [[300, 200, 499, 399], [-10, 5, 0, 20], [0, 0, 0, 0]]


def test_shapes_and_dtypes_taken():
    for rects in ([1, 2, 30, 40], (1, 2, 30, 40), np.array([1, 2, 30, 40], np.int8),
                  np.array([1.0, 2.0, 30.0, 40.0]), np.array([1, 2, 30, 40], np.uint64)):
        assert roicalc.check(rects, size=(100, 100)).rects.tolist() == [1, 2, 30, 40]
    empty = roicalc.check(np.zeros((0, 4), np.int32), size=(100, 100))
    assert empty.rects.shape == (0, 4) and empty.rejected.shape == (0,)
    many = roicalc.check(np.tile([1, 2, 30, 40], (3, 1)), size=(100, 100))
    assert many.rects.shape == (3, 4) and many.rejected.dtype == bool
    # Extreme int32 values are taken.
    big = [-(2**31), -(2**31), 2**31 - 1, 2**31 - 1]
    assert roicalc.check(big, size=(100, 100)).rects.tolist() == [0, 0, 99, 99]
    # numpy float32 and Python floats alike, nan and inf passed as they are.
    assert (roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=np.float32(1.7)).rects.tolist()
            == roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=1.7).rects.tolist())
    for ratio in (float("nan"), float("inf"), -float("inf")):
        assert (" ".join(map(str, roicalc.zoom([40, 40, 59, 59], size=(100, 100),
                                                ratio=ratio).rects.tolist()))
                == tool("zoom", "40,40,59,59", "--size", "100x100", "--ratio",
                        str(ratio)).stdout.strip())


BAD = [
    (lambda: roicalc.check([1, 2, 3], size=(100, 100)), "rects: expected an array of shape (..."),
    (lambda: roicalc.check([[1, 2, 3, 4, 5]], size=(100, 100)), "got shape (1, 5)"),
    (lambda: roicalc.check(np.zeros(()), size=(100, 100)), "got shape ()"),
    (lambda: roicalc.check([1, 2, 3, 4.5], size=(100, 100)), "rects: expected integers (l"),
    (lambda: roicalc.check([1, 2, 3, float("nan")], size=(100, 100)), "rects: expected integers"),
    (lambda: roicalc.check([1, 2, 3, 2**31], size=(100, 100)), "rects: a value beyond int32"),
    (lambda: roicalc.check(["a", "b", "c", "d"], size=(100, 100)), "rects: expected integers"),
    (lambda: roicalc.check([True, False, True, True], size=(100, 100)), "rects: expected"),
    (lambda: roicalc.check([1, 2, 3, 4], size=(100,)), "size: expected (w, h)"),
    (lambda: roicalc.check([1, 2, 3, 4], size=(100, 1.5)), "size: expected (w, h)"),
    (lambda: roicalc.check([1, 2, 3, 4], size=100), "size: expected (w, h)"),
    (lambda: roicalc.check([1, 2, 3, 4], size=(100, 2**31)), "size: expected (w, h)"),
    (lambda: roicalc.zoom([1, 2, 3, 4], size=(100, 100), ratio="2"), "ratio: expected a number"),
    (lambda: roicalc.scale([1, 2, 3, 4], src=(1, 2), target=None), "target: expected (w, h)"),
    (lambda: roicalc.crop([1, 2, 3, 4], **dict(CROP, crop=(1, 2, 3))), "crop: expected (x, y"),
    (lambda: roicalc.crop([1, 2, 3, 4], **dict(CROP, base=[1])), "base: expected (w, h)"),
    (lambda: roicalc.crop([1, 2, 3, 4], shift=(1,), **CROP), "shift: expected (x, y)"),
    (lambda: roicalc.crop([1, 2, 3, 4], shift=(1, "x"), **CROP), "shift: expected a number"),
]


@pytest.mark.parametrize("call,said", BAD, ids=[b[1] for b in BAD])
def test_bad_arguments_are_value_errors_naming_them(call, said):
    with pytest.raises((ValueError, TypeError)) as e:
        call()
    assert said in str(e.value)


# The keywords come from the table the command line's options come from: each
# conversion's keywords are its options' (a flag named by its opposite where the table
# says so), with their defaults, each in the docstring with its option and help; and the
# stubs name the same keywords in the same order.
def test_the_keywords_and_their_docs_are_the_options_of_the_command_line():
    import ast
    import inspect
    stubs = ast.parse(pathlib.Path(roicalc.__file__).with_name("__init__.pyi").read_text())
    stubbed = {f.name: [a.arg for a in f.args.args + f.args.kwonlyargs]
               for f in stubs.body if isinstance(f, ast.FunctionDef)}
    rows = roicalc._roicalc.parameters()
    for name in ("check", "zoom", "scale", "crop"):
        function = getattr(roicalc, name)
        own = [r for r in rows if name in r["conversions"]]
        keywords = list(inspect.signature(function).parameters)
        assert keywords == ["rects", *[r["keyword"] for r in own], "lines"]
        assert stubbed[name] == keywords
        help_text = tool(name, "--help").stdout
        for r in own:
            assert r["option"] in help_text and r["help"] in help_text
            assert f"{r['keyword']}: " in function.__doc__ and r["option"] in function.__doc__
            default = inspect.signature(function).parameters[r["keyword"]].default
            if r["presence"] == "required":
                assert default is inspect.Parameter.empty
        # A value left at its default gives the command line's default.
    assert roicalc.crop([300, 200, 499, 399], **CROP).rects.tolist() == \
        roicalc.crop([300, 200, 499, 399], shift=(0, 0), **CROP).rects.tolist()


# A number reaches the calculator as the command line reads its text, exactly: an int
# rounded once to single precision (not to double first), a float exactly as Python holds
# it; one past the float range refused, as the command line refuses it.
@pytest.mark.parametrize("ratio,text", [
    (2**54 + 2**30 + 1, "18014399583223809"),  # to double first, it would tie down to 2**54
    (16777217, "16777217"),
    (1 + 2**-24, (1 + 2**-24).hex()),  # a tie of floats, exactly: to even
    (0.1, "0.1"),
])
def test_a_number_is_read_as_the_command_line_reads_its_text(ratio, text):
    def printed(messages):
        return [m[m.index("zoomratio"):] for m in messages if "zoomratio" in m]
    lines = roicalc.zoom([0, 0, 3, 3], size=(100, 100), ratio=ratio, lines=True).lines
    out = tool("zoom", "0,0,3,3", "--size", "100x100", "--ratio", text, "--log-level", "0")
    assert out.returncode == 0, out.stderr
    assert printed(m for _, _, m in lines) == printed(out.stderr.splitlines()) != []


@pytest.mark.parametrize("ratio", [1e300, -1e300, 10**400])
def test_a_number_beyond_the_float_range_is_refused(ratio):
    with pytest.raises(ValueError) as e:
        roicalc.zoom([1, 2, 3, 4], size=(100, 100), ratio=ratio)
    assert "ratio: value" in str(e.value) and "beyond the float range" in str(e.value)
    with pytest.raises(ValueError):
        roicalc.crop([1, 2, 3, 4], shift=(0, ratio), **CROP)


# Shapes as numpy has them: any leading shape, none and empty among them, the results of
# that shape, `rejected` of it less the last axis; each rectangle as if alone.
@pytest.mark.parametrize("rects", [
    [], np.zeros((0, 4)), np.zeros((2, 0, 4), dtype=np.int16),
    np.arange(2 * 3 * 4).reshape(2, 3, 4) * 7 - 20,
    np.array([[[300, 200, 499, 399]], [[0, 0, 0, 0]]], dtype=np.float64),
])
def test_rects_of_any_leading_shape(rects):
    a = np.asarray(rects).reshape(-1, 4) if np.asarray(rects).size else np.zeros((0, 4))
    lead = np.asarray(rects).shape[:-1] if np.asarray(rects).ndim > 1 else (0,)
    out = roicalc.crop(rects, lines=True, **CROP)
    assert out.rects.shape == lead + (4,) and out.rects.dtype == np.int32
    assert out.rejected.shape == lead
    alone = [roicalc.crop(r, lines=True, **CROP) for r in a.astype(int).tolist()]
    assert out.rects.reshape(-1, 4).tolist() == [o.rects.tolist() for o in alone]
    assert out.rejected.reshape(-1).tolist() == [o.rejected for o in alone]
    flat = np.array(out.lines, dtype=object).reshape(-1).tolist() if lead and 0 not in lead else []
    assert [list(map(tuple, l)) for l in flat] == [o.lines for o in alone]


# A parameter a rectangle: each given as an array broadcast against the rectangles'
# leading shape gives what the calls one by one give.
RNG = np.random.default_rng(3)
RECTS = RNG.integers(-50, 900, size=(6, 4))
PER_RECT = [
    ("zoom", dict(size=RNG.integers(1, 800, size=(6, 2)), ratio=RNG.uniform(0.5, 4, size=6))),
    ("zoom", dict(size=(640, 480), ratio=np.float32([1.5, 2.0, 0.75, 3.0, 1.0, 1.25]))),
    ("check", dict(size=RNG.integers(1, 800, size=(6, 2)).astype(np.float64))),
    ("scale", dict(src=RNG.integers(1, 2000, size=(6, 2)), target=(384, 216),
                   reverse=RNG.integers(0, 2, size=6).astype(bool))),
    ("crop", dict(src=(800, 600), dst=(384, 216), crop=RNG.integers(0, 300, size=(6, 4)),
                  base=(400, 300), into=np.array([True, False] * 3),
                  shift=RNG.uniform(-1, 1, size=(6, 2)))),
]


@pytest.mark.parametrize("name,params", PER_RECT, ids=[p[0] for p in PER_RECT])
def test_a_parameter_a_rectangle_equals_the_calls_one_by_one(name, params):
    convert = getattr(roicalc, name)
    out = convert(RECTS, **params)
    for i in range(len(RECTS)):
        alone = {k: (v[i] if isinstance(v, np.ndarray) else v) for k, v in params.items()}
        alone = {k: (bool(v) if isinstance(v, np.bool_) else
                     tuple(v.tolist()) if isinstance(v, np.ndarray) else v)
                 for k, v in alone.items()}
        one = convert(RECTS[i], **alone)
        assert out.rects[i].tolist() == one.rects.tolist(), (i, alone)
        assert out.rejected[i] == one.rejected


def test_one_rectangle_broadcast_against_its_parameters():
    out = roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=np.array([[2.0], [1.0]]))
    assert out.rects.shape == (2, 1, 4) and out.rejected.shape == (2, 1)
    assert out.rects[:, 0].tolist() == [[30, 30, 70, 70], [40, 40, 60, 60]]
    with pytest.raises(ValueError, match="do not broadcast"):
        roicalc.zoom(np.zeros((3, 4)), size=(100, 100), ratio=np.ones(2))


# The command line's rules for numbers: a value past the float range or one that would be
# 0 refused, by its argument; an int or a Fraction rounded once, exactly; a flag a bool;
# sets, dicts and masked arrays refused; never an OverflowError.
@pytest.mark.parametrize("call,error,said", [
    (lambda: roicalc.zoom([1, 2, 3, 4], size=(100, 100), ratio=1e-50), ValueError,
     "ratio: value 1e-50 is too small for a float: it would be 0"),
    (lambda: roicalc.zoom([1, 2, 3, 4], size=(100, 100), ratio=np.array([1.0, 1e300])),
     ValueError, "ratio: value 1e+300 is beyond the float range"),
    (lambda: roicalc.crop([1, 2, 3, 4], shift=np.array([[0.0, -1e-60]]), **CROP), ValueError,
     "shift: value -1e-60 is too small"),
    (lambda: roicalc.zoom([1, 2, 3, 4], size=(10**30, 1), ratio=2), ValueError, "size: expected"),
    (lambda: roicalc.scale([1, 2, 3, 4], src=(1, 2), target=(3, 4), reverse="False"), TypeError,
     "reverse: expected a bool"),
    (lambda: roicalc.crop([1, 2, 3, 4], into=1, **CROP), TypeError, "into: expected a bool"),
    (lambda: roicalc.check([1, 2, 3, 4], size={100, 200}), TypeError, "size: expected numbers"),
    (lambda: roicalc.check({1: 2}, size=(100, 100)), TypeError, "rects: expected numbers"),
    (lambda: roicalc.check(np.ma.array([1, 2, 3, 4], mask=[0, 1, 0, 0]), size=(100, 100)),
     TypeError, "rects: a masked array is refused"),
    (lambda: roicalc.check([1, 2, 3, 4], size=(100, 100), lines="no"), TypeError,
     "lines: expected a bool"),
])
def test_the_command_lines_rules(call, error, said):
    with pytest.raises(error) as e:
        call()
    assert said in str(e.value)


def test_a_fraction_is_rounded_once():
    from fractions import Fraction

    def printed(ratio):
        lines = roicalc.zoom([0, 0, 3, 3], size=(100, 100), ratio=ratio, lines=True).lines
        return [m[m.index("zoomratio"):] for _, _, m in lines if "zoomratio" in m]
    tie = Fraction(2**24 + 1)                   # a tie of floats: to even
    above = Fraction(3 * (2**24 + 1) + 1, 3)   # just past it: up
    assert printed(tie) == ["zoomratio 16777216.000000"]
    assert printed(above) == ["zoomratio 16777218.000000"]
    assert printed(Fraction(1, 3)) == printed(np.float32(1 / 3))
    from decimal import Decimal
    assert printed(Decimal("16777217")) == ["zoomratio 16777216.000000"]


# A float32 of any bit pattern (every nan as the one nan the tool's text reads back as).
def float32s():
    def of(bits):
        v = np.array([bits], np.uint32).view(np.float32)[0]
        return np.float32("nan") if np.isnan(v) else v
    return st.integers(0, 2**32 - 1).map(of)


coordinates = st.one_of(st.integers(-50, 5000), st.sampled_from([-(2**31), 2**31 - 1, 0, 1]))
sizes = st.tuples(st.integers(-1, 4032), st.integers(-1, 3024))
rect_lists = st.lists(st.tuples(coordinates, coordinates, coordinates, coordinates),
                      min_size=1, max_size=8)


def text_of(v):
    return repr(float(v))  # reads back (strtof) as the same float32


def stream(args, rects):
    r = tool(*args, stdin="".join(f"{l} {t} {r_} {b}\n" for l, t, r_, b in rects))
    assert r.returncode in (0, 3), r.stderr
    return [[int(v) for v in line.split()] for line in r.stdout.splitlines()]


def same_batch_alone_and_streamed(convert, args, rects):
    batch = convert(rects)
    alone = [convert(list(r)) for r in rects]
    assert batch.rects.tolist() == [a.rects.tolist() for a in alone]
    assert batch.rejected.tolist() == [a.rejected for a in alone]
    assert batch.rects.tolist() == stream(args, rects)


SETTINGS = settings(max_examples=60, derandomize=True, deadline=None, database=None,
                    suppress_health_check=[HealthCheck.too_slow])


@SETTINGS
@given(rect_lists, sizes)
def test_check_batches_equal_one_by_one_and_the_stream(rects, size):
    same_batch_alone_and_streamed(lambda r: roicalc.check(r, size=size),
                                  ["check", "--size", f"{size[0]}x{size[1]}"], rects)


@SETTINGS
@given(rect_lists, sizes, float32s())
def test_zoom_batches_equal_one_by_one_and_the_stream(rects, size, ratio):
    same_batch_alone_and_streamed(lambda r: roicalc.zoom(r, size=size, ratio=ratio),
                                  ["zoom", "--size", f"{size[0]}x{size[1]}", "--ratio",
                                   text_of(ratio)], rects)


@SETTINGS
@given(rect_lists, sizes, sizes, st.booleans())
def test_scale_batches_equal_one_by_one_and_the_stream(rects, src, target, reverse):
    same_batch_alone_and_streamed(
        lambda r: roicalc.scale(r, src=src, target=target, reverse=reverse),
        ["scale", "--src", f"{src[0]}x{src[1]}", "--target", f"{target[0]}x{target[1]}"]
        + (["--reverse"] if reverse else []), rects)


@SETTINGS
@given(rect_lists, sizes, sizes, st.tuples(st.integers(-100, 2000), st.integers(-100, 2000),
                                           st.integers(-1, 2000), st.integers(-1, 2000)),
       sizes, st.booleans(), float32s(), float32s())
def test_crop_batches_equal_one_by_one_and_the_stream(rects, src, dst, region, base, into, x, y):
    same_batch_alone_and_streamed(
        lambda r: roicalc.crop(r, src=src, dst=dst, crop=region, base=base, into=into,
                               shift=(x, y)),
        ["crop", "--src", f"{src[0]}x{src[1]}", "--dst", f"{dst[0]}x{dst[1]}", "--crop",
         ",".join(map(str, region)), "--base", f"{base[0]}x{base[1]}",
         "--shift", f"{text_of(x)},{text_of(y)}"] + ([] if into else ["--out"]), rects)


def test_lines_are_what_roicalc_shows_at_log_level_0():
    for rect in ([300, 200, 499, 399], [-10, 5, 0, 20]):
        lines = roicalc.crop(rect, lines=True, **CROP).lines
        shown = tool("crop", ",".join(map(str, rect)), "--src", "800x600", "--dst", "384x216",
                     "--crop", "100,75,200,150", "--base", "400x300", "--log-level",
                     "0").stderr.splitlines()
        shown = [s for s in shown if s.startswith("_K_PMXRoiCalculator ")]
        assert len(lines) == len(shown) > 0
        for (priority, tag, message), text in zip(lines, shown):
            assert tag == "_K_PMXRoiCalculator"
            assert text.split()[1] == priority
            assert text.endswith(message) and message.startswith("roiCalculator.cpp:")
    many = roicalc.zoom([[40, 40, 59, 59], [0, 0, 0, 0]], size=(100, 100), ratio=2, lines=True)
    assert len(many.lines) == 2 and len(many.lines[0]) == 2 and many.lines[1] == []
    assert roicalc.check([1, 2, 3, 4], size=(100, 100)).lines is None


@pytest.fixture(scope="module")
def fixture_logs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("logs")
    subprocess.run([os.environ["ROI_LOG_FIXTURES"], str(folder)], check=True,
                   capture_output=True)
    return sorted(p for p in folder.iterdir() if p.is_file() and "manifest" not in p.name)


def test_replay_gives_the_objects_roicalc_replay_json_writes(fixture_logs):
    assert len(fixture_logs) > 10
    for log in fixture_logs:
        r = tool("replay", "--json", str(log))
        objects = [json.loads(line) for line in r.stdout.splitlines()]
        replayed = roicalc.replay(log)
        calls = list(replayed)
        assert calls == objects[:-1], log.name
        assert replayed.summary == objects[-1]["summary"], log.name
        assert replayed.status == r.returncode, log.name
        # An open file reads alike, and so does one without a descriptor (each named by
        # the descriptor it is read through).
        def unnamed(calls):
            return [{k: v for k, v in c.items() if k != "file"} for c in calls]
        with open(log, "rb") as f:
            assert unnamed(roicalc.replay(f)) == unnamed(calls), log.name
        in_memory = roicalc.replay(io.BytesIO(log.read_bytes()))
        assert unnamed(in_memory) == unnamed(calls), log.name
        assert in_memory.summary == replayed.summary, log.name


def test_replay_trouble_is_an_exception_with_what_replay_says(tmp_path):
    with pytest.raises(roicalc.ReplayError) as e:
        roicalc.replay(tmp_path / "missing.log")
    assert str(e.value).startswith("roicalc: cannot open ")
    assert "No such file or directory" in str(e.value)
    empty = tmp_path / "empty.log"
    empty.write_text("")
    nothing = roicalc.replay(empty)
    assert nothing.status == 4 and len(nothing) == 0
    assert "holds no call of the calculator" in nothing.messages


def identity_log(path, cases):
    """A device's log of the identity driver's seeded cases, as logcat writes them."""
    driver = pathlib.Path(ROICALC).parents[1] / "identity" / "roi_identity_driver"
    with open(path, "wb") as out:
        subprocess.run([str(driver), "--cases", str(cases), "--logcat"], stdout=out,
                       check=True, timeout=300)
    return path


# replay streams: a call comes out while the log is still being written, and memory does
# not grow with the log's length.
def test_replay_yields_each_call_as_it_is_checked(tmp_path):
    import threading
    lines = identity_log(tmp_path / "all.log", 200).read_bytes().splitlines(keepends=True)
    half = len(lines) // 2
    readable, writable = os.pipe()
    first = threading.Event()
    calls = []

    def iterate():
        with open(readable, "rb") as f:
            for call in roicalc.replay(f):
                calls.append(call)
                first.set()
    reader = threading.Thread(target=iterate, daemon=True)
    reader.start()
    os.write(writable, b"".join(lines[:half]))
    assert first.wait(60), "no call came before the log was whole"
    os.write(writable, b"".join(lines[half:]))
    os.close(writable)
    reader.join(60)
    assert not reader.is_alive()
    assert [c["line"] for c in calls] == [c["line"] for c in roicalc.replay(tmp_path / "all.log")]


# Leaving a live log's replay early returns at once, though more of the log may never come.
# (The file object itself is read by a thread until its next data or its end: Python cannot
# interrupt a read, so closing the file waits for that.)
def test_closing_a_live_replay_does_not_wait_for_the_log(tmp_path):
    import threading
    lines = identity_log(tmp_path / "all.log", 50).read_bytes()
    readable, writable = os.pipe()
    os.write(writable, lines)  # the writer stays open: the log is live
    live = open(readable, "rb")
    done = threading.Event()

    def leave_early():
        with roicalc.replay(live) as replayed:
            next(replayed)
        done.set()
    threading.Thread(target=leave_early, daemon=True).start()
    try:
        assert done.wait(30), "closing the replay waited for the live log"
    finally:
        os.close(writable)
        live.close()


def test_replay_memory_does_not_grow_with_the_log(tmp_path):
    small = identity_log(tmp_path / "small.log", 20000)
    large = identity_log(tmp_path / "large.log", 200000)
    peak = ("import resource, sys, roicalc\n"
            "n = sum(1 for _ in roicalc.replay(sys.argv[1]))\n"
            "print(n, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n")
    measured = []
    for log in (small, large):
        out = subprocess.run([sys.executable, "-c", peak, str(log)], capture_output=True,
                             text=True, timeout=600, env=os.environ)
        assert out.returncode == 0, out.stderr
        measured.append([int(v) for v in out.stdout.split()])
    (calls_small, kib_small), (calls_large, kib_large) = measured
    assert calls_large > 5 * calls_small
    assert kib_large < kib_small * 1.25 + 8 * 1024, measured


# A file object is read through Python from where it stands: a pipe after readline, a file
# part-read, BytesIO, GzipFile, a text-mode file; "-" is a file of that name.
def test_replay_reads_a_file_object_from_where_it_stands(tmp_path, monkeypatch):
    import gzip
    log = identity_log(tmp_path / "log", 300)
    lines = log.read_bytes().splitlines(keepends=True)
    rest = tmp_path / "rest.log"
    rest.write_bytes(b"".join(lines[1:]))

    def lines_of(replayed):
        return [(c["line"], c["status"], c["method"]) for c in replayed]
    expected = lines_of(roicalc.replay(rest))
    readable, writable = os.pipe()
    subprocess.Popen(["cat", str(log)], stdout=writable)
    os.close(writable)
    with open(readable, "rb") as piped:
        piped.readline()  # Python has read a block ahead into its buffer
        assert lines_of(roicalc.replay(piped)) == expected
    with open(log, "rb") as partly:
        partly.readline()
        assert lines_of(roicalc.replay(partly)) == expected
    with open(log, "r") as text:
        assert lines_of(roicalc.replay(text)) == lines_of(roicalc.replay(log))
    memory = io.BytesIO(log.read_bytes())
    memory.readline()
    assert lines_of(roicalc.replay(memory)) == expected
    with gzip.open(tmp_path / "log.gz", "wb") as z:
        z.write(log.read_bytes())
    with gzip.open(tmp_path / "log.gz", "rb") as z:
        z.readline()
        assert lines_of(roicalc.replay(z)) == expected
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-").write_bytes(rest.read_bytes())
    assert lines_of(roicalc.replay("-")) == expected
    odd = os.fsencode(str(tmp_path)) + b"/caf\xe9.log"
    with open(odd, "wb") as f:
        f.write(rest.read_bytes())
    assert lines_of(roicalc.replay(odd)) == expected
    with pytest.raises(TypeError, match="path_or_file: expected a path or a file object"):
        roicalc.replay(42)


# Ctrl-C ends a batch, lines=True and a replay's iteration within a block, not at the end
# of the work: each is timed against the same work run whole in the same process.
INTERRUPTED = r"""
import os, signal, sys, threading, time
import numpy as np
import roicalc
CROP = dict(src=(800, 600), dst=(384, 216), crop=(100, 75, 200, 150), base=(400, 300))
rects = np.tile(np.array([[300, 200, 499, 399]]), (int(sys.argv[2]), 1))
def work():
    if sys.argv[1] == "lines":
        roicalc.crop(rects, lines=True, **CROP)
    elif sys.argv[1] == "batch":
        roicalc.zoom(rects, size=(1000, 1000), ratio=np.linspace(0.5, 3, len(rects)))
    else:
        for _ in roicalc.replay(sys.argv[3]):
            pass
start = time.monotonic()
work()
whole = time.monotonic() - start
threading.Timer(whole / 10, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
start = time.monotonic()
try:
    work()
    print("not interrupted", whole)
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - start, whole)
"""


@pytest.mark.parametrize("kind,count", [("batch", 3_000_000), ("lines", 150_000),
                                        ("replay", 1)])
def test_ctrl_c_ends_the_work_where_it_is(tmp_path, kind, count):
    log = identity_log(tmp_path / "log", 300000) if kind == "replay" else tmp_path / "none"
    out = subprocess.run([sys.executable, "-c", INTERRUPTED, kind, str(count), str(log)],
                         capture_output=True, text=True, timeout=600, env=os.environ)
    assert out.returncode == 0, out.stderr
    said = out.stdout.split()
    assert said[0] == "interrupted", out.stdout
    taken, whole = float(said[1]), float(said[2])
    assert taken < whole / 2, out.stdout


def test_the_wheel_installs_into_a_fresh_venv_and_imports_anywhere(tmp_path):
    out = tmp_path / "wheel"
    env = dict(os.environ, ROI_WHEEL_PREBUILT="1", ROI_WHEEL_BUILD=os.environ["ROI_BUILD_DIR"],
               ROI_WHEEL_OUT=str(out))
    built = subprocess.run(["bash", str(REPO / "scripts" / "wheel.sh")], env=env,
                           capture_output=True, text=True, timeout=300)
    assert built.returncode == 0, built.stderr
    wheels = list(out.glob(f"roicalc-{roicalc.__version__}-*.whl"))
    assert len(wheels) == 1, built.stdout
    # Its licence, and the metadata that names it and the system libraries it needs.
    import zipfile
    with zipfile.ZipFile(wheels[0]) as z:
        names = z.namelist()
        info = f"roicalc-{roicalc.__version__}.dist-info"
        metadata = z.read(f"{info}/METADATA").decode()
    assert any(n.startswith(info) and n.endswith("LICENSE") for n in names), names
    fields = metadata.partition("\n\n")[0].splitlines()
    assert "License: Apache-2.0" in fields, metadata
    assert {"Requires-External: android-liblog", "Requires-External: libarchive13"} <= set(fields)
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    subprocess.run([str(venv / "bin" / "pip"), "install", "-q", "--no-index", str(wheels[0])],
                   check=True, capture_output=True)
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    ran = subprocess.run(
        [str(venv / "bin" / "python"), "-c",
         "import roicalc; print(roicalc.__file__); print(roicalc.crop([300, 200, 499, 399], "
         "src=(800, 600), dst=(384, 216), crop=(100, 75, 200, 150), base=(400, 300)).rects"
         ".tolist())"], cwd=tmp_path, env=clean, capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    where, result = ran.stdout.splitlines()
    assert where.startswith(str(venv)) and result == "[96, 12, 288, 204]"


# cmake --install puts the module in place with its metadata (importlib.metadata sees it)
# and the library it loads.
def test_the_installed_module_has_its_metadata(tmp_path):
    build = os.environ["ROI_BUILD_DIR"]
    done = subprocess.run(["cmake", "--install", build, "--prefix",
                           str(tmp_path)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    site = next(tmp_path.glob("lib/python3*/dist-packages"))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    ran = subprocess.run(["/usr/bin/python3", "-c", "import importlib.metadata as m, roicalc; "
                          "print(m.version('roicalc'), m.metadata('roicalc')['License'], "
                          "roicalc.__file__)"], env=env, cwd=tmp_path, capture_output=True,
                         text=True)
    assert ran.returncode == 0, ran.stderr
    version, licence, where = ran.stdout.split()
    assert (version, licence) == (roicalc.__version__, "Apache-2.0")
    assert where.startswith(str(site))


# The stubs name only what the module has.
def test_every_name_in_the_stubs_is_the_modules():
    import ast
    stubs = ast.parse(pathlib.Path(roicalc.__file__).with_name("__init__.pyi").read_text())
    named = set()
    for node in stubs.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            named.add(node.name)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            named |= {t.id for t in targets if isinstance(t, ast.Name)}
    assert named >= {"check", "crop", "Replay", "Size", "Rects"}
    assert sorted(n for n in named if not hasattr(roicalc, n)) == []


# A farm's logs on dask: the example replays them on a local cluster of worker processes
# (on this machine's loopback), and its summed summary is roicalc replay's over the same logs.
def test_a_farms_logs_replayed_on_dask_sum_as_replay_sums_them(fixture_logs, monkeypatch):
    # The workers import the example's functions as this process does (they start with
    # its sys.path).
    monkeypatch.syspath_prepend(str(REPO / "examples"))
    import distributed
    import replay_farm
    logs = [str(p) for p in fixture_logs]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        total, results = replay_farm.farm(logs, client, timeout=300)
    assert len(results) == len(logs)
    whole = tool("replay", "--json", *logs)
    expected = json.loads(whole.stdout.splitlines()[-1])["summary"]
    assert total == expected


def test_the_docstrings_examples_hold():
    import doctest
    failed, tried = doctest.testmod(roicalc, extraglobs={"roicalc": roicalc})
    assert tried >= 6 and failed == 0
