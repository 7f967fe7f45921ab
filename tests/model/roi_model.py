"""An independent model of the ROI calculator: its four methods and every log line.

Single precision is emulated by rounding the result of every +, -, x and / through
struct (exact for one operation at a time: the double result of an operation on two
floats, rounded to float, is the correctly rounded float result). Integers wrap at 32
bits. Written from the rules of the conversions, not from the C++.
"""
import math
import re
import struct

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1
TAG = "_K_PMXRoiCalculator"
DEBUG, ERROR = 3, 6


def f32(x):
    """x rounded to the nearest single-precision value (ties to even)."""
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:  # beyond the float range: the rounding goes to infinity
        return math.copysign(math.inf, x)


def from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def wrap(i):
    """i as a 32-bit two's-complement integer."""
    i &= 0xFFFFFFFF
    return i - (1 << 32) if i >= (1 << 31) else i


def saturate(x):
    if math.isnan(x):
        return 0
    if x >= 2.0 ** 31:
        return INT32_MAX
    if x <= -(2.0 ** 31):
        return INT32_MIN
    return int(x)  # drops the fraction


def whole_half_away(v):
    """v to the nearest whole number, halves away from zero (still a float)."""
    if math.isnan(v) or math.isinf(v):
        return v
    # |v| + 0.5 is exact in double for any float v below 2^52.
    return math.copysign(math.floor(abs(v) + 0.5), v)


def round_int(v):
    return saturate(whole_half_away(v))


def trunc_int(v):
    return saturate(v)


def fmt_f(v):
    """printf's %f of a float widened to double, as the C library prints it."""
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    return "%f" % v


