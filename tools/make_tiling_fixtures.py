#!/usr/bin/env python3
"""Writes the tiling-pattern fixtures: pages filled with patterns of tiny cells.

    tools/make_tiling_fixtures.py [folder]   (default tests/data/tiling)

- "many_tiny_cells.pdf": a 40 x 40 grid of 12-point squares (the way a map hatches its regions
  or a chart fills its bars), each filled with one pattern of a pink 0.5-point cell.
- "page_tiny_cells.pdf": the same pattern over the whole page, which shows pink.
- "many_small_fills.pdf": a 100 x 100 grid of 5-point squares, each its own fill of one pattern
  of a 1-point cell (25 cells a fill, a blue dot of 0.5 point in each), the way a chart hatches
  many small bars; "many_small_fills_mixed.pdf" paints the squares in turn with five patterns:
  that one, another cell, that cell under a turned and under a scaled pattern matrix, and an
  uncoloured cell painted in two colours.
- The edge cases, each a page of small cells (2 to 4 points) in a few areas:
  "cells_transformed.pdf" (areas under turned and scaled CTMs, a cell drawing under a "cm" of
  its own), "cells_rotated.pdf" (a pattern matrix turned by 30 degrees and scaled),
  "cells_steps_apart.pdf" (steps wider than the cell box, leaving gaps, and narrower, the cells
  overlapping), "cells_uncoloured.pdf" (an uncoloured pattern painted in two colours given
  with "scn") and "cells_clipped.pdf" (the page filled through a circle and through an
  even-odd star).

- "shared_small_fills.pdf": a short page of small fills sharing patterns: 40 squares of 5
  points filled in turn with the dot cell, upright and turned, and with a cell of 2 points that
  fills itself with the dots.

Without a folder, three of the edge cases and the short page of shared fills also become seeds
of the render fuzzer (fuzz/corpus/render/tiling-*.pdf).
"""
import math
import os
import shutil
import sys
import zlib

GRID = 40
SIDE = 12.0
STEP = 14.0
ORIGIN = (26.0, 116.0)
K = 0.5523

# A cell of 0.5 points painted pink all over.
TINY_CELL = "1 0.75 0.8 rg 0 0 0.5 0.5 re f"

# The grid of 5-point squares, 6 points apart, and its cells of 1 point.
SMALL_GRID = 100
SMALL_SIDE = 5.0
SMALL_STEP = 6.0
SMALL_ORIGIN = (6.0, 96.0)
DOT_CELL = "0.1 0.3 0.8 rg 0 0 0.5 0.5 re f"


def stream(dictionary, data):
    packed = zlib.compress(data.encode(), 9)
    return ("<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (dictionary, len(packed))).encode() \
        + packed + b"\nendstream"


def pattern(content, box, xstep, ystep, paint_type=1, matrix=None):
    extra = " /Matrix [%s]" % " ".join("%g" % v for v in matrix) if matrix else ""
    return stream("/Type /Pattern /PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] "
                  "/XStep %g /YStep %g /Resources << >>%s"
                  % (paint_type, " ".join("%g" % v for v in box), xstep, ystep, extra), content)


def circle(cx, cy, r):
    k = K * r
    return ("%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c "
            "%g %g %g %g %g %g c h" % (
                cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r,
                cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                cx - r, cy - k, cx - k, cy - r, cx, cy - r,
                cx + k, cy - r, cx + r, cy - k, cx + r, cy))


def star(cx, cy, r):
    pts = [(cx + r * math.cos(math.pi / 2 + i * 4 * math.pi / 5),
            cy + r * math.sin(math.pi / 2 + i * 4 * math.pi / 5)) for i in range(5)]
    return " ".join("%.2f %.2f %s" % (x, y, "m" if i == 0 else "l")
                    for i, (x, y) in enumerate(pts)) + " h"


def write(path, content, patterns, color_spaces=""):
    """A one-page letter document; `patterns` are the pattern objects, named P0, P1, ..."""
    names = " ".join("/P%d %d 0 R" % (i, 5 + i) for i in range(len(patterns)))
    resources = "<< /Pattern << %s >>%s >>" % (
        names, " /ColorSpace << %s >>" % color_spaces if color_spaces else "")
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources %s >>" % resources).encode(),
        stream("", content),
    ] + patterns
    data = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1,
                                                                               xref)
    with open(path, "wb") as f:
        f.write(data)


