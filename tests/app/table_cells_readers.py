#!/usr/bin/python3
"""Ruled tables read back by the real readers: each cell's text in its own cell.

    table_cells_readers.py --quendra PROGRAM [--keep DIR]

The documents (tools/make_table_fixtures.py):
- tests/data/tables/tall_font_tables.pdf (cairo and pango): on each of its two pages one table of
  four rows of 26 points, each cell a stroked rectangle, its text centred across the row by the
  line's height in a font whose ascent and descent reach past the row (Noto Naskh Arabic's
  figures at 16 points on page 1, Amiri on page 2).
- tests/data/tables/browser_tables.pdf, printed by Chromium from browser_tables.html beside it:
  on each of three pages a paragraph and a table ruled with 1-px filled bars, its figures set on
  the right of their cells, so that the text of a row runs across the borders as one line: cells
  padded 4 px (figures a word space apart), 1 px, and not at all (a word across a border). The
  tables and paragraphs to expect are read from the HTML.
- tests/data/tables/framed_tables.pdf, printed by Chromium from framed_tables.html beside it:
  a table of collapsed borders with a shaded header row, an SVG figure of a table whose header
  cells are filled and then stroked as the same rectangle, and a table in the browser's own
  borders ("<table border=1>", each cell framed apart, the frames' sides mitred); the tables
  and paragraphs to expect are read from the HTML, the figure's from SVG_TABLE.
- tests/data/tables/invoice_table.pdf, printed by Chromium from invoice_table.html beside it: an
  invoice in 11-pt Noto Sans (its ascent and descent 1.36 times its size), a table of cells
  padded 4 px with a paragraph 6 px below it.
- tests/data/tables/canvas_tables.pdf (reportlab's canvas): a table whose header cells are
  filled and stroked by one operator, the others stroked, each cell a rectangle of its own.
Each cell's text must be in its own cell, no cell of another, no row left empty, and the text
outside the tables must stay outside, once (and where a table's header row is shaded, every
cell of that row has the shade in the site, and no other cell):
- Word, one file per page (AbiWord reads one framed table of a Word page, and not a third page
  of them): the tables as AbiWord reads them (its HTML export) are those of the page, row by row,
  and its paragraphs are the page's; Pandoc reads every row of them (Pandoc glues the text box's
  shape properties to the first cell's text and nests a table in it: a cell is matched by its
  end, empty rows are passed over);
- the site: the tables of each page as Chromium lays them out (its DOM), and its text outside
  them; each table as tall as the page has it (within 2 px) and over none of the text blocks;
- the deck: the tables of each slide as Calligra reads them, and its text outside them;
- Excel, one sheet per table: each sheet as Gnumeric reads it.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import html.parser
import json
import os
import re
import shutil
import sys
import urllib.parse

import drawn_bars_readers as bars
import hidden_text_readers as hidden

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "tables")
# The table of each page of tall_font_tables.pdf as the page shows it
# (tools/make_table_fixtures.py, TABLE).
TALL_TABLE = [["Year", "Revenue"], ["2022", "1,250.50"], ["2023", "1,410.75"],
              ["2024", "1,602.00"]]
# The SVG figure on the second page of framed_tables.pdf, and canvas_tables.pdf's table and
# paragraph (tools/make_table_fixtures.py, SVG_TABLE, CANVAS_TABLE and CANVAS_PARAGRAPH).
SVG_TABLE = [["Item", "Count", "Price"], ["Apples", "12", "3.40"], ["Pears", "7", "2.15"],
             ["Plums", "30", "0.90"]]
CANVAS_TABLE = [["Part", "Stock", "Bin"], ["Washer", "1,200", "A4"], ["Bolt", "340", "B2"],
                ["Nut", "87", "C7"]]
CANVAS_PARAGRAPH = "Parts in stock, each cell a rectangle of its own."


def squeezed(text):
    return " ".join(text.split())


class Tables(html.parser.HTMLParser):
    """The rows of every table of an HTML document, each a list of its cells' own text (the text
    of a table nested in a cell belongs to that table), and the text outside tables."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = []  # each a list of rows
        self.open = []  # the tables being read: [rows, current cell text or None]
        self.outside = ""
        self.skipped = 0  # depth in elements whose text is not shown

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "title"):
            self.skipped += 1
        elif tag == "table":
            self.tables.append([])
            self.open.append([self.tables[-1], None])
        elif self.open and tag == "tr":
            self.open[-1][0].append([])
        elif self.open and tag in ("td", "th"):
            if not self.open[-1][0]:
                self.open[-1][0].append([])
            self.open[-1][1] = ""
        elif self.open and tag == "br" and self.open[-1][1] is not None:
            self.open[-1][1] += " "  # a line break in a cell parts its words

    def handle_endtag(self, tag):
        if tag in ("script", "style", "title"):
            self.skipped = max(0, self.skipped - 1)
        elif tag == "table" and self.open:
            self.open.pop()
        elif self.open and tag in ("td", "th") and self.open[-1][1] is not None:
            self.open[-1][0][-1].append(squeezed(self.open[-1][1]))
            self.open[-1][1] = None
        elif self.open and tag in ("p", "br", "div") and self.open[-1][1] is not None:
            self.open[-1][1] += " "
        elif not self.open and tag in ("p", "br", "div"):
            self.outside += " "

    def handle_data(self, data):
        if self.skipped:
            return
        if self.open and self.open[-1][1] is not None:
            self.open[-1][1] += data
        elif not self.open:
            self.outside += data


