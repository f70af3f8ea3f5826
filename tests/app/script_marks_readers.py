#!/usr/bin/python3
"""Combining marks through every text-bearing target, read back by the real readers.

    script_marks_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_script_fixtures_marks.py) hold a pointed Hebrew
line, a Hindi line with vowel signs and a Thai line with vowel and tone marks, printed by a
browser (marks positioned on their letters; in the Hebrew line each mark painted before its
letter) and written by a PDF library (unshaped, marks at the far edge of their letters; the
Hebrew line laid out by hand both ways; a Hindi line painted as shaped, each vowel sign i before
its consonant).

The placed fixture (tools/make_script_fixtures_placed.py) holds Thai, pointed Arabic, Bengali,
Tamil and Devanagari lines made by shaping producers, a page each (cairo, XeTeX, wkhtmltopdf,
Arabic glyphs painted again each mark at its letter's origin before the letter, a library
painting vowel signs as shaped): marks placed by the fonts' anchors, their origins often on a
neighbouring letter; vowel signs drawn on the left of their consonants painted before them;
XeTeX writes no space glyphs. It goes through the text, Word, the site and the deck.

The holam fixture (tools/make_holam_fixtures.py) holds pointed Hebrew with holam from AbiWord's
PDF export, cairo through pango, XeTeX and LuaLaTeX, a page each: the holam drawn at the top left
of its letter, beside a lamed's ascender and over the gap to the letter after it, or over the
gap between a vav and the letter on its left. It goes through every target, the workbook too.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's innerText), the deck
(Calligra) and the workbook (Gnumeric), for the placed and holam fixtures every line as written
(tests/data/text/placed_marks.txt, holam.txt) whole, its words in a row, as often as it is
written; for the others:
- every Hindi and Thai word is there whole, as written (in Unicode's canonical form);
- every pointed Hebrew word is there whole: a word of the reading holds exactly its letters and
  points (the order of right-to-left text is left to the reading-order tests);
- no word of left-to-right text begins with a mark or is made of marks alone (where a mark of
  right-to-left text stands in its word is the business of the reading order).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import re
import shutil
import sys
import unicodedata
import zipfile
import xml.etree.ElementTree as ET

import drawn_bars_readers as bars
import hidden_text_readers as hidden

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
FIXTURES = ["marks_browser", "marks_library"]
PLACED = "placed_marks"
HOLAM = "holam"

# The lines of the fixtures, as the fixture script writes them.
HEBREW = "\u05d1\u05b0\u05bc\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea " \
         "\u05d1\u05b8\u05bc\u05e8\u05b8\u05d0"
HINDI = "\u092e\u0947\u0930\u0947 \u0918\u0930 \u0915\u0947 \u092a\u093e\u0938 \u090f\u0915 " \
        "\u0938\u0941\u0902\u0926\u0930 \u092c\u0917\u0940\u091a\u093e \u0939\u0948"
THAI = "\u0e1c\u0e39\u0e49\u0e43\u0e2b\u0e0d\u0e48\u0e43\u0e08\u0e14\u0e35 " \
       "\u0e41\u0e25\u0e30\u0e19\u0e49\u0e2d\u0e07\u0e0a\u0e32\u0e22"
# Painted in the order of the page, each vowel sign i before its consonant (library fixture).
HINDI_PAINTED = "\u0915\u093f\u0924\u093e\u092c \u092e\u093f\u0932\u0940"
# Directional formatting characters the targets may wrap right-to-left text in.
FORMATTING = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e"), " ")


def sections(path):
    """The lines of each fixture in a file of sections, each headed "# name"; blank lines
    skipped."""
    found, name = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                name = line[2:]
                found[name] = []
            elif line and name:
                found[name].append(line)
    return found


def is_mark(ch):
    """A combining mark, by Python's copy of the Unicode Character Database."""
    return unicodedata.category(ch) in ("Mn", "Mc", "Me")


def words_of(text):
    return unicodedata.normalize("NFC", text.translate(FORMATTING)).split()


