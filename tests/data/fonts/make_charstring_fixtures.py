#!/usr/bin/env python3
"""Makes the small compact fonts of the charstring translation tests with fontTools
(python3-fonttools); the files it writes are committed.

- charstring-cases.cff: one glyph per case the converter tests look at (widths, seac, open
  paths, hint masks, short operand lists, and subroutines that call themselves or call each
  other many times); no outline reader should draw it.
- operators.cff: every Type 2 path and hint operator, with local and global subroutines, real
  and large numbers: the checker compares its Type 1 outlines with fontTools' drawing.
- cid-two-fds.cff: the same outlines in a CID-keyed font of 300 glyphs with two font
  dictionaries (their own widths and subroutines) and CIDs spread over three blocks of 256.

    /usr/bin/python3 tests/data/fonts/make_charstring_fixtures.py
"""
import io
import os

from fontTools.cffLib import (CFFFontSet, FDArrayIndex, FDSelect, FontDict, PrivateDict,
                              SubrsIndex)
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString

HERE = os.path.dirname(os.path.abspath(__file__))
BIAS = 107  # subroutine bias of an INDEX of fewer than 1240 entries


def build(name, glyphs, private, local_subrs=(), global_subrs=()):
    """A name-keyed CFF font: glyphs maps names to Type 2 programs."""
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap({})
    charstrings = {n: T2CharString(program=p) for n, p in glyphs.items()}
    fb.setupCFF(name, {"FullName": name + " Regular", "Notice": "Test (fixture) \\ font"},
                charstrings, private)
    cff = fb.font["CFF "].cff
    top = cff.topDictIndex[0]
    if local_subrs:
        subrs = SubrsIndex()
        for p in local_subrs:
            subrs.append(T2CharString(program=p))
        top.Private.Subrs = subrs
    for p in global_subrs:
        cff.GlobalSubrs.append(T2CharString(program=p))
    return fb, cff


def save(fb, cff, filename, bbox=True):
    buf = io.BytesIO()
    # The cases font cannot be drawn: its box is left as it is.
    fb.font.recalcBBoxes = bbox
    cff.compile(buf, fb.font)
    data = buf.getvalue()
    CFFFontSet().decompile(io.BytesIO(data), None)  # reads back
    with open(os.path.join(HERE, filename), "wb") as f:
        f.write(data)


def cases():
    # Local subroutine 0 calls itself; 1 to 99 each call the next one 20 times.
    subrs = [[0 - BIAS, "callsubr", "return"]]
    for k in range(1, 100):
        subrs.append([k + 1 - BIAS, "callsubr"] * 20 + ["return"])
    subrs.append(["return"])
    glyphs = {
        ".notdef": ["endchar"],
        "hmove": [100, 50, "hmoveto", "endchar"],
        "seac": [10, 20, 65, 194, "endchar"],
        "open": [10, 10, "rmoveto", 100, 0, "rlineto", 0, 100, "rlineto",
                 50, 50, "rmoveto", 10, 0, "rlineto", "endchar"],
        "mask3": [0, 10, 20, 10, 40, 10, "hstem", "hintmask", b"\xe0",
                  10, 20, "rmoveto", 30, 0, "rlineto", "endchar"],
        "mask9": [0, 10] * 9 + ["hstemhm", "hintmask", b"\xff\x80",
                                10, 20, "rmoveto", 30, 0, "rlineto", "endchar"],
        "ghost": [600, 50, -20, "hstem", 10, 10, "rmoveto", "endchar"],
        "short": [0, 0, "rmoveto", 1, 2, 3, 4, 5, 6, 7, "rrcurveto",
                  1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "flex", "endchar"],
        "selfcall": [10, 20, "rmoveto", 0 - BIAS, "callsubr", 30, 0, "rlineto", "endchar"],
        "bomb": [10, 20, "rmoveto", 1 - BIAS, "callsubr", 30, 0, "rlineto", "endchar"],
    }
    fb, cff = build("CharstringCases", glyphs, {"nominalWidthX": 500, "defaultWidthX": 250},
                    local_subrs=subrs)
    save(fb, cff, "charstring-cases.cff", bbox=False)


