#!/usr/bin/python3
"""Tables ruled with stroked lines, line parameters set by extended graphics states, strokes in
tiling cells and text filled with a shading, through every target, read back by the real readers
and set against MuPDF's page images.

    stroke_readers.py --quendra PROGRAM [--keep DIR]

The fixtures are those of tests/data/strokes (tools/make_stroke_fixtures.py). Checked:
- latex_tabular.pdf, groff_tbl.pdf, reportlab_grid.pdf (every rule a stroked line): one table
  of the page's cells, each cell's text in its own cell, in Excel by table (Gnumeric), Word
  (AbiWord's HTML export and Pandoc) and the site (Chromium's DOM).
- lone_rules.pdf (underlines, rules, a frame of four lines, dashed, diagonal and curved
  strokes): no table in Excel by table (one empty sheet), Word or the site (where the frame
  is an empty table, as a frame of filled bars is).
- chromium_borders.pdf (widths, caps and joins in ExtGStates): the page image at 100 dpi at
  least 26 dB against mutool's (PSNR of 4 x 4 block means, page_images_vs_mutool.py); Word's
  line shapes (the RTF's widths) and the deck's (Calligra's stroke widths) as wide as the
  page's strokes (9, 12 and 2.25 points; the deck writes widths 13229/12700 as wide); the site
  (Chromium's screenshot) inked across the 12-pixel border and the 16-pixel path.
- extgstate_font.pdf (a font, line width and dash set by "gs"): the page image at 100 dpi at
  least 30 dB against mutool's; the line set in that font is Times at 20 points, bold, in Word
  (AbiWord) and the site (Chromium's DOM), and in the text file.
- pixel_rules.pdf (rules one pixel wide at 72 dpi, their widths set by ExtGStates with /SA
  true) and pixel_rule_sources.pdf (rules 1.33333337 wide under a scale of 0.75, from "w", /LW
  and /LW with /SA true): at 72, 100, 150 and 300 dpi each rule inks at its middle at most one
  row (column, for a vertical rule) more than mutool's page does there; at 72 dpi each rule of
  pixel_rule_sources.pdf whose edges lie on pixel boundaries inks one row, one whose middle
  lies on a boundary at most two.
- tiling_strokes.pdf at 300 dpi: page 1 inks as many rows as mutool's page (within 2), the
  cells' dashes as wide as mutool draws them; page 2 (a line and a rectangle stroked with that
  pattern) has 0.8 to 1.3 times the ink of mutool's page.
- shaded_text.pdf: at least 28 dB at 72 dpi, and no more ink than 1.3 times mutool's.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import os
import re
import shutil
import sys
import urllib.parse
import zipfile

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import page_images_vs_mutool as images
import table_cells_readers as cells

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "strokes")

# Each table as its page shows it (tools/make_stroke_fixtures.py, TABLES).
QUARTERS = [["Region", "Q1", "Q2", "Q3"], ["North", "1200", "1350", "1420"],
            ["South", "980", "1010", "995"], ["West", "770", "815", "860"]]
TABLES = {"latex_tabular": QUARTERS, "groff_tbl": QUARTERS,
          "reportlab_grid": [["Item", "Count", "Price"], ["Apples", "12", "3.40"],
                             ["Pears", "7", "2.15"]]}

# chromium_borders.pdf: the widths of its straight strokes in points (12, 16 and 3 CSS pixels),
# and points inside the 12-pixel border (9 points wide around 27) and the 16-pixel path (12
# points wide, from (30, 180) to (112.5, 300)) 2.5 and 3.5 points off their middle lines (the
# site places lines at whole points).
STRAIGHT_WIDTHS = [2.25, 9, 12]
DECK_WIDTH_SCALE = 13229 / 12700
WIDE_STROKE_POINTS = [(100, 24.5), (100, 29.5), (24.5, 80), (29.5, 80),  # the border
                      (74.13, 238.02), (68.37, 241.98)]                 # the path

FONT_LINE = "Times Bold from the state"

failures = bars.failures


def psnr_against_mutool(pdf, page, dpi, ours, scratch):
    theirs = bars.mutool_page(pdf, page, dpi, scratch)
    return None if theirs is None else images.psnr(ours, theirs)


def check_psnr(stem, page, dpi, floor):
    pdf = os.path.join(DATA, stem + ".pdf")

    def read(folder, scratch):
        shown = bars.page_images(folder)
        if not bars.check(len(shown) >= page, "%s: no page image %d" % (stem, page)):
            return
        value = psnr_against_mutool(pdf, page, dpi, shown[page - 1], scratch)
        if value is not None:
            print("%-18s page %d  %3d dpi  %6.2f dB" % (stem, page, dpi, value))
            bars.check(value >= floor, "%s page %d at %d dpi: %.2f dB against mutool, under %.0f"
                       % (stem, page, dpi, value, floor))
    return read


#------------------------------------------------------------------------ tables

def check_table_list(label, tables, expected):
    bars.check(tables == expected, "%s: tables %s, expected %s" % (label, tables, expected))


def workbook_tables(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheets = sorted((f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f)),
                    key=lambda f: int(f.split(".")[1]))
    if not bars.check(status == 0 and sheets, "workbook %s: no sheet: %s" % (book, out[-300:])):
        return None
    tables = []
    for sheet in sheets:
        with open(os.path.join(scratch, sheet), encoding="utf-8", newline="") as f:
            tables.append([[cells.squeezed(c) for c in row] for row in csv.reader(f) if
                           any(c.strip() for c in row)])
    return tables


def workbook_reader(stem):
    def read(book, scratch):
        tables = workbook_tables(book, scratch)
        if tables is not None:
            expected = [TABLES[stem]] if stem in TABLES else [[]]
            check_table_list("workbook %s (Gnumeric)" % stem, tables, expected)
    return read


def word_reader(stem):
    expected = [TABLES[stem]] if stem in TABLES else []

    def read(doc, scratch):
        page = os.path.join(scratch, "abiword.html")
        status, out = bars.run(["abiword", "--to=html", "-o", page, doc])
        if bars.check(status == 0 and os.path.exists(page),
                      "word %s: AbiWord did not read the file: %s" % (stem, out[-300:])):
            with open(page, encoding="utf-8", errors="replace") as f:
                check_table_list("word %s (AbiWord)" % stem, cells.tables_of(f.read()), expected)
        status, out = bars.run(["pandoc", "-f", "rtf", "-t", "html", doc])
        if not bars.check(status == 0, "word %s: Pandoc did not read the file" % stem):
            return
        rows = [row for table in cells.tables_of(out) for row in table if any(row)]
        # The first cell may carry the text box's shape properties before its text.
        for want in (expected[0] if expected else []):
            bars.check(any(len(row) == len(want) and row[0].endswith(want[0]) and
                           row[1:] == want[1:] for row in rows),
                       "word %s (Pandoc): no row %s among %s" % (stem, want, rows))
        if not expected:
            bars.check(not rows, "word %s (Pandoc): table rows %s" % (stem, rows))
    return read


def site_reader(stem):
    expected = [TABLES[stem]] if stem in TABLES else []

    def read(site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not bars.check(program, "chromium is not installed"):
            return
        url = "file://" + urllib.parse.quote(os.path.join(site, "page1.html"))
        dom = bars.chromium(program, scratch, ["--dump-dom"], url)
        # A frame without rules inside is an empty table, as one of filled bars is.
        tables = [t for t in cells.tables_of(dom) if any(any(row) for row in t)]
        check_table_list("html %s (Chromium)" % stem, tables, expected)
    return read


#------------------------------------------------------------------------ line widths

def rtf_line_widths(rtf):
    """The widths in points of the RTF's line shapes and unfilled freeforms."""
    widths = []
    for shape in rtf.split("{\\shp{")[1:]:
        kind = re.search(r"\{\\sn shapeType\}\{\\sv (\d+)\}", shape)
        width = re.search(r"\{\\sn lineWidth\}\{\\sv (-?\d+)\}", shape)
        if kind and kind.group(1) in ("0", "20") and width and \
                "{\\sn fLine}{\\sv 0}" not in shape:
            widths.append(int(width.group(1)) / 12700.0)
    return sorted(widths)


