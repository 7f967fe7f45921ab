#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus (fuzz/corpus/<target>/): the documented cases of each
method, laid out as the targets read them (little-endian int32 and float32 fields), and
small streams for roicalc's reader (a mode byte, then the lines)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def i(*values):
    return struct.pack(f"<{len(values)}i", *values)


def f(*values):
    return struct.pack(f"<{len(values)}f", *values)


SEEDS = {
    "check": [i(2, -20, 10, 50, 60, 100, 100), i(3, -80, 10, 50, 60, 100, 100),
              i(2, -2147483648, 0, 2147483647, 10, 100, 100), i(-1, 10, 10, 100, 60, 100, 100)],
    "zoom": [i(2, 40, 40, 59, 59, 100, 100) + f(2.0), i(2, 50, 50, 54, 54, 100, 100) + f(1.3),
             i(3, 0, 0, 99, 99, 100, 100) + f(0.5), i(-1, 10, 10, 20, 20, 100, 100) + f(1e30),
             i(2, 10, 10, 20, 20, 0, 0) + f(float("nan"))],
    "scale": [i(2, 100, 100, 199, 199, 400, 300, 192, 108, 0),
              i(2, 48, 30, 96, 78, 400, 300, 192, 108, 1),
              i(3, 2, 10, 42, 40, 192, 108, 64, 48, 1), i(2, 1, 2, 30, 40, 0, 300, 200, 150, 0)],
    "crop": [i(2, 300, 200, 499, 399, 800, 600, 384, 216, 100, 75, 200, 150, 400, 300, 1)
             + f(0.0, 0.0),
             i(2, 150, 100, 249, 199, 400, 300, 200, 150, 100, 75, 200, 150, 400, 300, 1)
             + f(0.6, -0.5),
             i(-1, 96, 12, 288, 204, 384, 216, 800, 600, 100, 75, 200, 150, 400, 300, 0)
             + f(0.5, -0.25),
             i(2, -10, 5, 0, 20, 800, 600, 384, 216, 100, 75, 200, 150, 400, 300, 1)
             + f(0.0, 0.0)],
}


def stream(mode, text):
    """mode: bit 0 JSON Lines, bits 1-2 check, zoom, scale, crop, bit 3 a rejected scale."""
    return bytes([mode]) + (text.encode("utf-8", "surrogateescape") if isinstance(text, str)
                            else text)


SEEDS["stream"] = [
    stream(0, "0,0,99,99\n# skipped\n\n 5 , 5 , 50 , 50 # trailing\n1 2 3 4\n45,45,54,54"),
    stream(0, "1,2,3\n"), stream(0, "1,2,3,2147483648\n-2147483648,0,2147483647,10\n"),
    stream(2, "1,2,3,nan\n1.5,2,3,4\n"), stream(4, "100,100,199,199\n48 30 96 78\r\n"),
    stream(12, "1,2,30,40\n"), stream(6, "300,200,499,399\n-10,5,0,20\n"),
    stream(0, b"\xef\xbb\xbf1,2,3,4\n1,2,\x0b3,4\x00\n\xff\xfe\n"),
    stream(1, '{"left":40,"top":40,"right":59,"bottom":59}\n'
              '{"id":"face-7","left":1,"top":2,"right":3,"bottom":4,"score":0.90}\n'),
    stream(7, '{"left":-10,"top":5,"right":0,"bottom":20,"rejected":false}\n'
              '{"left":300,"top":200,"right":499,"bottom":399,"tags":["a",[1,2]],"n":null}\n'),
    stream(1, '{"left":1.5,"top":0,"right":9,"bottom":9}\n'),
    stream(1, '{"left":1,"left":2,"top":0,"right":9,"bottom":9}\n{"left":1}\n[1,2,3,4]\n'),
    stream(1, '{"left":' + "[" * 200 + "]" * 200 + ',"top":0,"right":9,"bottom":9}\n'),
    stream(1, b'\xef\xbb\xbf{"left":1,"top":2,"right":3,"bottom":4}\n# c\n'),
    stream(0, "7" * 2000 + "\n1,1,9,9\n"),
]

LINE = "12-21 06:53:20.123  4767  4790 D _K_PMXRoiCalculator: roiCalculator.cpp:{} {}() [PMXRoiCalculator]: {}\n"
ZOOM = "convertRectByZoomRatio"
SCALE = "convertRect2DstSizeByOnlyScale"
CROP = "convertRect2DstSizeByCrop"
SEEDS["replay"] = [
    (LINE.format(87, ZOOM, "origin rect:[40 40 59 59] imageSize 100 100, zoomratio 2.000000")
     + LINE.format(96, ZOOM, "afterZoom new rect:[30 30 70 70]")).encode(),
    (LINE.format(125, SCALE, "origin rect:[100 100 199 199]")
     + LINE.format(141, SCALE, "xoffset 0.000000, yoffeset -18.000000 ratio 0.480000 "
                              "srcSize[400, 300] targetSize[192 108]")
     + LINE.format(158, SCALE, "afterScale new rect:[48 30 96 78]")).encode(),
    (LINE.format(181, CROP, "origin rect:[150 100 249 199]")
     + LINE.format(192, CROP, "srcSize[400 300]==>dstSize[200 150] cropRegion=[100 75 200 150] "
                             "cropBaseSize-[400 300] shift=[0.600000 -0.500000]")
     + LINE.format(236, CROP, "afterCrop new rect:[49 26 148 125]")).encode(),
    (LINE.format(181, CROP, "origin rect:[-10 5 0 20]")
     + "12-21 06:53:20.123  4767  4790 E _K_PMXRoiCalculator: roiCalculator.cpp:187 "
       "convertRect2DstSizeByCrop() [PMXRoiCalculator]: param is inValid!!\n").encode(),
    b"--------- beginning of main\nD( 4767: 4790) roiCalculator.cpp:96 convertRectByZoomRatio() "
    b"[PMXRoiCalculator]: afterZoom new rect:[1 2 3 4]\r\n\x1b[38;5;75m[ 12-21 06:53:20.123  "
    b"4767: 4790 D/_K_PMXRoiCalculator ]\x1b[0m\nroiCalculator.cpp:87 convertRectByZoomRatio() "
    b"[PMXRoiCalculator]: origin rect:[1 2 3 4] imageSize 9 9, zoomratio -0.000000\n\n"
    b"D/_K_PMXRoiCalculator( 4767): x\n\xff\xfe\x00\n",
]

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for n, seed in enumerate(seeds):
        with open(os.path.join(folder, f"seed-{n}"), "wb") as out:
            out.write(seed)
