#!/usr/bin/python3
"""Writes the fixtures of stroked rulings, line parameters set by extended graphics states,
strokes in tiling cells and text filled with a shading.

    tools/make_stroke_fixtures.py [folder]   (default tests/data/strokes)

Tables ruled with stroked lines, as their producers write them:
- "latex_tabular.pdf" (pdfLaTeX): a 4 x 4 tabular "|l|r|r|r|" with an \\hline between every
  row; pdfTeX strokes each rule ("0.398 w 0 0 m 137.623 0 l S"), the vertical ones a piece per
  row. A line after it is underlined (a stroked underline, no table).
- "groff_tbl.pdf" (groff -t -ms -Tpdf): tbl's boxed 4 x 4 table, every rule a stroked line
  with round caps.
- "reportlab_grid.pdf" (reportlab): a 3 x 3 Table with the GRID style, each line stroked.
- "lone_rules.pdf" (hand-written): what must make no table: stroked underlines under words, a
  header rule and a footer rule, a frame of four stroked lines around a paragraph, a vertical
  rule beside a column and dashed, diagonal and curved strokes.
TABLES holds each table's cells as the page shows them.

Line parameters set through an extended graphics state:
- "chromium_borders.pdf" (headless Chromium's print of BORDERS_PAGE): Chromium sets every
  stroke's width, caps, joins and miter limit with "/LW", "/LC", "/LJ" and "/ML" in an ExtGState:
  a box with a 12-pixel border, a box with a 6-pixel rounded border, an SVG path 16 pixels wide
  with round caps and joins, a circle 8 wide, a dashed line 10 wide and a polyline 3 wide (CSS
  pixels of 0.75 points).
- "extgstate_font.pdf" (hand-written): "/GS1 gs" sets /Font [Times-Bold 20], /LW 4, /D [[12 6]
  0], /LJ 1 and /ML 4: a line of text shown in that font without "Tf" and two dashed strokes.

- "pixel_rules.pdf" (hand-written): rules of one device pixel at 72 dpi whose width comes from
  an ExtGState with /SA true: under "0.75 0 0 0.75 cm", "/LW 1.3333" strokes a horizontal rule
  on a whole point (y 90), one off it (y 60.3) and a vertical rule (x 140.5); without the cm,
  a state that also holds /SMask /None, /CA, /ca and /BM sets "/LW 1" for a horizontal (y 30)
  and a vertical 1-point rule (x 200.25). PIXEL_RULES lists them.
- "pixel_rule_sources.pdf" (hand-written): rules one device pixel wide at 72 dpi as Office
  producers write them, "1.33333337" (4/3 in single precision, a few millionths over a pixel)
  under "0.75 0 0 0.75 cm", the width from "w", from an ExtGState's /LW and from one with
  /LW and /SA true: for each, a horizontal rule whose middle lies on the middle of a pixel
  row, one on the boundary between two rows, and vertical rules likewise.
  SOURCE_RULES lists them.

Tiling cells that stroke, and text painted with a shading:
- "tiling_strokes.pdf" (hand-written): page 1 a band filled with a pattern whose cell strokes
  a dashed line without "w" (the default width 1 under the pattern matrix of 0.96, so 0.96
  points); page 2 the same pattern stroking a line 2 points wide and a rectangle.
- "shaded_text.pdf" (hand-written): text of 5, 6 and 8 points and of 14 and 28 points filled
  with an axial shading pattern (Helvetica, not embedded).

Needs pdflatex, groff, python3-reportlab and chromium; a fixture whose producer is missing is
not made. Without a folder, the hand-written fixtures, reportlab's grid and a page of
extended graphics states with extreme line widths, dash arrays, caps, joins and fonts
("strokes-extremes.pdf") also become seeds of the render fuzzer (fuzz/corpus/render/strokes-*).
"""
import os
import shutil
import subprocess
import sys
import tempfile

from make_shading_fixtures import stream, write_objects

TIMEOUT = 120

# The cells of each table, row by row, as the page shows them.
TABLES = {
    "latex_tabular": [["Region", "Q1", "Q2", "Q3"], ["North", "1200", "1350", "1420"],
                      ["South", "980", "1010", "995"], ["West", "770", "815", "860"]],
    "groff_tbl": [["Region", "Q1", "Q2", "Q3"], ["North", "1200", "1350", "1420"],
                  ["South", "980", "1010", "995"], ["West", "770", "815", "860"]],
    "reportlab_grid": [["Item", "Count", "Price"], ["Apples", "12", "3.40"],
                       ["Pears", "7", "2.15"]],
}

