#!/usr/bin/python3
"""Glyphs without a Unicode value on pages of text alone, links of such pages, and a matplotlib
chart's Type 3 labels, through the deck, the site and Word, read back by the real readers.

    glyph_pictures_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/decks (tools/make_glyph_picture_fixtures.py, which writes where their
glyphs, lines and links are into unvalued_fixtures.json):
- unvalued_page.pdf, 312 glyphs without a value in black and dark blue lines: the site's page
  (Chromium) and the deck's pictures (Calligra, laid on a white slide) ink each line where
  MuPDF does, in its colour, as one picture: no outline of a glyph;
- unvalued_alone.pdf, one such glyph on each of two pages of text alone, opaque and at opacity
  0.15: the site inks it where MuPDF does, as dark as MuPDF's page there; the deck holds it as
  a shape over its ink in its colour, at 15% opacity on page 2;
- text_links.pdf, three lines of text alone with six links: each link is in Word (Pandoc), the
  deck (Calligra) and the site, on its word;
- mpl_chart.pdf, a matplotlib chart whose labels are Type 3 text: every word of its labels is
  in the site's text and the deck's text frames as many times as MuPDF reads it; the site with
  its text made transparent, and the deck's pictures, hold no ink in the box of a label that
  reads along the page (the text shows it), but do in the turned axis label's, whose text is
  written unpainted; the site as shown inks every label.
Exit status 0 when every check passes, 1 with the failures on standard output, 77 when
Chromium or Calligra is missing.
"""
import html.parser
import json
import os
import re
import shutil
import sys
import tempfile
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

from PIL import Image

import deck_layers
import drawn_bars_readers as bars

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "decks")
SCALE = 96 / 72  # CSS pixels a point
# Largest difference between two readings of an ink box, in CSS pixels: anti-aliasing differs
# by a pixel at either side, and the pictures' pixels are 100 dpi ones.
BOX_TOLERANCE = 2.5
DARK = 160  # a channel below this is ink
check = bars.check
failures = bars.failures

# The namespaces of the deck's content as Calligra writes it.
NS = dict(deck_layers.NS, text="urn:oasis:names:tc:opendocument:xmlns:text:1.0",
          xlink="http://www.w3.org/1999/xlink")
points = deck_layers.points


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def ink_box(image, box, dark=DARK):
    """The box (x0, y0, x1, y1) in pixels of the pixels of `box` with a channel below `dark`
    (the right and bottom edges those of the last pixels); None when there are none."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    found = None
    px = image.load()
    for y in range(max(0, y0), min(image.height, y1)):
        for x in range(max(0, x0), min(image.width, x1)):
            if min(px[x, y][:3]) < dark:
                found = (x, y, x + 1, y + 1) if not found else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1),
                    max(found[3], y + 1))
    return found


def near(a, b, tolerance=BOX_TOLERANCE):
    return a is not None and b is not None and all(abs(p - r) <= tolerance for p, r in zip(a, b))


def darkest(image, box):
    """The pixel of `box` with the least sum of channels."""
    x0, y0, x1, y1 = (int(round(v)) for v in box)
    px = image.load()
    return min((px[x, y][:3] for y in range(max(0, y0), min(image.height, y1))
                for x in range(max(0, x0), min(image.width, x1))), key=sum)


def page_box(left, top, right, bottom):
    """A box in points as CSS pixels."""
    return left * SCALE, top * SCALE, right * SCALE, bottom * SCALE


# ------------------------------------------------------------------ readers

def mutool_page(pdf, page, scratch):
    return bars.mutool_page(pdf, page, 96, scratch)


def site_shots(program, site, scratch, pages, hidden=False, size=(816, 1056)):
    """The site's pages as Chromium shows them; with `hidden`, their text made transparent."""
    wrapper = os.path.join(site, "column.html")
    frames = []
    for n in pages:
        name = "page%d.html" % n
        if hidden:
            with open(os.path.join(site, name), encoding="utf-8") as f:
                markup = f.read()
            name = "hidden%d.html" % n
            with open(os.path.join(site, name), "w", encoding="utf-8") as f:
                f.write(markup.replace("</head>", "<style>*{color:transparent !important}"
                                                  "</style></head>", 1))
        frames.append("<iframe src='%s' width='%d' height='%d' scrolling='no' "
                      "style='display:block;border:0'></iframe>" % (name, size[0], size[1]))
    with open(wrapper, "w", encoding="utf-8") as f:
        f.write("<html><body style='margin:0'>" + "".join(frames) + "</body></html>")
    shot = os.path.join(scratch, "shot%s.png" % ("-hidden" if hidden else ""))
    bars.chromium(program, scratch, ["--window-size=%d,%d" % (size[0], size[1] * len(pages)),
                                     "--screenshot=" + shot],
                  "file://" + urllib.parse.quote(wrapper))
    with Image.open(shot) as image:
        image = image.convert("RGB")
        return {n: image.crop((0, size[1] * k, size[0], size[1] * (k + 1)))
                for k, n in enumerate(pages)}


