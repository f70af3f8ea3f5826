#!/usr/bin/python3
"""Writes the fixtures of blended fills, small gradient cells, gradient cell fills and text
painted with gradients.

    tools/make_blend_gradient_fixtures.py [folder]   (default tests/data/blend_gradient)

Pages of 400 x 300 points (Chromium's: 300 x 225, its 400 x 300 CSS pixels):
- "gradient_cells.pdf" (hand-written): page 1 a grid of 8 x 6 cells of 20 x 14 points, a point
  apart, each filled ("re f") with an axial shading pattern of its own that runs from the
  cell's lower-left corner to its upper-right one, blue to orange; page 2 a table ruled with
  thin filled bars whose three header cells are filled with one axial shading pattern at an
  angle, light yellow to orange, with Helvetica text in every cell.
- "cairo_blend.pdf" (pycairo): page 1 fills in multiply and screen blending over coloured
  shapes (a magenta rectangle over a cyan one, a cyan disc over a yellow box, a magenta line
  3 points wide across it, an orange rectangle in screen over a dark blue one and over the
  paper); page 2 a heading filled with a linear gradient, light yellow to light cyan, on a dark
  page, with a line of light gray text under it.
- "chromium_blend.pdf" (headless Chromium's print): boxes with `mix-blend-mode: multiply` and
  `screen` over coloured boxes in one container (transparency groups painted in those modes).
- "chromium_table.pdf" (headless Chromium's print): a table with borders whose header cells have
  `background: linear-gradient(...)` (Chromium prints them as tiling patterns of an image).
- "chromium_tinted_table.pdf" (headless Chromium's print): the same table with header cells of
  `background: rgba(255, 0, 0, 0.3)` (fills at opacity 0.3).
- "rsvg_text.pdf" (rsvg-convert): SVG text filled with a linear and with a radial gradient on
  a dark page, and a line of light gray text.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from make_pattern_paint_fixtures import write_pages

TIMEOUT = 120

BLUE_TO_ORANGE = "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.3 0.9] /C1 [1 0.6 0.1] /N 1 >>"
YELLOW_TO_ORANGE = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.95 0.6] /C1 [1 0.5 0.1] /N 1 >>"

# The grid of gradient cells: origin of the lower-left cell, cell size and pitch, in points.
CELLS = {"x": 40, "y": 100, "w": 20, "h": 14, "columns": 8, "rows": 6, "dx": 21, "dy": 15}

# The table of page 2 of gradient_cells.pdf: column edges and row edges (PDF y, top first).
TABLE_X = [40, 140, 240, 340]
TABLE_Y = [260, 236, 212, 188]
TABLE_TEXT = [["Item", "Count", "Total"], ["Alder", "12", "480"], ["Birch", "7", "315"]]


def cell_boxes():
    """The grid's cells as (x, y, w, h), PDF coordinates, rows from the bottom."""
    c = CELLS
    return [(c["x"] + i * c["dx"], c["y"] + j * c["dy"], c["w"], c["h"])
            for j in range(c["rows"]) for i in range(c["columns"])]


