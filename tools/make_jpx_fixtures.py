#!/usr/bin/env python3
"""Writes the JPEG 2000 test fixtures of tests/data/jpx with independent tools.

Pictures are drawn with PIL (shapes, text and noise from a fixed xorshift generator), raw
sample files are written here, and opj_compress encodes them with the options of each case.
opj_decompress is the oracle: its samples (one PGX file per component) are packed into the
decoder's output layout (raster order, all components of a pixel in turn, each sample in its
component's precision, rows padded to a byte; a subsampled component's sample is the one at
ceil(x / XRsiz) of the tile that holds the pixel, kept inside that tile). For lossless cases
the script also checks that opj_decompress gives back the source samples, except where
opj_compress reads a subsampled raw plane of odd size (it takes floor(size / sep) samples).
The 2x2 chroma case has four components: opj_decompress turns three components subsampled
like Y, Cb, Cr into upsampled RGB, which is not what the decoder delivers.

Every case is one line of MANIFEST.tsv:

    name <TAB> encoded file <TAB> expected file <TAB> check <TAB> width <TAB> height <TAB> depths

check is "exact", "lossy" (within 4 per sample, PSNR at least 45 dB), "refused" (a coding
the decoder does not follow, which it must report and give no data for; expected file "-")
or "nocrash" (a feature the decoder skips: it must only end cleanly; expected file "-");
depths lists the components' precisions, "s" marking signed ones (8,8,8 or s8).

Usage: make_jpx_fixtures.py [OUTPUT_FOLDER]   (default: tests/data/jpx of this tree)
       make_jpx_fixtures.py --fuzz-seeds fuzz/corpus/jpx

opj_compress writes no time stamps, so running it again gives the same bytes for the same
version of OpenJPEG.
"""
import glob
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw


class Rng:
    """xorshift32: a fixed generator, so the pictures do not depend on Python's."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n


def picture(width, height, seed):
    """An RGB picture: gradients, filled shapes, a line of text and some noise."""
    rng = Rng(seed)
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = ((x * 255 // max(1, width - 1)) & 0xFF,
                        (y * 255 // max(1, height - 1)) & 0xFF,
                        ((x + y) * 3) & 0xFF)
    d = ImageDraw.Draw(im)
    d.ellipse((width // 8, height // 8, width * 5 // 8, height * 3 // 4), fill=(200, 40, 30))
    d.rectangle((width // 2, height // 3, width - 3, height - 4), fill=(20, 90, 210))
    d.line((0, height - 1, width - 1, 0), fill=(250, 250, 250), width=2)
    d.text((2, 2), "Q2k", fill=(255, 255, 0))
    for _ in range(width * height // 20):
        x, y = rng.below(width), rng.below(height)
        v = rng.below(256)
        px[x, y] = (v, 255 - v, v // 2)
    return im


def samples_of(im):
    """Per-component sample lists of a PIL image."""
    bands = im.split()
    return [list(b.getdata()) for b in bands]


def raw_planes(width, height, depth, signed, count, seps, seed):
    """Component planes for raw input: smooth ramps with noise in the full range, or the
    given samples of a single component."""
    if isinstance(seed, list):
        return [(width, height, seed)]
    rng = Rng(seed)
    lo = -(1 << (depth - 1)) if signed else 0
    span = 1 << depth
    planes = []
    for c in range(count):
        dx, dy = seps[c]
        w, h = -(-width // dx), -(-height // dy)
        plane = []
        for y in range(h):
            for x in range(w):
                v = (x * 7 + y * 13 + c * 101) * max(1, span // 97)
                if rng.below(4) == 0:
                    v = rng.next()
                plane.append(lo + v % span)
        planes.append((w, h, plane))
    return planes


def write_raw(path, planes, depth):
    """opj_compress raw input: planes one after another, big-endian above 8 bits."""
    with open(path, "wb") as f:
        for _, _, plane in planes:
            for v in plane:
                if depth <= 8:
                    f.write(struct.pack(">b" if v < 0 else ">B", v))
                else:
                    f.write(struct.pack(">h" if v < 0 else ">H", v))


def run(args):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")))


def read_pgx(path):
    data = open(path, "rb").read()
    nl = data.index(b"\n")
    m = re.match(r"PG\s+(ML|LM)\s*([+-]?)\s*(\d+)\s+(\d+)\s+(\d+)", data[:nl].decode())
    order = "big" if m.group(1) == "ML" else "little"
    signed = m.group(2) == "-"
    depth, w, h = int(m.group(3)), int(m.group(4)), int(m.group(5))
    size = 1 if depth <= 8 else 2 if depth <= 16 else 4
    body = data[nl + 1:]
    vals = [int.from_bytes(body[i * size:(i + 1) * size], order, signed=signed)
            for i in range(w * h)]
    return {"w": w, "h": h, "depth": depth, "signed": signed, "vals": vals}


def codestream_of(data):
    """The codestream inside a JP2 file (the jp2c box), or the data itself."""
    if data[:1] == b"\xff":
        return data
    pos = 0
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        header = 8
        if length == 1:
            length = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            header = 16
        if kind == b"jp2h":
            pos += 8
            continue
        if kind == b"jp2c":
            return data[pos + header:]
        if length == 0:
            break
        pos += length
    raise ValueError("no codestream")


def read_siz(cs):
    i = cs.index(b"\xff\x51")
    f = struct.unpack(">HIIIIIIIIH", cs[i + 4:i + 40])
    siz = dict(xs=f[1], ys=f[2], xo=f[3], yo=f[4], xt=f[5], yt=f[6], xto=f[7], yto=f[8])
    comps = []
    for c in range(f[9]):
        s, xr, yr = cs[i + 40 + 3 * c:i + 43 + 3 * c]
        comps.append(dict(signed=bool(s & 0x80), depth=(s & 0x7F) + 1, xr=xr, yr=yr))
    siz["comps"] = comps
    return siz


def ceil_div(a, b):
    return -(-a // b)


def pack_output(siz, planes):
    """The decoder's output from per-component planes (each from ceil(offset / sep))."""
    out = bytearray()
    comps = siz["comps"]
    for y in range(siz["yo"], siz["ys"]):
        ty = (y - siz["yto"]) // siz["yt"]
        ty0 = max(siz["yto"] + ty * siz["yt"], siz["yo"])
        ty1 = min(siz["yto"] + (ty + 1) * siz["yt"], siz["ys"])
        bits = 0
        nbits = 0
        for x in range(siz["xo"], siz["xs"]):
            tx = (x - siz["xto"]) // siz["xt"]
            tx0 = max(siz["xto"] + tx * siz["xt"], siz["xo"])
            tx1 = min(siz["xto"] + (tx + 1) * siz["xt"], siz["xs"])
            for c, comp in enumerate(comps):
                plane = planes[c]
                xr, yr = comp["xr"], comp["yr"]
                cx0, cx1 = ceil_div(tx0, xr), ceil_div(tx1, xr)
                cy0, cy1 = ceil_div(ty0, yr), ceil_div(ty1, yr)
                if cx1 <= cx0 or cy1 <= cy0:
                    v = 0 if comp["signed"] else 1 << (comp["depth"] - 1)
                else:
                    cx = min(max(ceil_div(x, xr), cx0), cx1 - 1) - ceil_div(siz["xo"], xr)
                    cy = min(max(ceil_div(y, yr), cy0), cy1 - 1) - ceil_div(siz["yo"], yr)
                    v = plane["vals"][cy * plane["w"] + cx]
                d = comp["depth"]
                bits = (bits << d) | (v & ((1 << d) - 1))
                nbits += d
        pad = (-nbits) % 8
        out += (bits << pad).to_bytes((nbits + pad) // 8, "big")
    return bytes(out)


def decode_oracle(tmp, encoded):
    for old in glob.glob(os.path.join(tmp, "oracle_*.pgx")):
        os.remove(old)
    run(["opj_decompress", "-i", encoded, "-o", os.path.join(tmp, "oracle.pgx")])
    files = glob.glob(os.path.join(tmp, "oracle_*.pgx"))
    files.sort(key=lambda f: int(f.rsplit("_", 1)[1].split(".")[0]))
    return [read_pgx(f) for f in files]


def psnr(a, b, depth):
    se = sum((x - y) ** 2 for x, y in zip(a, b))
    if se == 0:
        return 99.0
    peak = (1 << depth) - 1
    return 10 * math.log10(peak * peak * len(a) / se)


# Cases: name, source, options, output extension, check.
# Sources: ("rgb", w, h, seed), ("gray", w, h, seed) or
# ("raw", w, h, count, depth, signed, seps, seed or the samples of one component).
RGB = ("rgb", 64, 48, 7)
GRAY = ("gray", 64, 48, 8)
CASES = [
    ("jp2_rgb", RGB, [], "jp2", "exact"),
    ("jp2_gray", GRAY, [], "jp2", "exact"),
    ("j2k_rgb", RGB, ["-n", "3"], "j2k", "exact"),
    ("j2k_one_level", GRAY, ["-n", "1"], "j2k", "exact"),
    ("rlcp", RGB, ["-p", "RLCP"], "j2k", "exact"),
    ("rpcl", RGB, ["-p", "RPCL"], "j2k", "exact"),
    ("pcrl", RGB, ["-p", "PCRL"], "j2k", "exact"),
    ("cprl", RGB, ["-p", "CPRL"], "j2k", "exact"),
    ("layers_lossless", RGB, ["-r", "20,10,1"], "j2k", "exact"),
    ("layers_rlcp", RGB, ["-r", "20,10,1", "-p", "RLCP"], "jp2", "exact"),
    ("blocks_16x16", RGB, ["-b", "16,16"], "j2k", "exact"),
    ("blocks_32x8", RGB, ["-b", "32,8"], "j2k", "exact"),
    ("tiles", RGB, ["-t", "24,20", "-n", "3"], "j2k", "exact"),
    ("tiles_offsets", RGB, ["-t", "24,20", "-T", "2,1", "-d", "5,3", "-n", "3"], "j2k", "exact"),
    ("image_offset", GRAY, ["-d", "3,7"], "j2k", "exact"),
    ("tileparts_r", RGB, ["-TP", "R", "-t", "32,32", "-n", "4"], "j2k", "exact"),
    ("plt_tlm", RGB, ["-PLT", "-TLM", "-t", "32,24", "-n", "3"], "j2k", "exact"),
    ("raw_1bit", ("raw", 4, 2, 1, 1, False, None, [1, 0, 1, 1, 0, 0, 1, 0]), ["-n", "1"], "j2k",
     "exact"),
    ("raw_1bit_wide", ("raw", 37, 8, 1, 1, False, None, 12), ["-n", "2"], "j2k", "exact"),
    ("raw_4bit", ("raw", 23, 17, 1, 4, False, None, 13), ["-n", "3"], "j2k", "exact"),
    ("raw_12bit", ("raw", 5, 3, 1, 12, False, None,
                   [0xABC, 0x123, 0xFFF, 0x000, 0x800, 1, 2, 3, 4, 5] + [0xFFF] * 5),
     ["-n", "1"], "j2k", "exact"),
    ("raw_12bit_rgb", ("raw", 29, 21, 3, 12, False, None, 15), ["-n", "3"], "j2k", "exact"),
    ("raw_16bit", ("raw", 31, 19, 2, 16, False, None, 16), ["-n", "3"], "j2k", "exact"),
    ("raw_signed", ("raw", 4, 2, 1, 8, True, None, [-1, -128, 127, 0, 1, -2, 64, -65]), ["-n", "1"],
     "j2k", "exact"),
    ("raw_signed_rgb", ("raw", 27, 13, 3, 8, True, None, 18), ["-n", "3", "-mct", "0"], "j2k", "exact"),
    ("chroma_2x2", ("raw", 34, 26, 4, 8, False, [(1, 1), (2, 2), (2, 2), (1, 1)], 19), ["-n", "3"],
     "j2k", "exact"),
    ("subsampled_odd_tiles", ("raw", 41, 29, 1, 8, False, [(2, 2)], 20),
     ["-t", "25,25", "-n", "2"], "j2k", "exact"),
    ("single_column_odd", ("raw", 1, 9, 1, 8, False, None, 21), ["-n", "2", "-d", "1,0"], "j2k",
     "exact"),
    ("irreversible_ict", RGB, ["-I", "-mct", "1"], "j2k", "lossy"),
    ("irreversible_layers", RGB, ["-I", "-r", "8,4,2"], "jp2", "lossy"),
    ("irreversible_gray", GRAY, ["-I", "-n", "4"], "j2k", "lossy"),
    ("truncated_53", RGB, ["-r", "3"], "j2k", "lossy"),
    # One precinct per resolution level, and predictable termination: decoded as without them.
    ("precincts_whole", RGB, ["-c", "[64,64]"], "j2k", "exact"),
    ("mode_erterm", RGB, ["-M", "16"], "j2k", "exact"),
    ("precincts", RGB, ["-c", "[16,16],[16,16]"], "j2k", "refused"),
    ("precincts_jp2", RGB, ["-c", "[32,32],[16,16]", "-p", "RPCL"], "jp2", "refused"),
    ("sop", RGB, ["-SOP"], "j2k", "refused"),
    ("eph", RGB, ["-EPH"], "j2k", "refused"),
    ("mode_bypass", RGB, ["-M", "1"], "j2k", "refused"),
    ("mode_reset", RGB, ["-M", "2"], "j2k", "refused"),
    ("mode_restart", RGB, ["-M", "4"], "j2k", "refused"),
    ("mode_vsc", RGB, ["-M", "8"], "j2k", "refused"),
    ("mode_segmark", RGB, ["-M", "32"], "j2k", "refused"),
    # opj_compress writes the POC of a tile other than the first only.
    ("poc", RGB, ["-t", "32,32", "-POC", "T1=0,0,1,2,3,RLCP/T1=2,0,1,6,3,CPRL"], "j2k",
     "refused"),
    ("roi", RGB, ["-ROI", "c=0,U=5"], "j2k", "nocrash"),
]


def make_source(tmp, src):
    """Writes the source file; returns (path, extra opj_compress options, source planes)."""
    if src[0] in ("rgb", "gray"):
        _, w, h, seed = src
        im = picture(w, h, seed)
        if src[0] == "gray":
            im = im.convert("L")
        path = os.path.join(tmp, "source." + ("ppm" if src[0] == "rgb" else "pgm"))
        im.save(path)
        return path, [], samples_of(im)
    _, w, h, count, depth, signed, seps, seed = src
    seps = seps or [(1, 1)] * count
    planes = raw_planes(w, h, depth, signed, count, seps, seed)
    path = os.path.join(tmp, "source.raw")
    write_raw(path, planes, depth)
    spec = "%d,%d,%d,%d,%s" % (w, h, count, depth, "s" if signed else "u")
    if any(s != (1, 1) for s in seps):
        spec += "@" + ":".join("%dx%d" % s for s in seps)
    return path, ["-F", spec], [p[2] for p in planes]


def depths_text(siz):
    return ",".join(("s" if c["signed"] else "") + str(c["depth"]) for c in siz["comps"])


def make_case(tmp, out_dir, case):
    name, src, options, ext, check = case
    source, extra, source_planes = make_source(tmp, src)
    encoded_name = name + "." + ext
    encoded = os.path.join(tmp, encoded_name)
    run(["opj_compress", "-i", source, "-o", encoded] + extra + options)
    shutil.copy(encoded, os.path.join(out_dir, encoded_name))
    siz = read_siz(codestream_of(open(encoded, "rb").read()))
    width, height = siz["xs"] - siz["xo"], siz["ys"] - siz["yo"]
    expected_name = "-"
    if check not in ("nocrash", "refused"):
        planes = decode_oracle(tmp, encoded)
        odd_subsampled = src[0] == "raw" and src[6] and any(
            (src[1] % dx or src[2] % dy) for dx, dy in src[6])
        if check == "exact" and not odd_subsampled and [p["vals"] for p in planes] != source_planes:
            raise RuntimeError("%s: opj_decompress does not give back the source" % name)
        if check == "lossy":
            for p, s in zip(planes, source_planes):
                if psnr(p["vals"], s, p["depth"]) < 30:
                    raise RuntimeError("%s: the lossy encoding is too coarse" % name)
        expected_name = name + ".out"
        with open(os.path.join(out_dir, expected_name), "wb") as f:
            f.write(pack_output(siz, planes))
    return "\t".join([name, encoded_name, expected_name, check, str(width), str(height),
                      depths_text(siz)])


def write_fixtures(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for old in glob.glob(os.path.join(out_dir, "*")):
        os.remove(old)
    lines = []
    with tempfile.TemporaryDirectory() as tmp:
        for case in CASES:
            lines.append(make_case(tmp, out_dir, case))
    with open(os.path.join(out_dir, "MANIFEST.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %d cases to %s" % (len(lines), out_dir))


def write_fuzz_seeds(out_dir):
    """Small encodings as seeds of fuzz/jpx_fuzzer.cpp."""
    os.makedirs(out_dir, exist_ok=True)
    seeds = [
        ("gray_jp2", ("gray", 16, 12, 31), ["-n", "3"], "jp2"),
        ("rgb_j2k", ("rgb", 12, 10, 32), ["-n", "2"], "j2k"),
        ("tiles_layers", ("rgb", 20, 14, 33), ["-t", "8,8", "-n", "2", "-r", "4,1", "-p", "RPCL"],
         "j2k"),
        ("irreversible", ("gray", 16, 16, 34), ["-I", "-n", "3", "-b", "4,4"], "j2k"),
        ("raw_12bit_sub", ("raw", 9, 7, 3, 12, False, [(1, 1), (2, 2), (2, 1)], 35), ["-n", "2"],
         "j2k"),
        ("raw_signed", ("raw", 6, 5, 1, 8, True, None, 36), ["-n", "1", "-TP", "R"], "j2k"),
        ("sop_eph", ("gray", 10, 10, 37), ["-SOP", "-EPH", "-n", "2"], "j2k"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        for name, src, options, ext in seeds:
            source, extra, _ = make_source(tmp, src)
            target = os.path.join(tmp, name + "." + ext)
            run(["opj_compress", "-i", source, "-o", target] + extra + options)
            shutil.copy(target, os.path.join(out_dir, name))
    print("wrote %d seeds to %s" % (len(seeds), out_dir))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    if len(argv) > 2 and argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(argv[2])
        return 0
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "tests", "data", "jpx")
    write_fixtures(out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