# pixel_rules.pdf: each rule as (direction, position across it, from, to) in points, y upward.
PIXEL_RULES = [("h", 90, 20, 100), ("h", 60.3, 20, 100), ("v", 140.5, 10, 110),
               ("h", 30, 20, 100), ("v", 200.25, 10, 110)]

# pixel_rule_sources.pdf: each rule as (width from, direction, position across it, from, to) in
# points, y upward, on a page SOURCE_RULES_HEIGHT points tall.
SOURCE_RULES = [("w", "h", 110.5, 20, 100), ("w", "h", 100, 20, 100),
                ("LW", "h", 85.5, 20, 100), ("LW", "h", 75, 20, 100),
                ("SA", "h", 60.5, 20, 100), ("SA", "h", 50, 20, 100),
                ("w", "v", 130.5, 10, 130), ("w", "v", 145, 10, 130),
                ("LW", "v", 160.5, 10, 130), ("LW", "v", 175, 10, 130),
                ("SA", "v", 190.5, 10, 130), ("SA", "v", 205, 10, 130)]
SOURCE_RULES_SIZE = (240, 140)

LATEX = r"""\documentclass{article}
\pagestyle{empty}
\pdfinfoomitdate=1
\pdftrailerid{}
\begin{document}
Quarterly figures of the three regions.

\begin{tabular}{|l|r|r|r|}
\hline
%s
\end{tabular}

\underline{An underlined line} of text after the table.
\end{document}
"""

GROFF = """.LP
Quarterly figures of the three regions.
.TS
box, tab(;);
l | r | r | r.
%s
.TE
.LP
Text after the table.
"""

BORDERS_PAGE = """<!DOCTYPE html><html><head><style>@page { size: 600px 500px; margin: 0 }
html, body { margin: 0; font-family: "DejaVu Sans"; font-size: 14px }
.box { position: absolute; left: 30px; top: 30px; width: 200px; height: 100px;
 border: 12px solid #1f4e9c }
.round { position: absolute; left: 320px; top: 30px; width: 200px; height: 100px;
 border: 6px solid #c0392b; border-radius: 20px }
svg { position: absolute; left: 30px; top: 200px }
</style></head><body>
<div class="box">Boxed</div><div class="round">Rounded</div>
<svg width="540" height="260" xmlns="http://www.w3.org/2000/svg">
<path d="M10 40 L120 200 L230 40" fill="none" stroke="#2e8b57" stroke-width="16"
 stroke-linecap="round" stroke-linejoin="round"/>
<circle cx="330" cy="110" r="70" fill="none" stroke="#8e44ad" stroke-width="8"/>
<line x1="430" y1="20" x2="430" y2="230" stroke="#d35400" stroke-width="10"
 stroke-dasharray="20 10"/>
<polyline points="460,230 500,30 530,230" fill="none" stroke="#000" stroke-width="3"
 stroke-linejoin="miter"/>
</svg></body></html>
"""