class PageText(html.parser.HTMLParser):
    """The text of a site page, and its anchors (href, text)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text, self.anchors, self.anchor, self.skip = [], [], None, 0

    def handle_starttag(self, tag, attrs):
        if tag in ("style", "script"):
            self.skip += 1
        if tag == "a":
            self.anchor = [dict(attrs).get("href", ""), ""]

    def handle_endtag(self, tag):
        if tag in ("style", "script"):
            self.skip -= 1
        if tag == "a" and self.anchor:
            self.anchors.append(tuple(self.anchor))
            self.anchor = None

    def handle_data(self, data):
        if not self.skip:
            self.text.append(data)
            if self.anchor:
                self.anchor[1] += data


def site_page(site, n):
    parser = PageText()
    with open(os.path.join(site, "page%d.html" % n), encoding="utf-8") as f:
        markup = f.read()
    parser.feed(markup)
    return markup, parser


class Deck:
    """A deck as Calligra reads it: per slide its pictures (box in points, PIL image), shapes
    (box, style properties), text frames (box, text) and anchors (href, text)."""

    def __init__(self, pptx, scratch):
        odp = os.path.join(scratch, os.path.basename(pptx) + ".odp")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        status, out = bars.run(["calligraconverter", "--batch", pptx, odp], env=env)
        if not os.path.exists(odp):
            raise RuntimeError("Calligra did not convert %s: %s" % (pptx, out[-300:]))
        self.slides = []
        with zipfile.ZipFile(odp) as z:
            root = ET.fromstring(z.read("content.xml"))
            styles = deck_layers.styles_of(root)
            for page in root.iter(q("draw", "page")):
                slide = {"pictures": [], "shapes": [], "texts": [], "anchors": []}
                for element in page:
                    box = tuple(points(element.get(q("svg", k))) for k in ("x", "y", "width",
                                                                           "height"))
                    box = (box[0], box[1], box[0] + box[2], box[1] + box[3])
                    image = element.find(q("draw", "image"))
                    if element.tag == q("draw", "frame") and image is not None:
                        href = image.get(q("xlink", "href"))
                        with z.open(href) as f:
                            slide["pictures"].append((box, Image.open(f).convert("RGBA")))
                        continue
                    if element.tag == q("draw", "custom-shape"):
                        slide["shapes"].append(
                            (box, styles.get(element.get(q("draw", "style-name")), {})))
                    text = "".join(element.itertext()).strip()
                    if text:
                        slide["texts"].append((box, text))
                    for a in element.iter(q("text", "a")):
                        slide["anchors"].append((a.get(q("xlink", "href")), "".join(a.itertext())))
                self.slides.append(slide)

    def pictures_on_white(self, n, size):
        """Slide n's pictures, in order, on a white slide of `size` CSS pixels."""
        slide = Image.new("RGBA", size, "white")
        for box, image in self.slides[n]["pictures"]:
            w = max(1, round((box[2] - box[0]) * SCALE))
            h = max(1, round((box[3] - box[1]) * SCALE))
            slide.alpha_composite(image.resize((w, h), Image.BILINEAR),
                                  (round(box[0] * SCALE), round(box[1] * SCALE)))
        return slide.convert("RGB")


def pandoc_links(doc):
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "json", doc], errors=False)
    if status != 0:
        raise RuntimeError("pandoc failed on %s" % doc)
    links = []

    def walk(node):
        if isinstance(node, dict):
            if node.get("t") == "Link":
                words = [i.get("c") for i in node["c"][1] if isinstance(i.get("c"), str)]
                links.append((node["c"][2][0], " ".join(words)))
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(json.loads(out))
    return links


