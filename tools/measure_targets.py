#!/usr/bin/python3
"""Speed and memory of the Excel, PowerPoint, HTML and image targets beside the text target.

Converts the large generated documents with `quendra --to text`, `--to excel --excel-mode
table`, `--to excel` (page mode), `--to ppt`, `--to html` and `--to image` (PNG at 150 dpi),
each three times, and prints per document and target the best time per page and the peak
memory (`--only TARGET` measures one target and skips the goals of the others). Then the package step alone:
the parts of each workbook and presentation written are zipped as the program does it (`zip -q
-r` in the work folder) and the archive moved into place, best of three.

Goals: ppt and excel table at most 20 ms per page, excel page at most twice the text target,
html at most 25 ms per page, the zip with the move at most 100 ms. Use the release build:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build/release -j3 --target quendra
    tools/measure_targets.py --quendra build/release/app/quendra [--only image]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from word_bench import measure, page_count  # noqa: E402

DOCUMENTS = ("i1_long_text", "i2_mixed_30_pages")
ROUNDS = 3
TARGETS = (("text", ["--to", "text"], ".txt"),
           ("excel table", ["--to", "excel", "--excel-mode", "table"], ".xlsx"),
           ("excel page", ["--to", "excel", "--excel-mode", "page"], ".xlsx"),
           ("ppt", ["--to", "ppt"], ".pptx"),
           ("html", ["--to", "html"], "_html"),
           ("image", ["--to", "image", "--image-type", "png", "--dpi", "150"], "_image"))
GOAL_MS = {"excel table": 20.0, "ppt": 20.0, "html": 25.0}
EXCEL_PAGE_TIMES_TEXT = 2.0
PACKAGE_GOAL_MS = 100.0


def package_step(package, scratch):
    """Best time in ms of zipping the package's parts and moving the archive into place."""
    best = None
    for round_ in range(ROUNDS):
        work = os.path.join(scratch, "work%d" % round_)
        with zipfile.ZipFile(package) as z:
            z.extractall(work)
        names = sorted(n for n in os.listdir(work) if not n.startswith("."))
        destination = os.path.join(scratch, "moved%d%s" % (round_, os.path.splitext(package)[1]))
        env = {k: v for k, v in os.environ.items() if k not in ("ZIP", "ZIPOPT")}
        start = time.perf_counter()
        subprocess.run(["zip", "-q", "-r", "output.zip"] + names, cwd=work, env=env, check=True)
        os.rename(os.path.join(work, "output.zip"), destination)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
        shutil.rmtree(work)
        os.unlink(destination)
    return best * 1000.0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--corpus", default=os.path.join(here, "..", "..", "shared", "corpus",
                                                     "generated"))
    ap.add_argument("--only", choices=[label for label, _, _ in TARGETS])
    args = ap.parse_args()
    targets = [t for t in TARGETS if args.only in (None, t[0])]
    if not os.access(args.quendra, os.X_OK):
        sys.exit("no quendra at %s (build the release build first)" % args.quendra)

    scratch = tempfile.mkdtemp(prefix="quendra-targets-")
    verdicts = []
    try:
        print("%-20s %-12s %10s %10s" % ("document", "target", "ms/page", "peak MiB"))
        packages = []
        for name in DOCUMENTS:
            pdf = os.path.join(args.corpus, name + ".pdf")
            if not os.path.exists(pdf):
                sys.exit("no %s" % pdf)
            pages = page_count(pdf)
            times = {}
            for label, options, suffix in targets:
                runs = []
                for round_ in range(ROUNDS):
                    out = os.path.join(scratch, "%s-%s-%d" % (name, label.replace(" ", "-"),
                                                             round_))
                    os.makedirs(out)
                    runs.append(measure([args.quendra, "-q"] + options +
                                        ["--output-dir", out, pdf]))
                    if round_ == 0 and suffix in (".xlsx", ".pptx"):
                        packages.append((name, label, os.path.join(out, name + suffix)))
                    else:
                        shutil.rmtree(out)
                best = min(t for t, _ in runs) * 1000.0 / pages
                times[label] = best
                print("%-20s %-12s %10.2f %10.1f" % (name, label, best,
                                                     max(m for _, m in runs)))
            for label, goal in GOAL_MS.items():
                if label not in times:
                    continue
                verdicts.append(("%s %s %.2f ms/page, goal %.0f" % (name, label, times[label],
                                                                   goal),
                                 times[label] <= goal))
            if "text" in times and "excel page" in times:
                limit = EXCEL_PAGE_TIMES_TEXT * times["text"]
                verdicts.append(("%s excel page %.2f ms/page, goal %.2f (2 x text)" %
                                 (name, times["excel page"], limit), times["excel page"] <= limit))
        if packages:
            print()
            print("%-20s %-12s %10s %10s" % ("document", "package", "zip+move", "KiB"))
        for name, label, package in packages:
            ms = package_step(package, scratch)
            print("%-20s %-12s %8.1f ms %10.0f" % (name, label, ms,
                                                   os.path.getsize(package) / 1024.0))
            verdicts.append(("%s %s package %.1f ms, goal %.0f" % (name, label, ms,
                                                                   PACKAGE_GOAL_MS),
                             ms <= PACKAGE_GOAL_MS))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print()
    for text, met in verdicts:
        print("%s: %s" % (text, "met" if met else "NOT met"))


if __name__ == "__main__":
    main()
