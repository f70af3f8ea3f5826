#!/usr/bin/python3
"""Lines that read against their page's direction, through every target, read back by the real
readers.

    direction_readers.py --quendra PROGRAM [--keep DIR]

The documents are tests/data/scripts/direction_{cairo,qt,webkit}.pdf
(tools/make_script_fixtures_direction.py), written by cairo through pango, Qt's PDF writer and
wkhtmltopdf: an English page quoting an Arabic sentence that holds a Latin name and a Hebrew
one, and an Arabic page with an English line quoting a Hebrew and an Arabic word and a
right-to-left ruled table with the cells "+12.5%" and "-4.2%". direction.txt beside them holds
the lines as the sources have them, in logical order. Qt and wkhtmltopdf give their space glyph
the value U+0009. Each target of each document must give:
- every line and table cell in that order (compared in compatibility form, without the
  directional marks, runs of white space as one blank; cairo's Arabic and Hebrew words may be
  cut by gaps at their joins, so its lines are compared without their spaces): plain text, the
  site (the text Chromium gives to find and copy), the deck (Calligra), Word (AbiWord and
  Pandoc), Excel (Gnumeric, spaces aside, and the figures as whole cells);
- no tab where the page shows a space;
- the direction of the lines' own letters: Word's right-to-left paragraphs (\\rtlpar) and the
  deck's rtl="1" for the Arabic and Hebrew quotes, never for the English lines.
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
PRODUCERS = ["cairo", "qt", "webkit"]
FIGURES = ["+12.5%", "-4.2%", "1,250", "310"]
FIRST_CELL = "التغير"  # the table's first cell as Word holds it
MARKS = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")
# Paragraphs that read left to right and right to left, known by a piece of their text.
LEFT_TO_RIGHT = ["The word", "The Arabic report", "Both figures"]
RIGHT_TO_LEFT = ["تقرير Acme", "המכירות של"]


def expected_lines():
    with open(os.path.join(DATA, "direction.txt"), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip() and line.strip() != "----"]


def plain(text):
    """Compatibility form without directional marks, runs of white space as one blank."""
    text = unicodedata.normalize("NFKC", MARKS.sub("", text))
    return re.sub(r"\s+", " ", text)


def squeezed(text):
    return re.sub(r"\s+", "", plain(text))


class Reader:
    """The readings of one document's outputs. A document of other lines sets `lines` (in
    logical order), `figures` (cells Excel must hold whole), `pages` (of the site) and
    `directions` (whether its paragraphs' directions are checked)."""
    figures = FIGURES
    pages = (1, 2)
    directions = True

    def __init__(self, producer):
        self.producer = producer
        # cairo's words of joined scripts may be cut at their joins by another fault.
        self.form = squeezed if producer == "cairo" else plain
        self.lines = expected_lines()

    def check_lines(self, label, text, skip=(), tabs=True):
        found = self.form(text)
        lost = [line for line in self.lines
                if line not in skip and self.form(line) not in found]
        bars.check(not lost, "%s %s: lines not in reading order: %s" % (self.producer, label, lost))
        if tabs:
            self.check_tabs(label, text)

    def check_tabs(self, label, text):
        bars.check("\t" not in text, "%s %s: a tab for a space" % (self.producer, label))

    def check_text(self, path, scratch):
        with open(path, "rb") as f:
            self.check_lines("text", f.read().decode("utf-16"))

    def check_site(self, site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if bars.check(program, "chromium is not installed"):
            # Chromium's text of the pages parts table cells with tabs: the pages' own are looked
            # for in their files.
            self.check_lines("html", hidden.shown_text(program, site, scratch, self.pages),
                             tabs=False)
        for n in self.pages:
            with open(os.path.join(site, "page%d.html" % n), encoding="utf-8") as f:
                self.check_tabs("html", re.sub("&#(9|x9);", "\t", f.read()))

    def check_word(self, doc, scratch):
        with open(doc, "rb") as f:
            rtf = f.read().decode("latin-1")
        bars.check("\\tab" not in rtf, "%s word: a tab for a space" % self.producer)
        if self.directions:
            self.check_paragraph_directions("word", rtf_paragraphs(rtf))
        text_file = os.path.join(scratch, "word.txt")
        status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
        if bars.check(status == 0 and os.path.exists(text_file),
                      "%s word: AbiWord did not read the file: %s" % (self.producer, out[-300:])):
            with open(text_file, encoding="utf-8", errors="replace") as f:
                # AbiWord shows the fallback character of every \\u word in the first cell of a
                # table in a text box, whatever its script: that cell is left out.
                self.check_lines("word (AbiWord)", f.read(), [FIRST_CELL])
        status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", doc])
        if bars.check(status == 0, "%s word: Pandoc did not read the file: %s"
                      % (self.producer, out[-300:])):
            self.check_lines("word (Pandoc)", out)

    def check_paragraph_directions(self, label, paragraphs):
        """`paragraphs`: (text, right to left) of each paragraph."""
        for text, rtl in paragraphs:
            key = squeezed(text)
            if any(squeezed(k) in key for k in LEFT_TO_RIGHT):
                bars.check(not rtl, "%s %s: English paragraph right to left: %r"
                           % (self.producer, label, text))
            if any(squeezed(k) in key for k in RIGHT_TO_LEFT):
                bars.check(rtl, "%s %s: right-to-left paragraph left to right: %r"
                           % (self.producer, label, text))
        seen = [k for k in LEFT_TO_RIGHT + RIGHT_TO_LEFT
                if not any(squeezed(k) in squeezed(t) for t, _ in paragraphs)]
        bars.check(not seen, "%s %s: paragraphs not found: %s" % (self.producer, label, seen))

    def check_workbook(self, book, scratch):
        pattern = os.path.join(scratch, "sheet.%n.csv")
        status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                                pattern])
        sheets = sorted(f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f))
        if not bars.check(status == 0 and sheets,
                          "%s workbook: Gnumeric read no sheet: %s" % (self.producer, out[-300:])):
            return
        cells = []
        for name in sheets:
            with open(os.path.join(scratch, name), encoding="utf-8", newline="") as f:
                cells += [plain(c).strip() for row in csv.reader(f) for c in row]
        # Cells hold their text without its spaces.
        joined = "|".join(squeezed(c) for c in cells)
        lost = [line for line in self.lines if squeezed(line) not in joined]
        bars.check(not lost, "%s workbook: lines not in reading order: %s" % (self.producer, lost))
        figures = [n for n in self.figures if n not in cells]
        bars.check(not figures, "%s workbook: cells missing: %s" % (self.producer, figures))

    def check_deck(self, deck, scratch):
        with zipfile.ZipFile(deck) as z:
            slides = [z.read(n).decode("utf-8") for n in z.namelist()
                      if re.match(r"ppt/slides/slide\d+\.xml$", n)]
        a = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
        paragraphs = []
        for slide in slides:
            for p in ET.fromstring(slide).iter(a + "p"):
                words = "".join(t.text or "" for t in p.iter(a + "t"))
                props = p.find(a + "pPr")
                paragraphs.append((words, props is not None and props.get("rtl") == "1"))
        if self.directions:
            self.check_paragraph_directions("deck", paragraphs)
        root = hidden.calligra_content(deck, scratch)
        if root is not None:
            self.check_lines("deck (Calligra)", "\n".join(
                "".join(p.itertext()) for p in root.iter(hidden.odf("text:p"))))


def rtf_paragraphs(rtf):
    """(text, right to left) of each paragraph of our RTF: its \\u characters and plain text,
    and whether it is marked \\rtlpar."""
    out = []
    for chunk in rtf.split("\\pard")[1:]:
        text = re.sub(r"\\u(-?\d+) ?\??", lambda m: chr(int(m.group(1)) % 65536), chunk)
        text = re.sub(r"\\[a-z]+-?\d* ?|[{}]", "", text)
        out.append((text, "\\rtlpar" in chunk))
    return out


def main():
    args, work = bars.arguments(__doc__, "direction-")
    conversions = []
    for producer in PRODUCERS:
        reader = Reader(producer)
        name = "direction_" + producer
        pdf = os.path.join(DATA, name + ".pdf")
        conversions += [(pdf, "text", name + ".txt", reader.check_text),
                        (pdf, "word", name + ".doc", reader.check_word),
                        (pdf, "excel", name + ".xlsx", reader.check_workbook),
                        (pdf, "ppt", name + ".pptx", reader.check_deck),
                        (pdf, "html", name + "_html", reader.check_site)]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
