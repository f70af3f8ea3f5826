#!/usr/bin/env python3
"""Writes decoder test fixtures made by independent encoders into a folder.

Flate data come from Python's zlib, ASCII85 and ASCIIHex from the standard library, and the
LZW, run-length, PNG and TIFF predictor encodings from the small encoders below. Every case
is one line of MANIFEST.tsv:

    name <TAB> filter <TAB> parameters <TAB> encoded file <TAB> expected file

filter is a name (FlateDecode) or an array ([ASCII85Decode FlateDecode]); parameters is "-"
(none), a dictionary ({Predictor 12 Columns 5}) or an array ([null {Predictor 12}]).

Usage: make_decoder_fixtures.py OUTPUT_FOLDER
       make_decoder_fixtures.py --fuzz-seeds fuzz/corpus/decoders

With --fuzz-seeds it writes the small seed inputs of fuzz/decoders_fuzzer.cpp instead: a
chain selector byte (the index in the fuzzer's chain table) followed by encoded data.
"""
import base64
import binascii
import os
import random
import sys
import zlib


def pseudo_content(rng, size):
    """Text that looks like a page content stream: numbers, operators and words."""
    words = [b"Td", b"Tj", b"re", b"f", b"BT", b"ET", b"cm", b"q", b"Q", b"l", b"m", b"S"]
    parts = []
    total = 0
    while total < size:
        if rng.random() < 0.3:
            text = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz     ") for _ in range(rng.randint(3, 30)))
            part = b"(" + text + b") Tj\n"
        else:
            part = b"%d.%02d %d.%02d %s\n" % (rng.randint(0, 600), rng.randint(0, 99),
                                              rng.randint(0, 800), rng.randint(0, 99),
                                              rng.choice(words))
        parts.append(part)
        total += len(part)
    return b"".join(parts)[:size]


# ------------------------------------------------------------------------------------------
# Predictors


def png_encode(rows, bpp, types):
    """PNG filtering of raw rows; types[i] is the filter type byte of row i."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row, t in zip(rows, types):
        enc = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if t == 1:
                v = x - a
            elif t == 2:
                v = x - b
            elif t == 3:
                v = x - ((a + b) >> 1)
            elif t == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                v = x - pred
            else:  # 0 and unknown types: the bytes as they are
                v = x
            enc.append(v & 0xFF)
        out.append(t)
        out += enc
        prev = row
    return bytes(out)


def unpack_bits(row, bits, count):
    """The first `count` values of a row, most significant bit first."""
    values = []
    acc = int.from_bytes(row, "big")
    total = len(row) * 8
    for k in range(count):
        values.append((acc >> (total - (k + 1) * bits)) & ((1 << bits) - 1))
    return values


def pack_bits(values, bits, nbytes):
    acc = 0
    for v in values:
        acc = (acc << bits) | v
    used = len(values) * bits
    acc <<= nbytes * 8 - used
    return acc.to_bytes(nbytes, "big")


def tiff_encode(rows, colors, bits, width):
    """TIFF predictor 2 (horizontal differencing) of raw rows."""
    out = bytearray()
    mask = (1 << bits) - 1
    for row in rows:
        if bits == 1:
            # Every bit of the row, padding included, differs from the bit `colors` to its left.
            n = len(row) * 8
            v = unpack_bits(row, 1, n)
            enc = [v[j] ^ (v[j - colors] if j >= colors else 0) for j in range(n)]
            out += pack_bits(enc, 1, len(row))
        else:
            n = width * colors
            v = unpack_bits(row, bits, n)
            enc = [(v[j] - (v[j - colors] if j >= colors else 0)) & mask for j in range(n)]
            out += pack_bits(enc, bits, len(row))
    return bytes(out)


def image_rows(rng, width, colors, bits, count):
    """Rows of a smooth image with noise (padding bits zero)."""
    nbytes = (width * colors * bits + 7) // 8
    mask = (1 << bits) - 1
    rows = []
    for y in range(count):
        values = []
        for x in range(width):
            for c in range(colors):
                base = (x * 7 + y * 5 + c * 40) * (mask + 1) // 256
                values.append((base + rng.randint(0, max(1, mask // 16))) & mask)
        rows.append(pack_bits(values, bits, nbytes))
    return rows


# ------------------------------------------------------------------------------------------
# LZW and run-length


def lzw_encode(data, early_change=1):
    """PDF LZW: 9-12 bit codes, clear code 256 at the start and before the table fills.

    The decoder adds a table entry one code later than the encoder, so each code is written
    with the width the decoder's table calls for when it reads that code."""
    codes = []
    since_clear = 0

    def emit(code):
        nonlocal since_clear
        decoder_next = 258 + max(0, since_clear - 1)
        limit = decoder_next + early_change
        width = 12 if limit >= 2048 else 11 if limit >= 1024 else 10 if limit >= 512 else 9
        codes.append((code, width))
        since_clear += 1

    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    emit(256)
    since_clear = 0
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if next_code < 4094:
            table[wc] = next_code
            next_code += 1
        else:
            emit(256)
            since_clear = 0
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
        w = bytes([byte])
    if w:
        emit(table[w])
    emit(257)
    acc = 0
    nbits = 0
    out = bytearray()
    for code, width in codes:
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            out.append((acc >> (nbits - 8)) & 0xFF)
            nbits -= 8
        acc &= (1 << nbits) - 1
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def run_length_encode(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), data[i]])
            i = j
            continue
        j = i + 1
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j] == data[j + 1]):
            j += 1
        out.append(j - i - 1)
        out += data[i:j]
        i = j
    out.append(128)
    return bytes(out)


