#!/usr/bin/python3
"""Makes the fixtures of ruled tables in tests/data/tables/.

    make_table_fixtures.py [tall|browser|framed|invoice|canvas|gnumeric|twice|bordered|abiword|
                            panels|squared|siteplan]...   (all when none is named)

tall_font_tables.pdf, drawn with cairo and pango: two pages, each one table of two columns
(90 and 120 points wide) and four rows of 26 points, every cell a stroked rectangle of its own
(line width 1), its text set 6 points from the cell's left edge and centred across the row by
the line's height as pango lays it out (its font's ascent and descent).
- Page 1: the words at 16 points in Noto Naskh Arabic: the header's Latin letters fall back to
  Noto Sans, the figures are Noto Naskh Arabic's, a font whose ascent and descent (27.25 points
  at 16 points) reach past the row above and the row below.
- Page 2: the same table wholly in a Latin font as tall, Amiri (28.1 points).
TABLE holds each row's cells, as each page shows them.

browser_tables.pdf, printed by headless Chromium from browser_tables.html (written beside it):
three pages, each a paragraph and a table (and a last paragraph on page 3), 12-px DejaVu Sans,
collapsed 1-px borders that Chromium draws as filled rectangles 1 px thin, figures aligned
right, headers and names left (one table to a page: AbiWord and Pandoc read one framed table
of a Word page):
- cells padded 4 px: the gap between the figures of two cells is as wide as a word space;
- cells padded 1 px, the browser's own padding;
- cells not padded: the letters of neighbouring cells stand closer than a word space, so one
  word of the page runs across a border ("CodeName").
The readers take the tables and paragraphs to expect from the HTML.

framed_tables.pdf, printed by headless Chromium from framed_tables.html (written beside it):
three pages without page margins, each a paragraph and a table, 12-px DejaVu Sans, in the ways
browsers draw a table's frame over or around its cells' backgrounds:
- a table of collapsed 1-px borders (filled rectangles 1 px thin) whose header cells have a
  background, filled from the lower edge of the table's top border;
- an SVG figure of a table, every cell a rect with a 1-px stroke, the header's filled too:
  Chromium paints each header cell as a filled rectangle ("re f") and then the same rectangle
  stroked ("re S");
- a table with the browser's own borders, "<table border=1>": every cell framed apart, 2 px from
  its neighbours, in an inset border that Chromium draws as bars 1 px thin, the sides of each
  frame mitred at one end where their grey meets the other grey (filled four-cornered shapes
  with a slanted end), around them the table's outset frame drawn alike; a last paragraph.
SVG_TABLE holds the figure's rows; the readers take the other tables and the paragraphs from
the HTML.

invoice_table.pdf, printed by headless Chromium from invoice_table.html (written beside it): an
invoice in 11-pt Noto Sans (a font whose ascent and descent span 1.36 times its size), a
table of collapsed 1-px borders with cells padded 4 px whose header reads "Unit price", and
a paragraph 6 px below the table: the site's table grows over that paragraph when its text is
set larger than the page's. The readers take the table and the paragraphs from the HTML.

canvas_tables.pdf, drawn with reportlab's canvas: a paragraph and a table of CANVAS_TABLE, every
cell a rectangle of its own (line width 0.75), the header cells filled and stroked by one
operator ("re B*"), the others stroked ("re S"), each text 5 points from its cell's left edge.

gnumeric_tables.pdf, printed by Gnumeric's ssconvert from gnumeric_tables.gnumeric (written
beside it): two sheets of a title merged over the columns, a filled header and ten rows, every
cell ruled on its four sides, the first of 5 columns (page 1), the second of 8 (pages 2 and 3:
the title's row open at the page's edge). Gnumeric strokes each cell's rules on their own, each
a point longer than the cell, so that they overlap the next.

twice_stroked_tables.pdf (reportlab): a grid of rules stroked across the whole table, after
the outline of one cell ("Revenue") stroked on its own.

bordered_tables.pdf, printed by headless Chromium from bordered_tables.html: two invoices in
"<table border=2>", a bevelled frame 2 px thick around cells framed apart.

abiword_tables.pdf, printed by AbiWord from abiword_tables.rtf: a table whose blank top-left
cell has no rules of its own (AbiWord strokes each cell's sides white, then black).

panel_infographic.pdf, squared_paper.pdf, site_plan.pdf (reportlab): an infographic of four
panels of free text framed by stroked rules above a footer of about 150 words; a page of
squared paper (26 x 35 squares) with handwritten curves; a site plan of stroked lines with no
text inside its rooms, bays and beds. None holds a table.

Needs python3-gi, python3-gi-cairo, gir1.2-pango-1.0, fonts-noto-core and fonts-hosny-amiri
(tall), chromium and fonts-dejavu-core (browser, framed, bordered), fonts-noto-core (invoice),
python3-reportlab (canvas, twice, panels, squared, siteplan), gnumeric (gnumeric), abiword
(abiword).
"""
import os
import shutil
import subprocess
import sys
import tempfile

