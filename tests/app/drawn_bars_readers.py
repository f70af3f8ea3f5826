#!/usr/bin/python3
"""Filled bars drawn as paths, and lines over a filled panel, through every target, read back
by the real readers.

    drawn_bars_readers.py --quendra PROGRAM [--keep DIR]

The test document has four pages. Pages 1 to 3 hold the same form, drawn three ways: its bars
as "x y w h re f", as four corners "m l l l h f", and as a unit square scaled by "cm" (one form
producer's way). Each form has a ruled 3 x 4 table with a word in every cell, six check boxes
of four thin bars each, an underline bar and a header rule, and three pale field boxes. Page 4
has a yellow panel with a 0.5 pt red line and a 2 pt blue line drawn across it afterwards.

Checked, against the geometry written here:
- HTML: every bar outside the table is in the page's background image and shows on the page
  as Chromium draws it; the table's words are in table cells (Python's parser); page 4 shows
  both lines over the panel.
- Word (one file per form): AbiWord and Pandoc read it, Pandoc finds the table with its words;
  a line shape lies along every bar outside the table.
- PowerPoint (Calligra): a line shape along every bar outside the tables, a 4-row table per form.
- Excel by table (Gnumeric): one sheet per form holding its table's words.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import argparse
import html.parser
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

from PIL import Image

TIMEOUT = 300
PAGE_W, PAGE_H = 612, 792
FORMS = ["re", "corners", "cm"]

# The table: columns and rows of the grid, its words.
GRID_X, GRID_Y, CELL_W, CELL_H, COLS, ROWS, RULE = 100, 500, 130, 30, 3, 4, 0.6
WORDS = [["R%dC%d" % (r, c) for c in range(COLS)] for r in range(ROWS)]

# Bars outside the table, (x, y, w, h) in PDF points (y up), and their colour.
CHECK_BOXES = []
for i in range(6):
    x, y, s, t = 100 + i * 40, 200, 12, 0.75
    CHECK_BOXES += [(x, y, s, t), (x, y + s - t, s, t), (x, y, t, s), (x + s - t, y, t, s)]
UNDERLINE = (100, 150, 300, 0.5)
HEADER_RULE = (72, 700, 468, 2)
LOOSE_BARS = CHECK_BOXES + [UNDERLINE, HEADER_RULE]

# Page 4: the panel and the two lines across it (y of each line, PDF points).
PANEL = (100, 400, 400, 200)
RED_Y, BLUE_Y = 550, 450

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def bar(form, x, y, w, h):
    if form == "re":
        return "%g %g %g %g re f\n" % (x, y, w, h)
    if form == "corners":
        return "%g %g m %g %g l %g %g l %g %g l h f\n" % (x, y, x + w, y, x + w, y + h, x, y + h)
    return "q %g 0 0 %g %g %g cm 0 0 m 4 0 l 4 4 l 0 4 l h f Q\n" % (w / 4.0, h / 4.0, x, y)


def form_content(form):
    c = "0 0 0 rg\n"
    for r in range(ROWS + 1):
        c += bar(form, GRID_X, GRID_Y + r * CELL_H, COLS * CELL_W, RULE)
    for k in range(COLS + 1):
        c += bar(form, GRID_X + k * CELL_W, GRID_Y, RULE, ROWS * CELL_H)
    for r in range(ROWS):
        for k in range(COLS):
            # Row 0 at the top.
            c += "BT /F1 10 Tf %g %g Td (%s) Tj ET\n" % (
                GRID_X + k * CELL_W + 8, GRID_Y + (ROWS - 1 - r) * CELL_H + 10, WORDS[r][k])
    c += "0.2 0.2 0.6 rg\n" + "".join(bar(form, *b) for b in CHECK_BOXES)
    c += "1 0 0 rg\n" + bar(form, *UNDERLINE)
    c += "0 0.5 0 rg\n" + bar(form, *HEADER_RULE)
    # Painted last, so that every line of the page is on its background.
    c += "0.85 0.9 1 rg\n"
    for i in range(3):
        c += bar(form, 100 + i * 140, 300, 120, 20)
    return c


def panel_content():
    x, y, w, h = PANEL
    return ("1 1 0 rg %g %g %g %g re f\n" % (x, y, w, h) +
            "1 0 0 RG 0.5 w %g %g m %g %g l S\n" % (x - 20, RED_Y, x + w + 20, RED_Y) +
            "0 0 1 RG 2 w %g %g m %g %g l S\n" % (x - 20, BLUE_Y, x + w + 20, BLUE_Y))


def write_pdf(path):
    contents = [form_content(f) for f in FORMS] + [panel_content()]
    n = len(contents)
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" %
               (" ".join("%d 0 R" % (4 + 2 * i) for i in range(n)), n),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    for i, content in enumerate(contents):
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font "
                       "<< /F1 3 0 R >> >> /Contents %d 0 R >>" % (PAGE_W, PAGE_H, 5 + 2 * i))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    out += b"".join(("%010d 00000 n \n" % o).encode() for o in offsets)
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" %
            (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def run(argv, env=None, timeout=TIMEOUT, errors=True):
    """Runs a program in its own session with a time limit; (status, output), the output with
    its error stream unless `errors` is false."""
    process = subprocess.Popen(argv, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT if errors else subprocess.DEVNULL,
                               env=env, start_new_session=True)
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return -1, "timed out: %s" % argv[0]
    return process.returncode, out.decode("utf-8", "replace")


def pictures_of(data_list):
    """The size and RGBA pixels of each PNG, sorted: pictures compared whatever their order."""
    found = []
    for data in data_list:
        with Image.open(io.BytesIO(data)) as image:
            found.append((image.size, image.convert("RGBA").tobytes()))
    return sorted(found)


def word_pictures(doc):
    """The PNG pictures of a Word (RTF) file."""
    with open(doc, encoding="latin-1") as f:
        found = re.findall(r"\\pngblip[^ ]* ?([0-9a-fA-F\s]+)\}", f.read())
    return [bytes.fromhex(re.sub(r"\s", "", h)) for h in found]


def deck_pictures(deck):
    """The PNG pictures of a deck."""
    with zipfile.ZipFile(deck) as z:
        return [z.read(n) for n in z.namelist()
                if n.startswith("ppt/media/") and n.endswith(".png")]


def check_same_pictures(stem, label, pictures, site_pictures):
    """`pictures` (from pictures_of) are those of the site's conversion of `stem`."""
    check(pictures == site_pictures.get(stem), "%s: %s has %d pictures, not the site's %d" %
          (stem, label, len(pictures), len(site_pictures.get(stem, []))))


