#!/usr/bin/python3
"""Page images of soft-masked shapes and transparency groups at 300 dpi, beside MuPDF's renderer.

Writes three letter pages and times `quendra --to image --dpi 300` against `mutool draw -r 300`
on each, best of three, printing seconds, peak memory and the ratio (goal: within twice MuPDF's
time), and MuPDF's seconds and peak memory:

- "masked_shapes": 100 shapes in a 10 x 10 grid, each under a soft mask of its own whose group
  (as Chromium writes a box shadow's) is a radial shading over the shape's box;
- "page_masks": the same shapes, each mask's group spanning the whole page (as cairo writes
  cairo_mask), painting a radial shading over its shape;
- "opacity_groups": 100 transparency groups painted at opacity 0.5, each of two overlapping
  squares;
- "repeated_mask": one graphics state's soft mask (a blurred gray image in a group over the
  whole page) set 600 times inside "q ... Q", each time around a small square, as producers set it
  around each shadowed or faded object.
- "nested_groups": 18 page-sized isolated groups nested at opacity 0.99 (a group per layer, as
  producers nest them), each painting a pale band across the page, the innermost a red half page
  under a soft mask whose group paints black; its peak memory is the one to hold against
  MuPDF's.

With `--baseline OTHER/quendra` the soft-masked image repro (the image's own soft mask,
/work/shared/repro/soft-masked-image-slow.pdf, when it exists) and the pages are also timed
with the other build, side by side. Use release builds:

    bench/transparency_bench.py --quendra build/release/app/quendra [--baseline OTHER/quendra]
        [--page NAME ...]
"""

import argparse
import os
import shutil
import sys
import tempfile
import zlib

from word_bench import measure  # (seconds, peak MiB) of one run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from make_document_fixtures import write_classic  # noqa: E402

ROUNDS = 3
DPI = 300
GOAL = 2.0
REPRO = "/work/shared/repro/soft-masked-image-slow.pdf"
GRID, STEP, SIDE, ORIGIN = 10, 56.0, 44.0, (26.0, 116.0)


def stream(dictionary, data):
    packed = zlib.compress(data.encode("latin-1"), 9)
    return ("<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (dictionary, len(packed))
            ).encode("latin-1") + packed + b"\nendstream"


