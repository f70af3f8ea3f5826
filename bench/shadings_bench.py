#!/usr/bin/python3
"""Cost of pages of many small shadings and tiling cells, per target, beside MuPDF's renderer.

Converts each page of tests/data/shadings (1,600 small shadings of one type, or one large one;
made by tools/make_shading_fixtures.py) to every target with `quendra --to <target>` and renders
it with `mutool draw -r 72` (the page image's default resolution), each three times, and prints
the best time and the peak memory per document and target, with the page image's time over
MuPDF's. Goals for the pages of many shadings: Word, the site and the deck under 3 s and 300 MB
each, the page image within 1.5 times `mutool draw` or under a second, the text under a second.
The pages of tests/data/tiling (made by tools/make_tiling_fixtures.py) of a 0.5-point tiling
cell, in 1,600 squares of 12 points and over the whole page, go through the same targets and
Excel (both layouts), with the same goals on both pages and Excel's under a second.
Use the release build:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j3 --target quendra
    bench/shadings_bench.py --quendra build/release/app/quendra
"""

import argparse
import os
import shutil
import sys
import tempfile

from word_bench import measure  # (seconds, peak MiB) of one run

KINDS = ("function", "axial", "radial", "triangles", "patches")
TARGETS = ("text", "word", "html", "ppt", "image")
TILING = ("many_tiny_cells", "page_tiny_cells")
# Targets of the tiling pages: (name printed, options).
TILING_TARGETS = (("text", ["--to", "text"]), ("excel", ["--to", "excel"]),
                  ("xl-table", ["--to", "excel", "--excel-mode", "table"]),
                  ("word", ["--to", "word"]), ("html", ["--to", "html"]),
                  ("ppt", ["--to", "ppt"]), ("image", ["--to", "image"]))
ROUNDS = 3
OFFICE_SECONDS, OFFICE_MIB = 3.0, 300.0
IMAGE_RATIO, IMAGE_SECONDS = 1.5, 1.0
TEXT_SECONDS = 1.0


def best_of(argv_for_round):
    runs = [measure(argv_for_round(r)) for r in range(ROUNDS)]
    return min(t for t, _ in runs), max(m for _, m in runs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--fixtures", default=os.path.join(here, "..", "tests", "data", "shadings"))
    ap.add_argument("--tiling", default=os.path.join(here, "..", "tests", "data", "tiling"))
    ap.add_argument("--kinds", default=",".join(KINDS),
                    help="comma-separated shading kinds (empty: none)")
    args = ap.parse_args()
    if not os.access(args.quendra, os.X_OK):
        sys.exit("no quendra at %s (build the release build first)" % args.quendra)
    mutool = shutil.which("mutool")

    scratch = tempfile.mkdtemp(prefix="quendra-shadings-bench-")
    missed = []
    try:
        print("%-16s %-8s %9s %9s %14s" % ("document", "target", "seconds", "peak MiB",
                                           "x mutool draw"))
        for kind in filter(None, args.kinds.split(",")):
            for size in ("many", "large"):
                name = "%s_%s" % (size, kind)
                pdf = os.path.join(args.fixtures, name + ".pdf")
                if not os.path.exists(pdf):
                    sys.exit("no %s (run tools/make_shading_fixtures.py)" % pdf)
                reference = None
                if mutool:
                    reference, peak = best_of(lambda r: [mutool, "draw", "-q", "-r", "72", "-o",
                                                         os.path.join(scratch, "m%d.png" % r),
                                                         pdf])
                    print("%-16s %-8s %9.2f %9.1f" % (name, "mutool", reference, peak))
                for target in TARGETS:
                    def argv(round_, target=target):
                        out = os.path.join(scratch, "%s-%s-%d" % (name, target, round_))
                        os.makedirs(out, exist_ok=True)
                        return [args.quendra, "--to", target, "--output-dir", out, pdf]
                    seconds, peak = best_of(argv)
                    ratio = ""
                    if target == "image" and reference:
                        ratio = "%.2f" % (seconds / reference)
                    print("%-16s %-8s %9.2f %9.1f %14s" % (name, target, seconds, peak, ratio))
                    if size != "many":
                        continue
                    if target in ("word", "html", "ppt") and (seconds > OFFICE_SECONDS or
                                                              peak > OFFICE_MIB):
                        missed.append("%s %s" % (name, target))
                    if target == "text" and seconds > TEXT_SECONDS:
                        missed.append("%s %s" % (name, target))
                    if target == "image" and seconds > IMAGE_SECONDS and (
                            not reference or seconds > IMAGE_RATIO * reference):
                        missed.append("%s %s" % (name, target))
        for name in TILING:
            pdf = os.path.join(args.tiling, name + ".pdf")
            if not os.path.exists(pdf):
                sys.exit("no %s (run tools/make_tiling_fixtures.py)" % pdf)
            reference = None
            if mutool:
                reference, peak = best_of(lambda r: [mutool, "draw", "-q", "-r", "72", "-o",
                                                     os.path.join(scratch, "m%d.png" % r), pdf])
                print("%-16s %-8s %9.2f %9.1f" % (name, "mutool", reference, peak))
            for target, options in TILING_TARGETS:
                def argv(round_, target=target, options=options):
                    out = os.path.join(scratch, "%s-%s-%d" % (name, target, round_))
                    os.makedirs(out, exist_ok=True)
                    return [args.quendra] + options + ["--output-dir", out, pdf]
                seconds, peak = best_of(argv)
                ratio = ""
                if target == "image" and reference:
                    ratio = "%.2f" % (seconds / reference)
                print("%-16s %-8s %9.2f %9.1f %14s" % (name, target, seconds, peak, ratio))
                if target in ("word", "html", "ppt") and (seconds > OFFICE_SECONDS or
                                                          peak > OFFICE_MIB):
                    missed.append("%s %s" % (name, target))
                if target in ("text", "excel") and seconds > TEXT_SECONDS:
                    missed.append("%s %s" % (name, target))
                if target == "image" and seconds > IMAGE_SECONDS and (
                        not reference or seconds > IMAGE_RATIO * reference):
                    missed.append("%s %s" % (name, target))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("Goals: %s" % ("met" if not missed else "NOT met for " + ", ".join(missed)))


if __name__ == "__main__":
    main()
