#!/usr/bin/python3
"""Writes tests/data/fonts/self-composite.ttf (python3-fonttools), a TrueType program none of
whose glyphs can be drawn: every glyph but "space" is a composite that refers to itself, or to
another that refers back to it, and "space" has no contours.

| glyph | code | what it holds |
| --- | --- | --- |
| .notdef | | a composite of itself |
| A | 65 | a composite of itself |
| Y | 89 | a composite of Z |
| Z | 90 | a composite of Y |
| space | 32 | no contours |

The cmap (3, 1) maps those codes; the em is 1000 units, every advance 600.

    /usr/bin/python3 tools/make_composite_fixtures.py
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "fonts", "self-composite.ttf")

# Each composite glyph and the glyph its one component refers to.
COMPOSITES = {".notdef": ".notdef", "A": "A", "Y": "Z", "Z": "Y"}


def composite(component, box):
    glyph = Glyph()
    glyph.numberOfContours = -1
    c = GlyphComponent()
    c.glyphName = component
    c.x, c.y = 0, 0
    c.flags = 0x0002 | 0x0004  # ARGS_ARE_XY_VALUES, ROUND_XY_TO_GRID
    glyph.components = [c]
    glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax = box
    return glyph


def main():
    order = [".notdef", "space", "A", "Y", "Z"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({32: "space", 65: "A", 89: "Y", 90: "Z"})
    glyphs = {"space": TTGlyphPen(None).glyph()}
    for name, component in COMPOSITES.items():
        glyphs[name] = composite(component, (50, 0, 550, 700))
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    fb.setupHorizontalMetrics({name: (600, 50) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "SelfComposite", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # The maxp and head values are set here: recomputing them would follow the cycles.
    fb.font.recalcBBoxes = False
    maxp = fb.font["maxp"]
    maxp.maxComponentElements = 1
    maxp.maxComponentDepth = 1
    maxp.maxPoints = maxp.maxContours = maxp.maxCompositePoints = maxp.maxCompositeContours = 0
    head = fb.font["head"]
    head.xMin, head.yMin, head.xMax, head.yMax = 50, 0, 550, 700
    fb.save(OUT)


if __name__ == "__main__":
    main()
