#!/usr/bin/env python3
"""Writes the seed documents of the textdevice fuzz target into fuzz/corpus/textdevice/.

Small one-page documents for the text pass: two lines of Helvetica with a word in a composite
font of two-byte codes; a form with fonts of its own drawn inside a text object; text turned a
quarter turn, upside down and run backwards by the text matrix; a Type 3 font; Hebrew letters
through a ToUnicode map; Hebrew points with no advance drawn over letters before and after
them; tiny characters, spacing and rise; and marked-content spans with ActualText (inline,
named from the page's and a form's Properties, nested, empty, without glyphs, across text
objects, over a Type 3 glyph whose procedure leaves its own span open, and left open), with a
glyph mapped to U+FFFD outside them; marks over letters of an embedded TrueType program (the
DejaVu subset of the font tests), whose glyphs' boxes place them.
"""
import os

from make_document_fixtures import write_classic

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fuzz", "corpus", "textdevice")
DEJAVU = os.path.join(HERE, "..", "tests", "data", "fonts", "dejavu-subset.ttf")


def stream(data, entries=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def page(content, resources, extra=None):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources +
           b" /Contents 4 0 R >>",
        4: stream(content),
    }
    objects.update(extra or {})
    return write_classic(objects, header=b"%PDF-1.4\n")


HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
COURIER = b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"
XY_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           b"/CMapName /XY def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
           b"2 beginbfchar <0001> <0078> <0002> <0079> endbfchar\n"
           b"endcmap CMapName currentdict /CMap defineresource pop end end")
HEBREW_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               b"/CMapName /HE def 1 begincodespacerange <00> <FF> endcodespacerange\n"
               b"1 beginbfrange <61> <65> <05D0> endbfrange\n"
               b"endcmap CMapName currentdict /CMap defineresource pop end end")

POINTED_CMAP = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                b"/CMapName /PT def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                b"2 beginbfrange <61> <65> <05D0> <66> <68> [<05B0> <05B8> <05BC>] endbfrange\n"
                b"endcmap CMapName currentdict /CMap defineresource pop end end")