def write_pdf(path, page_content, resources, objects):
    """A letter page; `objects` (bytes) are numbered from 5 on."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << %s >> >>" % resources).encode("latin-1"),
            stream("", page_content)] + objects
    with open(path, "wb") as f:
        f.write(write_classic({i + 1: o for i, o in enumerate(objs)}, header=b"%PDF-1.4\n"))


def squares():
    for row in range(GRID):
        for column in range(GRID):
            yield row * GRID + column, ORIGIN[0] + column * STEP, ORIGIN[1] + row * STEP


def masked_page(path, page_sized):
    objects, gs, content = [], [], []
    for i, x, y in squares():
        cx, cy, r = x + SIDE / 2, y + SIDE / 2, SIDE / 2
        box = "0 0 612 792" if page_sized else "%g %g %g %g" % (x, y, x + SIDE, y + SIDE)
        shading = ("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [%g %g 0 %g %g %g] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>"
                   % (cx, cy, cx, cy, r))
        group = 5 + len(objects)
        objects.append(stream("/Type /XObject /Subtype /Form /BBox [%s] /Group << /S /Transparency "
                              "/CS /DeviceGray >> /Resources << /Shading << /S %s >> >>"
                              % (box, shading), "/S sh"))
        gs.append("/M%d << /SMask << /S /Luminosity /G %d 0 R >> >>" % (i, group))
        content.append("q /M%d gs %g %g %g rg %g %g %g %g re f Q" % (
            i, (i % 7) / 7.0, (i % 3) / 3.0, (i % 5) / 5.0, x, y, SIDE, SIDE))
    write_pdf(path, "\n".join(content), "/ExtGState << %s >>" % " ".join(gs), objects)


def groups_page(path):
    group = stream("/Type /XObject /Subtype /Form /BBox [0 0 44 44] /Group << /S /Transparency "
                   "/I true >> /Resources << >>",
                   "1 0 0 rg 0 0 30 30 re f 0 0 1 rg 14 14 30 30 re f")
    content = ["0.9 0.8 0.2 rg 0 0 612 792 re f"]
    for i, x, y in squares():
        content.append("q /H gs 1 0 0 1 %g %g cm /G Do Q" % (x, y))
    write_pdf(path, "\n".join(content), "/ExtGState << /H << /ca 0.5 >> >> "
              "/XObject << /G 5 0 R >>", [group])


def repeated_mask_page(path):
    # The mask's group: a blurred gray blob, an image of 64 x 64 samples, over the whole page.
    blob = bytearray()
    for y in range(64):
        for x in range(64):
            d = ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5 / 32
            blob.append(int(255 * max(0.1, 1 - d)))
    image = ("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8 /Length %d >>\nstream\n" % len(blob)).encode("latin-1") + \
        bytes(blob) + b"\nendstream"
    group = stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                   "/CS /DeviceGray >> /Resources << /XObject << /B 6 0 R >> >>",
                   "q 612 0 0 792 0 0 cm /B Do Q")
    content = []
    for i in range(600):
        x, y = 16 + (i % 24) * 24.5, 20 + (i // 24) * 30
        content.append("q /M gs %g 0.3 0.7 rg %g %g 20 24 re f Q" % ((i % 7) / 7.0, x, y))
    write_pdf(path, "\n".join(content),
              "/ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >>", [group, image])


def nested_groups_page(path):
    objects = [stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                      "/Transparency /CS /DeviceGray >> /Resources << >>", "0 g 0 0 612 792 re f")]
    objects.append(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                          "/Transparency /I true >> /Resources << /ExtGState << /M << /SMask << "
                          "/S /Luminosity /G 5 0 R >> >> >> >>",
                          "q /M gs 1 0 0 rg 0 0 306 792 re f Q"))
    for level in range(1, 18):
        inner = 5 + len(objects) - 1
        objects.append(stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                              "/Transparency /I true >> /Resources << /ExtGState << /A << /ca "
                              "0.99 >> >> /XObject << /In %d 0 R >> >>" % inner,
                              "0.95 0.95 1 rg 0 %d 612 40 re f q /A gs /In Do Q" % (40 * level)))
    write_pdf(path, "q /A gs /Top Do Q", "/ExtGState << /A << /ca 0.99 >> >> /XObject << /Top "
              "%d 0 R >>" % (5 + len(objects) - 1), objects)


def best(argv):
    runs = [measure(argv) for _ in range(ROUNDS)]
    return min(s for s, _ in runs), max(m for _, m in runs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--quendra", default=os.path.join(here, "..", "build", "release", "app",
                                                      "quendra"))
    ap.add_argument("--baseline", help="another build of quendra, timed beside")
    ap.add_argument("--page", action="append",
                    help="time only this page (masked_shapes, page_masks, opacity_groups, "
                         "repeated_mask, nested_groups); may be given again")
    args = ap.parse_args()
    programs = [("quendra", args.quendra)] + ([("baseline", args.baseline)]
                                             if args.baseline else [])
    for _, program in programs:
        if not os.access(program, os.X_OK):
            sys.exit("no quendra at %s (build the release build first)" % program)
    if not shutil.which("mutool"):
        sys.exit("mutool (mupdf-tools) is not installed")
    work = tempfile.mkdtemp(prefix="transparency-bench-")
    try:
        pages = []
        for name, make in (("masked_shapes", lambda p: masked_page(p, False)),
                           ("page_masks", lambda p: masked_page(p, True)),
                           ("opacity_groups", groups_page),
                           ("repeated_mask", repeated_mask_page),
                           ("nested_groups", nested_groups_page)):
            if args.page and name not in args.page:
                continue
            path = os.path.join(work, name + ".pdf")
            make(path)
            pages.append((name, path))
        if args.baseline and os.path.exists(REPRO):
            pages.append(("soft-mask repro", REPRO))
        failed = False
        print("%-16s %-9s %8s %8s %8s" % ("page", "program", "seconds", "MiB", "x mutool"))
        for name, path in pages:
            mutool, mutool_mib = best(["mutool", "draw", "-q", "-r", str(DPI), "-o",
                                       os.path.join(work, "mutool-%d.png"), path])
            for label, program in programs:
                out = os.path.join(work, "out-" + label)
                seconds, mib = best([program, "--quiet", "--to", "image", "--dpi", str(DPI),
                                     "--output-dir", out, path])
                shutil.rmtree(out, ignore_errors=True)
                ratio = seconds / mutool
                print("%-16s %-9s %8.3f %8.1f %8.2f" % (name, label, seconds, mib, ratio))
                if label == "quendra" and name != "soft-mask repro" and ratio > GOAL:
                    failed = True
            print("%-16s %-9s %8.3f %8.1f" % (name, "mutool", mutool, mutool_mib))
        print("goal: within %.1f times mutool draw -r %d: %s" % (GOAL, DPI,
                                                                "missed" if failed else "met"))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
