#!/usr/bin/python3
"""Makes the fixtures of tables in frames and of long ruled tables in tests/data/tables/.

    make_framed_table_fixtures.py [spanning|drawing|booktabs|orders|statement]...
                                  (all when none is named)

spanning_label.pdf (reportlab): a ruled figure of 5 columns and 7 rows under its caption,
every rule a stroked line; its first cell spans 2 columns and 3 rows and holds a label of
three lines in a box of its own (a stroked "re" inside the cell). SPANNING_ROWS holds the
table as a site reads it (the merged cell once, in its first row).

framed_drawing.pdf (reportlab): three A3 pages of a drawing (a plate with two holes drawn
with "re" and curves, a dimension line, four labels, DRAWING_LABELS) and its title block of
5 rows and 3 columns (TITLE_BLOCK) in the bottom-right corner:
- page 1: a page frame (a stroked "re" inset 20 points from the edge) around the drawing, the
  title block on its corner (its right and bottom sides on the frame's), every rule of the
  block a stroked line;
- page 2: the same frame, the title block's outline one stroked "re", its inner rules stroked
  lines;
- page 3: the title block of page 2 without the frame.

booktabs_tables.pdf (pdfLaTeX from booktabs_tables.tex, written beside it): two tables ruled
with booktabs (horizontal rules only), a paragraph above and below: page 1 sales by region,
each region set between the two rows of its quarters (NORTH_TABLE); page 2 amounts set flush
right, from one digit to twelve characters (AMOUNTS_TABLE).

gnumeric_orders.pdf (Gnumeric's ssconvert from gnumeric_orders.gnumeric, written beside it):
a sheet of 200 orders under a header, every cell ruled on its four sides, rows 16 points
tall, printed over six pages; dates and figures are numbers (set
flush right), the other cells text (flush left).
order_rows() gives the rows as the sheet shows them.

statement_table.pdf (headless Chromium from statement_table.html, written beside it): an
account statement of 150 rows in a table of collapsed 1-px borders (filled bars), 12-px DejaVu
Sans, cells padded 1 px and 2 px, headers flush left, amounts and balances flush right.

Needs python3-reportlab (spanning, drawing), pdflatex with booktabs (booktabs), gnumeric
(orders), chromium and fonts-dejavu-core (statement).
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "tables")

SPANNING_CAPTION = "Figure 3. Readings by site and season."
SPANNING_ROWS = [["Site / season / reading", "Spring", "Summer", "Autumn"],
                 ["mm", "mm", "mm"], ["2023", "2023", "2023"],
                 ["North", "A", "12", "14", "9"], ["North", "B", "11", "13", "8"],
                 ["South", "A", "20", "22", "17"], ["South", "B", "19", "21", "16"]]

TITLE_BLOCK = [["Title", "Bracket, left", "Sheet 1 of 1"],
               ["Drawn", "J. Okafor", "2024-03-11"],
               ["Checked", "M. Lund", "2024-03-14"],
               ["Material", "S235 steel", "t = 4 mm"],
               ["Scale", "1:2", "Dwg 4471-02"]]
DRAWING_LABELS = ["VIEW A", "2 x \u00d860", "Break all sharp edges", "400"]

NORTH_TABLE = [["Region", "Quarter", "2023", "2024"], ["North", "Q1", "120", "131"],
               ["", "Q2", "125", "119"], ["South", "Q1", "98", "104"],
               ["", "Q2", "101", "110"]]
AMOUNTS_TABLE = [["Item", "Amount"], ["Cable", "5"], ["Switches", "1,250,000.00"],
                 ["Labour", "38,400.50"], ["Tools", "712.00"]]
BOOKTABS_PARAGRAPHS = ["Sales by region and quarter, in thousands.",
                       "The figures for the second half follow in the next report.",
                       "Costs by item, in euros.", "All amounts include tax."]

ORDER_HEADS = ["ID", "Date", "Item", "Category", "Qty", "Amount"]
ORDER_CATEGORIES = ["Software", "Hardware", "Services", "Training"]


def fix_creation_date(path):
    """A fixed date of the same length: the same bytes every run."""
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(re.sub(rb"\(D:\d{14}", b"(D:20240101000000", data))


def write_spanning():
    """spanning_label.pdf: the ruled figure whose first cell, over 2 x 3, holds a boxed label."""
    from reportlab.pdfgen import canvas
    widths, height, left, top = (60, 60, 50, 50, 50), 16, 72, 700
    xs = [left]
    for w in widths:
        xs.append(xs[-1] + w)
    ys = [top - height * r for r in range(8)]
    c = canvas.Canvas(os.path.join(OUT, "spanning_label.pdf"), pagesize=(612, 792), invariant=1,
                      pageCompression=0)
    c.setFont("Helvetica", 9)
    c.drawString(72, 720, SPANNING_CAPTION)
    c.setLineWidth(0.8)
    for r, y in enumerate(ys):  # rows 2 and 3 ruled beside the merged cell only
        c.line(xs[2] if r in (1, 2) else xs[0], y, xs[-1], y)
    for k, x in enumerate(xs):  # the rule between its columns below it only
        c.line(x, ys[3] if k == 1 else ys[0], x, ys[-1])
    c.setLineWidth(0.5)
    c.rect(xs[0] + 6, ys[3] + 5, 64, ys[0] - ys[3] - 10, stroke=1, fill=0)
    for i, line in enumerate(SPANNING_ROWS[0][0].replace("/ ", "/\n").split("\n")):
        c.drawString(xs[0] + 10, ys[0] - 15 - 11 * i, line)
    for r, row in enumerate(SPANNING_ROWS):
        cells = row[1:] if r == 0 else row
        first = 2 if r < 3 else 0
        for k, text in enumerate(cells):
            c.drawString(xs[first + k] + 4, ys[r] - 11, text)
    c.showPage()
    c.save()


def write_drawing():
    """framed_drawing.pdf: the drawing framed with its title block ruled with lines, framed
    with the block outlined with "re", and the outlined block without the frame."""
    from reportlab.pdfgen import canvas
    from reportlab.lib.pagesizes import A3, landscape
    width, height = landscape(A3)
    c = canvas.Canvas(os.path.join(OUT, "framed_drawing.pdf"), pagesize=(width, height),
                      invariant=1, pageCompression=0)
    margin, widths, row = 20, (70, 120, 110), 16
    xs = [width - margin - sum(widths)]
    for w in widths:
        xs.append(xs[-1] + w)
    ys = [margin + row * (len(TITLE_BLOCK) - r) for r in range(len(TITLE_BLOCK) + 1)]
    for frame, outline in ((True, False), (True, True), (False, True)):
        if frame:
            c.setLineWidth(1.5)
            c.rect(margin, margin, width - 2 * margin, height - 2 * margin, stroke=1, fill=0)
        c.setLineWidth(0.7)
        c.rect(200, 300, 400, 250, stroke=1, fill=0)
        c.circle(300, 425, 30, stroke=1, fill=0)
        c.circle(500, 425, 30, stroke=1, fill=0)
        c.line(200, 260, 600, 260)
        c.line(200, 255, 200, 295)
        c.line(600, 255, 600, 295)
        c.setFont("Helvetica", 10)
        for (x, y), text in zip(((200, 580), (290, 470), (650, 420), (380, 264)),
                                DRAWING_LABELS):
            c.drawString(x, y, text)
        if outline:
            c.rect(xs[0], ys[-1], xs[-1] - xs[0], ys[0] - ys[-1], stroke=1, fill=0)
        inner_x = xs[1:-1] if outline else xs
        inner_y = ys[1:-1] if outline else ys
        for y in inner_y:
            c.line(xs[0], y, xs[-1], y)
        for x in inner_x:
            c.line(x, ys[0], x, ys[-1])
        c.setFont("Helvetica", 8)
        for r, cells in enumerate(TITLE_BLOCK):
            for k, text in enumerate(cells):
                c.drawString(xs[k] + 3, ys[r] - 11.5, text)
        c.showPage()
    c.save()


def latex_table(rows, spec, between):
    """The body of a booktabs tabular; `between` sets a first cell between its row and the
    next (empty there), as \\multirow would."""
    lines = [r"\begin{tabular}{%s}" % spec, r"\toprule", " & ".join(rows[0]) + r" \\",
             r"\midrule"]
    for r, row in enumerate(rows[1:]):
        cells = list(row)
        if between and cells[0]:
            cells[0] = r"\smash{\raisebox{-.5\normalbaselineskip}{%s}}" % cells[0]
        lines.append(" & ".join(cells) + r" \\")
    lines += [r"\bottomrule", r"\end{tabular}"]
    return "\n".join(lines)


def write_booktabs():
    """booktabs_tables.pdf: the two booktabs tables, a page each, by pdfLaTeX."""
    p = BOOKTABS_PARAGRAPHS
    source = "\n".join([
        r"\documentclass{article}", r"\usepackage{booktabs}", r"\pagestyle{empty}",
        r"\begin{document}", p[0], "", r"\medskip", latex_table(NORTH_TABLE, "llrr", True), "",
        r"\medskip", p[1], r"\newpage", p[2], "", r"\medskip",
        latex_table(AMOUNTS_TABLE, "lr", False),
        "", r"\medskip", p[3], r"\end{document}", ""])
    tex = os.path.join(OUT, "booktabs_tables.tex")
    with open(tex, "w", encoding="ascii") as f:
        f.write(source)
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
        subprocess.run(["pdflatex", "-interaction=batchmode", "-output-directory", work, tex],
                       env=env, check=True, timeout=120, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "booktabs_tables.pdf"), OUT)


def order_rows():
    """The 200 orders as the sheet shows them (dates yyyy-mm-dd, amounts with two decimals)."""
    rows = []
    for i in range(1, 201):
        day = datetime.date(2024, 2, 1) + datetime.timedelta(days=i)
        qty = (i * 37) % 300 + 5
        rows.append(["R%03d" % i, day.isoformat(), "Item number %d" % i,
                     ORDER_CATEGORIES[i % 4], str(qty), "%.2f" % (qty * 19.97 + i * 0.13)])
    return rows


def write_orders():
    """gnumeric_orders.pdf: 200 ruled rows printed by ssconvert."""
    def cell(r, c, value, kind, fmt=None):
        extra = ' ValueFormat="%s"' % fmt if fmt else ""
        return '<gnm:Cell Row="%d" Col="%d" ValueType="%d"%s>%s</gnm:Cell>' % (r, c, kind, extra,
                                                                             value)
    cells = [cell(0, c, h, 60) for c, h in enumerate(ORDER_HEADS)]
    for r, row in enumerate(order_rows(), 1):
        day = datetime.date.fromisoformat(row[1]) - datetime.date(1899, 12, 30)
        cells += [cell(r, 0, row[0], 60), cell(r, 1, day.days, 40, "yyyy-mm-dd"),
                  cell(r, 2, row[2], 60), cell(r, 3, row[3], 60), cell(r, 4, row[4], 40),
                  cell(r, 5, row[5], 40, "0.00")]
    border = "".join('<gnm:%s Style="1" Color="0:0:0"/>' % side
                     for side in ("Top", "Bottom", "Left", "Right"))
    style = ('<gnm:StyleRegion startCol="0" startRow="0" endCol="5" endRow="200"><gnm:Style '
             'HAlign="1" VAlign="2" WrapText="0" ShrinkToFit="0" Rotation="0" Shade="0" '
             'Indent="0" Locked="1" Hidden="0" Fore="0:0:0" Back="FFFF:FFFF:FFFF" '
             'PatternColor="0:0:0" Format="General"><gnm:Font Unit="10" Bold="0" Italic="0" '
             'Underline="0" StrikeThrough="0" Script="0">DejaVu Sans</gnm:Font><gnm:StyleBorder>'
             '%s</gnm:StyleBorder></gnm:Style></gnm:StyleRegion>' % border)
    columns = "".join('<gnm:ColInfo No="%d" Unit="%d"/>' % (n, w)
                      for n, w in enumerate((40, 70, 110, 70, 40, 60)))
    source = os.path.join(OUT, "gnumeric_orders.gnumeric")
    with open(source, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook '
                'xmlns:gnm="http://www.gnumeric.org/v10.dtd"><gnm:SheetNameIndex><gnm:SheetName>'
                'Orders</gnm:SheetName></gnm:SheetNameIndex><gnm:Sheets><gnm:Sheet><gnm:Name>'
                'Orders</gnm:Name><gnm:MaxCol>5</gnm:MaxCol><gnm:MaxRow>200</gnm:MaxRow>'
                '<gnm:Cols DefaultSizePts="48">%s</gnm:Cols><gnm:Rows DefaultSizePts="16"/>'
                '<gnm:Styles>%s</gnm:Styles><gnm:Cells>%s</gnm:Cells></gnm:Sheet></gnm:Sheets>'
                '</gnm:Workbook>\n' % (columns, style, "".join(cells)))
    target = os.path.join(OUT, "gnumeric_orders.pdf")
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    subprocess.run(["ssconvert", source, target], env=env, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    fix_creation_date(target)


def write_statement():
    """statement_table.pdf: 150 rows of 1-px borders printed by Chromium."""
    rows, balance = [], 1000.0
    for i in range(1, 151):
        amount = ((i * 53) % 400 - 200) / 7.0
        balance += amount
        rows.append(("2024-%02d-%02d" % (1 + i // 28 % 12, 1 + i % 28), "Payment %d" % i,
                     "%.2f" % amount, "%.2f" % (balance / 23.0), ("open", "paid", "late")[i % 3]))
    body = "\n".join("<tr><td>%s</td><td>%s</td><td class=n>%s</td><td class=n>%s</td>"
                     "<td>%s</td></tr>" % r for r in rows)
    markup = ('<!DOCTYPE html>\n<html><head><meta charset="utf-8"><style>\n@page { margin: 40px; }'
              '\nbody { font-family: "DejaVu Sans"; font-size: 12px; }\ntable { border-collapse: '
              'collapse; }\ntd, th { border: 1px solid #000; padding: 1px 2px; text-align: left; '
              '}\n.n { text-align: right; }\n</style></head><body>\n<p>Account statement, '
              'January to December.</p>\n<table>\n<tr><th>Date</th><th>Description</th>'
              '<th>Amount</th><th>Balance</th><th>Status</th></tr>\n%s\n</table>\n</body></html>\n'
              % body)
    source = os.path.join(OUT, "statement_table.html")
    with open(source, "w", encoding="utf-8") as f:
        f.write(markup)
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    target = os.path.join(OUT, "statement_table.pdf")
    with tempfile.TemporaryDirectory() as profile:
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu",
                        "--user-data-dir=" + profile, "--no-pdf-header-footer",
                        "--print-to-pdf=" + target, "file://" + os.path.abspath(source)],
                       check=True, timeout=120, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    fix_creation_date(target)


def main():
    os.makedirs(OUT, exist_ok=True)
    makers = {"spanning": write_spanning, "drawing": write_drawing, "booktabs": write_booktabs,
              "orders": write_orders, "statement": write_statement}
    for name in sys.argv[1:] or list(makers):
        if name not in makers:
            sys.exit("unknown fixture %s (%s)" % (name, ", ".join(makers)))
        makers[name]()


if __name__ == "__main__":
    main()
