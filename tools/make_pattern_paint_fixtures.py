#!/usr/bin/python3
"""Writes the fixtures of patterns used as stroke colour and as text colour.

    tools/make_pattern_paint_fixtures.py [folder]   (default tests/data/pattern_paint)

Hand-written pages of 400 x 300 points:
- "strokes.pdf": the same paths stroked with a pattern ("/Pattern CS /Pn SCN ... S"), one
  pattern per page: 1 an axial shading pattern, 2 a radial one (its own matrix), 3 a coloured
  tiling pattern of two-coloured stripes, 4 an uncoloured tiling pattern of squares painted in
  the colour given with it ("/CsP CS 0.1 0.5 0.2 /P3 SCN", CsP [/Pattern /DeviceRGB]). The
  paths: a zigzag 10 wide (miter joins), a curve 8 wide (round caps and joins), a rectangle
  "re" 6 wide, a dashed line 12 wide, a line 1 wide, a hairline (width 0), and a box filled
  gray and stroked with the pattern ("B").
- "text.pdf": Helvetica-Bold (not embedded) painted with patterns: page 1 an axial shading
  pattern as fill (render mode 0), as stroke (mode 1), as fill under a black stroke and as
  stroke over a yellow fill (mode 2); page 2 tiling patterns: the stripes as fill, the squares
  (uncoloured, in red) as fill, the stripes as stroke; page 3 the clipping modes: mode 4 (fill
  with the axial pattern, then clip), mode 5 (stroke with it, then clip) and mode 6 (both),
  each clipping a blue band painted after "ET", and mode 7 (clip only) clipping the radial
  pattern shading painted with "sh".

Made with the writers that put such paints in files, when they are installed:
- "cairo_gradients.pdf" (python3-cairo): an SVG-like drawing through cairo: a zigzag stroked
  with a linear gradient, a circle stroked with a radial one, a dashed curve stroked with a
  repeated image (a tiling pattern), a word filled with the linear gradient.
- "chromium_svg.pdf" (headless Chromium's print of an SVG page): a polyline with a linear
  gradient stroke, a circle with a radial gradient stroke, a curve stroked with an SVG pattern
  of stripes, a word filled with the linear gradient.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from make_shading_fixtures import stream, write_objects

PAGE = (400, 300)
TIMEOUT = 120

RED_TO_BLUE = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
YELLOW_TO_GREEN = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.85 0] /C1 [0 0.5 0.1] /N 1 >>"

# The paths of every page of strokes.pdf, after the stroke colour is set.
PATHS = """
10 w 0 J 0 j 20 265 m 100 215 l 180 265 l 260 215 l 380 265 l S
8 w 1 J 1 j 30 130 m 60 190 120 190 160 140 c 200 90 260 90 300 150 c S
6 w 2 J 0 j 40 25 120 40 re S
12 w 1 J [20 10] 0 d 200 70 m 370 70 l S [] 0 d
1 w 0 J 200 45 m 370 45 l S
0 w 200 25 m 370 25 l S
4 w 0.8 g 320 130 m 380 130 l 380 170 l 320 170 l h B
"""

# Tiling cells: stripes of orange and purple (coloured), a square at two corners (uncoloured).
STRIPES = b"1 0.55 0 rg 0 0 5 10 re f 0.5 0 0.6 rg 5 0 5 10 re f"
SQUARES = b"0 0 5 5 re f 5 5 5 5 re f"


def write_pages(path, resources, contents):
    """A document of 400 x 300 pages sharing `resources` (objects numbered from 3 + 2 pages,
    given as (name, object) pairs per kind), one page per content stream."""
    n = len(contents)
    first_resource = 3 + 2 * n
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>"
            % (b" ".join(b"%d 0 R" % (3 + i) for i in range(n)), n)]
    entries = {}
    extra = []
    for kind, pairs in resources.items():
        refs = []
        for name, obj in pairs:
            refs.append("/%s %d 0 R" % (name, first_resource + len(extra)))
            extra.append(obj)
        entries[kind] = " ".join(refs)
    dictionary = " ".join("/%s << %s >>" % (kind, refs) for kind, refs in entries.items())
    for i in range(n):
        objs.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                     "/Resources << %s >> >>" % (PAGE[0], PAGE[1], 3 + n + i, dictionary))
                    .encode())
    for content in contents:
        objs.append(stream("", content.encode()))
    write_objects(path, objs + extra)


def patterns():
    axial = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 380 0] /Function %s "
             "/Extend [true true] >>" % RED_TO_BLUE)
    radial = ("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 1] /Function %s "
              "/Extend [true true] >>" % YELLOW_TO_GREEN)
    tiling = "/PatternType 1 /PaintType %d /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 " \
             "/Resources << >>"
    return [
        ("P0", ("<< /PatternType 2 /Shading %s >>" % axial).encode()),
        # The radial shading of a unit circle, scaled to 160 points around the page's middle.
        ("P1", ("<< /PatternType 2 /Matrix [160 0 0 160 200 150] /Shading %s >>" % radial)
         .encode()),
        ("P2", stream(tiling % 1, STRIPES)),
        ("P3", stream(tiling % 2 + " /Matrix [0.8 0.6 -0.6 0.8 0 0]", SQUARES)),
    ]


def write_strokes(path):
    pages = ["/Pattern CS /P0 SCN" + PATHS, "/Pattern CS /P1 SCN" + PATHS,
             "/Pattern CS /P2 SCN" + PATHS, "/CsP CS 0.1 0.5 0.2 /P3 SCN" + PATHS]
    write_pages(path, {"Pattern": patterns(),
                       "ColorSpace": [("CsP", b"[/Pattern /DeviceRGB]")]}, pages)


def write_text(path):
    font = ("F1", b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                  b"/Encoding /WinAnsiEncoding >>")
    shading = ("Sh0", b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 150 0 200 150 "
                      b"220] /Function " + YELLOW_TO_GREEN.encode() + b" /Extend [true true] >>")
    pages = [
        # Page 1: an axial shading pattern as fill, as stroke, and in mode 2 with either side.
        "BT /F1 44 Tf 20 240 Td /Pattern cs /P0 scn (Fill mode 0) Tj ET\n"
        "BT /F1 44 Tf 20 175 Td 1 Tr 2 w /Pattern CS /P0 SCN (Stroke mode 1) Tj ET\n"
        "BT /F1 44 Tf 20 110 Td 2 Tr 1.5 w /Pattern cs /P0 scn 0 G (Fill under 2) Tj ET\n"
        "BT /F1 44 Tf 20 45 Td 2 Tr 3 w 1 0.9 0.2 rg /Pattern CS /P0 SCN (Stroke over 2) Tj ET\n",
        # Page 2: tiling patterns, coloured and uncoloured, as fill and as stroke.
        "BT /F1 54 Tf 20 220 Td /Pattern cs /P2 scn (Stripes fill) Tj ET\n"
        "BT /F1 54 Tf 20 140 Td /CsP cs 0.8 0.1 0.1 /P3 scn (Squares fill) Tj ET\n"
        "BT /F1 54 Tf 20 60 Td 1 Tr 4 w /Pattern CS /P2 SCN (Stripes line) Tj ET\n",
        # Page 3: the clipping modes, each clipping what follows its text object.
        "q BT /F1 48 Tf 20 240 Td 4 Tr /Pattern cs /P0 scn (Clip four) Tj ET "
        "0 0 1 rg 0 250 400 8 re f Q\n"
        "q BT /F1 48 Tf 20 175 Td 5 Tr 3 w /Pattern CS /P0 SCN (Clip five) Tj ET "
        "0 0 1 rg 0 185 400 8 re f Q\n"
        "q BT /F1 48 Tf 20 110 Td 6 Tr 2 w /Pattern cs /P2 scn /Pattern CS /P0 SCN (Clip six) Tj "
        "ET 0 0 1 rg 0 120 400 8 re f Q\n"
        "q BT /F1 48 Tf 20 45 Td 7 Tr /Pattern cs /P0 scn (Clip seven) Tj ET /Sh0 sh Q\n",
    ]
    write_pages(path, {"Pattern": patterns(), "Font": [font], "Shading": [shading],
                       "ColorSpace": [("CsP", b"[/Pattern /DeviceRGB]")]}, pages)


def write_cairo(path):
    import cairo
    surface = cairo.PDFSurface(path, *PAGE)
    ctx = cairo.Context(surface)
    linear = cairo.LinearGradient(20, 0, 380, 0)
    linear.add_color_stop_rgb(0, 1, 0, 0)
    linear.add_color_stop_rgb(1, 0, 0, 1)
    ctx.set_source(linear)
    ctx.set_line_width(10)
    ctx.move_to(20, 110)
    for i, x in enumerate(range(100, 381, 80)):
        ctx.line_to(x, 40 if i % 2 == 0 else 110)
    ctx.stroke()
    radial = cairo.RadialGradient(320, 190, 0, 320, 190, 50)
    radial.add_color_stop_rgb(0, 1, 0.85, 0)
    radial.add_color_stop_rgb(1, 0, 0.5, 0.1)
    ctx.set_source(radial)
    ctx.set_line_width(12)
    ctx.arc(320, 190, 40, 0, 6.283185307179586)
    ctx.stroke()
    cell = cairo.ImageSurface(cairo.FORMAT_RGB24, 10, 10)
    cell_ctx = cairo.Context(cell)
    cell_ctx.set_source_rgb(1, 0.55, 0)
    cell_ctx.rectangle(0, 0, 5, 10)
    cell_ctx.fill()
    cell_ctx.set_source_rgb(0.5, 0, 0.6)
    cell_ctx.rectangle(5, 0, 5, 10)
    cell_ctx.fill()
    tiles = cairo.SurfacePattern(cell)
    tiles.set_extend(cairo.EXTEND_REPEAT)
    ctx.set_source(tiles)
    ctx.set_line_width(14)
    ctx.set_dash([30, 12])
    ctx.move_to(20, 200)
    ctx.curve_to(80, 140, 160, 260, 240, 200)
    ctx.stroke()
    ctx.set_dash([])
    ctx.set_source(linear)
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(40)
    ctx.move_to(20, 280)
    ctx.show_text("Gradient")
    surface.finish()


SVG_PAGE = """<!DOCTYPE html><html><head><style>@page { size: 400px 300px; margin: 0 }
html, body { margin: 0; overflow: hidden } svg { display: block }</style></head><body>
<svg width="400" height="300" xmlns="http://www.w3.org/2000/svg"><defs>
<linearGradient id="g" x1="0" x2="1" y1="0" y2="0"><stop offset="0" stop-color="red"/>
<stop offset="1" stop-color="blue"/></linearGradient>
<radialGradient id="r"><stop offset="0" stop-color="#ffd900"/><stop offset="1"
 stop-color="#00801a"/></radialGradient>
<pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse"><rect width="5" height="10"
 fill="#ff8c00"/><rect x="5" width="5" height="10" fill="#800099"/></pattern></defs>
<polyline points="20,110 100,40 180,110 260,40 380,110" fill="none" stroke="url(#g)"
 stroke-width="10"/>
<circle cx="320" cy="190" r="40" fill="none" stroke="url(#r)" stroke-width="12"/>
<path d="M20 200 C 80 140, 160 260, 240 200" fill="none" stroke="url(#p)" stroke-width="14"/>
<text x="20" y="280" font-size="40" font-weight="bold" font-family="DejaVu Sans"
 fill="url(#g)">Gradient</text>
</svg></body></html>
"""


def write_chromium(path, program):
    with tempfile.TemporaryDirectory(prefix="pattern-paint-") as scratch:
        page = os.path.join(scratch, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(SVG_PAGE)
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu",
                        "--no-pdf-header-footer", "--user-data-dir=" + os.path.join(scratch, "u"),
                        "--print-to-pdf=" + path, "file://" + page],
                       check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "pattern_paint")
    os.makedirs(folder, exist_ok=True)
    write_strokes(os.path.join(folder, "strokes.pdf"))
    write_text(os.path.join(folder, "text.pdf"))
    try:
        write_cairo(os.path.join(folder, "cairo_gradients.pdf"))
    except ImportError:
        print("python3-cairo is not installed: cairo_gradients.pdf not made")
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if program:
        write_chromium(os.path.join(folder, "chromium_svg.pdf"), program)
    else:
        print("chromium is not installed: chromium_svg.pdf not made")


if __name__ == "__main__":
    main()
