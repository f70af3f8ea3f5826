#!/usr/bin/python3
"""Makes the fixtures of signed figures in right-to-left tables and lines in tests/data/scripts/.

    make_script_fixtures_signs.py [PRODUCER ...]

Each producer writes one Arabic page (right to left) whose figures it draws with their signs
where a reader of left-to-right text expects them, minus or plus on the left, percent sign on
the right:
- signs_cairo.pdf: cairo through pango (PangoCairo, as GTK programs print: glyph positions not
  rounded to whole points), Noto Naskh Arabic and Noto Sans. A title and two Arabic lines, each a layout of pango's own direction (the
  bidirectional algorithm: the percent sign of "12.5%" stands on the left of the figure there),
  and a ruled table laid out right to left (stroked cell rectangles), its cells right-aligned,
  each a layout of its own: pango sets a cell without letters left to right, "-4.2%" with the
  minus on the left. One minus is U+2212.
- signs_gnumeric.pdf: Gnumeric's PDF export (`ssconvert`) of a right-to-left sheet (its
  RTL_Layout) with Arabic headers and the figures as text cells, each with its border (Gnumeric
  strokes the border lines one by one, not as cell rectangles).
- signs_xetex.pdf: XeLaTeX with polyglossia (Arabic, its bidi package) and Amiri; the Latin
  figures are set as English (\\textenglish, Noto Sans) and "15\\%" in Amiri, all drawn left to
  right inside the Arabic lines.

signs.json gives each file's lines and cells in logical order, as the sources hold them, in the
order a right-to-left reader meets them ("lines"), its table's cells ("table") and the figures
with a sign or a percent sign ("figures").

Needs python3-gi, gir1.2-pango-1.0, python3-gi-cairo, fonts-noto-core, gnumeric (ssconvert),
texlive-xetex, texlive-lang-arabic (bidi) and fonts-hosny-amiri.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts")
TIMEOUT = 180

CAIRO_LINES = ["ملخص الأرباح الفصلية",
               "ارتفعت الأرباح بنسبة 12.5% إلى مليون",
               "مقارنة بالفترة 2023-2024 فقط"]
CAIRO_TABLE = [["البند", "القيمة", "التغير"],
               ["المبيعات", "+1,250.50", "+12.5%"],
               ["الأرباح", "310.25", "-4.2%"],
               ["التكاليف", "\u221285.00", "\u22120.8%"]]
GNUMERIC_TITLE = "ملخص الأرباح لعام 2024"
GNUMERIC_TABLE = [["البند", "القيمة", "التغير"],
                  ["المبيعات", "+1,250.50", "+7.5%"],
                  ["الأرباح", "310.25", "-4.2%"],
                  ["التكاليف", "-85.00", "+0.8%"]]
# Each line's pieces: Arabic text, or (figure, as English) drawn left to right.
XETEX_LINES = [["ارتفعت الأرباح بنسبة ", ("12.5%", True), " إلى مليون"],
               ["والخصم ", ("15%", False), " حتى نهاية الشهر"],
               ["وتراجع الربح ", ("-4.2%", True), " في الربع الأخير"],
               ["والرصيد ", ("+1,250.50", True), " في نهاية العام"]]

# A figure, with its sign and percent sign if any.
FIGURE = re.compile(r"(?<!\w)[-+\u2212]?\d(?:[\d,.]*\d)?%?")
PAGE = (595, 420)
SIZE = 14
MARGIN = 40
LINE = 30
CELL_W, CELL_H = 120, 28


def run(argv, cwd=None):
    subprocess.run(argv, check=True, timeout=TIMEOUT, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_cairo(path, scratch):
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    import cairo
    from gi.repository import Pango, PangoCairo

    surface = cairo.PDFSurface(path, *PAGE)
    cr = cairo.Context(surface)
    context = PangoCairo.create_context(cr)
    PangoCairo.context_set_resolution(context, 72)
    # Glyph positions unrounded, as GTK's print context sets them.
    options = cairo.FontOptions()
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    PangoCairo.context_set_font_options(context, options)
    font = Pango.FontDescription.from_string("Noto Sans, Noto Naskh Arabic %d" % SIZE)

    def show_right(text, right, y):
        # A layout of pango's own direction: the first strong letter's, else left to right.
        layout = Pango.Layout.new(context)
        layout.set_font_description(font)
        layout.set_text(text, -1)
        cr.move_to(right - layout.get_pixel_extents()[1].width, y)
        PangoCairo.show_layout(cr, layout)

    y = MARGIN
    for text in CAIRO_LINES:
        show_right(text, PAGE[0] - MARGIN, y)
        y += LINE
    y += 10
    cr.set_line_width(1)
    for row in CAIRO_TABLE:
        x = PAGE[0] - MARGIN
        for cell in row:
            cr.rectangle(x - CELL_W, y, CELL_W, CELL_H)
            cr.stroke()
            show_right(cell, x - 8, y + 2)
            x -= CELL_W
        y += CELL_H
    cr.show_page()
    surface.finish()
    return CAIRO_LINES, CAIRO_TABLE


GNUMERIC_SHEET = """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Sheet1</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet RTL_Layout="1">
      <gnm:Name>Sheet1</gnm:Name>
      <gnm:Styles>
        <gnm:StyleRegion startCol="0" startRow="2" endCol="2" endRow="%LAST%">
          <gnm:Style HAlign="GNM_HALIGN_GENERAL" VAlign="GNM_VALIGN_CENTER" Fore="0:0:0"
                     Back="FFFF:FFFF:FFFF" PatternColor="0:0:0" Format="@">
            <gnm:Font Unit="%SIZE%" Bold="0" Italic="0" Underline="0" StrikeThrough="0"
                      Script="0">Noto Sans</gnm:Font>
            <gnm:StyleBorder>
              <gnm:Top Style="1" Color="0:0:0"/>
              <gnm:Bottom Style="1" Color="0:0:0"/>
              <gnm:Left Style="1" Color="0:0:0"/>
              <gnm:Right Style="1" Color="0:0:0"/>
            </gnm:StyleBorder>
          </gnm:Style>
        </gnm:StyleRegion>
      </gnm:Styles>
      <gnm:Cols DefaultSizePts="%CELL_W%"/>
      <gnm:Rows DefaultSizePts="%CELL_H%"/>
      <gnm:Cells>
