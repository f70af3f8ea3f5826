#!/usr/bin/python3
"""Sentences written by pdfkit and pdfmake, whose ToUnicode maps part the hexadecimal digits of a
value that stands for several characters with spaces (<0066 0069> for a fi ligature), through
every text-bearing target, read back by the real readers.

    spaced_tounicode_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/scripts/spaced_tounicode (tools/make_spaced_tounicode_fixtures.js)
hold Arabic, Hebrew, Persian and Urdu sentences, English ones quoting Arabic and Hebrew, a Latin
paragraph with ff, fi, fl, ffi and ffl ligatures, pointed Hebrew, Arabic with harakat, Hindi with
its conjuncts, Bengali, Tamil and Thai. sentences.json lists the sentences the libraries draw in
reading order ("whole"); both draw right-to-left words left to right, and those pages read as
drawn.

No reading of any target holds a replacement character, and each sentence of "whole" reads whole
on one line of the plain text, of Word (AbiWord and Pandoc), of the site (Chromium's page text),
of the deck (Calligra) and of the workbook (Gnumeric), compared as script_producers_readers.py
compares them. Exit status 0 when every check holds, 1 with the failures on standard output.
"""
import json
import os
import sys

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks
import script_producers_readers as producers

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scripts", "spaced_tounicode")

TARGETS = [("text", "%s.txt", marks.read_text), ("word", "%s.doc", producers.read_word),
           ("html", "%s_html", marks.read_site), ("ppt", "%s.pptx", marks.read_deck),
           ("excel", "%s.xlsx", marks.read_workbook)]


def check_reading(label, reading, whole):
    replaced = reading.count("\ufffd")
    bars.check(not replaced, "%s: %d replacement characters" % (label, replaced))
    producers.check_whole(label, reading, whole)


def main():
    args, work = bars.arguments(__doc__, "spaced-tounicode-")
    with open(os.path.join(DATA, "sentences.json"), encoding="utf-8") as f:
        truth = json.load(f)
    conversions = [(os.path.join(DATA, pdf), target, name % pdf[:-4],
                    marks.checked(read, check_reading, pdf, held["whole"]))
                   for pdf, held in sorted(truth.items()) for target, name, read in TARGETS]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
