#!/usr/bin/python3
"""Writes the seed inputs of the raster fuzz target (fuzz/corpus/raster/).

The byte format is the one fuzz/raster_fuzzer.cpp reads: a pixmap header (format, width,
height, flags, paper byte) followed by operations (opcode byte, then its operands).
"""
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "raster")

# Opcodes (the fuzzer takes the byte modulo 20).
PATH, FILL, STROKE, XOR, CLIP_PATH, CLIP_RECT, DASH, STATE, SAVE, PATTERN = range(10)
GLYPH, CHAR, IMAGE, IMAGE2, SOFT_MASK, CLEAR, TRANSLATE, STROKE_COPY, FILL_FRESH = range(10, 19)
# Path elements.
START, LINE, CURVE, ARC, CLOSE = 0, 1, 3, 4, 5
# State settings.
WIDTH, CAP, JOIN, MITER, FLAT, FILL_ALPHA, STROKE_ALPHA, BLEND = range(8)


def num(v):
    """A coordinate: small values in 1/64 steps, anything else as raw bits or a special tag."""
    if v != v:
        return bytes([1])
    if v == float("inf"):
        return bytes([2])
    if v == float("-inf"):
        return bytes([3])
    scaled = v * 64 + 8192
    if scaled == int(scaled) and 0 <= scaled < 65536:
        return bytes([6]) + struct.pack("<H", int(scaled))
    return bytes([0]) + struct.pack("<d", v)


def nums(*vs):
    return b"".join(num(v) for v in vs)


def path(*elements):
    out = bytes([PATH, len(elements)])
    for e in elements:
        out += bytes([e[0]]) + nums(*e[1:])
    return out


def header(fmt, w, h, flags=1, paper=255):
    return bytes([fmt, w - 1, h - 1, flags, paper])


def image(stencil, src_format, w, h, mat, rows, selector=0):
    out = bytes([IMAGE, 1 if stencil else 0, src_format, selector, w - 1, h - 1]) + nums(*mat)
    return out + rows


def seeds():
    tri = path((START, 5.5, 5.5), (LINE, 50.25, 12.5), (LINE, 20.5, 58.5), (CLOSE,))
    curve = path((START, 2, 40), (CURVE, 10, 0, 50, 80, 60, 30), (ARC, 40, 50, 40, 30), (CLOSE,))
    yield "fills_rgb", (header(3, 64, 64) + tri + bytes([FILL, 0]) + curve + bytes([FILL, 1])
                        + bytes([XOR, 0]))
    yield "strokes_rgb", (header(3, 64, 64) + tri + bytes([STATE, WIDTH]) + num(4.5)
                          + bytes([STATE, JOIN, 1, STATE, CAP, 2, STROKE])
                          + bytes([STATE, JOIN, 0, STATE, MITER]) + num(1.2) + bytes([STROKE])
                          + bytes([DASH, 2]) + nums(3, 2, 7) + bytes([STROKE]))
    yield "hairline_dash", (header(3, 64, 32) + path((START, -1e9, 5.5), (LINE, 1e9, 5.75))
                            + bytes([STROKE, DASH, 2]) + nums(1, 1, 0) + bytes([STROKE]))
    yield "clips_and_states", (header(4, 48, 48) + tri + bytes([CLIP_PATH, 0, SAVE, 1])
                               + bytes([CLIP_RECT]) + nums(4, 4, 30.5, 30.5) + bytes([0])
                               + curve + bytes([FILL, 0, SAVE, 0, FILL, 1]))
    yield "glyphs", (header(3, 40, 40, flags=1 | 16) + bytes([GLYPH, 130, 130, 4, 3, 1])
                     + bytes(range(0, 240, 20)) + nums(10.5, 10.25) + bytes([CHAR]) + nums(5.3, 20.7)
                     + struct.pack("<H", 66) + bytes([CHAR]) + nums(25, 5) + struct.pack("<H", 7))
    stencil_rows = bytes([1, 0, 1, 1] * 4)
    yield "stencil_capture", (header(3, 64, 64) + image(True, 0, 4, 4, (40, 0, 0, 40, 10, 12),
                                                        stencil_rows))
    rgb_rows = bytes(range(48))
    yield "image_sheared", (header(3, 64, 64) + image(False, 3, 4, 4, (40, 8, -6, 35, 8, 6),
                                                      rgb_rows))
    yield "image_rotated_bgr", (header(4, 64, 64) + image(False, 6, 2, 2,
                                                          (6, 38, -33, 9, 50, 5), bytes(range(16))))
    yield "image_mono1", (header(0, 33, 20, paper=0) + image(False, 1, 3, 2, (30, 0, 0, 18, 1, 1),
                                                            bytes([0, 128, 255, 64, 192, 32])))
    yield "soft_mask_blend", (header(3, 32, 32) + bytes([SOFT_MASK, 1, 128, STATE, BLEND, 1])
                              + tri + bytes([FILL, 0, SOFT_MASK, 0, STATE, FILL_ALPHA]) + num(0.5)
                              + bytes([FILL, 0]))
    yield "huge_image", (header(3, 16, 16) + image(False, 3, 1, 1, (1e8, 0, 0, 1e8, -5e7, -5e7),
                                                   bytes([9, 8, 7])))
    yield "tall_stencil", (header(1, 20, 20) + image(True, 0, 4, 1, (100, 0, 0, 100, 1, 2),
                                                     bytes([1, 1, 0, 1] * 3), selector=255))
    yield "halftone_mono1", (header(0, 24, 24, paper=0) + bytes([PATTERN, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                                                 10]) + num(0.5) + bytes([1])
                             + path((START, 0, 0), (LINE, 23.5, 0), (LINE, 23.5, 23.5),
                                    (LINE, 0, 23.5), (CLOSE,)) + bytes([FILL, 0]))
    yield "non_finite", (header(6, 16, 16) + path((START, float("nan"), 1), (LINE, 1e300, 2),
                                                  (LINE, 3, float("inf")))
                         + bytes([FILL, 0, STROKE, CLIP_PATH, 1, FILL, 0]))
    for fmt in range(7):
        yield "format%d" % fmt, (header(fmt, 9 + fmt, 7 + fmt, flags=(fmt & 3) << 1 | (fmt & 1))
                                 + tri + bytes([FILL, 0, CLEAR, 10, 20, 30, 40]) + tri
                                 + bytes([STROKE, XOR, 1]))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
