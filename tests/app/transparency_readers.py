#!/usr/bin/python3
"""Soft masks, transparency groups and shadings at half opacity, as page images and as the
pictures of the site, Word and the deck, against MuPDF's renderings and the values the
compositing formulas of PDF give.

    transparency_readers.py --quendra PROGRAM [--keep DIR]

The fixtures are those of tests/data/transparency (tools/make_transparency_fixtures.py).

Checked:
- Page images at 72 and 100 dpi against `mutool draw`, by the PSNR of 4 x 4 block means, at
  least 25 dB: every page of soft_masks.pdf, groups.pdf and the pages Chromium, cairo,
  rsvg-convert and TikZ wrote. MuPDF leaves a soft mask's transfer function out (it says so)
  and draws Chromium's overlay faded through mask-image solid: those boxes are left out of the
  measure (EXCLUDED) and held to the values the formulas give instead (POINTS), as are the
  masks, groups and blend modes of the hand-written pages.
- image_masks.pdf: images carrying their own soft mask under a graphics state's soft mask that
  hides everything are drawn through their own masks (at the opacity and in the blend mode in
  force), an image without one stays hidden: page images against mutool and the formulas, the
  site's pictures (Chromium) against mutool, Word and the deck with the site's pictures.
- type3_masked.pdf: Type 3 glyphs that paint under soft masks, drawn masked, at least 30 dB
  against mutool, as are type3_glows.pdf's glows of words (glyph procedures that scale their
  space before setting masks that draw flipped images), whose procedures name the page's
  graphics states (page 1) or the font's (page 2); nested_mask.pdf: a mask group nested 18
  deep leaves the page white;
  repeated_mask.pdf: one soft mask set 600 times.
- nested_masked_fill.pdf: red filled under a soft mask that hides everything, 18 page-sized
  groups deep: every pixel of the page white at 50, 72 and 150 dpi (as mutool draws it).
- tikz_opacity.pdf: TikZ's shadings at opacity 0.5 are smooth, no two neighbouring columns
  apart by more than a ramp's step (alternate columns of two colours before).
- chromium_effects.pdf: the text under the masked overlay shows through where it fades, the
  overlay is blue at its left end and nearly white at its right end.
- The site's page as Chromium shows it (816 x 1056 pixels) against MuPDF's page at 96 dpi, with
  the same boxes left out, at least 22 dB: its pictures are cut where the masked shapes stand
  and show what the page image shows there (a card's shadow, not a gray slab around it; a glow,
  not a disc in a black box; cairo's fills in Multiply and Screen blending in the colours the
  formulas give over what lies beneath them); Word and the deck carry the site's pictures,
  pixel for pixel.
- The text under soft masks and in groups (chromium_effects.pdf, soft_masks.pdf) is text in the
  text file, the site (as Chromium lays it out), Word (Pandoc) and the deck (Calligra).
- covers.pdf and chromium_covers.pdf: lines of text under boxes that groups at opacity 0.5, in
  Multiply blending or under a soft mask paint after them (their content in an opaque state of
  its own) show through: they are text in Word as in the other targets, painted in the site
  (Chromium's computed colours) and the deck (Calligra); the line under a group at full opacity
  is left out of Word and kept unpainted in the site and the deck.
- malformed.pdf (masks without a form group, masks and groups that draw themselves, huge boxes,
  groups nested 30 deep, a fan-out of masks) converts through every target at 300 dpi, within
  the runner's time limit.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import re
import shutil
import sys

from PIL import ImageDraw

import blend_gradient_readers as blends
import drawn_bars_readers as bars
import hidden_text_readers as hidden
from page_images_vs_mutool import psnr

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "transparency")
FLOOR_DB = 25.0
# Fixtures held closer to mutool.
FLOORS = {"type3_masked": 30.0, "type3_glows": 30.0}
SITE_FLOOR_DB = 22.0
SITE_DPI = 96

# Page sizes in points: Chromium prints its 600 x 800 CSS pixels on 450 x 600 points, rsvg its
# 400 x 300 pixels on 300 x 225 points.
PAGE_SIZES = {"chromium_effects": (450, 600), "rsvg_effects": (300, 225)}

# Boxes (left, top, right, bottom, points from the page's top-left corner) that MuPDF draws
# otherwise: soft masks through a transfer function, and Chromium's overlay faded through
# mask-image (drawn solid).
FADE2 = (240, 30, 420, 120)
EXCLUDED = {
    ("soft_masks", 1): [(10, 170, 130, 290)],
    ("soft_masks", 2): [(200, 10, 390, 150)],
    ("chromium_effects", 1): [FADE2],
}

# Colours the formulas give at points of the hand-written pages (x, y in points from the
# top-left corner), each component within TOLERANCE.
TOLERANCE = 6
POINTS = {
    ("soft_masks", 1): [
        # A red square through a gray ramp (0 at x 20, 1 at x 120) with a backdrop of 0.5.
        ((70, 80), (255, 128, 128)), ((15, 80), (255, 128, 128)),
        ((110, 80), (255, 26, 26)), ((30, 80), (255, 230, 230)),
        # The same through the inverting transfer function.
        ((30, 230), (255, 26, 26)), ((110, 230), (255, 230, 230)), ((15, 230), (255, 128, 128)),
        # A blue square through a green shape's luminosity (0.59) over black.
        ((320, 60), (105, 105, 255)), ((250, 140), (255, 255, 255)),
    ],
    ("soft_masks", 2): [
        # Alpha masks: a square at 0.4, an opaque shape, nothing outside.
        ((40, 120), (153, 153, 255)), ((120, 40), (0, 0, 255)), ((15, 145), (255, 255, 255)),
        # A stroke through the halving transfer function.
        ((295, 80), (230, 153, 128)),
    ],
    ("soft_masks", 3): [
        # Masked by a ramp along the page, then whole after "Q" and after "/SMask /None".
        ((70, 30), (210, 210, 210)), ((200, 30), (0, 0, 0)), ((330, 30), (0, 0, 0)),
    ],
    ("soft_masks", 4): [
        # A white square at half opacity over the backdrop colour of a group not isolated:
        # black gives a mask of 0.5 within it and 0 around it, 0.6 gives 0.8 within and 0.6
        # around (blue through the mask over red); the red page beneath takes no part.
        ((110, 150), (128, 0, 128)), ((40, 150), (255, 0, 0)), ((10, 150), (255, 0, 0)),
        ((300, 150), (51, 0, 204)), ((230, 150), (102, 0, 153)), ((395, 150), (102, 0, 153)),
    ],
    ("image_masks", 1): [
        # The image at opacity 0.5 in the middle of its mask's disc, over white; the image
        # without a mask of its own, hidden.
        ((300, 75), (199, 196, 198)), ((300, 225), (255, 255, 255)),
        # The yellow band beneath the image in Multiply blending, outside its mask's disc.
        ((25, 270), (255, 255, 0)),
    ],
    ("nested_mask", 1): [((100, 150), (255, 255, 255)), ((300, 150), (255, 255, 255))],
    ("groups", 1): [
        # Two squares of an isolated group at 0.5: the blue one alone over their overlap.
        ((70, 80), (26, 77, 230)),
        # A non-isolated group at 0.5 multiplying with the stripes beneath.
        ((195, 80), (51, 77, 204)),
        # An isolated group's multiply at full opacity, over nothing: its own magenta.
        ((315, 80), (255, 0, 255)),
    ],
}

# Colours the formulas give at points of the site's pages: cairo's square in Multiply blending
# over dark blue, (1, 0, 1) x (0.05, 0.1, 0.5), and its disc in Screen blending over orange,
# 1 - (1 - (0.2, 0.3, 0.9)) x (1 - (0.9, 0.5, 0.1)).
SITE_POINTS = {"cairo_effects": [((100, 225), (13, 0, 128)), ((60, 200), (13, 0, 128)),
                                 ((300, 225), (235, 166, 232)), ((280, 210), (235, 166, 232))]}

# Text under soft masks and in groups stays text, in every target that has text.
TEXT = {"chromium_effects": ["Card with a shadow", "Half opaque", "Under a gradient",
                             "Under a masked", "overlay", "Shadow"],
        "soft_masks": ["Halved", "Text"],
        "covers": ["Faded under a group at half opacity", "Tinted under a multiplied group",
                   "Shown through a masked group", "Seen under nested groups",
                   "Erased under an opaque group"],
        "chromium_covers": ["Faded beneath halfway whitewash", "Revealed beneath masked veil",
                            "Erased beneath solid panel"]}
# The line of TEXT that an opaque group hides, which Word leaves out; the other lines show
# through what groups at an opacity, in a blend mode or under a soft mask paint over them.
HIDDEN_LINE = {"covers": "Erased under an opaque group",
               "chromium_covers": "Erased beneath solid panel"}

PAGE_FIXTURES = ("soft_masks", "groups", "chromium_effects", "cairo_effects", "rsvg_effects",
                 "tikz_opacity", "covers", "image_masks", "type3_masked", "type3_glows",
                 "nested_mask", "repeated_mask")
OFFICE_FIXTURES = ("chromium_effects", "cairo_effects", "soft_masks", "image_masks")

# The site's pictures of each fixture, as their pixels: Word and the deck must carry the same.
site_pictures = {}


def without(image, boxes, scale):
    """The image with the boxes (points) painted white."""
    if not boxes:
        return image
    image = image.copy()
    draw = ImageDraw.Draw(image)
    for left, top, right, bottom in boxes:
        draw.rectangle([left * scale, top * scale, right * scale, bottom * scale],
                       fill=(255, 255, 255))
    return image


def close(pixel, expected):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, expected))


def check_points(stem, page, image, scale):
    for (x, y), expected in POINTS.get((stem, page), []):
        pixel = image.getpixel((int(x * scale), int(y * scale)))[:3]
        bars.check(close(pixel, expected), "%s page %d: %s at (%g, %g), not %s" %
                   (stem, page, pixel, x, y, expected))


def check_smooth(image, label, box, scale):
    """No two neighbouring columns of the box's middle row more than a ramp's step apart."""
    left, top, right, bottom = (int(v * scale) for v in box)
    y = (top + bottom) // 2
    row = [image.getpixel((x, y)) for x in range(left, right)]
    worst = max(max(abs(a - b) for a, b in zip(p, q)) for p, q in zip(row, row[1:]))
    bars.check(worst <= 8, "%s: neighbouring columns %d apart" % (label, worst))


def check_masked_fade(image, label, scale):
    """Chromium's overlay through mask-image: blue at its left end, nearly white at its right
    end, the line of text beneath showing through."""
    left, top, right, bottom = FADE2
    y = bottom - 10
    start = image.getpixel((int((left + 6) * scale), int(y * scale)))
    end = image.getpixel((int((right - 4) * scale), int(y * scale)))
    bars.check(start[2] > 150 and start[0] < 120, "%s: the overlay starts %s, not blue" %
               (label, start[:3]))
    bars.check(min(end[:3]) > 220, "%s: the overlay ends %s, not nearly white" % (label, end[:3]))
    # The text's line, in its right half: dark ink of the glyphs.
    text_top, text_bottom = top + 8, top + 30
    dark = sum(1 for x in range(int((left + right) / 2 * scale), int(right * scale))
               for yy in range(int(text_top * scale), int(text_bottom * scale))
               if max(image.getpixel((x, yy))[:3]) < 110)
    bars.check(dark >= 20, "%s: the text under the overlay's faded half does not show "
               "(%d dark pixels)" % (label, dark))


def page_image_reader(stem, dpi):
    pdf = os.path.join(DATA, stem + ".pdf")
    scale = dpi / 72.0

    def read(folder, scratch):
        pages = bars.page_images(folder)
        bars.check(pages, "%s at %d dpi: no page images" % (stem, dpi))
        for page, ours in enumerate(pages, 1):
            label = "%s page %d at %d dpi" % (stem, page, dpi)
            theirs = bars.mutool_page(pdf, page, dpi, scratch)
            if theirs is not None:
                boxes = EXCLUDED.get((stem, page), [])
                value = psnr(without(ours, boxes, scale), without(theirs, boxes, scale))
                print("%-18s page %d  %3d dpi  %6.2f dB" % (stem, page, dpi, value))
                floor = FLOORS.get(stem, FLOOR_DB)
                bars.check(value >= floor, "%s: %.2f dB against mutool, under %.0f" %
                           (label, value, floor))
            check_points(stem, page, ours, scale)
            if stem == "tikz_opacity":
                check_smooth(ours, label + ", axial shading", (20, 20, 180, 130), scale)
                check_smooth(ours, label + ", radial shading", (250, 60, 350, 120), scale)
            if stem == "chromium_effects":
                check_masked_fade(ours, label, scale)
        # The next resolution's images go to a folder of the same name.
        shutil.rmtree(folder)
    return read


def site_reader(stem):
    def read(site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not bars.check(program, "chromium is not installed"):
            return
        shown = bars.screenshots(program, site, scratch, [1])[1]
        width, height = PAGE_SIZES.get(stem, (400, 300))
        scale = SITE_DPI / 72.0
        shot = shown.crop((0, 0, int(width * scale), int(height * scale)))
        theirs = bars.mutool_page(os.path.join(DATA, stem + ".pdf"), 1, SITE_DPI, scratch)
        if theirs is not None:
            boxes = EXCLUDED.get((stem, 1), [])
            value = psnr(without(shot, boxes, scale), without(theirs, boxes, scale))
            print("%-18s site            %6.2f dB" % (stem, value))
            bars.check(value >= SITE_FLOOR_DB, "%s: site %.2f dB against mutool, under %.0f" %
                       (stem, value, SITE_FLOOR_DB))
        for (x, y), expected in SITE_POINTS.get(stem, []):
            pixel = shot.getpixel((int(x * scale), int(y * scale)))[:3]
            bars.check(close(pixel, expected), "%s site: %s at (%g, %g), not %s" %
                       (stem, pixel, x, y, expected))
        if stem == "chromium_effects":
            check_masked_fade(shot, stem + " site", scale)
        pages = len([n for n in os.listdir(site) if re.match(r"page\d+\.html$", n)])
        check_text(stem, "site", hidden.shown_text(program, site, scratch,
                                                   list(range(1, pages + 1))))
        folder = os.path.join(site, "images")
        site_pictures[stem] = bars.pictures_of(
            open(os.path.join(folder, name), "rb").read()
            for name in os.listdir(folder) if not name.startswith("bg"))
        bars.check(site_pictures[stem], "%s: the site has no picture" % stem)
    return read


def check_text(stem, label, text, hides=False):
    """The lines of TEXT in the text; with `hides`, that of HIDDEN_LINE left out instead (its
    words that no other line has)."""
    words = " ".join(text.split())
    hidden = HIDDEN_LINE.get(stem) if hides else None
    lost = [line for line in TEXT.get(stem, []) if line != hidden and line not in words]
    bars.check(not lost, "%s %s: text missing: %s" % (stem, label, lost))
    if hidden:
        others = {w for line in TEXT[stem] if line != hidden for w in line.split()}
        shown = [w for w in hidden.split() if w not in others and w in words.split()]
        bars.check(not shown, "%s %s: hidden words written: %s" % (stem, label, shown))


def text_reader(stem):
    def read(path, scratch):
        with open(path, "rb") as f:
            check_text(stem, "text", f.read().decode("utf-16"))
    return read


def word_reader(stem):
    def read(doc, scratch):
        bars.check_same_pictures(stem, "Word", bars.pictures_of(bars.word_pictures(doc)),
                                 site_pictures)
        check_word_text(stem, doc)
    return read


def check_word_text(stem, doc):
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "%s: Pandoc did not read Word's file: %s" % (stem, out[-300:])):
        check_text(stem, "Word (Pandoc)", out, hides=True)


def check_painted(stem, label, words):
    """`words`: word -> painted. The words of the lines the page shows are painted, those of
    HIDDEN_LINE that no other line has are not (they stay for find and copy)."""
    hidden_line = HIDDEN_LINE[stem]
    shown = {w for line in TEXT[stem] if line != hidden_line for w in line.split()}
    unpainted = sorted(w for w in shown if not words.get(w))
    bars.check(not unpainted, "%s %s: words shown on the page not painted: %s" %
               (stem, label, unpainted))
    own = [w for w in hidden_line.split() if w not in shown]
    painted = sorted(w for w in own if words.get(w))
    bars.check(not painted, "%s %s: hidden words painted: %s" % (stem, label, painted))


def cover_reader(stem, target):
    """The text of the site (as Chromium lays it out and colours it), Word or the deck
    (Calligra) of a fixture of HIDDEN_LINE."""
    def read(path, scratch):
        if target == "word":
            check_word_text(stem, path)
        elif target == "html":
            program = shutil.which("chromium") or shutil.which("chromium-browser")
            if bars.check(program, "chromium is not installed"):
                check_text(stem, "site", hidden.shown_text(program, path, scratch, [1]))
                words = {}
                for e in blends.site_styles(program, path, scratch, 1):
                    for w in e["own"].split():
                        words[w] = words.get(w, False) or blends.rgb_of_css(e["color"]) is not None
                check_painted(stem, "site", words)
        else:
            root = hidden.calligra_content(path, scratch)
            if root is not None:
                check_text(stem, "deck (Calligra)", " ".join(root.itertext()))
                check_painted(stem, "deck (Calligra)", hidden.deck_words(root))
    return read


def deck_reader(stem):
    def read(deck, scratch):
        bars.check_same_pictures(stem, "the deck", bars.pictures_of(bars.deck_pictures(deck)),
                                 site_pictures)
        root = hidden.calligra_content(deck, scratch)
        if root is not None:
            check_text(stem, "deck (Calligra)", " ".join(root.itertext()))
    return read


def white_page(stem, dpi):
    def read(folder, scratch):
        pages = bars.page_images(folder)
        if bars.check(len(pages) == 1, "%s at %d dpi: %d page images" % (stem, dpi, len(pages))):
            extrema = pages[0].convert("RGB").getextrema()
            print("%-18s page 1  %3d dpi  extrema %s" % (stem, dpi, extrema))
            bars.check(all(e == (255, 255) for e in extrema),
                       "%s at %d dpi: not white (%s)" % (stem, dpi, extrema))
        shutil.rmtree(folder)
    return read


def converted(path, scratch):
    """Any output that exists will do (the runner checked the status)."""


def conversions():
    for stem in PAGE_FIXTURES:
        pdf = os.path.join(DATA, stem + ".pdf")
        if not bars.check(os.path.exists(pdf), "no fixture %s" % pdf):
            continue
        for dpi in (72, 100):
            yield (pdf, "image --image-type png --dpi %d" % dpi, stem + "_image",
                   page_image_reader(stem, dpi))
        if stem in OFFICE_FIXTURES:
            yield pdf, "html", stem + "_html", site_reader(stem)
            yield pdf, "word", stem + ".doc", word_reader(stem)
            yield pdf, "ppt", stem + ".pptx", deck_reader(stem)
        if stem in TEXT and stem not in HIDDEN_LINE:
            yield pdf, "text", stem + ".txt", text_reader(stem)
    for stem in HIDDEN_LINE:
        pdf = os.path.join(DATA, stem + ".pdf")
        if not bars.check(os.path.exists(pdf), "no fixture %s" % pdf):
            continue
        yield pdf, "text", stem + ".txt", text_reader(stem)
        for target, name in (("word", stem + ".doc"), ("html", stem + "_html"),
                             ("ppt", stem + ".pptx")):
            yield pdf, target, name, cover_reader(stem, target)
    nested = os.path.join(DATA, "nested_masked_fill.pdf")
    if bars.check(os.path.exists(nested), "no fixture %s" % nested):
        for dpi in (50, 72, 150):
            yield (nested, "image --image-type png --dpi %d" % dpi, "nested_masked_fill_image",
                   white_page("nested_masked_fill", dpi))
    malformed = os.path.join(DATA, "malformed.pdf")
    for target, name in (("image --dpi 300", "malformed_image"), ("html", "malformed_html"),
                         ("word", "malformed.doc"), ("ppt", "malformed.pptx"),
                         ("excel", "malformed.xlsx"), ("text", "malformed.txt")):
        yield malformed, target, name, converted


def main():
    args, work = bars.arguments(__doc__, "transparency-readers-")
    if not shutil.which("mutool"):
        print("mutool (mupdf-tools) is not installed")
        return 1
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