def check_reading(label, text, fixture):
    words = words_of(text)
    written = HINDI + " " + THAI + (" " + HINDI_PAINTED if fixture == "marks_library" else "")
    for w in written.split():
        bars.check(unicodedata.normalize("NFC", w) in words,
                   "%s: the word %s is not whole (words: %s)" % (label, w, " ".join(words)))
    shapes = [sorted(w) for w in words]
    for w in HEBREW.split():
        bars.check(sorted(unicodedata.normalize("NFC", w)) in shapes,
                   "%s: the pointed word %s is not whole (words: %s)" %
                   (label, w, " ".join(words)))
    cut = [w for w in words if is_mark(w[0]) and
           not any(unicodedata.bidirectional(ch) in ("R", "AL") for ch in w)]
    bars.check(not cut, "%s: words beginning with a mark: %s" % (label, " ".join(cut)))


def placed_lines(fixture):
    """The lines of a fixture of placed marks as written, all pages."""
    with open(os.path.join(DATA, fixture + ".txt"), encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t", 1)[1] for line in f]


def check_placed(label, text, fixture):
    """Each line is there whole, its words in a row, as many times as it is written."""
    words = words_of(text)
    lines = placed_lines(fixture)
    for line in sorted(set(lines), key=lines.index):
        expected = words_of(line)
        found = sum(words[i:i + len(expected)] == expected
                    for i in range(len(words) - len(expected) + 1))
        bars.check(found >= lines.count(line), "%s: the line %s is whole %d of %d times (words: %s)"
                   % (label, line, found, lines.count(line), " ".join(words)))


def read_text(path, scratch):
    with open(path, "rb") as f:
        return [("text", f.read().decode("utf-16"))]


def read_word(doc, scratch):
    readings = []
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            readings.append(("word (AbiWord)", f.read()))
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        readings.append(("word (Pandoc)", out))
    return readings


def read_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return []
    pages = [n for n in range(1, 100) if os.path.exists(os.path.join(site, "page%d.html" % n))]
    return [("site (Chromium)", hidden.shown_text(program, site, scratch, pages))]


def read_deck(deck, scratch):
    target = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status, out = bars.run(["calligraconverter", "--batch", deck, target], env=env)
    if not bars.check(os.path.exists(target), "deck: Calligra did not convert it: %s" % out[-300:]):
        return []
    with zipfile.ZipFile(target) as z:
        root = ET.fromstring(z.read("content.xml"))
    paragraphs = ["".join(p.itertext()) for p in root.iter(hidden.odf("text:p"))]
    return [("deck (Calligra)", "\n".join(paragraphs))]


def read_workbook(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book, pattern])
    sheets = sorted(f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f))
    if not bars.check(status == 0 and sheets, "workbook: Gnumeric read no sheet: %s" % out[-300:]):
        return []
    text = ""
    for name in sheets:
        with open(os.path.join(scratch, name), encoding="utf-8") as f:
            text += f.read().replace(",", " ").replace('"', " ") + "\n"
    return [("workbook (Gnumeric)", text)]


TARGETS = [("text", "%s.txt", read_text), ("word", "%s.doc", read_word),
           ("html", "%s_html", read_site), ("ppt", "%s.pptx", read_deck),
           ("excel", "%s.xlsx", read_workbook)]


def checked(read, check, title, *more):
    """A reader of an output that gives each reading of `read`, labelled after `title`, to
    `check` with `more`."""
    def reader(output, scratch):
        for label, reading in read(output, scratch):
            check("%s, %s" % (title, label), reading, *more)
    return reader


def main():
    args, work = bars.arguments(__doc__, "script-marks-")
    conversions = [(os.path.join(DATA, fixture + ".pdf"), target, name % fixture,
                    checked(read, check_reading, fixture, fixture))
                   for fixture in FIXTURES for target, name, read in TARGETS]
    conversions += [(os.path.join(DATA, PLACED + ".pdf"), target, name % PLACED,
                     checked(read, check_placed, PLACED, PLACED))
                    for target, name, read in TARGETS if target != "excel"]
    conversions += [(os.path.join(DATA, HOLAM + ".pdf"), target, name % HOLAM,
                     checked(read, check_placed, HOLAM, HOLAM))
                    for target, name, read in TARGETS]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
