#!/usr/bin/python3
"""Makes the fixtures of words of two sizes or fonts on one baseline in tests/data/text/ and
mixed_sizes.txt, the lines they hold.

mixed_sizes_chromium.pdf: a page printed by headless Chromium in a web font it embeds (DejaVu
Serif from an @font-face rule): two paragraphs in small capitals (the capitals at the full size,
the small ones at 70 % of it, each glyph in an ActualText span of its letter), "Big small big
again" with the middle word at 8 points among 12-point words, and a sentence with two names in
small capitals.

bullets_fonts.pdf: a list written by reportlab: each item a 12-point line in DejaVu Serif
opened by an 11-point bullet in DejaVu Sans, both fonts embedded, one item a line (so that the
bullets stand in a column of their own).

bullets_spans.pdf: the same list in Arabic (Noto Naskh Arabic, a CID font; each letter drawn in
its joining form by the font's presentation forms, no kerning), laid right to left with the bullets (DejaVu Sans, 11 points) on the right, as a web-based editor
writes it: each line in "/ReversedChars BMC ... EMC", its glyphs painted from left to right,
each in a span with its letter; the bullet of every other item in a span whose text adds a
zero-width space (U+200B), the others followed by a 12-point space glyph in a span whose text is
that character alone. bullets_rtl.pdf: the same glyphs without any span.

brace_lines.pdf (tools/make_tall_glyph_fixtures.py): a brace 64 points high beside five 9-point
lines; its section holds the brace alone, then the lines.

mixed_sizes.txt: "# <fixture>" then the lines of its page as written (logical order).

Needs chromium, python3-reportlab, python3-fonttools, fonts-dejavu-core and fonts-noto-core.
"""
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_actualtext_fixtures import (embedded_subset, packed, span,  # noqa: E402
                                      to_unicode_cmap)
from make_document_fixtures import write_classic  # noqa: E402
from make_tall_glyph_fixtures import (BRACE, BRACE_LINES, SIGN, TALL_SIGN_LINES,  # noqa: E402
                                      chromium_print)

OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 180
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NASKH = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"
BULLET = "\u25cf"

