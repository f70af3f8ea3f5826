#!/usr/bin/python3
"""Writes fax and JPEG decoder fixtures into a folder, made by independent encoders.

Pictures are drawn with PIL. Fax data come from libtiff (tiffcp -c g3, g3:fill, g3:2d, g4)
and from PIL's own CCITT writer (byte-aligned rows without end-of-line codes); the expected
pixels are libtiff's decoding of the same TIFF, read through PIL. JPEG data come from cjpeg
and jpegtran; the expected samples come from djpeg -dct float -nosmooth. A few JPEG files are
byte-patched copies (12-bit precision, lossless frame, renamed markers, changed component
identifiers).

Every case is one line of MANIFEST.tsv:

    name <TAB> kind <TAB> parameters <TAB> input <TAB> expected <TAB> check <TAB> message

kind is "fax" or "jpeg"; parameters is the fax DecodeParms dictionary ({K -1 Columns 301})
or "-"; expected is a file or "-"; check is
    exact     the decoded bytes equal the expected file
    gray      8-bit samples within 2 of the expected, PSNR at least 50 dB
    color     8-bit samples within 4 of the expected, PSNR at least 45 dB
    same:N    the decoded bytes equal those of case N (a recoding of the same coefficients)
    fail      nothing is decoded;
message is the one message the decoder reports, or "-" for none.

Usage: make_codec_fixtures.py OUTPUT_FOLDER
       make_codec_fixtures.py --fuzz-seeds FUZZ_CORPUS_FOLDER

With --fuzz-seeds it writes small seeds for fuzz/ccitt_fuzzer.cpp and fuzz/dct_fuzzer.cpp
into FUZZ_CORPUS_FOLDER/ccitt and FUZZ_CORPUS_FOLDER/dct.
"""
import os
import random
import struct
import subprocess
import sys

from PIL import Image, ImageDraw, TiffImagePlugin


def run(args, stdin=None):
    """Runs a program with an argument vector; its standard output, or an exception."""
    result = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            check=False)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
    return result.stdout


# ------------------------------------------------------------------------------------------
# Pictures


