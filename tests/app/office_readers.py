#!/usr/bin/python3
"""Excel, PowerPoint and HTML output of the generated documents read back by real readers.

Every generated document (but those its sidecar says must be refused) is converted with
`quendra --to excel` in both modes, `--to ppt` and `--to html`, with the sidecar's password.
Every package must pass tools/check_ooxml.py; Gnumeric's ssconvert must read every workbook
with nothing on standard error, and Calligra must convert every presentation.

Workbooks: in page mode every file has one sheet per page, and a truth line counts as found
when its text, white space runs taken as one space, is a substring of its page's cells joined
with spaces row by row (pooled recall at least 0.97; files below 0.90 are listed); c2's first
row reads "Regional results"; c3's header cells, white on a dark fill on the page, are black
as Gnumeric reads them (the cells have no fill). In table mode c2's first sheet holds every
truth cell, spaces included, at its row and column, with the merges the truth has, and its
text cells are Helvetica at 9 points as Gnumeric reads them; the tables found are counted.

Presentations (as Calligra writes them to OpenDocument): one page per PDF page, of the largest
page width and height; the recall of lower-case words as a multiset per page, pooled, at least
0.98; d1's web links as text:a and none for its go-to links; the picture frames of e2 and of
the explicit-mask fixture within 2 pt of
the truth; f1's five freeform shapes; c2's table with its merges.

Sites: the structural check of tests/writers/html_readers.py on every site; one page file per
page; word recall pooled at least 0.98; d1's URIs as anchors; in Chromium's DOM c2's one table
of five rows with its row and column spans; in Chromium's screenshots ink at the middle of each
of f1's truth lines and inside each picture of e2 and of the explicit-mask fixture; on b1's two-column pages every text
block names its family quoted and then a generic family, and no text line's box as Chromium
lays it out (at the page's size) overlaps a line of the other column.

Exit status: 0 passed, 1 failed, 77 skipped (no corpus).
"""

import argparse
import collections
import concurrent.futures
import csv
import glob
import gzip
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

# The site structure check and the Chromium runner of the writer tests; Pillow reads the
# screenshots, reportlab's metrics give the widths of the truth lines (tools/setup.sh installs
# both). Without them the test fails, after the corpus check.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "writers"))
try:
    import html_readers
    from PIL import Image
    from reportlab.pdfbase.pdfmetrics import stringWidth
    MODULE_PROBLEM = None
except ImportError as error:
    MODULE_PROBLEM = str(error)

SKIP = 77
WORD = re.compile(r"\w+")
PER_RUN_SECONDS = 300
SHEET_RECALL_GOAL = 0.97
RECALL_GOAL = 0.98
RECALL_NOTE = 0.90
READERS = {"ssconvert": "/usr/bin/ssconvert", "calligraconverter": "/usr/bin/calligraconverter",
           "chromium": "/usr/bin/chromium"}
TARGETS = (("table", ["--to", "excel", "--excel-mode", "table"]),
           ("page", ["--to", "excel"]),
           ("ppt", ["--to", "ppt"]),
           ("html", ["--to", "html"]))
# Files whose pictures must reach the presentation and the site: e2 of the corpus, and the
# fixture of images with explicit masks (the corpus has none), read with the corpus.
PICTURE_FILES = {"e2_flate_images", "explicit_mask_lost"}
FIXTURES = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pictures",
                         "explicit_mask_lost.pdf")]
# c2's truth table is ruled with rectangles: the one table the analysis must find.
C2_MERGES = {"A1:A2", "B1:D1", "C4:D5"}
GNM = "{http://www.gnumeric.org/v10.dtd}"
# Gnumeric's value type of a string cell.
GNM_STRING = "60"
WHITE = "FFFF:FFFF:FFFF"
BLACK = "0:0:0"
# CSS pixels per point.
PX = 4.0 / 3.0
ODF_NS = {
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}
POINTS_PER_UNIT = {"pt": 1.0, "in": 72.0, "cm": 72.0 / 2.54, "mm": 72.0 / 25.4, "pc": 12.0,
                   "px": 0.75}


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def multiset_recall(truth, found):
    """Truth words found, as a multiset, and the truth's count."""
    have = collections.Counter(found)
    hit = 0
    for word, n in collections.Counter(truth).items():
        hit += min(n, have[word])
    return hit, len(truth)


def run(argv, timeout=PER_RUN_SECONDS, env=None):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                          env=env, check=False)


