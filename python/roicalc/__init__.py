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

import decimal as _decimal
import fractions as _fractions
import inspect as _inspect
import json as _json
import numbers as _numbers
import os as _os
import threading as _threading
import typing as _typing

import numpy as _np
import numpy.typing as _npt

from . import _roicalc

__version__ = _roicalc.__version__

# The forms the type stubs name the arguments by.
Size = _typing.Tuple[int, int]
Region = _typing.Tuple[int, int, int, int]
Point = _typing.Tuple[float, float]
Line = _typing.Tuple[str, str, str]  # priority, tag, message
Rects = _npt.ArrayLike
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


def _refuse_containers(name, value):
    """Sets, dicts and masked arrays are no rectangles or values: refused by name."""
    if isinstance(value, _np.ma.MaskedArray):
        raise TypeError(f"{name}: a masked array is refused (its mask would be ignored); "
                        f"fill it, or take the unmasked entries first")
    if isinstance(value, (set, frozenset, dict, str, bytes)):
        raise TypeError(f"{name}: expected numbers, got a {type(value).__name__}")


def _array(name, value):
    _refuse_containers(name, value)
    try:
        a = _np.asarray(value)
    except (ValueError, TypeError) as e:
        raise ValueError(f"{name}: not an array of numbers ({e})") from None
    if a.dtype == object:
        # Python ints past int64 among others: refused as numpy would not hold them.
        raise ValueError(f"{name}: expected numbers numpy holds, got {value!r:.80}")
    return a


def _integral(name, a, form):
    """An array of integers of int32 (integral floats taken) as int32, or a ValueError."""
    if a.dtype == bool or not (_np.issubdtype(a.dtype, _np.integer)
                               or _np.issubdtype(a.dtype, _np.floating)):
        raise ValueError(f"{name}: expected integers ({form}), got {a.dtype}")
    if _np.issubdtype(a.dtype, _np.floating):
        if not _np.all(_np.isfinite(a)) or not _np.all(a == _np.floor(a)):
            raise ValueError(f"{name}: expected integers ({form}), got a value with a "
                             f"fraction (or nan or inf)")
    if a.size and (a.min() < _INT32[0] or a.max() > _INT32[1]):
        raise ValueError(f"{name}: a value beyond int32")
    return a.astype(_np.int32, copy=False)


def _rects(rects):
    """The rectangles as an int32 array of shape (..., 4); [] is none."""
    a = _array("rects", rects)
    if a.ndim == 1 and a.size == 0:
        a = a.reshape(0, 4)
    if a.ndim == 0 or a.shape[-1] != 4:
        raise ValueError(f"rects: expected an array of shape (..., 4) of l, t, r, b, got "
                         f"shape {a.shape}")
    return _integral("rects", a, "l, t, r, b")


def _float32(name, a):
    """Numbers rounded once to single precision, as the command line reads them: one past
    the float range, or one that would be 0, refused."""
    if a.dtype == bool or not (_np.issubdtype(a.dtype, _np.integer)
                               or _np.issubdtype(a.dtype, _np.floating)):
        raise ValueError(f"{name}: expected numbers, got {a.dtype}")
    with _np.errstate(over="ignore", under="ignore", invalid="ignore"):
        f = a.astype(_np.float32)
        wide = _np.isinf(f) & _np.isfinite(a)
        if _np.any(wide):
            raise ValueError(f"{name}: value {a[wide].flat[0]!r} is beyond the float range")
        small = (f == 0) & (a != 0)
        if _np.any(small):
            raise ValueError(f"{name}: value {a[small].flat[0]!r} is too small for a float: "
                             f"it would be 0")
    return f


def _number_text(name, value):
    """A number as the command line's text of it, exactly: an integer's digits, a float's
    hexadecimal form, a fraction's to more bits than a float has (each read once into
    single precision by the calculator's reader, which refuses one past the float range or
    one that would be 0)."""
    if isinstance(value, (bool, _np.bool_)) or not isinstance(
            value, (_numbers.Real, _np.floating, _np.integer, _decimal.Decimal)):
        raise TypeError(f"{name}: expected a number, got {value!r:.80}")
    if isinstance(value, (_numbers.Integral, _np.integer)):
        return str(int(value))
    if isinstance(value, _decimal.Decimal):
        return str(value) if value.is_finite() else str(float(value))
    if isinstance(value, (float, _np.floating)):
        _float32(name, _np.asarray(value, dtype=_np.float64))  # its range, said by its value
        return float(value).hex()
    f = _fractions.Fraction(value)
    if abs(f) >= 2**128 - 2**103:
        raise ValueError(f"{name}: value {value!r:.80} is beyond the float range")
    if 0 < abs(f) <= _fractions.Fraction(1, 2**150):
        raise ValueError(f"{name}: value {value!r:.80} is too small for a float: it would be 0")
    return _fraction_text(f)