def write_gradient_cells(path):
    patterns = []
    cells = []
    for n, (x, y, w, h) in enumerate(cell_boxes()):
        patterns.append(("C%d" % n, (
            "<< /PatternType 2 /Matrix [1 0 0 1 %g %g] /Shading << /ShadingType 2 "
            "/ColorSpace /DeviceRGB /Coords [0 0 %g %g] /Function %s /Extend [true true] >> >>"
            % (x, y, w, h, BLUE_TO_ORANGE)).encode()))
        cells.append("/Pattern cs /C%d scn %g %g %g %g re f" % (n, x, y, w, h))
    # One pattern over the header row, at an angle.
    left, right = TABLE_X[0], TABLE_X[-1]
    patterns.append(("H", (
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
        "/Coords [%g %g %g %g] /Function %s /Extend [true true] >> >>"
        % (left, TABLE_Y[1], right, TABLE_Y[0], YELLOW_TO_ORANGE)).encode()))
    table = []
    for i in range(len(TABLE_X) - 1):
        x, w = TABLE_X[i], TABLE_X[i + 1] - TABLE_X[i]
        table.append("/Pattern cs /H scn %g %g %g %g re f" % (x, TABLE_Y[1], w,
                                                               TABLE_Y[0] - TABLE_Y[1]))
    # The rulings: bars 0.75 points thick along every row and column edge.
    table.append("0 g")
    width, height = right - left, TABLE_Y[0] - TABLE_Y[-1]
    for y in TABLE_Y:
        table.append("%g %g %g 0.75 re f" % (left, y - 0.375, width))
    for x in TABLE_X:
        table.append("%g %g 0.75 %g re f" % (x - 0.375, TABLE_Y[-1], height))
    for r, row in enumerate(TABLE_TEXT):
        for i, word in enumerate(row):
            table.append("BT /F1 12 Tf %g %g Td (%s) Tj ET" % (TABLE_X[i] + 8, TABLE_Y[r + 1] + 8,
                                                                word))
    font = ("F1", b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                  b"/Encoding /WinAnsiEncoding >>")
    write_pages(path, {"Pattern": patterns, "Font": [font]},
                ["\n".join(cells) + "\n", "\n".join(table) + "\n"])


def write_cairo_blend(path):
    import cairo
    surface = cairo.PDFSurface(path, 400, 300)
    ctx = cairo.Context(surface)

    def fill(rgb, operator, shape):
        ctx.set_operator(operator)
        ctx.set_source_rgb(*rgb)
        shape()
        ctx.fill()
        ctx.set_operator(cairo.OPERATOR_OVER)

    multiply, screen, over = cairo.OPERATOR_MULTIPLY, cairo.OPERATOR_SCREEN, cairo.OPERATOR_OVER
    fill((0, 1, 1), over, lambda: ctx.rectangle(30, 30, 150, 90))
    fill((1, 0, 1), multiply, lambda: ctx.rectangle(100, 60, 150, 90))
    fill((1, 1, 0), over, lambda: ctx.rectangle(280, 30, 100, 120))
    fill((0, 1, 1), multiply, lambda: ctx.arc(330, 150, 40, 0, 6.283185307179586))
    ctx.set_operator(multiply)
    ctx.set_source_rgb(1, 0, 1)
    ctx.set_line_width(3)
    ctx.move_to(260, 90)
    ctx.line_to(395, 90)
    ctx.stroke()
    ctx.set_operator(over)
    fill((0, 0, 0.4), over, lambda: ctx.rectangle(30, 190, 110, 80))
    fill((1, 0.5, 0), screen, lambda: ctx.rectangle(90, 180, 200, 50))
    ctx.show_page()
    ctx.set_source_rgb(0.08, 0.1, 0.2)
    ctx.rectangle(0, 0, 400, 300)
    ctx.fill()
    gradient = cairo.LinearGradient(20, 0, 380, 0)
    gradient.add_color_stop_rgb(0, 1, 0.85, 0.2)
    gradient.add_color_stop_rgb(1, 0.3, 0.9, 1)
    ctx.set_source(gradient)
    ctx.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(40)
    ctx.move_to(20, 80)
    ctx.show_text("Bright heading")
    ctx.set_source_rgb(0.9, 0.9, 0.9)
    ctx.set_font_size(14)
    ctx.move_to(20, 130)
    ctx.show_text("Plain body text on the dark page.")
    surface.finish()


PAGE_STYLE = """@page { size: 400px 300px; margin: 0 }
html, body { margin: 0; overflow: hidden; font-family: "DejaVu Sans" }"""

BLEND_PAGE = """<!DOCTYPE html><html><head><style>%s
div { position: absolute }
.wrap { left: 20px; top: 20px; width: 360px; height: 260px }
.back { left: 10px; top: 0; width: 150px; height: 90px; background: #00ffff }
.mul { left: 80px; top: 30px; width: 150px; height: 90px; background: #ff00ff;
 mix-blend-mode: multiply }
.dark { left: 10px; top: 140px; width: 110px; height: 70px; background: #000066 }
.scr { left: 70px; top: 130px; width: 200px; height: 50px; background: #ff8000;
 mix-blend-mode: screen }
</style></head><body><div class="wrap"><div class="back"></div><div class="mul"></div>
<div class="dark"></div><div class="scr"></div></div></body></html>
""" % PAGE_STYLE