def mutool_lines(pdf):
    """The lines MuPDF reads on page 1: (text, box in points, reads along the page)."""
    status, out = bars.run(["mutool", "draw", "-q", "-F", "stext", pdf, "1"], errors=False)
    if status != 0:
        raise RuntimeError("mutool draw -F stext failed on %s" % pdf)
    lines = []
    for line in ET.fromstring(out).iter("line"):
        text = "".join(c.get("c", "") for c in line.iter("char"))
        box = tuple(float(v) for v in line.get("bbox").split())
        lines.append((text, box, line.get("dir") == "1 0"))
    return lines


# ------------------------------------------------------------------ checks

def on_word(text, word):
    """The linked text holds a run of three letters of the word (where a link piece ends is
    another matter than whether the link is there)."""
    return any(word[i:i + 3] in text for i in range(len(word) - 2))


def check_links(truth, doc, deck, site):
    wanted = {(link["uri"], link["word"]) for link in truth["links"]}
    _, page = site_page(site, 1)
    for label, found in (("Word", pandoc_links(doc)), ("the deck", deck.slides[0]["anchors"]),
                         ("the site", page.anchors)):
        for uri, word in sorted(wanted):
            check(any(href == uri and on_word(text, word) for href, text in found),
                  "text_links: %s has no link to %s on %r (links: %s)" % (
                      label, uri, word, found))


def check_unvalued_page(truth, pdf, deck, site, program, scratch):
    reference = mutool_page(pdf, 1, scratch)
    shown = site_shots(program, site, scratch, [1])[1]
    markup, _ = site_page(site, 1)
    check("<svg" not in markup and markup.count("GraphicGlyphImg") == 1,
          "unvalued_page: the site draws its glyphs otherwise than as one picture")
    check(len(deck.slides[0]["pictures"]) == 1 and not deck.slides[0]["shapes"],
          "unvalued_page: the deck holds %d pictures and %d shapes, not one picture" % (
              len(deck.slides[0]["pictures"]), len(deck.slides[0]["shapes"])))
    slide = deck.pictures_on_white(0, reference.size)
    for line in truth["lines"]:
        box = page_box(line["left"] - 2, line["baseline"] - line["size"],
                       line["left"] + line["width"] + 2, line["baseline"] + line["size"] * 0.35)
        want = ink_box(reference, box)
        for label, image in (("site", shown), ("deck", slide)):
            got = ink_box(image, box)
            check(near(got, want), "unvalued_page: the %s inks the line at %.0f at %s, MuPDF at"
                  " %s" % (label, line["baseline"], got, want))
            colour = darkest(image, box)
            check(all(abs(a - b) <= 40 for a, b in zip(colour, line["rgb"])),
                  "unvalued_page: the %s's line at %.0f is in %s, not %s" % (
                      label, line["baseline"], colour, line["rgb"]))


def check_unvalued_alone(truth, pdf, deck, site, program, scratch):
    shots = site_shots(program, site, scratch, [1, 2])
    for n, glyph in enumerate(truth["pages"], 1):
        reference = mutool_page(pdf, n, scratch)
        box = page_box(glyph["x"] - 10, glyph["baseline"] - glyph["size"],
                       glyph["x"] + glyph["width"] + 10, glyph["baseline"] + 15)
        # The faint glyph's ink is pale: it is found where the page is not white.
        light = glyph["opacity"] < 1
        dark = 250 if light else DARK
        want = ink_box(reference, box, dark)
        got = ink_box(shots[n], box, dark)
        check(want is not None and near(got, want),
              "unvalued_alone page %d: the site inks the glyph at %s, MuPDF at %s" % (
                  n, got, want))
        theirs, ours = darkest(reference, box), darkest(shots[n], box)
        check(all(abs(a - b) <= 12 for a, b in zip(theirs, ours)),
              "unvalued_alone page %d: the site's glyph is %s at its darkest, MuPDF's %s" % (
                  n, ours, theirs))
        shapes = deck.slides[n - 1]["shapes"]
        if not check(len(shapes) == 1, "unvalued_alone page %d: the deck holds %d shapes" % (
                n, len(shapes))):
            continue
        shape_box, props = shapes[0]
        fill = props.get("fill-color", "")
        check(props.get("fill") == "solid" and bars_rgb(fill) is not None and
              all(abs(a - b) <= 2 for a, b in zip(bars_rgb(fill), glyph["rgb"])),
              "unvalued_alone page %d: the deck's shape is filled %s, not %s" % (
                  n, fill, glyph["rgb"]))
        opacity = props.get("opacity", "100%")
        check(opacity == ("15%" if light else "100%"),
              "unvalued_alone page %d: the deck's shape is at opacity %s" % (n, opacity))
        # The shape stands over the glyph's ink (MuPDF's page at 96 dpi).
        ink = ink_box(reference, box, 250)
        check(near(page_box(*shape_box), ink), "unvalued_alone page %d: the deck's shape "
              "stands at %s, MuPDF inks %s" % (n, page_box(*shape_box), ink))


