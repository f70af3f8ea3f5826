#!/usr/bin/python3
"""Page images of the generated documents against MuPDF's renderings.

Every page of every generated file (i1_long_text: pages 1 to 5; not the AES files h10 and h11)
goes through `quendra --to image --image-type png` at 72 and 150 dpi and through
`mutool draw -F pnm` at the same resolution. The measure is the PSNR of the RGB means of 4 x 4
blocks on the common size, printed per page. At 150 dpi the median must reach 30 dB, no page
may fall under 24 dB (but those listed with their reason below), and on every page with visible
text our image must be closer to MuPDF's than to MuPDF's rendering without text (`-K`) by at
least 3 dB: the text is drawn, and in its place. Every image has MuPDF's size, give or take
the pixel MuPDF rounds up (both show the crop box: j1_page_geometry's page 4 is its crop box).

Exit status 77 (skip) without the corpus; a failure without mutool or Pillow.
"""
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SKIP = 77
RESOLUTIONS = (72, 150)
CHECKED_DPI = 150
MEDIAN_DB = 30.0
FLOOR_DB = 24.0
TEXT_MARGIN_DB = 3.0
BLOCK = 4
CHILD_SECONDS = 900
EXCLUDED = {"h10_aes_128", "h11_aes_256"}
PAGE_LIMITS = {"i1_long_text": 5}
# Pages allowed under FLOOR_DB at 150 dpi, with the reason (file, page) -> reason.
EXPLAINED_LOW = {
    ("c4_table_two_pages", 1): "a dense grid of thin rulings, which the rasteriser draws "
                               "unaliased and a pixel wider (inclusive spans) than MuPDF's "
                               "anti-aliased lines (23.7 dB)",
}


def run(argv):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=CHILD_SECONDS, check=False)


def psnr(ours, theirs):
    """PSNR of 4 x 4 block means over the common size."""
    from PIL import ImageChops
    width = min(ours.width, theirs.width)
    height = min(ours.height, theirs.height)
    width -= width % BLOCK
    height -= height % BLOCK
    a = ours.convert("RGB").crop((0, 0, width, height)).reduce(BLOCK)
    b = theirs.convert("RGB").crop((0, 0, width, height)).reduce(BLOCK)
    histogram = ImageChops.difference(a, b).histogram()
    squares = sum(count * (value % 256) ** 2 for value, count in enumerate(histogram))
    mse = squares / (a.width * a.height * 3)
    return 99.0 if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quendra", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    if not os.path.isdir(args.corpus):
        print("no corpus at", args.corpus)
        return SKIP
    mutool = shutil.which("mutool")
    if not mutool:
        print("FAIL: mutool (mupdf-tools) is not installed")
        return 1
    try:
        from PIL import Image
    except ImportError:
        print("FAIL: Pillow (python3-pil) is not installed")
        return 1

    failures = []
    checked = []  # PSNR of every page at CHECKED_DPI
    with tempfile.TemporaryDirectory(prefix="quendra-vs-mutool-") as work:
        for name in sorted(os.listdir(args.corpus)):
            if not name.endswith(".pdf") or name[:-4] in EXCLUDED:
                continue
            stem = name[:-4]
            source = os.path.join(args.corpus, name)
            with open(os.path.join(args.corpus, stem + ".json"), encoding="utf-8") as f:
                sidecar = json.load(f)
            pages = sidecar["pages"]
            count = min(len(pages), PAGE_LIMITS.get(stem, len(pages)))
            password = sidecar.get("password") or {}
            secret = password.get("owner") or password.get("user") or ""
            for dpi in RESOLUTIONS:
                folder = os.path.join(work, "%s-%d" % (stem, dpi))
                os.mkdir(folder)
                argv = [args.quendra, "--quiet", "--to", "image", "--image-type", "png",
                        "--dpi", str(dpi), "--pages", "1-%d" % count, "-o", folder]
                pdf_argv = [mutool, "draw", "-q", "-r", str(dpi), "-F", "pnm", "-c", "rgb"]
                if secret:
                    pw_file = os.path.join(work, "pw")
                    with open(pw_file, "w", encoding="utf-8") as f:
                        f.write(secret + "\n")
                    argv += ["--owner-password-file", pw_file]
                    pdf_argv += ["-p", secret]
                result = run(argv + ["--", source])
                if result.returncode != 0:
                    failures.append("%s at %d dpi: quendra exit %d: %s" % (
                        stem, dpi, result.returncode, result.stdout.decode(errors="replace")))
                    continue
                images = os.path.join(folder, stem + "_image")
                # MuPDF draws the file's pages in one run per kind (a start per page costs more
                # than most pages); a kind whose run fails is missing for every page.
                text_pages = [bool(page.get("lines")) for page in pages[:count]]
                drawn_kinds = ("plain", "notext") if dpi == CHECKED_DPI and any(text_pages) \
                    else ("plain",)
                drawn_ok = {}
                for kind in drawn_kinds:
                    extra = ["-K"] if kind == "notext" else []
                    target = os.path.join(folder, "m-%s-%%d.pnm" % kind)
                    drawn = run(pdf_argv + extra + ["-o", target, source, "1-%d" % count])
                    drawn_ok[kind] = drawn.returncode == 0
                for page in range(1, count + 1):
                    ours_name = stem + (".png" if page == 1 else "(%d).png" % (page - 1))
                    ours = Image.open(os.path.join(images, ours_name))
                    renderings = {}
                    text = text_pages[page - 1]
                    kinds = ("plain", "notext") if (dpi == CHECKED_DPI and text) else ("plain",)
                    for kind in kinds:
                        if not drawn_ok[kind]:
                            failures.append("%s page %d: mutool failed" % (stem, page))
                            break
                        renderings[kind] = Image.open(
                            os.path.join(folder, "m-%s-%d.pnm" % (kind, page)))
                        renderings[kind].load()
                    if "plain" not in renderings:
                        continue
                    theirs = renderings["plain"]
                    if not (0 <= theirs.width - ours.width <= 1 and
                            0 <= theirs.height - ours.height <= 1):
                        failures.append("%s page %d at %d dpi: %d x %d pixels, MuPDF %d x %d" % (
                            stem, page, dpi, ours.width, ours.height, theirs.width,
                            theirs.height))
                    value = psnr(ours, theirs)
                    line = "%-32s page %2d  %3d dpi  %6.2f dB" % (stem, page, dpi, value)
                    if "notext" in renderings:
                        without = psnr(ours, renderings["notext"])
                        line += "  (without text %6.2f dB, margin %+.2f)" % (without, value - without)
                        if value - without < TEXT_MARGIN_DB:
                            failures.append("%s page %d: text margin %.2f dB < %.1f" % (
                                stem, page, value - without, TEXT_MARGIN_DB))
                    print(line)
                    if dpi == CHECKED_DPI:
                        checked.append(value)
                        if value < FLOOR_DB and (stem, page) not in EXPLAINED_LOW:
                            failures.append("%s page %d: %.2f dB < %.1f" % (stem, page, value, FLOOR_DB))
                shutil.rmtree(folder, ignore_errors=True)
    if checked:
        median = statistics.median(checked)
        print("%d pages at %d dpi: median %.2f dB, lowest %.2f dB" % (
            len(checked), CHECKED_DPI, median, min(checked)))
        if median < MEDIAN_DB:
            failures.append("median %.2f dB < %.1f" % (median, MEDIAN_DB))
    for failure in failures:
        print("FAIL:", failure)
    sys.stdout.flush()
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
