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


def _size(name, value):
    return _integers(name, value, 2, "(w, h)")


def _float32(name, value):
    if isinstance(value, (bool, _np.bool_)) or not isinstance(value, (_numbers.Real, _np.floating,
                                                                     _np.integer)):
        raise ValueError(f"{name}: expected a number, got {value!r}")
    with _np.errstate(over="ignore"):
        return _np.float32(value)  # rounded to single precision, as the library takes it


def _shift(value):
    try:
        x, y = value
    except (TypeError, ValueError):
        raise ValueError(f"shift: expected (x, y), two numbers, got {value!r}") from None
    return (_float32("shift", x), _float32("shift", y))


def _result(single, out):
    rects, rejected, lines = out
    if single:
        return Result(rects[0], bool(rejected[0]), None if lines is None else lines[0])
    return Result(rects, rejected, lines)


def check(rects, size, *, lines=False):
    """Clamps each rectangle to the image, or drops it to 0, 0, 0, 0 (no region) when less
    than half of its width or height lies inside.

    >>> roicalc.check([-20, 10, 50, 60], size=(100, 100)).rects
    array([ 0, 10, 50, 60], dtype=int32)
    """
    a, single = _rects(rects)
    return _result(single, _roicalc.check(a, _size("size", size), bool(lines)))


def zoom(rects, size, ratio, *, lines=False):
    """Zooms each rectangle about the image centre by ``ratio`` (single precision), the
    image size unchanged.

    >>> roicalc.zoom([40, 40, 59, 59], size=(100, 100), ratio=2).rects
    array([30, 30, 70, 70], dtype=int32)
    """
    a, single = _rects(rects)
    return _result(single, _roicalc.zoom(a, _size("size", size), _float32("ratio", ratio),
                                         bool(lines)))


def scale(rects, src, target, reverse=False, *, lines=False):
    """The cover scaling from ``src`` to ``target`` (one factor for both axes, the excess
    cut equally from both sides); with ``reverse``, from the target back into the source.

    >>> roicalc.scale([48, 30, 96, 78], src=(400, 300), target=(192, 108), reverse=True).rects
    array([100, 100, 200, 200], dtype=int32)
    """
    a, single = _rects(rects)
    return _result(single, _roicalc.scale(a, _size("src", src), _size("target", target),
                                          bool(reverse), bool(lines)))


def crop(rects, src, dst, crop, base, into=True, shift=(0.0, 0.0), *, lines=False):
    """Scales to the crop-base image ``base``, moves into the crop region ``crop`` (x, y, w,
    h in the base image, with the sub-pixel ``shift``) and scales to ``dst``; with
    ``into=False``, the way back.

    >>> roicalc.crop([300, 200, 499, 399], src=(800, 600), dst=(384, 216),
    ...              crop=(100, 75, 200, 150), base=(400, 300)).rects
    array([ 96,  12, 288, 204], dtype=int32)
    """
    a, single = _rects(rects)
    return _result(single, _roicalc.crop(a, _size("src", src), _size("dst", dst),
                                         _integers("crop", crop, 4, "(x, y, w, h)"),
                                         _size("base", base), bool(into), _shift(shift),
                                         bool(lines)))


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