def page_images(folder):
    """The page images of a conversion's folder, in page order, in RGB."""
    names = sorted((n for n in os.listdir(folder) if n.endswith(".png")),
                   key=lambda n: (len(n), n))
    out = []
    for name in names:
        with Image.open(os.path.join(folder, name)) as image:
            out.append(image.convert("RGB"))
    return out


def mutool_text(pdf, path):
    """The text `mutool draw -F txt` reads on the PDF, written to `path`; None (a failure
    noted) when it cannot."""
    status, out = run(["mutool", "draw", "-q", "-F", "txt", "-o", path, pdf])
    if not check(status == 0 and os.path.exists(path),
                 "mutool draw -F txt %s failed: %s" % (pdf, out[-300:])):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def mutool_page(pdf, page, dpi, scratch):
    """Page `page` of the PDF as `mutool draw` renders it at `dpi`, in RGB; None (a failure
    noted) when it cannot."""
    target = os.path.join(scratch, "m-%d-%d.pnm" % (page, dpi))
    status, out = run(["mutool", "draw", "-q", "-r", str(dpi), "-F", "pnm", "-c", "rgb",
                       "-o", target, pdf, str(page)])
    if not check(status == 0, "mutool draw %s page %d failed: %s" % (pdf, page, out[-200:])):
        return None
    with Image.open(target) as image:
        return image.convert("RGB")