import re

try:
    import cairo
    import gi

    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    from gi.repository import Pango, PangoCairo  # noqa: E402
except ImportError:
    cairo = None  # the other fixtures are made without cairo and pango

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "tables")

TABLE = [["Year", "Revenue"], ["2022", "1,250.50"], ["2023", "1,410.75"], ["2024", "1,602.00"]]
FONTS = ["Noto Naskh Arabic", "Amiri"]  # page by page
SIZE = 16
ROW = 26
WIDTHS = (90, 120)
LEFT, TOP = 60, 80
PAGE = (320, 240)


def table_page(cr, family):
    context = PangoCairo.create_context(cr)
    PangoCairo.context_set_resolution(context, 72)  # font sizes in points
    font = Pango.FontDescription.from_string(family)
    font.set_size(SIZE * Pango.SCALE)
    cr.set_line_width(1)
    y = TOP
    for cells in TABLE:
        x = LEFT
        for text, width in zip(cells, WIDTHS):
            cr.rectangle(x, y, width, ROW)
            cr.stroke()
            layout = Pango.Layout.new(context)
            layout.set_font_description(font)
            layout.set_text(text, -1)
            _, logical = layout.get_extents()
            cr.move_to(x + 6, y + (ROW - logical.height / Pango.SCALE) / 2)
            PangoCairo.show_layout(cr, layout)
            x += width
        y += ROW
    cr.show_page()


def write_tall():
    if cairo is None:
        sys.exit("python3-gi-cairo and gir1.2-pango-1.0 are not installed: "
                 "tall_font_tables.pdf not made")
    surface = cairo.PDFSurface(os.path.join(OUT, "tall_font_tables.pdf"), *PAGE)
    # A fixed date: the same bytes every run.
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
    cr = cairo.Context(surface)
    for family in FONTS:
        table_page(cr, family)
    surface.finish()


BROWSER_STYLE = """body { font-family: "DejaVu Sans"; font-size: 12px; margin: 40px; }
table { border-collapse: collapse; margin: 12px 0 24px 0; }
td, th { border: 1px solid #000; font-weight: normal; text-align: left; }
td.n { text-align: right; }
table.padded td, table.padded th { padding: 4px; }
table.tight td { padding: 0; }
p.page { break-before: page; }"""

# Each table: its class (the padding), its rows; a figure (a cell starting with a digit) stands
# on the right of its cell, in the tight table the first column too.
BROWSER_TABLES = [
    ("padded", [["Region", "Q1", "Q2", "Q3", "Q4"],
                ["North", "1,200", "1,350", "1,420", "1,510"],
                ["South", "980", "1,010", "995", "1,040"]]),
    ("", [["Item", "2023", "2024"], ["Costs", "9,870", "10,420"], ["Sales", "14,250", "15,980"]]),
    ("tight", [["Code", "Name", "Stock"], ["AB12", "Widget", "340"], ["CD345", "Gadget", "1,205"],
               ["EF6", "Sprocket", "87"]]),
]
BROWSER_PARAGRAPHS = ["Quarterly sales by region, in units.",
                      "Sales by year with the browser's own cell padding.",
                      "Stock by part code in cells without padding.",
                      "Figures are rounded to the nearest ten."]


