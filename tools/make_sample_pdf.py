#!/usr/bin/env python3
"""Writes tests/data/sample.pdf: a small two-page text PDF with a Flate-compressed content
stream, an indirect stream length, an info dictionary and a classic cross-reference table."""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "sample.pdf")


def page_content(lines):
    ops = ["BT", "/F1 14 Tf", "72 720 Td", "18 TL"]
    for line in lines:
        text = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        ops.append("(%s) Tj T*" % text)
    ops.append("ET")
    ops.append("0.5 w 72 700 m 300 700 l S")
    return ("\n".join(ops) + "\n").encode("latin-1")


def main():
    page1 = zlib.compress(page_content([
        "Quendra sample document",
        "A text PDF written by hand for the converter.",
        "Second line (with parentheses) and a backslash \\.",
    ]))
    page2 = page_content(["Page two", "Plain, unfiltered content."])

    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(page1) + page1 + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>",
        b"<< /Length 8 0 R >>\nstream\n" + page2 + b"endstream",
        b"%d" % len(page2),
        b"<< /Title (Quendra sample) /Producer (tools/make_sample_pdf.py) >>",
    ]

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n" % (len(objects) + 1)
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 9 0 R >>\n" % (len(objects) + 1)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    with open(OUT, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
