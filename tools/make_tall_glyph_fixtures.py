#!/usr/bin/python3
"""Makes tests/data/text/brace_lines.pdf, a glyph many times taller than the words beside it:
five 9-point italic lines (Helvetica-Oblique) beside a brace that spans them, drawn 64 points
high and 14 wide (`14 0 0 64 Tm (})`), its baseline on the last line's. The lines read as
drawn, the brace on a line of its own; their section of tests/data/text/mixed_sizes.txt is
written by make_mixed_size_fixtures.py from BRACE_LINES.

Written by hand with base-14 fonts; needs nothing beyond Python.
"""
import os
import sys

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


def main():
    os.makedirs(OUT, exist_ok=True)
    brace_pdf(os.path.join(OUT, "brace_lines.pdf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
