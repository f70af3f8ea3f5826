#!/usr/bin/python3
"""Japanese set in vertical columns, through every target, read back by the real readers.

    vertical_text_readers.py --quendra PROGRAM [--keep DIR]

The documents are tests/data/text/vertical_one_column.pdf, vertical_two_columns.pdf and
vertical_embedded.pdf (tools/make_vertical_fixtures.py): 16-point columns whose first glyph's cell has its top middle
at (250 - 24 i, 30) points from the page's top-left corner, i counting columns from the right.

Checked, for each document:
- Plain text: one line per column, the columns right to left.
- Word: AbiWord and Pandoc read one line per column, right to left.
- HTML (Chromium): the pages' text as Chromium gives it to find and copy is one line per column,
  right to left; the ink Chromium paints lies in the columns' bands, down their length, as the
  ink of `mutool draw` does.
- PowerPoint (Calligra): one text frame per column, holding the column's text, where the column
  stands on the page.
- Excel (Gnumeric): one cell per column, holding the column's text.

tests/data/text/vertical_heading.pdf (XeTeX) has on each of its two pages a horizontal heading,
three columns below it and a page number below them, the columns at the right margin on page 1
and at the left one on page 2. Every target reads each page as the heading, the columns right
to left, then the page number: the lines of the text, of Word (AbiWord, Pandoc) and of the site
(Chromium), the deck's text frames in slide order (Calligra), and Excel's rows (Gnumeric: the
heading's row above the columns', the page number's below).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import functools
import os
import re
import shutil
import sys
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

from PIL import Image

import drawn_bars_readers as bars
import hidden_text_readers as hidden

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
PAGE_W, PAGE_H = 300, 400
SIZE, RIGHT, TOP, PITCH = 16, 250, 30, 24
DOCUMENTS = {"vertical_one_column": ["縦書きの文章です。東京都"],
             "vertical_two_columns": ["あいうえお", "日本語"],
             "vertical_embedded": ["あいうえお", "日本語"]}


def column_box(i, column):
    """The cells of column i's glyphs: (left, top, right, bottom) in points."""
    middle = RIGHT - PITCH * i
    return middle - SIZE / 2, TOP, middle + SIZE / 2, TOP + SIZE * len(column)


def lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def check_lines(label, found, columns):
    bars.check(found == columns, "%s: lines %s, expected the columns %s" % (label, found, columns))


def check_text(name, columns, path, scratch, check=check_lines):
    with open(path, "rb") as f:
        check("text " + name, lines(f.read().decode("utf-16")), columns)


def check_word(name, columns, doc, scratch, check=check_lines):
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word %s: AbiWord did not read the file: %s" % (name, out[-300:])):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            check("word %s (AbiWord)" % name, lines(f.read()), columns)
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "word %s: Pandoc did not read the file: %s" % (name, out[-300:])):
        check("word %s (Pandoc)" % name, lines(out), columns)


# The page's innerText, written into its DOM for --dump-dom to hand over.
TEXT_PROBE = hidden.TEXT_PROBE


def shown_text(program, page, scratch):
    """The page's text as Chromium lays it out (innerText)."""
    return hidden.probed(program, page, scratch, TEXT_PROBE, "quendra-text")


def ink_box(image, box):
    """(left, top, right, bottom) pixels of the ink inside box (pixels), or None."""
    left, top, right, bottom = (int(v) for v in box)
    xs, ys = [], []
    for y in range(max(top, 0), min(bottom, image.height)):
        for x in range(max(left, 0), min(right, image.width)):
            if min(image.getpixel((x, y))[:3]) < 160:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def check_site(name, columns, site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    check_lines("html %s" % name, lines(shown_text(program, os.path.join(site, "page1.html"),
                                                    scratch)), columns)
    shown = bars.screenshots(program, site, scratch, [1])[1]
    reference = os.path.join(scratch, "ref.png")
    status, out = bars.run(["mutool", "draw", "-q", "-r", "96", "-o", reference,
                            os.path.join(DATA, name + ".pdf")])
    if not bars.check(status == 0, "mutool draw failed: %s" % out[-300:]):
        return
    with Image.open(reference) as image:
        theirs = image.convert("RGB")
    scale = 4 / 3
    # Outside the columns' bands neither shows ink; inside, the ink of each reaches down the
    # column as far as MuPDF's, within a glyph.
    for i, column in enumerate(columns):
        left, top, right, bottom = column_box(i, column)
        band = (left * scale - 2, 0, right * scale + 2, PAGE_H * scale)
        ours, ref = ink_box(shown, band), ink_box(theirs, band)
        if not bars.check(ours and ref, "html %s: no ink in column %d (%s, mutool %s)" %
                          (name, i + 1, ours, ref)):
            continue
        glyph = SIZE * scale
        bars.check(abs(ours[1] - ref[1]) < glyph / 2 and abs(ours[3] - ref[3]) < glyph,
                   "html %s: column %d inked from %d to %d px down, mutool from %d to %d" %
                   (name, i + 1, ours[1], ours[3], ref[1], ref[3]))
    outside = ink_box(shown, (0, 0, (RIGHT - PITCH * (len(columns) - 1) - SIZE) * scale,
                              PAGE_H * scale))
    bars.check(outside is None, "html %s: ink left of the columns at %s" % (name, outside))


ODF = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
       "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"}


def cm(value):
    return float(value[:-2]) * 72 / 2.54 if value.endswith("cm") else float("nan")


