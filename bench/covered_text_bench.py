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


def write_pdf(path, pages):
    contents = []
    for _ in range(pages):
        ops = ["BT /F1 5 Tf ET"]
        for line in range(100):
            y = 760 - line * 7.2
            for word in range(30):
                x = 20 + word * 19
                ops.append("0 g BT /F1 5 Tf %g %g Td (w%02d%02d) Tj ET" % (x, y, line, word))
                ops.append("1 g %g %g 18 3 re f" % (x, y + 2))
        ops.append("1 g 0 0 612 400 re f")
        contents.append("\n".join(ops))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" %
               (" ".join("%d 0 R" % (4 + 2 * i) for i in range(pages)), pages),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i, content in enumerate(contents):
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                       "/Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (i + 1, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    out += b"".join(("%010d 00000 n \n" % o).encode() for o in offsets)
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" %
            (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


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