SEEDS = {
    "lines_and_two_byte_word": page(
        b"BT /F1 12 Tf 72 692 Td (Alpha beta alpha) Tj ET BT /F1 12 Tf 72 662 Td (ALPHA gamma) Tj"
        b" ET BT /F2 12 Tf 72 632 Td <00010002> Tj ET",
        b"<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
        {5: HELVETICA,
         6: b"<< /Type /Font /Subtype /Type0 /BaseFont /TwoByte /Encoding /Identity-H"
            b" /DescendantFonts [7 0 R] /ToUnicode 8 0 R >>",
         7: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TwoByte /CIDSystemInfo"
            b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000"
            b" /W [1 [500 500]] >>",
         8: stream(XY_CMAP)}),
    "form_with_own_fonts": page(
        b"BT /F1 12 Tf 72 700 Td (before) Tj q /Fm1 Do Q 0 -50 Td (after) Tj ET",
        b"<< /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >>",
        {5: HELVETICA,
         6: stream(b"BT /F2 10 Tf 100 500 Td (form) Tj ET",
                   b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
                   b" /Resources << /Font << /F2 7 0 R >> >>"),
         7: COURIER}),
    "rotations": page(
        b"BT /F1 10 Tf 0 1 -1 0 300 100 Tm (turned clockwise) Tj 0 -1 1 0 400 700 Tm"
        b" (turned back) Tj -1 0 0 -1 500 300 Tm (upside down) Tj -1 0 0 1 300 500 Tm"
        b" (backwards) Tj 1 0 0 1 72 72 Tm (upright) Tj ET",
        b"<< /Font << /F1 5 0 R >> >>", {5: HELVETICA}),
    "type3": page(
        b"BT /T3 24 Tf 72 600 Td (abm) Tj ET",
        b"<< /Font << /T3 5 0 R >> >>",
        {5: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750]"
            b" /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 109"
            b" /Widths [600 600 0 0 0 0 0 0 0 0 0 0 720] /Encoding << /Differences [97 /a /b"
            b" 109 /m] >> /CharProcs << /a 6 0 R /b 6 0 R /m 6 0 R >> >>",
         6: stream(b"600 0 0 0 750 750 d1 0 0 600 750 re f")}),
    "hebrew_and_latin": page(
        b"BT /F1 12 Tf 72 700 Td (abc de) Tj /F2 12 Tf ( xyz) Tj ET",
        b"<< /Font << /F1 5 0 R /F2 6 0 R >> >>",
        {5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /ToUnicode 7 0 R >>",
         6: HELVETICA,
         7: stream(HEBREW_CMAP)}),
    "pointed_letters": page(
        b"BT /F1 12 Tf 72 700 Td [(a) 250 (f) 250 (b) (gh) -500 (c)] TJ ( d) Tj"
        b" [(e) -200 (h) 400 (g)] TJ ET",
        b"<< /Font << /F1 5 0 R >> >>",
        {5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 97 /LastChar 104"
            b" /Widths [500 500 500 500 500 0 0 0] /ToUnicode 6 0 R >>",
         6: stream(POINTED_CMAP)}),
    "spacing_rise_tiny": page(
        b"BT /F1 10 Tf 72 700 Td 2 Tc 4 Tw 80 Tz (spaced out words) Tj 0 Tc 0 Tw 100 Tz"
        b" 5 Ts (up) Tj 0 Ts /F1 2 Tf 72 650 Td (tiny tiny tiny) Tj 3 Tr /F1 12 Tf"
        b" 72 600 Td [(Ker) 120 (ning)] TJ ET",
        b"<< /Font << /F1 5 0 R >> >>", {5: HELVETICA}),
    "actual_text": page(
        b"EMC BT /F1 12 Tf 72 700 Td (The o) Tj /Span << /ActualText (ffi) >> BDC (XY) Tj EMC"
        b" (ce) Tj 0 -20 Td /Span /AT1 BDC (xxx) Tj /Span << /ActualText (in) >> BDC (yy) Tj EMC"
        b" EMC 0 -20 Td /Span << /ActualText <FEFF05E905DC05D505DD0020006100D8> >> BDC (zz) Tj"
        b" ET BT /F1 12 Tf 72 640 Td (z) Tj EMC /Span << /ActualText () >> BDC (gone) Tj EMC"
        b" /Span << /ActualText <EFBBBF636166C3A9> >> BDC EMC /F2 12 Tf (AB) Tj"
        b" /T3 12 Tf /Span << /ActualText (box) >> BDC (a) Tj EMC ET /Fm1 Do"
        b" BT /F1 12 Tf 72 600 Td /Span << /ActualText (open) >> BDC (left) Tj",
        b"<< /Font << /F1 5 0 R /F2 6 0 R /T3 8 0 R >> /XObject << /Fm1 10 0 R >>"
        b" /Properties << /AT1 << /ActualText (named) >> >> >>",
        {5: HELVETICA,
         6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
         7: stream(b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                   b"1 begincodespacerange <00> <FF> endcodespacerange\n"
                   b"2 beginbfchar <41> <FFFD> <42> <0042FFFD> endbfchar\n"
                   b"endcmap CMapName currentdict /CMap defineresource pop end end"),
         8: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750]"
            b" /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 97 /Widths [600]"
            b" /Encoding << /Differences [97 /a] >> /CharProcs << /a 9 0 R >> >>",
         9: stream(b"600 0 d0 /Span << /ActualText (t3) >> BDC 0 0 600 750 re f"),
         10: stream(b"BT /F1 10 Tf 72 500 Td /Span /AT2 BDC (form) Tj EMC EMC"
                    b" /Span /AT2 BDC (open) Tj ET",
                    b"/Type /XObject /Subtype /Form /BBox [0 0 612 792]"
                    b" /Resources << /Font << /F1 5 0 R >>"
                    b" /Properties << /AT2 << /ActualText (in the form) >> >> >>")}),
}


def embedded_marks():
    """Hebrew letters and points in glyphs of an embedded program: "a", "e" and the acute of the
    DejaVu subset (glyphs 10, 12 and 18) as alef, bet and qamats, a point painted before its
    letter, one between two letters and one after the word."""
    with open(DEJAVU, "rb") as f:
        program = f.read()
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            b"3 beginbfchar <000a> <05D0> <000c> <05D1> <0012> <05B8> endbfchar\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end")
    return page(
        b"BT /F1 20 Tf 72 700 Td [<0012> 800 <000a> <0012> 300 <000c> <000a>] TJ"
        b" [<0012> -200 <0012>] TJ 0 1 -1 0 300 400 Tm [<000a> 500 <0012> -500 <000c>] TJ ET",
        b"<< /Font << /F1 5 0 R >> >>",
        {5: b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVu /Encoding /Identity-H"
            b" /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
         6: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVu /CIDSystemInfo"
            b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R"
            b" /W [10 [613] 12 [615] 18 [0]] >>",
         7: stream(cmap),
         8: b"<< /Type /FontDescriptor /FontName /DejaVu /Flags 32 /FontBBox [0 -300 1200 1600]"
            b" /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80"
            b" /FontFile2 9 0 R >>",
         9: stream(program, b"/Length1 %d" % len(program))})


SEEDS["embedded_marks"] = embedded_marks()


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name + ".pdf"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