def read_tables(markup):
    parser = Tables()
    parser.feed(markup)
    return parser


def tables_of(markup):
    return read_tables(markup).tables


class Fixture:
    """A document: its file name without ".pdf", of each page the tables and the paragraphs
    outside them that it shows, and the pages whose table has a shaded header row, with the
    shade's red, green and blue."""

    def __init__(self, stem, pages, shaded=None):
        self.stem = stem
        self.pdf = os.path.join(DATA, stem + ".pdf")
        self.pages = pages  # [(tables, paragraphs)]
        self.shaded = shaded or {}  # {page: (red, green, blue)}

    def tables(self):
        return [t for tables, _ in self.pages for t in tables]


def printed_fixture(stem):
    """A PDF printed by Chromium as its HTML says: a paragraph of class "page" starts a page."""
    with open(os.path.join(DATA, stem + ".html"), encoding="utf-8") as f:
        markup = f.read()
    pages = []
    for part in re.split(r'(?=<p class="page">)', markup):
        parser = read_tables(part)
        paragraphs = [squeezed(html.unescape(re.sub(r"<[^>]*>", "", p)))
                      for p in re.findall(r"<p[^>]*>(.*?)</p>", part, re.S)]
        pages.append((parser.tables, paragraphs))
    return Fixture(stem, pages)


# The header shade of framed_tables.pdf (#ccddee) and canvas_tables.pdf (0.8 0.87 0.93).
HEADER_SHADE = (204, 221, 238)


def fixtures():
    framed = printed_fixture("framed_tables")
    framed.pages[1] = ([SVG_TABLE], framed.pages[1][1])
    framed.shaded = {1: HEADER_SHADE, 2: HEADER_SHADE}
    return [Fixture("tall_font_tables", [([TALL_TABLE], [])] * 2),
            printed_fixture("browser_tables"), framed, printed_fixture("invoice_table"),
            Fixture("canvas_tables", [([CANVAS_TABLE], [CANVAS_PARAGRAPH])],
                    {1: HEADER_SHADE})]


def row_shades(markup):
    """Of each table of the site's page, each row's cells' background colours (None for a cell
    without one)."""
    tables = []
    for table in re.findall(r"<table\b.*?</table>", markup, re.S | re.I):
        rows = []
        for row in re.findall(r"<tr\b.*?</tr>", table, re.S | re.I):
            shades = []
            for cell in re.findall(r"<td\b[^>]*>", row, re.I):
                m = re.search(r"background-color:\s*rgb\((\d+),\s*(\d+),\s*(\d+)\)", cell, re.I)
                shades.append(tuple(int(v) for v in m.groups()) if m else None)
            rows.append(shades)
        tables.append(rows)
    return tables