class Failures:
    def __init__(self):
        self.items = []

    def add(self, text):
        self.items.append(text)
        print("FAIL: " + text, flush=True)


def convert(quendra, pdf, sidecar, out, env):
    """Runs the four conversions of one file; the outputs by target name."""
    stem = os.path.splitext(os.path.basename(pdf))[0]
    os.makedirs(out, exist_ok=True)
    password = sidecar.get("password") or {}
    extra = []
    if password.get("user"):
        path = os.path.join(out, stem + ".user")
        with open(path, "w") as f:
            f.write(password["user"] + "\n")
        extra = ["--user-password-file", path]
    outputs = {}
    for name, args in TARGETS:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        result = run([quendra, "-q"] + args + ["-o", folder] + extra + ["--", pdf], env=env)
        if result.returncode != 0:
            outputs[name] = (None, result.stdout.decode(errors="replace"))
            continue
        if name == "html":
            outputs[name] = (os.path.join(folder, stem + "_html"), "")
        else:
            outputs[name] = (os.path.join(folder, stem + (".pptx" if name == "ppt" else ".xlsx")),
                             "")
    return stem, outputs


def sheets_as_csv(book, work):
    """Each sheet of a workbook as rows of cells, read by ssconvert; (sheets, stderr)."""
    os.makedirs(work, exist_ok=True)
    result = run([READERS["ssconvert"], "-S", book, os.path.join(work, "sheet%n.csv")])
    sheets = []
    for n in range(0, 10000):
        path = os.path.join(work, "sheet%d.csv" % n)
        if not os.path.exists(path):
            if n > 0:
                break
            continue
        with open(path, newline="", encoding="utf-8", errors="replace") as f:
            sheets.append(list(csv.reader(f)))
    return sheets, result.stderr.decode(errors="replace").strip(), result.returncode


def squeeze(text):
    return re.sub(r"\s+", "", text)


def spaced(text):
    """The text with each run of white space as one space, without spaces at its ends."""
    return " ".join(text.split())


def check_page_mode(stem, book, truth, work, failures, pooled):
    sheets, err, status = sheets_as_csv(book, work)
    if status != 0 or err:
        failures.add("%s: ssconvert reads the page-mode workbook with: %s" % (stem, err or status))
        return
    if len(sheets) != len(truth["pages"]):
        failures.add("%s: %d sheets for %d pages" % (stem, len(sheets), len(truth["pages"])))
    hit = total = 0
    for page, rows in zip(truth["pages"], sheets):
        joined = " ".join(spaced(" ".join(row)) for row in rows)
        for line in page.get("lines", []):
            text = spaced(line)
            if not text:
                continue
            total += 1
            hit += 1 if text in joined else 0
    pooled[0] += hit
    pooled[1] += total
    if stem == "c3_table_fills":
        check_c3_header(book, truth, os.path.join(work, "gnumeric"), failures)
    if stem == "c2_table_merged" and sheets:
        rows = sheets[0]
        if not rows or spaced(" ".join(rows[0])) != "Regional results":
            failures.add("c2: page-mode row 1 is %r" % (rows[0] if rows else None))
        check_truth_cells("c2 page mode", rows[1:6], truth["pages"][0]["tables"][0], failures)
    return hit, total


def check_truth_cells(label, rows, table, failures):
    for r, truth_row in enumerate(table["cells"]):
        for c, cell in enumerate(truth_row):
            if cell is None:
                continue
            got = rows[r][c] if r < len(rows) and c < len(rows[r]) else None
            if got is None or spaced(got) != spaced(cell):
                failures.add("%s: cell %d,%d is %r, the truth %r" % (label, r + 1, c + 1, got, cell))


def merges_of(book):
    with zipfile.ZipFile(book) as z:
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
    return set(re.findall(r'<mergeCell ref="([A-Z]+[0-9]+:[A-Z]+[0-9]+)"', sheet))


