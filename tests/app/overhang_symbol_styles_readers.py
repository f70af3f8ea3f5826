#!/usr/bin/python3
"""Slides with a photo over the page's edge, Symbol's private-use codes and bold and italic
words, through the site, the deck, Word and the text, read back by the real readers.

    overhang_symbol_styles_readers.py --quendra PROGRAM [--keep DIR]

The fixture is tests/data/decks/overhang_symbol_styles.pdf (tests/data/decks/make_fixtures.py):
slide 1 holds a photo of three bands drawn past the page's right edge, the same photo cut by a
clip, and the photo whole; slide 2 "a + b = c" and "x = alpha" whose signs and letter are in
SymbolMT mapped to U+F02B, U+F03D and U+F061; slide 3 a line with a bold and an italic word.

Checked, against the fixture's geometry and MuPDF's rendering:
- every picture is placed over the part of its photo that shows (the page and the clip cut the
  rest) and at its own proportions: Calligra's frames of the deck, the shapes of Word, and the
  site as Chromium shows it, whose bands stand where MuPDF draws them;
- "a + b = c" and "x = \u03b1" are in the text, Word (AbiWord, Pandoc), the site (Chromium's
  innerText) and the deck (Calligra), with no private-use character;
- "bold" is bold and "italic" italic, and the other words of their line neither, in the deck
  (Calligra's span styles), the site (Chromium's computed styles) and Word (Pandoc).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import io
import json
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
PDF = os.path.join(HERE, "..", "data", "decks", "overhang_symbol_styles.pdf")
PAGE_W, PAGE_H = 960, 540
# What shows of each photo on slide 1: (left, top, width, height) in points from the top-left
# corner: the one past the right edge, the clipped one, the whole one.
SHOWN_BOXES = [(336, 0, 624, 540), (20, 340, 280, 180), (40, 180, 120, 60)]
# Within this many points: the graphics pass cuts pictures at whole pixels of 0.72 points.
BOX_TOLERANCE = 2.0
# Bands of the site's screenshot against MuPDF's: MuPDF smooths the photo's band edges as it
# scales it up 72 times, which moves them by about 2 points.
BAND_TOLERANCE = 3.0
# Largest difference of a picture's proportions (width / height) from its frame's.
ASPECT_TOLERANCE = 0.02
FORMULAS = ["a + b = c", "x = \u03b1"]
STYLED = {"Second": "", "point": "", "with": "", "bold": "b", "and": "", "italic": "i",
          "words": ""}


def near_box(a, b):
    return all(abs(p - q) <= BOX_TOLERANCE for p, q in zip(a, b))


def check_pictures(label, placed):
    """`placed`: (left, top, width, height in points, the picture's PNG bytes) of slide 1."""
    boxes = [p[:4] for p in placed]
    for box in SHOWN_BOXES:
        bars.check(any(near_box(box, b) for b in boxes),
                   "%s: no picture over %s (pictures at %s)" %
                   (label, box, [tuple(round(v, 1) for v in b) for b in boxes]))
    for left, top, width, height, data in placed:
        bars.check(left >= -BOX_TOLERANCE and top >= -BOX_TOLERANCE and
                   left + width <= PAGE_W + BOX_TOLERANCE and top + height <= PAGE_H + BOX_TOLERANCE,
                   "%s: a picture at %s reaches past the page" % (label, (left, top, width, height)))
        with Image.open(io.BytesIO(data)) as image:
            own = image.width / image.height
        framed = width / height if height else 0
        bars.check(abs(framed / own - 1) <= ASPECT_TOLERANCE,
                   "%s: a picture of %.3f (width / height) is framed at %.3f, %s" %
                   (label, own, framed, (left, top, width, height)))


def check_formulas(label, text):
    flat = " ".join(text.split())
    for formula in FORMULAS:
        bars.check(formula in flat, "%s: %r is not in the text: %r" % (label, formula, flat[:300]))
    private = sorted({"U+%04X" % ord(c) for c in text if 0xF000 <= ord(c) <= 0xF0FF})
    bars.check(not private, "%s: private-use characters %s" % (label, private))


def check_styles(label, looks):
    """`looks`: word -> set of "b"/"i" marks, for the words of the styled line."""
    for word, wanted in STYLED.items():
        got = looks.get(word)
        bars.check(got == set(wanted), "%s: %r is %s, not %s" %
                   (label, word, sorted(got) if got is not None else "missing",
                    sorted(set(wanted)) or "plain"))


# ------------------------------------------------------------------ text

def check_text(path, scratch):
    with open(path, "rb") as f:
        check_formulas("text", f.read().decode("utf-16"))


# ------------------------------------------------------------------ Word

def rtf_pictures(rtf):
    """(left, top, width, height in points, PNG bytes) of the picture shapes of the RTF's first
    page: the shapes before its first page break."""
    first = rtf.split("\\page", 1)[0]
    out = []
    for m in re.finditer(r"\\shpleft(-?\d+)\\shptop(-?\d+)\\shpright(-?\d+)\\shpbottom(-?\d+)"
                         r"(.*?)\\pngblip[^ ]* ?([0-9a-fA-F\s]+)\}", first, re.S):
        left, top, right, bottom = (int(m.group(i)) / 20 for i in range(1, 5))
        out.append((left, top, right - left, bottom - top,
                    bytes.fromhex(re.sub(r"\s", "", m.group(6)))))
    return out


def check_word(doc, scratch):
    with open(doc, encoding="latin-1") as f:
        check_pictures("word", rtf_pictures(f.read()))
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            check_formulas("word (AbiWord)", f.read())
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "markdown", "--wrap=none", doc])
    if not bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        return
    check_formulas("word (Pandoc)", out.replace("\\", ""))
    line = next((l for l in out.splitlines() if "Second" in l), "")
    check_styles("word (Pandoc)", markdown_looks(line))


