#!/usr/bin/env python3
"""Writes the seed documents of the fonts fuzz target into fuzz/corpus/fonts/.

One small document per kind of font: base-14 and alias names, Differences with numeric and
hexadecimal glyph names, a ToUnicode CMap, an embedded compact font program, an embedded
TrueType program with a symbol cmap, a Type 3 font, Type 0 fonts with W, W2, DW2 and a
CIDToGIDMap, Type 0 fonts whose encoding CMap is embedded (one-byte and UTF-8 codes, with
ToUnicode CMaps of those lengths) or whose Unicode values come from the embedded TrueType or
compact program, and a resource dictionary holding several fonts.
"""
import os
import struct

from make_document_fixtures import write_classic

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fuzz", "corpus", "fonts")
FIXTURES = os.path.join(HERE, "..", "tests", "data", "fonts")


def stream(data, entries=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def document(objects):
    """A file with a classic cross-reference table; objects maps numbers to bodies."""
    objects = dict(objects)
    objects.setdefault(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    objects.setdefault(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    objects.setdefault(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
                          b" /Resources << /Font 9 0 R >> >>")
    return write_classic(objects, header=b"%PDF-1.4\n")


def table_dir(tables):
    """A TrueType file of (tag, data) tables in the given order, checksums left 0."""
    out = struct.pack(">IHHHH", 0x00010000, len(tables), 0, 0, 0)
    body = b""
    offset = 12 + 16 * len(tables)
    for tag, data in tables:
        out += tag + struct.pack(">III", 0, offset, len(data))
        data += b"\0" * (-len(data) % 4)
        body += data
        offset += len(data)
    return out + body


def truetype_with_symbol_cmap():
    """Required tables of a 4-glyph TrueType font and a (3,0) cmap for 0xF041..0xF043."""

    glyphs = 4
    head = (struct.pack(">IIII", 0x00010000, 0, 0, 0x5F0F3CF5) + struct.pack(">HH", 0, 1000)
            + b"\0" * 16 + struct.pack(">hhhhHHhhh", -10, -20, 500, 700, 0, 8, 2, 0, 0))
    hhea = struct.pack(">I", 0x00010000) + b"\0" * 30 + struct.pack(">H", glyphs)
    loca = b"\0\0" * (glyphs + 1)
    maxp = struct.pack(">IH", 0x00005000, glyphs)
    hmtx = struct.pack(">Hh", 500, 0) * glyphs
    segs = [(0xF041, 0xF043, (1 - 0xF041) & 0xFFFF), (0xFFFF, 0xFFFF, 1)]
    ends = b"".join(struct.pack(">H", s[1]) for s in segs)
    starts = b"".join(struct.pack(">H", s[0]) for s in segs)
    deltas = b"".join(struct.pack(">H", s[2]) for s in segs)
    ranges = b"\0\0" * len(segs)
    body = struct.pack(">HHHH", 2 * len(segs), 0, 0, 0) + ends + b"\0\0" + starts + deltas + ranges
    sub = struct.pack(">HHH", 4, len(body) + 6, 0) + body
    cmap = struct.pack(">HHHHI", 0, 1, 3, 0, 12) + sub
    return table_dir([(b"head", head), (b"hhea", hhea), (b"loca", loca), (b"maxp", maxp),
                      (b"glyf", b""), (b"hmtx", hmtx), (b"cmap", cmap)])


TOUNICODE = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
             b"1 begincodespacerange <00> <FF> endcodespacerange\n"
             b"2 beginbfrange <41> <43> <0061> <44> <45> [<00660069> <0031>] endbfrange\n"
             b"1 beginbfchar <46> <0066006C> endbfchar\nendcmap end end\n")
CID_TOUNICODE = (b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 b"1 beginbfrange <0001> <000B> <0041> endbfrange\n")


UTF8_CODESPACE = (b"4 begincodespacerange <00> <7f> <c280> <dfbf> <e0a080> <efbfbf>"
                  b" <f0908080> <f48fbfbf> endcodespacerange\n")


def seeds():
    with open(os.path.join(FIXTURES, "nimbus-subset.cff"), "rb") as f:
        cff = f.read()
    with open(os.path.join(FIXTURES, "dejavu-subset.ttf"), "rb") as f:
        dejavu = f.read()
    with open(os.path.join(FIXTURES, "nimbussans-header.pfa"), "rb") as f:
        pfa = f.read()
    font = b"<< /Type /Font "
    return {
        "base14.pdf": {
            9: b"<< /F1 10 0 R /F2 11 0 R /F3 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >>",
            10: font + b"/Subtype /Type1 /BaseFont /Helvetica >>",
            11: font + b"/Subtype /TrueType /BaseFont /Arial,Bold /FirstChar 32 /LastChar 34"
                       b" /Widths [250 300 350] /Encoding /WinAnsiEncoding >>",
        },
        "differences.pdf": {
            9: b"<< /F1 10 0 R /F2 11 0 R >>",
            10: font + b"/Subtype /Type1 /BaseFont /NumFont /Encoding << /BaseEncoding"
                       b" /MacRomanEncoding /Differences [65 /g65 /g66 /c67 300 /x] >> >>",
            11: font + b"/Subtype /Type1 /BaseFont /HexRemapFont /Encoding << /Differences"
                       b" [10 /G0A 101 /g65 /1f /ab12] >> /FontDescriptor 12 0 R >>",
            12: b"<< /Type /FontDescriptor /Flags 262210 /Ascent 800 /Descent 200"
                b" /MissingWidth 300 /FontBBox [0 -200 1000 800] >>",
        },
        "tounicode.pdf": {
            9: b"<< /F1 10 0 R >>",
            10: font + b"/Subtype /Type1 /BaseFont /Custom /ToUnicode 11 0 R >>",
            11: stream(TOUNICODE),
        },
        "type1c.pdf": {
            9: b"<< /F1 10 0 R >>",
            10: font + b"/Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 65"
                       b" /LastChar 65 /Widths [667] /FontDescriptor 11 0 R >>",
            11: b"<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32"
                b" /FontFile3 12 0 R >>",
            12: stream(cff, b"/Subtype /Type1C"),
        },
        "type1.pdf": {
            9: b"<< /F1 10 0 R /F2 13 0 R >>",
            10: font + b"/Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 11 0 R >>",
            11: b"<< /Type /FontDescriptor /Flags 32 /FontFile 12 0 R >>",
            12: stream(pfa),
            13: font + b"/Subtype /Type1 /BaseFont /External >>",
        },
        "truetype.pdf": {
            9: b"<< /F1 10 0 R >>",
            10: font + b"/Subtype /TrueType /BaseFont /SymbolicTT /FirstChar 65 /LastChar 67"
                       b" /Widths [600 600 600] /FontDescriptor 11 0 R >>",
            11: b"<< /Type /FontDescriptor /FontName /SymbolicTT /Flags 4 /FontFile2 12 0 R >>",
            12: stream(truetype_with_symbol_cmap()),
        },
        "type3.pdf": {
            9: b"<< /F1 10 0 R >>",
            10: font + b"/Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.01 0 0 0.01 0 0]"
                       b" /CharProcs << /a 11 0 R /b 12 0 R >> /Encoding << /Type /Encoding"
                       b" /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98"
                       b" /Widths [500 250] /Resources << /ProcSet [/PDF] >> >>",
            11: stream(b"500 0 d0 0 0 500 500 re f"),
            12: stream(b"250 0 d0"),
        },
        "type0.pdf": {
            9: b"<< /F1 10 0 R /F2 14 0 R /F3 15 0 R >>",
            10: font + b"/Subtype /Type0 /BaseFont /CIDTest /Encoding /Identity-H"
                       b" /DescendantFonts [11 0 R] /ToUnicode 13 0 R >>",
            11: font + b"/Subtype /CIDFontType2 /BaseFont /CIDTest /CIDSystemInfo << /Registry"
                       b" (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R"
                       b" /DW 1000 /W [1 3 500 10 [600 700]] /W2 [10 20 -900 400 800"
                       b" 30 [-500 1 2]] /DW2 [880 -1000] /CIDToGIDMap 16 0 R >>",
            12: b"<< /Type /FontDescriptor /FontName /CIDTest /Flags 4 >>",
            13: stream(CID_TOUNICODE),
            14: font + b"/Subtype /Type0 /BaseFont /RemapJ /Encoding /Fuzz-V"
                       b" /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo"
                       b" << /Registry (Adobe) /Ordering (Japan1) >> >>] >>",
            15: font + b"/Subtype /Type0 /Encoding /Identity-V /DescendantFonts [17 0 R] >>",
            16: stream(b"\x00\x01\x00\x02\x00\x03\x07"),
            17: font + b"/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe)"
                       b" /Ordering (UCS) >> /FontDescriptor << /FontFile2 16 0 R >> >>",
        },
        "type0-embedded.pdf": {
            9: b"<< /F1 10 0 R /F2 13 0 R >>",
            10: font + b"/Subtype /Type0 /Encoding 11 0 R /DescendantFonts [16 0 R]"
                       b" /ToUnicode 12 0 R >>",
            11: stream(b"1 begincodespacerange <00> <5c> endcodespacerange\n"
                       b"1 begincidrange <00> <5c> 0 endcidrange\n"),
            12: stream(b"1 beginbfrange <01> <04> <0020> endbfrange\n"),
            13: font + b"/Subtype /Type0 /Encoding 14 0 R /DescendantFonts [16 0 R]"
                       b" /ToUnicode 15 0 R >>",
            14: stream(UTF8_CODESPACE + b"2 begincidrange <41> <5a> 1 <c380> <c3bf> 100"
                       b" endcidrange\n1 begincidchar <f09f9880> 300 endcidchar\n"),
            15: stream(UTF8_CODESPACE + b"1 beginbfrange <c380> <c3bf> <00c0> endbfrange\n"
                       b"1 beginbfchar <f09f9880> <d83dde00> endbfchar\n"),
            16: font + b"/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe)"
                       b" /Ordering (Identity) /Supplement 0 >> /DW 600 >>",
        },
        "type0-programs.pdf": {
            9: b"<< /F1 10 0 R /F2 13 0 R >>",
            10: font + b"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R] >>",
            11: font + b"/Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe)"
                       b" /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R"
                       b" /CIDToGIDMap 17 0 R >>",
            12: b"<< /Type /FontDescriptor /FontName /DejaVu /Flags 4 /FontFile2 16 0 R >>",
            13: font + b"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [14 0 R] >>",
            14: font + b"/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe)"
                       b" /Ordering (Identity) /Supplement 0 >> /FontDescriptor 15 0 R >>",
            15: b"<< /Type /FontDescriptor /FontName /Nimbus /Flags 4 /FontFile3 18 0 R >>",
            16: stream(dejavu),
            17: stream(b"\x00\x00\x00\x07\x00\x0a\x00\x16"),
            18: stream(cff, b"/Subtype /CIDFontType0C"),
        },
    }


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, objects in seeds().items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(document(objects))


if __name__ == "__main__":
    main()
