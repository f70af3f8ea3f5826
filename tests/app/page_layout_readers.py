#!/usr/bin/python3
"""Links on their own words, sections of two columns read a column after the other, and notes
in the margin apart from the lines beside them, through the targets, read back by the real
readers.

    page_layout_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/pages (tools/make_page_layout_fixtures.py), with page_layout.json,
what each holds as MuPDF reads it:
- links_helvetica.pdf and links_pdflatex.pdf: every link of the page, and no other, is on the
  words MuPDF finds under its rectangle, with its address, in Word (Pandoc's links and
  AbiWord's anchors), the site (Chromium's anchors) and the deck (Calligra's links);
- columns_multicols.pdf, columns_twocolumn.pdf and columns_report_chromium.pdf: Word (Pandoc's
  paragraphs), the site (Chromium's text of each block) and Excel by page (Gnumeric's cells,
  row by row) hold the lines above the section, the lines of its left column, those of its right
  column and the lines below it in that order, and none of their paragraphs, blocks or cells
  holds lines of both columns; the plain text writes every line of a column apart from the line
  beside it (at least two spaces between them, as it lays the page out);
- columns_rtl_chromium.pdf: Word, the site and Excel by page read its paragraphs in the order
  they are numbered, the right column's first;
- marginpar_pdflatex.pdf: no paragraph of Word, block of the site or line of the plain text
  holds both a line of the notes and one of the paragraph (the plain text parts them by two
  spaces or more), and Word raises no run (Pandoc's superscripts and subscripts).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import csv
import html
import html.parser
import json
import os
import re
import shutil
import sys
import unicodedata
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import raised_text_readers as raised

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "pages")
LINKS = ["links_helvetica", "links_pdflatex"]
COLUMNS = ["columns_multicols", "columns_twocolumn", "columns_report_chromium"]
RTL = "columns_rtl_chromium"
MARGIN = "marginpar_pdflatex"
PARAGRAPH = "\u05e4\u05e1\u05e7\u05d4"  # the word before each number of the Hebrew page

# The text of every block of the site, and its anchors, as Chromium reads the page.
SITE_PROBE = """<script type="text/javascript">
var out = {blocks: [], links: []};
document.querySelectorAll("div").forEach(function (d) { out.blocks.push(d.innerText); });
document.querySelectorAll("a").forEach(function (a) {
  out.links.push([a.innerText, a.getAttribute("href")]);
});
var pre = document.createElement("pre");
pre.id = "quendra-probe";
pre.textContent = JSON.stringify(out);
document.body.appendChild(pre);
</script>"""


def truth(fixture):
    with open(os.path.join(DATA, "page_layout.json"), encoding="utf-8") as f:
        return json.load(f)[fixture]


def words(text):
    """The words of a text, without format characters (directional marks), its quotes plain."""
    text = "".join(c for c in text if unicodedata.category(c) != "Cf")
    text = unicodedata.normalize("NFC", text).replace("\u2019", "'")
    return text.split()


# Readings: each gives the units of a reading (a paragraph, block, cell or line of text) and,
# for the links, [text, address] pairs.

def pandoc_tree(doc):
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "json", doc])
    if not bars.check(status == 0, "%s: Pandoc did not read it: %s" % (doc, out[-300:])):
        return None
    return json.loads(out[out.index("{"):])


def pandoc_walk(node, found):
    """Collects the links and the raised or lowered runs of Pandoc's tree."""
    if isinstance(node, dict):
        if node.get("t") == "Link":
            found["links"].append([" ".join(words(raised.pandoc_inlines(node["c"][1]))),
                                   node["c"][2][0]])
        if node.get("t") in ("Superscript", "Subscript"):
            found["raised"].append(raised.pandoc_inlines(node["c"]))
        for value in node.values():
            pandoc_walk(value, found)
    elif isinstance(node, list):
        for value in node:
            pandoc_walk(value, found)


def read_word(doc, scratch):
    tree = pandoc_tree(doc)
    if tree is None:
        return None
    found = {"links": [], "raised": []}
    pandoc_walk(tree, found)
    found["units"] = [raised.pandoc_inlines(block["c"]) for block in tree["blocks"]
                      if block["t"] in ("Para", "Plain")]
    return found