def browser_html():
    parts = []
    for n, ((kind, rows), paragraph) in enumerate(zip(BROWSER_TABLES, BROWSER_PARAGRAPHS)):
        parts.append("<p%s>%s</p>" % (' class="page"' if n else "", paragraph))
        markup = []
        for r, row in enumerate(rows):
            cells = []
            for c, text in enumerate(row):
                tag = "th" if r == 0 and kind == "padded" else "td"
                right = text[0].isdigit() or (kind == "tight" and c == 0)
                cells.append("<%s%s>%s</%s>" % (tag, ' class="n"' if right else "", text, tag))
            markup.append("<tr>%s</tr>" % "".join(cells))
        parts.append('<table%s>\n%s\n</table>' % (' class="%s"' % kind if kind else "",
                                                   "\n".join(markup)))
    parts.append("<p>%s</p>" % BROWSER_PARAGRAPHS[-1])
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>\n%s\n</style></head>'
            "<body>\n%s\n</body></html>\n" % (BROWSER_STYLE, "\n".join(parts)))


def print_html(stem, markup):
    """Writes stem.html and prints it to stem.pdf with headless Chromium."""
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not program:
        sys.exit("chromium is not installed: %s.pdf not made" % stem)
    source = os.path.join(OUT, stem + ".html")
    with open(source, "w", encoding="utf-8") as f:
        f.write(markup)
    target = os.path.join(OUT, stem + ".pdf")
    with tempfile.TemporaryDirectory(prefix=stem.replace("_", "-") + "-") as scratch:
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                        "--no-first-run", "--disable-background-networking",
                        "--disable-component-update", "--disable-sync",
                        "--user-data-dir=" + os.path.join(scratch, "profile"),
                        "--no-pdf-header-footer", "--print-to-pdf=" + target,
                        "file://" + os.path.abspath(source)],
                       check=True, timeout=120, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def write_browser():
    print_html("browser_tables", browser_html())


FRAMED_STYLE = """@page { margin: 0; }
body { font-family: "DejaVu Sans"; font-size: 12px; margin: 40px; }
table { margin: 12px 0 24px 0; }
table.shaded { border-collapse: collapse; }
table.shaded td, table.shaded th { border: 1px solid #000; padding: 4px; text-align: left; }
table.shaded th { background: #ccddee; font-weight: normal; }
p.page { break-before: page; }"""

# The SVG figure: its rows, the columns' widths and the rows' height in CSS pixels.
SVG_TABLE = [["Item", "Count", "Price"], ["Apples", "12", "3.40"], ["Pears", "7", "2.15"],
             ["Plums", "30", "0.90"]]
SVG_WIDTHS = (110, 80, 80)
SVG_ROW = 24

FRAMED_TABLES = [
    ("shaded", [["Fruit", "Price"], ["Apples", "3.40"], ["Pears", "2.15"], ["Plums", "0.90"]]),
    ("border", [["Region", "Q1", "Q2", "Q3"], ["North", "1,200", "1,350", "1,420"],
                ["South", "980", "1,010", "995"], ["West", "770", "815", "860"]]),
]
FRAMED_PARAGRAPHS = ["Fruit prices with a shaded header row.",
                     "Stock by item, drawn as a figure.",
                     "Quarterly units in the browser's own table borders.",
                     "Figures are rounded to the nearest ten."]