def same_widths(found, expected, tolerance):
    return len(found) == len(expected) and all(abs(f - e) <= tolerance * max(e, 1)
                                               for f, e in zip(sorted(found), sorted(expected)))


def borders_word(doc, scratch):
    with open(doc, encoding="latin-1") as f:
        widths = rtf_line_widths(f.read())
    print("chromium_borders   word line widths %s" % ["%.2f" % w for w in widths])
    bars.check(same_widths(widths, STRAIGHT_WIDTHS, 0.02),
               "word chromium_borders: line shapes %s points wide, the page's %s" %
               (widths, STRAIGHT_WIDTHS))


def borders_deck(deck, scratch):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    with zipfile.ZipFile(os.path.join(scratch, "deck.odp")) as z:
        content = z.read("content.xml").decode("utf-8")
    widths = [float(v) for v in re.findall(r'svg:stroke-width="([0-9.]+)pt"', content)]
    print("chromium_borders   deck line widths %s" % ["%.2f" % w for w in sorted(widths)])
    bars.check(same_widths(widths, [w * DECK_WIDTH_SCALE for w in STRAIGHT_WIDTHS], 0.02),
               "deck chromium_borders (Calligra): strokes %s points wide, expected %s" %
               (sorted(widths), [round(w * DECK_WIDTH_SCALE, 2) for w in STRAIGHT_WIDTHS]))