def bilevel_page(width, height, seed):
    """A scanned-looking page: text lines, a frame, a filled circle, rules and speckles."""
    rng = random.Random(seed)
    im = Image.new("L", (width, height), 255)
    d = ImageDraw.Draw(im)
    d.rectangle((2, 2, width - 3, height - 3), outline=0, width=2)
    d.ellipse((width // 10, height // 6, width // 10 + height // 3, height // 6 + height // 3),
              fill=0)
    y = 8
    while y < height - 12:
        d.text((width // 3, y), "Quendra fax %d ABCxyz 0123" % y, fill=0)
        y += 14
    for x in range(0, width, max(1, width // 17)):
        d.line((x, height - 20, x + 5, height - 5), fill=0, width=1)
    for _ in range(width * height // 400):
        d.point((rng.randrange(width), rng.randrange(height)), fill=0)
    return im.convert("1")


def photo(width, height, seed):
    """An RGB picture with smooth gradients, hard edges and noise."""
    rng = random.Random(seed)
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            px[x, y] = ((x * 255 // max(1, width - 1) + rng.randrange(12)) & 255,
                        (y * 255 // max(1, height - 1) + rng.randrange(12)) & 255,
                        ((x + y) * 3 + rng.randrange(12)) & 255)
    d = ImageDraw.Draw(im)
    d.ellipse((width // 4, height // 4, width * 3 // 4, height * 3 // 4), fill=(250, 30, 40))
    d.rectangle((4, 4, width // 3, height // 5), fill=(20, 200, 60))
    d.text((width // 5, height * 2 // 3), "JPEG 8x8", fill=(255, 255, 255))
    return im


# ------------------------------------------------------------------------------------------
# Fax


def tiff_strip(path):
    """The one strip of a TIFF file and its photometric interpretation."""
    with Image.open(path) as im:
        tags = im.tag_v2
        offsets = tags[TiffImagePlugin.STRIPOFFSETS]
        counts = tags[TiffImagePlugin.STRIPBYTECOUNTS]
        if len(offsets) != 1:
            raise RuntimeError("%s has %d strips" % (path, len(offsets)))
        photometric = tags[TiffImagePlugin.PHOTOMETRIC_INTERPRETATION]
    with open(path, "rb") as f:
        data = f.read()
    return data[offsets[0]:offsets[0] + counts[0]], photometric


def expected_rows(path, black_is_1):
    """libtiff's decoding of a one-strip bilevel TIFF as the filter delivers it: rows of
    whole bytes, fax-white pixels 1 and the bits after the last column 0, all inverted with
    BlackIs1. Fax white is the TIFF's 0 sample, which is black in a min-is-black file."""
    with Image.open(path) as im:
        im.load()
        width, height = im.size
        photometric = im.tag_v2[TiffImagePlugin.PHOTOMETRIC_INTERPRETATION]
        packed = bytearray(im.convert("1").tobytes())  # 1 is white, rows padded with 0
    row_bytes = (width + 7) // 8
    pad_mask = (1 << ((8 - width % 8) % 8)) - 1
    if photometric == 1:
        for i in range(len(packed)):
            packed[i] ^= 0xFF
        for r in range(height):
            packed[r * row_bytes + row_bytes - 1] &= ~pad_mask & 0xFF
    if black_is_1:
        for i in range(len(packed)):
            packed[i] ^= 0xFF
    return bytes(packed)


def fax_cases(folder, cases):
    pages = {"page301": bilevel_page(301, 97, 1), "page1728": bilevel_page(1728, 60, 2)}
    for name, im in pages.items():
        src = os.path.join(folder, name + ".tif")
        im.save(src)  # uncompressed, min-is-black
        width, height = im.size
        # libtiff writes one strip per call to tiffcp -r with a large rows-per-strip.
        # With fill bits before each end-of-line, rows start on byte boundaries: the same data
        # read with EncodedByteAlign as well.
        for compression, params in (("g3", "K 0 EndOfLine true"),
                                    ("g3:fill", "K 0 EndOfLine true"),
                                    ("g3:fill", "K 0 EndOfLine true EncodedByteAlign true"),
                                    ("g3:2d", "K 4 EndOfLine true"),
                                    ("g3:2d:fill", "K 4 EndOfLine true EncodedByteAlign true"),
                                    ("g4", "K -1")):
            tif = os.path.join(folder, "%s_%s.tif" % (name, compression.replace(":", "_")))
            run(["tiffcp", "-c", compression, "-r", str(height + 1), src, tif])
            strip, photometric = tiff_strip(tif)
            case = "fax_%s_%s" % (name, compression.replace(":", "_"))
            if "EncodedByteAlign" in params:
                case += "_aligned"
            with open(os.path.join(folder, case + ".in"), "wb") as f:
                f.write(strip)
            # A min-is-black file shows as stored with BlackIs1; the other polarity reads
            # as the inverted picture.
            for b1 in (photometric == 1, photometric != 1):
                cname = case + ("" if b1 == (photometric == 1) else "_inverted")
                with open(os.path.join(folder, cname + ".out"), "wb") as f:
                    f.write(expected_rows(tif, b1))
                cases.append((cname, "fax", "{%s Columns %d BlackIs1 %s}" %
                              (params, width, "true" if b1 else "false"),
                              case + ".in", cname + ".out", "exact", "-"))
        # PIL's CCITT writer: rows start on byte boundaries, no end-of-line codes, no
        # end-of-block code.
        tif = os.path.join(folder, name + "_pil.tif")
        im.save(tif, compression="tiff_ccitt")
        strip, photometric = tiff_strip(tif)
        case = "fax_%s_pil" % name
        with open(os.path.join(folder, case + ".in"), "wb") as f:
            f.write(strip)
        with open(os.path.join(folder, case + ".out"), "wb") as f:
            f.write(expected_rows(tif, photometric == 1))
        cases.append((case, "fax", "{K 0 EncodedByteAlign true EndOfBlock false Rows %d "
                      "Columns %d BlackIs1 %s}" % (height, width,
                                                   "true" if photometric == 1 else "false"),
                      case + ".in", case + ".out", "exact", "-"))


# ------------------------------------------------------------------------------------------
# JPEG


def pnm_samples(data):
    """The samples of a binary PGM or PPM file."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return data[pos + 1:]


def djpeg(path):
    return pnm_samples(run(["djpeg", "-dct", "float", "-nosmooth", "-pnm", path]))


def segment_offsets(data):
    """(marker, offset of the marker's 0xFF) for every header marker up to the first SOS."""
    found = []
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            break
        marker = data[pos + 1]
        found.append((marker, pos))
        if marker == 0xDA:
            break
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        pos += 2 + length
    return found


def patched(data, marker, offset_in_segment, value):
    """A copy with one byte of the first segment of the marker replaced."""
    for m, pos in segment_offsets(data):
        if m == marker:
            out = bytearray(data)
            out[pos + offset_in_segment] = value
            return bytes(out)
    raise RuntimeError("marker %02x not found" % marker)


def set_component_ids(data, ids):
    """Changes the component identifiers in the frame header and in every scan header."""
    out = bytearray(data)
    old = []
    for m, pos in segment_offsets(data):
        if m in (0xC0, 0xC1, 0xC2):
            count = out[pos + 9]
            for i in range(count):
                old.append(out[pos + 10 + 3 * i])
                out[pos + 10 + 3 * i] = ids[i]
    mapping = dict(zip(old, ids))
    pos = 2
    while pos < len(out) - 1:
        if out[pos] == 0xFF and out[pos + 1] == 0xDA:
            count = out[pos + 4]
            for i in range(count):
                out[pos + 5 + 2 * i] = mapping[out[pos + 5 + 2 * i]]
            pos += 4
        pos += 1
    return bytes(out)


def jpeg_cases(folder, cases):
    pic = photo(203, 157, 3)
    ppm = os.path.join(folder, "photo.ppm")
    pic.save(ppm)
    small = os.path.join(folder, "photo10.ppm")
    photo(10, 10, 4).save(small)
    flat = os.path.join(folder, "flat8.pgm")
    Image.new("L", (8, 8), 147).save(flat)

    def add(name, jpg, check, message="-", expected=None):
        if expected is None and check in ("exact", "gray", "color"):
            expected = djpeg(jpg)
        out_name = "-"
        if expected is not None:
            out_name = name + ".out"
            with open(os.path.join(folder, out_name), "wb") as f:
                f.write(expected)
        cases.append((name, "jpeg", "-", os.path.basename(jpg), out_name, check, message))

    def encode(name, args, source=ppm):
        path = os.path.join(folder, name + ".jpg")
        run(["cjpeg"] + args + ["-outfile", path, source])
        return path

    add("jpeg_gray", encode("jpeg_gray", ["-grayscale"]), "gray")
    add("jpeg_rgb", encode("jpeg_rgb", ["-rgb"]), "color")
    for sampling in ("1x1", "2x1", "2x2", "1x2", "4x1"):
        name = "jpeg_sample_" + sampling
        add(name, encode(name, ["-sample", sampling]), "color")
    add("jpeg_small_2x2", encode("jpeg_small_2x2", ["-sample", "2x2"], small), "color")
    add("jpeg_quality5", encode("jpeg_quality5", ["-quality", "5"]), "color")
    add("jpeg_progressive", encode("jpeg_progressive", ["-progressive"]), "color")
    add("jpeg_gray_progressive",
        encode("jpeg_gray_progressive", ["-grayscale", "-progressive"]), "gray")
    add("jpeg_restart_row", encode("jpeg_restart_row", ["-restart", "1"]), "color")
    add("jpeg_restart_blocks", encode("jpeg_restart_blocks", ["-restart", "3B", "-sample", "2x2"]),
        "color")
    scans = os.path.join(folder, "one_component_scans.txt")
    with open(scans, "w") as f:
        f.write("0;\n1;\n2;\n")
    add("jpeg_component_scans",
        encode("jpeg_component_scans", ["-sample", "2x2", "-scans", scans]), "color")
    add("jpeg_arithmetic", encode("jpeg_arithmetic", ["-arithmetic"]), "fail",
        "JPEG image with arithmetic coding is not supported; the image is left out")
    flat_jpg = encode("jpeg_flat8", ["-grayscale", "-quality", "90"], flat)
    add("jpeg_flat8", flat_jpg, "gray")

    # Recodings of the same coefficients decode to the same bytes.
    base = os.path.join(folder, "jpeg_sample_2x2.jpg")
    for name, args in (("progressive", ["-progressive"]), ("restart", ["-restart", "1"]),
                       ("optimize", ["-optimize"]), ("component_scans", ["-scans", scans])):
        path = os.path.join(folder, "jpegtran_%s.jpg" % name)
        run(["jpegtran"] + args + ["-outfile", path, base])
        add("jpegtran_" + name, path, "same:jpeg_sample_2x2")

    # Byte patches.
    with open(os.path.join(folder, "jpeg_sample_2x2.jpg"), "rb") as f:
        ycc = f.read()
    with open(os.path.join(folder, "jpeg_rgb.jpg"), "rb") as f:
        rgb = f.read()

    def write(name, data):
        path = os.path.join(folder, name + ".jpg")
        with open(path, "wb") as f:
            f.write(data)
        return path

    add("jpeg_precision12", write("jpeg_precision12", patched(ycc, 0xC0, 4, 12)), "fail",
        "JPEG image with 12-bit samples is not supported; the image is left out")
    add("jpeg_lossless", write("jpeg_lossless", patched(ycc, 0xC0, 1, 0xC3)), "fail",
        "Lossless JPEG image is not supported; the image is left out")
    add("jpeg_bad_app14", write("jpeg_bad_app14", patched(rgb, 0xEE, 8, ord("f"))), "fail",
        "Bad DCT Adobe APP14 marker")
    # No Adobe marker, no JFIF marker, identifiers R G B: the samples are stored RGB.
    add("jpeg_rgb_ids_no_markers",
        write("jpeg_rgb_ids_no_markers", patched(rgb, 0xEE, 1, 0xEF)), "color")
    # YCbCr with a JFIF marker and identifiers R G B: still converted.
    add("jpeg_jfif_rgb_ids", write("jpeg_jfif_rgb_ids", set_component_ids(ycc, b"RGB")), "color")
    # YCbCr without JFIF and identifiers 1 2 3: converted.
    add("jpeg_no_jfif", write("jpeg_no_jfif", patched(ycc, 0xE0, 1, 0xE1)), "color")
    # An image that ends right after SOI.
    add("jpeg_soi_only", write("jpeg_soi_only", b"\xff\xd8"), "fail", "Bad DCT header")


# ------------------------------------------------------------------------------------------
# Fuzz seeds


def fuzz_seeds(folder):
    """Small seeds: for the fax fuzzer a parameter header (see fuzz/ccitt_fuzzer.cpp) before
    the data, for the JPEG fuzzer the file itself."""
    import tempfile
    ccitt = os.path.join(folder, "ccitt")
    dct = os.path.join(folder, "dct")
    os.makedirs(ccitt, exist_ok=True)
    os.makedirs(dct, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        im = bilevel_page(61, 23, 5)
        src = os.path.join(tmp, "p.tif")
        im.save(src)
        # header: K mode (0: K 0, 1: K 4, 2: K -1), flags, columns (2 bytes), rows (2 bytes)
        # flags: 1 EndOfLine, 2 EncodedByteAlign, 4 EndOfBlock false, 8 BlackIs1
        for compression, mode, flags in (("g3", 0, 1 | 8), ("g3:2d", 1, 1 | 8), ("g4", 2, 8)):
            tif = os.path.join(tmp, "f.tif")
            run(["tiffcp", "-c", compression, "-r", "100", src, tif])
            strip, _ = tiff_strip(tif)
            header = struct.pack(">BBHH", mode, flags, 61, 23)
            with open(os.path.join(ccitt, compression.replace(":", "_")), "wb") as f:
                f.write(header + strip)
        tif = os.path.join(tmp, "pil.tif")
        im.save(tif, compression="tiff_ccitt")
        strip, _ = tiff_strip(tif)
        with open(os.path.join(ccitt, "byte_aligned"), "wb") as f:
            f.write(struct.pack(">BBHH", 0, 2 | 4 | 8, 61, 23) + strip)

        pic = os.path.join(tmp, "p.ppm")
        photo(21, 13, 6).save(pic)
        for name, args in (("baseline", ["-sample", "2x2"]), ("gray", ["-grayscale"]),
                           ("progressive", ["-progressive", "-sample", "2x1"]),
                           ("restart", ["-restart", "1B"]), ("rgb", ["-rgb"])):
            path = os.path.join(dct, name)
            run(["cjpeg", "-quality", "50"] + args + ["-outfile", path, pic])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        fuzz_seeds(sys.argv[2])
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    cases = []
    fax_cases(folder, cases)
    jpeg_cases(folder, cases)
    with open(os.path.join(folder, "MANIFEST.tsv"), "w") as f:
        for case in cases:
            f.write("\t".join(case) + "\n")


if __name__ == "__main__":
    main()
