#!/usr/bin/env python3
"""Writes the shading fixtures: pages of many small shadings and of one large one, per type.

    tools/make_shading_fixtures.py [folder]   (default tests/data/shadings)

For each of the function-based (a smooth calculator function), axial, radial, triangle mesh and
Coons patch types: "many_<type>.pdf", a page holding a 40 x 40 grid of 12-point shadings (the
way a heat map or a grid of gradient tiles is drawn), and "large_<type>.pdf", the same shading
once over 560 points. Each shading is painted with "sh" inside a square clip of its size.

One page-sized shading painted into the same grid of 12-point squares (the way a chart fills
its bars with one gradient): "pattern_<type>.pdf" fills the squares ("re f") with a shading
pattern; "clip_radial.pdf" paints the radial one with "sh" in each square's clip ("q ... re W n
/Sh0 sh Q"); "form_radial.pdf" draws in each square a form of a 12-point box that paints it with
"sh". "scaled_radial.pdf" fills the page with a radial shading of many colour bands in a
pattern scaled 50 times, for page images at low resolutions.

A radial shading of 20 colour bands under a clip whose matrix turns, skews or mirrors it
("q <matrix> cm -100 -50 200 300 re W n /Sh0 sh Q"): "turned_clip_radial.pdf",
"skewed_clip_radial.pdf", "mirrored_clip_radial.pdf".

Colour functions that go back and forth (the way browsers print a repeating gradient and charts
their striped fills): "stitched_axial.pdf" and "stitched_radial.pdf" paint a stitching function
of 20 ramps, blue to orange and back; "stitched_steps.pdf" one of 20 flat pieces, blue and orange
in turn, axial and radial; "turning_functions.pdf" holds an axial shading of a
sampled function of 21 samples in zigzag, a radial one of a calculator wave, and two function-
based ones, a calculator's stripes and a sampled 2 x 2 checker of 6 x 6 samples.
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


def mesh(shading_type, width, height, data):
    """A mesh shading of RGB points over 0..width and 0..height (the Decode maps 0..65535
    there)."""
    return stream("/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 %g 0 %g 0 1 0 1 0 1]"
                  % (shading_type, width, height), data)


def vertex(x, y, r, g, b):
    """A triangle mesh vertex at (x, y) of the unit square: flag, x, y, r, g, b."""
    return struct.pack(">BHHBBB", 0, int(x * 65535), int(y * 65535), r, g, b)


def mesh_triangles():
    # Two triangles over the cell, each vertex its own colour.
    data = (vertex(0, 0, 255, 0, 0) + vertex(1, 0, 0, 255, 0) + vertex(0, 1, 0, 0, 255) +
            vertex(1, 0, 0, 255, 0) + vertex(1, 1, 255, 255, 0) + vertex(0, 1, 0, 0, 255))
    return mesh(4, CELL, CELL, data)


def mesh_patch(width, height):
    # One Coons patch over 0..width and 0..height, its sides bowed a little: flag, 12 points,
    # 4 colours.
    pts = [(0, 0), (0, 0.33), (0.05, 0.67), (0, 1), (0.33, 1), (0.67, 0.95), (1, 1),
           (1, 0.67), (0.95, 0.33), (1, 0), (0.67, 0), (0.33, 0.05)]
    data = struct.pack(">B", 0)
    for x, y in pts:
        data += struct.pack(">HH", int(x * 65535), int(y * 65535))
    for r, g, b in ((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)):
        data += struct.pack(">BBB", r, g, b)
    return mesh(6, width, height, data)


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
    return mesh_patch(CELL, CELL), []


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


def single_page(path, resources, body, objects):
    """A letter page of the resources and content given; `objects` are numbered from 5 on."""
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << " + resources + b" >> >>",
        stream("", body.encode()),
    ] + objects)


def write(path, kind, large):
    shading, extra = shading_object(kind)
    single_page(path, b"/Shading << /Sh0 5 0 R >>", content(large), [shading] + extra)


def page_shading_object(kind):
    """A shading over the whole 612 x 792 page and any object it refers to (object 6)."""
    if kind == "function":
        calc = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", b"{ 2 copy mul }")
        return (b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                b"/Matrix [612 0 0 792 0 0] /Function 6 0 R >>", [calc])
    if kind == "axial":
        return (("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Function %s "
                 "/Extend [true true] >>" % RED_TO_BLUE).encode(), [])
    if kind == "radial":
        return (("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 500] "
                 "/Function %s /Extend [true true] >>" % RED_TO_BLUE).encode(), [])
    if kind == "triangles":
        # Four triangles from the page's corners to its centre, each corner its own colour.
        corners = [(0, 0, (255, 0, 0)), (1, 0, (0, 255, 0)), (1, 1, (0, 0, 255)),
                   (0, 1, (255, 255, 0))]
        data = b""
        for i in range(4):
            (xa, ya, ca), (xb, yb, cb) = corners[i], corners[(i + 1) % 4]
            data += vertex(xa, ya, *ca) + vertex(xb, yb, *cb) + vertex(0.5, 0.5, 255, 255, 255)
        return mesh(4, 612, 792, data), []
    return mesh_patch(612, 792), []


def grid_squares(paint):
    """The grid of 12-point squares, each painted by `paint` % (x, y)."""
    lines = []
    for row in range(GRID):
        for column in range(GRID):
            lines.append(paint % (ORIGIN[0] + column * STEP, ORIGIN[1] + row * STEP))
    return "\n".join(lines) + "\n"


def write_page_shading(path, kind, how):
    """One page-sized shading painted into the grid: as a pattern ("pattern"), by "sh" in each
    square's clip ("clip") or by a form of a 12-point box ("form")."""
    shading, extra = page_shading_object(kind)
    if how == "pattern":
        resources = b"/Pattern << /P0 7 0 R >>"
        body = "/Pattern cs /P0 scn\n" + grid_squares("%g %g 12 12 re f")
        tail = [b"<< /PatternType 2 /Shading 5 0 R >>"]
    elif how == "clip":
        resources = b"/Shading << /Sh0 5 0 R >>"
        body = grid_squares("q %g %g 12 12 re W n /Sh0 sh Q")
        tail = []
    else:
        # The form is drawn at each square's corner and shows its 12 points of the shading
        # there; the shading is in the form's space, so each square shows the same part of it.
        resources = b"/XObject << /Fm0 7 0 R >>"
        body = grid_squares("q 1 0 0 1 %g %g cm /Fm0 Do Q")
        tail = [stream("/Type /XObject /Subtype /Form /BBox [0 0 12 12] "
                       "/Resources << /Shading << /Sh0 5 0 R >> >>", b"/Sh0 sh")]
    if not extra:
        extra = [b"null"]
    single_page(path, resources, body, [shading] + extra + tail)


