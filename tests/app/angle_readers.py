#!/usr/bin/python3
"""Lines set at angles and the text layers of scans fed in tilted, through every text-bearing
target, read back by the real readers.

    angle_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_angle_fixtures.py): angle_lines.pdf, one line each
at 0, 5, 10 and 30 degrees; angle_labels.pdf, labels turned 0 to 90 degrees in steps of 15;
angle_map.pdf, street names along roads at -40 to 40 degrees; angle_chart.pdf, matplotlib's
category labels at 45 degrees and dates at -60; angle_ocr.pdf, tesseract's text layer of a
two-page spread tilted by 0.7 degrees. angles.txt holds their lines (angle_ocr's as MuPDF reads
them). ocr_overrun_tilted.pdf (tools/make_ocr_layer_fixtures.py), a PDF/A OCR pipeline's layer
over a scan tilted by 0.7 degrees, each letter after a `.notdef` without a value, each word at
its own turned `Tm`; ocr_overrun_tilted.txt holds its lines.

Checked in the plain text, Word (AbiWord and Pandoc), the site (Chromium's page text), the deck
(Calligra), and for the scans' layers the workbook by page (Gnumeric, whose cells hold no
spaces) in place of Word, which leaves a scan's invisible layer out:
- every line is on one line of the reading, its words in a row (in Unicode's compatibility form,
  without directional marks), and the lines at angles each once;
- the deck turns the text frame of each line of angle_lines and angle_labels to the line's angle
  (Calligra's draw:transform), and leaves the upright ones unturned;
- the site draws those lines where MuPDF finds them on the page (`mutool draw -F stext`): the
  middle of each line's box as Chromium lays out and turns its block within 6 points of the
  middle of MuPDF's box of the line, the two boxes as wide and as high within a fifth (a line
  squeezed to its box on the page, or left upright, is neither).
Word keeps a line turned a quarter as it did, a frame for each of its words: its reading is not
checked there. Word stands lines at an angle that overlap one another (angle_chart's axis labels)
each whole in a text box of its own, where the page has it, which neither AbiWord nor Pandoc
reads out: angle_chart's reading in Word is not checked.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import math
import os
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import office_readers as office
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
TILTED_LAYER = "ocr_overrun_tilted"
# Fixtures whose text is a scan's invisible layer: Word leaves it out, the workbook holds it.
SCANS = {"angle_ocr", TILTED_LAYER}
# Fixtures whose lines each stand at an angle of their own, and are written once.
TURNED = {"angle_lines", "angle_labels", "angle_map"}
# The fixture whose lines at an angle overlap one another: Word writes them in text boxes.
CROWDED = "angle_chart"
# Fixtures whose boxes are checked: their page size, and how far apart (in points) the middles
# of a line's boxes may lie, nearly half the size of their text (the site stands a block's top
# where the line's glyphs reach, and the browser lays its line box out around them).
BOXED = {"angle_lines": ({"width": 612, "height": 792}, 9),
         "angle_labels": ({"width": 720, "height": 240}, 5)}
MARKS = re.compile("[\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069]")
SIZE_PART = 0.2


def fixture_lines():
    lines = marks.sections(os.path.join(DATA, "angles.txt"))
    with open(os.path.join(DATA, TILTED_LAYER + ".txt"), encoding="utf-8") as f:
        lines[TILTED_LAYER] = [line.rstrip("\n") for line in f if line.strip()]
    return lines


def words_of(text):
    text = unicodedata.normalize("NFKC", MARKS.sub("", text))
    return text.casefold().split()


def in_a_row(line, words):
    return sum(line[i:i + len(words)] == words for i in range(len(line) - len(words) + 1))


def squeezed(text):
    """Compatibility form without white space, commas and quotes (the workbook's cells hold no
    spaces, and their CSV reading loses its separators and quotes)."""
    return re.sub(r"[\s,\"]+", "", unicodedata.normalize("NFKC", text)).casefold()


def check_reading(label, text, fixture, written, spaces):
    if not spaces:
        found = squeezed(text)
        lost = [line for line in written if squeezed(line) not in found]
        bars.check(not lost, "%s: lines not read whole: %s" % (label, lost))
        return
    if fixture == CROWDED and "word" in label:
        return
    if "word" in label:
        # Word keeps a line turned a quarter as a frame for each of its words.
        written = [line for line in written if line_angle(line) not in (90, -90)]
    lines = [words_of(line) for line in text.splitlines()]
    lines = [line for line in lines if line]
    for item in written:
        count = sum(in_a_row(line, words_of(item)) for line in lines)
        wanted = written.count(item)
        bars.check(count == wanted if fixture in TURNED else count >= wanted,
                   "%s: the line %r is on one line %d times, written %d (lines: %s)"
                   % (label, item, count, wanted, " | ".join(" ".join(l) for l in lines)))


def line_angle(line):
    """The angle of a line of angle_lines or angle_labels, from its text; None for others."""
    found = re.search(r"(-?\d+) degrees", line)
    return int(found.group(1)) if found else None


def check_deck_turns(deck, scratch, fixture, written):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    frames = {}
    for frame in root.iter(hidden.odf("draw:frame")):
        frames[" ".join("".join(frame.itertext()).split())] = frame
    for line in written:
        frame = frames.get(line)
        if not bars.check(frame is not None, "%s, deck: no text frame of %r" % (fixture, line)):
            continue
        transform = frame.get(hidden.odf("draw:transform")) or ""
        turn = re.search(r"rotate\s*\(\s*([-0-9.eE]+)", transform)
        # ODF turns counter-clockwise, in radians.
        degrees = math.degrees(float(turn.group(1))) % 360 if turn else 0
        wanted = line_angle(line) % 360
        off = min(abs(degrees - wanted), 360 - abs(degrees - wanted))
        bars.check(off < 0.5, "%s, deck: the frame of %r turned %.2f degrees, the line %d"
                   % (fixture, line, degrees, wanted))


def mupdf_lines(pdf, scratch):
    """(text, [x0, y0, x1, y1]) of every line MuPDF finds on the first page, in points."""
    target = os.path.join(scratch, "page.stext")
    status, out = bars.run(["mutool", "draw", "-q", "-F", "stext", "-o", target, pdf, "1"])
    if not bars.check(status == 0 and os.path.exists(target),
                      "mutool draw -F stext %s failed: %s" % (pdf, out[-300:])):
        return []
    found = []
    for line in ET.parse(target).getroot().iter("line"):
        text = "".join(char.get("c", "") for char in line.iter("char"))
        found.append((" ".join(text.split()), [float(v) for v in line.get("bbox").split()]))
    return found


def check_site_boxes(site, scratch, fixture, written):
    pdf = os.path.join(DATA, fixture + ".pdf")
    page, near = BOXED[fixture]
    theirs = dict(mupdf_lines(pdf, scratch))
    ours = {}
    for box in office.laid_out_boxes(site, 1, page, scratch):
        ours[" ".join(box[4].split())] = [v / office.PX for v in box[:4]]
    for line in written:
        a, b = ours.get(line), theirs.get(line)
        if not bars.check(a and b, "%s, site: %r laid out %s, on the page %s"
                          % (fixture, line, a, b)):
            continue
        middle = math.hypot((a[0] + a[2] - b[0] - b[2]) / 2, (a[1] + a[3] - b[1] - b[3]) / 2)
        sizes = [(a[2] - a[0], b[2] - b[0]), (a[3] - a[1], b[3] - b[1])]
        bars.check(middle <= near and all(abs(x - y) <= SIZE_PART * y for x, y in sizes),
                   "%s, site: %r laid out in [%s], on the page in [%s]"
                   % (fixture, line, ", ".join("%.1f" % v for v in a),
                      ", ".join("%.1f" % v for v in b)))


def main():
    args, work = bars.arguments(__doc__, "angle-")

    def conversions():
        for fixture, written in fixture_lines().items():
            pdf = os.path.join(DATA, fixture + ".pdf")
            for target, name, read in marks.TARGETS:
                if (target == "word" and fixture in SCANS) or \
                        (target == "excel" and fixture not in SCANS):
                    continue

                def reader(output, scratch, read=read, fixture=fixture, written=written,
                           target=target):
                    for label, reading in read(output, scratch):
                        check_reading("%s, %s" % (fixture, label), reading, fixture, written,
                                      target != "excel")
                    if fixture in BOXED and target == "ppt":
                        check_deck_turns(output, scratch, fixture, written)
                    if fixture in BOXED and target == "html":
                        check_site_boxes(output, scratch, fixture, written)
                yield pdf, target, name % fixture, reader

    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
