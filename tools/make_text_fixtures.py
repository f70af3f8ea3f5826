#!/usr/bin/env python3
"""Makes the text-layer fixtures in tests/data/text/.

spaced_single_characters.pdf: lines of single characters separated by spaces, in a
subset-embedded TrueType font (DejaVu Sans, as reportlab embeds it): mathematical letters and
symbols, accented letters, and plain letters. spaced_single_characters.txt holds the lines as
written, one per line.

Needs python3-reportlab and fonts-dejavu-core.
"""
import os

from reportlab import rl_config

rl_config.invariant = 1  # no dates or random identifiers: the same bytes every run

from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.ttfonts import TTFont  # noqa: E402
from reportlab.pdfgen import canvas  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

LINES = [
    "\u2115 \u2124 \u2200 \u2208 \u211d \u2203",
    "\u00e9 \u00e0 \u00fc \u00f1 \u00e7 \u00f6",
    "a b c d e f",
]


def main():
    os.makedirs(OUT, exist_ok=True)
    pdfmetrics.registerFont(TTFont("DejaVuSans", DEJAVU))
    c = canvas.Canvas(os.path.join(OUT, "spaced_single_characters.pdf"), pagesize=(300, 200))
    c.setFont("DejaVuSans", 12)
    for i, line in enumerate(LINES):
        c.drawString(20, 150 - 30 * i, line)
    c.save()
    with open(os.path.join(OUT, "spaced_single_characters.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(LINES) + "\n")


if __name__ == "__main__":
    main()
