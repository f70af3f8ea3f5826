#!/usr/bin/env python3
"""Writes the hand-made TrueType seeds of the font converters' fuzz target into
fuzz/corpus/truetype_writer/: fonts whose repair paths the converters take (glyphs out of
offset order, a glyph past the end of the data, a short "head", a table of length 0, a cmap
whose subtable runs past the table, vertical metrics of their own). The fixtures of
tests/data/fonts seed both converter targets as well.
"""
import os
import struct

from make_font_fuzz_seeds import table_dir

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fuzz", "corpus", "truetype_writer")


def required(glyf, loca, long_loca, head_size=54, extra=()):
    n = len(loca) - 1
    head = (struct.pack(">IIII", 0x00010000, 0, 0, 0x5F0F3CF5) + struct.pack(">HH", 0, 1000)
            + b"\0" * 16 + struct.pack(">hhhhHHhhh", 0, 0, 500, 700, 0, 8, 2, int(long_loca), 0))
    hhea = struct.pack(">I", 0x00010000) + b"\0" * 30 + struct.pack(">H", n)
    fmt = ">I" if long_loca else ">H"
    loca_data = b"".join(struct.pack(fmt, v) for v in loca)
    maxp = struct.pack(">IH", 0x00005000, n)
    hmtx = struct.pack(">Hh", 500, 0) * n
    return table_dir([(b"head", head[:head_size]), (b"hhea", hhea), (b"loca", loca_data),
                 (b"maxp", maxp), (b"hmtx", hmtx), (b"glyf", glyf)] + list(extra))


def cmap_past_its_table():
    sub = struct.pack(">HHH", 0, 262, 0) + bytes(range(256))
    return struct.pack(">HHHHI", 0, 1, 1, 0, 12) + sub[:100]  # the subtable claims 262 bytes


def main():
    seeds = {
        "loca-unsorted.ttf": required(b"BBBBBBBBAAAACCCCCC", [8, 12, 0, 18], True),
        "glyph-past-end.ttf": required(b"\1\2\3\4\5\6\7\10", [0, 4, 200], False),
        "head-52.ttf": required(b"\0\0\0\0", [0, 2], False, head_size=52),
        "empty-table.ttf": required(b"", [0, 0], False, extra=[(b"fpgm", b"")]),
        "cmap-past-table.ttf": required(b"\0\0\0\0", [0, 2], False,
                                        extra=[(b"cmap", cmap_past_its_table()),
                                               (b"post", struct.pack(">I", 0x00030000) + b"\0" * 28),
                                               (b"name", struct.pack(">HHH", 0, 0, 6))]),
        "vertical.ttf": required(b"\0\0\0\0", [0, 2], False,
                                 extra=[(b"vhea", struct.pack(">I", 0x00010000) + b"\0" * 32),
                                        (b"vmtx", struct.pack(">Hh", 1000, 0))]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
