#!/usr/bin/python3
"""Makes tests/data/text/ocr_overrun.pdf and ocr_overrun.txt, a searchable scan's text layer
as a common OCR pipeline leaves it after its PDF/A step, written here by hand.

The page is a scan (a light grey picture over the whole page) with its recognised words over it
in invisible text (render mode 3). As the OCR engine wrote them, each word stands at its own
text position with a horizontal scaling (Tz) that fits its glyphs, 500 units wide each, to the
word's box on the scan, and a space follows every word of a line but the last. The PDF/A step
rewrote the engine's two-byte codes as pairs of one-byte codes in a simple font: each letter is
code 0, a `.notdef` 278 units wide that the ToUnicode map gives no value, then the letter's code.
Every word then runs on over the word after it, whose text position lies inside it.

The word boxes are Helvetica's widths of the words at the line's size, one Helvetica space
apart. ocr_overrun.txt holds the lines as written.

Also ocr_overrun_tilted.pdf and ocr_overrun_tilted.txt, the same pipeline's layer over a scan fed
in turned 0.7 degrees clockwise: each word's text matrix turned by it and its place turned about
the page's middle. The font gives its letters Helvetica's widths, as the pipeline's font does, and
each word is fitted, its trailing space with it, to a box of 0.87 of the word's Helvetica width
(the scan's font is narrower): so the narrow letters of short words ("is") advance less than a
tenth of the size, and the longer words still run on over the next.
"""
import math
import os
import sys

from reportlab.pdfbase.pdfmetrics import stringWidth

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from font_fixture_parts import packed  # noqa: E402
from make_document_fixtures import write_classic  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "text")
PAGE_W, PAGE_H = 612, 792
# (size, baseline from the top, words)
LINES = [
    (18, 90, "Service Agreement Summary"),
    (11, 130, "Client: Harbour Lane Bakery Ltd"),
    (11, 146, "Monthly fee: 45.00 payable in advance"),
    (11, 162, "Term: 12 months from 1 March 2024"),
    (11, 178, "Total"),
]
LEFT = 72
NOTDEF_WIDTH = 278
LETTER_WIDTH = 500


def hexstring(text):
    return b"<" + "".join("00%02X" % ord(ch) for ch in text).encode() + b">"


def page_content():
    ops = [b"q %d 0 0 %d 0 0 cm /Scan Do Q" % (PAGE_W, PAGE_H), b"BT 3 Tr"]
    for size, top, line in LINES:
        x = LEFT
        words = line.split(" ")
        space = stringWidth(" ", "Helvetica", size)
        for i, word in enumerate(words):
            box = stringWidth(word, "Helvetica", size)
            scale = 100 * box / (len(word) * LETTER_WIDTH / 1000 * size)
            text = word + (" " if i + 1 < len(words) else "")
            ops.append(b"/F1 %d Tf %.2f Tz 1 0 0 1 %.2f %.2f Tm %s Tj"
                       % (size, scale, x, PAGE_H - top, hexstring(text)))
            x += box + space
    ops.append(b"ET")
    return b"\n".join(ops) + b"\n"


def to_unicode():
    codes = list(range(0x20, 0x7F))
    body = b"".join(b"<%02X> <%04X>\n" % (c, c) for c in codes)
    return (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            b"/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            b"1 begincodespacerange <00> <FF> endcodespacerange\n"
            b"%d beginbfchar\n%sendbfchar\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end\n"
            % (len(codes), body))


def ocr_pdf(path, content=None, width=lambda c: LETTER_WIDTH):
    """The layer of `content` (page_content's by default) in a font whose letters are `width`
    units wide, over the scan."""
    widths = b" ".join(b"%d" % (NOTDEF_WIDTH if c == 0 else width(c)) for c in range(0, 0x7F))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources 4 0 R"
           b" /Contents 5 0 R >>" % (PAGE_W, PAGE_H),
        4: b"<< /Font << /F1 10 0 R >> /XObject << /Scan 20 0 R >> >>",
        5: packed(content if content is not None else page_content()),
        10: b"<< /Type /Font /Subtype /TrueType /BaseFont /GlyphLessFont /FirstChar 0"
            b" /LastChar 126 /Widths [%s] /FontDescriptor 11 0 R /ToUnicode 12 0 R >>" % widths,
        11: b"<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 5"
            b" /FontBBox [0 0 500 1000] /ItalicAngle 0 /Ascent 1000 /Descent 0"
            b" /CapHeight 1000 /StemV 80 >>",
        12: packed(to_unicode()),
        20: packed(bytes([236]) * 64, b"/Type /XObject /Subtype /Image /Width 8 /Height 8"
                   b" /ColorSpace /DeviceGray /BitsPerComponent 8 "),
    }
    with open(path, "wb") as f:
        f.write(write_classic(objects))


TILTED_LINES = [
    (18, 90, "Service Agreement Summary"),
    (11, 130, "This agreement is made between Harbour Logistics Limited and the Client"),
    (11, 146, "named below. The parties agree that deliveries will be made within ten"),
    (11, 162, "working days of each order, and that invoices are payable within thirty days."),
    (11, 194, "Signed on behalf of Harbour Logistics Limited, 14 March 2024."),
]
TILT = -0.7  # degrees, counter-clockwise
BOX_PART = 0.87


def tilted_content():
    turn = math.radians(TILT)
    c, s = math.cos(turn), math.sin(turn)
    middle_x, middle_y = PAGE_W / 2, PAGE_H / 2

    def turned(x, y):
        dx, dy = x - middle_x, y - middle_y
        return middle_x + dx * c - dy * s, middle_y + dx * s + dy * c

    ops = [b"q %d 0 0 %d 0 0 cm /Scan Do Q" % (PAGE_W, PAGE_H), b"BT 3 Tr"]
    for size, top, line in TILTED_LINES:
        x = LEFT
        words = line.split(" ")
        for i, word in enumerate(words):
            text = word + (" " if i + 1 < len(words) else "")
            box = BOX_PART * stringWidth(word, "Helvetica", size)
            scale = box / (len(text) * LETTER_WIDTH / 1000 * size)
            px, py = turned(x, PAGE_H - top)
            ops.append(b"/F1 %d Tf %.6f %.6f %.6f %.6f %.3f %.3f Tm %s Tj"
                       % (size, scale * c, scale * s, -s, c, px, py, hexstring(text)))
            x += stringWidth(word + " ", "Helvetica", size)
    ops.append(b"ET")
    return b"\n".join(ops) + b"\n"


def helvetica_width(c):
    return round(stringWidth(chr(c), "Helvetica", 1000)) if c >= 0x20 else 0


def main():
    os.makedirs(OUT, exist_ok=True)
    ocr_pdf(os.path.join(OUT, "ocr_overrun.pdf"))
    with open(os.path.join(OUT, "ocr_overrun.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for _, _, line in LINES))
    ocr_pdf(os.path.join(OUT, "ocr_overrun_tilted.pdf"), tilted_content(), helvetica_width)
    with open(os.path.join(OUT, "ocr_overrun_tilted.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for _, _, line in TILTED_LINES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