# Outlines using every path operator; the first number of some is a width.
OUTLINES = [
    [30, 100, 0, "rmoveto", 200, 0, "rlineto", 0, 300, "rlineto", -200, 0, "rlineto", "endchar"],
    [50, 50, "rmoveto", 100, 200, -100, "hlineto", 40, "vmoveto", 10, 20, 30, "vlineto",
     "endchar"],
    [-40, 60, "hmoveto", 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, "rrcurveto",
     "endchar"],
    [10, 10, "rmoveto", 5, 10, 20, 30, 40, 50, 60, 70, 80, "hhcurveto",
     10, 20, 30, 40, "hhcurveto", "endchar"],
    [10, 10, "rmoveto", 5, 10, 20, 30, 40, 50, 60, 70, 80, "vvcurveto",
     10, 20, 30, 40, "vvcurveto", "endchar"],
    [10, 10, "rmoveto", 10, 20, 30, 40, 50, 60, 70, 80, 90, "hvcurveto",
     10, 20, 30, 40, 50, 60, 70, 80, "vhcurveto", 1, 2, 3, 4, 5, "vhcurveto", "endchar"],
    [0, 0, "rmoveto", 10, 20, 30, 40, 50, 60, 70, 80, "rcurveline",
     5, 6, 7, 8, 10, 20, 30, 40, 50, 60, "rlinecurve", "endchar"],
    [0, 0, "rmoveto", 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 50, "flex",
     10, 20, 30, 40, 50, 60, 70, "hflex", "endchar"],
    [0, 0, "rmoveto", 10, 20, 30, 40, 50, 60, 70, 80, 90, "hflex1",
     10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, "flex1",
     100, 5, 10, 20, 30, 40, 50, 60, 70, 80, 90, "flex1", "endchar"],
    [700, 10, 20, 30, -21, "hstemhm", 40, 50, 60, 70, "hintmask", b"\xf0",
     10, 20, "rmoveto", 30, "hlineto", "cntrmask", b"\x80", 40, "vlineto", "endchar"],
    [0, 10, 100, -20, "hstem", 20, 30, 200, 40, "vstem", 15, 25, "rmoveto",
     0 - BIAS, "callsubr", 1 - BIAS, "callgsubr", "endchar"],
    [0.5, 1.25, "rmoveto", 10.5, 0, "rlineto", -0.75, 20.25, "rlineto", "endchar"],
    [1500, -1500, "rmoveto", 2000, 0, "rlineto", 0, -3000, "rlineto", 30000, 0, "rlineto",
     "endchar"],
    [20, 20, "rmoveto", 0 - BIAS, "callgsubr", 100, "hlineto", "endchar"],
    [-5, "endchar"],
]
# Local subroutine 0 draws a line; global 0 a curve ending in a call of global 1.
LOCAL_SUBRS = [[50, 0, "rlineto", "return"]]
GLOBAL_SUBRS = [[10, 20, 30, 40, 50, 60, "rrcurveto", 1 - BIAS, "callgsubr", "return"],
                [0, -40, "rlineto", "return"]]


def operators():
    glyphs = {".notdef": ["endchar"]}
    for i, program in enumerate(OUTLINES):
        glyphs["op%02d" % i] = program
    fb, cff = build("Operators", glyphs,
                    {"nominalWidthX": 480, "defaultWidthX": 600, "BlueValues": [-12, 0, 500, 512],
                     "StdHW": 40, "StemSnapH": [40, 45.5], "BlueScale": 0.05,
                     "ForceBold": True, "LanguageGroup": 1},
                    local_subrs=LOCAL_SUBRS, global_subrs=GLOBAL_SUBRS)
    save(fb, cff, "operators.cff")


def cid_two_fds():
    # 300 glyphs: glyph g has CID 2 g - 1 (a gap after every CID); glyphs from 100 on use the
    # second font dictionary, whose widths and subroutine differ.
    count = 300
    names = [".notdef"] + ["cid%05d" % (2 * g - 1) for g in range(1, count)]
    glyphs = {n: list(OUTLINES[g % len(OUTLINES)]) for g, n in enumerate(names)}
    glyphs[".notdef"] = ["endchar"]
    fb, cff = build("CIDTwoFDs", glyphs, {"nominalWidthX": 500, "defaultWidthX": 250},
                    global_subrs=GLOBAL_SUBRS)
    top = cff.topDictIndex[0]
    top.ROS = ("Quendra", "Test", 3)
    fd_array = FDArrayIndex()
    for k in range(2):
        private = PrivateDict()
        private.nominalWidthX = 500 + 100 * k
        private.defaultWidthX = 250 + 50 * k
        private.BlueValues = [-10, 0, 500 + 10 * k, 510 + 10 * k]
        subrs = SubrsIndex()
        subrs.append(T2CharString(program=[40 + 20 * k, 5 * k, "rlineto", "return"]))
        private.Subrs = subrs
        fd = FontDict()
        fd.Private = private
        fd_array.append(fd)
    top.FDArray = fd_array
    select = FDSelect()
    select.format = 3
    select.gidArray = [0 if g < 100 else 1 for g in range(count)]
    top.FDSelect = select
    del top.Private
    top.CIDCount = 2 * count
    for g, n in enumerate(names):
        top.CharStrings[n].private = fd_array[select.gidArray[g]].Private
    save(fb, cff, "cid-two-fds.cff")


if __name__ == "__main__":
    cases()
    operators()
    cid_two_fds()
