#!/usr/bin/env python3
"""Writes the regression fixtures of tests/data/regressions/, each named after the fault it
shows, and copies them into the seed folders of the fuzz targets that reach the fault.

- stream-object-across-content-streams.pdf: a page whose contents are two streams; the first
  ends inside a stream object (a dictionary, the keyword stream and its data), so that reading
  on over the object's end moves the content reader to the second stream and drops the first
  while the object is still being cut out of it.
- stream-object-across-encrypted-content-streams.pdf: the same across the streams of an
  RC4-encrypted file (empty user password, made by qpdf), where the stream object is the
  JBIG2Globals of an inline image: it is read after the content reader has left the decrypted
  stream it was cut from (which matters when the file is read from memory).

Usage: make_regression_fixtures.py [OUTPUT_FOLDER [SEED_ROOT]]
       (default: tests/data/regressions and fuzz/corpus of this tree)
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_document_fixtures import write_classic  # noqa: E402

ROOT = os.path.join(HERE, "..")

# fixture -> fuzz targets whose seeds it joins
SEEDS = {
    "stream-object-across-content-streams.pdf": ["textdevice", "render"],
    "stream-object-across-encrypted-content-streams.pdf": ["textdevice", "render"],
}


def stream(data, entries=b""):
    return b"<< %s/Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def page_document(first, second):
    """One 200 x 200 page whose contents are the two streams, with a Helvetica font F1."""
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R]"
            b" /Resources << /Font << /F1 6 0 R >> >> >>"),
        # No line end after the data: the stream object's data end where the stream does.
        4: b"<< /Length %d >>\nstream\n" % len(first) + first + b"endstream",
        5: stream(second),
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }


def across_content_streams():
    first = b"0 0 m 10 10 l S\n<< /Length 3 >> stream\nabc"
    second = b"endstream 20 20 m 30 30 l S BT /F1 12 Tf 50 50 Td (after) Tj ET"
    return write_classic(page_document(first, second))


def across_encrypted_content_streams():
    # The image is the last thing drawn: a JBIG2 decoder reads its source to the end.
    first = (b"20 20 m 30 30 l S BT /F1 12 Tf 50 50 Td (after) Tj ET"
             b" q 8 0 0 1 0 20 cm BI /W 8 /H 1 /IM true /F /JBIG2Decode"
             b" /DP << /JBIG2Globals << /Length 3 >> stream\nabc")
    second = b"endstream >> ID \n\x00\nEI Q"
    plain = write_classic(page_document(first, second))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "plain.pdf")
        dst = os.path.join(tmp, "encrypted.pdf")
        with open(src, "wb") as f:
            f.write(plain)
        subprocess.run(["qpdf", "--allow-weak-crypto", "--compress-streams=n", "--encrypt", "",
                        "owner", "40", "--", src, dst], check=True, capture_output=True)
        with open(dst, "rb") as f:
            return f.read()


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "tests", "data", "regressions")
    seeds = argv[2] if len(argv) > 2 else os.path.join(ROOT, "fuzz", "corpus")
    os.makedirs(out, exist_ok=True)
    files = {
        "stream-object-across-content-streams.pdf": across_content_streams(),
        "stream-object-across-encrypted-content-streams.pdf": across_encrypted_content_streams(),
    }
    for name, data in files.items():
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(data)
        for target in SEEDS[name]:
            folder = os.path.join(seeds, target)
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(path, os.path.join(folder, "regression-" + name))


if __name__ == "__main__":
    main(sys.argv)
