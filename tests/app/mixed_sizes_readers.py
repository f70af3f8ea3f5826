#!/usr/bin/python3
"""Words of two sizes or fonts on one baseline through every text-bearing target, read back by
the real readers.

    mixed_sizes_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_mixed_size_fixtures.py): mixed_sizes_chromium.pdf,
Chromium's print of small capitals and of "Big small big again" with a smaller middle word, in
an embedded web font; bullets_fonts.pdf, a list whose 11-point bullets stand in another font
than their 12-point items; bullets_spans.pdf, the same list in Arabic, right to left, its lines
in /ReversedChars spans with a span to each glyph and the bullets in spans of zero-width spaces;
bullets_rtl.pdf, that list without spans; brace_lines.pdf (tools/make_tall_glyph_fixtures.py), a
brace drawn 64 points high beside five 9-point lines, its baseline on the last one's;
tall_sign_thai.pdf (the same tool), Chromium's print of a Thai question whose summation sign, 36
points high with its limits, stands between the question's words and its condition on i.
mixed_sizes.txt holds each page's lines as written.

Checked in the plain text, Word (AbiWord, and Pandoc without wrapping), the site (Chromium's
innerText) and the deck (Calligra), line by line of the reading (a paragraph of Word and the
deck):
- every line of a left-to-right page is there, its words in a row on one line of the reading,
  as often as it is written (capitals and small capitals alike: the readings hold the letters
  the spans give); a line written as one sign alone (the brace, the summation sign) is a line
  of its own (Pandoc, which reads no text boxes, may leave it out);
- on the right-to-left page every item is there on one line with its bullet (where the bullet
  stands in a right-to-left line is the reading order's business), and no line of the reading
  is a bullet alone.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import collections
import os
import sys
import unicodedata

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
BULLET = "\u25cf"
RIGHT_TO_LEFT = {"bullets_spans", "bullets_rtl"}


def fixture_lines():
    """The lines of each fixture, from mixed_sizes.txt."""
    return marks.sections(os.path.join(DATA, "mixed_sizes.txt"))


def words_of(text):
    # NFKC: a raised 2 that a reader keeps raised ("²") reads as the 2 written.
    text = text.translate(marks.FORMATTING).replace("\t", " ")
    return unicodedata.normalize("NFKC", text).casefold().split()


def holds_in_a_row(line, words):
    return any(line[i:i + len(words)] == words for i in range(len(line) - len(words) + 1))


def check_reading(label, text, fixture, written):
    lines = [words_of(line) for line in text.splitlines()]
    lines = [line for line in lines if line]
    if fixture in RIGHT_TO_LEFT:
        found = collections.Counter()
        for line in lines:
            found[tuple(sorted(line))] += 1
        for item in sorted(set(written), key=written.index):
            bars.check(found[tuple(sorted(words_of(item)))] >= written.count(item),
                       "%s: the item %s is not on one line with its bullet (lines: %s)"
                       % (label, item, " | ".join(" ".join(line) for line in lines)))
        alone = [line for line in lines if line == [BULLET]]
        bars.check(not alone, "%s: %d bullets on lines of their own" % (label, len(alone)))
        return
    for item in sorted(set(written), key=written.index):
        expected = words_of(item)
        if len(item) == 1:
            # Pandoc reads no text boxes, where Word may hold the sign.
            glued = [line for line in lines if expected[0] in line and len(line) > 1]
            bars.check(not glued and (expected in lines or "Pandoc" in label),
                       "%s: %s is not on a line of its own (lines: %s)"
                       % (label, item, " | ".join(" ".join(line) for line in lines)))
            continue
        count = sum(holds_in_a_row(line, expected) for line in lines)
        bars.check(count >= written.count(item), "%s: the line %s is on one line %d of %d times "
                   "(lines: %s)" % (label, item, count, written.count(item),
                                    " | ".join(" ".join(line) for line in lines)))


def read_word(doc, scratch):
    """AbiWord's and Pandoc's readings, a paragraph a line."""
    readings = [r for r in marks.read_word(doc, scratch) if r[0] == "word (AbiWord)"]
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        readings.append(("word (Pandoc)", out))
    return readings


TARGETS = [("text", "%s.txt", marks.read_text), ("word", "%s.doc", read_word),
           ("html", "%s_html", marks.read_site), ("ppt", "%s.pptx", marks.read_deck)]


def main():
    args, work = bars.arguments(__doc__, "mixed-sizes-")
    conversions = [(os.path.join(DATA, fixture + ".pdf"), target, name % fixture,
                    marks.checked(read, check_reading, fixture, fixture, written))
                   for fixture, written in fixture_lines().items()
                   for target, name, read in TARGETS]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