def check_table_mode(stem, book, truth, work, failures, counts):
    sheets, err, status = sheets_as_csv(book, work)
    if status != 0 or err:
        failures.add("%s: ssconvert reads the table-mode workbook with: %s" % (stem, err or status))
        return
    with zipfile.ZipFile(book) as z:
        names = [n for n in z.namelist() if re.match(r"xl/worksheets/sheet[0-9]+\.xml$", n)]
        found = sum(1 for n in names if "<c " in z.read(n).decode())
    counts["tables"] += found
    counts["truth"] += sum(len(p.get("tables", [])) for p in truth["pages"])
    if stem == "c2_table_merged":
        check_truth_cells("c2 table mode", sheets[0] if sheets else [],
                          truth["pages"][0]["tables"][0], failures)
        merges = merges_of(book)
        if merges != C2_MERGES:
            failures.add("c2: merges %s, expected %s" % (sorted(merges), sorted(C2_MERGES)))
        check_c2_fonts(book, os.path.join(work, "gnumeric"), failures)


def gnumeric_sheets(book, work):
    """The sheets of a workbook as Gnumeric saves them: [(cells, styles)] where cells maps (row,
    column) to (text, value type) and styles lists (first row, first column, last row, last
    column, Style element); (None, reason) when ssconvert fails."""
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, "book.gnumeric")
    result = run([READERS["ssconvert"], book, target])
    if result.returncode != 0 or not os.path.exists(target):
        return None, result.stderr.decode(errors="replace")[-500:]
    with gzip.open(target) as f:
        root = ET.parse(f).getroot()
    sheets = []
    for sheet in root.iter(GNM + "Sheet"):
        cells = {(int(c.get("Row")), int(c.get("Col"))): (c.text or "", c.get("ValueType"))
                 for c in sheet.iter(GNM + "Cell")}
        styles = [(int(r.get("startRow")), int(r.get("startCol")), int(r.get("endRow")),
                   int(r.get("endCol")), r.find(GNM + "Style"))
                  for r in sheet.iter(GNM + "StyleRegion")]
        sheets.append((cells, styles))
    return sheets, ""


def style_at(styles, row, col):
    found = None
    for first_row, first_col, last_row, last_col, style in styles:
        if first_row <= row <= last_row and first_col <= col <= last_col:
            found = style
    return found


def check_c2_fonts(book, work, failures):
    """c2's table-mode text cells are Helvetica at 9 points."""
    sheets, err = gnumeric_sheets(book, work)
    if not sheets:
        failures.add("c2: no Gnumeric file of the table-mode workbook: %s" % err)
        return
    cells, styles = sheets[0]
    texts = 0
    for (row, col), (text, kind) in sorted(cells.items()):
        if kind != GNM_STRING or not text.strip():
            continue
        texts += 1
        style = style_at(styles, row, col)
        font = style.find(GNM + "Font") if style is not None else None
        got = (font.text, font.get("Unit")) if font is not None else None
        if got != ("Helvetica", "9"):
            failures.add("c2: table-mode cell %d,%d %r has the font %s" % (row + 1, col + 1,
                                                                          text, got))
    if not texts:
        failures.add("c2: no text cells in Gnumeric's reading of the table-mode workbook")


def check_c3_header(book, truth, work, failures):
    """c3's header cells (white text on a dark fill on the page) are black in page mode, whose
    cells have no fill: white text would not show on the white sheet."""
    sheets, err = gnumeric_sheets(book, work)
    if not sheets:
        failures.add("c3: no Gnumeric file of the page-mode workbook: %s" % err)
        return
    cells, styles = sheets[0]
    for header in truth["pages"][0]["tables"][0]["cells"][0]:
        where = [k for k, (text, _) in cells.items() if spaced(text) == spaced(header)]
        if not where:
            failures.add("c3: no cell holds the header %r" % header)
            continue
        style = style_at(styles, *where[0])
        fore = style.get("Fore") if style is not None else None
        if fore != BLACK:
            failures.add("c3: header cell %r has Fore=%s, expected %s" % (header, fore, BLACK))


