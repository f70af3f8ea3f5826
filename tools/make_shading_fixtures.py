#!/usr/bin/env python3
"""Writes the shading fixtures: pages of many small shadings and of one large one, per type.

    tools/make_shading_fixtures.py [folder]   (default tests/data/shadings)

For each of the function-based (a smooth calculator function), axial, radial, triangle mesh and
Coons patch types: "many_<type>.pdf", a page holding a 40 x 40 grid of 12-point shadings (the
way a heat map or a grid of gradient tiles is drawn), and "large_<type>.pdf", the same shading
once over 560 points. Each shading is painted with "sh" inside a square clip of its size.
"""
import os
import struct
import sys
import zlib

TYPES = ("function", "axial", "radial", "triangles", "patches")
CELL = 12.0   # side of a small shading, points
STEP = 14.0   # grid pitch
GRID = 40     # shadings per row and column
ORIGIN = (26.0, 116.0)
LARGE = 560.0

# Red to blue, for the axial and radial shadings.
RED_TO_BLUE = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"


def stream(dictionary, data):
    packed = zlib.compress(data, 9)
    return b"<< " + dictionary.encode() + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(
        packed) + packed + b"\nendstream"


def mesh_triangles():
    # Two triangles over the unit cell (the Decode maps 0..65535 to 0..12), each vertex its own
    # colour: flag, x, y, r, g, b.
    def v(x, y, r, g, b):
        return struct.pack(">BHHBBB", 0, int(x * 65535), int(y * 65535), r, g, b)
    data = (v(0, 0, 255, 0, 0) + v(1, 0, 0, 255, 0) + v(0, 1, 0, 0, 255) +
            v(1, 0, 0, 255, 0) + v(1, 1, 255, 255, 0) + v(0, 1, 0, 0, 255))
    return stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 12 0 12 0 1 0 1 0 1]", data)


def mesh_patch():
    # One Coons patch over the cell, its sides bowed a little: flag, 12 points, 4 colours.
    pts = [(0, 0), (0, 0.33), (0.05, 0.67), (0, 1), (0.33, 1), (0.67, 0.95), (1, 1),
           (1, 0.67), (0.95, 0.33), (1, 0), (0.67, 0), (0.33, 0.05)]
    data = struct.pack(">B", 0)
    for x, y in pts:
        data += struct.pack(">HH", int(x * 65535), int(y * 65535))
    for r, g, b in ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)):
        data += struct.pack(">BBB", r, g, b)
    return stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 12 0 12 0 1 0 1 0 1]", data)


def shading_object(kind):
    """The shading (over 0..12 in both directions) and any object it refers to (object 6)."""
    if kind == "function":
        # r = x, g = y, b = x * y over the unit square.
        calc = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", b"{ 2 copy mul }")
        return (b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                b"/Matrix [12 0 0 12 0 0] /Function 6 0 R >>", [calc])
    if kind == "axial":
        return (("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 12 0] /Function %s "
                 "/Extend [true true] >>" % RED_TO_BLUE).encode(), [])
    if kind == "radial":
        return (("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [6 6 0 6 6 8.5] /Function %s "
                 "/Extend [true true] >>" % RED_TO_BLUE).encode(), [])
    if kind == "triangles":
        return mesh_triangles(), []
    return mesh_patch(), []


def content(large):
    paint = "0 0 12 12 re W n /Sh0 sh"
    if large:
        s = LARGE / CELL
        return "q %g 0 0 %g %g %g cm %s Q\n" % (s, s, ORIGIN[0], ORIGIN[1], paint)
    lines = []
    for row in range(GRID):
        for column in range(GRID):
            lines.append("q 1 0 0 1 %g %g cm %s Q" % (ORIGIN[0] + column * STEP,
                                                     ORIGIN[1] + row * STEP, paint))
    return "\n".join(lines) + "\n"


def write(path, kind, large):
    shading, extra = shading_object(kind)
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Shading << /Sh0 5 0 R >> >> >>",
        stream("", content(large).encode()),
        shading,
    ] + extra
    data = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1,
                                                                               xref)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "shadings")
    os.makedirs(folder, exist_ok=True)
    for kind in TYPES:
        write(os.path.join(folder, "many_%s.pdf" % kind), kind, False)
        write(os.path.join(folder, "large_%s.pdf" % kind), kind, True)


if __name__ == "__main__":
    main()