def top_down(x, y, w, h):
    """A PDF box as (left, top, right, bottom) in points from the page's top-left corner."""
    return x, PAGE_H - (y + h), x + w, PAGE_H - y


def middle_line(b):
    """The line along the middle of a bar: (x0, y0, x1, y1) in points, top-down."""
    left, top, right, bottom = top_down(*b)
    if right - left >= bottom - top:
        return left, (top + bottom) / 2, right, (top + bottom) / 2
    return (left + right) / 2, top, (left + right) / 2, bottom


def px(v):
    """Points to the pixels of the site's page images."""
    return int(v) * 4 // 3


def inked(image, x, y, radius=2):
    """Some pixel within `radius` of (x, y) is not white."""
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            if 0 <= x + dx < image.width and 0 <= y + dy < image.height:
                if min(image.getpixel((x + dx, y + dy))[:3]) < 245:
                    return True
    return False


def check_bars_inked(image, label):
    missing = []
    for b in LOOSE_BARS:
        x0, y0, x1, y1 = middle_line(b)
        for t in (0.25, 0.5, 0.75):
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            if not inked(image, px(x), px(y)):
                missing.append((b, round(x, 2), round(y, 2)))
    check(not missing, "%s: no ink on %d points of the bars, first %s" %
          (label, len(missing), missing[:3]))