TABLE_PAGE = """<!DOCTYPE html><html><head><style>%s
html, body { font-size: 14px }
table { position: absolute; left: 30px; top: 30px; border-collapse: collapse }
td, th { border: 1px solid #000; padding: 4px 10px; text-align: left }
th { background: linear-gradient(135deg, #ffd27a, #ff9a3c); color: #000 }
</style></head><body>
<table><tr><th>Name</th><th>Region</th><th>Total</th></tr>
<tr><td>Alder</td><td>North</td><td>120</td></tr>
<tr><td>Birch</td><td>South</td><td>85</td></tr></table>
</body></html>
""" % PAGE_STYLE

# The same table with translucent header cells (a fill at opacity 0.3 over the paper).
TINTED_TABLE_PAGE = TABLE_PAGE.replace("linear-gradient(135deg, #ffd27a, #ff9a3c)",
                                       "rgba(255, 0, 0, 0.3)")

SVG_TEXT = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"
 viewBox="0 0 400 300"><defs>
<linearGradient id="g" x1="0" x2="1" y1="0" y2="0"><stop offset="0" stop-color="#ffd24a"/>
<stop offset="1" stop-color="#4ae0ff"/></linearGradient>
<radialGradient id="r" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#ff80c0"/>
<stop offset="1" stop-color="#80ff80"/></radialGradient></defs>
<rect width="400" height="300" fill="#101828"/>
<text x="20" y="80" font-family="DejaVu Sans" font-weight="bold" font-size="40"
 fill="url(#g)">Linear heading</text>
<text x="20" y="170" font-family="DejaVu Sans" font-weight="bold" font-size="40"
 fill="url(#r)">Radial caption</text>
<text x="20" y="240" font-family="DejaVu Sans" font-size="16" fill="#e0e0e0">Plain words stay
 light.</text>
</svg>
"""


def print_chromium(path, page, program):
    with tempfile.TemporaryDirectory(prefix="blend-gradient-") as scratch:
        source = os.path.join(scratch, "page.html")
        with open(source, "w", encoding="utf-8") as f:
            f.write(page)
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu",
                        "--no-pdf-header-footer", "--user-data-dir=" + os.path.join(scratch, "u"),
                        "--print-to-pdf=" + path, "file://" + source],
                       check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def write_rsvg(path, program):
    with tempfile.TemporaryDirectory(prefix="blend-gradient-") as scratch:
        source = os.path.join(scratch, "text.svg")
        with open(source, "w", encoding="utf-8") as f:
            f.write(SVG_TEXT)
        subprocess.run([program, "-f", "pdf", "-o", path, source], check=True, timeout=TIMEOUT)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "blend_gradient")
    os.makedirs(folder, exist_ok=True)
    write_gradient_cells(os.path.join(folder, "gradient_cells.pdf"))
    try:
        write_cairo_blend(os.path.join(folder, "cairo_blend.pdf"))
    except ImportError:
        print("python3-cairo is not installed: cairo_blend.pdf not made")
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium:
        print_chromium(os.path.join(folder, "chromium_blend.pdf"), BLEND_PAGE, chromium)
        print_chromium(os.path.join(folder, "chromium_table.pdf"), TABLE_PAGE, chromium)
        print_chromium(os.path.join(folder, "chromium_tinted_table.pdf"), TINTED_TABLE_PAGE,
                       chromium)
    else:
        print("chromium is not installed: chromium_blend.pdf, chromium_table.pdf and "
              "chromium_tinted_table.pdf not made")
    rsvg = shutil.which("rsvg-convert")
    if rsvg:
        write_rsvg(os.path.join(folder, "rsvg_text.pdf"), rsvg)
    else:
        print("rsvg-convert is not installed: rsvg_text.pdf not made")


if __name__ == "__main__":
    main()