def bars_rgb(text):
    m = re.fullmatch(r"#([0-9a-fA-F]{6})", text or "")
    return tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4)) if m else None


def tokens(texts):
    counts = {}
    for text in texts:
        for word in text.split():
            counts[word] = counts.get(word, 0) + 1
    return counts


def check_chart(pdf, deck, site, program, scratch):
    lines = [line for line in mutool_lines(pdf) if line[0].strip()]
    labels = [line for line in lines if any(c.isalpha() for c in line[0])]
    wanted = tokens(text for text, _, _ in labels)
    _, page = site_page(site, 1)
    site_words = tokens(page.text)
    deck_words = tokens(text for _, text in deck.slides[0]["texts"])
    for label, found in (("site", site_words), ("deck", deck_words)):
        for word, count in sorted(wanted.items()):
            check(found.get(word, 0) == count, "mpl_chart: the %s's text holds %r %d times, "
                  "MuPDF reads it %d times" % (label, word, found.get(word, 0), count))
    size = (600, 400)
    shown = site_shots(program, site, scratch, [1], size=size)[1]
    bare = site_shots(program, site, scratch, [1], hidden=True, size=size)[1]
    slide = deck.pictures_on_white(0, size)
    for text, box, along in labels:
        inner = page_box(box[0] + 1, box[1] + 3, box[2] - 1, box[3] - 3)
        check(ink_box(shown, inner) is not None,
              "mpl_chart: the site shows no ink for the label %r" % text)
        for label, image in (("site without its text", bare), ("deck's pictures", slide)):
            ink = ink_box(image, inner)
            if along:
                check(ink is None, "mpl_chart: the %s ink the label %r at %s: it shows twice" %
                      (label, text, ink))
            else:
                check(ink is not None, "mpl_chart: the %s do not draw the turned label %r" %
                      (label, text))


def main():
    args, work = bars.arguments(__doc__, "glyph-pictures-")
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not program or not shutil.which("calligraconverter"):
        print("chromium and calligraconverter are needed")
        return 77
    try:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        with open(os.path.join(DATA, "unvalued_fixtures.json"), encoding="utf-8") as f:
            truth = json.load(f)
        out = os.path.join(work, "out")
        jobs = {"unvalued_page": ["ppt", "html"], "unvalued_alone": ["ppt", "html"],
                "text_links": ["word", "ppt", "html"], "mpl_chart": ["ppt", "html"]}
        for stem, targets in jobs.items():
            for target in targets:
                status, text = bars.run([args.quendra, "--quiet", "--to", target,
                                         "--output-dir", out, os.path.join(DATA, stem + ".pdf")],
                                        env=env)
                check(status == 0, "quendra --to %s %s: status %d: %s" % (target, stem, status,
                                                                        text))
        for stem in jobs:
            pdf = os.path.join(DATA, stem + ".pdf")
            scratch = tempfile.mkdtemp(prefix=stem + "-", dir=work)
            site = os.path.join(out, stem + "_html")
            try:
                deck = Deck(os.path.join(out, stem + ".pptx"), scratch)
                if stem == "text_links":
                    check_links(truth[stem], os.path.join(out, stem + ".doc"), deck, site)
                elif stem == "unvalued_page":
                    check_unvalued_page(truth[stem], pdf, deck, site, program, scratch)
                elif stem == "unvalued_alone":
                    check_unvalued_alone(truth[stem], pdf, deck, site, program, scratch)
                else:
                    check_chart(pdf, deck, site, program, scratch)
            except (RuntimeError, OSError, ET.ParseError, ValueError, KeyError) as error:
                failures.append("%s: %s" % (stem, error))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
