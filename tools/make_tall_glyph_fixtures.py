#!/usr/bin/python3
"""Makes tests/data/text/brace_lines.pdf, a glyph many times taller than the words beside it:
five 9-point italic lines (Helvetica-Oblique) beside a brace that spans them, drawn 64 points
high and 14 wide (`14 0 0 64 Tm (})`), its baseline on the last line's. The lines read as
drawn, the brace on a line of its own; their section of tests/data/text/mixed_sizes.txt is
written by make_mixed_size_fixtures.py from BRACE_LINES.

Written by hand with base-14 fonts; needs nothing beyond Python.

Also tall_sign_thai.pdf, headless Chromium's print of a Thai exam question (Garuda, 12 points)
whose summation sign, 36 points high in DejaVu Sans with its limits over and under it at 8
points, stands in the line between the question and its condition on i, the term after it
squared (a raised 2): the question's words read in order on one line, the sign and its limits
apart. Needs chromium, fonts-thai-tlwg and
fonts-dejavu-core; its section of mixed_sizes.txt comes from SIGN and TALL_SIGN_LINES.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from font_fixture_parts import packed  # noqa: E402
from make_document_fixtures import write_classic  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "text")
BRACE = "}"
BRACE_LINES = [
    "Members of the household themselves",
    "who are wholly or mainly insured",
    "at work under the scheme, and the",
    "children under 14 to 16 of age",
    "in full-time education are covered",
]
LEADING = 11
TOP = 150

SIGN = "\u2211"
SIGN_LIMITS = ["10", "i=1"]
# The question's words before and after the sign; the term after it is i squared, its 2 a
# superscript (read "i2", or "i²" where the reader keeps it raised).
QUESTION = ["ข้อ 1. จงหาค่าของ", "i%s เมื่อ i เป็นจำนวนเต็มบวก"]
TALL_SIGN_LINES = SIGN_LIMITS + [QUESTION[0] + " " + QUESTION[1] % "2"]
THAI_HTML = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
@page { size: 420pt 140pt; margin: 0 }
body { font-family: Garuda; font-size: 12pt; margin: 0; padding: 24pt }
.sum { display: inline-flex; flex-direction: column; align-items: center;
       vertical-align: middle; line-height: 1 }
.limit { font-size: 8pt }
.sign { font-size: 36pt; font-family: 'DejaVu Sans' }
</style></head><body>
<p>%s <span class="sum"><span class="limit">%s</span><span class="sign">%s</span><span
class="limit">%s</span></span> %s</p>
</body></html>
"""


def literal(text):
    return text.encode("latin-1").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(
        b")", b"\\)")


def brace_pdf(path):
    ops = [b"BT /F2 1 Tf 14 0 0 64 40 %d Tm (%s) Tj ET" % (TOP - LEADING * 4, literal(BRACE))]
    for number, line in enumerate(BRACE_LINES):
        ops.append(b"BT /F1 9 Tf 1 0 0 1 62 %d Tm (%s) Tj ET"
                   % (TOP - LEADING * number, literal(line)))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 4 0 R"
           b" /Contents 5 0 R >>",
        4: b"<< /Font << /F1 10 0 R /F2 11 0 R >> >>",
        5: packed(b"\n".join(ops) + b"\n"),
        10: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique"
            b" /Encoding /WinAnsiEncoding >>",
        11: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    with open(path, "wb") as f:
        f.write(write_classic(objects))


def chromium_print(page, path, scratch, timeout=180):
    """Headless Chromium's print of the HTML file `page` to the PDF `path`, its profile in
    `scratch`."""
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + os.path.join(scratch, "profile"),
                    "--no-pdf-header-footer", "--print-to-pdf=" + path, page],
                   check=True, timeout=timeout, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def thai_sign_pdf(path):
    scratch = tempfile.mkdtemp()
    try:
        page = os.path.join(scratch, "question.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(THAI_HTML % (QUESTION[0], SIGN_LIMITS[0], SIGN, SIGN_LIMITS[1],
                                 QUESTION[1] % "<sup>2</sup>"))
        chromium_print(page, path, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    brace_pdf(os.path.join(OUT, "brace_lines.pdf"))
    thai_sign_pdf(os.path.join(OUT, "tall_sign_thai.pdf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
