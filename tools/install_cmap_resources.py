#!/usr/bin/env python3
"""Places Adobe's CMap resources in a text-encoding bundle.

Usage: install_cmap_resources.py CMAP_RESOURCES_FOLDER BUNDLE_FOLDER

For each collection folder of the resources (for instance "Adobe-Japan1-7"), copies its CMap
files to BUNDLE/cmap/<collection>/ and writes BUNDLE/cidToUnicode/<collection>, one line per
CID (line n holds the Unicode value of CID n - 1 in hexadecimal, 0 when there is none), from
the "Uni*-UCS2" column of its cid2code.txt table, or the "Uni*-UTF32" column where that has no
value; of several values, the first that is no radical, compatibility or private-use
stand-in. A CID neither column names takes the value of the table's other Unicode columns
("UniJIS-UCS2-HW" first), and failing those the one-byte code 0x20 to 0x7E that a legacy CMap
column gives it, read as ASCII: the proportional and half-width Roman CIDs that the legacy
CMaps send one-byte codes to. A CID coded as the one byte 0x20 reads U+0020 (Adobe-Japan1's
Roman space would otherwise read U+2002). <collection> is the folder name without its
supplement number ("Adobe-Japan1").
Adobe's LICENSE.md, which covers both, is copied to BUNDLE/LICENSE.md.
"""
import os
import re
import shutil
import sys

COLLECTIONS = ("Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1", "Adobe-KR")


# Blocks whose characters stand in for another one that the same CID also has: Kangxi and CJK
# radicals, compatibility ideographs and private use. A CID listing one of these and a unified
# ideograph ("2f42,6587") reads as the ideograph.
STAND_INS = ((0x2E80, 0x2FDF), (0xE000, 0xF8FF), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F))


def is_stand_in(u):
    return any(lo <= u <= hi for lo, hi in STAND_INS)


def cell_value(cell):
    """The Unicode value of a table cell: its first value, or the first that is no stand-in."""
    if not cell or cell == "*":
        return None
    values = []
    for item in cell.split(","):
        if item.endswith("v"):
            item = item[:-1]
        try:
            values.append(int(item, 16))
        except ValueError:
            pass
    if not values:
        return None
    return next((u for u in values if not is_stand_in(u)), values[0])


# Legacy CMap columns whose one-byte codes are not ASCII: Adobe-Japan1's kana and word-processor
# symbol sets.
NOT_ASCII_COLUMNS = ("Hiragana", "Katakana", "WP-Symbol")


def decoded_cell(cell, header):
    """The cell of a Unicode column as UTF-32 hex items ("0020,0020v" kept as it is)."""
    if not cell or cell == "*" or not header.endswith(("-UTF8", "-UTF16")):
        return cell
    items = []
    for item in cell.split(","):
        mark = "v" if item.endswith("v") else ""
        raw = item[:-1] if mark else item
        try:
            data = bytes.fromhex(raw)
            text = data.decode("utf-8" if header.endswith("-UTF8") else "utf-16-be")
        except ValueError:
            continue
        if len(text) == 1:
            items.append("%x%s" % (ord(text), mark))
    return ",".join(items) or "*"


def other_unicode_columns(header, first):
    """The Unicode columns after the first choices: the UCS-2 ones ("-UCS2-HW"), then UTF-32,
    UTF-16 and UTF-8, each in table order."""
    columns = [i for i, h in enumerate(header) if h.startswith("Uni") and i not in first]
    order = ("-UCS2", "-UCS2-HW", "-UTF32", "-UTF16", "-UTF8")
    return sorted(columns, key=lambda i: next((k for k, end in enumerate(order)
                                                if header[i].endswith(end)), len(order)))


def ascii_codes(fields, legacy):
    """The one-byte codes 0x20 to 0x7E that the legacy columns give a CID."""
    codes = []
    for col in legacy:
        if col >= len(fields) or fields[col] == "*":
            continue
        for item in fields[col].split(","):
            item = item[:-1] if item.endswith("v") else item
            if len(item) == 2:
                try:
                    code = int(item, 16)
                except ValueError:
                    continue
                if 0x20 <= code <= 0x7E and code not in codes:
                    codes.append(code)
    return codes


def cid_to_unicode(table_path):
    header = None
    values = {}
    with open(table_path, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                ucs2 = next((i for i, h in enumerate(header)
                             if h.startswith("Uni") and h.endswith("-UCS2")), None)
                utf32 = next((i for i, h in enumerate(header)
                              if h.startswith("Uni") and h.endswith("-UTF32")), None)
                others = other_unicode_columns(header, (ucs2, utf32))
                legacy = [i for i, h in enumerate(header)
                          if i > 0 and not h.startswith("Uni") and h not in NOT_ASCII_COLUMNS]
                continue
            cid = int(fields[0])
            u = None
            for col in [ucs2, utf32] + others:
                if u is None and col is not None and col < len(fields):
                    u = cell_value(decoded_cell(fields[col], header[col]))
            codes = ascii_codes(fields, legacy)
            if 0x20 in codes:
                u = 0x20
            elif u is None and codes:
                u = codes[0]
            values[cid] = u or 0
    count = max(values) + 1 if values else 0
    return [values.get(cid, 0) for cid in range(count)]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, bundle = sys.argv[1], sys.argv[2]
    licence = os.path.join(source, "LICENSE.md")
    if not os.path.isfile(licence):
        sys.exit("no LICENSE.md in " + source)
    os.makedirs(bundle, exist_ok=True)
    shutil.copyfile(licence, os.path.join(bundle, "LICENSE.md"))
    for entry in sorted(os.listdir(source)):
        match = re.fullmatch(r"(.+)-\d+", entry)
        if not match or match.group(1) not in COLLECTIONS:
            continue
        collection = match.group(1)
        folder = os.path.join(source, entry)
        cmaps = os.path.join(folder, "CMap")
        if os.path.isdir(cmaps):
            target = os.path.join(bundle, "cmap", collection)
            os.makedirs(target, exist_ok=True)
            for name in os.listdir(cmaps):
                path = os.path.join(cmaps, name)
                if os.path.isfile(path):
                    shutil.copyfile(path, os.path.join(target, name))
        table = os.path.join(folder, "cid2code.txt")
        if os.path.isfile(table):
            os.makedirs(os.path.join(bundle, "cidToUnicode"), exist_ok=True)
            with open(os.path.join(bundle, "cidToUnicode", collection), "w") as out:
                for u in cid_to_unicode(table):
                    out.write("%04x\n" % u)
        print("installed", collection)


if __name__ == "__main__":
    main()