def chromium(program, scratch, arguments, url):
    argv = [program, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--no-first-run", "--user-data-dir=" + os.path.join(scratch, "profile")]
    # Its log lines on the error stream must not mix with the DOM it prints.
    status, out = run(argv + arguments + [url], timeout=90, errors=False)
    if status != 0:
        raise RuntimeError("chromium exited with %d on %s" % (status, url))
    return out


class Cells(html.parser.HTMLParser):
    """The text of every table cell of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells = []
        self.depth = 0

    def handle_starttag(self, tag, attrs):
        if tag == "td":
            self.cells.append("")
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == "td":
            self.depth -= 1

    def handle_data(self, data):
        if self.depth > 0:
            self.cells[-1] += data


def screenshots(program, site, scratch, pages):
    """The pages as Chromium shows them, each in a window of 816 x 1056 pixels: one run over a
    column of frames, cut apart."""
    wrapper = os.path.join(site, "column.html")
    with open(wrapper, "w", encoding="utf-8") as f:
        f.write("<html><body style='margin:0'>" + "".join(
            "<iframe src='page%d.html' width='816' height='1056' scrolling='no' "
            "style='display:block;border:0'></iframe>" % n for n in pages) + "</body></html>")
    shot = os.path.join(scratch, "column.png")
    chromium(program, scratch, ["--window-size=816,%d" % (1056 * len(pages)),
                                "--screenshot=" + shot], "file://" + urllib.parse.quote(wrapper))
    os.remove(wrapper)
    with Image.open(shot) as image:
        image = image.convert("RGB")
        return {n: image.crop((0, 1056 * k, 816, 1056 * (k + 1))) for k, n in enumerate(pages)}


def check_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not check(program, "chromium is not installed"):
        return
    shown = screenshots(program, site, scratch, list(range(1, len(FORMS) + 2)))
    for n, form in enumerate(FORMS, 1):
        label = "html page %d (%s)" % (n, form)
        background = os.path.join(site, "images", "bg%d.png" % n)
        if check(os.path.exists(background), "%s: no background image" % label):
            with Image.open(background) as image:
                check_bars_inked(image.convert("RGB"), label + " background")
        check_bars_inked(shown[n], label + " as shown")
        cells = Cells()
        with open(os.path.join(site, "page%d.html" % n), encoding="utf-8") as f:
            cells.feed(f.read())
        texts = [" ".join(c.split()) for c in cells.cells]
        lost = [w for row in WORDS for w in row if w not in texts]
        check(not lost, "%s: words not in table cells: %s (cells %s)" % (label, lost, texts))
    # Page 4: the lines over the panel, where the panel is.
    left, top, right, bottom = top_down(*PANEL)
    image = shown[len(FORMS) + 1]
    inside = image.getpixel((px((left + right) / 2), px((top + bottom) / 2)))
    check(inside[0] > 240 and inside[1] > 240 and inside[2] < 40,
          "html page 4: the panel shows %s, not yellow" % (inside,))
    for name, y, looks in (
            ("red", PAGE_H - RED_Y, lambda p: p[0] > 200 and p[1] < 230 and p[2] < 80),
            ("blue", PAGE_H - BLUE_Y, lambda p: p[2] > 150 and p[0] < 100 and p[1] < 100)):
        hidden = []
        for x in range(px(left) + 10, px(right) - 10, 25):
            column = [image.getpixel((x, px(y) + d)) for d in range(-2, 3)]
            if not any(looks(p) for p in column):
                hidden.append((x, column))
        check(not hidden, "html page 4: the %s line is not over the panel at %d of its "
              "points, first %s" % (name, len(hidden), hidden[:1]))


def shapes_of_rtf(rtf):
    """The boxes (left, top, right, bottom, in points) of the line shapes of an RTF file."""
    boxes = []
    for m in re.finditer(r"\\shpleft(-?\d+)\\shptop(-?\d+)\\shpright(-?\d+)\\shpbottom(-?\d+)"
                         r"([^{]*)\{\\sp\{\\sn shapeType\}\{\\sv (\d+)\}\}", rtf):
        if m.group(6) == "20":
            boxes.append(tuple(int(m.group(i)) / 20.0 for i in range(1, 5)))
    return boxes


def near_line(box, line, tolerance=1.0):
    x0, y0, x1, y1 = line
    a = (min(box[0], box[2]), min(box[1], box[3]), max(box[0], box[2]), max(box[1], box[3]))
    b = (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1))
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def check_word(doc, scratch, label):
    text_file = os.path.join(scratch, "word.txt")
    status, out = run(["abiword", "--to=txt", "-o", text_file, doc])
    if check(status == 0 and os.path.exists(text_file),
             "%s: AbiWord did not read the file: %s" % (label, out[-300:])):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lost = [w for row in WORDS for w in row if w not in text]
        check(not lost, "%s: AbiWord's text lacks %s" % (label, lost))
    status, out = run(["pandoc", "-f", "rtf", "-t", "json", doc])
    if check(status == 0, "%s: Pandoc did not read the file: %s" % (label, out[-300:])):
        tables = []

        def walk(node):
            if isinstance(node, dict):
                if node.get("t") == "Table":
                    tables.append(json.dumps(node))
                for v in node.values():
                    walk(v)
            elif isinstance(node, list):
                for v in node:
                    walk(v)
        walk(json.loads(out))
        # Pandoc keeps the properties of the frame around a table as text of its first cell.
        full = [t for t in tables if all(w in t for row in WORDS for w in row)]
        check(len(full) == 1, "%s: Pandoc finds %d tables holding the form's words (of %d "
              "tables), expected 1" % (label, len(full), len(tables)))
    with open(doc, encoding="latin-1") as f:
        boxes = shapes_of_rtf(f.read())
    wrong = [(b, sum(1 for box in boxes if near_line(box, middle_line(b)))) for b in LOOSE_BARS]
    wrong = [w for w in wrong if w[1] != 1]
    check(not wrong, "%s: %d bars without exactly one line shape along them, first (bar, "
          "shapes) %s" % (label, len(wrong), wrong[:2]))


ODF = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
       "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
       "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0"}


def odf(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (ODF[prefix], local)


def length(value):
    m = re.match(r"^(-?[0-9.]+)(cm|mm|in|pt)$", value or "")
    if not m:
        return float("nan")
    return float(m.group(1)) * {"cm": 72 / 2.54, "mm": 72 / 25.4, "in": 72, "pt": 1}[m.group(2)]


def check_deck(deck, scratch):
    target = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status, out = run(["calligraconverter", "--batch", deck, target], env=env)
    if not check(os.path.exists(target), "deck: Calligra did not convert it: %s" % out[-300:]):
        return
    with zipfile.ZipFile(target) as z:
        root = ET.fromstring(z.read("content.xml"))
    pages = list(root.iter(odf("draw:page")))
    if not check(len(pages) == len(FORMS) + 1, "deck: %d pages, expected %d" %
                 (len(pages), len(FORMS) + 1)):
        return
    for n, form in enumerate(FORMS):
        label = "deck page %d (%s)" % (n + 1, form)
        shapes = []
        for e in pages[n].iter(odf("draw:custom-shape")):
            x, y = length(e.get(odf("svg:x"))), length(e.get(odf("svg:y")))
            w, h = length(e.get(odf("svg:width"))), length(e.get(odf("svg:height")))
            shapes.append((x, y, x + w, y + h))
        missing = [b for b in LOOSE_BARS if not any(near_line(s, middle_line(b)) for s in shapes)]
        check(not missing, "%s: no line shape along %d bars, first %s (shapes %s)" %
              (label, len(missing), missing[:2], shapes[:4]))
        tables = list(pages[n].iter(odf("table:table")))
        rows = [len(list(t.iter(odf("table:table-row")))) for t in tables]
        text = " ".join(" ".join(t.itertext()) for t in tables)
        lost = [w for row in WORDS for w in row if w not in text]
        check(rows == [ROWS] and not lost, "%s: tables of %s rows, words missing %s" %
              (label, rows, lost))


def check_workbook(book, scratch):
    pattern = os.path.join(scratch, "sheet.%n.csv")
    status, out = run(["ssconvert", "-S", "--export-type=Gnumeric_stf:stf_csv", book, pattern])
    sheets = sorted(f for f in os.listdir(scratch) if re.match(r"sheet\.\d+\.csv$", f))
    if not check(status == 0 and len(sheets) == len(FORMS),
                 "workbook: %d sheets, expected %d: %s" % (len(sheets), len(FORMS), out[-300:])):
        return
    for name in sheets:
        with open(os.path.join(scratch, name), encoding="utf-8") as f:
            rows = [[c.strip() for c in line.rstrip("\n").split(",")] for line in f if line.strip()]
        check(rows == WORDS, "workbook %s: %s, expected %s" % (name, rows, WORDS))


def arguments(doc, prefix):
    """The command line of a readers script (--quendra, --keep) and its work folder: the one to
    keep, or a new temporary one named with `prefix`, which the script removes."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--quendra", required=True)
    parser.add_argument("--keep", help="work in this folder and leave it")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(work, exist_ok=True)
    return args, work