class Anchors(html.parser.HTMLParser):
    """The anchors of AbiWord's HTML: [text, address]."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.open = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "a" and dict(attrs).get("href"):
            self.open = ["", dict(attrs)["href"]]

    def handle_endtag(self, tag):
        if tag == "a" and self.open:
            self.links.append([" ".join(words(self.open[0])), self.open[1]])
            self.open = None

    def handle_data(self, data):
        if self.open:
            self.open[0] += data


def read_abiword_links(doc, scratch):
    target = os.path.join(scratch, "word.html")
    status, out = bars.run(["abiword", "--to=html", "-o", target, doc])
    if not bars.check(status == 0 and os.path.exists(target),
                      "%s: AbiWord did not read it: %s" % (doc, out[-300:])):
        return None
    parser = Anchors()
    with open(target, encoding="utf-8") as f:
        parser.feed(f.read())
    return {"links": parser.links}


def read_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return None
    page = os.path.join(site, "page1.html")
    with open(page, encoding="utf-8") as f:
        markup = f.read()
    probe = os.path.join(site, "probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(markup.replace("</body>", SITE_PROBE + "</body>"))
    try:
        dom = bars.chromium(program, scratch, ["--dump-dom"], "file://" + urllib.parse.quote(probe))
    finally:
        os.remove(probe)
    found = re.search(r'<pre id="quendra-probe">(.*?)</pre>', dom, re.S)
    if not bars.check(found, "%s: no probe in Chromium's page" % site):
        return None
    out = json.loads(html.unescape(found.group(1)))
    return {"units": out["blocks"],
            "links": [[" ".join(words(text)), href] for text, href in out["links"]]}


def read_deck(deck, scratch):
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return None
    links = [[" ".join(words("".join(a.itertext()))),
              a.get("{http://www.w3.org/1999/xlink}href")] for a in root.iter(hidden.odf("text:a"))]
    return {"links": links}


def read_workbook(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = bars.run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book,
                            pattern])
    sheet = os.path.join(scratch, "sheet.0.csv")
    if not bars.check(status == 0 and os.path.exists(sheet),
                      "%s: Gnumeric read no sheet: %s" % (book, out[-300:])):
        return None
    with open(sheet, encoding="utf-8") as f:
        return {"units": [cell for row in csv.reader(f) for cell in row if cell.strip()]}


def read_text(path, scratch):
    with open(path, "rb") as f:
        return {"lines": f.read().decode("utf-16").splitlines()}


# Checks.

def check_links(label, reading, expected):
    if reading is None:
        return
    bars.check(reading["links"] == expected["links"], "%s: links %s, not %s"
               % (label, reading["links"], expected["links"]))


def locate(units, lines):
    """Finds the lines, in order, as runs of words of the units read one after the other; gives
    for each line the units it spans, or None from the first line not found."""
    stream = [(w, n) for n, unit in enumerate(units) for w in words(unit)]
    flat = [w for w, _ in stream]
    at, spans = 0, []
    for line in lines:
        target = words(line)
        found = next((i for i in range(at, len(flat) - len(target) + 1)
                      if flat[i:i + len(target)] == target), None)
        if found is None:
            spans.append(None)
            return spans
        spans.append({stream[i][1] for i in range(found, found + len(target))})
        at = found + len(target)
    return spans


def check_columns(label, reading, expected):
    if reading is None:
        return
    groups = [("before", expected["before"]), ("left column", expected["columns"][0]),
              ("right column", expected["columns"][1]), ("after", expected["after"])]
    lines = [line for _, group in groups for line in group]
    kinds = [kind for kind, group in groups for _ in group]
    spans = locate(reading["units"], lines)
    if not bars.check(spans[-1] is not None if spans else True,
                      "%s: the %s line %r is not where it is read (units: %s)"
                      % (label, kinds[len(spans) - 1] if spans else "", lines[len(spans) - 1]
                         if spans else "", " | ".join(reading["units"]))):
        return
    columns = {}
    for kind, span in zip(kinds, spans):
        for unit in span:
            columns.setdefault(unit, set()).add(kind)
    joined = [reading["units"][u] for u, kinds in columns.items()
              if {"left column", "right column"} <= kinds]
    bars.check(not joined, "%s: lines of both columns in one: %s" % (label, joined))


def apart(lines, expected):
    """The expected lines that no line of the text holds with two spaces or a line's end on
    both sides."""
    missing = []
    for line in expected:
        pattern = r"(^|  )" + r"\s+".join(re.escape(w) for w in words(line)) + r"(  |$)"
        if not any(re.search(pattern, t.replace("\u2019", "'")) for t in lines):
            missing.append(line)
    return missing


def check_text_columns(label, reading, expected):
    lines = [line.rstrip() for line in reading["lines"]]
    missing = apart(lines, expected["columns"][0] + expected["columns"][1])
    bars.check(not missing, "%s: column lines not apart from the line beside them: %s"
               % (label, missing))


def check_paragraph_order(label, reading, expected):
    if reading is None:
        return
    text = " ".join(" ".join(words(unit)) for unit in reading["units"])
    numbers = [int(n) for n in re.findall(PARAGRAPH + r" (\d+)", text)]
    bars.check(numbers == expected["paragraphs"], "%s: paragraphs read as %s, not %s"
               % (label, numbers, expected["paragraphs"]))


def check_notes(label, reading, expected):
    if reading is None:
        return
    if "lines" in reading:
        lines = [line.rstrip() for line in reading["lines"]]
        missing = apart(lines, expected["notes"])
        bars.check(not missing, "%s: notes joined to the lines beside them: %s" % (label, missing))
        return
    units = [" ".join(words(u)) for u in reading["units"]]
    for kind, lines in (("body", expected["body"]), ("notes", expected["notes"])):
        for line in lines:
            bars.check(any(" ".join(words(line)) in u for u in units),
                       "%s: the %s line %r is not whole in one (units: %s)"
                       % (label, kind, line, " | ".join(units)))
    mixed = [u for u in units if any(" ".join(words(n)) in u for n in expected["notes"]) and
             any(" ".join(words(b)) in u for b in expected["body"])]
    bars.check(not mixed, "%s: notes and lines of the paragraph in one: %s" % (label, mixed))
    bars.check(not reading.get("raised"), "%s: raised runs %s" % (label, reading.get("raised")))


def conversion(fixture, target, name, check, *reads):
    """A conversion of the fixture to the target whose output each of `reads` reads and
    `check` holds against the fixture's truth."""
    def reader(output, scratch):
        for read in reads:
            check("%s, %s (%s)" % (fixture, target, read.__name__), read(output, scratch),
                  truth(fixture))
    return (os.path.join(DATA, fixture + ".pdf"), target, name % fixture, reader)


def main():
    args, work = bars.arguments(__doc__, "page-layout-")
    conversions = []
    for fixture in LINKS:
        conversions += [
            conversion(fixture, "word", "%s.doc", check_links, read_word, read_abiword_links),
            conversion(fixture, "html", "%s_html", check_links, read_site),
            conversion(fixture, "ppt", "%s.pptx", check_links, read_deck)]
    for fixture in COLUMNS:
        conversions += [conversion(fixture, "word", "%s.doc", check_columns, read_word),
                        conversion(fixture, "html", "%s_html", check_columns, read_site),
                        conversion(fixture, "excel", "%s.xlsx", check_columns, read_workbook),
                        conversion(fixture, "text", "%s.txt", check_text_columns, read_text)]
    conversions += [conversion(RTL, "word", "%s.doc", check_paragraph_order, read_word),
                    conversion(RTL, "html", "%s_html", check_paragraph_order, read_site),
                    conversion(RTL, "excel", "%s.xlsx", check_paragraph_order, read_workbook)]
    conversions += [conversion(MARGIN, "word", "%s.doc", check_notes, read_word),
                    conversion(MARGIN, "html", "%s_html", check_notes, read_site),
                    conversion(MARGIN, "text", "%s.txt", check_notes, read_text)]
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
