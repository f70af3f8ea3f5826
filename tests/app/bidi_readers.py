#!/usr/bin/python3
"""Right-to-left pages through every target, read back by the real readers.

    bidi_readers.py --quendra PROGRAM [--keep DIR]

The document is tests/data/scripts/rtl_pages.pdf (tools/make_script_fixtures_bidi.py): a
Hebrew and an Arabic page printed by Chromium from right-to-left HTML, with numbers, a Latin
name, a parenthesis and a small ruled table. rtl_pages.txt beside it holds the lines as the
HTML has them, in logical order. Each target must give every line in that order (compared in
compatibility form, so that Arabic presentation forms read as their letters, and without the
directional marks):
- plain text, the site (the text Chromium gives to find and copy) and the deck (Calligra):
  every line, and every table cell;
- Word (AbiWord and Pandoc): every line and cell; the file marks right-to-left paragraphs and
  runs (\\rtlpar, \\rtlch);
- Excel (Gnumeric): every line (spaces aside), and the cells 3.50, 12.00 and 120;
- the deck's right-to-left paragraphs carry rtl="1".
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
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
DATA = os.path.join(HERE, "..", "data", "scripts")
PDF = os.path.join(DATA, "rtl_pages.pdf")
NUMBERS = ["3.50", "12.00", "120"]
FIRST_CELLS = ["מחיר", "السعر"]  # the first cell of each page's table as Word holds it
MARKS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")


def expected_lines():
    with open(os.path.join(DATA, "rtl_pages.txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip() and line.strip() != "----"]


def plain(text):
    """Compatibility form without directional marks, runs of white space as one blank."""
    text = unicodedata.normalize("NFKC", MARKS.sub("", text))
    return re.sub(r"\s+", " ", text)


def check_lines(label, text, skip=()):
    found = plain(text)
    lost = [line for line in expected_lines() if line not in skip and plain(line) not in found]
    bars.check(not lost, "%s: lines not in reading order: %s" % (label, lost))


def check_text(path, scratch):
    with open(path, "rb") as f:
        check_lines("text", f.read().decode("utf-16"))


def check_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if bars.check(program, "chromium is not installed"):
        check_lines("html", hidden.shown_text(program, site, scratch, (1, 2)))


def check_word(doc, scratch):
    with open(doc, "rb") as f:
        rtf = f.read().decode("latin-1")
    bars.check("\\rtlpar" in rtf and "\\rtlch" in rtf, "word: no right-to-left paragraph or run")
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            # AbiWord shows the fallback character of every \\u word in the first cell of a
            # table in a text box, whatever its script: that cell is left out.
            check_lines("word (AbiWord)", f.read(), FIRST_CELLS)
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        check_lines("word (Pandoc)", out)


def check_workbook(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheets = sorted(f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f))
    if not bars.check(status == 0 and sheets, "workbook: Gnumeric read no sheet: %s" % out[-300:]):
        return
    cells = []
    for name in sheets:
        with open(os.path.join(scratch, name), encoding="utf-8", newline="") as f:
            cells += [plain(c).strip() for row in csv.reader(f) for c in row]
    # Cells may hold their text with or without its spaces.
    joined = "|".join(c.replace(" ", "") for c in cells)
    lost = [line for line in expected_lines() if plain(line).replace(" ", "") not in joined]
    bars.check(not lost, "workbook: lines not in reading order: %s" % lost)
    numbers = [n for n in NUMBERS if n not in cells]
    bars.check(not numbers, "workbook: cells missing: %s" % numbers)


def check_deck(deck, scratch):
    with zipfile.ZipFile(deck) as z:
        slides = [z.read(n).decode("utf-8") for n in z.namelist()
                  if re.match(r"ppt/slides/slide\d+\.xml$", n)]
    a = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
    rtl = 0
    for slide in slides:
        for p in ET.fromstring(slide).iter(a + "p"):
            words = "".join(t.text or "" for t in p.iter(a + "t"))
            props = p.find(a + "pPr")
            if any(unicodedata.bidirectional(c) in ("R", "AL") for c in words):
                bars.check(props is not None and props.get("rtl") == "1",
                           "deck: right-to-left paragraph without rtl=\"1\": %r" % words)
                rtl += 1
    bars.check(rtl > 0, "deck: no right-to-left paragraph")
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return
    text = "\n".join("".join(p.itertext()) for p in root.iter(hidden.odf("text:p")))
    check_lines("deck (Calligra)", text)


def main():
    args, work = bars.arguments(__doc__, "bidi-")
    targets = [("text", "rtl_pages.txt", check_text), ("word", "rtl_pages.doc", check_word),
               ("excel", "rtl_pages.xlsx", check_workbook), ("ppt", "rtl_pages.pptx", check_deck),
               ("html", "rtl_pages_html", check_site)]
    return hidden.convert_and_read(args, work, PDF, targets)


if __name__ == "__main__":
    sys.exit(main())
