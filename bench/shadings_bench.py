#!/usr/bin/python3
"""Cost of pages of shadings and tiling cells, per target, beside MuPDF's renderer.

Converts each page to every target with `quendra` and renders it with `mutool draw -r 72` (the
page image's default resolution; the pages of small fills below at 150 dpi), each three times,
and prints the best time and the peak memory per document and target, with the page image's
time over MuPDF's, and for the site of a page of squares the squares its pictures show. The pages of tests/data/shadings (made by
tools/make_shading_fixtures.py):

- "many_<type>": 1,600 small shadings of one type, each in its own 12-point square;
- "large_<type>": the same shading once over 560 points;
- "pattern_<type>": one page-sized shading filling 1,600 squares of 12 points as a pattern;
  "clip_radial" paints it with "sh" in each square's clip, "form_radial" with a form of a
  12-point box in each square.

The pages of tests/data/tiling (made by tools/make_tiling_fixtures.py) of a 0.5-point tiling
cell, in 1,600 squares of 12 points and over the whole page, also go through Excel by table;
so do its pages of 10,000 squares of 5 points, each its own fill of a 1-point cell (25 cells a
fill) of one pattern ("many_small_fills") or of five in turn ("many_small_fills_mixed"), whose
page images are drawn at 150 dpi, beside `mutool draw -r 150`.

Goals for every page but the large shadings: Word, the site and the deck under 3 s and 300 MB
each, the page image within 1.5 times `mutool draw` or under a second (the small fills: within
twice `mutool draw`), the text and Excel under a second, and the site showing every square.
`--baseline` runs a second build (another branch's) side by side, on the same pages in the same
rounds. Use release builds:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j3 --target quendra
    bench/shadings_bench.py --quendra build/release/app/quendra [--baseline OTHER/quendra]
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

from word_bench import measure  # (seconds, peak MiB) of one run

KINDS = ("function", "axial", "radial", "triangles", "patches")
TILING = ("many_tiny_cells", "page_tiny_cells", "many_small_fills", "many_small_fills_mixed")
# Targets: (name printed, options); the tiling pages also go to Excel by table.
TARGETS = (("text", ["--to", "text"]), ("excel", ["--to", "excel"]),
           ("word", ["--to", "word"]), ("html", ["--to", "html"]),
           ("ppt", ["--to", "ppt"]), ("image", ["--to", "image"]))
TILING_TARGETS = TARGETS[:2] + (("xl-table", ["--to", "excel", "--excel-mode", "table"]),) + \
    TARGETS[2:]
ROUNDS = 3
OFFICE_SECONDS, OFFICE_MIB = 3.0, 300.0
IMAGE_RATIO, IMAGE_SECONDS = 1.5, 1.0
QUICK_SECONDS = 1.0  # text and Excel

PAGE_HEIGHT = 792.0


class Grid:
    """The squares of a fixture: count x count squares of `side` points, `step` apart, from
    `origin` in PDF space on a 612 x 792 page; a square counts as shown when its pictures cover
    nine points `probe` points around its centre."""

    def __init__(self, count, side, step, origin, probe):
        self.count, self.side, self.step, self.origin, self.probe = (count, side, step, origin,
                                                                     probe)


SQUARES = Grid(40, 12.0, 14.0, (26.0, 116.0), 4.0)
SMALL_SQUARES = Grid(100, 5.0, 6.0, (6.0, 96.0), 1.5)
# Per page: its grid (None: no squares to count), the page image's resolution and the goal of
# its time over `mutool draw` at that resolution (None: IMAGE_RATIO or under IMAGE_SECONDS).
SMALL_FILLS = (SMALL_SQUARES, 150, 2.0)
PAGES = {"page_tiny_cells": (None, 72, None), "many_small_fills": SMALL_FILLS,
         "many_small_fills_mixed": SMALL_FILLS}


def shading_documents(kinds):
    return (["%s_%s" % (size, kind) for kind in kinds for size in ("many", "large")] +
            ["pattern_%s" % kind for kind in kinds] +
            [name for name in ("clip_radial", "form_radial") if "radial" in kinds])


def best_of(argv_for_round, rounds):
    runs = [measure(argv_for_round(r)) for r in range(rounds)]
    return min(t for t, _ in runs), max(m for _, m in runs)


def squares_shown(site, grid):
    """The squares of the grid the pictures of a site's page show (a pixel of a picture that is
    not transparent at each of nine points around the square's centre), or None without
    Pillow or without the page."""
    try:
        from PIL import Image
    except ImportError:
        return None
    page = os.path.join(site, "page1.html")
    if not os.path.exists(page):
        return None
    with open(page, encoding="utf-8") as f:
        html = f.read()
    scale = 96 / 72.0  # the site places its pictures in CSS pixels
    canvas = Image.new("RGBA", (int(612 * scale) + 1, int(PAGE_HEIGHT * scale) + 1))
    for m in re.finditer(r'<div style="left:([\d.]+)px;top:([\d.]+)px">\s*<img [^>]*'
                         r'src=\'([^\']+)\' width="([\d.]+)px" height="([\d.]+)px"', html):
        left, top, width, height = (float(m.group(i)) for i in (1, 2, 4, 5))
        picture = Image.open(os.path.join(site, m.group(3))).convert("RGBA")
        picture = picture.resize((max(1, round(width)), max(1, round(height))))
        canvas.alpha_composite(picture, (round(left), round(top)))
    shown = 0
    offsets = (-grid.probe, 0, grid.probe)
    for row in range(grid.count):
        for column in range(grid.count):
            x = grid.origin[0] + column * grid.step + grid.side / 2
            y = PAGE_HEIGHT - (grid.origin[1] + row * grid.step + grid.side / 2)
            if all(canvas.getpixel((int((x + dx) * scale), int((y + dy) * scale)))[3] > 0
                   for dx in offsets for dy in offsets):
                shown += 1
    return shown


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--baseline", help="another build of quendra, run beside the first")
    ap.add_argument("--fixtures", default=os.path.join(here, "..", "tests", "data", "shadings"))
    ap.add_argument("--tiling", default=os.path.join(here, "..", "tests", "data", "tiling"))
    ap.add_argument("--kinds", default=",".join(KINDS),
                    help="comma-separated shading kinds (empty: none)")
    ap.add_argument("--documents",
                    help="comma-separated documents (file names without .pdf), in place of "
                    "those of --kinds and the tiling pages")
    ap.add_argument("--rounds", type=int, default=ROUNDS)
    args = ap.parse_args()
    builds = [("", args.quendra)]
    if args.baseline:
        builds.append(("baseline ", args.baseline))
    for _, program in builds:
        if not os.access(program, os.X_OK):
            sys.exit("no quendra at %s (build the release build first)" % program)
    mutool = shutil.which("mutool")
    if args.documents:
        documents = args.documents.split(",")
    else:
        documents = shading_documents(list(filter(None, args.kinds.split(",")))) + list(TILING)

    scratch = tempfile.mkdtemp(prefix="quendra-shadings-bench-")
    missed = []
    try:
        print("%-18s %-17s %9s %9s %14s %8s" % ("document", "target", "seconds", "peak MiB",
                                                "x mutool draw", "squares"))
        for name in documents:
            tiling = name in TILING
            pdf = os.path.join(args.tiling if tiling else args.fixtures, name + ".pdf")
            if not os.path.exists(pdf):
                sys.exit("no %s (run tools/make_%s_fixtures.py)" %
                         (pdf, "tiling" if tiling else "shading"))
            goals = not name.startswith("large_")
            grid, dpi, image_ratio = PAGES.get(name, (SQUARES if goals else None, 72, None))
            reference = None
            if mutool:
                reference, peak = best_of(lambda r: [mutool, "draw", "-q", "-r", str(dpi), "-o",
                                                     os.path.join(scratch, "m%d.png" % r), pdf],
                                          args.rounds)
                print("%-18s %-17s %9.2f %9.1f" % (name, "mutool", reference, peak))
            for target, options in TILING_TARGETS if tiling else TARGETS:
                for label, program in builds:
                    outputs = []

                    def argv(round_, target=target, options=options, program=program,
                             outputs=outputs):
                        out = os.path.join(scratch, "%s-%s-%d-%d" % (name, target, len(outputs),
                                                                     round_))
                        os.makedirs(out, exist_ok=True)
                        outputs.append(out)
                        resolution = ["--dpi", str(dpi)] if target == "image" else []
                        return [program] + options + resolution + ["--output-dir", out, pdf]
                    seconds, peak = best_of(argv, args.rounds)
                    ratio = ""
                    if target == "image" and reference:
                        ratio = "%.2f" % (seconds / reference)
                    shown = None
                    if target == "html" and grid:
                        shown = squares_shown(os.path.join(outputs[-1], name + "_html"), grid)
                    print("%-18s %-17s %9.2f %9.1f %14s %8s" % (
                        name, label + target, seconds, peak, ratio,
                        "" if shown is None else "%d" % shown))
                    for out in outputs:
                        shutil.rmtree(out, ignore_errors=True)
                    if label or not goals:
                        continue
                    if target in ("word", "html", "ppt") and (seconds > OFFICE_SECONDS or
                                                              peak > OFFICE_MIB):
                        missed.append("%s %s" % (name, target))
                    if target in ("text", "excel", "xl-table") and seconds > QUICK_SECONDS:
                        missed.append("%s %s" % (name, target))
                    if target == "image" and image_ratio:
                        if not reference or seconds > image_ratio * reference:
                            missed.append("%s %s" % (name, target))
                    elif target == "image" and seconds > IMAGE_SECONDS and (
                            not reference or seconds > IMAGE_RATIO * reference):
                        missed.append("%s %s" % (name, target))
                    if shown is not None and shown < grid.count ** 2:
                        missed.append("%s %s: %d squares of %d" % (name, target, shown,
                                                                   grid.count ** 2))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("Goals%s: %s" % (" (first build)" if args.baseline else "",
                           "met" if not missed else "NOT met for " + ", ".join(missed)))


if __name__ == "__main__":
    main()