def odp_pages(deck, work):
    """The pages of a presentation converted by Calligra: [(texts, link targets)] per page, the
    content as an element tree and the page sizes of the styles, in points; (None, reason) when
    Calligra does not convert it."""
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, "deck.odp")
    result = run([READERS["calligraconverter"], "--batch", deck, target],
                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if not os.path.exists(target):
        return None, result.stderr.decode(errors="replace")[-500:]
    with zipfile.ZipFile(target) as z:
        content = z.read("content.xml").decode()
        styles = z.read("styles.xml").decode()
    pages = []
    for body in re.findall(r"<draw:page\b.*?</draw:page>", content, re.S):
        links = [html.unescape(l) for l in re.findall(r'<text:a [^>]*xlink:href="([^"]*)"', body)]
        text = re.sub(r"<[^>]+>", " ", body)
        pages.append((html.unescape(text), links))
    sizes = []
    for props in ET.fromstring(styles).iter(odf("style:page-layout-properties")):
        width, height = props.get(odf("fo:page-width")), props.get(odf("fo:page-height"))
        if width and height:
            sizes.append((points(width), points(height)))
    return (pages, ET.fromstring(content), sizes), ""


def odf(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (ODF_NS[prefix], local)


def points(length):
    match = re.match(r"^(-?[0-9.]+)([a-z]+)$", length or "")
    if not match or match.group(2) not in POINTS_PER_UNIT:
        return float("nan")
    return float(match.group(1)) * POINTS_PER_UNIT[match.group(2)]


def odp_page_elements(root):
    return list(root.iter(odf("draw:page")))


def check_presentation_details(stem, truth, odp, failures):
    """Page size (the first page's, as shown), and the pictures, shapes, tables and links the
    truth of a few files names."""
    _, root, sizes = odp
    pages = truth["pages"]
    width = pages[0]["width"]
    height = pages[0]["height"]
    if not sizes or any(abs(w - width) > 1 or abs(h - height) > 1 for w, h in sizes):
        failures.add("%s: presentation page sizes %s, expected %.1f x %.1f pt" %
                     (stem, sizes, width, height))
    elements = odp_page_elements(root)
    if stem in PICTURE_FILES and elements:
        frames = []
        for frame in elements[0].iter(odf("draw:frame")):
            if frame.find(odf("draw:image")) is not None:
                x, y = points(frame.get(odf("svg:x"))), points(frame.get(odf("svg:y")))
                w, h = points(frame.get(odf("svg:width"))), points(frame.get(odf("svg:height")))
                frames.append((x, y, x + w, y + h))
        boxes = [image["bbox"] for image in pages[0].get("images", [])]
        if len(frames) != len(boxes):
            failures.add("%s: %d picture frames for %d pictures" % (stem, len(frames),
                                                                   len(boxes)))
        for box in boxes:
            if not any(all(abs(a - b) <= 2 for a, b in zip(frame, box)) for frame in frames):
                failures.add("%s: no picture frame within 2 pt of %s in %s" % (stem, box,
                                                                               frames))
    if stem == "f1_vector" and elements:
        shapes = [e for e in elements[0].iter() if e.get(odf("draw:name")) == "Freeform 3"]
        if len(shapes) != 5:
            failures.add("f1: %d shapes named \"Freeform 3\", expected 5" % len(shapes))
    if stem == "c2_table_merged" and elements:
        tables = list(elements[0].iter(odf("table:table")))
        spans = set()
        rows = 0
        if tables:
            for r, row in enumerate(tables[0].iter(odf("table:table-row"))):
                rows += 1
                for c, cell in enumerate(e for e in row
                                         if e.tag in (odf("table:table-cell"),
                                                      odf("table:covered-table-cell"))):
                    rs = int(cell.get(odf("table:number-rows-spanned"), "1"))
                    cs = int(cell.get(odf("table:number-columns-spanned"), "1"))
                    if cell.tag == odf("table:table-cell") and (rs > 1 or cs > 1):
                        spans.add((r, c, rs, cs))
        want = {(m["row"], m["col"], m["rowspan"], m["colspan"])
                for m in pages[0]["tables"][0]["merged"]}
        if len(tables) != 1 or rows != pages[0]["tables"][0]["rows"] or spans != want:
            failures.add("c2: presentation tables %d, rows %d, merges %s, expected 1, %d, %s" %
                         (len(tables), rows, sorted(spans), pages[0]["tables"][0]["rows"],
                          sorted(want)))
    if stem == "d1_links":
        uris = {l["uri"] for p in pages for l in p.get("links", []) if l.get("uri")}
        goto = {squeeze(l["text"]) for p in pages for l in p.get("links", []) if "dest" in l}
        for anchor in root.iter(odf("text:a")):
            href = anchor.get(odf("xlink:href"), "")
            text = squeeze("".join(anchor.itertext()))
            if href not in uris or text in goto:
                failures.add("d1: presentation link %r on %r, which is no web link" %
                             (href, text))


class TextAndLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.text, self.links = [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])

    def handle_data(self, data):
        self.text.append(data)


class Tables(html.parser.HTMLParser):
    """The tables of a DOM: for each, its rows and the (rowspan, colspan) of its cells."""

    def __init__(self):
        super().__init__()
        self.tables = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "table":
            self.tables.append({"rows": 0, "spans": []})
        elif tag == "tr" and self.tables:
            self.tables[-1]["rows"] += 1
        elif tag == "td" and self.tables:
            self.tables[-1]["spans"].append((int(attrs.get("rowspan") or 1),
                                             int(attrs.get("colspan") or 1)))


def screenshot(site, page, scratch):
    """Chromium's picture of a page file at the page's size in CSS pixels."""
    url = "file://" + urllib.parse.quote(os.path.join(site, "page1.html"))
    shot = os.path.join(scratch, "page1.png")
    size = "--window-size=%d,%d" % (round(page["width"] * PX), round(page["height"] * PX))
    html_readers.chromium(READERS["chromium"], scratch, [size, "--screenshot=" + shot], url)
    with Image.open(shot) as image:
        return image.convert("RGB")


def inked(pixel):
    return min(pixel) < 230


def line_width(detail):
    """A truth line's width in points from its runs' standard fonts."""
    width = 0.0
    for r in detail["runs"]:
        try:
            width += stringWidth(r["text"], r["font"], r["size"])
        except KeyError:
            width += stringWidth(r["text"], "Helvetica", r["size"])
    return width


# Appended to a copy of a page file: writes the box of every text block as Chromium lays it out
# (transforms included) into the DOM as JSON, for --dump-dom to hand over.
BOX_PROBE = """<script type="text/javascript">
(function () {
  var out = [], blocks = document.querySelectorAll("div");
  for (var i = 0; i < blocks.length; i++) {
    if (blocks[i].querySelector("img")) { continue; }
    var r = blocks[i].getBoundingClientRect();
    out.push([r.left, r.top, r.right, r.bottom, blocks[i].textContent]);
  }
  var pre = document.createElement("pre");
  pre.id = "quendra-boxes";
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>"""
FAMILY = re.compile(r"font-family:'[^']+',(serif|sans-serif|monospace)[;\"]")


def laid_out_boxes(site, number, page, scratch):
    """[left, top, right, bottom, text] of every text block of a page file in Chromium (CSS
    pixels, at the page's size)."""
    with open(os.path.join(site, "page%d.html" % number), encoding="utf-8") as f:
        markup = f.read()
    probe = os.path.join(site, "probe%d.html" % number)
    with open(probe, "w", encoding="utf-8") as f:
        f.write(markup.replace("</body>", BOX_PROBE + "</body>"))
    try:
        url = "file://" + urllib.parse.quote(probe)
        size = "--window-size=%d,%d" % (round(page["width"] * PX), round(page["height"] * PX))
        dom = html_readers.chromium(READERS["chromium"], scratch, [size, "--dump-dom"], url)
    finally:
        os.unlink(probe)
    found = re.search(r'<pre id="quendra-boxes">(.*?)</pre>', dom, re.S)
    if not found:
        raise RuntimeError("no boxes in Chromium's DOM of page %d" % number)
    return json.loads(html.unescape(found.group(1)))


def check_columns(stem, site, truth, scratch, failures):
    """Every text block names its family quoted, then a generic one; no line of the left half
    overlaps, as Chromium lays it out, a line of the right half."""
    for number, page in enumerate(truth["pages"], 1):
        with open(os.path.join(site, "page%d.html" % number), encoding="utf-8") as f:
            markup = f.read()
        blocks = re.findall(r'<div style="[^"]*FONT-SIZE[^"]*"', markup)
        plain = [b for b in blocks if not FAMILY.search(b)]
        if not blocks or plain:
            failures.add("%s: page %d: %d text blocks without a quoted and a generic family: %s"
                         % (stem, number, len(plain), plain[:2]))
        boxes = laid_out_boxes(site, number, page, scratch)
        middle = page["width"] * PX / 2
        left = [b for b in boxes if b[0] < middle]
        right = [b for b in boxes if b[0] >= middle]
        two = {d["x"] * PX < middle for d in page.get("line_details", [])} == {True, False}
        if two and (not left or not right):
            failures.add("%s: page %d: no two columns in %d boxes" % (stem, number, len(boxes)))
        overlaps = [(a[4], b[4]) for a in left for b in right
                    if a[2] > b[0] + 0.5 and b[2] > a[0] + 0.5 and a[3] > b[1] + 0.5 and
                    b[3] > a[1] + 0.5]
        if overlaps:
            failures.add("%s: page %d: %d pairs of lines of the two columns overlap, as %s"
                         % (stem, number, len(overlaps), overlaps[0]))


def check_site(stem, site, truth, scratch, failures):
    """The structure of every site; Chromium's DOM and screenshots of a few."""
    del html_readers.failures[:]
    html_readers.check_files(site, len(truth["pages"]))
    for text in html_readers.failures:
        failures.add("%s: site structure: %s" % (stem, text))
    if stem not in ("c2_table_merged", "f1_vector", "b1_two_columns") + tuple(PICTURE_FILES):
        return
    os.makedirs(scratch, exist_ok=True)
    page = truth["pages"][0]
    try:
        if stem == "b1_two_columns":
            check_columns(stem, site, truth, scratch, failures)
        elif stem == "c2_table_merged":
            url = "file://" + urllib.parse.quote(os.path.join(site, "page1.html"))
            dom = Tables()
            dom.feed(html_readers.chromium(READERS["chromium"], scratch, ["--dump-dom"], url))
            spans = dom.tables[0]["spans"] if dom.tables else []
            if (len(dom.tables) != 1 or dom.tables[0]["rows"] != 5 or (2, 1) not in spans or
                    (1, 3) not in spans):
                failures.add("c2: site tables %s, expected one of 5 rows with rowspan 2 and "
                             "colspan 3" % dom.tables)
        elif stem == "f1_vector":
            image = screenshot(site, page, scratch)
            for detail in page["line_details"]:
                size = max(r["size"] for r in detail["runs"])
                x = (detail["x"] + line_width(detail) / 2) * PX
                y = (detail["baseline"] - size / 3) * PX
                window = [image.getpixel((int(x) + dx, int(y) + dy))
                          for dx in range(-4, 5) for dy in range(-3, 4)]
                if not any(inked(p) for p in window):
                    failures.add("f1: white at the middle (%d, %d) of the line %r" %
                                 (x, y, detail["text"]))
        else:
            image = screenshot(site, page, scratch)
            for picture in page.get("images", []):
                left, top, right, bottom = [v * PX for v in picture["bbox"]]
                samples = [image.getpixel((x, y))
                           for x in range(int(left) + 2, int(right) - 2, 4)
                           for y in range(int(top) + 2, int(bottom) - 2, 4)]
                if sum(1 for p in samples if inked(p)) < len(samples) // 10:
                    failures.add("%s: no ink inside the picture box %s" % (stem,
                                                                          picture["bbox"]))
    except (RuntimeError, OSError) as error:
        failures.add("%s: Chromium: %s" % (stem, error))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quendra", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="comma-separated document names, for a quick look")
    args = parser.parse_args()
    pdfs = sorted(glob.glob(os.path.join(args.corpus, "*.pdf")))
    if args.only:
        pdfs = [p for p in pdfs if os.path.splitext(os.path.basename(p))[0] in
                args.only.split(",")]
    if not pdfs:
        print("no corpus under %s: skipped" % args.corpus)
        return SKIP
    pdfs += [p for p in FIXTURES
             if not args.only or os.path.splitext(os.path.basename(p))[0] in args.only.split(",")]
    missing = [name for name, path in READERS.items() if not os.access(path, os.X_OK)]
    if missing:
        print("FAIL: readers missing: %s (tools/setup.sh installs them)" % ", ".join(missing))
        return 1
    if MODULE_PROBLEM:
        print("FAIL: %s (tools/setup.sh installs python3-pil and python3-reportlab)" %
              MODULE_PROBLEM)
        return 1
    failures = Failures()
    work = tempfile.mkdtemp(prefix="office-readers-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        jobs = []
        for pdf in pdfs:
            with open(os.path.splitext(pdf)[0] + ".json") as f:
                sidecar = json.load(f)
            stem = os.path.splitext(os.path.basename(pdf))[0]
            if sidecar.get("expected_error"):
                continue
            jobs.append((pdf, sidecar))
        results = {}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(convert, args.quendra, pdf, sidecar,
                                   os.path.join(work, os.path.basename(pdf)), env): sidecar
                       for pdf, sidecar in jobs}
            for future in concurrent.futures.as_completed(futures):
                stem, outputs = future.result()
                results[stem] = (futures[future], outputs)

        books, decks = [], []
        for stem, (truth, outputs) in sorted(results.items()):
            for name, (path, message) in outputs.items():
                if path is None:
                    failures.add("%s: --to %s failed: %s" % (stem, name, message.strip()))
                elif name in ("table", "page"):
                    books.append(path)
                elif name == "ppt":
                    decks.append(path)
        checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                               "check_ooxml.py")
        for kind, packages in (("--xlsx", books), ("--pptx", decks)):
            if packages:
                result = run([sys.executable, checker, kind] + packages)
                if result.returncode != 0:
                    failures.add("check_ooxml %s:\n%s" % (kind, result.stdout.decode()[:4000]))

        sheet_pool = [0, 0]
        ppt_pool = [0, 0]
        html_pool = [0, 0]
        counts = {"tables": 0, "truth": 0}
        low = []
        for stem, (truth, outputs) in sorted(results.items()):
            scratch = os.path.join(work, "read", stem)
            pages = truth["pages"]
            path = outputs.get("page", (None,))[0]
            if path:
                before = sheet_pool[:]
                check_page_mode(stem, path, truth, os.path.join(scratch, "page"), failures,
                                sheet_pool)
                hit, total = sheet_pool[0] - before[0], sheet_pool[1] - before[1]
                if total and hit / total < RECALL_NOTE:
                    low.append("%s %.3f (sheets)" % (stem, hit / total))
            path = outputs.get("table", (None,))[0]
            if path:
                check_table_mode(stem, path, truth, os.path.join(scratch, "table"), failures,
                                 counts)
            path = outputs.get("ppt", (None,))[0]
            if path:
                read, err = odp_pages(path, os.path.join(scratch, "ppt"))
                if read is None:
                    failures.add("%s: Calligra does not convert the presentation: %s" % (stem, err))
                else:
                    odp = read[0]
                    check_presentation_details(stem, truth, read, failures)
                    if len(odp) != len(pages):
                        failures.add("%s: %d presentation pages for %d" % (stem, len(odp),
                                                                           len(pages)))
                    for page, (text, links) in zip(pages, odp):
                        hit, total = multiset_recall(words(" ".join(page.get("lines", []))),
                                                     words(text))
                        ppt_pool[0] += hit
                        ppt_pool[1] += total
                    if stem == "d1_links":
                        want = {l["uri"] for p in pages for l in p.get("links", [])
                                if l.get("uri", "").startswith(("http:", "https:", "mailto:"))}
                        got = {l for _, ls in odp for l in ls}
                        if not want <= got:
                            failures.add("d1: presentation links %s, expected %s" %
                                         (sorted(got), sorted(want)))
            path = outputs.get("html", (None,))[0]
            if path:
                for number, page in enumerate(pages, 1):
                    file = os.path.join(path, "page%d.html" % number)
                    if not os.path.exists(file):
                        failures.add("%s: no page%d.html" % (stem, number))
                        continue
                    reader = TextAndLinks()
                    with open(file, encoding="utf-8", errors="replace") as f:
                        reader.feed(f.read())
                    hit, total = multiset_recall(words(" ".join(page.get("lines", []))),
                                                 words(html.unescape(" ".join(reader.text))))
                    html_pool[0] += hit
                    html_pool[1] += total
                    if stem == "d1_links":
                        want = {l["uri"] for l in page.get("links", []) if l.get("uri")}
                        if not want <= set(reader.links):
                            failures.add("d1: page %d anchors %s, expected %s" %
                                         (number, sorted(reader.links), sorted(want)))
                if os.path.exists(os.path.join(path, "page%d.html" % (len(pages) + 1))):
                    failures.add("%s: more page files than pages" % stem)
                check_site(stem, path, truth, os.path.join(scratch, "html"), failures)

        for label, pool, goal in (("sheets (page mode)", sheet_pool, SHEET_RECALL_GOAL),
                                  ("presentation words", ppt_pool, RECALL_GOAL),
                                  ("site words", html_pool, RECALL_GOAL)):
            recall = pool[0] / pool[1] if pool[1] else 1.0
            print("%s: pooled recall %.4f (%d of %d)" % (label, recall, pool[0], pool[1]))
            if recall < goal:
                failures.add("%s: pooled recall %.4f below %.2f" % (label, recall, goal))
        print("tables found in table mode: %d of %d truth tables" % (counts["tables"],
                                                                   counts["truth"]))
        for line in low:
            print("below %.2f: %s" % (RECALL_NOTE, line))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures.items else 0


if __name__ == "__main__":
    sys.exit(main())
