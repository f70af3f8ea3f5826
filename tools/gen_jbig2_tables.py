#!/usr/bin/env python3
"""Generates codecs/JBIG2HuffmanTables.cpp: the standard Huffman tables B.1 to B.15 of
ITU-T T.88 Annex B as (value, prefix length, range length, prefix) lines.

Each table below is transcribed from T.88 as its lines (PREFLEN, RANGELEN, RANGELOW) in the
order T.88 lists them; "lower" and "upper" mark the lower-range and upper-range lines and
"oob" the out-of-band line. Prefixes are assigned with the rule of T.88 B.3 (by ascending
prefix length, lines of equal length in table order), and the lines are written in that
order, so that a decoder that extends its prefix line by line reaches each of them.

Usage: gen_jbig2_tables.py [OUTPUT_FILE]   (default: codecs/JBIG2HuffmanTables.cpp)
"""
import os
import sys

# (PREFLEN, RANGELEN, RANGELOW, kind); kind is "", "lower", "upper" or "oob".
TABLES = {
    "A": [(1, 4, 0, ""), (2, 8, 16, ""), (3, 16, 272, ""), (3, 32, 65808, "upper")],
    "B": [(1, 0, 0, ""), (2, 0, 1, ""), (3, 0, 2, ""), (4, 3, 3, ""), (5, 6, 11, ""),
          (6, 32, 75, "upper"), (6, 0, 0, "oob")],
    "C": [(8, 8, -256, ""), (1, 0, 0, ""), (2, 0, 1, ""), (3, 0, 2, ""), (4, 3, 3, ""),
          (5, 6, 11, ""), (8, 32, -257, "lower"), (7, 32, 75, "upper"), (6, 0, 0, "oob")],
    "D": [(1, 0, 1, ""), (2, 0, 2, ""), (3, 0, 3, ""), (4, 3, 4, ""), (5, 6, 12, ""),
          (5, 32, 76, "upper")],
    "E": [(7, 8, -255, ""), (1, 0, 1, ""), (2, 0, 2, ""), (3, 0, 3, ""), (4, 3, 4, ""),
          (5, 6, 12, ""), (7, 32, -256, "lower"), (6, 32, 76, "upper")],
    "F": [(5, 10, -2048, ""), (4, 9, -1024, ""), (4, 8, -512, ""), (4, 7, -256, ""),
          (5, 6, -128, ""), (5, 5, -64, ""), (4, 5, -32, ""), (2, 7, 0, ""), (3, 7, 128, ""),
          (3, 8, 256, ""), (4, 9, 512, ""), (4, 10, 1024, ""), (6, 32, -2049, "lower"),
          (6, 32, 2048, "upper")],
    "G": [(4, 9, -1024, ""), (3, 8, -512, ""), (4, 7, -256, ""), (5, 6, -128, ""),
          (5, 5, -64, ""), (4, 5, -32, ""), (4, 5, 0, ""), (5, 5, 32, ""), (5, 6, 64, ""),
          (4, 7, 128, ""), (3, 8, 256, ""), (3, 9, 512, ""), (3, 10, 1024, ""),
          (5, 32, -1025, "lower"), (5, 32, 2048, "upper")],
    "H": [(8, 3, -15, ""), (9, 1, -7, ""), (8, 1, -5, ""), (9, 0, -3, ""), (7, 0, -2, ""),
          (4, 0, -1, ""), (2, 1, 0, ""), (5, 0, 2, ""), (6, 0, 3, ""), (3, 4, 4, ""),
          (6, 1, 20, ""), (4, 4, 22, ""), (4, 5, 38, ""), (5, 6, 70, ""), (5, 7, 134, ""),
          (6, 7, 262, ""), (7, 8, 390, ""), (6, 10, 646, ""), (9, 32, -16, "lower"),
          (9, 32, 1670, "upper"), (2, 0, 0, "oob")],
    "I": [(8, 4, -31, ""), (9, 2, -15, ""), (8, 2, -11, ""), (9, 1, -7, ""), (7, 1, -5, ""),
          (4, 1, -3, ""), (3, 1, -1, ""), (3, 1, 1, ""), (5, 1, 3, ""), (6, 1, 5, ""),
          (3, 5, 7, ""), (6, 2, 39, ""), (4, 5, 43, ""), (4, 6, 75, ""), (5, 7, 139, ""),
          (5, 8, 267, ""), (6, 8, 523, ""), (7, 9, 779, ""), (6, 11, 1291, ""),
          (9, 32, -32, "lower"), (9, 32, 3339, "upper"), (2, 0, 0, "oob")],
    "J": [(7, 4, -21, ""), (8, 0, -5, ""), (7, 0, -4, ""), (5, 0, -3, ""), (2, 2, -2, ""),
          (5, 0, 2, ""), (6, 0, 3, ""), (7, 0, 4, ""), (8, 0, 5, ""), (2, 6, 6, ""),
          (5, 5, 70, ""), (6, 5, 102, ""), (6, 6, 134, ""), (6, 7, 198, ""), (6, 8, 326, ""),
          (6, 9, 582, ""), (6, 10, 1094, ""), (7, 11, 2118, ""), (8, 32, -22, "lower"),
          (8, 32, 4166, "upper"), (2, 0, 0, "oob")],
    "K": [(1, 0, 1, ""), (2, 1, 2, ""), (4, 0, 4, ""), (4, 1, 5, ""), (5, 1, 7, ""),
          (5, 2, 9, ""), (6, 2, 13, ""), (7, 2, 17, ""), (7, 3, 21, ""), (7, 4, 29, ""),
          (7, 5, 45, ""), (7, 6, 77, ""), (7, 32, 141, "upper")],
    "L": [(1, 0, 1, ""), (2, 0, 2, ""), (3, 1, 3, ""), (5, 0, 5, ""), (5, 1, 6, ""),
          (6, 1, 8, ""), (7, 0, 10, ""), (7, 1, 11, ""), (7, 2, 13, ""), (7, 3, 17, ""),
          (7, 4, 25, ""), (8, 5, 41, ""), (8, 32, 73, "upper")],
    "M": [(1, 0, 1, ""), (3, 0, 2, ""), (4, 0, 3, ""), (5, 0, 4, ""), (4, 1, 5, ""),
          (3, 3, 7, ""), (6, 1, 15, ""), (6, 2, 17, ""), (6, 3, 21, ""), (6, 4, 29, ""),
          (6, 5, 45, ""), (7, 6, 77, ""), (7, 32, 141, "upper")],
    "N": [(3, 0, -2, ""), (3, 0, -1, ""), (1, 0, 0, ""), (3, 0, 1, ""), (3, 0, 2, "")],
    "O": [(7, 4, -24, ""), (6, 2, -8, ""), (5, 1, -4, ""), (4, 0, -2, ""), (3, 0, -1, ""),
          (1, 0, 0, ""), (3, 0, 1, ""), (4, 0, 2, ""), (5, 1, 3, ""), (6, 2, 5, ""),
          (7, 4, 9, ""), (7, 32, -25, "lower"), (7, 32, 25, "upper")],
}

