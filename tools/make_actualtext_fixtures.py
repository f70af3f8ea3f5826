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
  4. an empty ActualText over glyphs (they read as they are);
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

The next two are written here by hand after pages of real files whose spans hold little or
nothing; neither MuPDF nor the page images read ActualText, so each page reads as its glyphs do:

actualtext_editor.pdf: as a web-based PDF editor writes Arabic: a justified paragraph of five
lines in Noto Naskh Arabic (shaped by HarfBuzz, embedded as a TrueType CID subset whose ToUnicode
map gives each glyph its letters), each line in "/ReversedChars BMC ... EMC", its glyphs painted
from left to right. The glyphs sit in spans "/Span <</ActualText <>>> BDC ... EMC" with an empty
text (whole words, or a glyph each) or with the one letter of their glyph; some words and spaces
stand outside any span.

actualtext_hyphens.pdf: a German paragraph in Helvetica whose word "Mitarbeiterinnen" has a
space glyph at each hyphenation point inside "/Span<</ActualText<feff00ad>>> BDC ( )Tj EMC", its
next letters drawn over that space: one span at the start of a "T*" line with leading 0, one just
before a "Td". Below, two bullets, one inside a span whose text adds a zero-width space (U+200B),
one followed by a space glyph whose span holds only that character.

actualtext_gnumeric.pdf: a sheet of one cell, "The official firefly flew off the fjord to find
affluent waffles", exported by Gnumeric (ssconvert, cairo) with the sheet's name above and the
page number below: each ligature glyph stands in an ActualText span, in a second subset font,
after a small TJ offset.

Each .txt beside a fixture holds its lines as the text targets read them.

Needs python3-gi with gir1.2-pango-1.0, gir1.2-harfbuzz-0.0 and python3-gi-cairo, python3-fonttools,
python3-reportlab, fonts-noto-core and gnumeric.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import cairo  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from font_fixture_parts import embedded_subset, packed, to_unicode_cmap, utf16  # noqa: E402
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
    "4 hidden",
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


NASKH = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"
# The paragraph of the editor's page ("This document shows how ... ").
EDITOR_TEXT = (
    "يوضح هذا المستند كيفية إنشاء ملفات بصيغة المستندات المحمولة باللغة العربية من خلال محرر"
    " على الويب، حيث تظهر النصوص مضبوطة على جانبي السطر. ويتيح المحرر للمستخدم إضافة الصور"
    " والجداول والتوقيعات وتعديل الخطوط والألوان بسهولة، ثم حفظ الملف ومشاركته مع الآخرين."
    " وتعد هذه الطريقة أكثر من مجرد وسيلة لكتابة النصوص، فهي تساعد المؤسسات على تنظيم الوثائق"
    " وأرشفتها والبحث فيها بسرعة. كما يمكن تحويل الملف إلى صيغ أخرى مثل مستندات النصوص وجداول"
    " البيانات دون أن تفقد الحروف ترتيبها الصحيح أو مواضعها في الصفحة.")
EDITOR_SIZE = 13
EDITOR_PAGE = (560, 300)
EDITOR_MEASURE = 480  # the width of a justified line


def harfbuzz_font(path):
    gi.require_version("HarfBuzz", "0.0")
    from gi.repository import GLib, HarfBuzz
    with open(path, "rb") as f:
        blob = HarfBuzz.glib_blob_create(GLib.Bytes.new(f.read()))
    face = HarfBuzz.face_create(blob, 0)
    return HarfBuzz, HarfBuzz.font_create(face), HarfBuzz.face_get_upem(face)


def shape_line(hb, font, text):
    """The glyphs of a right-to-left line in the order of the page, from the left: (glyph id,
    advance in font units, index of the first character of its cluster)."""
    data = text.encode("utf-8")
    starts = {}
    at = 0
    for i, ch in enumerate(text):
        starts[at] = i
        at += len(ch.encode("utf-8"))
    buf = hb.buffer_create()
    hb.buffer_add_utf8(buf, data, 0, -1)
    hb.buffer_guess_segment_properties(buf)
    hb.shape(font, buf, [])
    out = []
    for info, pos in zip(hb.buffer_get_glyph_infos(buf), hb.buffer_get_glyph_positions(buf)):
        assert pos.x_offset == 0 and pos.y_offset == 0, "a glyph off its place"
        out.append((info.codepoint, pos.x_advance, starts[info.cluster]))
    return out


def break_lines(hb, font, upem, words):
    """Words into lines no wider than the measure, greedily."""
    lines, line = [], []
    for word in words:
        trial = " ".join(line + [word])
        width = sum(g[1] for g in shape_line(hb, font, trial)) * EDITOR_SIZE / upem
        if line and width > EDITOR_MEASURE:
            lines.append(" ".join(line))
            line = [word]
        else:
            line.append(word)
    lines.append(" ".join(line))
    return lines


