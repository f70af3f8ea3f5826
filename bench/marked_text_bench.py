#!/usr/bin/python3
"""Times the text pass on pages whose text is marked content, as tagged documents and cairo
write it.

    marked_text_bench.py PROGRAM [PROGRAM ...] [--pages N] [--runs N]

Two documents (written here) have N pages (10) of 100 lines of 30 words at 5 points. Each word
is a marked-content sequence: a tagged span "/Span << /MCID n >> BDC ... EMC", every third one
named from the page's Properties (an object of its own, "/OC /oc1 BDC"). In the second
document every fifth word is instead a span whose ActualText gives its text over glyphs of
other letters. Each program converts each with `--to text` and `--to word`; the best of the
runs (5) is printed in milliseconds per page, with user CPU seconds of that run.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time
import zlib


def write_pdf(path, pages, actual_text):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /OCG /Name (Layer) >>"]
    kids = []
    for _ in range(pages):
        ops = ["BT /F1 5 Tf"]
        mcid = 0
        for line in range(100):
            y = 760 - line * 7.2
            for word in range(30):
                x = 20 + word * 19
                text = "w%02d%02d" % (line, word)
                ops.append("1 0 0 1 %g %g Tm" % (x, y))
                if actual_text and word % 5 == 0:
                    ops.append("/Span << /ActualText (%s) >> BDC (xyzzy) Tj EMC" % text)
                elif word % 3 == 0:
                    ops.append("/OC /oc1 BDC (%s) Tj EMC" % text)
                else:
                    ops.append("/Span << /MCID %d >> BDC (%s) Tj EMC" % (mcid, text))
                    mcid += 1
        ops.append("ET")
        data = zlib.compress("\n".join(ops).encode())
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data +
                       b"\nendstream")
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                       b" /Resources << /Font << /F1 3 0 R >> /Properties << /oc1 4 0 R >> >>"
                       b" >>" % content)
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (
        pages, b" ".join(b"%d 0 R" % k for k in kids))
    out = bytearray(b"%PDF-1.5\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def time_conversions(args, work, env, pdf, document):
    """Prints the best run of each program on the document, per target."""
    for target in ("text", "word"):
        for program in args.programs:
            best = None
            for run in range(args.runs):
                out = os.path.join(work, "out%d" % run)
                before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
                start = time.perf_counter()
                subprocess.run([program, "--quiet", "--to", target, "--output-dir", out, pdf],
                               env=env, check=True)
                elapsed = time.perf_counter() - start
                user = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime - before
                if best is None or elapsed < best[0]:
                    best = (elapsed, user)
            print("%-10s %-5s %-50s %8.1f ms/page %6.2f s user" %
                  (document, target, program, best[0] * 1000 / args.pages, best[1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--pages", type=int, default=10)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="marked-bench-") as work:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
        for document, actual_text in (("tagged", False), ("actualtext", True)):
            pdf = os.path.join(work, document + ".pdf")
            write_pdf(pdf, args.pages, actual_text)
            time_conversions(args, work, env, pdf, document)
    return 0


if __name__ == "__main__":
    sys.exit(main())
