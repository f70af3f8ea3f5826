#!/usr/bin/env python3
"""Makes the fixtures of vertical writing in tests/data/text/.

Japanese set in columns with reportlab's non-embedded CID font HeiseiMin-W3 under the vertical
CMap UniJIS-UCS2-V (writing mode 1): the glyphs advance down the page, and columns follow one
another from right to left.

vertical_one_column.pdf: one column, "縦書きの文章です。東京都", 16 points, from the top right.
vertical_two_columns.pdf: two columns of 16 points, 24 points apart: "あいうえお" on the right,
"日本語" on its left.

Needs python3-reportlab.
"""
import os

from reportlab import rl_config

rl_config.invariant = 1  # no dates or random identifiers: the same bytes every run

from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.cidfonts import UnicodeCIDFont  # noqa: E402
from reportlab.pdfgen import canvas  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
PAGE = (300, 400)
SIZE = 16

ONE_COLUMN = ["縦書きの文章です。東京都"]
TWO_COLUMNS = ["あいうえお", "日本語"]


def columns(path, lines):
    font = UnicodeCIDFont("HeiseiMin-W3", isVertical=True)
    pdfmetrics.registerFont(font)
    c = canvas.Canvas(path, pagesize=PAGE, pageCompression=0)
    c.setFont(font.name, SIZE)
    for i, line in enumerate(lines):
        # Each column's origin is the top middle of its first glyph.
        c.drawString(250 - 1.5 * SIZE * i, 370, line)
    c.save()


def main():
    os.makedirs(OUT, exist_ok=True)
    columns(os.path.join(OUT, "vertical_one_column.pdf"), ONE_COLUMN)
    columns(os.path.join(OUT, "vertical_two_columns.pdf"), TWO_COLUMNS)


if __name__ == "__main__":
    main()
