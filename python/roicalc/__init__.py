"""The region-of-interest calculator of libkeln.pmx.roi.calculator, from Python.

Each conversion carries rectangles (``l, t, r, b``, anything numpy reads as an ``(N, 4)``
array, or one ``(4,)`` rectangle) through one pipeline step, with the device's exact
single-precision numbers: the library itself does the work, one call a rectangle, without
the GIL. A result holds the rectangles (``int32``, a new array) and which of them the
calculator rejected (those are left as they were)::

    >>> import roicalc
    >>> roicalc.crop([300, 200, 499, 399], src=(800, 600), dst=(384, 216),
    ...              crop=(100, 75, 200, 150), base=(400, 300)).rects
    array([ 96,  12, 288, 204], dtype=int32)
    >>> rects, rejected = roicalc.zoom([[40, 40, 59, 59], [0, 0, 0, 0]], size=(100, 100),
    ...                                ratio=2)
    >>> rects.tolist(), rejected.tolist()
    ([[30, 30, 70, 70], [0, 0, 0, 0]], [False, False])

``lines=True`` also gives, for each rectangle, every line the calculator writes (as at
camera log level 0), as ``(priority, tag, message)``. ``replay`` checks a device's log
against this build, as ``roicalc replay --json`` does.
"""

import inspect as _inspect
import json as _json
import numbers as _numbers
import os as _os

import numpy as _np

from . import _roicalc

__version__ = _roicalc.__version__
__all__ = ["check", "zoom", "scale", "crop", "replay", "Result", "Replay", "ReplayError"]

_INT32 = (-(2**31), 2**31 - 1)


class Result:
    """What a conversion gives: ``rects`` (``(N, 4)`` or ``(4,)`` int32), ``rejected``
    (``(N,)`` bool, or a bool), and with ``lines=True`` the calculator's ``lines`` for each
    rectangle. It unpacks as ``rects, rejected``."""

    __slots__ = ("rects", "rejected", "lines")

    def __init__(self, rects, rejected, lines):
        self.rects = rects
        self.rejected = rejected
        self.lines = lines

    def __iter__(self):
        yield self.rects
        yield self.rejected

    def __repr__(self):
        return f"Result(rects={self.rects!r}, rejected={self.rejected!r})"


def _rects(rects):
    try:
        a = _np.asarray(rects)
    except (ValueError, TypeError) as e:
        raise ValueError(f"rects: not an array of l, t, r, b ({e})") from None
    if a.dtype == bool or not (_np.issubdtype(a.dtype, _np.integer)
                               or _np.issubdtype(a.dtype, _np.floating)):
        raise ValueError(f"rects: expected integers, got {a.dtype}")
    single = a.ndim == 1
    if a.ndim not in (1, 2) or a.shape[-1] != 4:
        raise ValueError(f"rects: expected an (N, 4) array of l, t, r, b or one (4,) "
                         f"rectangle, got shape {a.shape}")
    if _np.issubdtype(a.dtype, _np.floating):
        if not _np.all(_np.isfinite(a)) or not _np.all(a == _np.floor(a)):
            raise ValueError("rects: expected integers, got a value with a fraction (or nan "
                             "or inf)")
    if a.size and (a.min() < _INT32[0] or a.max() > _INT32[1]):
        raise ValueError("rects: a value beyond int32")
    return _np.ascontiguousarray(a.reshape(-1, 4), dtype=_np.int32), single


def _integers(name, value, count, form):
    try:
        values = list(value)
    except TypeError:
        values = None
    if (values is None or len(values) != count
            or not all(isinstance(v, (_numbers.Integral, _np.integer))
                       and not isinstance(v, (bool, _np.bool_)) for v in values)
            or not all(_INT32[0] <= int(v) <= _INT32[1] for v in values)):
        raise ValueError(f"{name}: expected {form}, {count} integers of int32, got {value!r}")
    return tuple(int(v) for v in values)


def _number(name, value):
    """A number as the command line's text of it, exactly: an integer's digits, a float's
    hexadecimal form (read once into single precision by the calculator's reader)."""
    if isinstance(value, (bool, _np.bool_)) or not isinstance(value, (_numbers.Real, _np.floating,
                                                                     _np.integer)):
        raise ValueError(f"{name}: expected a number, got {value!r}")
    if isinstance(value, (_numbers.Integral, _np.integer)):
        return str(int(value))
    return float(value).hex()


def _point(name, value):
    try:
        x, y = value
    except (TypeError, ValueError):
        raise ValueError(f"{name}: expected (x, y), two numbers, got {value!r}") from None
    return _number(name, x) + "," + _number(name, y)


# Each form of a keyword's value: its text as the command line takes it, and how the
# docstrings name it.
_FORMS = {
    "size": (lambda name, v: "x".join(map(str, _integers(name, v, 2, "(w, h)"))), "(w, h)"),
    "region": (lambda name, v: ",".join(map(str, _integers(name, v, 4, "(x, y, w, h)"))),
               "(x, y, w, h)"),
    "number": (_number, "a number"),
    "point": (_point, "(x, y)"),
    "bool": (None, "bool"),
}


def _default(row):
    """A keyword's default as Python has it: a flag's off (on where the keyword names its
    opposite), a defaulted value's text read back, an optional value's None."""
    if row["flag"]:
        return row["negates"]
    if row["presence"] == "optional":
        return None
    if row["form"] == "point":
        return tuple(float(t) for t in row["default"].split(","))
    if row["form"] == "number":
        return float(row["default"])
    if row["form"] in ("size", "region"):
        return tuple(int(t) for t in row["default"].replace("x", ",").split(","))
    return row["default"]