def markdown_looks(line):
    """word -> marks ("b", "i") of a line of Pandoc's Markdown: "**" opens and closes bold,
    "*" italic."""
    looks, marks, word, i = {}, set(), "", 0
    while i <= len(line):
        mark = "b" if line.startswith("**", i) else "i" if line.startswith("*", i) else None
        if mark or i == len(line) or line[i].isspace():
            if word:
                looks[word] = set(marks)
            word = ""
            if mark:
                marks ^= {mark}
            i += 2 if mark == "b" else 1
            continue
        word += line[i]
        i += 1
    return looks


# ------------------------------------------------------------------ the deck

ODF = dict(hidden.ODF, svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
           xlink="http://www.w3.org/1999/xlink")


def odf(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (ODF[prefix], local)


def length(value):
    m = re.fullmatch(r"(-?[0-9.]+)(cm|mm|in|pt)", value or "")
    if not m:
        raise ValueError("not an ODF length: %r" % value)
    return float(m.group(1)) * {"cm": 72 / 2.54, "mm": 72 / 25.4, "in": 72, "pt": 1}[m.group(2)]


def span_looks(root, paragraph):
    """word -> marks ("b", "i") of the spans of a paragraph, from Calligra's automatic styles."""
    styles = {}
    for style in root.iter(odf("style:style")):
        marks = set()
        for props in style.iter(odf("style:text-properties")):
            if props.get(odf("fo:font-weight")) == "bold":
                marks.add("b")
            if props.get(odf("fo:font-style")) == "italic":
                marks.add("i")
        styles[style.get(odf("style:name"))] = marks
    looks = {}
    for span in paragraph.iter(odf("text:span")):
        for word in "".join(span.itertext()).split():
            looks[word] = styles.get(span.get(odf("text:style-name")), set())
    return looks


def check_deck(deck, scratch):
    target = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status, out = bars.run(["calligraconverter", "--batch", deck, target], env=env)
    if not bars.check(os.path.exists(target), "deck: Calligra did not convert it: %s" % out[-300:]):
        return
    with zipfile.ZipFile(target) as z:
        root = ET.fromstring(z.read("content.xml"))
        pages = list(root.iter(odf("draw:page")))
        if not bars.check(len(pages) == 3, "deck: %d slides, not 3" % len(pages)):
            return
        placed = []
        for frame in pages[0].iter(odf("draw:frame")):
            image = frame.find(odf("draw:image"))
            if image is None:
                continue
            href = image.get(odf("xlink:href"))
            placed.append((length(frame.get(odf("svg:x"))),
                           length(frame.get(odf("svg:y"))),
                           length(frame.get(odf("svg:width"))),
                           length(frame.get(odf("svg:height"))), z.read(href)))
    check_pictures("deck", placed)
    check_formulas("deck", "\n".join("".join(p.itertext())
                                     for p in pages[1].iter(odf("text:p"))))
    line = next((p for p in pages[2].iter(odf("text:p"))
                 if "Second" in "".join(p.itertext())), None)
    if bars.check(line is not None, "deck: no paragraph holds the styled line"):
        check_styles("deck", span_looks(root, line))


# ------------------------------------------------------------------ the site

# Appended to a page: every word of the page's text with the computed weight and slant of the
# element it stands in, written into the DOM for --dump-dom to hand over.
STYLE_PROBE = """<script type="text/javascript">
var found = [], walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
while (walker.nextNode()) {
  var style = getComputedStyle(walker.currentNode.parentNode);
  walker.currentNode.textContent.split(/\\s+/).forEach(function (w) {
    if (w) found.push([w, parseInt(style.fontWeight, 10) >= 600, style.fontStyle == "italic"]);
  });
}
var pre = document.createElement("pre");
pre.id = "quendra-looks";
pre.textContent = JSON.stringify(found);
document.body.appendChild(pre);
</script>"""


def site_looks(program, site, scratch, page):
    """word -> marks ("b", "i") of the words of page `page` of the site as Chromium shows them."""
    found = hidden.probed(program, os.path.join(site, "page%d.html" % page), scratch, STYLE_PROBE,
                          "quendra-looks")
    return {w: ({"b"} if bold else set()) | ({"i"} if italic else set())
            for w, bold, italic in json.loads(found)}


def bands(image, y, scale):
    """The colour bands along row `y` (points from the top) of a rendering of `scale` pixels a
    point: (left, right, colour) in points, colour one of "r", "g", "b", each run of a colour
    at least two points long."""
    def colour(p):
        r, g, b = p[:3]
        if r > 200 and g < 80 and b < 80:
            return "r"
        if g > 110 and r < 80 and b < 80:
            return "g"
        if b > 200 and r < 80 and g < 80:
            return "b"
        return None
    row = [colour(image.getpixel((x, int(y * scale)))) for x in range(image.width)]
    runs, start = [], 0
    for x in range(1, len(row) + 1):
        if x == len(row) or row[x] != row[start]:
            if row[start] and x - start >= 2 * scale:
                runs.append((start / scale, x / scale, row[start]))
            start = x
    return runs


def check_site(site, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    shot = os.path.join(scratch, "slide1.png")
    bars.chromium(program, scratch, ["--window-size=1280,720", "--screenshot=" + shot],
                  "file://" + urllib.parse.quote(os.path.abspath(os.path.join(site, "page1.html"))))
    reference = bars.mutool_page(PDF, 1, 96, scratch)
    if reference is None:
        return
    with Image.open(shot) as image:
        shown = image.convert("RGB")
    scale = 96 / 72
    # Rows through the photo past the edge alone, and through it and the clipped one.
    for y in (100, 430):
        ours, theirs = bands(shown, y, scale), bands(reference, y, scale)
        same = len(ours) == len(theirs) and all(
            a[2] == b[2] and abs(a[0] - b[0]) <= BAND_TOLERANCE and
            abs(a[1] - b[1]) <= BAND_TOLERANCE for a, b in zip(ours, theirs))
        bars.check(same, "site slide 1, row %d: bands %s, MuPDF's %s" %
                   (y, [(round(a), round(b), c) for a, b, c in ours],
                    [(round(a), round(b), c) for a, b, c in theirs]))
    text = hidden.shown_text(program, site, scratch, (2,))
    check_formulas("site", text)
    looks = site_looks(program, site, scratch, 3)
    check_styles("site", {w: looks[w] for w in STYLED if w in looks})


def main():
    args, work = bars.arguments(__doc__, "overhang-symbol-styles-")
    name = "overhang_symbol_styles"
    targets = [("html", name + "_html", check_site), ("ppt", name + ".pptx", check_deck),
               ("word", name + ".doc", check_word), ("text", name + ".txt", check_text)]
    return hidden.convert_and_read(args, work, PDF, targets)


if __name__ == "__main__":
    sys.exit(main())