# ------------------------------------------------------------------------------------------


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261214)
    manifest = []

    def case(name, filt, params, encoded, expected):
        with open(os.path.join(folder, name + ".in"), "wb") as f:
            f.write(encoded)
        with open(os.path.join(folder, name + ".out"), "wb") as f:
            f.write(expected)
        manifest.append("\t".join([name, filt, params, name + ".in", name + ".out"]))

    text = pseudo_content(rng, 200000)
    noise = rng.randbytes(40000)

    # Flate blocks of each kind.
    case("flate_stored", "FlateDecode", "-", zlib.compress(noise, 0), noise)
    fixed = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_FIXED)
    case("flate_fixed", "FlateDecode", "-", fixed.compress(text) + fixed.flush(), text)
    case("flate_dynamic", "FlateDecode", "-", zlib.compress(text, 9), text)
    runs = b"a" * 5000 + b"ab" * 3000 + bytes(range(256)) * 20
    case("flate_runs", "Fl", "-", zlib.compress(runs, 9), runs)
    mixed = zlib.compressobj(6)
    data = (mixed.compress(text[:30000]) + mixed.flush(zlib.Z_SYNC_FLUSH) +
            mixed.compress(noise) + mixed.flush(zlib.Z_FULL_FLUSH) +
            mixed.compress(text[30000:]) + mixed.flush())
    case("flate_mixed_blocks", "FlateDecode", "-", data, text[:30000] + noise + text[30000:])
    bad_adler = bytearray(zlib.compress(text[:5000]))
    bad_adler[-4:] = b"\0\0\0\0"
    case("flate_bad_adler", "FlateDecode", "-", bytes(bad_adler), text[:5000])

    # A stream of several megabytes, mostly content-like text with some noise.
    big = pseudo_content(rng, 6_000_000) + rng.randbytes(300000)
    case("flate_large", "FlateDecode", "-", zlib.compress(big, 6), big)

    # PNG predictors: every row type in turn, several layouts.
    for colors, bits, width in [(1, 8, 37), (3, 8, 20), (4, 8, 9), (1, 16, 13), (3, 16, 5),
                                (1, 1, 50), (1, 4, 11), (2, 2, 7)]:
        rows = image_rows(rng, width, colors, bits, 24)
        bpp = (colors * bits + 7) // 8
        types = [k % 5 for k in range(len(rows))]
        types[-1] = 7  # not a PNG type: the bytes as they are
        params = "{Predictor 15 Columns %d Colors %d BitsPerComponent %d}" % (width, colors, bits)
        enc = png_encode(rows, bpp, types)
        case("png_c%d_b%d_w%d" % (colors, bits, width), "FlateDecode", params,
             zlib.compress(enc), b"".join(rows))
    # Each PNG predictor value with rows of its own type.
    for predictor in range(10, 15):
        rows = image_rows(rng, 30, 3, 8, 10)
        enc = png_encode(rows, 3, [predictor - 10] * len(rows))
        params = "{Predictor %d Columns 30 Colors 3}" % predictor
        case("png_predictor%d" % predictor, "FlateDecode", params, zlib.compress(enc),
             b"".join(rows))

    # TIFF predictor 2 at each depth.
    for bits in (1, 2, 4, 8, 16):
        for colors in (1, 3):
            width = 13
            rows = image_rows(rng, width, colors, bits, 9)
            params = "{Predictor 2 Columns %d Colors %d BitsPerComponent %d}" % (width, colors, bits)
            case("tiff_c%d_b%d" % (colors, bits), "FlateDecode", params,
                 zlib.compress(tiff_encode(rows, colors, bits, width)), b"".join(rows))

    # ASCII85 over Flate with a parameter array.
    rows = image_rows(rng, 40, 3, 8, 12)
    png = png_encode(rows, 3, [2] * len(rows))
    a85 = base64.a85encode(zlib.compress(png), wrapcol=72) + b"~>"
    case("a85_flate_params", "[ASCII85Decode FlateDecode]",
         "[null {Predictor 12 Columns 40 Colors 3}]", a85, b"".join(rows))
    zeros = b"\0" * 12 + text[:999]
    case("a85_plain", "ASCII85Decode", "-", base64.a85encode(zeros, wrapcol=64) + b"~>", zeros)

    hexed = binascii.hexlify(noise[:3000]).upper()
    spaced = b"\n".join(hexed[i:i + 50] + b" \t" for i in range(0, len(hexed), 50)) + b">"
    case("ahx", "AHx", "-", spaced, noise[:3000])

    lzw_data = text[:120000] + noise[:5000]
    case("lzw_early1", "LZWDecode", "-", lzw_encode(lzw_data, 1), lzw_data)
    case("lzw_early0", "LZWDecode", "{EarlyChange 0}", lzw_encode(lzw_data, 0), lzw_data)
    rows = image_rows(rng, 25, 3, 8, 30)
    png = png_encode(rows, 3, [k % 5 for k in range(30)])
    case("lzw_png", "LZWDecode", "{Predictor 15 Columns 25 Colors 3}", lzw_encode(png, 1),
         b"".join(rows))

    rl_data = b"x" * 300 + noise[:700] + b"yy" + b"z" * 129 + text[:2000]
    case("runlength", "RunLengthDecode", "-", run_length_encode(rl_data), rl_data)

    with open(os.path.join(folder, "MANIFEST.tsv"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def fuzz_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(7)
    text = pseudo_content(rng, 1500)

    def tiff(width, colors, bits):
        return zlib.compress(tiff_encode(image_rows(rng, width, colors, bits, 4), colors, bits,
                                         width))

    seeds = {
        0: zlib.compress(text),
        1: zlib.compress(png_encode(image_rows(rng, 7, 3, 8, 6), 3, [0, 1, 2, 3, 4, 9])),
        2: tiff(13, 1, 1),
        3: tiff(5, 3, 2),
        4: tiff(9, 3, 4),
        5: tiff(6, 3, 8),
        6: tiff(3, 2, 16),
        7: lzw_encode(text, 1),
        8: lzw_encode(text, 0),
        9: lzw_encode(png_encode(image_rows(rng, 5, 1, 8, 6), 1, [2] * 6), 1),
        10: binascii.hexlify(text[:300]) + b">",
        11: base64.a85encode(b"\0\0\0\0" + text[:300], wrapcol=60) + b"~>",
        12: run_length_encode(b"a" * 40 + text[:200]),
        13: base64.a85encode(zlib.compress(png_encode(image_rows(rng, 4, 1, 8, 5), 1, [2] * 5))) + b"~>",
        14: binascii.hexlify(lzw_encode(text[:400], 1)) + b">",
        15: run_length_encode(zlib.compress(text[:600])),
        16: bytes(rng.getrandbits(8) for _ in range(200)) + b"\0" * 30 + b"x" * 40,
    }
    for selector, data in seeds.items():
        with open(os.path.join(folder, "chain%02d" % selector), "wb") as f:
            f.write(bytes([selector]) + data)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--fuzz-seeds":
        fuzz_seeds(sys.argv[2])
    else:
        main()