def borders_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    shot = bars.screenshots(program, site, scratch, [1])[1]
    lost = [(x, y) for x, y in WIDE_STROKE_POINTS if not bars.inked(shot, hidden.px(x),
                                                                     hidden.px(y), radius=0)]
    bars.check(not lost, "html chromium_borders: no ink at %s, inside the wide strokes" % lost)


#------------------------------------------------------------------------ a font set by gs

def font_word(doc, scratch):
    page = os.path.join(scratch, "abiword.html")
    status, out = bars.run(["abiword", "--to=html", "-o", page, doc])
    if not bars.check(status == 0 and os.path.exists(page),
                      "word extgstate_font: AbiWord did not read the file: %s" % out[-300:]):
        return
    with open(page, encoding="utf-8", errors="replace") as f:
        markup = f.read()
    styles = re.findall(r'<span style="([^"]*)">' + FONT_LINE.split()[0], markup)
    bars.check(styles and "font-size:20pt" in styles[0] and "Times" in styles[0] and
               "bold" in styles[0],
               "word extgstate_font (AbiWord): %r in %s, expected Times bold at 20pt" %
               (FONT_LINE, styles))


def font_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    url = "file://" + urllib.parse.quote(os.path.join(site, "page1.html"))
    dom = bars.chromium(program, scratch, ["--dump-dom"], url)
    m = re.search(r'<div style="([^"]*)"[^>]*>' + FONT_LINE, dom)
    style = m.group(1) if m else ""
    bars.check(re.search(r"font-size:\s*20(\.0*)?pt", style, re.I) and "Times" in style and
               "bold" in style,
               "html extgstate_font (Chromium): %r with style %r, expected Times bold at 20pt" %
               (FONT_LINE, style))


def font_text(path, scratch):
    with open(path, "rb") as f:
        text = " ".join(f.read().decode("utf-16").split())
    bars.check(FONT_LINE in text, "text extgstate_font: %r not in %r" % (FONT_LINE, text))


#------------------------------------------------------------------------ one-pixel rules

# pixel_rules.pdf (tools/make_stroke_fixtures.py, PIXEL_RULES): each rule as (direction,
# position across it, from, to) in points with y upward, on a page 120 points tall.
PIXEL_RULES = [("h", 90, 20, 100), ("h", 60.3, 20, 100), ("v", 140.5, 10, 110),
               ("h", 30, 20, 100), ("v", 200.25, 10, 110)]
# pixel_rule_sources.pdf (SOURCE_RULES there, without the width's source): rules whose
# position is a whole point plus a half have their edges on pixel boundaries at 72 dpi.
SOURCE_RULES = [("h", 110.5, 20, 100), ("h", 100, 20, 100), ("h", 85.5, 20, 100),
                ("h", 75, 20, 100), ("h", 60.5, 20, 100), ("h", 50, 20, 100),
                ("v", 130.5, 10, 130), ("v", 145, 10, 130), ("v", 160.5, 10, 130),
                ("v", 175, 10, 130), ("v", 190.5, 10, 130), ("v", 205, 10, 130)]
RULE_PAGES = {"pixel_rules": (120, PIXEL_RULES), "pixel_rule_sources": (140, SOURCE_RULES)}


def rule_thickness(image, rule, dpi, height):
    """(pixels with any ink, pixels darker than half) across the rule, the most over lines
    across its middle fifth, counted 4 points either side of it, on a page `height` points
    tall."""
    direction, at, start, end = rule
    gray = image.convert("L")
    k = dpi / 72.0
    middle, reach = (start + end) / 2, (end - start) / 10
    best = (0, 0)
    for step in range(11):
        along = middle - reach + step * reach / 5
        if direction == "h":
            values = [gray.getpixel((int(along * k), y)) for y in
                      range(int((height - at - 4) * k), int((height - at + 4) * k) + 1)]
        else:
            row = int((height - along) * k)
            values = [gray.getpixel((x, row)) for x in range(int((at - 4) * k),
                                                             int((at + 4) * k) + 1)]
        best = max(best, (sum(v < 255 for v in values), sum(v < 128 for v in values)))
    return best


