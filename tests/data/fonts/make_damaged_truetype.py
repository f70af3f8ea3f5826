#!/usr/bin/env python3
"""Makes two TrueType programs of real files' kinds from dejavu-subset.ttf (fontTools,
python3-fonttools). Run it again only to change them: the files it writes are committed.

- no-cmap.ttf: the subset without a "cmap" table; its glyphs are found by the names of its
  "post" table.
- broken-tables.ttf: the subset with the table directory pointing one byte past the start of
  "head", "maxp", "name" and "post" (FreeType refuses it: "broken table").

    /usr/bin/python3 tests/data/fonts/make_damaged_truetype.py
"""
import io
import os
import struct

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "dejavu-subset.ttf")


def make_no_cmap():
    font = TTFont(SOURCE, recalcTimestamp=False)
    del font["cmap"]
    buf = io.BytesIO()
    font.save(buf)
    with open(os.path.join(HERE, "no-cmap.ttf"), "wb") as f:
        f.write(buf.getvalue())


def make_broken_tables():
    data = bytearray(open(SOURCE, "rb").read())
    count = struct.unpack(">H", data[4:6])[0]
    moved = []
    for i in range(count):
        entry = 12 + 16 * i
        tag = bytes(data[entry:entry + 4]).decode("latin-1")
        if tag in ("head", "maxp", "name", "post"):
            offset = struct.unpack(">I", data[entry + 8:entry + 12])[0]
            data[entry + 8:entry + 12] = struct.pack(">I", offset + 1)
            moved.append(tag)
    assert sorted(moved) == ["head", "maxp", "name", "post"], moved
    with open(os.path.join(HERE, "broken-tables.ttf"), "wb") as f:
        f.write(bytes(data))


if __name__ == "__main__":
    make_no_cmap()
    make_broken_tables()
