#!/usr/bin/env python3
"""Checks a beamer slide's deck and site against MuPDF's reading of the slide.

    slide_readers.py SLIDE_PDF DECK_PPTX SITE_FOLDER SCRATCH_FOLDER

MuPDF's trace of the page gives where its glyphs stand and their colours, and its rendering at
96 dpi (CSS pixels) where the integral sign's ink lies. Calligra reads the deck: the integral
sign is a shape filled in the glyph's colour over the ink's box, and the item lines are runs of
the bullet's colour and the text's. Headless Chromium shows the site's page: its integral sign
is inked over the same box, its bullets are in the bullet's colour and its item text is not.
Exit status 0 when every check passes, 77 when Chromium is missing, 1 with the failures on
standard output.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

from PIL import Image

TIMEOUT = 120
SCALE = 96 / 72  # CSS pixels per point
# The ink's box is found in renderings at three times the page's pixels (MuPDF at 288 dpi,
# Chromium at a device scale of 3), where the thin strokes of the integral sign stay dark enough
# to hold it together, and told in CSS pixels.
ZOOM = 3
# Largest difference between two readings of the ink's box, in pixels: MuPDF's and Chromium's
# anti-aliasing differ by a pixel at either side.
BOX_TOLERANCE = 2.0
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(argv, **kwargs):
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise RuntimeError("%s timed out" % argv[0])
    if process.returncode != 0:
        raise RuntimeError("%s exited with %d: %s" % (argv[0], process.returncode,
                                                      err.decode("utf-8", "replace")[-500:]))
    return out.decode("utf-8", "replace")


def colour_of(text):
    """A trace colour ("0", ".2 .2 .7") as 0-255 RGB, as our writers truncate it."""
    values = [float(v) for v in text.split()]
    if len(values) == 1:
        values *= 3
    return tuple(int(v * 255) for v in values)


def trace(pdf):
    """The page height and every glyph of page 1: (unicode, glyph name, x, y from the top in
    points, size, rgb)."""
    root = ET.fromstring(run(["mutool", "draw", "-F", "trace", pdf, "1"]))
    page = root.find("page")
    height = float(page.get("mediabox").split()[3])
    glyphs = []
    for fill in page.iter("fill_text"):
        rgb = colour_of(fill.get("color"))
        for span in fill.iter("span"):
            size = float(span.get("trm").split()[0])
            for g in span.iter("g"):
                glyphs.append((g.get("unicode"), g.get("glyph"), float(g.get("x")),
                               height - float(g.get("y")), size, rgb))
    return height, glyphs


def hex_rgb(text):
    """"#rrggbb" as RGB; None for anything else."""
    m = re.fullmatch(r"#([0-9a-fA-F]{6})", text or "")
    return tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4)) if m else None


def same_colour(text, rgb):
    """An ODF colour is the trace's: PDF colour values reach 8 bits rounded either way."""
    got = hex_rgb(text)
    return got is not None and all(abs(a - b) <= 1 for a, b in zip(got, rgb))


def dark(pixel):
    return sum(pixel[:3]) < 3 * 128


def ink_box(image, seed_box):
    """The box (x0, y0, x1, y1) in CSS pixels of the dark pixels of a rendering at ZOOM times
    the page's pixels that are connected to the dark pixels of seed_box (CSS pixels); its right
    and bottom edges are those of the last pixels. None when the seed box holds none."""
    width, height = image.size
    px = image.load()
    x0, y0, x1, y1 = (int(v * ZOOM) for v in seed_box)
    stack = [(x, y) for x in range(max(0, x0), min(width, x1 + 1))
             for y in range(max(0, y0), min(height, y1 + 1)) if dark(px[x, y])]
    if not stack:
        return None
    seen = set(stack)
    box = [width, height, -1, -1]
    while stack:
        x, y = stack.pop()
        box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                n = (x + dx, y + dy)
                if 0 <= n[0] < width and 0 <= n[1] < height and n not in seen and dark(px[n]):
                    seen.add(n)
                    stack.append(n)
    return (box[0] / ZOOM, box[1] / ZOOM, (box[2] + 1) / ZOOM, (box[3] + 1) / ZOOM)


def near_box(a, b, tolerance=BOX_TOLERANCE):
    return a is not None and b is not None and all(abs(p - q) <= tolerance for p, q in zip(a, b))


def integral_seed(glyph):
    """A small box, in CSS pixels, on the stem of TeX's display integral: the glyph hangs from
    its origin, its middle about 1.1 em under it and half an em to the right."""
    _, _, x, y, size, _ = glyph
    cx, cy = (x + 0.5 * size) * SCALE, (y + 1.1 * size) * SCALE
    return (cx - 3, cy - 3, cx + 3, cy + 3)


def mupdf_ink(pdf, scratch, seed):
    png = os.path.join(scratch, "mupdf.png")
    run(["mutool", "draw", "-r", str(96 * ZOOM), "-o", png, pdf, "1"])
    with Image.open(png) as image:
        return ink_box(image.convert("RGB"), seed)


# ------------------------------------------------------------------ the deck, through Calligra

