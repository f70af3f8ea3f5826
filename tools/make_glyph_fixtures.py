#!/usr/bin/python3
"""Writes the font programs of the glyph back end's tests and fuzz seeds.

tests/data/fonts/quendra-test.pfa and .pfb: a small Type 1 font made here (glyphs "A", a
triangle, and "O", a ring of two contours, in a 1000-unit em; built-in encoding A at 65 and O at
79), eexec- and charstring-encrypted as Type 1 programs are. tests/data/fonts/nimbus-subset.otf:
an OpenType ("OTTO") subset of NimbusSans-Regular.otf (fonts-urw-base35, python3-fonttools).
tests/data/fonts/nimbus-cid.cff: the glyphs of nimbus-subset.cff in a CID-keyed program, glyph
g under CID 10 g (so "A", glyph 7, is CID 70).
The fuzz seeds of fuzz/corpus/glyph/ are copies of these and of the other font fixtures.
"""
import os
import shutil
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONTS = os.path.join(ROOT, "tests", "data", "fonts")
SEEDS = os.path.join(ROOT, "fuzz", "corpus", "glyph")
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"


def number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    return b"\xff" + struct.pack(">i", v)


HSBW, RMOVETO, RLINETO, RRCURVETO, CLOSEPATH, ENDCHAR = 13, 21, 5, 8, 9, 14


def charstring(ops):
    out = b""
    for args, op in ops:
        for a in args:
            out += number(a)
        out += bytes([op])
    return out


def encrypt(data, r, skip):
    out = bytearray()
    for p in bytes(skip) + data:
        c = p ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)


def circle(start_dx, start_dy, r, clockwise):
    k = round(r * 0.5523)
    # Relative cubics of a full circle from its bottom point.
    ccw = [(k, 0, r - k, r - k, 0, k), (0, r - k, k - r, k, -k, 0),
           (-k, 0, k - r, k - r, 0, -k), (0, k - r, r - k, -k, k, 0)]
    cw = [(-k, 0, k - r, r - k, 0, k), (0, r - k, r - k, k, k, 0),
          (k, 0, r - k, k - r, 0, -k), (0, k - r, k - r, -k, -k, 0)]
    segs = cw if clockwise else ccw
    ops = [((start_dx, start_dy), RMOVETO)]
    for s in segs:
        ops.append((s, RRCURVETO))
    ops.append(((), CLOSEPATH))
    return ops


def type1_font():
    glyphs = {
        ".notdef": charstring([((0, 500), HSBW), ((), ENDCHAR)]),
        "A": charstring([((0, 700), HSBW), ((50, 0), RMOVETO), ((300, 650), RLINETO),
                         ((300, -650), RLINETO), ((), CLOSEPATH), ((), ENDCHAR)]),
        # Outer circle of radius 330 centred at (380, 340), inner of radius 200, reversed.
        "O": charstring([((50, 760), HSBW)] + circle(330, 10, 330, False) +
                        circle(0, 130, 200, True) + [((), ENDCHAR)]),
    }
    private = b"dup /Private 8 dict dup begin\n"
    private += b"/RD {string currentfile exch readstring pop} executeonly def\n"
    private += b"/ND {noaccess def} executeonly def\n"
    private += b"/NP {noaccess put} executeonly def\n"
    private += b"/BlueValues [] ND\n/MinFeature {16 16} ND\n/password 5839 def\n/lenIV 4 def\n"
    ret = encrypt(bytes([11]), 4330, 4)  # one subroutine: return
    private += b"/Subrs 1 array\ndup 0 %d RD " % len(ret) + ret + b" NP\nND\n"
    private += b"2 index /CharStrings %d dict dup begin\n" % len(glyphs)
    for name, cs in glyphs.items():
        enc = encrypt(cs, 4330, 4)
        private += b"/" + name.encode() + b" %d RD " % len(enc) + enc + b" ND\n"
    private += b"end\nend\nreadonly put\nnoaccess put\n"
    private += b"dup /FontName get exch definefont pop\nmark currentfile closefile\n"
    clear = (b"%!PS-AdobeFont-1.0: QuendraTest 001\n"
             b"12 dict begin\n"
             b"/FontInfo 1 dict dup begin /FullName (Quendra Test) readonly def end readonly def\n"
             b"/FontName /QuendraTest def\n"
             b"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
             b"dup 65 /A put\ndup 79 /O put\nreadonly def\n"
             b"/PaintType 0 def\n/FontType 1 def\n"
             b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
             b"/FontBBox {0 0 710 680} readonly def\n"
             b"currentdict end\ncurrentfile eexec\n")
    binary = encrypt(private, 55665, 4)
    trailer = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    hexed = binary.hex().encode()
    pfa = clear + b"\n".join(hexed[i:i + 64] for i in range(0, len(hexed), 64)) + b"\n" + trailer
    pfb = (b"\x80\x01" + struct.pack("<I", len(clear)) + clear +
           b"\x80\x02" + struct.pack("<I", len(binary)) + binary +
           b"\x80\x01" + struct.pack("<I", len(trailer)) + trailer + b"\x80\x03")
    return pfa, pfb


