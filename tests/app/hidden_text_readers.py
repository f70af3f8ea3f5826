#!/usr/bin/python3
"""Text a page does not show, through every target, read back by the real readers.

    hidden_text_readers.py --quendra PROGRAM [--keep DIR]

The test document (reportlab) has three pages:
1. a scan (a full-page picture) with its words over it in render mode 3;
2. the same scan painted over its words, which are drawn first in render mode 0;
3. a paragraph with a white box filled over it afterwards, a caption beside the box, and a
   line drawn over a picture after the picture.

Checked:
- HTML (Chromium): each page shows its ink once: the inked pixels of the screenshot are within
  1.3 times those of `mutool draw` at the same size; the box's area shows no ink; the caption
  and the line over the picture are painted; every word of the document is in the pages' text
  as Chromium gives it to find and copy (innerText).
- PowerPoint (Calligra): every word is on its slide; each hidden word's text is not painted
  (no fill), each shown word's is.
- Word (AbiWord and Pandoc): the shown words are there, none of the hidden ones.
- Plain text: every word.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import html
import os
import re
import shutil
import sys
import tempfile
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

from PIL import Image, ImageDraw
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

import drawn_bars_readers as bars

PAGE_W, PAGE_H = 612, 792
# The scan's own ink: a dark band near its top (PDF coordinates, y up).
BAND = (72, 700, 200, 12)
LAYER = [["scanned", "letter", "body"], ["invisible", "layer", "words"],
         ["searchable", "text", "copied"], ["recognised", "lines", "below"]]
BENEATH = [["beneath", "picture", "form"], ["covered", "tax", "return"],
           ["opaque", "scan", "atop"], ["hidden", "under", "image"]]
BOXED = [["boxed", "paragraph", "erased"], ["whited", "out", "sentence"]]
CAPTION = ["caption", "stays", "visible"]
OVER = ["written", "over", "photo"]
BOX = (60, 560, 400, 80)       # the white box over BOXED
PHOTO = (72, 300, 300, 60)     # the picture under OVER
LINE_Y = [520, 480, 440, 400]  # baselines of the scan pages' lines
SIZE = 24
HIDDEN = {w for line in LAYER + BENEATH + BOXED for w in line}
SHOWN = set(CAPTION) | set(OVER)


def scan_image():
    """White paper with the band, as a picture without mask."""
    image = Image.new("RGB", (PAGE_W, PAGE_H), "white")
    x, y, w, h = BAND
    ImageDraw.Draw(image).rectangle([x, PAGE_H - y - h, x + w, PAGE_H - y], fill="black")
    return ImageReader(image)


def lines_at(c, lines, mode, size=SIZE, x=72, baselines=LINE_Y):
    for words, y in zip(lines, baselines):
        t = c.beginText(x, y)
        t.setFont("Helvetica", size)
        t.setTextRenderMode(mode)
        t.textLine(" ".join(words))
        c.drawText(t)


def write_pdf(path):
    c = canvas.Canvas(path, pagesize=(PAGE_W, PAGE_H), pageCompression=0)
    scan = scan_image()
    c.drawImage(scan, 0, 0, PAGE_W, PAGE_H)
    lines_at(c, LAYER, 3)
    c.showPage()
    lines_at(c, BENEATH, 0)
    c.drawImage(scan, 0, 0, PAGE_W, PAGE_H)
    c.showPage()
    lines_at(c, BOXED, 0, 18, 72, [610, 580])
    c.setFillColorRGB(1, 1, 1)
    c.rect(*BOX, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)
    lines_at(c, [CAPTION], 0, 18, 72, [500])
    photo = Image.new("RGB", (60, 12), (200, 220, 255))
    c.drawImage(ImageReader(photo), *PHOTO)
    lines_at(c, [OVER], 0, 18, 90, [320])
    c.showPage()
    c.save()


def ink(image):
    """Pixels darker than light gray."""
    return sum(1 for p in image.getdata() if min(p[:3]) < 200)


def px(v):
    return round(v * 4 / 3)


def mutool_pages(pdf, scratch):
    out = os.path.join(scratch, "ref%d.png")
    status, text = bars.run(["mutool", "draw", "-q", "-r", "96", "-o", out, pdf])
    if not bars.check(status == 0, "mutool draw failed: %s" % text[-300:]):
        return {}
    pages = {}
    for n in range(1, 4):
        with Image.open(out % n) as image:
            pages[n] = image.convert("RGB").resize((816, 1056))
    return pages


def check_site(site, pdf, scratch):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return
    shown = bars.screenshots(program, site, scratch, [1, 2, 3])
    reference = mutool_pages(pdf, scratch)
    for n in (1, 2, 3):
        if n not in reference:
            continue
        ours, theirs = ink(shown[n]), ink(reference[n])
        bars.check(ours <= 1.3 * theirs,
                   "html page %d: %d inked pixels, mutool's page %d (ratio %.2f, at most 1.3)" %
                   (n, ours, theirs, ours / max(theirs, 1)))
    x, y, w, h = BOX
    box = shown[3].crop((px(x) + 2, px(PAGE_H - y - h) + 2, px(x + w) - 2, px(PAGE_H - y) - 2))
    bars.check(ink(box) == 0, "html page 3: %d inked pixels inside the white box" % ink(box))
    for words, y in ((CAPTION, 500), (OVER, 320)):
        row = shown[3].crop((px(72), px(PAGE_H - y - 12), px(400), px(PAGE_H - y + 2)))
        bars.check(ink(row) > 50, "html page 3: %r not painted (%d inked pixels)" %
                   (" ".join(words), ink(row)))
    text = shown_text(program, site, scratch)
    lost = sorted(w for w in HIDDEN | SHOWN if w not in text.split())
    bars.check(not lost, "html: words not in the pages' text: %s" % lost)


# Appended to the pages' bodies joined in one file: the text Chromium gives to find and copy
# (innerText), written into the DOM for --dump-dom to hand over.
TEXT_PROBE = """<script type="text/javascript">
var pre = document.createElement("pre");
pre.id = "quendra-text";
pre.textContent = document.body.innerText;
document.body.appendChild(pre);
</script>"""


def probed(program, page, scratch, script, pre_id):
    """What `script`, appended to the page's body, writes into an element "pre" of id `pre_id`
    of the page's DOM as Chromium loads it (unescaped)."""
    with open(page, encoding="utf-8") as f:
        markup = f.read()
    probe = os.path.join(os.path.dirname(page), "probe.html")
    with open(probe, "w", encoding="utf-8") as f:
        f.write(markup.replace("</body>", script + "</body>"))
    try:
        dom = bars.chromium(program, scratch, ["--dump-dom"], "file://" + urllib.parse.quote(probe))
    finally:
        os.remove(probe)
    found = re.search(r'<pre id="%s">(.*?)</pre>' % pre_id, dom, re.S)
    if not found:
        raise RuntimeError("no %s in Chromium's DOM of %s" % (pre_id, os.path.basename(page)))
    return html.unescape(found.group(1))


