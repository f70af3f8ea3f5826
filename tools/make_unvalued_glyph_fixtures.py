#!/usr/bin/python3
"""Makes the fixtures of glyphs drawn without a Unicode value in tests/data/text/, written here by
hand after pages of real files.

unvalued_spaces.pdf: words whose spaces are glyphs without a Unicode value, one line each:
  1. NimbusSans (URW, fonts-urw-base35) embedded as a compact program ("Type1C"), its encoding
     naming code 32 /.notdef;
  2. Helvetica, not embedded, code 32 named /.notdef;
  3. an embedded TrueType program that cannot be read (its bytes are damaged), code 32 named
     /.notdef;
  4. a run of 70 such Helvetica spaces from 52.6 points before "Issue 6901:", which stands at
     284.9 points, and more words after it;
  5. NimbusSans with its "fi" and "ffl" ligatures mapped to U+FFFD by a ToUnicode map: drawn
     letters without a value, inside their words.
unvalued_spaces.txt holds the lines as the text targets read them: the spaces part the words,
the ligatures are left out of theirs.

cid_type1c.pdf: Japanese in a CIDFontType0 font (Noto Sans CJK JP, fonts-noto-cjk, cut down to
the glyphs used) whose compact CID-keyed program (FontFile3) is marked /Type1C instead of
/CIDFontType0C, as some real files mark it. Its ToUnicode map leaves "テ" without a value, and
gives a combining voiced sound mark (U+3099, drawn with no advance over "ス"). The same page goes
to the textdevice and render fuzz seeds. cid_type1c.txt holds the line as the text targets read
it.

Needs python3-fonttools, fonts-urw-base35 and fonts-noto-cjk.
"""
import io
import os
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_document_fixtures import write_classic  # noqa: E402

ROOT = os.path.join(HERE, "..")
OUT = os.path.join(ROOT, "tests", "data", "text")
SEEDS = [os.path.join(ROOT, "fuzz", "corpus", name) for name in ("textdevice", "render")]
NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"

SIZE = 12
# Helvetica's advances per 1000 (its AFM) of the characters drawn in Helvetica.
HELVETICA = {" ": 278, "b": 556, "c": 500, "d": 556, "e": 556, "f": 278, "i": 222, "l": 222,
             "n": 556, "o": 556, "p": 556, "r": 333, "s": 500, "t": 278, "u": 556, "a": 556,
             "I": 278, "6": 556, "9": 556, "0": 556, "1": 556, ":": 278, "h": 556, "m": 833,
             "w": 722, "g": 556, "y": 500, "v": 500, "k": 500}
NIMBUS_LINE = "Words that should have spaces between them."
HELVETICA_LINE = "printed circuit board feasible"
DAMAGED_LINE = "CHART MASTER"
# Line 4: the run of spaces begins here; the word after it stands at ISSUE_X.
RUN_X, ISSUE_X, RUN_SPACES = 52.6, 284.9, 70
ISSUE_LINE = "Issue 6901: the spaces stay gaps"
LIGATURE_WORDS = [("The", None), (" ", None), ("o", None), ("\ufb01", "fi"), ("cial", None),
                  (" ", None), ("wa", None), ("\ufb04", "ffl"), ("es", None)]


def stream(data, entries=b""):
    body = zlib.compress(data)
    return b"<< %s/Length %d /Filter /FlateDecode >>\nstream\n" % (entries, len(body)) + body + \
        b"\nendstream"


def literal(data):
    return b"(" + data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def nimbus_cut(text):
    """NimbusSans cut down to the glyphs of `text`, their names kept."""
    font = TTFont(NIMBUS, recalcTimestamp=False)
    options = subset.Options()
    options.glyph_names = True
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = True
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    return font


def nimbus_subset(text):
    """NimbusSans cut down to the glyphs of `text` (names kept) as a bare compact program, with
    its code -> glyph name of WinAnsi (and the two ligatures at 1 and 2) and widths per 1000."""
    font = nimbus_cut(text)
    cmap = font.getBestCmap()
    names = {}
    for code in range(32, 127):
        if code in cmap:
            names[code] = cmap[code]
    names[1], names[2] = cmap[0xFB01], cmap[0xFB04]
    scale = 1000 / font["head"].unitsPerEm
    widths = {code: round(font["hmtx"][name][0] * scale) for code, name in names.items()}
    out = io.BytesIO()
    font["CFF "].cff.compile(out, font)
    return out.getvalue(), names, widths