def _conversion(name, summary):
    """The public function of one conversion, its keywords, defaults and their docs from
    the table of parameters that the command line's options come from."""
    rows = [r for r in _roicalc.parameters() if name in r["conversions"]]
    kind = _inspect.Parameter
    signature = _inspect.Signature(
        [kind("rects", kind.POSITIONAL_OR_KEYWORD)]
        + [kind(r["keyword"], kind.POSITIONAL_OR_KEYWORD,
                default=kind.empty if r["presence"] == "required" else _default(r))
           for r in rows]
        + [kind("lines", kind.KEYWORD_ONLY, default=False)])

    def convert(*args, **kwargs):
        bound = signature.bind(*args, **kwargs)
        bound.apply_defaults()
        given = bound.arguments
        texts, flags = {}, {}
        for r in rows:
            value = given[r["keyword"]]
            if r["flag"]:
                flags[r["keyword"]] = bool(value) != r["negates"]
            elif value is not None or r["presence"] != "optional":
                texts[r["keyword"]] = _FORMS[r["form"]][0](r["keyword"], value)
        a, single = _rects(given["rects"])
        return _result(single, _roicalc.convert(name, a, texts, flags, bool(given["lines"])))

    lines = ["Parameters (as roicalc " + name + "'s options):"]
    for r in rows:
        shown = "a flag" if r["flag"] else _FORMS[r["form"]][1]
        meaning = r["help"] if not r["negates"] else "not " + r["option"] + ": " + r["help"]
        if r["presence"] == "optional":
            meaning += " (none unless given)"
        lines.append(f"    {r['keyword']}: {shown}, {meaning} ({r['option']})")
    convert.__name__ = convert.__qualname__ = name
    convert.__module__ = __name__
    convert.__signature__ = signature
    convert.__doc__ = summary + "\n\n" + "\n".join(lines) + "\n"
    return convert


def _result(single, out):
    rects, rejected, lines = out
    if single:
        return Result(rects[0], bool(rejected[0]), None if lines is None else lines[0])
    return Result(rects, rejected, lines)


check = _conversion("check", """Clamps each rectangle to the image, or drops it to 0, 0, 0, 0
(no region) when less than half of its width or height lies inside.

>>> roicalc.check([-20, 10, 50, 60], size=(100, 100)).rects
array([ 0, 10, 50, 60], dtype=int32)""")

zoom = _conversion("zoom", """Zooms each rectangle about the image centre by ``ratio`` (single
precision), the image size unchanged.

>>> roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=2).rects
array([30, 30, 70, 70], dtype=int32)""")

scale = _conversion("scale", """The cover scaling from ``src`` to ``target`` (one factor for
both axes, the excess cut equally from both sides); with ``reverse``, from the target back
into the source.

>>> roicalc.scale([48, 30, 96, 78], src=(400, 300), target=(192, 108), reverse=True).rects
array([100, 100, 200, 200], dtype=int32)""")

crop = _conversion("crop", """Scales to the crop-base image ``base``, moves into the crop
region ``crop`` (x, y, w, h in the base image, with the sub-pixel ``shift``) and scales to
``dst``; with ``into=False``, the way back.

>>> roicalc.crop([300, 200, 499, 399], src=(800, 600), dst=(384, 216),
...              crop=(100, 75, 200, 150), base=(400, 300)).rects
array([ 96,  12, 288, 204], dtype=int32)""")


class ReplayError(RuntimeError):
    """Trouble replaying a log (it cannot be opened or read, a picture cannot be written):
    the messages ``roicalc replay`` says."""


class Replay:
    """The calls of a device's log, each a dict as ``roicalc replay --json`` writes it, in
    the order they end; ``summary`` is its summary object, ``status`` its exit status (0 no
    call inconsistent, 1 some are, 4 nothing to check) and ``messages`` what it said."""

    def __init__(self, calls, summary, status, messages):
        self._calls = calls
        self.summary = summary
        self.status = status
        self.messages = messages

    def __iter__(self):
        return iter(self._calls)

    def __len__(self):
        return len(self._calls)


def _replayed(path, svg_dir, all, page):
    written, messages, status = _roicalc.replay(path, svg_dir, all, page)
    if status == 2:
        raise ReplayError(messages.strip())
    objects = [_json.loads(line) for line in written.decode("utf-8").splitlines() if line]
    summary = objects.pop()["summary"] if objects and "summary" in objects[-1] else None
    return Replay(objects, summary, status, messages)


def replay(path_or_file, *, svg_dir=None, all=False, page=None):
    """Checks a device's camera log against this build, call by call, as ``roicalc replay
    --json`` does: every form and container it reads (gzip, xz, bzip2, zstd, a bugreport
    zip, UTF-16). ``path_or_file`` is a path or an open file (read from its start).

    >>> for call in roicalc.replay("camera.log"):          # doctest: +SKIP
    ...     if call["status"] == "inconsistent":
    ...         print(call["line"], call["request"])
    """
    svg_dir = "" if svg_dir is None else _os.fspath(svg_dir)
    page = "" if page is None else _os.fspath(page)
    if isinstance(path_or_file, (str, bytes, _os.PathLike)):
        return _replayed(_os.fsdecode(path_or_file), svg_dir, bool(all), page)
    try:
        fd = path_or_file.fileno()
    except (AttributeError, OSError, ValueError):
        fd = None
    if fd is not None:
        return _replayed(f"/proc/self/fd/{fd}", svg_dir, bool(all), page)
    data = path_or_file.read()
    if isinstance(data, str):
        data = data.encode("utf-8")
    fd = _os.memfd_create("roicalc-log")
    try:
        view = memoryview(data)
        while view:
            view = view[_os.write(fd, view):]
        return _replayed(f"/proc/self/fd/{fd}", svg_dir, bool(all), page)
    finally:
        _os.close(fd)
