#!/usr/bin/env python3
"""Writes the inline-image payloads of tests/data/inline_images/: the data of one small image
per filter an inline image may use, each made by an independent encoder, and INDEX.tsv.

- ccf.bin: a 100 x 202 bilevel picture in CCITT group 4 (K -1), from libtiff (ppm2tiff and
  tiffcp -c g4), ending in its end-of-block code;
- dct.bin: a 20 x 12 RGB picture from cjpeg;
- fl.bin: 16 x 8 gray samples through zlib; lzw.bin and rl.bin: the same samples through the
  LZW (early change 1) and run-length encoders of make_decoder_fixtures.py; a85.bin and
  ahx.bin: ASCII85 with "~>" and ASCIIHex with ">";
- none.bin: 16 x 8 gray samples, unfiltered, that hold the bytes of " EI " and "EI\\n"
  (values a picture may well have).

INDEX.tsv: file <TAB> the inline image's dictionary entries (abbreviated keys).

It also writes a seed of fuzz/interpreter_fuzzer.cpp: content that shows every payload, with
none and with three bytes of white space before "EI", each image followed by a path.

Usage: make_inline_image_fixtures.py [OUTPUT_FOLDER [SEED_FILE]]
       (default: tests/data/inline_images and fuzz/corpus/interpreter/inline_images.txt)
"""
import base64
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_decoder_fixtures import lzw_encode, run_length_encode  # noqa: E402


def run(args):
    """Runs a program with an argument vector and a time limit; fails on a bad exit status."""
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                            check=False)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
    return result.stdout


def bilevel_rows(width, height):
    """Bands, a wedge and a checker: rows a fax coder gives codes of every kind."""
    rows = []
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            black = (x // 10 + y // 12) % 3 == 0 or abs(x - 50) < (y % 40) // 2
            if y > 150 and (x // 3 + y // 3) % 2 == 0:
                black = not black
            if black:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return b"".join(rows)


def tiff_strip(path):
    """The bytes of the one strip of a little-endian or big-endian TIFF file."""
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    offset = length = None
    for i in range(count):
        entry = data[ifd + 2 + 12 * i:ifd + 14 + 12 * i]
        tag, kind, n = struct.unpack(order + "HHI", entry[:8])
        value = struct.unpack(order + ("H" if kind == 3 else "I"), entry[8:10 if kind == 3 else 12])
        if n != 1:
            raise RuntimeError("more than one strip")
        if tag == 273:
            offset = value[0]
        elif tag == 279:
            length = value[0]
    return data[offset:offset + length]


def fax_g4(width, height):
    with tempfile.TemporaryDirectory() as tmp:
        pbm = os.path.join(tmp, "page.pbm")
        with open(pbm, "wb") as f:
            f.write(b"P4\n%d %d\n" % (width, height) + bilevel_rows(width, height))
        plain = os.path.join(tmp, "plain.tif")
        g4 = os.path.join(tmp, "g4.tif")
        run(["ppm2tiff", pbm, plain])
        run(["tiffcp", "-c", "g4", "-r", str(height), plain, g4])
        return tiff_strip(g4)


def jpeg(width, height):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "picture.ppm")
        pixels = bytearray()
        for y in range(height):
            for x in range(width):
                pixels += bytes((x * 12 % 256, y * 20 % 256, (x * y * 7) % 256))
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
        return run(["cjpeg", "-quality", "90", ppm])


def gray_samples():
    return bytes((x * 16 + y * 3) % 256 for y in range(8) for x in range(16))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "data",
                                                              "inline_images")
    os.makedirs(out, exist_ok=True)
    gray = gray_samples()
    raw = bytearray(gray)
    raw[20:24] = b" EI "
    raw[70:73] = b"EI\n"
    cases = [
        ("ccf.bin", "/IM true /W 100 /H 202 /BPC 1 /F /CCF /DP << /K -1 /Columns 100 >>",
         fax_g4(100, 202)),
        ("dct.bin", "/W 20 /H 12 /CS /RGB /BPC 8 /F /DCT", jpeg(20, 12)),
        ("fl.bin", "/W 16 /H 8 /CS /G /BPC 8 /F /Fl", zlib.compress(gray, 9)),
        ("lzw.bin", "/W 16 /H 8 /CS /G /BPC 8 /F /LZW", lzw_encode(gray)),
        ("rl.bin", "/W 16 /H 8 /CS /G /BPC 8 /F /RL", run_length_encode(gray)),
        ("a85.bin", "/W 16 /H 8 /CS /G /BPC 8 /F /A85", base64.a85encode(gray) + b"~>"),
        ("ahx.bin", "/W 16 /H 8 /CS /G /BPC 8 /F /AHx", gray.hex().upper().encode() + b">"),
        ("none.bin", "/W 16 /H 8 /CS /G /BPC 8", bytes(raw)),
    ]
    with open(os.path.join(out, "INDEX.tsv"), "w") as index:
        for name, entries, data in cases:
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            index.write("%s\t%s\n" % (name, entries))
    seed = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "fuzz", "corpus",
                                                              "interpreter", "inline_images.txt")
    with open(seed, "wb") as f:
        for _, entries, data in cases:
            for spaces in (b"", b"\n \r"):
                f.write(b"q 10 0 0 10 0 0 cm BI " + entries.encode() + b" ID " + data + spaces +
                        b"EI Q 0 0 m 5 5 l S\n")


if __name__ == "__main__":
    main()
