#!/usr/bin/python3
"""Makes the fixtures of ruled tables in tests/data/tables/.

    make_table_fixtures.py [tall|browser|framed|invoice|canvas]...   (all when none is named)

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

Needs python3-gi, python3-gi-cairo, gir1.2-pango-1.0, fonts-noto-core and fonts-hosny-amiri
(tall), chromium and fonts-dejavu-core (browser, framed), fonts-noto-core (invoice),
python3-reportlab (canvas).
"""
import os
import shutil
import subprocess
import sys
import tempfile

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


def main():
    os.makedirs(OUT, exist_ok=True)
    makers = {"tall": write_tall, "browser": write_browser, "framed": write_framed,
              "invoice": write_invoice,
              "canvas": write_canvas}
    for name in sys.argv[1:] or list(makers):
        if name not in makers:
            sys.exit("unknown fixture %s (%s)" % (name, ", ".join(makers)))
        makers[name]()


if __name__ == "__main__":
    main()
