#!/usr/bin/python3
"""Makes the fixtures of marked-content replacement text (/ActualText) in tests/data/text/.

actualtext_cairo.pdf: one page written by cairo through pango (python3-gi), as GTK programs and
the print dialogs write them: two Hindi lines with conjuncts and the vowel sign i (Noto Sans
Devanagari), an Arabic line with "اللَّهِ" (Noto Naskh Arabic, right to left) and a Thai line
with "น้ำ" (Noto Sans Thai). cairo writes the text of every cluster that is not one glyph per
character in a span "/Span << /ActualText (...) >> BDC ... EMC" and maps the span's glyphs to
U+FFFD in the fonts' ToUnicode maps. actualtext_cairo.txt holds the lines as written.

actualtext_edges.pdf: written here by hand, Helvetica glyphs standing for other text, one case
per line, each line opened by its number:
  1. a span named from the page's Properties resources;
  2. nested spans (the outer one's text counts);
  3. a span without glyphs, then a span around a drawn rectangle (neither adds text);
  4. an empty ActualText over glyphs (they give no text);
  5. UTF-16 text with a space: two Hebrew words over Latin glyphs, between more Latin words;
  6. UTF-8 text opened by its byte-order mark (PDF 2.0);
  7. PDFDocEncoding text (a dash of code 0x84);
  8. a span across two text objects;
  9. a span across the two content streams of the page's contents;
  10. a form XObject whose span is named from the form's own Properties and left open (its run
      ends it), drawn after an "EMC" without a sequence;
  11. a glyph mapped to U+FFFD alone outside any span, between two mapped ones (it has no
      Unicode value: the targets leave it out, and its place parts nothing);
  12. a span over two Type 3 glyphs whose procedure opens a span of its own and leaves it
      open.
actualtext_edges.txt holds the lines as the text targets read them.

Needs python3-gi with gir1.2-pango-1.0 and python3-gi-cairo, fonts-noto-core.
"""
import os
import sys

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_document_fixtures import write_classic  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "text")

CAIRO_LINES = [
    ("Noto Sans Devanagari", "क्षत्रिय सिद्ध हिंदी किताब"),
    ("Noto Sans Devanagari", "विद्यालय में शिक्षा मिली"),
    ("Noto Naskh Arabic", "بسم اللَّهِ الرحمن"),
    ("Noto Sans Thai", "น้ำ ดื่ม น้ำใจ"),
]


def cairo_pdf(path):
    surface = cairo.PDFSurface(path, 360, 260)
    # No date: the same bytes every run.
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
    surface.set_metadata(cairo.PDFMetadata.MOD_DATE, "2024-01-01T00:00:00Z")
    context = cairo.Context(surface)
    y = 20
    for family, text in CAIRO_LINES:
        layout = PangoCairo.create_layout(context)
        layout.set_font_description(Pango.FontDescription(family + " 18"))
        layout.set_text(text, -1)
        context.move_to(20, y)
        PangoCairo.show_layout(context, layout)
        y += 55
    surface.finish()


def stream(data, entries=b""):
    return b"<< %s/Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


# Advances of Helvetica's glyphs used here, per 1000 units of the font size.
HELVETICA = {" ": 278, "8": 556, "9": 556, "a": 556, "c": 500, "r": 333, "s": 500, "t": 278}


def after(text, size=14, x=20):
    """Where the Helvetica text begun at x ends."""
    return x + sum(HELVETICA[ch] for ch in text) * size / 1000


def line(number, body):
    """A text object for line `number` (from the top): its number, then the body's operators."""
    return b"BT /F1 14 Tf 20 %d Td (%d ) Tj %s ET\n" % (400 - 30 * number, number, body)


# Line number -> the text the targets read.
EDGE_LINES = [
    "1 named",
    "2 outer",
    "3 seen",
    "4",
    "5 quoted from \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd today",
    "6 caf\u00e9",
    "7 a\u2014b",
    "8 across",
    "9 streams",
    "10 form",
    "11 AC",
    "12 three",
]