def svg_table():
    width, height = sum(SVG_WIDTHS) + 2, SVG_ROW * len(SVG_TABLE) + 2
    parts = ['<svg width="%d" height="%d" xmlns="http://www.w3.org/2000/svg" '
             'font-family="DejaVu Sans" font-size="12">' % (width, height)]
    for r, row in enumerate(SVG_TABLE):
        x = 1
        for text, w in zip(row, SVG_WIDTHS):
            y = 1 + r * SVG_ROW
            parts.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s" stroke="#000"/>'
                         % (x, y, w, SVG_ROW, "#ccddee" if r == 0 else "none"))
            parts.append('<text x="%d" y="%d">%s</text>' % (x + 6, y + 16, text))
            x += w
    return "\n".join(parts + ["</svg>"])


def html_table(kind, rows):
    markup = ["<tr>%s</tr>" % "".join("<%s>%s</%s>" % ("th" if r == 0 else "td", text,
                                                          "th" if r == 0 else "td")
                                      for text in row)
              for r, row in enumerate(rows)]
    attributes = ' class="shaded"' if kind == "shaded" else ' border="1"'
    return "<table%s>\n%s\n</table>" % (attributes, "\n".join(markup))


def framed_html():
    shaded, border = FRAMED_TABLES
    paragraphs = FRAMED_PARAGRAPHS
    parts = ["<p>%s</p>" % paragraphs[0], html_table(*shaded),
             '<p class="page">%s</p>' % paragraphs[1], svg_table(),
             '<p class="page">%s</p>' % paragraphs[2], html_table(*border),
             "<p>%s</p>" % paragraphs[3]]
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>\n%s\n</style></head>'
            "<body>\n%s\n</body></html>\n" % (FRAMED_STYLE, "\n".join(parts)))


def write_framed():
    print_html("framed_tables", framed_html())


INVOICE_STYLE = """body { font-family: "Noto Sans"; font-size: 11pt; margin: 40px; }
table { border-collapse: collapse; margin: 8px 0 6px 0; }
td { border: 1px solid #000; padding: 4px; }
td.n { text-align: right; }
p { margin: 0; }"""
INVOICE_TABLE = [["Item", "Qty", "Unit price", "Amount"],
                 ["Desk lamp", "2", "24.50", "49.00"],
                 ["Paper, A4", "10", "4.20", "42.00"],
                 ["Delivery", "1", "9.90", "9.90"]]
INVOICE_PARAGRAPHS = ["Invoice 2024-117 for Harbour Books.",
                      "Payment is due within 30 days of the invoice date."]


def invoice_html():
    rows = ["<tr>%s</tr>" % "".join('<td%s>%s</td>' % (' class="n"' if text[0].isdigit() else "",
                                                         text) for text in row)
            for row in INVOICE_TABLE]
    return ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>\n%s\n</style></head>'
            "<body>\n<p>%s</p>\n<table>\n%s\n</table>\n<p>%s</p>\n</body></html>\n"
            % (INVOICE_STYLE, INVOICE_PARAGRAPHS[0], "\n".join(rows), INVOICE_PARAGRAPHS[1]))


def write_invoice():
    print_html("invoice_table", invoice_html())


CANVAS_TABLE = [["Part", "Stock", "Bin"], ["Washer", "1,200", "A4"], ["Bolt", "340", "B2"],
                ["Nut", "87", "C7"]]
CANVAS_PARAGRAPH = "Parts in stock, each cell a rectangle of its own."


def write_canvas():
    from reportlab.lib import colors
    from reportlab.pdfgen import canvas
    page = (400, 300)
    c = canvas.Canvas(os.path.join(OUT, "canvas_tables.pdf"), pagesize=page, invariant=1,
                      pageCompression=0)
    c.setFont("Helvetica", 10)
    c.drawString(40, 260, CANVAS_PARAGRAPH)
    widths, height = (100, 70, 60), 20
    c.setLineWidth(0.75)
    y = 230
    for r, row in enumerate(CANVAS_TABLE):
        x = 40
        for text, w in zip(row, widths):
            c.setFillColor(colors.Color(0.8, 0.87, 0.93))
            c.rect(x, y, w, height, stroke=1, fill=1 if r == 0 else 0)
            c.setFillColor(colors.black)
            c.drawString(x + 5, y + 6, text)
            x += w
        y -= height
    c.showPage()
    c.save()