def otf_subset():
    from fontTools import subset
    from fontTools.ttLib import TTFont
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    font = TTFont(URW_OTF, recalcTimestamp=False)
    sub = subset.Subsetter(options)
    sub.populate(text="AOZaz")
    sub.subset(font)
    path = os.path.join(FONTS, "nimbus-subset.otf")
    font.save(path)


def cid_keyed():
    import io
    from fontTools.cffLib import CFFFontSet, FDArrayIndex, FontDict, FDSelect
    cff = CFFFontSet()
    with open(os.path.join(FONTS, "nimbus-subset.cff"), "rb") as f:
        cff.decompile(io.BytesIO(f.read()), None)
    top = cff[cff.fontNames[0]]
    order = list(top.charset)
    charstrings = [top.CharStrings[g] for g in order]
    for c in charstrings:
        c.decompile()
    private = top.Private
    fd = FontDict()
    fd.Private = private
    fds = FDArrayIndex()
    fds.append(fd)
    top.ROS = ("Adobe", "Identity", 0)
    top.FDArray = fds
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * len(order)
    top.CIDCount = 65535
    names = [".notdef"] + ["cid%05d" % (10 * g) for g in range(1, len(order))]
    for c in charstrings:
        c.private = private
    top.charset = names
    top.CharStrings.charStrings = {n: i for i, n in enumerate(names)}
    top.CharStrings.charStringsIndex.items = charstrings
    top.CharStrings.fdSelect = top.FDSelect
    top.CharStrings.fdArray = fds
    del top.Private

    class NoFont:
        recalcBBoxes = False

    out = io.BytesIO()
    cff.compile(out, NoFont())
    with open(os.path.join(FONTS, "nimbus-cid.cff"), "wb") as f:
        f.write(out.getvalue())


def main():
    pfa, pfb = type1_font()
    with open(os.path.join(FONTS, "quendra-test.pfa"), "wb") as f:
        f.write(pfa)
    with open(os.path.join(FONTS, "quendra-test.pfb"), "wb") as f:
        f.write(pfb)
    otf_subset()
    cid_keyed()
    os.makedirs(SEEDS, exist_ok=True)
    for name in ("quendra-test.pfa", "quendra-test.pfb", "nimbus-subset.otf", "dejavu-subset.ttf",
                 "two-fonts.ttc", "nimbus-subset.cff", "nimbus-custom-encoding.cff",
                 "nimbus-cid.cff"):
        shutil.copy(os.path.join(FONTS, name), os.path.join(SEEDS, name))
    shutil.copy(os.path.join(ROOT, "fuzz", "corpus", "fontfiles", "cid-keyed.cff"),
                os.path.join(SEEDS, "cid-keyed.cff"))


if __name__ == "__main__":
    main()