CHROMIUM_LINES = [
    "Small capitals spell quiet words",
    "Big small big again",
    "The meeting of the United Nations was held in New York last week.",
    "Quiet Words And Loud Ones",
]
CHROMIUM_HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
@font-face { font-family: "Web Serif"; src: url("file://%s"); }
@page { size: A4; margin: 2cm; }
body { font-family: "Web Serif"; font-size: 12pt; }
.sc { font-variant: small-caps; }
.small { font-size: 8pt; }
</style></head><body>
<p class="sc">%s</p>
<p>Big <span class="small">small</span> big again</p>
<p>The meeting of the <span class="sc">United Nations</span> was held in <span class="sc">New
York</span> last week.</p>
<p class="sc">%s</p>
</body></html>
"""

ITEMS = [
    "Bold Text: Used for emphasis and headings.",
    "Italic Text: Used for titles and foreign words.",
    "Underlined Text: Used for links.",
    "Plain Text: Used for everything else.",
]
ARABIC_ITEMS = [
    "نص عريض: يستخدم للتأكيد والعناوين.",
    "نص مائل: يستخدم لعناوين الكتب.",
    "نص مسطر: يستخدم للروابط.",
    "نص عادي: يستخدم لكل شيء آخر.",
]
TEXT_SIZE = 12
BULLET_SIZE = 11
LEADING = 14.4
BULLET_GAP = 11  # from the bullet's far edge to its item


def chromium_pdf(path):
    scratch = tempfile.mkdtemp()
    try:
        page = os.path.join(scratch, "sizes.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(CHROMIUM_HTML % (SERIF, CHROMIUM_LINES[0], CHROMIUM_LINES[3]))
        chromium_print(page, path, scratch, TIMEOUT)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def fonts_pdf(path):
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont("ListSerif", SERIF))
    pdfmetrics.registerFont(TTFont("ListSans", SANS))
    c = canvas.Canvas(path, pagesize=(420, 300), invariant=1)
    y = 250
    for item in ITEMS:
        c.setFont("ListSans", BULLET_SIZE)
        c.drawString(40, y, BULLET)
        x = 40 + pdfmetrics.stringWidth(BULLET, "ListSans", BULLET_SIZE) + BULLET_GAP
        c.setFont("ListSerif", TEXT_SIZE)
        c.drawString(x, y, item)
        y -= LEADING
    c.showPage()
    c.save()


def type0(first, name, descriptor, widths, to_unicode, program):
    """The objects of a CID font of two-byte codes (glyph ids), numbered from `first`."""
    w = b" ".join(b"%d [%d]" % (g, widths[g]) for g in sorted(widths))
    return {
        first: b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H"
               b" /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (name, first + 1, first + 3),
        first + 1: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry"
                   b" (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %d 0 R"
                   b" /CIDToGIDMap /Identity /DW 1000 /W [%s] >>" % (name, first + 2, w),
        first + 2: b"<< /Type /FontDescriptor /FontName /%s /Flags 4 %s /ItalicAngle 0"
                   b" /StemV 80 /FontFile2 %d 0 R >>" % (name, descriptor, first + 4),
        first + 3: packed(to_unicode_cmap(to_unicode)),
        first + 4: packed(program, b"/Length1 %d " % len(program)),
    }


# Letters that join only the letter before them, and those that join neither neighbour.
RIGHT_JOINING = set("اأإآدذرزوؤة")
NON_JOINING = set("ء")


def shaped_line(font, text):
    """The glyph ids of a line of Arabic letters, spaces and punctuation in the order of the
    page (from the left), each letter in its joining form, with the character each stands for."""
    import unicodedata
    cmap = font.getBestCmap()

    def joins(ch):
        return unicodedata.name(ch, "").startswith("ARABIC LETTER") and ch not in NON_JOINING

    glyphs = []
    for i, ch in enumerate(text):
        before = i > 0 and joins(text[i - 1]) and text[i - 1] not in RIGHT_JOINING
        after = i + 1 < len(text) and joins(text[i + 1])
        form = ch
        if joins(ch):
            if ch in RIGHT_JOINING:
                after = False
            suffix = {(True, True): " MEDIAL FORM", (True, False): " FINAL FORM",
                      (False, True): " INITIAL FORM", (False, False): " ISOLATED FORM"}
            form = unicodedata.lookup(unicodedata.name(ch) + suffix[(before, after)])
        glyphs.append((font.getGlyphID(cmap[ord(form)]), ch))
    return glyphs[::-1]


def spans_pdfs(spans_path, plain_path):
    from fontTools.ttLib import TTFont
    naskh_font = TTFont(NASKH)
    shaped = [shaped_line(naskh_font, item) for item in ARABIC_ITEMS]
    letters = dict(g for glyphs in shaped for g in glyphs)  # glyph id -> its character
    naskh, naskh_widths = embedded_subset(NASKH, set(letters))
    sans = TTFont(SANS)
    bullet_gid = sans.getGlyphID(sans.getBestCmap()[ord(BULLET)])
    bullet_program, bullet_widths = embedded_subset(SANS, {bullet_gid})
    space_gid = next(g for g, text in letters.items() if text == " ")
    bullet_width = bullet_widths[bullet_gid] * BULLET_SIZE / 1000
    right = 380

    def page(spans):
        lines = []
        for number, (item, glyphs) in enumerate(zip(ARABIC_ITEMS, shaped)):
            y = 250 - LEADING * number
            x_bullet = right - bullet_width
            natural = sum(naskh_widths[g[0]] for g in glyphs) * TEXT_SIZE / 1000
            x_text = x_bullet - BULLET_GAP - natural
            bullet = b"<%04X> Tj" % bullet_gid
            ops = [b"BT /F2 %d Tf 1 0 0 1 %.3f %.3f Tm" % (BULLET_SIZE, x_bullet, y)]
            if spans and number % 2 == 0:
                ops.append(span(BULLET + "\u200b", bullet))
            else:
                ops.append(bullet)
            if spans and number % 2 == 1:
                # A space of the text's font, in a span of a zero-width space alone, over the gap.
                ops.append(b"/F1 %d Tf 1 0 0 1 %.3f %.3f Tm" % (TEXT_SIZE, x_bullet - BULLET_GAP, y))
                ops.append(span("\u200b", b"<%04X> Tj" % space_gid))
            ops.append(b"ET")
            body = [b"BT /F1 %d Tf 1 0 0 1 %.3f %.3f Tm" % (TEXT_SIZE, x_text, y)]
            for gid, text in glyphs:
                code = b"<%04X> Tj" % gid
                body.append(span(text, code) if spans and text != " " else code)
            body.append(b"ET")
            if spans:
                body = [b"/ReversedChars BMC"] + body + [b"EMC"]
            lines.append(b" ".join(ops + body))
        return packed(b"\n".join(lines) + b"\n")

    for name, spans in ((spans_path, True), (plain_path, False)):
        objects = {
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 300] /Resources 4 0 R"
               b" /Contents 5 0 R >>",
            4: b"<< /Font << /F1 10 0 R /F2 20 0 R >> >>",
            5: page(spans),
        }
        objects.update(type0(10, b"EDITOR+NotoNaskhArabic", b"/FontBBox [-800 -700 1800 1400]"
                             b" /Ascent 1100 /Descent -600 /CapHeight 700",
                             naskh_widths, letters, naskh))
        objects.update(type0(20, b"EDITOR+DejaVuSans", b"/FontBBox [-1021 -463 1793 1232]"
                             b" /Ascent 928 /Descent -236 /CapHeight 729",
                             bullet_widths, {bullet_gid: BULLET}, bullet_program))
        with open(name, "wb") as f:
            f.write(write_classic(objects))


def main():
    os.makedirs(OUT, exist_ok=True)
    chromium_pdf(os.path.join(OUT, "mixed_sizes_chromium.pdf"))
    fonts_pdf(os.path.join(OUT, "bullets_fonts.pdf"))
    spans_pdfs(os.path.join(OUT, "bullets_spans.pdf"), os.path.join(OUT, "bullets_rtl.pdf"))
    with open(os.path.join(OUT, "mixed_sizes.txt"), "w", encoding="utf-8") as f:
        f.write("# mixed_sizes_chromium\n")
        f.write("".join(line + "\n" for line in CHROMIUM_LINES))
        f.write("# bullets_fonts\n")
        f.write("".join("%s %s\n" % (BULLET, item) for item in ITEMS))
        for name in ("bullets_spans", "bullets_rtl"):
            f.write("# %s\n" % name)
            f.write("".join("%s %s\n" % (BULLET, item) for item in ARABIC_ITEMS))
        f.write("# brace_lines\n%s\n" % BRACE)
        f.write("".join(line + "\n" for line in BRACE_LINES))
        f.write("# tall_sign_thai\n%s\n" % SIGN)
        f.write("".join(line + "\n" for line in TALL_SIGN_LINES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
