#!/usr/bin/python3
"""Signed figures of right-to-left tables and lines, through every target, read back by the real
readers.

    signs_readers.py --quendra PROGRAM [--keep DIR]

The documents are tests/data/scripts/signs_{cairo,gnumeric,xetex}.pdf
(tools/make_script_fixtures_signs.py): Arabic pages whose producers draw their figures with the
sign on the left and the percent sign on the right, a ruled right-to-left table of cairo through
pango (a cell without letters set left to right: "-4.2%"), a right-to-left sheet of Gnumeric
("+1,250.50", "+7.5%", "-4.2%" under Arabic headers) and Arabic lines of XeTeX ("بنسبة 12.5%
إلى", "والخصم 15% حتى"). signs.json beside them holds each page's lines and cells in logical
order and its figures. Each target must give every line and cell in that order, the figures
with their signs where they are written, "-4.2%", "+1,250.50", "12.5%" (compared in
compatibility form, without the directional marks, runs of white space as one blank): plain
text, the site (Chromium), the deck (Calligra), Word (AbiWord and Pandoc), and Excel (Gnumeric)
in both layouts, one sheet per page and one per table, where each figure is a cell of its own.
Gnumeric strokes its cell borders line by line, not as cell rectangles: its page has no ruled
table, and its one sheet per table is not read.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import json
import os
import sys

import direction_readers as direction
import drawn_bars_readers as bars
import hidden_text_readers as hidden

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scripts")
PRODUCERS = ["cairo", "gnumeric", "xetex"]
RULED = ["cairo"]  # the producers whose page holds a ruled table


class Reader(direction.Reader):
    pages = (1,)
    directions = False

    def __init__(self, producer, truth, table=False):
        super().__init__(producer)
        self.form = direction.plain
        # One sheet per table holds the table's cells alone.
        self.lines = truth["table"] if table else truth["lines"]
        # Figures of a line of their own are cells of their own; the others are in their lines.
        self.figures = [f for f in truth["figures"] if f in self.lines]


def main():
    args, work = bars.arguments(__doc__, "signs-")
    with open(os.path.join(DATA, "signs.json"), encoding="utf-8") as f:
        truth = json.load(f)
    conversions = []
    for producer in PRODUCERS:
        name = "signs_" + producer
        reader = Reader(producer, truth[name + ".pdf"])
        pdf = os.path.join(DATA, name + ".pdf")
        conversions += [(pdf, "text", name + ".txt", reader.check_text),
                        (pdf, "word", name + ".doc", reader.check_word),
                        (pdf, "ppt", name + ".pptx", reader.check_deck),
                        (pdf, "html", name + "_html", reader.check_site),
                        (pdf, "excel --excel-mode page", name + ".xlsx", reader.check_workbook)]
        if producer in RULED:
            # The second workbook of the same document takes the next free name.
            table = Reader(producer, truth[name + ".pdf"], table=True)
            conversions.append((pdf, "excel --excel-mode table", name + "(1).xlsx",
                                table.check_workbook))
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
