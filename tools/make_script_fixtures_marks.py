#!/usr/bin/python3
"""Makes the fixtures of combining marks in tests/data/text/.

marks_browser.pdf: a pointed Hebrew line (Noto Serif Hebrew, right to left), a Hindi line with
vowel signs (Noto Sans Devanagari) and a Thai line with vowel and tone marks (Noto Sans Thai),
printed to PDF by headless Chromium, which shapes them: marks are placed on their letters
with no advance, and in the Hebrew line each mark is painted before its letter.

marks_library.pdf, written by reportlab, which does no shaping:
- the Hindi and Thai lines drawn one code point after the other, as PDF libraries do: each
  mark with no advance at the far edge of its letter, its ink reaching back over it;
- the Hebrew line twice, laid out by hand in Noto Serif Hebrew glyph by glyph from left to right
  (the order on the page), the ink of each point centred on its letter, with no advance: first
  each letter then its points, then each letter's points before the letter.
- a Hindi line in the order a shaper paints it, each vowel sign i (drawn on the left of its
  consonant) before the consonant, as mapped glyphs.

Needs python3-reportlab, python3-fonttools, fonts-noto-core and chromium.
"""
import os
import subprocess
import sys
import tempfile

from reportlab import rl_config

rl_config.invariant = 1  # no dates or random identifiers: the same bytes every run

from fontTools.ttLib import TTFont as FontFile  # noqa: E402
from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.ttfonts import TTFont  # noqa: E402
from reportlab.pdfgen import canvas  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
NOTO = "/usr/share/fonts/truetype/noto/"
HEBREW_FONT = NOTO + "NotoSerifHebrew-Regular.ttf"

HEBREW = "\u05d1\u05b0\u05bc\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea " \
         "\u05d1\u05b8\u05bc\u05e8\u05b8\u05d0"  # in the beginning created
HINDI = "\u092e\u0947\u0930\u0947 \u0918\u0930 \u0915\u0947 \u092a\u093e\u0938 \u090f\u0915 " \
        "\u0938\u0941\u0902\u0926\u0930 \u092c\u0917\u0940\u091a\u093e \u0939\u0948"
# "किताब मिली" (the book was found) as painted: the vowel sign i before its consonant.
HINDI_PAINTED = "\u093f\u0915\u0924\u093e\u092c \u093f\u092e\u0932\u0940"
THAI = "\u0e1c\u0e39\u0e49\u0e43\u0e2b\u0e0d\u0e48\u0e43\u0e08\u0e14\u0e35 " \
       "\u0e41\u0e25\u0e30\u0e19\u0e49\u0e2d\u0e07\u0e0a\u0e32\u0e22"

HTML = """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
@page { size: 400pt 260pt; margin: 20pt; }
body { margin: 0; font-size: 20pt; }
p { margin: 0 0 30pt 0; }
.he { font-family: "Noto Serif Hebrew"; direction: rtl; }
.hi { font-family: "Noto Sans Devanagari"; }
.th { font-family: "Noto Sans Thai"; }
</style></head><body>
<p class="he">%s</p>
<p class="hi">%s</p>
<p class="th">%s</p>
</body></html>
""" % (HEBREW, HINDI, THAI)


def browser_pdf(path, html=HTML):
    """Headless Chromium's print of the HTML page to path."""
    program = "chromium"
    with tempfile.TemporaryDirectory() as scratch:
        page = os.path.join(scratch, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(html)
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", "--user-data-dir=" + os.path.join(scratch, "profile"),
                        "--no-pdf-header-footer", "--print-to-pdf=" + path, page],
                       check=True, timeout=120, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def clusters(text):
    """Each letter with the points after it."""
    out = []
    for ch in text:
        if out and 0x0591 <= ord(ch) <= 0x05C7 and ch not in "\u05be\u05c0\u05c3\u05c6":
            out[-1] += ch
        else:
            out.append(ch)
    return out


def hebrew_by_hand(c, y, size, points_first):
    """The Hebrew line from the right margin leftward, painted from left to right."""
    font = FontFile(HEBREW_FONT)
    cmap, glyf, upm = font.getBestCmap(), font["glyf"], font["head"].unitsPerEm
    width = lambda ch: pdfmetrics.stringWidth(ch, "Hebrew", size)  # noqa: E731
    words = HEBREW.split(" ")
    space = width(" ")
    total = sum(width(ch) for w in words for ch in w) + space * (len(words) - 1)
    x = 380 - total
    for w in reversed(words):
        for cluster in reversed(clusters(w)):
            letter, points = cluster[0], cluster[1:]
            advance = width(letter)
            draws = []
            for p in points:
                g = glyf[cmap[ord(p)]]
                ink = (g.xMin + g.xMax) / 2 * size / upm
                draws.append((x + advance / 2 - ink, p))
            draws = draws + [(x, letter)] if points_first else [(x, letter)] + draws
            for px, ch in draws:
                c.drawString(px, y, ch)
            x += advance
        x += space


def library_pdf(path):
    pdfmetrics.registerFont(TTFont("Hebrew", HEBREW_FONT))
    pdfmetrics.registerFont(TTFont("Devanagari", NOTO + "NotoSansDevanagari-Regular.ttf"))
    pdfmetrics.registerFont(TTFont("Thai", NOTO + "NotoSansThai-Regular.ttf"))
    c = canvas.Canvas(path, pagesize=(400, 300))
    c.setFont("Hebrew", 20)
    hebrew_by_hand(c, 260, 20, False)
    hebrew_by_hand(c, 200, 20, True)
    c.setFont("Devanagari", 20)
    c.drawString(20, 140, HINDI)
    c.setFont("Thai", 20)
    c.drawString(20, 80, THAI)
    c.setFont("Devanagari", 20)
    c.drawString(20, 30, HINDI_PAINTED)
    c.save()


def main():
    os.makedirs(OUT, exist_ok=True)
    browser_pdf(os.path.join(OUT, "marks_browser.pdf"))
    library_pdf(os.path.join(OUT, "marks_library.pdf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