def write_scaled_radial(path):
    """A radial shading of many colour bands in a pattern scaled 50 times, filling the page."""
    # Twelve bands between four colours, stitched: red, yellow, blue, white, and again.
    colours = ["1 0 0", "1 1 0", "0 0 1", "1 1 1"]
    function = stitching([(colours[i % 4], colours[(i + 1) % 4]) for i in range(12)])
    shading = ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [6.12 7.92 0 6.12 7.92 10] "
               "/Function %s /Extend [false true] >>" % function)
    single_page(path, b"/Pattern << /P0 5 0 R >>", "/Pattern cs /P0 scn 0 0 612 792 re f\n",
                [("<< /PatternType 2 /Matrix [50 0 0 50 0 0] /Shading %s >>" % shading).encode()])


# The clip matrices of the clipped radial shadings: turned by 30 degrees and stretched, skewed,
# and mirrored (turned the other way).
CLIP_MATRICES = (("turned", "0.866 0.5 -0.3 0.9 306 200"),
                 ("skewed", "1 0 0.7 1 250 300"),
                 ("mirrored", "-0.8 0.45 0.5 0.85 306 250"))

# Five colours the 20 bands of the clipped radial shading run through, each band from one to the
# next.
BAND_COLOURS = ["1 0 0", "1 0.8 0", "0 0.6 0.2", "0 0.3 1", "0.6 0 0.8"]

BLUE, ORANGE = "0.1 0.3 0.9", "1 0.6 0.1"


def stitching(colour_pairs):
    """A stitching function over [0 1] of evenly bounded exponential pieces, one per pair."""
    pieces = ["<< /FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >>" % pair
              for pair in colour_pairs]
    n = len(pieces)
    bounds = " ".join("%g" % ((i + 1) / float(n)) for i in range(n - 1))
    return ("<< /FunctionType 3 /Domain [0 1] /Functions [%s] /Bounds [%s] /Encode [%s] >>"
            % (" ".join(pieces), bounds, " ".join(["0 1"] * n)))


def write_clipped_radial(path, matrix):
    """A radial shading of 20 bands from (0, 100) out to 250 points, painted under a clip of
    -100 -50 200 300 in the space of `matrix`."""
    pairs = [(BAND_COLOURS[i % 5], BAND_COLOURS[(i + 1) % 5]) for i in range(20)]
    shading = ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 100 0 0 100 250] "
               "/Function %s /Extend [true true] >>" % stitching(pairs))
    single_page(path, b"/Shading << /Sh0 5 0 R >>",
                "q %s cm -100 -50 200 300 re W n /Sh0 sh Q\n" % matrix, [shading.encode()])


