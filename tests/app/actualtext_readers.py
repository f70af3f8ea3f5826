#!/usr/bin/python3
"""Marked-content replacement text (/ActualText) through every text-bearing target, read back by
the real readers.

    actualtext_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_actualtext_fixtures.py): actualtext_cairo.pdf, a
page written by cairo through pango with Hindi conjuncts and vowel signs i, an Arabic line and
a Thai line, whose clusters cairo writes as ActualText spans over glyphs it maps to U+FFFD; and
actualtext_edges.pdf, written by hand: named and nested spans, spans without glyphs or with
empty text, text strings in the three encodings, spans across text objects, content streams
and a form, and a glyph mapped to U+FFFD outside any span; and three pages whose spans hold
little: actualtext_editor.pdf, a justified Arabic paragraph whose glyphs stand in spans with an
empty text or the one letter of their glyph, actualtext_hyphens.pdf, a German paragraph with a
space glyph in a span of a soft hyphen at each hyphenation point of "Mitarbeiterinnen" and
bullets with spans holding zero-width spaces, and actualtext_gnumeric.pdf, Gnumeric's export of
a sentence whose ligatures stand in spans of a second font. The .txt beside each holds its lines
as written.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's innerText), the deck
(Calligra) and the workbook (Gnumeric):
- every line is there as written (in Unicode's canonical form, without directional marks; the
  workbook, whose cells hold no spaces, without spaces);
- no reading holds U+FFFD, nor the glyphs that ActualText replaces, nor a format character
  (a soft hyphen, a zero-width space) besides the directional marks and a byte-order mark;
- the Arabic page reads every letter MuPDF reads (`mutool draw -F txt`, which ignores
  ActualText), as many times;
- "firefly" and "affluent" of Gnumeric's page are whole words, in the workbook too;
- the result line of the conversion reports the glyph mapped to U+FFFD outside the spans of the
  hand-written file, and no problem for cairo's page.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import collections
import os
import re
import shutil
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

import drawn_bars_readers as bars
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
FIXTURES = ["actualtext_cairo", "actualtext_edges", "actualtext_editor", "actualtext_hyphens",
            "actualtext_gnumeric"]
MARKS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")
# Glyphs of the hand-written file whose text ActualText replaces, or that show no text.
REPLACED = ["XXXX", "inner", "ghost", "drawn", "xxxx", "cafe", "a-b", "abcdef"]
# The result lines: the hand-written file's glyph mapped to U+FFFD alone is reported.
RESULTS = {
    "actualtext_cairo": "",
    "actualtext_edges": "converted with 1 problem",
    "actualtext_editor": "",
    "actualtext_hyphens": "",
    "actualtext_gnumeric": "",
}
# Words each reading holds whole.
WORDS = {"actualtext_gnumeric": ["firefly", "affluent"]}


def plain(text, spaces=True):
    """Canonical form without directional marks; white space as one blank, or none."""
    text = unicodedata.normalize("NFC", MARKS.sub("", text))
    return re.sub(r"\s+", " " if spaces else "", text)


def expected_lines(fixture):
    with open(os.path.join(DATA, fixture + ".txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def letters(text):
    """The letters of a text with their counts."""
    return collections.Counter(ch for ch in unicodedata.normalize("NFC", text)
                               if unicodedata.category(ch).startswith("L"))


def mutool_letters(fixture, work):
    """The letters MuPDF reads on the fixture's page."""
    reading = bars.mutool_text(os.path.join(DATA, fixture + ".pdf"),
                               os.path.join(work, fixture + ".mutool.txt"))
    return None if reading is None else letters(reading)


def check_reading(label, text, fixture, spaces, reference=None):
    found = plain(text, spaces)
    lost = [line for line in expected_lines(fixture) if plain(line, spaces) not in found]
    bars.check(not lost, "%s: lines not as written: %s (reading: %s)" % (label, lost, found))
    bars.check("\ufffd" not in text, "%s: U+FFFD in the reading: %s" % (label, found))
    formats = sorted({"U+%04X" % ord(ch) for ch in MARKS.sub("", text)
                      if unicodedata.category(ch) == "Cf" and ch != "\ufeff"})
    bars.check(not formats, "%s: format characters in the reading: %s" % (label, formats))
    if fixture == "actualtext_edges":
        shown = [glyphs for glyphs in REPLACED if glyphs in found]
        bars.check(not shown, "%s: replaced glyphs read: %s" % (label, shown))
    whole = [w for w in WORDS.get(fixture, []) if w not in plain(text).split()]
    bars.check(not whole, "%s: words not whole: %s (reading: %s)" % (label, whole, found))
    if reference is not None:
        read = letters(text)
        bars.check(read == reference, "%s: %d letters, MuPDF's %d; missing %s, added %s" %
                   (label, sum(read.values()), sum(reference.values()),
                    "".join((reference - read).elements()), "".join((read - reference).elements())))


def main():
    args, work = bars.arguments(__doc__, "actualtext-")
    out = os.path.join(work, "out")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        for fixture in FIXTURES:
            pdf = os.path.join(DATA, fixture + ".pdf")
            reference = mutool_letters(fixture, work) if fixture == "actualtext_editor" else None
            for target, name, reader in marks.TARGETS:
                status, text = bars.run([args.quendra, "--to", target, "--output-dir", out, pdf],
                                        env=env)
                output = os.path.join(out, name % fixture)
                if not bars.check(status == 0 and os.path.exists(output),
                                  "quendra --to %s: status %d, no %s: %s" %
                                  (target, status, name % fixture, text)):
                    continue
                result = [line for line in text.splitlines() if "%" not in line]
                bars.check(RESULTS[fixture] in result[-1] and
                           (RESULTS[fixture] or "problem" not in result[-1]),
                           "quendra --to %s %s: result %r" % (target, fixture, result[-1]))
                try:
                    for label, reading in reader(output, tempfile.mkdtemp(prefix="read-",
                                                                           dir=work)):
                        check_reading("%s, %s" % (fixture, label), reading, fixture,
                                      target != "excel", reference)
                except (RuntimeError, OSError, ET.ParseError, ValueError) as error:
                    bars.failures.append("%s: %s" % (name % fixture, error))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(bars.failures))
    return 1 if bars.failures else 0


if __name__ == "__main__":
    sys.exit(main())
