#!/usr/bin/env python3
"""Makes the font fixtures of this folder and their expected values (expected.txt).

Sources are Debian's fonts-dejavu-core and fonts-urw-base35; fontTools (python3-fonttools)
subsets them and reads back the values the tests expect. Run it again only to change the
fixtures: the files it writes are committed.

    python3 tests/data/fonts/make_fixtures.py
"""
import io
import os

from fontTools import subset
from fontTools.cffLib import CFFFontSet
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
URW_T1 = "/usr/share/fonts/type1/urw-base35"

expected = []


def out(path):
    return os.path.join(HERE, path)


def subset_font(path, text, keep_names=True, extra_unicodes=()):
    options = subset.Options()
    options.glyph_names = keep_names
    options.name_IDs = []  # no name records: keeps the files small
    options.notdef_outline = True
    options.layout_features = []
    options.hinting = False
    options.drop_tables += ["GPOS", "GSUB", "GDEF", "kern", "FFTM", "DSIG"]
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(text=text, unicodes=list(extra_unicodes))
    sub.subset(font)
    return font


def save(font, name):
    buf = io.BytesIO()
    font.save(buf)
    data = buf.getvalue()
    with open(out(name), "wb") as f:
        f.write(data)
    return TTFont(out(name))


def record_truetype(name, font, codes):
    glyph_order = font.getGlyphOrder()
    expected.append("ttf %s glyphs %d" % (name, font["maxp"].numGlyphs))
    head = font["head"]
    expected.append("ttf %s bbox %d %d %d %d" % (name, head.xMin, head.yMin, head.xMax, head.yMax))
    expected.append("ttf %s loca %d" % (name, head.indexToLocFormat))
    fs_type = font["OS/2"].fsType if "OS/2" in font else None
    rights = 4
    if fs_type is not None:
        rights = 2 if fs_type & 8 else 1 if fs_type & 4 else 0 if fs_type & 2 else 3
    expected.append("ttf %s rights %d" % (name, rights))
    for i, table in enumerate(font["cmap"].tables):
        expected.append("ttf %s cmap %d %d %d %d" % (name, i, table.platformID, table.platEncID, table.format))
        for code in codes:
            gname = table.cmap.get(code)
            gid = font.getGlyphID(gname) if gname is not None else 0
            expected.append("ttf %s code %d %d %d" % (name, i, code, gid))
    post = font["post"]
    if post.formatType in (1.0, 2.0, 2.5):
        # The last glyph of a name wins.
        names = {}
        for gid, gname in enumerate(glyph_order):
            names[gname] = gid
        for gname, gid in sorted(names.items()):
            expected.append("ttf %s name %s %d" % (name, gname, gid))
    expected.append("ttf %s name no-such-glyph 0" % name)


def make_truetype():
    text = "Quendra AZaz09 .,;\u00e4\u00e9\u20ac\u0410\u2122"
    font = save(subset_font(DEJAVU, text), "dejavu-subset.ttf")
    codes = list(range(0x1c, 0x80)) + [0, 0xe4, 0xe9, 0xff, 0x410, 0x2122, 0x20ac, 0xfffe, 0xffff, 0x10000]
    record_truetype("dejavu-subset.ttf", font, codes)

    # Other cmap formats: a format 0 and a format 6 subtable beside the format 4 one.
    font = TTFont(out("dejavu-subset.ttf"))
    best = font.getBestCmap()
    fmt0 = CmapSubtable.newSubtable(0)
    fmt0.platformID, fmt0.platEncID, fmt0.language = 1, 0, 0
    fmt0.cmap = {c: g for c, g in best.items() if c < 256}
    fmt6 = CmapSubtable.newSubtable(6)
    fmt6.platformID, fmt6.platEncID, fmt6.language = 3, 1, 0
    fmt6.cmap = {c: g for c, g in best.items() if 0x41 <= c <= 0x7a}
    font["cmap"].tables = [fmt0, fmt6]
    font["OS/2"].fsType = 4
    font = save(font, "cmap-formats.ttf")
    record_truetype("cmap-formats.ttf", font, list(range(0x1c, 0x80)) + [-1, 0, 0xe4, 0xe9, 0xff, 0x100, 0x410])

    # A collection of two fonts: only the first is read.
    second = subset_font(DEJAVU, "xyz")
    coll = TTCollection()
    coll.fonts = [TTFont(out("cmap-formats.ttf")), second]
    coll.save(out("two-fonts.ttc"))
    first = TTCollection(out("two-fonts.ttc")).fonts[0]
    record_truetype("two-fonts.ttc", first, [0x41, 0x61, 0x78, 0x79])


def cff_table_bytes(font):
    return font.getTableData("CFF ")


def record_cff(name, data):
    cff = CFFFontSet()
    cff.decompile(io.BytesIO(data), None)
    fname = cff.fontNames[0]
    top = cff[fname]
    expected.append("cff %s name %s" % (name, fname))
    order = top.getGlyphOrder()
    expected.append("cff %s glyphs %d" % (name, len(order)))
    for gid, gname in enumerate(order):
        expected.append("cff %s charset %d %s" % (name, gid, gname))
    enc = top.Encoding
    if enc == "StandardEncoding":
        expected.append("cff %s encoding standard" % name)
    elif enc == "ExpertEncoding":
        expected.append("cff %s encoding expert" % name)
    else:
        for code, gname in enumerate(enc):
            if gname != ".notdef":
                expected.append("cff %s enc %d %s" % (name, code, gname))


def make_cff():
    font = subset_font(URW_OTF, "Quendra AZaz09 .,;\u00e4\u00e9")
    data = cff_table_bytes(font)
    with open(out("nimbus-subset.cff"), "wb") as f:
        f.write(data)
    record_cff("nimbus-subset.cff", data)

    # The same glyphs with a custom encoding: consecutive codes from 0x41 and one more code
    # for the last glyph, so the writer uses ranges.
    top = font["CFF "].cff[font["CFF "].cff.fontNames[0]]
    order = top.getGlyphOrder()
    encoding = [".notdef"] * 256
    for i, gname in enumerate(order[1:]):
        encoding[0x41 + i] = gname
    encoding[0xe4] = order[-1]
    top.Encoding = encoding
    buf = io.BytesIO()
    font.save(buf)
    data = cff_table_bytes(TTFont(io.BytesIO(buf.getvalue())))
    with open(out("nimbus-custom-encoding.cff"), "wb") as f:
        f.write(data)
    record_cff("nimbus-custom-encoding.cff", data)


def make_type1():
    for src, dst in (("NimbusSans-Regular.t1", "nimbussans-header.pfa"),
                     ("D050000L.t1", "d050000l-header.pfa")):
        path = os.path.join(URW_T1, src)
        raw = open(path, "rb").read()
        # Keep the clear-text part up to the eexec line: the reader never looks further.
        cut = raw.index(b"currentfile eexec") + len(b"currentfile eexec")
        header = raw[:cut] + b"\n"
        with open(out(dst), "wb") as f:
            f.write(header)
        font = T1Font(path)
        font.parse()
        expected.append("t1 %s name %s" % (dst, font.font["FontName"]))
        enc = font.font["Encoding"]
        if enc == "StandardEncoding":
            expected.append("t1 %s encoding standard" % dst)
        else:
            for code, gname in enumerate(enc):
                if gname != ".notdef":
                    expected.append("t1 %s enc %d %s" % (dst, code, gname))


def main():
    make_truetype()
    make_cff()
    make_type1()
    with open(out("expected.txt"), "w", newline="\n") as f:
        f.write("# Values read by fontTools from the fixtures (or their source fonts).\n")
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