def run(argv, cwd=None, env=None):
    subprocess.run(argv, cwd=cwd, env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_latex(path):
    rows = "\n".join(" & ".join(row) + r" \\" + "\n\\hline" for row in TABLES["latex_tabular"])
    with tempfile.TemporaryDirectory(prefix="strokes-") as scratch:
        with open(os.path.join(scratch, "table.tex"), "w", encoding="utf-8") as f:
            f.write(LATEX % rows)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
        run(["pdflatex", "-interaction=nonstopmode", "table.tex"], cwd=scratch, env=env)
        shutil.copyfile(os.path.join(scratch, "table.pdf"), path)


def write_groff(path):
    rows = "\n_\n".join(";".join(row) for row in TABLES["groff_tbl"])
    with tempfile.TemporaryDirectory(prefix="strokes-") as scratch:
        source = os.path.join(scratch, "table.ms")
        with open(source, "w", encoding="utf-8") as f:
            f.write(GROFF % rows)
        with open(path, "wb") as out:
            subprocess.run(["groff", "-t", "-ms", "-Tpdf", source], stdout=out, check=True,
                           timeout=TIMEOUT, env=dict(os.environ, SOURCE_DATE_EPOCH="1704067200"))


def write_reportlab(path):
    from reportlab.lib import colors
    from reportlab.lib.styles import getSampleStyleSheet
    from reportlab.platypus import Paragraph, SimpleDocTemplate, Table, TableStyle
    doc = SimpleDocTemplate(path, pagesize=(400, 300), invariant=1, pageCompression=0)
    table = Table(TABLES["reportlab_grid"])
    table.setStyle(TableStyle([("GRID", (0, 0), (-1, -1), 0.5, colors.black)]))
    doc.build([Paragraph("A small grid.", getSampleStyleSheet()["Normal"]), table])


def single_page(path, size, resources, content, extra=()):
    """One page of `size` with `resources` (a dictionary's inside, objects numbered from 5)."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R "
             "/Resources << %s >> >>" % (size[0], size[1], resources)).encode(),
            stream("", content.encode())]
    write_objects(path, objs + [o if isinstance(o, bytes) else o.encode() for o in extra])


def pages(path, size, resources, contents, extra=()):
    """Pages of `size` sharing `resources` (objects numbered from 3 + 2 pages)."""
    n = len(contents)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            ("<< /Type /Pages /Kids [%s] /Count %d >>"
             % (" ".join("%d 0 R" % (3 + i) for i in range(n)), n)).encode()]
    for i in range(n):
        objs.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                     "/Resources << %s >> >>" % (size[0], size[1], 3 + n + i, resources))
                    .encode())
    objs += [stream("", c.encode()) for c in contents]
    write_objects(path, objs + [o if isinstance(o, bytes) else o.encode() for o in extra])


HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def write_lone_rules(path):
    content = """BT /F1 11 Tf 72 700 Td (Words with an underline drawn as a stroke.) Tj ET
0.6 w 72 697 m 180 697 l S 200 697 m 260 697 l S
1 w 72 660 m 540 660 l S
BT /F1 11 Tf 90 600 Td (A paragraph framed by four stroked lines.) Tj ET
BT /F1 11 Tf 90 585 Td (Its frame has no rule inside.) Tj ET
0.5 w 80 570 m 400 570 l S 80 620 m 400 620 l S 80 570 m 80 620 l S 400 570 m 400 620 l S
0.8 w 60 300 m 60 520 l S
BT /F1 11 Tf 72 500 Td (Beside a vertical rule.) Tj ET
[3 2] 0 d 72 260 m 540 260 l S [] 0 d
72 200 m 300 240 l S
72 150 m 150 180 250 120 330 150 c S
1 w 72 72 m 540 72 l S
"""
    single_page(path, (612, 792), "/Font << /F1 5 0 R >>", content, [HELVETICA])


def write_chromium(path, program):
    with tempfile.TemporaryDirectory(prefix="strokes-") as scratch:
        page = os.path.join(scratch, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(BORDERS_PAGE)
        run([program, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-pdf-header-footer",
             "--user-data-dir=" + os.path.join(scratch, "u"), "--print-to-pdf=" + path,
             "file://" + page])


def write_extgstate_font(path):
    content = """BT /F1 12 Tf 72 250 Td (Plain Helvetica at twelve points.) Tj ET
/GS1 gs
BT 72 200 Td (Times Bold from the state) Tj ET
0 0 1 RG 72 150 m 520 150 l S
72 120 m 520 120 l 520 60 l S
"""
    single_page(path, (600, 300), "/Font << /F1 5 0 R >> /ExtGState << /GS1 6 0 R >>", content,
                [HELVETICA,
                 "<< /Type /ExtGState /Font [7 0 R 20] /LW 4 /D [[12 6] 0] /LC 0 /LJ 1 "
                 "/ML 4 >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold "
                 "/Encoding /WinAnsiEncoding >>"])


def write_pixel_rules(path):
    def rule(direction, at, start, end, scale):
        p = [(start, at), (end, at)] if direction == "h" else [(at, start), (at, end)]
        return "%.4f %.4f m %.4f %.4f l S\n" % tuple(v / scale for xy in p for v in xy)
    scaled = "".join(rule(*r, 0.75) for r in PIXEL_RULES[:3])
    plain = "".join(rule(*r, 1) for r in PIXEL_RULES[3:])
    content = "q 0.75 0 0 0.75 0 0 cm /GS1 gs\n%sQ\nq /GS2 gs\n%sQ\n" % (scaled, plain)
    single_page(path, (240, 120), "/ExtGState << /GS1 5 0 R /GS2 6 0 R >>", content,
                ["<< /Type /ExtGState /LW 1.3333 /SA true >>",
                 "<< /Type /ExtGState /LW 1 /SA true /SMask /None /CA 1 /ca 1 /BM /Normal >>"])


def write_pixel_rule_sources(path):
    setters = {"w": "1.33333337 w", "LW": "/GS1 gs", "SA": "/GS2 gs"}
    content = ""
    for source, direction, at, start, end in SOURCE_RULES:
        p = [(start, at), (end, at)] if direction == "h" else [(at, start), (at, end)]
        content += ("q 0.75 0 0 0.75 0 0 cm 0.5 G %s %.4f %.4f m %.4f %.4f l S Q\n"
                    % ((setters[source],) + tuple(v / 0.75 for xy in p for v in xy)))
    single_page(path, SOURCE_RULES_SIZE, "/ExtGState << /GS1 5 0 R /GS2 6 0 R >>", content,
                ["<< /Type /ExtGState /LW 1.33333337 >>",
                 "<< /Type /ExtGState /LW 1.33333337 /SA true >>"])


def write_tiling_strokes(path):
    # Cells of 8 x 4 units under a matrix of 0.96: each strokes its middle, dashed, without "w".
    dashes = "0 0 1 RG [2 2] 0 d 0 2 m 8 2 l S"
    cell = ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 4] /XStep 8 /YStep 4 "
            "/Matrix [0.96 0 0 0.96 0 0] /Resources << >>")
    contents = ["/Pattern cs /P1 scn 20 20 160 20 re f\n",
                "/Pattern CS /P1 SCN 2 w 20 60 m 180 60 l S 20 100 160 60 re S\n"]
    pages(path, (200, 200), "/Pattern << /P1 7 0 R >>", contents,
          [stream(cell, dashes.encode())])


def write_shaded_text(path):
    lines = []
    y = 280
    for size in (5, 5, 5, 6, 8):
        lines.append("BT /F1 %d Tf 20 %d Td /Pattern cs /P0 scn (Small text filled with an axial "
                     "shading, %d points.) Tj ET" % (size, y, size))
        y -= size + 4
    lines.append("BT /F1 28 Tf 20 150 Td /Pattern cs /P0 scn (Large shaded words) Tj ET")
    lines.append("BT /F1 14 Tf 20 100 Td /Pattern cs /P0 scn (Fourteen points across the page) "
                 "Tj ET")
    shading = ("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords "
               "[20 0 380 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.8 0 0] "
               "/C1 [0 0 0.8] /N 1 >> /Extend [true true] >> >>")
    single_page(path, (400, 300), "/Font << /F1 5 0 R >> /Pattern << /P0 6 0 R >>",
                "\n".join(lines) + "\n", [HELVETICA, shading])


def write_extremes(path):
    tiny = " ".join(["0.0001"] * 5000)
    content = """/G1 gs 10 10 m 190 10 l S 10 20 m 10 190 l 190 190 l S
/G2 gs 10 30 m 190 30 l S 10 40 m 190 190 l S
/G3 gs 10 50 m 190 50 l S
/G4 gs 10 60 m 190 60 l 190 60 l S BT /F1 12 Tf 10 100 Td (x) Tj ET
/G5 gs 0 0 m 1e30 0 l S
/G6 gs BT 10 150 Td (y) Tj ET
"""
    states = ("/G1 << /LW 1e30 /ML 1e30 /LJ 0 >> /G2 << /LW -5 /D [[%s] 1e20] >> "
              "/G3 << /LW 1e-30 /D [[0 0] 0] /LC 7 /LJ -3 >> /G4 << /Font [4 0 R 1e30] >> "
              "/G5 << /LW 0.5 /D [[0.0001 0.0001] 0] >> /G6 << /Font [5 0 R -2] /D 3 >>" % tiny)
    single_page(path, (200, 200), "/Font << /F1 5 0 R >> /ExtGState << %s >>" % states, content,
                [HELVETICA])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "strokes")
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name + ".pdf")
    write_lone_rules(out("lone_rules"))
    write_extgstate_font(out("extgstate_font"))
    write_pixel_rules(out("pixel_rules"))
    write_pixel_rule_sources(out("pixel_rule_sources"))
    write_tiling_strokes(out("tiling_strokes"))
    write_shaded_text(out("shaded_text"))
    for name, program, writer in (("latex_tabular", "pdflatex", write_latex),
                                  ("groff_tbl", "groff", write_groff)):
        if shutil.which(program):
            writer(out(name))
        else:
            print("%s is not installed: %s.pdf not made" % (program, name))
    try:
        write_reportlab(out("reportlab_grid"))
    except ImportError:
        print("python3-reportlab is not installed: reportlab_grid.pdf not made")
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if program:
        write_chromium(out("chromium_borders"), program)
    else:
        print("chromium is not installed: chromium_borders.pdf not made")

    if len(sys.argv) <= 1:
        seeds = os.path.join(here, "..", "fuzz", "corpus", "render")
        write_extremes(os.path.join(seeds, "strokes-extremes.pdf"))
        for name in ("extgstate_font", "pixel_rules", "pixel_rule_sources", "tiling_strokes",
                     "shaded_text", "lone_rules", "reportlab_grid"):
            if os.path.exists(out(name)):
                shutil.copyfile(out(name), os.path.join(seeds, "strokes-%s.pdf" %
                                                        name.replace("_", "-")))


if __name__ == "__main__":
    main()
