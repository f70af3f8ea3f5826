#!/usr/bin/python3
"""Ruled tables whose text is set in fonts taller than their rows, read back by the real readers.

    table_cells_readers.py --quendra PROGRAM [--keep DIR]

The document is tests/data/tables/tall_font_tables.pdf (tools/make_table_fixtures.py, cairo
and pango): on each of its two pages one table of four rows of 26 points, each cell a stroked
rectangle, its text centred across the row by the line's height in a font whose ascent and
descent reach past the row (Noto Naskh Arabic's figures at 16 points on page 1, Amiri on page
2). Each cell's text must be in its own cell, no cell of another, no row left empty:
- Word: the tables as AbiWord reads them (its HTML export) are those of the page, row by row;
  Pandoc reads every row of them (Pandoc glues the text box's shape properties to the first
  cell's text and nests a table in it: a cell is matched by its end, empty rows are passed over);
- the site: the table of each page as Chromium lays it out (its DOM);
- the deck: the table of each slide as Calligra reads it;
- Excel, one sheet per table: each sheet as Gnumeric reads it.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import html.parser
import os
import re
import shutil
import sys
import urllib.parse

import drawn_bars_readers as bars
import hidden_text_readers as hidden

HERE = os.path.dirname(os.path.abspath(__file__))
PDF = os.path.join(HERE, "..", "data", "tables", "tall_font_tables.pdf")
# Each page's table as the page shows it (tools/make_table_fixtures.py, TABLE).
TABLE = [["Year", "Revenue"], ["2022", "1,250.50"], ["2023", "1,410.75"], ["2024", "1,602.00"]]
PAGES = 2


def squeezed(text):
    return " ".join(text.split())


class Tables(html.parser.HTMLParser):
    """The rows of every table of an HTML document, each a list of its cells' own text (the text
    of a table nested in a cell belongs to that table)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables = []  # each a list of rows
        self.open = []  # the tables being read: [rows, current cell text or None]

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append([])
            self.open.append([self.tables[-1], None])
        elif self.open and tag == "tr":
            self.open[-1][0].append([])
        elif self.open and tag in ("td", "th"):
            if not self.open[-1][0]:
                self.open[-1][0].append([])
            self.open[-1][1] = ""

    def handle_endtag(self, tag):
        if tag == "table" and self.open:
            self.open.pop()
        elif self.open and tag in ("td", "th") and self.open[-1][1] is not None:
            self.open[-1][0][-1].append(squeezed(self.open[-1][1]))
            self.open[-1][1] = None
        elif self.open and tag in ("p", "br", "div") and self.open[-1][1] is not None:
            self.open[-1][1] += " "

    def handle_data(self, data):
        if self.open and self.open[-1][1] is not None:
            self.open[-1][1] += data


def tables_of(markup):
    parser = Tables()
    parser.feed(markup)
    return parser.tables


def check_tables(label, tables):
    bars.check(tables == [TABLE] * PAGES, "%s: tables %s, expected %s on each page" %
               (label, tables, TABLE))


def check_word(doc, scratch):
    page = os.path.join(scratch, "abiword.html")
    status, out = bars.run(["abiword", "--to=html", "-o", page, doc])
    if bars.check(status == 0 and os.path.exists(page),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(page, encoding="utf-8", errors="replace") as f:
            check_tables("word (AbiWord)", tables_of(f.read()))
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "html", doc])
    if not bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        return
    rows = [row for table in tables_of(out) for row in table if any(row)]
    found = {tuple(row) for row in rows}
    for expected in TABLE:
        # The first cell may carry the shape properties before its text.
        matching = [row for row in rows if len(row) == len(expected) and
                    row[0].endswith(expected[0]) and row[1:] == expected[1:]]
        bars.check(matching, "word (Pandoc): no row %s among %s" % (expected, sorted(found)))
    stray = [row for row in rows if not any(len(row) == len(e) and row[0].endswith(e[0]) and
                                            row[1:] == e[1:] for e in TABLE)]
    bars.check(not stray, "word (Pandoc): rows of mixed cells %s" % stray)


def check_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    tables = []
    for n in range(1, PAGES + 1):
        url = "file://" + urllib.parse.quote(os.path.join(site, "page%d.html" % n))
        tables += tables_of(bars.chromium(program, scratch, ["--dump-dom"], url))
    check_tables("html (Chromium)", tables)


def check_deck(deck, scratch):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    tables = []
    for t in root.iter("{%s}table" % table):
        tables.append([[squeezed("".join(cell.itertext()))
                        for cell in row.iter("{%s}table-cell" % table)]
                       for row in t.iter("{%s}table-row" % table)])
    check_tables("deck (Calligra)", tables)


def check_workbook(book, scratch):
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
    check_tables("workbook (Gnumeric)", tables)


def main():
    args, work = bars.arguments(__doc__, "table-cells-")
    targets = [("word", "tall_font_tables.doc", check_word),
               ("html", "tall_font_tables_html", check_site),
               ("ppt", "tall_font_tables.pptx", check_deck),
               ("excel --excel-mode table", "tall_font_tables.xlsx", check_workbook)]
    return hidden.convert_and_read(args, work, PDF, targets)


if __name__ == "__main__":
    sys.exit(main())
