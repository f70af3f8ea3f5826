#!/usr/bin/python3
"""Shadings under turned clips and colour functions that turn back, as page images and as the
pictures of the site, Word and the deck, against MuPDF's renderings.

    shading_readers.py --quendra PROGRAM [--keep DIR]

The pages of tests/data/shadings (tools/make_shading_fixtures.py): a radial shading of 20 bands
under a turned, a skewed and a mirrored clip; stitching functions of 20 ramps to and from orange,
axial and radial; 20 flat bands, axial and radial; functions that turn back (a sampled zigzag, a
calculator wave, a calculator's stripes, a sampled checker).

Checked, as PSNR of the means of 4 x 4 blocks against `mutool draw`:
- the page image at 150 dpi, and at 300 dpi for the clipped radial shadings;
- the site's page as Chromium shows it (816 x 1056 pixels) against MuPDF's page at 96 dpi;
- Word and the deck carry the site's pictures, pixel for pixel.
The flat bands' edges lie where MuPDF's table of 256 colours puts them, up to 1/255 of the axis
past their bounds: their floors are lower.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import shutil
import sys

from PIL import Image

import drawn_bars_readers as bars
import hidden_text_readers as hidden
from page_images_vs_mutool import psnr

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "shadings")
# Page, page-image floor (dB) at each resolution, site floor (dB).
PAGES = [
    ("turned_clip_radial", {150: 30, 300: 30}, 30),
    ("skewed_clip_radial", {150: 30, 300: 30}, 30),
    ("mirrored_clip_radial", {150: 30, 300: 30}, 30),
    ("stitched_axial", {150: 25}, 25),
    ("stitched_radial", {150: 25}, 25),
    ("stitched_steps", {150: 20}, 20),
    ("turning_functions", {150: 25}, 25),
]
SITE_DPI = 96

# The site's pictures of each page, as their pixels: Word and the deck must carry the same.
site_pictures = {}


def check_image(stem, dpi, floor):
    def read(folder, scratch):
        pdf = os.path.join(FIXTURES, stem + ".pdf")
        theirs = bars.mutool_page(pdf, 1, dpi, scratch)
        if theirs is not None:
            with Image.open(os.path.join(folder, stem + ".png")) as ours:
                value = psnr(ours, theirs)
            print("%-22s page image %3d dpi %6.2f dB" % (stem, dpi, value))
            bars.check(value >= floor, "%s: page image at %d dpi %.2f dB < %g" %
                       (stem, dpi, value, floor))
        # The next resolution's images go to a folder of the same name.
        shutil.rmtree(folder)
    return read


def check_site(stem, floor):
    def read(site, scratch):
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not bars.check(program, "chromium is not installed"):
            return
        shown = bars.screenshots(program, site, scratch, [1])[1]
        theirs = bars.mutool_page(os.path.join(FIXTURES, stem + ".pdf"), 1, SITE_DPI, scratch)
        if theirs is not None:
            value = psnr(shown, theirs)
            print("%-22s site              %6.2f dB" % (stem, value))
            bars.check(value >= floor, "%s: site %.2f dB < %g" % (stem, value, floor))
        folder = os.path.join(site, "images")
        site_pictures[stem] = bars.pictures_of(
            open(os.path.join(folder, name), "rb").read()
            for name in os.listdir(folder) if name.startswith("Graphic"))
        bars.check(site_pictures[stem], "%s: the site has no picture" % stem)
    return read


def check_word(stem):
    def read(doc, scratch):
        bars.check_same_pictures(stem, "Word", bars.pictures_of(bars.word_pictures(doc)),
                                 site_pictures)
    return read


def check_deck(stem):
    def read(deck, scratch):
        bars.check_same_pictures(stem, "the deck", bars.pictures_of(bars.deck_pictures(deck)),
                                 site_pictures)
    return read


def conversions():
    for stem, images, site_floor in PAGES:
        pdf = os.path.join(FIXTURES, stem + ".pdf")
        for dpi, floor in images.items():
            yield (pdf, "image --image-type png --dpi %d" % dpi, stem + "_image",
                   check_image(stem, dpi, floor))
        yield pdf, "html", stem + "_html", check_site(stem, site_floor)
        yield pdf, "word", stem + ".doc", check_word(stem)
        yield pdf, "ppt", stem + ".pptx", check_deck(stem)


def main():
    args, work = bars.arguments(__doc__, "shading-readers-")
    if not shutil.which("mutool"):
        print("mutool (mupdf-tools) is not installed")
        return 1
    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
