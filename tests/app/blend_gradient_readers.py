#!/usr/bin/python3
"""Blended fills, small gradient cells, gradient cell fills and text painted with gradients
through the site, Word and the deck, read back by the real readers and held against MuPDF's
pages and the program's own page images.

    blend_gradient_readers.py --quendra PROGRAM [--keep DIR]

The fixtures are those of tests/data/blend_gradient (tools/make_blend_gradient_fixtures.py)
and the gradient words of tests/data/pattern_paint/chromium_svg.pdf.

Checked:
- Blended fills (cairo_blend.pdf page 1, chromium_blend.pdf): at points inside them the site
  (Chromium's screenshot at 96 dpi) shows the colour of the page image (the image target at
  96 dpi) and the colour `mutool draw` gives: the multiply overlaps, the line across the yellow
  box, the screen fills over the dark boxes, Chromium's screen box over nothing in its group
  (orange). (MuPDF shows cairo's screen fill over the bare paper orange, our page image white:
  that point is held to the page image alone.)
- The grid of 20 x 14-point gradient cells (gradient_cells.pdf page 1): the site shows every
  cell filled, at most 2 % of the pixels inside the cells white (the wedges of before left
  43 %), and the grid within 20 dB of MuPDF's (PSNR of 4 x 4 block means).
- Word and the deck carry the site's pictures, pixel for pixel.
- Header cells filled with a gradient (gradient_cells.pdf page 2, chromium_table.pdf) or at
  opacity 0.3 (chromium_tinted_table.pdf): the cell fills of the site (Chromium's computed
  style) and of the deck (Calligra) are the colour MuPDF's page without its text has over the
  middle of each header cell (each channel's median), within 24; the body cells have no fill.
- Text painted with a gradient (cairo_blend.pdf page 2, rsvg_text.pdf, chromium_svg.pdf): each
  such word once in Word (AbiWord's HTML), the site (Chromium's DOM) and the deck (Calligra),
  in a colour of its gradient (within 24 of the line between its end colours), and for the
  linear gradients the one at the word's middle (Word) or at its line's first word's middle
  (the site and the deck colour a line once); the plain text keeps its light gray.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import html
import json
import os
import re
import shutil
import sys
import urllib.parse

import drawn_bars_readers as bars
import hidden_text_readers as hidden
from page_images_vs_mutool import psnr

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "blend_gradient")
PATTERN_DATA = os.path.join(HERE, "..", "data", "pattern_paint")
DPI = 96
SCALE = DPI / 72.0
TOLERANCE = 40  # per channel, for colours at points of pictures
FILL_TOLERANCE = 24  # per channel, for cell fills and text colours

# Points inside the blended fills, in points from the page's top-left corner, and what MuPDF
# shows there (None: held to the page image alone).
BLEND_POINTS = {
    "cairo_blend": [((140, 90), (0, 0, 255)),      # magenta over cyan, multiply
                    ((330, 132), (0, 255, 0)),     # cyan disc over yellow, multiply
                    ((330, 178), (0, 255, 255)),   # the disc over the paper
                    ((320, 90), (255, 0, 0)),      # magenta line over yellow, multiply
                    ((110, 205), (255, 128, 102)),  # orange over dark blue, screen
                    ((250, 205), None)],           # orange over the paper, screen
    # Chromium's 400 x 300 CSS pixels on 300 x 225 points.
    # Each box is a group laid on the others' group in its blend mode.
    "chromium_blend": [((112.5, 52.5), (0, 0, 255)),     # magenta over cyan, multiply
                       ((90, 127.5), (255, 128, 102)),   # orange over dark blue, screen
                       ((187.5, 120), (255, 128, 0)),    # orange over nothing in its group
                       ((60, 30), (0, 255, 255))],       # the cyan box alone
}

# The grid of gradient_cells.pdf page 1 (tools/make_blend_gradient_fixtures.py, CELLS), in
# PDF points (y up), and the page height.
CELLS = {"x": 40, "y": 100, "w": 20, "h": 14, "columns": 8, "rows": 6, "dx": 21, "dy": 15}
PAGE_H = 300
GRID_FLOOR_DB = 20
WHITE_SHARE = 0.02

# Header cells filled with a gradient: (file, page) -> the header cells as (left, top, right,
# bottom) in points from the page's top-left corner, and the body's words.
HEADERS = {
    ("gradient_cells", 2): ([(40, 40, 140, 64), (140, 40, 240, 64), (240, 40, 340, 64)],
                            ["Alder", "Birch", "480", "315"]),
    # The header cells' boxes as Chromium prints them: CSS pixels (31, 31, 66 x 25), (97, ...).
    ("chromium_table", 1): ([(23.25, 23.25, 72.75, 42), (72.75, 23.25, 129, 42),
                             (129, 23.25, 174, 42)], ["Alder", "Birch", "120", "85"]),
}
# The same table with header cells filled at opacity 0.3.
HEADERS[("chromium_tinted_table", 1)] = HEADERS[("chromium_table", 1)]

# Words painted with a gradient: file -> (page, words, end colours, how the gradient runs:
# "x0,x1" in points across the page, or "line" across the line of the words (a gradient of
# the text's box), or None (radial: its colour lies between the ends)).
GRADIENT_WORDS = {
    "cairo_blend": [(2, ["Bright", "heading"], ((255, 217, 51), (77, 230, 255)), (20, 380))],
    "rsvg_text": [(1, ["Linear", "heading"], ((255, 210, 74), (74, 224, 255)), "line"),
                  (1, ["Radial", "caption"], ((255, 128, 192), (128, 255, 128)), None)],
    "chromium_svg": [(1, ["Gradient"], ((255, 0, 0), (0, 0, 255)), "line")],
}
PLAIN_WORDS = {"cairo_blend": (["Plain", "body"], (230, 230, 230)),
               "rsvg_text": (["Plain", "words"], (224, 224, 224))}

# The site's pictures of each file, as their pixels: Word and the deck must carry the same.
site_pictures = {}
page_images = {}


def near(a, b, tolerance):
    return a is not None and b is not None and all(abs(x - y) <= tolerance
                                                   for x, y in zip(a[:3], b[:3]))


def fixture(stem):
    folder = PATTERN_DATA if stem == "chromium_svg" else DATA
    return os.path.join(folder, stem + ".pdf")


def pixel_at(image, point):
    x, y = point
    return image.getpixel((int(x * SCALE), int(y * SCALE)))[:3]


def middle_colour(image, box):
    """The colour of the middle half of a box (points, top-down) of a page at 96 dpi: each
    channel's median there."""
    left, top, right, bottom = (v * SCALE for v in box)
    w, h = right - left, bottom - top
    region = image.crop((int(left + w / 4), int(top + h / 4), int(right - w / 4),
                         int(bottom - h / 4)))
    pixels = list(region.getdata())
    return tuple(sorted(p[i] for p in pixels)[len(pixels) // 2] for i in range(3))


#------------------------------------------------------------------------ page images

def image_reader(stem):
    def read(folder, scratch):
        pages = bars.page_images(folder)
        page_images[stem] = pages
        bars.check(pages, "%s: no page images" % stem)
    return read


#------------------------------------------------------------------------ site

# Appended to a page: each text element's text, colour and background, and each table cell's
# text and background, as Chromium computes them, written into the DOM for --dump-dom.
STYLE_PROBE = """<script type="text/javascript">
var found = [];
var all = document.querySelectorAll("div, span, td");
for (var i = 0; i < all.length; i++) {
  var e = all[i], own = "";
  for (var k = 0; k < e.childNodes.length; k++) {
    if (e.childNodes[k].nodeType === 3) { own += e.childNodes[k].textContent; }
  }
  var style = getComputedStyle(e);
  found.push({tag: e.tagName.toLowerCase(), own: own, text: e.innerText,
              color: style.color, background: style.backgroundColor});
}
var pre = document.createElement("pre");
pre.id = "quendra-styles";
pre.textContent = JSON.stringify(found);
document.body.appendChild(pre);
</script>"""


def rgb_of_css(value):
    """(r, g, b) of "rgb(...)" or "rgba(...)", or None for a transparent one."""
    m = re.match(r"rgba?\((\d+), (\d+), (\d+)(?:, ([0-9.]+))?\)", value or "")
    if not m or (m.group(4) is not None and float(m.group(4)) == 0):
        return None
    return tuple(int(m.group(i)) for i in range(1, 4))


def site_styles(program, site, scratch, page):
    """The probe's findings on page `page` of the site."""
    return json.loads(hidden.probed(program, os.path.join(site, "page%d.html" % page), scratch,
                                    STYLE_PROBE, "quendra-styles"))


def page_count(stem):
    status, out = bars.run(["mutool", "info", fixture(stem)])
    m = re.search(r"Pages:\s*(\d+)", out)
    return int(m.group(1)) if m else 1


def check_blend_points(stem, label, image, page):
    reference = page_images.get(stem)
    for point, expected in BLEND_POINTS.get(stem, []):
        shown = pixel_at(image, point)
        if reference:
            ours = pixel_at(reference[page - 1], point)
            bars.check(near(shown, ours, TOLERANCE), "%s %s at %s: %s, the page image %s" %
                       (stem, label, point, shown, ours))
        if expected is not None:
            bars.check(near(shown, expected, TOLERANCE), "%s %s at %s: %s, MuPDF's page %s" %
                       (stem, label, point, shown, expected))


def check_grid(label, shown, theirs):
    c = CELLS
    left, top = c["x"], PAGE_H - (c["y"] + (c["rows"] - 1) * c["dy"] + c["h"])
    right, bottom = c["x"] + (c["columns"] - 1) * c["dx"] + c["w"], PAGE_H - c["y"]
    region = tuple(int(v * SCALE) for v in (left, top, right, bottom))
    value = psnr(shown.crop(region), theirs.crop(region))
    print("gradient cells %-6s %6.2f dB" % (label, value))
    bars.check(value >= GRID_FLOOR_DB, "gradient cells %s: %.2f dB against MuPDF, under %d" %
               (label, value, GRID_FLOOR_DB))
    white = inside = 0
    for j in range(c["rows"]):
        for i in range(c["columns"]):
            x, y = c["x"] + i * c["dx"], PAGE_H - (c["y"] + j * c["dy"] + c["h"])
            # The cell's inside, a pixel in from its edges.
            box = (int(x * SCALE) + 2, int(y * SCALE) + 2, int((x + c["w"]) * SCALE) - 2,
                   int((y + c["h"]) * SCALE) - 2)
            for p in shown.crop(box).getdata():
                inside += 1
                white += min(p[:3]) >= 245
    share = white / max(inside, 1)
    print("gradient cells %-6s %5.1f %% white" % (label, 100 * share))
    bars.check(share <= WHITE_SHARE, "gradient cells %s: %.1f %% of the cells white" %
               (label, 100 * share))


def textless_copy(pdf, scratch):
    """A copy of the PDF without its text objects (BT ... ET of the pages' contents): the
    page's colours under its text, for MuPDF to draw."""
    import pypdf
    from pypdf.generic import ContentStream, NameObject
    reader = pypdf.PdfReader(pdf)
    writer = pypdf.PdfWriter()
    for page in reader.pages:
        content = ContentStream(page.get_contents(), reader)
        kept, inside = [], False
        for operands, operator in content.operations:
            inside = inside or operator == b"BT"
            if not inside:
                kept.append((operands, operator))
            inside = inside and operator != b"ET"
        content.operations = kept
        page[NameObject("/Contents")] = content
        writer.add_page(page)
    target = os.path.join(scratch, "textless.pdf")
    with open(target, "wb") as f:
        writer.write(f)
    return target


def check_header_fills(stem, page, label, fills, scratch):
    """`fills`: the cells' (text, fill colour or None) of the page."""
    boxes, body = HEADERS[(stem, page)]
    theirs = bars.mutool_page(textless_copy(fixture(stem), scratch), page, DPI, scratch)
    if theirs is None:
        return
    header = [c for c in fills if c[1] is not None]
    expected = [middle_colour(theirs, box) for box in boxes]
    bars.check(len(header) == len(boxes), "%s %s page %d: %d filled cells %s, expected %d" %
               (stem, label, page, len(header), header, len(boxes)))
    for (text, fill), want in zip(header, expected):
        bars.check(near(fill, want, FILL_TOLERANCE), "%s %s page %d: cell %r filled %s, the "
                   "page %s" % (stem, label, page, text, fill,
                                tuple(round(v) for v in want)))
    for text, fill in fills:
        if any(w in text for w in body):
            bars.check(fill is None or min(fill) >= 245, "%s %s page %d: body cell %r "
                       "filled %s" % (stem, label, page, text, fill))


def site_reader(stem):
    def read(site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not bars.check(program, "chromium is not installed"):
            return
        pages = list(range(1, page_count(stem) + 1))
        shown = bars.screenshots(program, site, scratch, pages)
        for page in pages:
            if stem in BLEND_POINTS and page == 1:
                check_blend_points(stem, "site", shown[page], page)
            if stem == "gradient_cells" and page == 1:
                theirs = bars.mutool_page(fixture(stem), page, DPI, scratch)
                if theirs is not None:
                    check_grid("site", shown[page], theirs)
            if (stem, page) in HEADERS:
                cells = [(c["text"], rgb_of_css(c["background"]))
                         for c in site_styles(program, site, scratch, page) if c["tag"] == "td"]
                check_header_fills(stem, page, "site", cells, scratch)
        for page, words, ends, run in GRADIENT_WORDS.get(stem, []):
            lines = [(" ".join(e["own"].split()), rgb_of_css(e["color"]))
                     for e in site_styles(program, site, scratch, page) if e["own"].strip()]
            check_word_colours(stem, "site", page, words, ends, run, lines, True, scratch)
        if stem in PLAIN_WORDS:
            words, colour = PLAIN_WORDS[stem]
            page = GRADIENT_WORDS[stem][0][0]
            lines = [(" ".join(e["own"].split()), rgb_of_css(e["color"]))
                     for e in site_styles(program, site, scratch, page) if e["own"].strip()]
            check_plain(stem, "site", words, colour, lines)
        folder = os.path.join(site, "images")
        site_pictures[stem] = bars.pictures_of(
            open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))
            if name.endswith(".png") and not name.startswith("bg"))
    return read


#------------------------------------------------------------------------ text colours

def word_boxes(stem, page, scratch):
    """The boxes of the page's words as MuPDF reads them: word -> list of (left, right), and the
    box of the line of each word: word -> (left, right), in points."""
    status, out = bars.run(["mutool", "draw", "-q", "-F", "stext", "-o", "-", fixture(stem),
                            str(page)])
    if not bars.check(status == 0, "mutool stext of %s failed: %s" % (stem, out[-200:])):
        return {}, {}
    words, lines = {}, {}
    for bbox, body in re.findall(r"<line bbox=\"([-0-9. ]+)\"[^>]*>(.*?)</line>", out, re.S):
        line_left, _, line_right, _ = (float(v) for v in bbox.split())
        chars = re.findall(r"<char quad=\"([-0-9. ]+)\"[^>]*c=\"([^\"]*)\"", body)
        current, left, right = "", None, None
        for quad, c in chars + [("0 0 0 0 0 0 0 0", " ")]:
            q = [float(v) for v in quad.split()]
            if html.unescape(c).isspace():
                if current:
                    words.setdefault(current, []).append((left, right))
                    lines[current] = (line_left, line_right)
                current, left, right = "", None, None
                continue
            current += html.unescape(c)
            left = q[0] if left is None else left
            right = q[2]
    return words, lines


def along(ends, t):
    t = min(1.0, max(0.0, t))
    return tuple(a + (b - a) * t for a, b in zip(ends[0], ends[1]))


def off_gradient(colour, ends):
    """How far the colour lies from the line between the two end colours (per channel)."""
    a, b = ends
    d = [y - x for x, y in zip(a, b)]
    length = sum(v * v for v in d) or 1
    t = min(1.0, max(0.0, sum((c - x) * v for c, x, v in zip(colour, a, d)) / length))
    return max(abs(c - p) for c, p in zip(colour, along(ends, t)))


def expected_colour(word, ends, run, boxes, lines):
    """The linear gradient's colour at the middle of the word, or None for another."""
    if run is None or word not in boxes:
        return None
    left, right = boxes[word][0]
    x0, x1 = lines[word] if run == "line" else run
    return along(ends, ((left + right) / 2 - x0) / (x1 - x0))


def check_word_colours(stem, label, page, words, ends, run, found, by_line, scratch):
    """`found`: (text, colour) of the runs (of the lines when `by_line`) the reader gives."""
    boxes, lines = word_boxes(stem, page, scratch)
    for word in words:
        holding = [(text, colour) for text, colour in found if word in text.split()]
        bars.check(len(holding) == 1, "%s %s: %r in %d runs %s" % (stem, label, word,
                                                                   len(holding), holding))
        for text, colour in holding:
            if not bars.check(colour is not None and off_gradient(colour, ends) <= FILL_TOLERANCE,
                              "%s %s: %r in %s, not a colour of its gradient %s" %
                              (stem, label, word, colour, ends)):
                continue
            first = text.split()[0] if by_line else word
            want = expected_colour(first, ends, run, boxes, lines)
            if want is not None:
                bars.check(near(colour, want, FILL_TOLERANCE), "%s %s: %r in %s, the gradient "
                           "at its middle %s" % (stem, label, word, colour,
                                                 tuple(round(v) for v in want)))


def check_plain(stem, label, words, colour, found):
    for word in words:
        holding = [c for text, c in found if word in text.split()]
        bars.check(holding and all(near(c, colour, FILL_TOLERANCE) for c in holding),
                   "%s %s: %r in %s, not %s" % (stem, label, word, holding, colour))


#------------------------------------------------------------------------ Word

def word_reader(stem):
    def read(doc, scratch):
        bars.check_same_pictures(stem, "Word", bars.pictures_of(bars.word_pictures(doc)),
                                 site_pictures)
        if stem not in GRADIENT_WORDS:
            return
        page = os.path.join(scratch, "abiword.html")
        status, out = bars.run(["abiword", "--to=html", "-o", page, doc])
        if not bars.check(status == 0 and os.path.exists(page),
                          "word: AbiWord did not read %s: %s" % (stem, out[-300:])):
            return
        with open(page, encoding="utf-8", errors="replace") as f:
            markup = f.read()
        runs = [(" ".join(html.unescape(re.sub(r"<[^>]+>", "", text)).split()),
                 tuple(int(m[i:i + 2], 16) for i in (0, 2, 4)) if m else (0, 0, 0))
                for style, text in re.findall(r"<span style=\"([^\"]*)\">([^<]*)", markup)
                for m in [(re.search(r"color:#([0-9a-fA-F]{6})", style) or [None, None])[1]]]
        for page_number, words, ends, run in GRADIENT_WORDS[stem]:
            check_word_colours(stem, "word (AbiWord)", page_number, words, ends, run, runs,
                               False, scratch)
        if stem in PLAIN_WORDS:
            words, colour = PLAIN_WORDS[stem]
            check_plain(stem, "word (AbiWord)", words, colour, runs)
    return read


#------------------------------------------------------------------------ deck

def deck_reader(stem):
    def read(deck, scratch):
        bars.check_same_pictures(stem, "the deck", bars.pictures_of(bars.deck_pictures(deck)),
                                 site_pictures)
        if stem not in GRADIENT_WORDS and not any(k[0] == stem for k in HEADERS):
            return
        root = hidden.calligra_content(deck, scratch)
        if root is None:
            return
        styles = {}
        for style in root.iter(hidden.odf("style:style")):
            props = {}
            for p in style:
                props.update({k.split("}")[1]: v for k, v in p.attrib.items()})
            styles[style.get(hidden.odf("style:name"))] = props

        def colour(value):
            m = re.match(r"#([0-9a-fA-F]{6})$", value or "")
            return tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4)) if m else None

        slides = list(root.iter(hidden.odf("draw:page")))
        table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
        for (file_stem, page), _ in HEADERS.items():
            if file_stem != stem or page > len(slides):
                continue
            cells = []
            for cell in slides[page - 1].iter("{%s}table-cell" % table):
                props = styles.get(cell.get("{%s}style-name" % table), {})
                cells.append((" ".join("".join(cell.itertext()).split()),
                              colour(props.get("background-color"))))
            check_header_fills(stem, page, "deck (Calligra)", cells, scratch)
        runs = []
        for span in root.iter(hidden.odf("text:span")):
            props = styles.get(span.get(hidden.odf("text:style-name")), {})
            runs.append((" ".join("".join(span.itertext()).split()),
                         colour(props.get("color")) or (0, 0, 0)))
        for page_number, words, ends, run in GRADIENT_WORDS.get(stem, []):
            check_word_colours(stem, "deck (Calligra)", page_number, words, ends, run, runs,
                               True, scratch)
        if stem in PLAIN_WORDS:
            words, colour_wanted = PLAIN_WORDS[stem]
            check_plain(stem, "deck (Calligra)", words, colour_wanted, runs)
    return read


def conversions():
    for stem in ("gradient_cells", "cairo_blend", "chromium_blend", "chromium_table",
                 "chromium_tinted_table",
                 "rsvg_text", "chromium_svg"):
        pdf = fixture(stem)
        if not bars.check(os.path.exists(pdf), "no fixture %s" % pdf):
            continue
        yield pdf, "image --image-type png --dpi %d" % DPI, stem + "_image", image_reader(stem)
        yield pdf, "html", stem + "_html", site_reader(stem)
        yield pdf, "word", stem + ".doc", word_reader(stem)
        yield pdf, "ppt", stem + ".pptx", deck_reader(stem)


def main():
    args, work = bars.arguments(__doc__, "blend-gradient-")
    if not shutil.which("mutool"):
        print("mutool (mupdf-tools) is not installed")
        return 1
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