def check_shades(label, markup, shade):
    """The one table's header cells have the shade (within 2 a component), no other cell any."""
    tables = row_shades(markup)
    if not bars.check(len(tables) == 1 and tables[0], "%s: %d tables" % (label, len(tables))):
        return
    rows = tables[0]
    near = lambda c: c is not None and all(abs(a - b) <= 2 for a, b in zip(c, shade))
    bars.check(rows[0] and all(near(c) for c in rows[0]),
               "%s: header cells shaded %s, expected %s" % (label, rows[0], shade))
    bars.check(all(c is None for row in rows[1:] for c in row),
               "%s: cells below the header shaded %s" % (label, rows[1:]))


def check_tables(label, tables, expected):
    bars.check(tables == expected, "%s: tables %s, expected %s" % (label, tables, expected))


def check_outside(label, text, paragraphs):
    """The text outside the tables is the page's paragraphs, in order, once."""
    bars.check(squeezed(text) == " ".join(paragraphs),
               "%s: text outside the tables %r, expected %r" % (label, squeezed(text),
                                                                " ".join(paragraphs)))


def check_word_page(doc, scratch, fixture, page):
    tables, paragraphs = fixture.pages[page - 1]
    label = "word page %d" % page
    target = os.path.join(scratch, "abiword.html")
    status, out = bars.run(["abiword", "--to=html", "-o", target, doc])
    if bars.check(status == 0 and os.path.exists(target),
                  "%s: AbiWord did not read the file: %s" % (label, out[-300:])):
        with open(target, encoding="utf-8", errors="replace") as f:
            parser = read_tables(f.read())
        check_tables(label + " (AbiWord)", parser.tables, tables)
        check_outside(label + " (AbiWord)", parser.outside, paragraphs)
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "html", doc])
    if not bars.check(status == 0, "%s: Pandoc did not read the file: %s" % (label, out[-300:])):
        return
    rows = [row for table in tables_of(out) for row in table if any(row)]
    expected = [row for table in tables for row in table]

    def matches(row, e):
        # The first cell may carry the shape properties before its text.
        return len(row) == len(e) and row[0].endswith(e[0]) and row[1:] == e[1:]

    for e in expected:
        bars.check(any(matches(row, e) for row in rows),
                   "%s (Pandoc): no row %s among %s" % (label, e, rows))
    stray = [row for row in rows if not any(matches(row, e) for e in expected)]
    bars.check(not stray, "%s (Pandoc): rows of mixed cells %s" % (label, stray))


# Appended to a copy of a page file: writes the box of every table (with its height attribute)
# and of every text block as Chromium lays them out into the DOM as JSON, for --dump-dom.
BOX_PROBE = """<script type="text/javascript">
(function () {
  var box = function (e) { var r = e.getBoundingClientRect();
                           return [r.left, r.top, r.right, r.bottom, e.textContent]; };
  var tables = [], blocks = [], i;
  var found = document.querySelectorAll("table");
  for (i = 0; i < found.length; i++) {
    tables.push(box(found[i]).concat([parseFloat(found[i].getAttribute("height"))]));
  }
  found = document.querySelectorAll("div");
  for (i = 0; i < found.length; i++) {
    if (!found[i].querySelector("img")) { blocks.push(box(found[i])); }
  }
  var pre = document.createElement("pre");
  pre.id = "quendra-boxes";
  pre.textContent = JSON.stringify([tables, blocks]);
  document.body.appendChild(pre);
})();
</script>"""