def shown_text(program, site, scratch, pages=(1, 2, 3)):
    """The text of the pages as Chromium lays it out, in one run."""
    bodies = []
    for n in pages:
        with open(os.path.join(site, "page%d.html" % n), encoding="utf-8") as f:
            markup = f.read()
        bodies.append(re.search(r"<body[^>]*>(.*)</body>", markup, re.S).group(1))
    head = markup[:markup.index("<body")]
    joined = os.path.join(site, "joined.html")
    with open(joined, "w", encoding="utf-8") as f:
        f.write(head + "<body>" + "".join(bodies) + TEXT_PROBE + "</body></html>")
    try:
        dom = bars.chromium(program, scratch, ["--dump-dom"],
                            "file://" + urllib.parse.quote(joined))
    finally:
        os.remove(joined)
    found = re.search(r'<pre id="quendra-text">(.*?)</pre>', dom, re.S)
    if not found:
        raise RuntimeError("no text in Chromium's DOM of the pages")
    return html.unescape(found.group(1))


ODF = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
       "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
       "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
       "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
       "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0"}


def odf(name):
    prefix, local = name.split(":")
    return "{%s}%s" % (ODF[prefix], local)


def calligra_content(deck, scratch):
    """The content of the deck as Calligra converts it to ODF, or None (a failure noted)."""
    target = os.path.join(scratch, "deck.odp")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    status, out = bars.run(["calligraconverter", "--batch", deck, target], env=env)
    if not bars.check(os.path.exists(target), "deck: Calligra did not convert it: %s" % out[-300:]):
        return None
    with zipfile.ZipFile(target) as z:
        return ET.fromstring(z.read("content.xml"))