class Model:
    """Methods write their log lines into self.lines as (priority, tag, message)."""

    BODIES = {
        "zoom_origin": "origin rect:[%d %d %d %d] imageSize %d %d, zoomratio %f",
        "zoom_after": "afterZoom new rect:[%d %d %d %d]",
        "scale_origin": "origin rect:[%d %d %d %d]",
        "scale_fit": "xoffset %f, yoffeset %f ratio %f srcSize[%d, %d] targetSize[%d %d]",
        "scale_after": "afterScale new rect:[%d %d %d %d]",
        "crop_origin": "origin rect:[%d %d %d %d]",
        "crop_error": "param is inValid!!",
        "crop_params": "srcSize[%d %d]==>dstSize[%d %d] cropRegion=[%d %d %d %d] "
                       "cropBaseSize-[%d %d] shift=[%f %f]",
        "into_first": "srcImg[%d %d] => cropBaseSize[%d %d] : rect:[%d %d %d %d]",
        "into_last": "cropRegionSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]",
        "out_first": "srcImg[%d %d] => cropRegionSize[%d %d] : rect:[%d %d %d %d]",
        "out_last": "cropBaseSize[%d %d]=>dstImg[%d %d] : rect:[%d %d %d %d]",
        "crop_after": "afterCrop new rect:[%d %d %d %d]",
    }
    METHODS = {"zoom": "convertRectByZoomRatio", "scale": "convertRect2DstSizeByOnlyScale",
               "crop": "convertRect2DstSizeByCrop", "into": "convertRect2DstSizeByCrop",
               "out": "convertRect2DstSizeByCrop"}

    def __init__(self, source_path, file_name, level):
        self.file_name = file_name
        self.level = level
        self.lines = []
        self.line_of = self._find_lines(source_path)

    def _find_lines(self, path):
        """The source line of each log statement, found by its body's text and method."""
        source = open(path, encoding="utf-8").read().splitlines()
        # A statement names its method by a constant holding the name of the method it
        # writes for: the last argument before the body.
        names = dict(re.findall(r'constexpr char (\w+)\[\] = "(\w+)";', "\n".join(source)))
        statement = re.compile(r'ROI_(?:DEBUG|ERROR|RECT)_AT\([^"]*?\b(k\w+), "')
        method_at = []
        for text in source:
            named = statement.search(text)
            method_at.append(names.get(named.group(1)) if named else None)
        found = {}
        for key, body in self.BODIES.items():
            method = self.METHODS[key.split("_")[0]]
            hits = [n for n, text in enumerate(source, 1)
                    if f'"{body}"' in text and statement.search(text)
                    and method_at[n - 1] == method]
            if len(hits) != 1:
                raise RuntimeError(f"cannot place the log line {body!r} of {method} in {path}")
            found[key] = hits[0]
        return found

    def _log(self, priority, key, *args):
        if priority == DEBUG and not self.level <= 2:
            return
        method = self.METHODS[key.split("_")[0]]
        body = self.BODIES[key]
        texts = iter(fmt_f(a) if isinstance(a, float) else str(a) for a in args)
        body = re.sub(r"%[df]", lambda _: next(texts), body)
        message = f"{self.file_name}:{self.line_of[key]} {method}() [PMXRoiCalculator]: {body}"
        self.lines.append((priority, TAG, message))

    # --- the validity rule ---------------------------------------------------------------

    @staticmethod
    def valid(rect, w, h):
        l, t, r, b = rect
        cl = 0 if l < 0 else l
        ct = 0 if t < 0 else t
        cr = wrap(w - 1) if r > w else r
        cb = wrap(h - 1) if b > h else b

        def half(d):  # truncating toward zero
            return -((-d) // 2) if d < 0 else d // 2

        bad = (cl > w or cr < 0 or ct > h or cb < 0
               or wrap(cr - cl) < half(wrap(r - l)) or cr == cl or cb == ct
               or wrap(cb - ct) < half(wrap(b - t)))
        return [0, 0, 0, 0] if bad else [cl, ct, cr, cb]

    def check(self, rect, size):
        return self.valid(rect, *size)

    # --- zoom ----------------------------------------------------------------------------

    def zoom(self, rect, size, z):
        if rect == [0, 0, 0, 0]:
            return rect
        W, H = size
        self._log(DEBUG, "zoom_origin", *rect, W, H, z)

        def axis(lo, hi, extent):
            span = wrap(wrap(hi - lo) + 1)
            a = f32(f32(float(extent)) * -0.5)
            a = f32(a * f32(z - 1.0))
            p = f32(f32(float(lo)) * z)
            new_lo = round_int(f32(p + a))
            q = whole_half_away(f32(f32(float(span)) * z))
            return new_lo, trunc_int(f32(f32(float(new_lo)) + q))

        l, r = axis(rect[0], rect[2], W)
        t, b = axis(rect[1], rect[3], H)
        out = self.valid([l, t, r, b], W, H)
        self._log(DEBUG, "zoom_after", *out)
        return out

    # --- cover scale ---------------------------------------------------------------------

    def scale(self, rect, src, target, reverse):
        if rect == [0, 0, 0, 0]:
            return rect
        if min(src[0], src[1], target[0], target[1]) < 1:
            return rect
        sw, sh, tw, th = (f32(float(v)) for v in (*src, *target))
        self._log(DEBUG, "scale_origin", *rect)
        if f32(tw / th) > f32(sw / sh):
            ratio = f32(tw / sw)
            xoff, yoff = 0.0, f32(f32(th - f32(ratio * sh)) * 0.5)
        else:
            ratio = f32(th / sh)
            xoff, yoff = f32(f32(tw - f32(ratio * sw)) * 0.5), 0.0
        self._log(DEBUG, "scale_fit", xoff, yoff, ratio, *src, *target)
        offsets = (xoff, yoff, xoff, yoff)
        if reverse:
            moved = [round_int(f32(f32(f32(float(v)) - o) / ratio)) for v, o in zip(rect, offsets)]
            out = self.valid(moved, *src)
        else:
            moved = [round_int(f32(o + f32(f32(float(v)) * ratio))) for v, o in zip(rect, offsets)]
            out = self.valid(moved, *target)
        self._log(DEBUG, "scale_after", *out)
        return out

    # --- crop chain ----------------------------------------------------------------------

    def crop(self, rect, src, dst, region, base, into, shift):
        if rect == [0, 0, 0, 0]:
            return rect
        self._log(DEBUG, "crop_origin", *rect)
        cx, cy, cw, ch = region
        if (src[0] < 1 or src[1] < 1 or cw < 1 or ch < 1 or dst[0] < 1 or dst[1] < 1
                or base[0] < 1 or base[1] < 1 or rect[2] < 1 or rect[3] < 1):
            self._log(ERROR, "crop_error")
            return rect
        sx, sy = shift
        self._log(DEBUG, "crop_params", *src, *dst, *region, *base, sx, sy)
        crop_size = [cw, ch]
        origins, shifts = (cx, cy, cx, cy), (sx, sy, sx, sy)
        if into:
            if list(base) != list(src):
                rect = self.scale(rect, src, base, False)
                self._log(DEBUG, "into_first", *src, *base, *rect)
            rect = [round_int(f32(f32(float(wrap(v - o))) - s))
                    for v, o, s in zip(rect, origins, shifts)]
            if crop_size != list(dst):
                rect = self.scale(rect, crop_size, dst, False)
                self._log(DEBUG, "into_last", *crop_size, *dst, *rect)
        else:
            if crop_size != list(src):
                rect = self.scale(rect, src, crop_size, False)
                self._log(DEBUG, "out_first", *src, *crop_size, *rect)
            rect = [round_int(f32(s + f32(float(wrap(v + o)))))
                    for v, o, s in zip(rect, origins, shifts)]
            if list(base) != list(dst):
                rect = self.scale(rect, base, dst, False)
                self._log(DEBUG, "out_last", *base, *dst, *rect)
        out = self.valid(rect, *dst)
        self._log(DEBUG, "crop_after", *out)
        return out
