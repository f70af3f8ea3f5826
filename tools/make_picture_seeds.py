#!/usr/bin/python3
"""Writes the seed inputs of fuzz/pictures_fuzzer.cpp into fuzz/corpus/pictures/.

Input layout (see the fuzz target): flags, scale choice, record count, records, region count,
regions. A coordinate is a marker byte below 247 followed by a big-endian int16 in 1/256 point,
or one of the special marker bytes 247 (900.5) and 248 (NaN) to 254 (-20000).
"""
import os
import struct
import sys

NAN, INF, NEG_INF, HUGE, BEYOND_INT, INT_MAX, TOO_LARGE = range(248, 255)
LINE, CURVE = 1, 2  # segment kind + 1


def coord(v):
    if isinstance(v, str):
        return bytes([{"nan": NAN, "inf": INF, "-inf": NEG_INF, "huge": HUGE,
                       "beyond": BEYOND_INT, "intmax": INT_MAX, "large": TOO_LARGE}[v]])
    return bytes([0]) + struct.pack(">h", int(round(v * 256)))


def segment(kind, points, rgb=(0, 0, 0)):
    out = bytes([kind])
    for p in points:
        out += coord(p)
    return out + bytes(rgb)


def line(x0, y0, x1, y1, rgb=(0, 0, 0)):
    return segment(LINE, [x0, y0, x1, y1], rgb)


def curve(p0, c1, c2, p3, rgb=(0, 0, 0)):
    return segment(CURVE, [*p0, *c1, *c2, *p3], rgb)


def record(paint, source, rgb, width, sequence, segments, sets=()):
    """A record; a sequence of 128 or more marks it blended (its number is the rest modulo 16)."""
    out = bytes([paint + 1, source + 1, *rgb]) + coord(width) + bytes([sequence, len(segments)])
    out += b"".join(segments)
    out += bytes([len(sets)])
    for s in sets:
        out += bytes([len(s)] + [n + 2 for n in s])
    return out


def region(x0, y0, w, h, sequence):
    return struct.pack(">hhhh", x0, y0, w, h) + bytes([sequence])


def page(flags, scale, records, regions=()):
    return (bytes([flags, scale, len(records)]) + b"".join(records) + bytes([len(regions)])
            + b"".join(regions))


def rect(x0, y0, x1, y1, rgb=(0, 0, 0)):
    pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return [line(*pts[k], *pts[(k + 1) % 4], rgb) for k in range(4)]


SEEDS = {
    "strokes_and_curve": page(0, 0, [
        record(0, 0, (0, 0, 255), 3, 1, [line(20, 20, 80, 80), curve((80, 80), (80, 100), (20, 100), (20, 80))]),
        record(0, 0, (9, 9, 9), 1, 2, [line(5, 5, 50, 5), line(50, 5, 50, 40)]),
    ]),
    "touching_curves": page(0, 0, [
        record(0, 0, (0, 0, 0), 0, 1, [curve((10, 30), (10, 10), (30, 10), (30, 30))]),
        record(0, 0, (0, 0, 0), 1, 2, [curve((32, 30), (32, 10), (52, 10), (52, 30))]),
        record(0, 0, (0, 0, 0), 1, 3, [curve((54, 30), (54, 10), (74, 10), (74, 30))]),
    ]),
    "shading_sets": page(0, 0, [
        record(3, 1, (0, 0, 0), 1, 4, rect(0, 0, 100, 10, (200, 0, 0)) + rect(0, 10, 100, 20, (0, 200, 0)),
               [[1, 2, 3, 4, 99], [5, 6, 7, 8], [], [-1, 0]]),
        record(0, 0, (0, 0, 0), 1, 5, [curve((101, 0), (101, 20), (120, 20), (120, 0))]),
    ]),
    "fills": page(0, 2, [
        record(2, 0, (0, 255, 0), 1, 6, [line(10, 10, 70, 10), line(70, 10, 40, 50), line(40, 50, 10, 10)]),
        record(2, 0, (255, 0, 0), 1, 7, rect(10, 20, 13, 23)),
        record(4, 0, (1, 2, 3), 1, 8, rect(0, 0, 2, 50)),
    ]),
    "regions": page(0, 0, [], [region(10, 20, 30, 30, 3), region(80, 100, 30, 30, 1), region(-5, -5, 4, 4, 2)]),
    "busy_paths": page(1, 0, [record(0, 0, (0, 0, 0), 1, 0, [line(1, 1, 5, 1)])], [region(0, 0, 10, 10, 5)]),
    "busy_regions_spreadsheet": page(2 | 4, 1, [record(2, 0, (0, 0, 0), 1, 1, rect(3, 3, 9, 9))], [region(1, 1, 8, 8, 4)]),
    # Blended paintings (sequence byte + 128) take the page's pixels: a fill, a filled curve, a
    # stroke, a shading, one reaching off the page and one far beyond it.
    "blended": page(0, 0, [
        record(2, 0, (255, 0, 255), 1, 128 + 1, rect(10, 10, 40, 30)),
        record(2, 0, (0, 255, 255), 1, 128 + 2, [line(50, 10, 70, 10), curve((70, 10), (70, 40), (50, 40), (50, 10))]),
        record(0, 0, (0, 0, 255), 3, 128 + 3, [line(5, 60, 55, 60)]),
        record(3, 1, (0, 0, 0), 1, 128 + 4, rect(0, 70, 40, 75, (200, 0, 0)) + rect(0, 75, 40, 80, (0, 200, 0)),
               [[1, 2, 3, 4], [5, 6, 7, 8]]),
        record(2, 0, (9, 9, 9), 1, 128 + 5, rect(50, 70, 90, 120)),
        record(2, 0, (9, 9, 9), 1, 128 + 6, [line(-120, -120, 60, -120), curve((60, -120), (60, 60), (-120, 60), (-120, -120))]),
    ]),
    "non_finite": page(0, 4, [
        record(0, 0, (0, 0, 0), "nan", 1, [line("nan", 1, 5, 5), curve((1, 1), ("inf", 2), (3, 3), (4, 4))]),
        record(0, 0, (0, 0, 0), 1, 2, [curve((1, 1), (2, 2), ("huge", 3), (4, 4))]),
        record(2, 0, (0, 0, 0), 1, 3, [line("beyond", 0, 5, 5)]),
        record(0, 0, (0, 0, 0), 1, 4, [curve(("intmax", 0), (0, 0), (0, 0), (0, 0))]),
        record(0, -1, (0, 0, 0), 1, 5, [curve(("large", 0), (0, 0), (0, 0), (0, 0))]),
    ]),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "pictures")
    os.makedirs(root, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
