#!/usr/bin/python3
"""Right-to-left and cursive words through the text-bearing targets, read back by the readers.

    script_words_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/scripts (tools/make_script_fixtures_words.py) hold Arabic, Hebrew
(one line pointed), Persian and Urdu sentences and the Arabic words drawn with the lam-alef
ligature, written by cairo through pango, pango-view, Qt's PDF writer, wkhtmltopdf and XeTeX;
words.txt lists each fixture's lines as written.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's innerText) and the
deck (Calligra):
- every word of the fixture is there whole: a word without marks as written (in the forms
  Unicode's compatibility decomposition folds to: Qt and WebKit write presentation forms), a
  word with marks with exactly its letters and marks (where a mark stands is the marks' tests'
  business);
- no word of the reading is a lone Arabic or Hebrew letter that the fixture's words do not hold
  (a letter cut off its word or its ligature).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import sys
import unicodedata

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scripts")


def fixture_lines():
    """The lines of each fixture, from words.txt."""
    return marks.sections(os.path.join(DATA, "words.txt"))


def words_of(text):
    """The words of a reading: tabs and directional formatting characters part words."""
    text = text.translate(marks.FORMATTING).replace("\t", " ")
    return [unicodedata.normalize("NFKC", w) for w in text.split()]


def has_marks(word):
    return any(marks.is_mark(ch) for ch in word)


def right_to_left(ch):
    return unicodedata.bidirectional(ch) in ("R", "AL")


def check_reading(label, text, written):
    words = words_of(text)
    found = set(words)
    shapes = [sorted(w) for w in words]
    expected = [unicodedata.normalize("NFKC", w) for line in written for w in line.split()]
    for w in expected:
        whole = sorted(w) in shapes if has_marks(w) else w in found
        bars.check(whole, "%s: the word %s is not whole (words: %s)" % (label, w, " ".join(words)))
    lone = [w for w in words if len(w) == 1 and right_to_left(w) and w not in expected]
    bars.check(not lone, "%s: letters alone: %s" % (label, " ".join(lone)))


TARGETS = [("text", "%s.txt", marks.read_text), ("word", "%s.doc", marks.read_word),
           ("html", "%s_html", marks.read_site), ("ppt", "%s.pptx", marks.read_deck)]


def main():
    args, work = bars.arguments(__doc__, "script-words-")
    conversions = [(os.path.join(DATA, fixture + ".pdf"), target, name % fixture,
                    marks.checked(read, check_reading, fixture, written))
                   for fixture, written in fixture_lines().items()
                   for target, name, read in TARGETS]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