def span(text, body):
    """Marked content with ActualText `text` around the operators `body`."""
    value = b"<>" if not text else utf16(text)
    return b"/Span <</ActualText %s>> BDC %s EMC " % (value, body)


# How the glyphs of each word of the paragraph are wrapped, by the word's place (in the
# text's order), in turn: "whole" one empty span around the word, "letters" a span with its
# letter around each glyph, "empty" an empty span around each glyph, "mixed" spans with their
# letter around every other glyph, "plain" no span. The two first words are wrapped whole.
EDITOR_WRAPS = ["letters", "empty", "mixed", "whole", "plain", "letters", "empty"]


def editor_wrap(word):
    return "whole" if word < 2 else EDITOR_WRAPS[word % len(EDITOR_WRAPS)]


def editor_pdf(path):
    hb, font, upem = harfbuzz_font(NASKH)
    words = EDITOR_TEXT.split(" ")
    lines = break_lines(hb, font, upem, words)
    shaped = [shape_line(hb, font, line) for line in lines]
    letters = {}  # glyph id -> the characters of its cluster
    for line, glyphs in zip(lines, shaped):
        starts = sorted({g[2] for g in glyphs}) + [len(line)]
        for gid, _, start in glyphs:
            text = line[start:starts[starts.index(start) + 1]]
            assert letters.setdefault(gid, text) == text, "one glyph for two texts"
    program, widths = embedded_subset(NASKH, set(letters))
    scale = EDITOR_SIZE / 1000

    content = []
    first_word = 0
    for number, (line, glyphs) in enumerate(zip(lines, shaped)):
        # Each character's word (in the text's order); spaces belong to no word.
        word_of, w = [], first_word
        for ch in line:
            word_of.append(None if ch == " " else w)
            w += 1 if ch == " " else 0
        first_word = w + 1
        natural = sum(widths[g[0]] for g in glyphs) * scale
        spaces = line.count(" ")
        last = number == len(lines) - 1
        # Justified, but for the last line, which stands at the right margin.
        extra = 0 if last else (EDITOR_MEASURE - natural) / spaces
        x = 40 + (EDITOR_MEASURE - natural if last else 0)
        y = EDITOR_PAGE[1] - 50 - 30 * number
        ops = [b"/ReversedChars BMC BT /F1 %d Tf 1 0 0 1 %.3f %d Tm" % (EDITOR_SIZE, x, y)]
        # Runs of glyphs of one word (or one space), from the left.
        runs = []
        for gid, advance, start in glyphs:
            key = word_of[start]
            if runs and runs[-1][0] == key and key is not None:
                runs[-1][1].append((gid, start))
            else:
                runs.append((key, [(gid, start)]))
        for key, run in runs:
            if key is None:
                # A space, stretched to justify the line; every other one in an empty span.
                body = b"[<%04X> %.1f] TJ" % (run[0][0], -extra * 1000 / EDITOR_SIZE)
                ops.append(span("", body) if len(runs) % 2 else body)
                continue
            wrap = editor_wrap(key)
            codes = [b"<%04X> Tj" % gid for gid, _ in run]
            if wrap == "whole":
                ops.append(span("", b" ".join(codes)))
            elif wrap == "plain":
                ops.append(b" ".join(codes))
            else:
                for i, (gid, _) in enumerate(run):
                    text = letters[gid] if len(letters[gid]) == 1 else ""
                    if wrap == "empty" or (wrap == "mixed" and i % 2):
                        text = ""
                    if wrap == "mixed" and i % 4 == 2:
                        ops.append(codes[i])
                    else:
                        ops.append(span(text, codes[i]))
        ops.append(b"ET EMC")
        content.append(b" ".join(ops))

    w = b" ".join(b"%d [%d]" % (g, widths[g]) for g in sorted(widths))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R"
           b" >> >> /Contents 8 0 R >>" % EDITOR_PAGE,
        4: b"<< /Type /Font /Subtype /Type0 /BaseFont /EDITOR+NotoNaskhArabic /Encoding /Identity-H"
           b" /DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
        5: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /EDITOR+NotoNaskhArabic /CIDSystemInfo"
           b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R"
           b" /CIDToGIDMap /Identity /DW 1000 /W [" + w + b"] >>",
        6: b"<< /Type /FontDescriptor /FontName /EDITOR+NotoNaskhArabic /Flags 4"
           b" /FontBBox [-800 -700 1800 1400] /ItalicAngle 0 /Ascent 1100 /Descent -600"
           b" /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>",
        7: packed(to_unicode_cmap(letters)),
        8: packed(b"\n".join(content) + b"\n"),
        9: packed(program, b"/Length1 %d " % len(program)),
    }
    with open(path, "wb") as f:
        f.write(write_classic(objects))
    return lines


