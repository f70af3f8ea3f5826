#!/usr/bin/python3
"""Times the text pass on pages of thousands of words and of fills painted over them.

    covered_text_bench.py PROGRAM [PROGRAM ...] [--pages N] [--runs N]

The document (written here) has N pages (10) of 3000 words each, in 100 lines of 30 words at
5 points. After each word a white box is filled over the word's top half (covering no word
wholly), and each page ends with a box over its lower half (covering its last 50 lines). Each
program converts it with `--to text` and `--to html`, the best of the runs (5) is printed in
milliseconds per page.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from reportlab.pdfgen import canvas


def write_pdf(path, pages):
    c = canvas.Canvas(path, pagesize=(612, 792))
    for _ in range(pages):
        c.setFont("Helvetica", 5)
        for line in range(100):
            y = 760 - line * 7.2
            for word in range(30):
                x = 20 + word * 19
                c.setFillGray(0)
                c.drawString(x, y, "w%02d%02d" % (line, word))
                c.setFillGray(1)
                c.rect(x, y + 2, 18, 3, stroke=0, fill=1)
        c.rect(0, 0, 612, 400, stroke=0, fill=1)
        c.showPage()
    c.save()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--pages", type=int, default=10)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="covered-bench-") as work:
        pdf = os.path.join(work, "covered.pdf")
        write_pdf(pdf, args.pages)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        for target in ("text", "html"):
            for program in args.programs:
                best = None
                for run in range(args.runs):
                    out = os.path.join(work, "out%d" % run)
                    start = time.perf_counter()
                    subprocess.run([program, "--quiet", "--to", target, "--output-dir", out, pdf],
                                   env=env, check=True)
                    elapsed = time.perf_counter() - start
                    best = elapsed if best is None else min(best, elapsed)
                print("%-5s %-60s %8.1f ms/page" % (target, program, best * 1000 / args.pages))
    return 0


if __name__ == "__main__":
    sys.exit(main())