def main():
    args, work = arguments(__doc__, "drawn-bars-")
    try:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        pdf = os.path.join(work, "bars.pdf")
        write_pdf(pdf)
        out = os.path.join(work, "out")
        # A Word file per form: the readers take one framed table per file.
        conversions = [(["ppt"], out), (["html"], out), (["excel", "--excel-mode", "table"], out)]
        conversions += [(["word", "--pages", str(n)], os.path.join(work, "word%d" % n))
                        for n in range(1, len(FORMS) + 1)]
        for target, folder in conversions:
            status, text = run([args.quendra, "--quiet", "--to"] + target +
                               ["--output-dir", folder, pdf], env=env)
            check(status == 0, "quendra --to %s: status %d: %s" % (" ".join(target), status,
                                                                    text))
        readings = [("bars_html", out, check_site), ("bars.pptx", out, check_deck),
                    ("bars.xlsx", out, check_workbook)]
        for n, form in enumerate(FORMS, 1):
            label = "word page %d (%s)" % (n, form)
            readings.append(("bars.doc", os.path.join(work, "word%d" % n),
                             lambda path, scratch, label=label: check_word(path, scratch, label)))
        for name, folder, checker in readings:
            path = os.path.join(folder, name)
            scratch = tempfile.mkdtemp(prefix="read-", dir=work)
            if check(os.path.exists(path), "no %s" % path):
                try:
                    checker(path, scratch)
                except (RuntimeError, OSError, ET.ParseError, ValueError) as error:
                    failures.append("%s: %s" % (name, error))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
