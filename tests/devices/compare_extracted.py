#!/usr/bin/python3
"""Compares the image files written by the image extraction device with MuPDF's extractor.

Usage: compare_extracted.py PDF FOLDER LIST

LIST has one line per file written, "NAME OBJECT CLASS" (NAME inside FOLDER). mutool extract
writes image-NNNN.* of the listed objects into FOLDER/mutool; each file is compared by class:

  jpeg    undecoded JPEG data, byte-identical; where MuPDF decodes the image instead (a
          filter before the JPEG decoder, a soft mask), the JPEG decoded by PIL within 2 per
          sample of MuPDF's pixels
  exact   8-bit (or fewer) gray, RGB and Indexed images, RGB pixel-exact (gray as R = G = B)
  bits    1-bit images, bit-exact (PBM 1 = PNG 0)
  mask    stencil masks, bit-exact up to one inversion of the whole image
  near    gray JPEG and JPEG 2000 images, within 2 per sample
  other   other colour spaces: the same size, the mean difference printed

Prints one line per file, "CLASS ok|MISMATCH NAME OBJECT detail", and exits 0 when the
comparison ran (mismatches included), 2 when mutool failed or timed out, 3 on any other
error (its traceback printed).
"""
import os
import subprocess
import sys
import traceback

from PIL import Image, ImageChops, ImageStat


def mutool_file(folder, number):
    stem = "image-%04d." % number
    for name in sorted(os.listdir(folder)):
        if name.startswith(stem):
            return os.path.join(folder, name)
    return None


def compare(kind, ours, theirs):
    """The detail of a mismatch, or None; for `other` the mean difference as (None, text)."""
    if kind == "jpeg" and theirs.endswith(".jpg"):
        with open(ours, "rb") as a, open(theirs, "rb") as b:
            return None if a.read() == b.read() else "bytes differ"
    a = Image.open(ours)
    b = Image.open(theirs)
    if a.size != b.size:
        return "size %s against %s" % (a.size, b.size)
    if kind in ("bits", "mask"):
        a, b = a.convert("L"), b.convert("L")
        diff = ImageChops.difference(a, b).getbbox()
        if diff is None:
            return None
        if kind == "mask" and ImageChops.difference(ImageChops.invert(a), b).getbbox() is None:
            return None
        return "pixels differ in %s" % (diff,)
    a, b = a.convert("RGB"), b.convert("RGB")
    diff = ImageChops.difference(a, b)
    largest = max(high for _, high in diff.getextrema())
    if kind == "exact":
        return None if largest == 0 else "largest difference %d" % largest
    mean = "mean difference %.2f" % (sum(ImageStat.Stat(diff).mean) / 3)
    if kind in ("near", "jpeg"):
        return None if largest <= 2 else "largest difference %d, %s" % (largest, mean)
    return mean


def main():
    pdf, folder, listing = sys.argv[1:4]
    entries = []
    with open(listing) as f:
        for line in f:
            name, number, kind = line.split()
            entries.append((name, int(number), kind))
    out = os.path.join(folder, "mutool")
    os.makedirs(out, exist_ok=True)
    numbers = sorted({str(n) for _, n, _ in entries})
    try:
        done = subprocess.run(["mutool", "extract", "-r", pdf] + numbers, cwd=out,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    except subprocess.TimeoutExpired:
        print("mutool timed out")
        return 2
    if done.returncode != 0:
        print("mutool failed with status %d" % done.returncode)
        return 2
    for name, number, kind in entries:
        theirs = mutool_file(out, number)
        if theirs is None:
            detail = "mutool wrote no file"
        else:
            try:
                detail = compare(kind, os.path.join(folder, name), theirs)
            except Exception as e:  # an unreadable file is a mismatch
                detail = "unreadable: %s" % e
        if kind == "other" and detail and detail.startswith("mean"):
            print("%s ok %s %d %s" % (kind, name, number, detail))
        elif detail is None:
            print("%s ok %s %d" % (kind, name, number))
        else:
            print("%s MISMATCH %s %d %s" % (kind, name, number, detail))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception:
        traceback.print_exc(file=sys.stdout)
        sys.exit(3)
