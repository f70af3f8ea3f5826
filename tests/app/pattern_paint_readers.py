#!/usr/bin/python3
"""Patterns used as stroke colour and as text colour, through every target, read back by the
real readers and set against MuPDF's page images.

    pattern_paint_readers.py --quendra PROGRAM [--keep DIR]

The fixtures are those of tests/data/pattern_paint (tools/make_pattern_paint_fixtures.py):
strokes.pdf (the same paths stroked with an axial and a radial shading pattern, a coloured and
an uncoloured tiling pattern, a page each), text.pdf (text filled and stroked with patterns in
render modes 0 to 2, and the clipping modes), cairo_gradients.pdf and chromium_svg.pdf (SVG
drawings with strokes of linear and radial gradients and of a pattern, and a word filled with a
gradient, as cairo and Chromium's print write them).

Checked:
- Page images (PNG at 72 and 150 dpi) against `mutool draw`, by the PSNR of 4 x 4 block means
  that page_images_vs_mutool.py measures: every page of every fixture reaches 22 dB at 72 dpi
  and 25 dB at 150 dpi (strokes and text drawn black give 13 to 18 dB; chromium_svg.pdf's
  strokes, whose widths Chromium sets in ExtGState "LW", drawn a pixel wide about 15).
- HTML (Chromium's screenshot), Word (its pictures as the RTF holds them) and PowerPoint (its
  pictures as Calligra reads them): ink in a pattern's colours (not white, transparent, black
  or gray) at points along every stroke of strokes.pdf, cairo_gradients.pdf and
  chromium_svg.pdf, but the two thin lines of strokes.pdf's page 4 (see STROKE_POINTS).
- text.pdf: every line of it once in the site's text (innerText), in Word (Pandoc) and on the
  slides (Calligra), and in the text file; the site shows no more ink than mutool's page (the
  text is not drawn a second time in a picture); Word has no picture on the pages of text alone.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import binascii
import io
import os
import re
import shutil
import sys
import zipfile

from PIL import Image

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import page_images_vs_mutool as images

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pattern_paint")
PAGE_W, PAGE_H = 400, 300
FLOOR_DB = {72: 22.0, 150: 25.0}

# Points on the strokes, in points from the page's top-left corner (y down).
STROKES_PDF = [(60, 60), (140, 60), (220, 60), (320, 60),      # zigzag
               (91.25, 123.75), (230, 196.25),                  # the curve's two halves
               (100, 275), (160, 255), (100, 235), (40, 255),  # rectangle
               (210, 230), (300, 230), (360, 230),              # dashes
               (350, 170), (380, 150), (350, 130), (320, 150)]  # box
THIN_LINES = [(250, 255), (350, 255),                           # line 1 wide
              (250, 275), (350, 275)]                           # hairline
# The SVG drawings in their own units (cairo's points, Chromium's CSS pixels of 0.75 points).
CIRCLE = [(360, 190), (320, 150), (280, 190), (320, 230)]
CAIRO = [(60, 75), (140, 75), (220, 75), (300, 75)] + CIRCLE     # zigzag to 340, circle
CHROMIUM = ([(60, 75), (140, 75), (220, 75), (320, 75)] + CIRCLE +  # zigzag to 380, circle
            [(68.4, 183.1), (122.5, 200)])                          # the patterned curve
# Page 4's thin lines are left out: a tiling fill of many small cells reaches the pictures as
# the box it paints, cut from the page as an image is, and boxes under 4 pixels high are not
# kept (nor are those of a fill as thin).
STROKE_POINTS = {"strokes": {1: STROKES_PDF + THIN_LINES, 2: STROKES_PDF + THIN_LINES,
                             3: STROKES_PDF + THIN_LINES, 4: STROKES_PDF},
                 "cairo_gradients": {1: CAIRO},
                 "chromium_svg": {1: [(x * 0.75, y * 0.75) for x, y in CHROMIUM]}}
# Page sizes in points: Chromium prints the 400 x 300 CSS pixels of its page on 300 x 225.
PAGE_SIZES = {"chromium_svg": (300, 225)}

TEXT_LINES = {1: ["Fill mode 0", "Stroke mode 1", "Fill under 2", "Stroke over 2"],
              2: ["Stripes fill", "Squares fill", "Stripes line"],
              3: ["Clip four", "Clip five", "Clip six"]}


def painted(pixel):
    """Ink of a pattern's colours: neither transparent, white, black nor gray (the fixtures'
    patterns have no neutral colour)."""
    if len(pixel) == 4 and pixel[3] < 32:
        return False
    return min(pixel[:3]) < 235 and max(pixel[:3]) - min(pixel[:3]) >= 40


def missing_points(points, pictures, tolerance=1.5):
    """The points no picture paints in a pattern's colours: (left, top, right, bottom, image) in
    points, each image spread over its box; a point counts when a pixel within `tolerance`
    points is painted."""
    lost = []
    for x, y in points:
        found = False
        for left, top, right, bottom, image in pictures:
            if not (left - tolerance <= x <= right + tolerance and
                    top - tolerance <= y <= bottom + tolerance):
                continue
            sx = image.width / max(right - left, 1e-9)
            sy = image.height / max(bottom - top, 1e-9)
            rx, ry = max(1, int(tolerance * sx)), max(1, int(tolerance * sy))
            cx, cy = int((x - left) * sx), int((y - top) * sy)
            for v in range(cy - ry, cy + ry + 1):
                for u in range(cx - rx, cx + rx + 1):
                    if 0 <= u < image.width and 0 <= v < image.height and \
                            painted(image.getpixel((u, v))):
                        found = True
                        break
                if found:
                    break
            if found:
                break
        if not found:
            lost.append((x, y))
    return lost


def check_points(label, points, pictures):
    lost = missing_points(points, pictures)
    bars.check(not lost, "%s: no stroke at %d of its %d points, first %s" %
               (label, len(lost), len(points), lost[:3]))


#------------------------------------------------------------------------ page images

def page_images_reader(stem, dpi):
    pdf = os.path.join(DATA, stem + ".pdf")

    def read(folder, scratch):
        pages = bars.page_images(folder)
        bars.check(pages, "%s at %d dpi: no page images" % (stem, dpi))
        for page, ours in enumerate(pages, 1):
            label = "%s page %d at %d dpi" % (stem, page, dpi)
            theirs = bars.mutool_page(pdf, page, dpi, scratch)
            if theirs is not None:
                value = images.psnr(ours, theirs)
                print("%-16s page %d  %3d dpi  %6.2f dB" % (stem, page, dpi, value))
                bars.check(value >= FLOOR_DB[dpi], "%s: %.2f dB against mutool, under %.0f" %
                           (label, value, FLOOR_DB[dpi]))
    return read


#------------------------------------------------------------------------ site

def site_reader(stem):
    points = STROKE_POINTS.get(stem)

    def read(site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not bars.check(program, "chromium is not installed"):
            return
        pages = sorted(TEXT_LINES) if stem == "text" else sorted(points)
        shown = bars.screenshots(program, site, scratch, pages)
        width, height = PAGE_SIZES.get(stem, (PAGE_W, PAGE_H))
        for n in pages:
            # The screenshot is 96 dpi: 4/3 pixels to the point.
            shot = shown[n].crop((0, 0, width * 4 // 3, height * 4 // 3))
            if points:
                check_points("html %s page %d" % (stem, n), points[n],
                             [(0, 0, width, height, shot)])
            else:
                reference = bars.mutool_page(os.path.join(DATA, stem + ".pdf"), n, 96, scratch)
                if reference is not None:
                    ours, theirs = hidden.ink(shot), hidden.ink(reference)
                    bars.check(ours <= 1.3 * theirs, "html %s page %d: %d inked pixels, mutool's "
                               "%d (at most 1.3 times)" % (stem, n, ours, theirs))
        if stem == "text":
            check_text_lines("html", hidden.shown_text(program, site, scratch,
                                                       sorted(TEXT_LINES)))
    return read


#------------------------------------------------------------------------ Word

def rtf_pages(rtf):
    """The RTF of each page: the document is one section per page."""
    return re.split(r"\\sect(?![a-z])", rtf)


def rtf_pictures(rtf):
    """(left, top, right, bottom, image) of every picture shape, in points."""
    pictures = []
    for m in re.finditer(r"\\shpleft(-?\d+)\\shptop(-?\d+)\\shpright(-?\d+)\\shpbottom(-?\d+)"
                         r"(.*?)\\pngblip\s*([0-9a-fA-F\s]+)\}", rtf, re.S):
        data = binascii.unhexlify(re.sub(r"\s", "", m.group(6)))
        image = Image.open(io.BytesIO(data)).convert("RGBA")
        box = [int(m.group(i)) / 20.0 for i in range(1, 5)]
        pictures.append(tuple(box) + (image,))
    return pictures


def word_reader(stem):
    points = STROKE_POINTS.get(stem)

    def read(doc, scratch):
        with open(doc, encoding="latin-1") as f:
            pages = rtf_pages(f.read())
        if points:
            for n, page_points in points.items():
                if bars.check(n <= len(pages), "word %s: %d pages" % (stem, len(pages))):
                    check_points("word %s page %d" % (stem, n), page_points,
                                 rtf_pictures(pages[n - 1]))
            return
        # Text alone: no picture on its first two pages; each line once.
        for n in (1, 2):
            count = len(rtf_pictures(pages[n - 1]))
            bars.check(count == 0, "word %s page %d: %d pictures" % (stem, n, count))
        status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
        if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
            check_text_lines("word (Pandoc)", out)
    return read


#------------------------------------------------------------------------ PowerPoint

def deck_reader(stem):
    points = STROKE_POINTS.get(stem)

    def read(deck, scratch):
        root = hidden.calligra_content(deck, scratch)
        if root is None:
            return
        slides = list(root.iter(bars.odf("draw:page")))
        if not points:
            check_text_lines("deck (Calligra)", " ".join(" ".join(s.itertext()) for s in slides))
            return
        with zipfile.ZipFile(os.path.join(scratch, "deck.odp")) as z:
            for n, page_points in points.items():
                if not bars.check(n <= len(slides), "deck %s: %d slides" % (stem, len(slides))):
                    continue
                pictures = []
                for frame in slides[n - 1].iter(bars.odf("draw:frame")):
                    image = frame.find(bars.odf("draw:image"))
                    if image is None:
                        continue
                    x, y = (bars.length(frame.get(bars.odf("svg:" + k))) for k in ("x", "y"))
                    w, h = (bars.length(frame.get(bars.odf("svg:" + k))) for k in ("width",
                                                                                   "height"))
                    href = image.get("{http://www.w3.org/1999/xlink}href")
                    with Image.open(io.BytesIO(z.read(href))) as picture:
                        pictures.append((x, y, x + w, y + h, picture.convert("RGBA")))
                check_points("deck %s page %d" % (stem, n), page_points, pictures)
    return read


#------------------------------------------------------------------------ text

def check_text_lines(label, text):
    words = " ".join(text.split())
    for lines in TEXT_LINES.values():
        for line in lines:
            count = words.count(line)
            bars.check(count == 1, "%s: %r %d times" % (label, line, count))


def text_reader(path, scratch):
    with open(path, "rb") as f:
        check_text_lines("text", f.read().decode("utf-16"))


def conversions():
    for stem in ("strokes", "text", "cairo_gradients", "chromium_svg"):
        pdf = os.path.join(DATA, stem + ".pdf")
        if not bars.check(os.path.exists(pdf), "no fixture %s" % pdf):
            continue
        for dpi in (72, 150):
            yield (pdf, "image --image-type png --dpi %d" % dpi,
                   "%s_image%s" % (stem, "" if dpi == 72 else "(1)"), page_images_reader(stem, dpi))
        yield pdf, "html", stem + "_html", site_reader(stem)
        yield pdf, "word", stem + ".doc", word_reader(stem)
        yield pdf, "ppt", stem + ".pptx", deck_reader(stem)
        if stem == "text":
            yield pdf, "text", stem + ".txt", text_reader


def main():
    args, work = bars.arguments(__doc__, "pattern-paint-")
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
