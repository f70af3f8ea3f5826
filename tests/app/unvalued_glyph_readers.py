#!/usr/bin/python3
"""Glyphs drawn without a Unicode value, and ActualText spans in ReversedChars sequences,
through every target, read back by the real readers.

    unvalued_glyph_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text: unvalued_spaces.pdf (tools/make_unvalued_glyph_fixtures.py),
whose words are parted by space glyphs without a value (named /.notdef in an embedded compact
program, in a font without a program, in a program that cannot be read), one line with a run of
such spaces from 52.6 points before the word "Issue" at 284.9 points, and one line with
ligatures mapped to U+FFFD inside their words; cid_type1c.pdf (the same script), Japanese in a
CID font whose compact CID-keyed program is marked /Type1C, one glyph without a value and a
combining mark; reversed_chars.pdf (tools/make_reversed_chars_fixtures.py), an Arabic
paragraph in ReversedChars sequences whose words' spans do not keep to their glyphs;
ocr_overrun.pdf (tools/make_ocr_layer_fixtures.py), a scan's invisible text layer whose letters
each follow a 278-unit `.notdef` without a value, so that every word runs on over the next. The
.txt beside each holds its lines as written.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's page text), the deck
(Calligra) and the workbook (Gnumeric, whose cells hold no spaces):
- every line reads as written, its words apart (in Unicode's compatibility form, without
  directional marks; the workbook without spaces); Word holds none of the scan's invisible
  layer;
- the Arabic page reads each letter as many times as its source holds it, and as MuPDF reads
  the glyphs (`mutool draw -F txt`, which ignores ActualText), but for the lam-alef ligatures
  that MuPDF reads as U+FFFD;
- the site's text block and the deck's text frame of "Issue 6901: ..." begin at 284.9 points,
  where its ink does, and end where its text does, as Chromium lays the block out;
- the page image of the CID font (PNG, 72 dpi) is what `mutool draw` renders (PSNR of 4 x 4
  block means at least 40 dB).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import collections
import os
import re
import sys
import unicodedata

from PIL import Image

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import office_readers as office
import script_marks_readers as marks
from page_images_vs_mutool import psnr

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
FIXTURES = ["unvalued_spaces", "cid_type1c", "reversed_chars", "ocr_overrun"]
# Fixtures whose text is a scan's invisible layer, which Word leaves out.
HIDDEN_LAYER = {"ocr_overrun"}
MARKS = re.compile("[\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069]")
PAGE = {"width": 612, "height": 792}
# The line whose word stands after a run of spaces: where it begins, and how wide its text is
# (Helvetica's widths at 12 points).
ISSUE, ISSUE_LEFT, ISSUE_WIDTH = "Issue", 284.9, 178.1
IMAGE_FLOOR_DB = 40


def plain(text, spaces=True):
    """Compatibility form without directional marks; white space as one blank, or none."""
    text = unicodedata.normalize("NFKC", MARKS.sub("", text))
    return re.sub(r"\s+", " " if spaces else "", text).strip()


def expected_lines(fixture):
    with open(os.path.join(DATA, fixture + ".txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def letters(text):
    return collections.Counter(ch for ch in plain(text) if unicodedata.category(ch)[0] == "L")


def mutool_letters(fixture, work):
    reading = bars.mutool_text(os.path.join(DATA, fixture + ".pdf"),
                               os.path.join(work, fixture + ".mutool.txt"))
    return None if reading is None else letters(reading)


def check_left_out(label, text, fixture):
    found = set(plain(text).casefold().split())
    words = {w.casefold() for line in expected_lines(fixture) for w in plain(line).split()}
    shown = sorted(found & {w for w in words if len(w) > 3})
    bars.check(not shown, "%s: the invisible layer's words are there: %s" % (label, shown))


def check_reading(label, text, fixture, spaces, reference):
    if fixture in HIDDEN_LAYER and label.split(", ")[-1].startswith("word"):
        check_left_out(label, text, fixture)
        return
    found = plain(text, spaces)
    lost = [line for line in expected_lines(fixture) if plain(line, spaces) not in found]
    bars.check(not lost, "%s: lines not as written: %s (reading: %s)" % (label, lost, found))
    if fixture == "reversed_chars":
        source = letters("\n".join(expected_lines(fixture)))
        read = letters(text)
        bars.check(read == source, "%s: letters doubled %s, missing %s" % (
            label, "".join((read - source).elements()), "".join((source - read).elements())))
        # MuPDF reads the lam-alef ligatures, mapped to U+FFFD, as no letters.
        ligatures = letters("".join(re.findall("\u0644[\u0622\u0623\u0625\u0627]",
                                               "".join(expected_lines(fixture)))))
        bars.check(reference is None or reference + ligatures == read,
                   "%s: letters MuPDF reads, and the ligatures', not read: %s; more: %s" % (
                       label, "".join((reference + ligatures - read).elements()),
                       "".join((read - reference - ligatures).elements())))


def issue_box(label, left, width):
    bars.check(abs(left - ISSUE_LEFT) < 1 and abs(width - ISSUE_WIDTH) < 8,
               "%s: the line of %r at %.1f pt, %.1f pt wide; its ink at %.1f pt, %.1f pt wide"
               % (label, ISSUE, left, width, ISSUE_LEFT, ISSUE_WIDTH))


def check_site_boxes(site, scratch):
    with open(os.path.join(site, "page1.html"), encoding="utf-8") as f:
        markup = f.read()
    block = re.search(r'<div style="left:([\d.]+)pt;[^"]*" data-w="([\d.]+)">' + ISSUE, markup)
    if bars.check(block, "site: no text block begins with %r" % ISSUE):
        issue_box("site", float(block.group(1)), float(block.group(2)))
    laid = [b for b in office.laid_out_boxes(site, 1, PAGE, scratch) if b[4].startswith(ISSUE)]
    if bars.check(laid, "site: Chromium lays out no block of %r" % ISSUE):
        issue_box("site (Chromium)", laid[0][0] / office.PX, (laid[0][2] - laid[0][0]) / office.PX)


def check_deck_boxes(deck, scratch):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    svg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    frames = [f for f in root.iter(hidden.odf("draw:frame"))
              if "".join(f.itertext()).strip().startswith(ISSUE)]
    if bars.check(frames, "deck: no text frame begins with %r" % ISSUE):
        frame = frames[0]
        issue_box("deck (Calligra)", office.points(frame.get("{%s}x" % svg)),
                  office.points(frame.get("{%s}width" % svg)))


def check_image(label, folder, fixture, scratch):
    theirs = bars.mutool_page(os.path.join(DATA, fixture + ".pdf"), 1, 72, scratch)
    if theirs is None:
        return
    with Image.open(os.path.join(folder, fixture + ".png")) as ours:
        value = psnr(ours, theirs)
    bars.check(value >= IMAGE_FLOOR_DB, "%s: %.1f dB against mutool draw, below %d"
               % (label, value, IMAGE_FLOOR_DB))


def main():
    args, work = bars.arguments(__doc__, "unvalued-glyph-")

    def conversions():
        for fixture in FIXTURES:
            pdf = os.path.join(DATA, fixture + ".pdf")
            reference = mutool_letters(fixture, work) if fixture == "reversed_chars" else None
            for target, name, read in marks.TARGETS:
                spaces = target != "excel"

                def reader(output, scratch, read=read, fixture=fixture, spaces=spaces,
                           target=target):
                    for label, reading in read(output, scratch):
                        check_reading("%s, %s" % (fixture, label), reading, fixture, spaces,
                                      reference)
                    if fixture == "unvalued_spaces" and target == "html":
                        check_site_boxes(output, scratch)
                    if fixture == "unvalued_spaces" and target == "ppt":
                        check_deck_boxes(output, scratch)
                yield pdf, target, name % fixture, reader
            yield (pdf, "image --image-type png --dpi 72", fixture + "_image",
                   lambda output, scratch, fixture=fixture:
                   check_image("%s, page image" % fixture, output, fixture, scratch))

    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