# Range-length codes of the decoder's table lines for the special lines.
RANGE_CODE = {"upper": 32, "lower": -3, "oob": -2}


def assign(lines):
    """T.88 B.3 prefix assignment; returns [(prefix, length, line)] in code order."""
    ordered = sorted((line for line in lines if line[0] > 0), key=lambda line: line[0])
    out = []
    code = 0
    prev_len = 0
    for i, line in enumerate(ordered):
        length = line[0]
        code = 0 if i == 0 else (code + 1) << (length - prev_len)
        prev_len = length
        out.append((code, length, line))
    return out


def check_prefix_free(name, coded):
    kraft = 0
    for code, length, _ in coded:
        assert code < (1 << length), name
        kraft += 2.0 ** -length
    for i, (c1, l1, _) in enumerate(coded):
        for c2, l2, _ in coded[i + 1:]:
            short, long_, ls, ll = (c1, c2, l1, l2) if l1 <= l2 else (c2, c1, l2, l1)
            assert (long_ >> (ll - ls)) != short, "%s is not prefix-free" % name
    assert abs(kraft - 1.0) < 1e-12, "%s is not complete" % name


def coded_tables():
    """name -> [(value, prefix length, range code, prefix)] in decoding order."""
    result = {}
    for name, lines in TABLES.items():
        coded = assign(lines)
        check_prefix_free(name, coded)
        result[name] = [(line[2], length, RANGE_CODE.get(line[3], line[1]), code)
                        for code, length, line in coded]
    return result


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, "..", "codecs",
                                                      "JBIG2HuffmanTables.cpp")
    out = ["// Generated by tools/gen_jbig2_tables.py from the standard Huffman tables of",
           "// ITU-T T.88 Annex B. Do not edit.",
           '#include "codecs/JBIG2HuffmanTables.h"', ""]
    for name, lines in coded_tables().items():
        out.append("const JBIG2HuffmanCode kJBIG2Table%s[%d] = {" % (name, len(lines) + 1))
        for value, length, rng, code in lines:
            out.append("    {%d, %d, %d, 0x%x}," % (value, length, rng, code))
        out.append("    {0, 0, kJBIG2RangeEnd, 0},")
        out.append("};")
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
