#!/usr/bin/python3
"""Tables in frames, merged cells holding boxes, and long ruled tables read back by the real
readers.

    framed_tables_readers.py --quendra PROGRAM [--keep DIR]

The documents (tools/make_framed_table_fixtures.py):
- tests/data/tables/framed_drawing.pdf: three A3 pages of a drawing and its 5 x 3 title block:
  in a page frame, the block ruled with stroked lines; in the frame, the block's outline one
  "re"; the outlined block without a frame. On every page the title block is a table of its
  own and the drawing's labels stay outside it, each text once: the site (Chromium), the deck
  (Calligra), Word (AbiWord and Pandoc) and the sheets of Excel by table (Gnumeric).
- tests/data/tables/spanning_label.pdf: a ruled figure whose first cell spans 2 columns and 3
  rows and holds a three-line label in a box of its own: the label is the merged cell's in the
  site, the deck and Word, once in Excel by table (its first cell, the cells it covers empty),
  and the site sets its three lines one under another (Chromium's layout).
- tests/data/tables/booktabs_tables.pdf, gnumeric_orders.pdf and statement_table.pdf: tables
  of horizontal rules only (a region set between its two rows; amounts flush right), 200
  ruled rows printed by Gnumeric, 150 rows of 1-px borders printed by Chromium. In Excel by
  page (Gnumeric) every row of a table is a row of its own and each value is in its own cell,
  in the column of its header where the sheet shows the header; Gnumeric's and Chromium's
  tables are read cell for cell in Excel by table too.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import os
import re
import shutil
import sys
import urllib.parse
import json
import html

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import table_cells_readers as cells

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "tables")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import make_framed_table_fixtures as made  # noqa: E402


def read_sheets(book, scratch):
    """Every sheet of the workbook as Gnumeric reads it: rows of squeezed cell texts."""
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    names = sorted((f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f)),
                   key=lambda f: int(f.split(".")[1]))
    if not bars.check(status == 0 and names, "%s: no sheet: %s" % (book, out[-300:])):
        return []
    sheets = []
    for name in names:
        with open(os.path.join(scratch, name), encoding="utf-8", newline="") as f:
            sheets.append([[cells.squeezed(c) for c in row] for row in csv.reader(f)])
    return sheets


def check_table_sheets(label, sheets, expected):
    """Each sheet is one expected table, cell for cell (trailing empty cells aside)."""
    read = [[row for row in sheet] for sheet in sheets]
    for sheet in read:
        for row in sheet:
            while row and not row[-1]:
                row.pop()
    bars.check(read == expected, "%s: sheets %s, expected %s" % (label, read[:3], expected[:3]))


def check_page_sheets(label, sheets, heads, expected):
    """Excel by page: the rows of two values or more after a row of the headers are the
    expected rows, in order, each value in its own cell; on a sheet with the header row each
    value stands in its header's column."""
    rows = []
    for n, sheet in enumerate(sheets, 1):
        columns = None
        for row in sheet:
            filled = [(i, c) for i, c in enumerate(row) if c]
            if [c for _, c in filled] == heads:
                columns = [i for i, _ in filled]
                continue
            if len(filled) < 2:
                continue
            rows.append([c for _, c in filled])
            if columns is not None:
                wanted = [i for i, c in zip(columns, expected[len(rows) - 1]) if c]
                bars.check([i for i, _ in filled] == wanted,
                           "%s, sheet %d: row %s in columns %s, its headers in %s"
                           % (label, n, rows[-1], [i for i, _ in filled], wanted))
    wanted = [[c for c in row if c] for row in expected]
    bars.check(rows == wanted, "%s: rows %s, expected %s" % (
        label, [r for r, w in zip(rows, wanted) if r != w][:3] or rows[len(wanted):][:3],
        [w for r, w in zip(rows, wanted) if r != w][:3]))


# Chromium's layout of the site's cells spanning rows: the boxes of the lines of each.
LINE_PROBE = """<script type="text/javascript">
(function () {
  var out = [], cells = document.querySelectorAll("td[rowspan]"), i, j;
  for (i = 0; i < cells.length; i++) {
    var spans = cells[i].querySelectorAll("span"), lines = [];
    for (j = 0; j < spans.length; j++) {
      var r = spans[j].getBoundingClientRect();
      lines.push([r.top, parseFloat(getComputedStyle(spans[j]).fontSize),
                  spans[j].textContent]);
    }
    out.push(lines);
  }
  var pre = document.createElement("pre");
  pre.id = "quendra-lines";
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>"""


def check_spanning_lines(dom):
    """The lines of the merged cell stand one under another, none over the next."""
    found = re.search(r'<pre id="quendra-lines">(.*?)</pre>', dom, re.S)
    if not bars.check(found, "html (Chromium): no lines in the DOM"):
        return
    merged = [lines for lines in json.loads(html.unescape(found.group(1)))
              if any("season" in text for _, _, text in lines)]
    if not bars.check(len(merged) == 1, "html (Chromium): %d merged cells hold the label"
                      % len(merged)):
        return
    # Each line at least three quarters of its font size below the one before: the letters
    # of one line clear the next.
    lines = merged[0]
    bars.check(len(lines) == 3 and all(b[0] - a[0] >= 0.75 * a[1]
                                       for a, b in zip(lines, lines[1:])),
               "html (Chromium): the label's lines over one another: %s" % lines)