def squares():
    return "\n".join("%g %g %g %g re f" % (ORIGIN[0] + c * STEP, ORIGIN[1] + r * STEP, SIDE, SIDE)
                     for r in range(GRID) for c in range(GRID))


def small_squares(paint):
    """The grid of 5-point squares, square i filled after paint(i) (a colour operator or '')."""
    lines = []
    for r in range(SMALL_GRID):
        for c in range(SMALL_GRID):
            before = paint(r * SMALL_GRID + c)
            lines.append("%s%g %g %g %g re f" % (before + " " if before else "",
                                                 SMALL_ORIGIN[0] + c * SMALL_STEP,
                                                 SMALL_ORIGIN[1] + r * SMALL_STEP, SMALL_SIDE,
                                                 SMALL_SIDE))
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "tiling")
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name)
    tiny = pattern(TINY_CELL, (0, 0, 0.5, 0.5), 0.5, 0.5)

    write(out("many_tiny_cells.pdf"), "/Pattern cs /P0 scn\n" + squares() + "\n", [tiny])
    write(out("page_tiny_cells.pdf"), "/Pattern cs /P0 scn 0 0 612 792 re f\n", [tiny])

    dot = pattern(DOT_CELL, (0, 0, 1, 1), 1, 1)
    write(out("many_small_fills.pdf"), "/Pattern cs /P0 scn\n" + small_squares(lambda i: "") +
          "\n", [dot])
    # P0 the dot; P1 a cell of two stripes; P2 the dot under a pattern matrix turned by 30
    # degrees, P3 under one scaled by 1.5 and shifted; P4 an uncoloured plus, teal or orange.
    c30, s30 = math.cos(math.pi / 6), math.sin(math.pi / 6)
    mixed = [dot,
             pattern("0.9 0.5 0.1 rg 0 0 1 0.3 re f 0.3 0.6 0.2 rg 0 0.5 1 0.3 re f",
                     (0, 0, 1, 1), 1, 1),
             pattern(DOT_CELL, (0, 0, 1, 1), 1, 1, matrix=(c30, s30, -s30, c30, 0, 0)),
             pattern(DOT_CELL, (0, 0, 1, 1), 1, 1, matrix=(1.5, 0, 0, 1.5, 0.25, 0.25)),
             pattern("0 0.4 m 1 0.4 l 1 0.6 l 0 0.6 l h 0.4 0 m 0.6 0 l 0.6 1 l 0.4 1 l h f",
                     (0, 0, 1, 1), 1, 1, paint_type=2)]
    uncoloured = ("/CsP cs 0 0.5 0.5 /P4 scn", "/CsP cs 1 0.5 0 /P4 scn")
    write(out("many_small_fills_mixed.pdf"),
          small_squares(lambda i: "/Pattern cs /P%d scn" % (i % 4) if i % 5 < 4
                        else uncoloured[(i // 5) % 2]) + "\n",
          mixed, color_spaces="/CsP [/Pattern /DeviceRGB]")

    # A checker of 4 points: a blue square of 2 points in a pale yellow one; and diagonal
    # hatching of 3 points, its stroke drawn under a "cm" of the cell's own.
    checker = "1 1 0.7 rg 0 0 4 4 re f 0 0.3 0.9 rg 0 0 2 2 re f"
    hatch = "0.8 0.1 0.1 RG 0.6 w q 1 0 0 1 1.5 1.5 cm -1.5 -1.5 m 1.5 1.5 l S Q"
    write(out("cells_transformed.pdf"),
          "/Pattern cs /P0 scn 40 500 250 250 re f\n"
          "q 0.8 0.4 -0.4 0.8 380 480 cm /P1 scn 0 0 200 200 re f Q\n"
          "q 2 0 0 0.5 60 100 cm /P0 scn 0 0 120 600 re f Q\n"
          "q 1 0 0 1 330 60 cm /P1 scn 0 0 240 300 re f Q\n",
          [pattern(checker, (0, 0, 4, 4), 4, 4), pattern(hatch, (0, 0, 3, 3), 3, 3)])

    # Stripes of a 3-point cell in a pattern space turned by 30 degrees and scaled by 1.5.
    c, s = 1.5 * math.cos(math.pi / 6), 1.5 * math.sin(math.pi / 6)
    stripes = "0.1 0.5 0.2 rg 0 0 1.5 3 re f 0.9 0.9 0.3 rg 1.5 0 1.5 3 re f"
    write(out("cells_rotated.pdf"),
          "/Pattern cs /P0 scn 50 400 500 350 re f /P1 scn 50 50 500 300 re f\n",
          [pattern(stripes, (0, 0, 3, 3), 3, 3, matrix=(c, s, -s, c, 10, 20)),
           pattern(checker, (0, 0, 4, 4), 4, 4, matrix=(0, 1, -1, 0, 0, 0))])

    # Round dots of 2 points in cells 3 wide and 4 high (gaps between them), and squares of 4
    # points stepped by 3 (each overlapping the next, later cells on top).
    dots = "0.2 0.2 0.8 rg %s f" % circle(1, 1, 1)
    overlap = "0.9 0.4 0 rg 0 0 4 4 re f 0.3 0.1 0 RG 0.4 w 0.2 0.2 3.6 3.6 re S"
    write(out("cells_steps_apart.pdf"),
          "/Pattern cs /P0 scn 50 420 510 320 re f /P1 scn 50 50 510 320 re f\n",
          [pattern(dots, (0, 0, 2, 2), 3, 4), pattern(overlap, (0, 0, 4, 4), 3, 3)])

    # An uncoloured cell (a plus sign) painted teal, then orange over a smaller area.
    plus = "0 1 m 3 1 l 3 2 l 0 2 l h 1 0 m 2 0 l 2 3 l 1 3 l h f"
    write(out("cells_uncoloured.pdf"),
          "/CsP cs 0 0.5 0.5 /P0 scn 40 80 530 640 re f\n"
          "1 0.5 0 /P0 scn 150 250 300 300 re f\n",
          [pattern(plus, (0, 0, 3, 3), 3, 3, paint_type=2)],
          color_spaces="/CsP [/Pattern /DeviceRGB]")

    # The whole page filled through a circle, then through an even-odd star.
    write(out("cells_clipped.pdf"),
          "q %s W n /Pattern cs /P0 scn 0 0 612 792 re f Q\n"
          "q %s W* n /Pattern cs /P1 scn 0 0 612 792 re f Q\n" % (
              circle(180, 560, 150), star(420, 260, 200)),
          [pattern(checker, (0, 0, 4, 4), 4, 4), pattern(dots, (0, 0, 2, 2), 2, 2)])

    # P0 the dot, P1 turned, P2 a cell of 2 points filling itself with P0.
    nested = stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                    "/BBox [0 0 2 2] /XStep 2 /YStep 2 /Resources << /Pattern << /P0 5 0 R "
                    ">> >>", "/Pattern cs /P0 scn 0 0 1.5 1.5 re f")
    write(out("shared_small_fills.pdf"),
          "\n".join("/Pattern cs /P%d scn %g %g 5 5 re f" % (i % 3, 6 + (i % 10) * 6,
                                                             96 + (i // 10) * 6)
                    for i in range(40)) + "\n",
          [dot, mixed[2], nested])

    if len(sys.argv) <= 1:
        seeds = os.path.join(here, "..", "fuzz", "corpus", "render")
        for name in ("cells_steps_apart", "cells_uncoloured", "cells_clipped"):
            shutil.copyfile(out(name + ".pdf"),
                            os.path.join(seeds, "tiling-%s.pdf" % name.replace("_", "-")))
        shutil.copyfile(out("shared_small_fills.pdf"),
                        os.path.join(seeds, "tiling-shared-small-fills.pdf"))

if __name__ == "__main__":
    main()
