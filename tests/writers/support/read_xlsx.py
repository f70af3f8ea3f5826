#!/usr/bin/env python3
"""Reads a workbook with Gnumeric's ssconvert and prints what a reader sees.

    read_xlsx.py BOOK.xlsx SCRATCH_FOLDER

Prints one line per non-empty cell, "cell SHEET REF TEXT|FONT|UNIT|FORE", and one per merged
range, "merge SHEET RANGE", in sheet order. Any output of ssconvert on standard error, or a
failed run, is printed as "error ..." and makes the exit status 1. The workbook is imported
with an explicit import type: without one ssconvert reads any file as text.
"""
import csv
import glob
import gzip
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

GNM = "{http://www.gnumeric.org/v10.dtd}"


def run(args):
    proc = subprocess.run(args, capture_output=True, timeout=120)
    if proc.returncode != 0 or proc.stderr.strip():
        print("error ssconvert status %d: %s" % (proc.returncode,
                                                  proc.stderr.decode("utf-8", "replace").strip()))
        return False
    return True


def column_number(letters):
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - ord("A") + 1
    return n


def column_name(n):
    name = ""
    while n > 0:
        n, r = divmod(n - 1, 26)
        name = chr(ord("A") + r) + name
    return name


def main():
    book, scratch = sys.argv[1], sys.argv[2]
    importer = "--import-type=Gnumeric_Excel:xlsx"
    ok = run(["ssconvert", importer, "-S", "--export-type=Gnumeric_stf:stf_csv", book,
              os.path.join(scratch, "sheet.%n.csv")])
    gnumeric = os.path.join(scratch, "book.gnumeric")
    ok = run(["ssconvert", importer, book, gnumeric]) and ok
    if not ok:
        return 1
    root = ET.fromstring(gzip.open(gnumeric).read())
    sheets = root.findall(GNM + "Sheets/" + GNM + "Sheet")
    for index, sheet in enumerate(sheets):
        regions = []
        for region in sheet.iter(GNM + "StyleRegion"):
            style = region.find(GNM + "Style")
            font = style.find(GNM + "Font")
            regions.append((int(region.get("startCol")), int(region.get("startRow")),
                            int(region.get("endCol")), int(region.get("endRow")),
                            "%s|%s|%s" % (font.text, font.get("Unit"), style.get("Fore"))))
        path = os.path.join(scratch, "sheet.%d.csv" % index)
        rows = list(csv.reader(open(path, encoding="utf-8", newline=""))) if os.path.exists(path) else []
        for r, row in enumerate(rows):
            for c, text in enumerate(row):
                if not text:
                    continue
                look = [f for (c0, r0, c1, r1, f) in regions if c0 <= c <= c1 and r0 <= r <= r1]
                print("cell %d %s%d %s|%s" % (index + 1, column_name(c + 1), r + 1, text,
                                              look[0] if look else "?"))
        for merge in sheet.iter(GNM + "Merge"):
            print("merge %d %s" % (index + 1, merge.text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