def edges_pdf(path):
    first = b"".join([
        b"EMC\n",
        line(1, b"/Span /AT1 BDC (XXXXX) Tj EMC"),
        line(2, b"/Span << /ActualText (outer) >> BDC (ab) Tj "
                b"/Span << /ActualText (inner) >> BDC (cd) Tj EMC (ef) Tj EMC"),
        line(3, b"/Span << /ActualText (ghost) >> BDC EMC (seen) Tj"),
        b"/Figure << /ActualText (drawn) >> BDC 100 300 20 10 re f EMC\n",
        line(4, b"/Span << /ActualText () >> BDC (hidden) Tj EMC"),
        line(5, b"(quoted from ) Tj /Span << /ActualText " +
             utf16("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd") +
             b" >> BDC (xxxx xxxxx) Tj EMC ( today) Tj"),
        line(6, b"/Span << /ActualText <EFBBBF636166C3A9> >> BDC (cafe) Tj EMC"),
        line(7, b"/Span << /ActualText (a\\204b) >> BDC (a-b) Tj EMC"),
        line(8, b"/Span << /ActualText (across) >> BDC (acr) Tj ET BT /F1 14 Tf %g 160 Td (oss) Tj"
                b" ET BT EMC" % after("8 acr")),
        # Line 9 begins here and ends in the second stream.
        b"BT /F1 14 Tf 20 130 Td (9 ) Tj /Span << /ActualText (streams) >> BDC (str) Tj ET\n",
    ])
    second = b"".join([
        b"BT /F1 14 Tf %g 130 Td (eams) Tj EMC ET\n" % after("9 str"),
        b"q 1 0 0 1 20 100 cm /Fm1 Do Q\n",
        line(11, b"/F2 14 Tf (ABC) Tj"),
        line(12, b"/F3 14 Tf /Span << /ActualText (three) >> BDC (ab) Tj EMC"),
    ])
    form = b"BT /F1 14 Tf 0 0 Td (10 ) Tj /Span /AT2 BDC (XXXX) Tj ET"
    to_unicode = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  b"/CMapName /ABC def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                  b"3 beginbfchar <41> <0041> <42> <FFFD> <43> <0043> endbfchar\n"
                  b"endcmap CMapName currentdict /CMap defineresource pop end end")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 420] /Contents [4 0 R 5 0 R]"
            b" /Resources << /Font << /F1 6 0 R /F2 7 0 R /F3 11 0 R >> /XObject << /Fm1 8 0 R >>"
            b" /Properties << /AT1 << /ActualText (named) >> >> >> >>"),
        4: stream(first),
        5: stream(second),
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 9 0 R >>",
        8: stream(form, b"/Type /XObject /Subtype /Form /BBox [0 0 200 20] /Resources"
                        b" << /Font << /F1 6 0 R >> /Properties << /AT2 10 0 R >> >> "),
        9: stream(to_unicode),
        10: b"<< /ActualText (form) >>",
        11: (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001"
             b" 0 0] /CharProcs << /a 12 0 R /b 12 0 R >> /Encoding << /Differences [97 /a /b] >>"
             b" /FirstChar 97 /LastChar 98 /Widths [600 600] >>"),
        12: stream(b"600 0 d0 /Span << /ActualText (box) >> BDC 50 0 400 500 re f"),
    }
    with open(path, "wb") as f:
        f.write(write_classic(objects, header=b"%PDF-2.0\n%\xe2\xe3\xcf\xd3\n"))


def main():
    os.makedirs(OUT, exist_ok=True)
    cairo_pdf(os.path.join(OUT, "actualtext_cairo.pdf"))
    with open(os.path.join(OUT, "actualtext_cairo.txt"), "w", encoding="utf-8") as f:
        f.write("".join(text + "\n" for _, text in CAIRO_LINES))
    edges_pdf(os.path.join(OUT, "actualtext_edges.pdf"))
    with open(os.path.join(OUT, "actualtext_edges.txt"), "w", encoding="utf-8") as f:
        f.write("".join(text + "\n" for text in EDGE_LINES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