%CELLS%
      </gnm:Cells>
    </gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
"""


def make_gnumeric(path, scratch):
    cells = ['        <gnm:Cell Row="0" Col="0" ValueType="60">%s</gnm:Cell>'
             % escape(GNUMERIC_TITLE)]
    for r, row in enumerate(GNUMERIC_TABLE):
        for c, text in enumerate(row):
            cells.append('        <gnm:Cell Row="%d" Col="%d" ValueType="60">%s</gnm:Cell>'
                         % (r + 2, c, escape(text)))
    sheet = GNUMERIC_SHEET
    for key, value in (("LAST", len(GNUMERIC_TABLE) + 1), ("SIZE", SIZE - 2),
                       ("CELL_W", CELL_W), ("CELL_H", CELL_H - 6), ("CELLS", "\n".join(cells))):
        sheet = sheet.replace("%" + key + "%", str(value))
    source = os.path.join(scratch, "signs.gnumeric")
    with open(source, "w", encoding="utf-8") as f:
        f.write(sheet)
    run(["ssconvert", source, path])
    return [GNUMERIC_TITLE], GNUMERIC_TABLE


XETEX_DOCUMENT = r"""\documentclass[%SIZE%pt]{article}
\usepackage[paperwidth=%W%pt,paperheight=%H%pt,margin=%MARGIN%pt]{geometry}
\usepackage{polyglossia}
\setmainlanguage{arabic}
\setotherlanguage{english}
\newfontfamily\arabicfont[Script=Arabic]{Amiri}
\newfontfamily\englishfont{Noto Sans}
\pagestyle{empty}
\setlength{\parskip}{12pt}
\begin{document}
%LINES%
\end{document}
"""


def make_xetex(path, scratch):
    lines, paragraphs = [], []
    for pieces in XETEX_LINES:
        text, tex = "", ""
        for piece in pieces:
            if isinstance(piece, tuple):
                figure, english = piece
                text += figure
                body = figure.replace("%", "\\%")
                tex += "\\textenglish{%s}" % body if english else body
            else:
                text += piece
                tex += piece
        lines.append(text)
        paragraphs.append(tex)
    document = XETEX_DOCUMENT
    for key, value in (("SIZE", 12), ("W", PAGE[0]), ("H", PAGE[1]), ("MARGIN", MARGIN),
                       ("LINES", "\n\n".join(paragraphs))):
        document = document.replace("%" + key + "%", str(value))
    with open(os.path.join(scratch, "signs.tex"), "w", encoding="utf-8") as f:
        f.write(document)
    run(["xelatex", "-interaction=nonstopmode", "-halt-on-error", "signs.tex"], cwd=scratch)
    shutil.copy(os.path.join(scratch, "signs.pdf"), path)
    return lines, []


MAKERS = {"cairo": make_cairo, "gnumeric": make_gnumeric, "xetex": make_xetex}


def main():
    wanted = sys.argv[1:] or list(MAKERS)
    truth_path = os.path.join(OUT, "signs.json")
    truth = {}
    if os.path.exists(truth_path):
        with open(truth_path, encoding="utf-8") as f:
            truth = json.load(f)
    with tempfile.TemporaryDirectory() as scratch:
        for name in wanted:
            work = os.path.join(scratch, name)
            os.makedirs(work)
            pdf = "signs_%s.pdf" % name
            lines, table = MAKERS[name](os.path.join(OUT, pdf), work)
            cells = [c for row in table for c in row]
            figures = [f for text in lines + cells for f in FIGURE.findall(text)
                       if f[0] in "+-\u2212" or f.endswith("%")]
            truth[pdf] = {"lines": lines + cells, "table": cells, "figures": figures}
            print("wrote", pdf)
    with open(truth_path, "w", encoding="utf-8") as f:
        json.dump(dict(sorted(truth.items())), f, ensure_ascii=False, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