def check_deck(name, columns, deck, scratch):
    target = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status, out = bars.run(["calligraconverter", "--batch", deck, target], env=env)
    if not bars.check(os.path.exists(target), "deck %s: Calligra did not convert it: %s" %
                      (name, out[-300:])):
        return
    with zipfile.ZipFile(target) as z:
        root = ET.fromstring(z.read("content.xml"))
    frames = {}
    for frame in root.iter("{%s}frame" % ODF["draw"]):
        text = "".join("".join(frame.itertext()).split()).replace("\u200b", "")
        frames[text] = frame
    bars.check(sorted(frames) == sorted(columns), "deck %s: frames hold %s, expected %s" %
               (name, sorted(frames), sorted(columns)))
    # The slide is the page's size: its points are the page's.
    for i, column in enumerate(columns):
        frame = frames.get(column)
        if frame is None:
            continue
        x, y = cm(frame.get("{%s}x" % ODF["svg"])), cm(frame.get("{%s}y" % ODF["svg"]))
        left, top, right, bottom = column_box(i, column)
        bars.check(abs(x - left) < 2 and abs(y - top) < 2,
                   "deck %s: column %d's frame at (%.1f, %.1f) pt, the column at (%.1f, %.1f)" %
                   (name, i + 1, x, y, left, top))


def check_workbook(name, columns, book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheets = sorted(f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f))
    if not bars.check(status == 0 and sheets, "workbook %s: no sheet: %s" % (name, out[-300:])):
        return
    with open(os.path.join(scratch, sheets[0]), encoding="utf-8") as f:
        cells = [c.strip() for line in f for c in line.rstrip("\n").split(",") if c.strip()]
    bars.check(sorted(cells) == sorted(columns), "workbook %s: cells %s, expected %s" %
               (name, cells, columns))


HEADING = "横書きの見出し：縦書きの試験"
HEADING_COLUMNS = ["春はあけぼの。やうやう白くなりゆく山ぎは、",
                   "少しあかりて、紫だちたる雲の細くたなびきたる。",
                   "令和6年4月1日\u3000清少納言"]
# The lines of each page of vertical_heading.pdf in reading order, as its source has them.
HEADING_PAGES = [[HEADING] + HEADING_COLUMNS + ["1"], [HEADING] + HEADING_COLUMNS + ["2"]]


def squeezed(text):
    return "".join(text.split())


def check_heading_lines(label, found, pages):
    expected = [line for page in pages for line in page]
    bars.check([squeezed(line) for line in found] == [squeezed(line) for line in expected],
               "%s: lines %s, expected %s" % (label, found, expected))


def check_heading_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    for n, page in enumerate(HEADING_PAGES, 1):
        found = lines(shown_text(program, os.path.join(site, "page%d.html" % n), scratch))
        check_heading_lines("html heading page %d" % n, found, [page])


def check_heading_deck(deck, scratch):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    slides = list(root.iter("{%s}page" % ODF["draw"]))
    bars.check(len(slides) == len(HEADING_PAGES), "deck heading: %d slides" % len(slides))
    for n, (slide, page) in enumerate(zip(slides, HEADING_PAGES), 1):
        frames = [squeezed("".join(frame.itertext()).replace("\u200b", ""))
                  for frame in slide.iter("{%s}frame" % ODF["draw"])]
        check_heading_lines("deck heading slide %d" % n, [f for f in frames if f], [page])


def check_heading_workbook(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheets = sorted((f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f)),
                    key=lambda f: int(f.split(".")[1]))
    if not bars.check(status == 0 and len(sheets) == len(HEADING_PAGES),
                      "workbook heading: sheets %s: %s" % (sheets, out[-300:])):
        return
    for n, (sheet, page) in enumerate(zip(sheets, HEADING_PAGES), 1):
        with open(os.path.join(scratch, sheet), encoding="utf-8", newline="") as f:
            rows = [[c.strip() for c in row if c.strip()] for row in csv.reader(f)]
        row_of = {squeezed(c): r for r, row in enumerate(rows) for c in row}
        label = "workbook heading sheet %d" % n
        if not bars.check(sorted(row_of) == sorted(squeezed(line) for line in page),
                          "%s: cells %s, expected %s" % (label, rows, page)):
            continue
        heading, folio = row_of[squeezed(page[0])], row_of[squeezed(page[-1])]
        columns = [row_of[squeezed(c)] for c in page[1:-1]]
        bars.check(heading < min(columns) and max(columns) < folio,
                   "%s: the heading in row %d, the columns in rows %s, the page number in row %d"
                   % (label, heading + 1, [c + 1 for c in columns], folio + 1))


def main():
    args, work = bars.arguments(__doc__, "vertical-text-")
    targets = [("text", "%s.txt", check_text), ("word", "%s.doc", check_word),
               ("html", "%s_html", check_site), ("ppt", "%s.pptx", check_deck),
               ("excel", "%s.xlsx", check_workbook)]
    conversions = [(os.path.join(DATA, name + ".pdf"), target, pattern % name,
                    functools.partial(reader, name, columns))
                   for name, columns in DOCUMENTS.items() for target, pattern, reader in targets]
    heading_targets = [
        ("text", "%s.txt",
         functools.partial(check_text, "heading", HEADING_PAGES, check=check_heading_lines)),
        ("word", "%s.doc",
         functools.partial(check_word, "heading", HEADING_PAGES, check=check_heading_lines)),
        ("html", "%s_html", check_heading_site), ("ppt", "%s.pptx", check_heading_deck),
        ("excel", "%s.xlsx", check_heading_workbook)]
    name = "vertical_heading"
    conversions += [(os.path.join(DATA, name + ".pdf"), target, pattern % name, reader)
                    for target, pattern, reader in heading_targets]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