NS = {
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def length_px(value):
    """An ODF length ("1.23cm", "12pt", "0.5in", "3mm") in CSS pixels."""
    m = re.fullmatch(r"(-?[0-9.]+)(cm|mm|in|pt|px)", value or "")
    if not m:
        return None
    per_inch = {"cm": 2.54, "mm": 25.4, "in": 1, "pt": 72, "px": 96}[m.group(2)]
    return float(m.group(1)) / per_inch * 96


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def check_deck(pptx, scratch, integral, ink, bullet_rgb, text_rgb):
    odp = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    run(["calligraconverter", "--batch", pptx, odp], env=env)
    with zipfile.ZipFile(odp) as z:
        content = ET.fromstring(z.read("content.xml"))
    styles = {}
    for style in content.iter(q("style", "style")):
        props = {}
        for child in style:
            props.update(child.attrib)
        styles[style.get(q("style", "name"))] = props

    # The integral sign: a shape filled in the glyph's colour, over the ink's box.
    wanted = integral[5]
    shapes = []
    for shape in content.iter(q("draw", "custom-shape")):
        props = styles.get(shape.get(q("draw", "style-name")), {})
        if props.get(q("draw", "fill")) != "solid" or \
                not same_colour(props.get(q("draw", "fill-color")), wanted):
            continue
        x = length_px(shape.get(q("svg", "x")))
        y = length_px(shape.get(q("svg", "y")))
        w = length_px(shape.get(q("svg", "width")))
        h = length_px(shape.get(q("svg", "height")))
        if None not in (x, y, w, h):
            shapes.append((x, y, x + w, y + h))
    check(any(near_box(s, ink) for s in shapes),
          "deck: no shape filled %s over the integral's ink %s (filled shapes: %s)"
          % (wanted, ink, shapes))

    # The item lines: the bullet in its colour, the words in theirs.
    def span_colour(span):
        props = styles.get(span.get(q("text", "style-name")), {})
        return props.get(q("fo", "color"), "")

    for words in ("Energy and mass are equivalent", "The integral converges slowly"):
        para = None
        for p in content.iter(q("text", "p")):
            if words in "".join(p.itertext()):
                para = p
        check(para is not None, "deck: no paragraph holds %r" % words)
        if para is None:
            continue
        colours = {}
        for span in para.iter(q("text", "span")):
            text = "".join(span.itertext())
            for ch in text.strip():
                colours.setdefault(ch, set()).add(span_colour(span))
        bullet = colours.get("\u25b6", {"none"})
        check(all(same_colour(c, bullet_rgb) for c in bullet),
              "deck: the bullet of %r is in %s, not %s" % (words, bullet, bullet_rgb))
        word_colours = set()
        for ch in words.replace(" ", ""):
            word_colours |= colours.get(ch, {"none"})
        check(all(same_colour(c, text_rgb) for c in word_colours),
              "deck: the words %r are in %s, not %s" % (words, word_colours, text_rgb))


# ------------------------------------------------------------------ the site, through Chromium

def chromium(program, scratch, url, shot):
    argv = [program, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
            "--no-first-run", "--user-data-dir=" + os.path.join(scratch, "profile"),
            "--window-size=816,1056", "--force-device-scale-factor=%d" % ZOOM,
            "--screenshot=" + shot, url]
    run(argv)


def bluish(pixel):
    r, g, b = pixel[:3]
    return b - r > 60 and b - g > 60


def check_site(program, site, scratch, integral, ink, glyphs):
    url = "file://" + urllib.parse.quote(os.path.abspath(os.path.join(site, "page1.html")))
    shot = os.path.join(scratch, "site.png")
    chromium(program, scratch, url, shot)
    with Image.open(shot) as image:
        image = image.convert("RGB")
        drawn = ink_box(image, integral_seed(integral))
        check(near_box(drawn, ink),
              "site: the integral's ink is at %s, MuPDF draws it at %s" % (drawn, ink))
        px = image.load()
        bullets = [g for g in glyphs if g[0] == "\u25b6"]
        check(len(bullets) == 2, "site: the slide has %d bullets" % len(bullets))
        for _, _, x, y, size, _ in bullets:
            # The bullet stands in the first em of its line; the words from 1.3 em on.
            def pixels(a, b):
                return [px[i, j] for i in range(int(a * SCALE * ZOOM), int(b * SCALE * ZOOM))
                        for j in range(int((y - 0.9 * size) * SCALE * ZOOM),
                                       int((y + 0.3 * size) * SCALE * ZOOM))]
            head = pixels(x, x + 1.0 * size)
            words = pixels(x + 1.3 * size, x + 12 * size)
            check(sum(1 for p in head if bluish(p)) >= 10,
                  "site: no blue bullet at %.1f, %.1f" % (x, y))
            inked = [p for p in words if dark(p)]
            blue = [p for p in inked if bluish(p)]
            check(len(inked) >= 50 and len(blue) <= len(inked) // 20,
                  "site: the words after the bullet at %.1f, %.1f: %d of %d inked pixels blue"
                  % (x, y, len(blue), len(inked)))


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    pdf, pptx, site, scratch = sys.argv[1:]
    try:
        _, glyphs = trace(pdf)
        integrals = [g for g in glyphs if g[1] == "integraldisplay"]
        if len(integrals) != 1:
            raise RuntimeError("the slide has %d display integrals" % len(integrals))
        integral = integrals[0]
        ink = mupdf_ink(pdf, scratch, integral_seed(integral))
        if ink is None:
            raise RuntimeError("MuPDF draws no ink on the integral's stem")
        bullet_rgb = next(g[5] for g in glyphs if g[0] == "\u25b6")
        text_rgb = next(g[5] for g in glyphs if g[0] == "E")
        check_deck(pptx, scratch, integral, ink, bullet_rgb, text_rgb)
        program = shutil.which("chromium") or shutil.which("chromium-browser")
        if not program:
            print("\n".join(failures + ["chromium is not installed"]))
            return 1 if failures else 77
        check_site(program, site, scratch, integral, ink, glyphs)
    except (RuntimeError, OSError, ET.ParseError, StopIteration) as error:
        failures.append(str(error))
    print("\n".join(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