def _fraction_text(f):
    """A fraction as a hexadecimal float text that rounds as the fraction does: 60 bits and
    a sticky bit for whatever is left."""
    if f == 0:
        return "0"
    sign = "-" if f < 0 else ""
    f = abs(f)
    e = f.numerator.bit_length() - f.denominator.bit_length()
    q, rest = divmod(f.numerator << max(0, 60 - e), f.denominator << max(0, e - 60))
    return f"{sign}0x{q | (rest != 0):x}p{e - 60}"


def _ints_text(name, value, count, form, joint):
    try:
        a = _integral(name, _array(name, value), form)
    except ValueError:
        a = None
    if a is None or a.shape != (count,):
        raise ValueError(f"{name}: expected {form}, {count} integers of int32, got {value!r:.80}")
    return joint.join(str(int(v)) for v in a)


def _point_text(name, value):
    try:
        x, y = value
    except (TypeError, ValueError):
        raise ValueError(f"{name}: expected (x, y), two numbers, got {value!r:.80}") from None
    return _number_text(name, x) + "," + _number_text(name, y)


# Each form of a keyword's value: how many numbers it holds, its text as the command line
# takes it, and how the docstrings name it.
_FORMS = {
    "size": (2, lambda name, v: _ints_text(name, v, 2, "(w, h)", "x"), "(w, h)"),
    "region": (4, lambda name, v: _ints_text(name, v, 4, "(x, y, w, h)", ","), "(x, y, w, h)"),
    "number": (1, _number_text, "a number"),
    "point": (2, _point_text, "(x, y)"),
    "bool": (1, None, "a bool"),
}


def _each(name, form, value):
    """A value given a rectangle: its numbers as an array of shape (..., k), the leading
    shape to broadcast against the rectangles'; None where the value is one for all."""
    count = _FORMS[form][0]
    if form == "bool":
        if isinstance(value, (bool, _np.bool_)):
            return None
        if (not isinstance(value, _np.ndarray) or isinstance(value, _np.ma.MaskedArray)
                or value.dtype != bool):
            raise TypeError(f"{name}: expected a bool (or an array of them), got "
                            f"{value!r:.80}")
        return value.astype(_np.float64)[..., None]
    if form == "number":
        if isinstance(value, _np.ndarray) and value.ndim > 0:
            _refuse_containers(name, value)
            return _float32(name, value).astype(_np.float64)[..., None]
        return None
    if isinstance(value, (tuple, list, _np.ndarray)):
        a = _array(name, value)
        if a.ndim < 2:
            return None
        if a.shape[-1] != count:
            raise ValueError(f"{name}: expected {_FORMS[form][2]} for each rectangle, an "
                             f"array of shape (..., {count}), got shape {a.shape}")
        if form == "point":
            return _float32(name, a).astype(_np.float64)
        return _integral(name, a, _FORMS[form][2]).astype(_np.float64)
    return None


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


def _nested(flat, shape):
    """A flat list as nested lists of the given leading shape."""
    held = _np.empty(len(flat), dtype=object)
    for i, item in enumerate(flat):
        held[i] = item
    return held.reshape(shape).tolist()


def _gathered(rows, given):
    """The keywords' values, each a text for all the rectangles (as the command line takes
    it), a flag, or numbers given a rectangle."""
    texts, flags, each = {}, {}, {}
    for r in rows:
        keyword, value = r["keyword"], given[r["keyword"]]
        if value is None and r["presence"] == "optional":
            continue
        numbers = _each(keyword, r["form"], value)
        if numbers is not None:
            each[keyword] = _np.logical_xor(numbers, r["negates"]) if r["flag"] else numbers
        elif r["flag"]:
            flags[keyword] = bool(value) != r["negates"]
        else:
            texts[keyword] = _FORMS[r["form"]][1](keyword, value)
    return texts, flags, each