def spanning_word(doc, scratch, fixture):
    """AbiWord reads the table with the label in its merged cell and the caption outside it;
    Pandoc, which leaves merged cells apart, reads the label's last line once (it drops the
    first paragraph of a text box's first cell) and its first line no more than once."""
    target = os.path.join(scratch, "abiword.html")
    status, out = bars.run(["abiword", "--to=html", "-o", target, doc])
    if bars.check(status == 0 and os.path.exists(target),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(target, encoding="utf-8", errors="replace") as f:
            parser = cells.read_tables(f.read())
        cells.check_tables("word (AbiWord)", parser.tables, fixture.pages[0][0])
        cells.check_outside("word (AbiWord)", parser.outside, fixture.pages[0][1])
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        bars.check(out.count("reading") == 1 and out.count("Site") <= 1,
                   "word (Pandoc): the label's lines %d and %d times"
                   % (out.count("Site"), out.count("reading")))


def spanning_workbook(book, scratch):
    """The label once, in the first cell of the merged range; the cells it covers empty."""
    expected = []
    for r, row in enumerate(made.SPANNING_ROWS):
        expected.append(([row[0], ""] + row[1:]) if r == 0 else (["", ""] + row if r < 3 else
                                                                  list(row)))
    check_table_sheets("spanning workbook (Gnumeric)", read_sheets(book, scratch), [expected])


def site_pages(site, scratch, fixture, probe=None):
    """Each page of the site as Chromium lays it out (one run a page, `probe` added to the
    first): its tables and the text outside them; the first page's DOM."""
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return ""
    first = ""
    for n, (tables, paragraphs) in enumerate(fixture.pages, 1):
        page = os.path.join(site, "page%d.html" % n)
        if probe and n == 1:
            with open(page, encoding="utf-8") as f:
                markup = f.read()
            page = os.path.join(site, "probe.html")
            with open(page, "w", encoding="utf-8") as f:
                f.write(markup.replace("</body>", probe + "</body>"))
        out = bars.chromium(program, scratch, ["--dump-dom"], "file://" + urllib.parse.quote(page))
        start = re.search(r"<(!doctype|html)", out, re.I)
        dom = out[start.start():] if start else out
        first = first or dom
        parser = cells.read_tables(re.sub(r'<pre id="quendra-[^"]*">.*?</pre>', "", dom,
                                          flags=re.S))
        cells.check_tables("html page %d (Chromium)" % n, parser.tables, tables)
        cells.check_outside("html page %d (Chromium)" % n, parser.outside, paragraphs)
    return first


def conversions():
    drawing = cells.Fixture("framed_drawing", [([made.TITLE_BLOCK], made.DRAWING_LABELS)] * 3)
    for conversion in cells.conversions(drawing):
        if conversion[1] == "html":
            yield conversion[:3] + (lambda path, scratch: site_pages(path, scratch, drawing),)
        else:
            yield conversion
    spanning = cells.Fixture("spanning_label", [([made.SPANNING_ROWS], [made.SPANNING_CAPTION])])
    stem = os.path.join(DATA, "spanning_label")

    def site(path, scratch):
        check_spanning_lines(site_pages(path, scratch, spanning, LINE_PROBE))

    yield stem + ".pdf", "html", "spanning_label_html", site
    yield (stem + ".pdf", "ppt", "spanning_label.pptx",
           lambda path, scratch: cells.check_deck(path, scratch, spanning))
    yield stem + ".pdf", "word", "spanning_label.doc", lambda path, scratch: spanning_word(
        path, scratch, spanning)
    yield stem + ".pdf", "excel --excel-mode table", "spanning_label.xlsx", spanning_workbook

    def booktabs(path, scratch):
        sheets = read_sheets(path, scratch)
        check_page_sheets("booktabs (Gnumeric)", sheets[:1], made.NORTH_TABLE[0],
                          made.NORTH_TABLE[1:])
        check_page_sheets("amounts (Gnumeric)", sheets[1:], made.AMOUNTS_TABLE[0],
                          made.AMOUNTS_TABLE[1:])

    yield os.path.join(DATA, "booktabs_tables.pdf"), "excel", "booktabs_tables.xlsx", booktabs
    orders = os.path.join(DATA, "gnumeric_orders.pdf")
    rows = made.order_rows()
    yield orders, "excel", "gnumeric_orders.xlsx", lambda path, scratch: check_page_sheets(
        "orders by page (Gnumeric)", read_sheets(path, scratch), made.ORDER_HEADS, rows)
    yield orders, "excel --excel-mode table", "gnumeric_orders(1).xlsx", \
        lambda path, scratch: check_table_rows("orders by table (Gnumeric)",
                                               read_sheets(path, scratch),
                                               [made.ORDER_HEADS] + rows)
    with open(os.path.join(DATA, "statement_table.html"), encoding="utf-8") as f:
        statement = cells.tables_of(f.read())[0]
    pdf = os.path.join(DATA, "statement_table.pdf")
    yield pdf, "excel", "statement_table.xlsx", lambda path, scratch: check_page_sheets(
        "statement by page (Gnumeric)", read_sheets(path, scratch), statement[0], statement[1:])
    yield pdf, "excel --excel-mode table", "statement_table(1).xlsx", \
        lambda path, scratch: check_table_rows("statement by table (Gnumeric)",
                                               read_sheets(path, scratch), statement)


def check_table_rows(label, sheets, expected):
    """Excel by table of a table printed over several pages, a sheet to a page: the sheets'
    rows, one after the other, are the table's, cell for cell from the first column."""
    read = []
    for sheet in sheets:
        for row in sheet:
            row = list(row)
            while row and not row[-1]:
                row.pop()
            if row:
                read.append(row)
    bars.check(read == expected, "%s: rows %s, expected %s" % (
        label, [r for r, e in zip(read, expected) if r != e][:3] or read[len(expected):][:3],
        [e for r, e in zip(read, expected) if r != e][:3] or expected[len(read):][:3]))


def main():
    args, work = bars.arguments(__doc__, "framed-tables-")
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