def simple_widths(widths, first, last):
    return b"[" + b" ".join(b"%d" % widths.get(code, 0) for code in range(first, last + 1)) + b"]"


def to_unicode(values):
    """A ToUnicode CMap: code (of `width` bytes) -> text."""
    width = max(len(code) for code in values) // 2
    entries = "".join("<%s> <%s>\n" % (code, text.encode("utf-16-be").hex().upper())
                      for code, text in sorted(values.items()))
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <%s> <%s> endcodespacerange\n"
            "%d beginbfchar\n%sendbfchar\nendcmap CMapName currentdict /CMap defineresource pop"
            " end end\n" % ("00" * width, "FF" * width, len(values), entries)).encode()


def page(width, height, fonts, content, extra):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << %s >> >>"
           b" /Contents 4 0 R >>" % (width, height, fonts),
        4: stream(content),
    }
    objects.update(extra)
    return write_classic(objects)


def unvalued_spaces():
    text = NIMBUS_LINE + "".join(w for w, _ in LIGATURE_WORDS)
    program, names, widths = nimbus_subset(text)
    encoding = (b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1 /%s /%s"
                b" 32 /.notdef] >>" % (names[1].encode(), names[2].encode()))
    helvetica_widths = {ord(ch): w for ch, w in HELVETICA.items()}
    # Line 4: the spaces' run, then an adjustment that puts the word at ISSUE_X.
    run_end = RUN_X + RUN_SPACES * HELVETICA[" "] * SIZE / 1000
    shift = (ISSUE_X - run_end) * 1000 / SIZE
    ligatures = b"".join(bytes([1]) if text == "\ufb01" else bytes([2]) if text == "\ufb04"
                         else text.encode("cp1252") for text, _ in LIGATURE_WORDS)
    content = b"\n".join([
        b"BT /F1 %d Tf 50 700 Td %s Tj ET" % (SIZE, literal(NIMBUS_LINE.encode("cp1252"))),
        b"BT /F2 %d Tf 50 670 Td %s Tj ET" % (SIZE, literal(HELVETICA_LINE.encode("cp1252"))),
        b"BT /F3 %d Tf 50 640 Td %s Tj ET" % (SIZE, literal(DAMAGED_LINE.encode("cp1252"))),
        b"BT /F2 %d Tf %.1f 610 Td [%s %.3f %s] TJ ET" % (
            SIZE, RUN_X, literal(b" " * RUN_SPACES), -shift,
            literal(ISSUE_LINE.encode("cp1252"))),
        b"BT /F4 %d Tf 50 580 Td %s Tj ET" % (SIZE, literal(ligatures)),
    ]) + b"\n"
    damaged = b"\x00\x01\x00\x00\x00\x09" + bytes(range(256)) * 4
    fonts = b"/F1 5 0 R /F2 7 0 R /F3 8 0 R /F4 11 0 R"
    extra = {
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 1"
           b" /LastChar 126 /Widths %s /Encoding %s /FontDescriptor 6 0 R >>" % (
               simple_widths(widths, 1, 126), encoding),
        6: b"<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32"
           b" /FontBBox [-210 -300 1050 950] /ItalicAngle 0 /Ascent 950 /Descent -300"
           b" /CapHeight 730 /StemV 80 /FontFile3 10 0 R >>",
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 122"
           b" /Widths %s /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
           b" /Differences [32 /.notdef] >> >>" % simple_widths(helvetica_widths, 32, 122),
        8: b"<< /Type /Font /Subtype /TrueType /BaseFont /GHIJKL+Arial /FirstChar 32 /LastChar 90"
           b" /Widths %s /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
           b" /Differences [32 /.notdef] >> /FontDescriptor 9 0 R >>" % simple_widths(
               {32: 278, 65: 667, 67: 722, 72: 722, 77: 833, 82: 722, 83: 667, 84: 611,
                69: 667}, 32, 90),
        9: b"<< /Type /FontDescriptor /FontName /GHIJKL+Arial /Flags 32 /FontBBox [-665 -325"
           b" 2000 1040] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80"
           b" /FontFile2 12 0 R >>",
        10: stream(program, b"/Subtype /Type1C "),
        11: b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FirstChar 1"
            b" /LastChar 126 /Widths %s /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding"
            b" /Differences [1 /%s /%s] >> /ToUnicode 13 0 R /FontDescriptor 6 0 R >>" % (
                simple_widths(widths, 1, 126), names[1].encode(), names[2].encode()),
        12: stream(damaged, b"/Length1 %d " % len(damaged)),
        13: stream(to_unicode({"01": "\ufffd", "02": "\ufffd"})),
    }
    lines = [NIMBUS_LINE, HELVETICA_LINE, DAMAGED_LINE, ISSUE_LINE,
             "".join("" if value else text for text, value in LIGATURE_WORDS)]
    return page(612, 792, fonts, content, extra), lines