def pixel_rules(stem, dpi):
    height, rules = RULE_PAGES[stem]

    def read(folder, scratch):
        shown = bars.page_images(folder)
        if not bars.check(len(shown) == 1, "%s: %d page images" % (stem, len(shown))):
            return
        theirs = bars.mutool_page(os.path.join(DATA, stem + ".pdf"), 1, dpi, scratch)
        if theirs is None:
            return
        for rule in rules:
            ours = rule_thickness(shown[0], rule, dpi, height)
            want = rule_thickness(theirs, rule, dpi, height)
            print("%-18s %s %-6g %3d dpi  %d inked (%d dark), mutool %d (%d)" %
                  (stem, rule[0], rule[1], dpi, ours[0], ours[1], want[0], want[1]))
            across = "horizontal" if rule[0] == "h" else "vertical"
            bars.check(0 < ours[0] <= want[0] + 1,
                       "%s at %d dpi: the %s rule at %g inks %d pixels across, mutool %d" %
                       (stem, dpi, across, rule[1], ours[0], want[0]))
            if stem == "pixel_rule_sources" and dpi == 72:
                most = 1 if rule[1] % 1 == 0.5 else 2
                bars.check(ours[0] <= most, "%s at 72 dpi: the %s rule at %g, one pixel wide, "
                           "inks %d pixels across, not at most %d" %
                           (stem, across, rule[1], ours[0], most))
    return read


#------------------------------------------------------------------------ tiling and shaded text

def inked_rows(image):
    gray = image.convert("L")
    return sum(1 for y in range(gray.height) if gray.crop((0, y, gray.width, y + 1)).getextrema()[0]
               < 200)


def tiling_strokes(folder, scratch):
    shown = bars.page_images(folder)
    if not bars.check(len(shown) == 2, "tiling_strokes: %d page images" % len(shown)):
        return
    pdf = os.path.join(DATA, "tiling_strokes.pdf")
    theirs = bars.mutool_page(pdf, 1, 300, scratch)
    if theirs is not None:
        ours, want = inked_rows(shown[0]), inked_rows(theirs)
        print("tiling_strokes     page 1  300 dpi  %d inked rows, mutool %d" % (ours, want))
        bars.check(abs(ours - want) <= 2, "tiling_strokes page 1 at 300 dpi: %d inked rows, "
                   "mutool %d" % (ours, want))
    theirs = bars.mutool_page(pdf, 2, 300, scratch)
    if theirs is not None:
        ours, want = hidden.ink(shown[1]), hidden.ink(theirs)
        print("tiling_strokes     page 2  300 dpi  %d inked pixels, mutool %d" % (ours, want))
        bars.check(0.8 * want <= ours <= 1.3 * want, "tiling_strokes page 2 at 300 dpi: %d "
                   "inked pixels, mutool %d" % (ours, want))


def shaded_ink(folder, scratch):
    check_psnr("shaded_text", 1, 72, 28)(folder, scratch)
    shown = bars.page_images(folder)
    theirs = bars.mutool_page(os.path.join(DATA, "shaded_text.pdf"), 1, 72, scratch)
    if shown and theirs is not None:
        ours, want = hidden.ink(shown[0]), hidden.ink(theirs)
        bars.check(ours <= 1.3 * want, "shaded_text at 72 dpi: %d inked pixels, mutool %d" %
                   (ours, want))


def conversions():
    def pdf(stem):
        path = os.path.join(DATA, stem + ".pdf")
        bars.check(os.path.exists(path), "no fixture %s" % path)
        return path

    image = "image --image-type png --dpi %d"
    for stem in ("latex_tabular", "groff_tbl", "reportlab_grid", "lone_rules"):
        yield pdf(stem), "excel --excel-mode table", stem + ".xlsx", workbook_reader(stem)
        yield pdf(stem), "word", stem + ".doc", word_reader(stem)
        yield pdf(stem), "html", stem + "_html", site_reader(stem)
    yield pdf("chromium_borders"), image % 100, "chromium_borders_image", \
        check_psnr("chromium_borders", 1, 100, 26)
    yield pdf("chromium_borders"), "word", "chromium_borders.doc", borders_word
    yield pdf("chromium_borders"), "ppt", "chromium_borders.pptx", borders_deck
    yield pdf("chromium_borders"), "html", "chromium_borders_html", borders_site
    yield pdf("extgstate_font"), image % 100, "extgstate_font_image", \
        check_psnr("extgstate_font", 1, 100, 30)
    yield pdf("extgstate_font"), "word", "extgstate_font.doc", font_word
    yield pdf("extgstate_font"), "html", "extgstate_font_html", font_site
    yield pdf("extgstate_font"), "text", "extgstate_font.txt", font_text
    for stem in RULE_PAGES:
        for i, dpi in enumerate((72, 100, 150, 300)):
            yield pdf(stem), image % dpi, stem + "_image" + ("(%d)" % i if i else ""), \
                pixel_rules(stem, dpi)
    yield pdf("tiling_strokes"), image % 300, "tiling_strokes_image", tiling_strokes
    yield pdf("shaded_text"), image % 72, "shaded_text_image", shaded_ink


def main():
    args, work = bars.arguments(__doc__, "strokes-")
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
