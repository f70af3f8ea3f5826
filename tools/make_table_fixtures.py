#!/usr/bin/python3
"""Makes the fixtures of ruled tables in tests/data/tables/.

tall_font_tables.pdf, drawn with cairo and pango: two pages, each one table of two columns
(90 and 120 points wide) and four rows of 26 points, every cell a stroked rectangle of its own
(line width 1), its text set 6 points from the cell's left edge and centred across the row by
the line's height as pango lays it out (its font's ascent and descent).
- Page 1: the words at 16 points in Noto Naskh Arabic: the header's Latin letters fall back to
  Noto Sans, the figures are Noto Naskh Arabic's, a font whose ascent and descent (27.25 points
  at 16 points) reach past the row above and the row below.
- Page 2: the same table wholly in a Latin font as tall, Amiri (28.1 points).
TABLE holds each row's cells, as each page shows them.

Needs python3-gi, python3-gi-cairo, gir1.2-pango-1.0, fonts-noto-core and fonts-hosny-amiri.
"""
import os

import cairo
import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
from gi.repository import Pango, PangoCairo  # noqa: E402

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


def main():
    os.makedirs(OUT, exist_ok=True)
    surface = cairo.PDFSurface(os.path.join(OUT, "tall_font_tables.pdf"), *PAGE)
    # A fixed date: the same bytes every run.
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
    cr = cairo.Context(surface)
    for family in FONTS:
        table_page(cr, family)
    surface.finish()


if __name__ == "__main__":
    main()