# The Gnumeric sheets: a title merged across the columns, a filled header, ten rows of an area
# and its figures; each sheet's columns, the first 5 and all 8.
SHEET_HEADS = ["Region", "Units", "Revenue", "Orders", "Share", "Cost", "Margin", "Stock"]
SHEET_TITLE = "Quarterly orders by region"


def sheet_rows(columns):
    """The rows of a sheet of `columns` columns below its title, header first."""
    rows = [SHEET_HEADS[:columns]]
    for r in range(10):
        rows.append(["Area %d" % (r + 1)] +
                    ["%d.%02d" % (100 + 37 * r + 11 * c, (r * 7 + c) % 100)
                     for c in range(1, columns)])
    return rows


def gnumeric_sheet(name, columns):
    """One sheet of Gnumeric's XML: every cell ruled on all four sides, the header filled."""
    def cell(r, c, text):
        return '<gnm:Cell Row="%d" Col="%d" ValueType="60">%s</gnm:Cell>' % (r, c, text)

    def style(first, last, back):
        border = "".join('<gnm:%s Style="1" Color="0:0:0"/>' % side
                         for side in ("Top", "Bottom", "Left", "Right"))
        return ('<gnm:StyleRegion startCol="0" startRow="%d" endCol="%d" endRow="%d">'
                '<gnm:Style HAlign="1" VAlign="2" WrapText="0" ShrinkToFit="0" Rotation="0" '
                'Shade="%d" Indent="0" Locked="1" Hidden="0" Fore="0:0:0" Back="%s" '
                'PatternColor="0:0:0" Format="General"><gnm:Font Unit="10" Bold="0" Italic="0" '
                'Underline="0" StrikeThrough="0" Script="0">DejaVu Sans</gnm:Font>'
                '<gnm:StyleBorder>%s</gnm:StyleBorder></gnm:Style></gnm:StyleRegion>'
                % (first, columns - 1, last, 1 if back else 0, back or "FFFF:FFFF:FFFF", border))
    cells = [cell(0, 0, SHEET_TITLE)]
    for r, row in enumerate(sheet_rows(columns)):
        cells += [cell(r + 1, c, text) for c, text in enumerate(row)]
    styles = style(0, 0, None) + style(1, 1, "CCCC:DDDD:EEEE") + style(2, 11, None)
    return ('<gnm:Sheet><gnm:Name>%s</gnm:Name><gnm:MaxCol>%d</gnm:MaxCol>'
            '<gnm:MaxRow>11</gnm:MaxRow><gnm:Styles>%s</gnm:Styles><gnm:Cells>%s</gnm:Cells>'
            '<gnm:MergedRegions><gnm:Merge>A1:%s1</gnm:Merge></gnm:MergedRegions></gnm:Sheet>'
            % (name, columns - 1, styles, "".join(cells), chr(ord("A") + columns - 1)))


