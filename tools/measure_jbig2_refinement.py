#!/usr/bin/python3
"""How close a JBIG2 refinement coded with typical prediction (TPGRON) comes to the same
refinement coded without it, through the whole program.

A page of text is drawn by mutool (100 dpi, 1 bit); its reference is the same page with a
quarter of its edge pixels flipped, as a lossy first pass leaves it. Each refinement template
(0 with the nominal and with other AT pixels, 1) refines the reference to the page, coded once
without and once with typical prediction by the encoders of tools/make_jbig2_fixtures.py.
Every stream becomes a one-image PDF page of the picture's size, `quendra --to image` draws it
at 72 dpi, and the script prints per template the PSNR of the typical-prediction page against
the page without it ("identical" when they match), and against the page as drawn.

Goal: every typical-prediction page within 25 dB of the page without it.

    cmake --build build/sanitize -j3 --target quendra
    tools/measure_jbig2_refinement.py --quendra build/sanitize/app/quendra
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_jbig2_fixtures as jb  # noqa: E402

GOAL_DB = 25.0
CASES = ((0, [-1, -1, -1, -1], "template 0"), (0, [-3, -1, 2, 2], "template 0, other AT"),
         (1, None, "template 1"))
TEXT = ["Quendra measures typical prediction of refinement regions.",
        "The quick brown fox jumps over the lazy dog 0123456789.",
        "Pack my box with five dozen liquor jugs; sphinx of black quartz.",
        "JBIG2 generic refinement: templates 0 and 1, on and off."] * 3


def pdf(objects):
    """A PDF file of the given object bodies (object 1 the catalog)."""
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return out


def stream_object(head, data):
    return b"<< %s /Length %d >>\nstream\n" % (head, len(data)) + data + b"\nendstream"


def text_pdf():
    content = "BT /F1 11 Tf 14 TL 20 270 Td " + " ".join("(%s) '" % t for t in TEXT) + " ET"
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 290] "
                b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                stream_object(b"", content.encode()),
                b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def jbig2_pdf(w, h, data):
    content = b"q %d 0 0 %d 0 0 cm /Im Do Q" % (w, h)
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] "
                b"/Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>" % (w, h),
                stream_object(b"", content),
                stream_object(b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                              b"/ColorSpace /DeviceGray /BitsPerComponent 1 "
                              b"/Filter /JBIG2Decode" % (w, h), data)])


def read_pbm(data):
    parts = data.split(b"\n", 2)
    w, h = map(int, parts[1].split())
    rows, rb = parts[2], (w + 7) // 8
    return [[(rows[y * rb + x // 8] >> (7 - x % 8)) & 1 for x in range(w)] for y in range(h)]


def read_png(path):
    """Samples of an 8-bit, non-interlaced PNG: (width, height, channels, bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, head = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = head
    assert depth == 8 and interlace == 0, "8-bit non-interlaced PNG expected"
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw, stride = zlib.decompress(idat), w * channels
    out, prev = bytearray(), bytearray(stride)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out += line
        prev = line
    return w, h, channels, bytes(out)


def psnr(a, b):
    if a == b:
        return math.inf
    if len(a) != len(b):
        return 0.0
    mse = sum((x - y) * (x - y) for x, y in zip(a, b)) / len(a)
    return 10 * math.log10(255 * 255 / mse)


def draw(quendra, folder, name, data):
    path = os.path.join(folder, name + ".pdf")
    with open(path, "wb") as f:
        f.write(data)
    out = os.path.join(folder, "out")
    subprocess.run([quendra, "--to", "image", "--image-type", "png", "--dpi", "72", "--quiet",
                    "--output-dir", out, path], check=True)
    return read_png(os.path.join(out, name + "_image", name + ".png"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quendra", required=True)
    args = parser.parse_args(argv[1:])
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "text.pdf"), "wb") as f:
            f.write(text_pdf())
        subprocess.run(["mutool", "draw", "-q", "-r", "100", "-o",
                        os.path.join(folder, "text.pbm"), os.path.join(folder, "text.pdf")],
                       check=True, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "text.pbm"), "rb") as f:
            page = read_pbm(f.read())
        h, w = len(page), len(page[0])
        rng = jb.Rng(0x51A7E)
        reference = [list(r) for r in page]
        for y in range(h):
            for x in range(w):
                if jb.predicted_pixel(page, x, y) is None and rng.chance(1, 4):
                    reference[y][x] ^= 1
        drawn = draw(args.quendra, folder, "plain-page",
                     jbig2_pdf(w, h, jb.segment(0, 48, jb.page_info(w, h)) +
                               jb.segment(1, 38, jb.generic_region(page))))
        failed = False
        print("%d x %d page, %d pixels of the reference differ" % (
            w, h, sum(a != b for ra, rb in zip(page, reference) for a, b in zip(ra, rb))))
        for templ, at, label in CASES:
            pages = []
            for tpgron in (False, True):
                data = jb.segment(0, 48, jb.page_info(w, h)) + jb.segment(
                    1, 38, jb.generic_region(reference)) + jb.segment(
                    2, 42, jb.refinement_region(page, reference, op=4, templ=templ,
                                                tpgron=tpgron, at=at))
                pages.append(draw(args.quendra, folder, "t%d-%d" % (templ, tpgron),
                                  jbig2_pdf(w, h, data)))
            against_plain = psnr(pages[0][3], pages[1][3])
            against_drawn = psnr(drawn[3], pages[1][3])
            failed = failed or against_plain < GOAL_DB
            print("%-22s typical prediction vs without: %s; vs the page: %s" % (
                label, "identical" if against_plain == math.inf else "%.1f dB" % against_plain,
                "identical" if against_drawn == math.inf else "%.1f dB" % against_drawn))
        print("goal: within %.0f dB: %s" % (GOAL_DB, "missed" if failed else "met"))
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