def write_stitched(path, kind):
    """A stitching function of 20 ramps, blue to orange and back in turn (10 stripes): an axial
    shading across 56 to 556 points, or a radial one from (250, 400) out to 280 points, over
    the page."""
    pairs = [(BLUE, ORANGE) if i % 2 == 0 else (ORANGE, BLUE) for i in range(20)]
    coords = "56 0 556 0" if kind == "axial" else "250 400 0 250 400 280"
    shading = ("<< /ShadingType %d /ColorSpace /DeviceRGB /Coords [%s] /Function %s "
               "/Extend [true true] >>" % (2 if kind == "axial" else 3, coords, stitching(pairs)))
    single_page(path, b"/Shading << /Sh0 5 0 R >>", "/Sh0 sh\n", [shading.encode()])


def write_stitched_steps(path):
    """A stitching function of 20 flat pieces, blue and orange in turn (hard stripes): an axial
    shading across 56 to 556 points in the upper part of the page, a radial one from (306, 200)
    out to 180 points in the lower half; 20 points apart, so that their pictures are drawn
    apart."""
    pairs = [(BLUE, BLUE) if i % 2 == 0 else (ORANGE, ORANGE) for i in range(20)]
    axial = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [56 0 556 0] /Function %s "
             "/Extend [true true] >>" % stitching(pairs))
    radial = ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 200 0 306 200 180] "
              "/Function %s /Extend [false true] >>" % stitching(pairs))
    single_page(path, b"/Shading << /Sh0 5 0 R /Sh1 6 0 R >>",
                "q 0 420 612 372 re W n /Sh0 sh Q\nq 0 0 612 400 re W n /Sh1 sh Q\n",
                [axial.encode(), radial.encode()])


def write_turning_functions(path):
    """Four shadings of functions that turn, each in a 250-point square of the page."""
    # A zigzag of 21 RGB samples, blue and orange in turn: 20 ramps.
    blue, orange = (26, 77, 230), (255, 153, 26)
    zigzag = b"".join(bytes(blue if i % 2 == 0 else orange) for i in range(21))
    sampled = stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [21] "
                     "/BitsPerSample 8", zigzag)
    # A wave of 8 periods along the radius.
    wave = stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                  b"{ 2880 mul sin 1 add 2 div dup 0.5 mul 1 index 1 exch sub }")
    # A sine of 6 periods across x times one period along y.
    stripes = stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                     b"{ 360 mul sin exch 2160 mul sin mul 1 add 2 div dup 0.8 mul 0.3 }")
    # A 6 x 6 table alternating 0 and 1 in both directions (a smooth checker).
    checker = bytes([255 * ((i + j) % 2) for j in range(6) for i in range(6)])
    table = stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [6 6] "
                   "/BitsPerSample 8", checker)
    objects = [
        b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 290 0] /Function 9 0 R "
        b"/Extend [true true] >>",
        b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [446 596 0 446 596 125] "
        b"/Function 10 0 R /Extend [false true] >>",
        b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
        b"/Matrix [250 0 0 250 40 80] /Function 11 0 R >>",
        b"<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] "
        b"/Matrix [250 0 0 250 322 80] /Function 12 0 R >>",
        sampled, wave, stripes, table,
    ]
    body = ("q 40 471 250 250 re W n /Sh0 sh Q\n"
            "q 321 471 250 250 re W n /Sh1 sh Q\n"
            "q 40 80 250 250 re W n /Sh2 sh Q\n"
            "q 322 80 250 250 re W n /Sh3 sh Q\n")
    single_page(path, b"/Shading << /Sh0 5 0 R /Sh1 6 0 R /Sh2 7 0 R /Sh3 8 0 R >>", body,
                objects)

def write_objects(path, objs):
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
        write_page_shading(os.path.join(folder, "pattern_%s.pdf" % kind), kind, "pattern")
    write_page_shading(os.path.join(folder, "clip_radial.pdf"), "radial", "clip")
    write_page_shading(os.path.join(folder, "form_radial.pdf"), "radial", "form")
    write_scaled_radial(os.path.join(folder, "scaled_radial.pdf"))
    for name, matrix in CLIP_MATRICES:
        write_clipped_radial(os.path.join(folder, "%s_clip_radial.pdf" % name), matrix)
    write_stitched(os.path.join(folder, "stitched_axial.pdf"), "axial")
    write_stitched(os.path.join(folder, "stitched_radial.pdf"), "radial")
    write_stitched_steps(os.path.join(folder, "stitched_steps.pdf"))
    write_turning_functions(os.path.join(folder, "turning_functions.pdf"))


if __name__ == "__main__":
    main()