def write_gnumeric():
    """gnumeric_tables.pdf: the sheets of 5 and 8 columns printed by ssconvert, a page each."""
    sheets = [("Five", 5), ("Eight", 8)]
    source = os.path.join(OUT, "gnumeric_tables.gnumeric")
    with open(source, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd"><gnm:SheetNameIndex>%s'
                '</gnm:SheetNameIndex><gnm:Sheets>%s</gnm:Sheets></gnm:Workbook>\n'
                % ("".join("<gnm:SheetName>%s</gnm:SheetName>" % n for n, _ in sheets),
                   "".join(gnumeric_sheet(n, c) for n, c in sheets)))
    target = os.path.join(OUT, "gnumeric_tables.pdf")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run(["ssconvert", source, target], env=env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fix_creation_date(target)


def fix_creation_date(path):
    """A fixed date of the same length: the same bytes every run."""
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(re.sub(rb"\(D:\d{14}Z\)", b"(D:20240101000000Z)", data))


# The table whose "Revenue" cell is stroked on its own before the grid.
TWICE_TABLE = [["Region", "Revenue", "Orders", "Share"], ["North", "310.20", "41", "22%"],
               ["South", "287.65", "37", "19%"], ["East", "402.10", "55", "28%"],
               ["West", "198.90", "26", "13%"]]
TWICE_PARAGRAPH = "Revenue by region; the highlighted cell was checked twice."


def write_twice():
    """twice_stroked_tables.pdf (reportlab): a grid of stroked lines, each rule one line across
    the table, after the outline of the "Revenue" cell stroked on its own."""
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(os.path.join(OUT, "twice_stroked_tables.pdf"), pagesize=(420, 300),
                      invariant=1, pageCompression=0)
    c.setFont("Helvetica", 10)
    c.drawString(40, 262, TWICE_PARAGRAPH)
    widths, height, left, top = (90, 80, 70, 60), 20, 40, 240
    xs = [left]
    for w in widths:
        xs.append(xs[-1] + w)
    ys = [top - height * r for r in range(len(TWICE_TABLE) + 1)]
    c.setLineWidth(0.5)
    c.rect(xs[1], ys[1], widths[1], height, stroke=1, fill=0)
    for y in ys:
        c.line(xs[0], y, xs[-1], y)
    for x in xs:
        c.line(x, ys[0], x, ys[-1])
    for r, row in enumerate(TWICE_TABLE):
        for x, text in zip(xs, row):
            c.drawString(x + 5, ys[r] - 14, text)
    c.showPage()
    c.save()


# The invoice of "<table border=2>": its paragraphs and rows.
BORDER_TABLES = [
    [["Item", "Qty", "Unit", "Tax", "Amount"], ["Design", "12", "45.00", "20%", "540.00"],
     ["Delivery", "1", "38.70", "20%", "38.70"], ["Support", "8", "51.60", "20%", "412.80"],
     ["Total", "", "", "", "1,198.44"]],
    [["Service", "Amount"], ["Design", "540.00"], ["Delivery", "540.00"]],
]
BORDER_PARAGRAPHS = ["Invoice 2024-117 for services delivered in March.",
                     "Invoice 2024-118, the same services again.",
                     "Payment is due within thirty days."]


def write_bordered():
    """bordered_tables.pdf: two invoices in "<table border=2>" printed by headless Chromium."""
    parts = []
    for n, rows in enumerate(BORDER_TABLES):
        parts.append("<p%s>%s</p>" % (' class="page"' if n else "", BORDER_PARAGRAPHS[n]))
        markup = ["<tr>%s</tr>" % "".join("<%s>%s</%s>" % ("th" if r == 0 else "td", text,
                                                              "th" if r == 0 else "td")
                                          for text in row)
                  for r, row in enumerate(rows)]
        parts.append('<table border="2">\n%s\n</table>' % "\n".join(markup))
    parts.append("<p>%s</p>" % BORDER_PARAGRAPHS[-1])
    style = ("@page { margin: 0; }\nbody { font-family: \"DejaVu Sans\"; font-size: 12px; "
             "margin: 40px; }\np.page { break-before: page; }")
    print_html("bordered_tables",
               '<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>\n%s\n</style></head>'
               "<body>\n%s\n</body></html>\n" % (style, "\n".join(parts)))


# AbiWord's table whose top-left cell is blank and unruled.
ABIWORD_TABLE = [["", "Parcels", "Returns", "Claims"], ["January", "1,240", "36", "4"],
                 ["February", "1,180", "41", "7"], ["March", "1,395", "29", "2"]]
ABIWORD_PARAGRAPHS = ["Monthly figures for the northern depot.",
                      "Returns fell in March after the new labels."]


def write_abiword():
    """abiword_tables.pdf: an RTF table printed by AbiWord, every cell ruled on its four sides
    but the top-left one, ruled only below and on its right (AbiWord 3 then draws no side of
    it): each cell's sides are stroked white, then black, with square caps."""
    rule = r"\brdrs\brdrw10"
    out = [r"{\rtf1\ansi\deff0{\fonttbl{\f0 DejaVu Sans;}}\f0\fs20",
           r"\pard %s\par" % ABIWORD_PARAGRAPHS[0]]
    for r, row in enumerate(ABIWORD_TABLE):
        out.append(r"\trowd\trgaph70")
        for c in range(len(row)):
            sides = "br" if r == 0 and c == 0 else "tlbr"
            out.append("".join(r"\clbrdr%s%s" % (s, rule) for s in sides) +
                       r"\cellx%d" % (1800 * (c + 1)))
        out.append("".join(r"\pard\intbl %s\cell" % text for text in row) + r"\row")
    out.append(r"\pard %s\par}" % ABIWORD_PARAGRAPHS[1])
    source = os.path.join(OUT, "abiword_tables.rtf")
    with open(source, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")
    target = os.path.join(OUT, "abiword_tables.pdf")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run(["abiword", "--to=pdf", "-o", target, source], env=env, check=True,
                   timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fix_creation_date(target)


# The infographic: its title, its four panels (a heading, a figure and free text each) and the
# footer that runs across the page below them.
PANELS_TITLE = "Water use in the Ashford valley, 2024"
PANELS = [
    ("Homes", "38%", ["Households drew more water in the dry summer,",
                      "most of it for gardens and washing; meters",
                      "fitted last year cut the use of the largest",
                      "homes by a tenth."]),
    ("Farms", "41%", ["Irrigation of the lower fields took the most",
                      "water of any use, though drip lines on three",
                      "farms saved enough to supply a village for",
                      "a month."]),
    ("Industry", "14%", ["The paper mill and the dairy used less than",
                         "in 2023: both now clean and reuse the water",
                         "of their rinsing lines before it returns",
                         "to the river."]),
    ("Leaks", "7%", ["Burst mains and slow leaks lost water that",
                     "no one used; the new pressure valves on the",
                     "hill roads halved the bursts of the winter",
                     "months."]),
]
PANELS_FOOTER = (
    "About these figures. The shares are of all water drawn from the river and the two wells "
    "of the valley between January and December, as the water board measured it at its "
    "pumping stations and as the farms reported it under their licences. Household use is "
    "estimated from the meters of one home in five and scaled to the whole valley by the "
    "number of homes on the register. Industrial use is measured at each works. Leaks are "
    "what remains when every measured use is taken from the water put into the mains, so "
    "they carry the errors of every other figure as well. The figures are rounded to the "
    "nearest whole per cent, and may not add up to a hundred. The board will publish the "
    "figures of each parish in the spring, together with the plans for the new reservoir "
    "above the village of Harnley and the meters that every home will have by 2027.")


def footer_lines(width):
    """The footer wrapped at `width` characters."""
    lines, line = [], ""
    for word in PANELS_FOOTER.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    return lines + [line]


def write_panels():
    """panel_infographic.pdf (reportlab): a one-page infographic, its title above a frame of
    stroked rules; inside it two rows of two panels of free text, divided by a stroked rule
    down the middle and one across, and below them, across a rule, the ~150-word footer."""
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(os.path.join(OUT, "panel_infographic.pdf"), pagesize=(612, 792),
                      invariant=1, pageCompression=0)
    c.setFont("Helvetica-Bold", 18)
    c.drawString(40, 750, PANELS_TITLE)
    left, right, top, middle, bottom = 36, 576, 730, 306, 60
    rows = (730, 540, 350)  # the panels' top edges and the footer's
    c.setLineWidth(1.5)
    for y in (top,) + rows[1:] + (bottom,):
        c.line(left, y, right, y)
    for x in (left, right):
        c.line(x, top, x, bottom)
    c.line(middle, rows[0], middle, rows[2])
    for n, (heading, figure, text) in enumerate(PANELS):
        x = left + 14 if n % 2 == 0 else middle + 14
        y = rows[n // 2] - 30
        c.setFont("Helvetica-Bold", 14)
        c.drawString(x, y, heading)
        c.setFont("Helvetica-Bold", 36)
        c.drawString(x, y - 50, figure)
        c.setFont("Helvetica", 10)
        for k, line in enumerate(text):
            c.drawString(x, y - 80 - 14 * k, line)
    c.setFont("Helvetica", 9)
    for k, line in enumerate(footer_lines(118)):
        c.drawString(left + 14, rows[2] - 24 - 13 * k, line)
    c.showPage()
    c.save()


def write_squared():
    """squared_paper.pdf (reportlab): a page of squared paper, 26 squares across and 35 down
    in thin blue rules, with a few handwritten strokes (curves, no text)."""
    from reportlab.lib import colors
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(os.path.join(OUT, "squared_paper.pdf"), pagesize=(595, 842),
                      invariant=1, pageCompression=0)
    step, left, top = 20, 37, 771
    c.setStrokeColor(colors.Color(0.55, 0.7, 0.9))
    c.setLineWidth(0.4)
    for k in range(27):
        c.line(left + step * k, top, left + step * k, top - 35 * step)
    for k in range(36):
        c.line(left, top - step * k, left + 26 * step, top - step * k)
    c.setStrokeColor(colors.Color(0.1, 0.1, 0.4))
    c.setLineWidth(1.2)
    for k in range(6):
        y = top - 50 - 40 * k
        p = c.beginPath()
        p.moveTo(60, y)
        for j in range(8):
            x = 60 + 55 * j
            p.curveTo(x + 10, y + 14, x + 25, y - 12, x + 40, y + 6)
            p.curveTo(x + 45, y + 12, x + 50, y - 4, x + 55, y)
        c.drawPath(p, stroke=1, fill=0)
    c.showPage()
    c.save()


def write_siteplan():
    """site_plan.pdf (reportlab): a site plan of stroked lines, its title and scale the only
    text: the plot's boundary, a house divided into rooms, a row of parking bays, a garden of
    four beds and a road."""
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(os.path.join(OUT, "site_plan.pdf"), pagesize=(842, 595), invariant=1,
                      pageCompression=0)
    c.setFont("Helvetica", 12)
    c.drawString(40, 560, "Site plan, plot 14, Mill Lane")
    c.setFont("Helvetica", 8)
    c.drawString(40, 30, "Scale 1:200")
    c.setLineWidth(1)

    def box(x, y, w, h):  # four lines, as drawing programs export a rectangle
        for a, b in (((x, y), (x + w, y)), ((x + w, y), (x + w, y + h)),
                     ((x + w, y + h), (x, y + h)), ((x, y + h), (x, y))):
            c.line(a[0], a[1], b[0], b[1])
    box(60, 80, 700, 440)  # the plot
    box(100, 300, 240, 180)  # the house and its rooms
    c.line(220, 300, 220, 480)
    c.line(100, 390, 340, 390)
    c.line(280, 390, 280, 480)
    box(420, 120, 300, 60)  # the parking bays
    for k in range(1, 6):
        c.line(420 + 50 * k, 120, 420 + 50 * k, 180)
    box(420, 300, 240, 160)  # the garden's beds
    c.line(540, 300, 540, 460)
    c.line(420, 380, 660, 380)
    c.line(60, 60, 760, 60)  # the road
    c.line(60, 40, 760, 40)
    c.showPage()
    c.save()


def main():
    os.makedirs(OUT, exist_ok=True)
    makers = {"tall": write_tall, "browser": write_browser, "framed": write_framed,
              "invoice": write_invoice, "canvas": write_canvas, "gnumeric": write_gnumeric,
              "twice": write_twice, "bordered": write_bordered, "abiword": write_abiword,
              "panels": write_panels, "squared": write_squared, "siteplan": write_siteplan}
    for name in sys.argv[1:] or list(makers):
        if name not in makers:
            sys.exit("unknown fixture %s (%s)" % (name, ", ".join(makers)))
        makers[name]()


if __name__ == "__main__":
    main()