def check_table_boxes(program, site, n, scratch):
    """Each table of page n as tall as its height attribute says (within 2 px), over no text
    block, as Chromium lays the page out."""
    with open(os.path.join(site, "page%d.html" % n), encoding="utf-8") as f:
        markup = f.read()
    probe = os.path.join(site, "probe%d.html" % n)
    with open(probe, "w", encoding="utf-8") as f:
        f.write(markup.replace("</body>", BOX_PROBE + "</body>"))
    try:
        dom = bars.chromium(program, scratch, ["--window-size=1200,1600", "--dump-dom"],
                            "file://" + urllib.parse.quote(probe))
    finally:
        os.unlink(probe)
    found = re.search(r'<pre id="quendra-boxes">(.*?)</pre>', dom, re.S)
    if not bars.check(found, "html page %d: no boxes in Chromium's DOM" % n):
        return
    tables, blocks = json.loads(html.unescape(found.group(1)))
    for left, top, right, bottom, text, height in tables:
        label = "html page %d (Chromium): table %r" % (n, squeezed(text)[:40])
        bars.check(bottom - top <= height + 2, "%s %.1f px tall, the page's %.1f" %
                   (label, bottom - top, height))
        over = [squeezed(b[4]) for b in blocks if b[0] < right - 0.5 and left < b[2] - 0.5 and
                b[1] < bottom - 0.5 and top < b[3] - 0.5]
        bars.check(not over, "%s (%.1f to %.1f px) over the text %s" % (label, top, bottom, over))


def check_site(site, scratch, fixture):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    for n, (tables, paragraphs) in enumerate(fixture.pages, 1):
        url = "file://" + urllib.parse.quote(os.path.join(site, "page%d.html" % n))
        out = bars.chromium(program, scratch, ["--dump-dom"], url)
        # The browser's own messages come before the document.
        start = re.search(r"<(!doctype|html)", out, re.I)
        dom = out[start.start():] if start else out
        parser = read_tables(dom)
        check_tables("html page %d (Chromium)" % n, parser.tables, tables)
        check_outside("html page %d (Chromium)" % n, parser.outside, paragraphs)
        if n in fixture.shaded:
            check_shades("html page %d (Chromium)" % n, dom, fixture.shaded[n])
        check_table_boxes(program, site, n, scratch)


def check_deck(deck, scratch, fixture):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    slides = list(root.iter(hidden.odf("draw:page")))
    if not bars.check(len(slides) == len(fixture.pages), "deck (Calligra): %d slides, expected %d"
                      % (len(slides), len(fixture.pages))):
        return
    for n, (slide, (tables, paragraphs)) in enumerate(zip(slides, fixture.pages), 1):
        label = "deck slide %d (Calligra)" % n
        read = []
        for t in slide.iter("{%s}table" % table):
            read.append([[squeezed("".join(cell.itertext()))
                          for cell in row.iter("{%s}table-cell" % table)]
                         for row in t.iter("{%s}table-row" % table)])
        check_tables(label, read, tables)
        outside = []
        for frame in slide.iter(hidden.odf("draw:frame")):
            if frame.find("{%s}table" % table) is None:
                outside += ["".join(p.itertext()) for p in frame.iter(hidden.odf("text:p"))]
        check_outside(label, " ".join(outside), paragraphs)


def check_workbook(book, scratch, fixture):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheets = sorted((f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f)),
                    key=lambda f: int(f.split(".")[1]))
    if not bars.check(status == 0 and sheets, "workbook: no sheet: %s" % out[-300:]):
        return
    tables = []
    for sheet in sheets:
        with open(os.path.join(scratch, sheet), encoding="utf-8", newline="") as f:
            tables.append([[squeezed(c) for c in row] for row in csv.reader(f)])
    check_tables("workbook (Gnumeric)", tables, fixture.tables())


def conversions(fixture):
    """(PDF, target, output name, reader) of every conversion of the fixture."""
    stem = fixture.stem

    def reader(check, *extra):
        return lambda path, scratch: check(path, scratch, fixture, *extra)

    yield fixture.pdf, "html", stem + "_html", reader(check_site)
    yield fixture.pdf, "ppt", stem + ".pptx", reader(check_deck)
    yield fixture.pdf, "excel --excel-mode table", stem + ".xlsx", reader(check_workbook)
    for n in range(1, len(fixture.pages) + 1):
        # A file per page: the second is named "(1)", the third "(2)", ...
        name = stem + (".doc" if n == 1 else "(%d).doc" % (n - 1))
        yield fixture.pdf, "word --pages %d" % n, name, reader(check_word_page, n)


def main():
    args, work = bars.arguments(__doc__, "table-cells-")
    return hidden.read_conversions(args, work, (c for f in fixtures() for c in conversions(f)))


if __name__ == "__main__":
    sys.exit(main())