def _broadcast(rects, each):
    """The rectangles and the numbers given a rectangle, broadcast to one leading shape and
    laid flat: that shape, the (N, 4) rectangles, each value's (N, k) numbers."""
    try:
        shape = _np.broadcast_shapes(rects.shape[:-1], *(a.shape[:-1] for a in each.values()))
    except ValueError:
        shapes = {"rects": rects.shape[:-1], **{k: a.shape[:-1] for k, a in each.items()}}
        raise ValueError(f"the arguments' shapes do not broadcast: {shapes}") from None
    flat = _np.ascontiguousarray(_np.broadcast_to(rects, shape + (4,)).reshape(-1, 4))
    each = {k: _np.ascontiguousarray(_np.broadcast_to(a, shape + a.shape[-1:]),
                                     dtype=_np.float64).reshape(-1, a.shape[-1])
            for k, a in each.items()}
    return shape, flat, each


def _doc(name, summary, rows):
    lines = ["Parameters (as roicalc " + name + "'s options):",
             "    rects: an array of shape (..., 4) of l, t, r, b (one rectangle, or any",
             "        leading shape, none among them)"]
    for r in rows:
        shown = "a bool" if r["flag"] else _FORMS[r["form"]][2]
        meaning = r["help"] if not r["negates"] else "not " + r["option"] + ": " + r["help"]
        if r["presence"] == "optional":
            meaning += " (none unless given)"
        lines.append(f"    {r['keyword']}: {shown}, {meaning} ({r['option']})")
    lines += ["Each parameter may also be given a rectangle: an array whose last axis is the",
              "value's (a ratio or a flag has none), broadcast against the rectangles' leading",
              "shape, as numpy broadcasts.",
              "lines=True gives every line the calculator writes for each rectangle, as",
              "(priority, tag, message), nested as the rectangles are: about 200 bytes of",
              "Python objects a line, six lines a crop chain."]
    return summary + "\n\n" + "\n".join(lines) + "\n"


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
        if not isinstance(given["lines"], (bool, _np.bool_)):
            raise TypeError(f"lines: expected a bool, got {given['lines']!r:.80}")
        rects = _rects(given["rects"])
        texts, flags, each = _gathered(rows, given)
        shape, flat, each = _broadcast(rects, each)
        out, rejected, lines = _roicalc.convert(name, flat, texts, flags, each,
                                                bool(given["lines"]))
        if shape == ():
            return Result(out[0], bool(rejected[0]), None if lines is None else lines[0])
        return Result(out.reshape(shape + (4,)), rejected.reshape(shape),
                      None if lines is None else _nested(lines, shape))

    convert.__name__ = convert.__qualname__ = name
    convert.__module__ = __name__
    convert.__signature__ = signature
    convert.__doc__ = _doc(name, summary, rows)
    return convert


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


def _pump(f, fd):
    """A file object's bytes, from where it stands, through Python (its buffered data
    included) into a pipe that replay reads; ends where replay stops reading."""
    try:
        # What has come, without waiting for a whole block (a live pipe's lines as they
        # come): readinto1 or read1 where the object has them.
        readinto = getattr(f, "readinto1", None) or getattr(f, "readinto", None)
        read = getattr(f, "read1", None) or getattr(f, "read", None)
        block = bytearray(1 << 16)
        view = memoryview(block)
        while True:
            if readinto is not None:
                n = readinto(view)
                data = view[:n] if n else b""
            else:
                data = read(len(block))
                if isinstance(data, str):
                    data = data.encode("utf-8")
            if not data:
                break
            out = memoryview(data)
            while out:
                out = out[_os.write(fd, out):]
    except (BrokenPipeError, OSError, ValueError):
        pass  # replay stopped reading, or the file failed: replay says what it read
    finally:
        _os.close(fd)