def deck_words(root):
    """The words of the deck's content (Calligra's ODF): word -> painted somewhere (a span
    whose style neither leaves its fill out nor outlines it)."""
    unpainted = set()
    for style in root.iter(odf("style:style")):
        for props in style.iter(odf("style:text-properties")):
            if props.get("{http://www.calligra.org/2012/odf/}text-fill") == "none" or \
                    props.get("{http://www.w3.org/2000/svg}fill") == "none" or \
                    props.get(odf("style:text-outline")) == "true":
                unpainted.add(style.get(odf("style:name")))
    words = {}
    for span in root.iter(odf("text:span")):
        for w in "".join(span.itertext()).split():
            painted = span.get(odf("text:style-name")) not in unpainted
            words[w] = words.get(w, False) or painted
    return words


def check_deck(deck, scratch):
    root = calligra_content(deck, scratch)
    if root is None:
        return
    words = deck_words(root)  # word -> painted?
    lost = sorted(w for w in HIDDEN | SHOWN if w not in words)
    bars.check(not lost, "deck: words not on the slides: %s" % lost)
    painted = sorted(w for w in HIDDEN if words.get(w))
    bars.check(not painted, "deck: hidden words painted: %s" % painted)
    unshown = sorted(w for w in SHOWN if w in words and not words[w])
    bars.check(not unshown, "deck: shown words not painted: %s" % unshown)


def check_word(doc, scratch):
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    readings = []
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            readings.append(("AbiWord", f.read()))
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        readings.append(("Pandoc", out))
    for reader, text in readings:
        found = set(text.split())
        bars.check(SHOWN <= found, "word (%s): shown words missing: %s" %
                   (reader, sorted(SHOWN - found)))
        bars.check(not (HIDDEN & found), "word (%s): hidden words written: %s" %
                   (reader, sorted(HIDDEN & found)))


def check_text(path, scratch):
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    lost = sorted(w for w in HIDDEN | SHOWN if w not in text.split())
    bars.check(not lost, "text: words missing: %s" % lost)


def read_conversions(args, work, conversions, prepare=None):
    """Converts the PDF of each of `conversions`, (PDF, target and its options, output name,
    reader of the output and a scratch folder), made by `prepare` first when given, and reads
    each output back at once; `conversions` may be a generator.
    Removes `work` unless it is kept; prints the failures and gives the exit status."""
    out = os.path.join(work, "out")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        if prepare:
            prepare()
        for pdf, target, name, reader in conversions:
            status, text = bars.run([args.quendra, "--quiet", "--to"] + target.split() +
                                    ["--output-dir", out, pdf], env=env)
            output = os.path.join(out, name)
            if bars.check(status == 0 and os.path.exists(output),
                          "quendra --to %s: status %d, no %s: %s" % (target, status, name, text)):
                try:
                    reader(output, tempfile.mkdtemp(prefix="read-", dir=work))
                except (RuntimeError, OSError, ET.ParseError, ValueError) as error:
                    bars.failures.append("%s: %s" % (name, error))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("\n".join(bars.failures))
    return 1 if bars.failures else 0


def convert_and_read(args, work, pdf, targets, prepare=None):
    """read_conversions of `pdf` to each target of `targets`, (target, output name, reader)."""
    return read_conversions(args, work, ((pdf,) + t for t in targets), prepare)


def main():
    args, work = bars.arguments(__doc__, "hidden-text-")
    pdf = os.path.join(work, "hidden.pdf")
    # Each target is converted and read back at once.
    targets = [("html", "hidden_html", lambda path, scratch: check_site(path, pdf, scratch)),
               ("ppt", "hidden.pptx", check_deck), ("word", "hidden.doc", check_word),
               ("text", "hidden.txt", check_text)]
    return convert_and_read(args, work, pdf, targets, lambda: write_pdf(pdf))


if __name__ == "__main__":
    sys.exit(main())