# The German page: (text, where each hyphenation point stands), the words drawn in one piece
# but for "Mitarbeiterinnen".
HYPHEN_SIZE = 12
HYPHEN_LINES = [
    "Wir danken allen Mitarbeiterinnen und Mitarbeitern",
    "f\u00fcr ihre Arbeit im vergangenen Jahr.",
    "\u2022 Erste Aufgabe",
    "\u2022 Zweite Aufgabe",
]


def helvetica_width(text):
    from reportlab.pdfbase import pdfmetrics
    return pdfmetrics.stringWidth(text, "Helvetica", HYPHEN_SIZE)


def win_ansi(text):
    """A literal string of WinAnsiEncoding."""
    data = text.encode("cp1252")
    return b"(" + data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def hyphens_pdf(path):
    shy = span("\u00ad", b"( ) Tj")
    before = "Wir danken allen "
    ops = [
        b"BT /F1 %d Tf 0 TL 1 0 0 1 72 700 Tm" % HYPHEN_SIZE,
        win_ansi(before) + b" Tj",
        # "Mit" from its own line start, then a line start at the hyphenation point.
        b"%.3f 0 Td (Mit) Tj" % helvetica_width(before),
        b"%.3f 0 Td T*" % helvetica_width("Mit"),
        # At the start of a T* line (leading 0); the next piece is drawn over its space glyph.
        shy,
        b"T* (arbei) Tj",
        # Just before a Td that goes back to the hyphenation point.
        shy,
        b"%.3f 0 Td (terinnen und Mitarbeitern) Tj" % helvetica_width("arbei"),
        b"ET",
        b"BT /F1 %d Tf 1 0 0 1 72 684 Tm %s Tj ET" % (HYPHEN_SIZE, win_ansi(HYPHEN_LINES[1])),
        # A bullet whose span adds a zero-width space.
        b"BT /F1 %d Tf 1 0 0 1 72 660 Tm %s" % (HYPHEN_SIZE, span("\u2022\u200b", win_ansi("\u2022") +
                                                                 b" Tj")),
        b"( Erste Aufgabe) Tj ET",
        # A bullet, then a space glyph whose span holds a zero-width space alone.
        b"BT /F1 %d Tf 1 0 0 1 72 644 Tm %s Tj %s" % (HYPHEN_SIZE, win_ansi("\u2022"),
                                                     span("\u200b", b"( ) Tj")),
        b"(Zweite Aufgabe) Tj ET",
    ]
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R"
           b" >> >> /Contents 5 0 R >>",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        5: stream(b"\n".join(ops) + b"\n"),
    }
    with open(path, "wb") as f:
        f.write(write_classic(objects))


GNUMERIC_TEXT = "The official firefly flew off the fjord to find affluent waffles"


def gnumeric_pdf(path):
    """One cell exported by Gnumeric; the sheet's name prints in the page's header."""
    scratch = tempfile.mkdtemp()
    try:
        sheet = os.path.join(scratch, "ligatures.csv")
        with open(sheet, "w", encoding="utf-8") as f:
            f.write(GNUMERIC_TEXT + "\n")
        env = dict(os.environ, SOURCE_DATE_EPOCH="0")
        subprocess.run(["ssconvert", sheet, path], env=env, check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A fixed date of the same length: the same bytes every run.
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(re.sub(rb"/CreationDate \(D:\d{14}Z\)", b"/CreationDate (D:20240101000000Z)",
                           data))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def write_lines(name, lines):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write("".join(text + "\n" for text in lines))


def main():
    os.makedirs(OUT, exist_ok=True)
    cairo_pdf(os.path.join(OUT, "actualtext_cairo.pdf"))
    write_lines("actualtext_cairo.txt", [text for _, text in CAIRO_LINES])
    edges_pdf(os.path.join(OUT, "actualtext_edges.pdf"))
    write_lines("actualtext_edges.txt", EDGE_LINES)
    write_lines("actualtext_editor.txt", editor_pdf(os.path.join(OUT, "actualtext_editor.pdf")))
    hyphens_pdf(os.path.join(OUT, "actualtext_hyphens.pdf"))
    write_lines("actualtext_hyphens.txt", HYPHEN_LINES)
    gnumeric_pdf(os.path.join(OUT, "actualtext_gnumeric.pdf"))
    write_lines("actualtext_gnumeric.txt", ["ligatures.csv", GNUMERIC_TEXT, "Page 1"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