class Replay:
    """The calls of a device's log as ``roicalc replay --json`` writes them, each a dict,
    yielded as replay writes them (a stream: each call once, in the order they end; the
    memory held is that of the calls in flight, whatever the log's length). ``summary`` is
    the summary object, ``status`` the exit status (0 no call inconsistent, 1 some are, 4
    nothing to check) and ``messages`` what replay said: there when the iteration ends;
    asked for before, they read the rest of the log first and keep its calls for the
    iteration. ``len()`` does the same. Trouble that comes after some calls (a member that
    cannot be read) raises ReplayError once they are yielded. ``close()`` (or leaving a
    ``with`` block, or Ctrl-C during the iteration) ends the replay where it is.
    ``roicalc.replay()`` returns once the first call is out, or the log has ended. A file
    object is read on a thread of its own until its end; one left early while it waits for
    more (a live pipe) is read until its next data comes or it ends, as Python cannot
    interrupt a read."""

    def __init__(self, path, svg_dir, all, page, pump=None):
        self._kept = []
        self._summary = self._status = self._error = None
        self._messages = ""
        self._done = False
        self._cancel = _roicalc.Cancel()
        readable, writable = _os.pipe()
        self._out = _os.fdopen(readable, "rb")
        self._pump = pump
        self._thread = _threading.Thread(target=self._run, daemon=True,
                                         args=(path, writable, svg_dir, all, page))
        self._thread.start()
        # The first line, or the end: trouble opening the log is raised here.
        first = self._out.readline()
        if first:
            c = self._object(first)
            if c is not None:
                self._kept.append(c)
        else:
            self._finish()

    def _run(self, path, fd, svg_dir, all, page):
        try:
            self._messages, self._status = _roicalc.replay(path, fd, svg_dir, all, page,
                                                           self._cancel)
        except BaseException as e:  # handed to the reader
            self._error = e
            _os.close(fd)

    def _finish(self):
        if self._done:
            return
        self._done = True
        self._thread.join()
        self._out.close()
        if self._error is not None:
            raise self._error
        if self._status == 2:
            raise ReplayError(self._messages.strip())

    def _object(self, line):
        c = _json.loads(line)
        if "summary" in c:
            self._summary = c["summary"]
            return None
        return c

    def __iter__(self):
        return self

    def __next__(self):
        if self._kept:
            return self._kept.pop(0)
        if self._done:
            raise StopIteration
        try:
            for line in self._out:
                c = self._object(line)
                if c is not None:
                    return c
        except BaseException:
            self.close()
            raise
        self._finish()
        raise StopIteration

    def _rest(self):
        """Reads the rest of the log, its calls kept for the iteration."""
        if not self._done:
            for line in self._out:
                c = self._object(line)
                if c is not None:
                    self._kept.append(c)
            self._finish()

    def close(self):
        """Ends the replay where it is: its reading stops, what it had written is dropped."""
        if not self._done:
            self._cancel.set()
            self._done = True
            self._out.close()  # a write waiting on the pipe fails: replay stops
            # A replay waiting for more of a live log ends when it comes (it writes
            # nowhere then): it is not waited for.
            self._thread.join(timeout=1)
            if self._pump is not None:
                self._pump.join(timeout=1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    @property
    def summary(self):
        self._rest()
        return self._summary

    @property
    def status(self):
        self._rest()
        return self._status

    @property
    def messages(self):
        self._rest()
        return self._messages

    def __len__(self):
        self._rest()
        return len(self._kept)


def replay(path_or_file, *, svg_dir=None, all=False, page=None):
    """Checks a device's camera log against this build, call by call, as ``roicalc replay
    --json`` does: every form and container it reads (gzip, xz, bzip2, zstd, a bugreport
    zip, UTF-16). ``path_or_file`` is a path (``"-"`` is a file of that name) or a file
    object, read through Python from where it stands (a pipe after ``readline()``, a file
    part-read, ``BytesIO``, ``GzipFile``; a text-mode file through its ``.buffer``). The
    calls come as replay checks them (see Replay)::

    >>> for call in roicalc.replay("camera.log"):          # doctest: +SKIP
    ...     if call["status"] == "inconsistent":
    ...         print(call["line"], call["request"])
    """
    svg_dir = b"" if svg_dir is None else _os.fsencode(svg_dir)
    page = b"" if page is None else _os.fsencode(page)
    if not isinstance(all, (bool, _np.bool_)):
        raise TypeError(f"all: expected a bool, got {all!r:.80}")
    if isinstance(path_or_file, (str, bytes, _os.PathLike)):
        path = _os.fsencode(path_or_file)
        if path == b"-":
            path = b"./-"  # a file of that name: this process's stdin is not the log
        return Replay(path, svg_dir, bool(all), page)
    source = getattr(path_or_file, "buffer", path_or_file)
    if not (callable(getattr(source, "readinto", None)) or callable(getattr(source, "read", None))):
        raise TypeError(f"path_or_file: expected a path or a file object, got "
                        f"{path_or_file!r:.80}")
    readable, writable = _os.pipe()
    pump = _threading.Thread(target=_pump, args=(source, writable), daemon=True)
    pump.start()
    try:
        return Replay(f"/proc/self/fd/{readable}".encode(), svg_dir, bool(all), page, pump)
    finally:
        _os.close(readable)
