#!/usr/bin/python3
"""Accented letters made of a spacing accent and a letter, through every text-bearing target,
read back by the real readers.

    accents_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_accent_fixtures.py) are pages of pdfLaTeX in its
default encoding, which paints "é" as the acute accent (U+00B4 by pdfTeX's ToUnicode map), a move
back and the "e" under it, raises the accent over a capital with a move of its own and hangs the
cedilla under its letter: accents_ot1.pdf in Type 1 fonts (a roman and an italic paragraph),
accents_pk.pdf in the Type 3 fonts of bitmaps (whose glyph names tell few accents).
accents.txt holds the paragraphs as written.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's innerText), the deck
(Calligra) and the workbook (Gnumeric, whose cells hold no spaces: each word's letters in a
row):
- every word of the Type 1 page is there whole and composed ("café", "naïve", "François",
  "Ångström"), and no reading holds a spacing accent;
- every word of the bitmap page is there whole: its letters in a row, whatever becomes of its
  accents (composed where the glyph names tell them, left out or unknown where they do not);
- the plain text holds the letters MuPDF reads (`mutool draw -F txt`, which keeps the accents
  apart: "caf´e"), word for word, once accents are set aside.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import sys
import unicodedata

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
# The spacing accents a page may paint over or under a letter, as their characters.
SPACING = "`´^~¨¸¯˘˙˚˛˜˝ˆˇ"


def fixture_paragraphs():
    """The paragraphs of each fixture, from accents.txt."""
    return marks.sections(os.path.join(DATA, "accents.txt"))


def words_of(text):
    return unicodedata.normalize("NFC", text.translate(marks.FORMATTING).replace("\t", " ")).split()


def bare(word):
    """The word's letters without their accents: marks, spacing accents and unknown glyphs (a
    replacement character; MuPDF gives the glyphs of bitmap fonts their codes, control
    characters) set aside, a dotless i read as i."""
    decomposed = unicodedata.normalize("NFD", word.replace("\u0131", "i"))
    return "".join(ch for ch in decomposed
                   if not marks.is_mark(ch) and ch not in SPACING and ch != "\ufffd" and
                   unicodedata.category(ch) != "Cc")


def check_reading(label, text, fixture, paragraphs):
    words = words_of(text)
    written = [w for p in paragraphs for w in p.split()]
    if fixture == "accents_pk":
        found = set(bare(w) for w in words)
        for w in written:
            bars.check(bare(w) in found, "%s: the word %s is not whole (words: %s)"
                       % (label, w, " ".join(words)))
        return
    found = set(words)
    for w in written:
        bars.check(w in found, "%s: the word %s is not whole and composed (words: %s)"
                   % (label, w, " ".join(words)))
    apart = [w for w in words if any(ch in SPACING for ch in w)]
    bars.check(not apart, "%s: accents apart from their letters: %s" % (label, " ".join(apart)))


def letters(text):
    return "".join(ch for ch in unicodedata.normalize("NFC", text) if ch.isalpha())


def check_cells(label, text, fixture, paragraphs):
    """The workbook's cells hold no spaces (and the reading no commas): the letters of each
    word in a row."""
    cells = letters(bare(text) if fixture == "accents_pk" else text)
    for paragraph in paragraphs:
        for w in paragraph.split():
            expected = letters(bare(w) if fixture == "accents_pk" else w)
            bars.check(expected in cells, "%s: the word %s is not in the cells" % (label, w))


def check_against_mutool(label, text, pdf, scratch):
    reading = bars.mutool_text(pdf, os.path.join(scratch, "mutool.txt"))
    if reading is None:
        return
    theirs = [bare(w) for w in words_of(reading)]
    ours = [bare(w) for w in words_of(text)]
    bars.check(ours == theirs, "%s: the letters differ from MuPDF's reading:\n  ours:   %s\n"
               "  MuPDF's: %s" % (label, " ".join(ours), " ".join(theirs)))


def text_reader(fixture, paragraphs, pdf):
    def reader(output, scratch):
        for label, reading in marks.read_text(output, scratch):
            label = "%s, %s" % (fixture, label)
            check_reading(label, reading, fixture, paragraphs)
            check_against_mutool(label, reading, pdf, scratch)
    return reader


TARGETS = [("word", "%s.doc", marks.read_word), ("html", "%s_html", marks.read_site),
           ("ppt", "%s.pptx", marks.read_deck)]


def main():
    args, work = bars.arguments(__doc__, "accents-")
    conversions = []
    for fixture, paragraphs in fixture_paragraphs().items():
        pdf = os.path.join(DATA, fixture + ".pdf")
        conversions.append((pdf, "text", fixture + ".txt", text_reader(fixture, paragraphs, pdf)))
        conversions += [(pdf, target, name % fixture,
                         marks.checked(read, check_reading, fixture, fixture, paragraphs))
                        for target, name, read in TARGETS]
        conversions.append((pdf, "excel", fixture + ".xlsx",
                            marks.checked(marks.read_workbook, check_cells, fixture, fixture,
                                          paragraphs)))
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