# Noto Sans CJK JP's CIDs of the characters drawn (its glyph names, "cid01591").
CJK_TEXT = "漢字テスト"
CJK_MARK = "\u3099"  # drawn over the ス


def cjk_subset():
    font = TTFont(CJK, fontNumber=0, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = []
    options.notdef_outline = True
    options.desubroutinize = True
    cmap = font.getBestCmap()
    cids = {ch: int(cmap[ord(ch)][3:]) for ch in CJK_TEXT + CJK_MARK}
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=[cmap[ord(ch)] for ch in CJK_TEXT + CJK_MARK])
    subsetter.subset(font)
    top = font["CFF "].cff.topDictIndex[0]
    assert hasattr(top, "ROS"), "the program is not CID-keyed"
    widths = {cids[ch]: font["hmtx"][cmap[ord(ch)]][0] for ch in cids}
    out = io.BytesIO()
    font["CFF "].cff.compile(out, font)
    return out.getvalue(), cids, widths


def cid_type1c():
    program, cids, widths = cjk_subset()
    codes = []
    for ch in CJK_TEXT:
        codes.append(cids[ch])
        if ch == "ス":
            codes.append(cids[CJK_MARK])
    shown = b"<" + b"".join(b"%04X" % cid for cid in codes) + b">"
    values = {"%04X" % cids[ch]: ch for ch in CJK_TEXT + CJK_MARK if ch != "テ"}
    w = b" ".join(b"%d [%d]" % (cid, widths[cid]) for cid in sorted(widths))
    content = b"BT /F1 24 Tf 40 100 Td %s Tj ET\n" % shown
    extra = {
        5: b"<< /Type /Font /Subtype /Type0 /BaseFont /MNOPQR+NotoSansCJKjp-Regular /Encoding"
           b" /Identity-H /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
        6: b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MNOPQR+NotoSansCJKjp-Regular"
           b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
           b" /FontDescriptor 7 0 R /DW 1000 /W [%s] >>" % w,
        7: b"<< /Type /FontDescriptor /FontName /MNOPQR+NotoSansCJKjp-Regular /Flags 4"
           b" /FontBBox [-1002 -1048 2928 1808] /ItalicAngle 0 /Ascent 1160 /Descent -288"
           b" /CapHeight 733 /StemV 80 /FontFile3 8 0 R >>",
        8: stream(program, b"/Subtype /Type1C "),
        9: stream(to_unicode(values)),
    }
    line = CJK_TEXT.replace("テ", "").replace("ス", "ス" + CJK_MARK)
    return page(300, 160, b"/F1 5 0 R", content, extra), [line]


def write(name, data, lines, seeds=()):
    with open(os.path.join(OUT, name + ".pdf"), "wb") as f:
        f.write(data)
    with open(os.path.join(OUT, name + ".txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    for folder in seeds:
        with open(os.path.join(folder, name + ".pdf"), "wb") as f:
            f.write(data)


def main():
    write("unvalued_spaces", *unvalued_spaces())
    write("cid_type1c", *cid_type1c(), seeds=SEEDS)


if __name__ == "__main__":
    main()
