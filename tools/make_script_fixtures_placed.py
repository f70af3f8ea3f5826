#!/usr/bin/python3
"""Makes the fixture of marks and vowel signs as shaping producers place them,
tests/data/text/placed_marks.pdf, one page per producer.

Each page is made by a producer that shapes the text, so marks are positioned by the font's
anchors (often with their origin on the neighbouring letter) and vowel signs drawn on the left
of their consonant are painted before it:

1. cairo through pango (python3-gi): Thai at 10 and 13 points (Noto Sans Thai: the origin of
   the last mark lies inside the letter after the one it is drawn over), pointed Arabic in
   Amiri, Bengali and Tamil with vowel signs on the left (Noto Sans).
2. XeTeX, which writes no space glyphs: the same Arabic, Bengali with left and two-part vowel
   signs, Tamil with left and two- and three-part vowel signs, Thai.
3. wkhtmltopdf: Thai at 11 points, a Bengali word with a vowel sign i.
4. The Arabic glyphs cairo draws for two words in Noto Sans Arabic, painted again as some
   producers paint them: from left to right in the order of the page, each mark at its
   letter's origin and just before that letter.
5. reportlab (no shaping): Devanagari words painted in the order of the page, each vowel sign
   i just before its consonant, inside the word.

The pages are joined with qpdf. placed_marks.txt lists the lines of each page as written (NFC),
"page<TAB>line", top to bottom.

Needs python3-gi, gir1.2-pango-1.0, python3-gi-cairo, texlive-xetex, fonts-hosny-amiri,
fonts-noto-core, wkhtmltopdf, qpdf, python3-reportlab.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 120
NOTO = "/usr/share/fonts/truetype/noto/"

THAI = "สวัสดีครับ"
ARABIC = ["عَلَيْكُمْ وَرَحْمَةُ", "جَمِيلٌ."]
BENGALI_CAIRO = "আমি এবং তিনি"
TAMIL_CAIRO = "பழமையானது தமிழ் மொழி தேன்"
BENGALI_XETEX = "আমি এবং তিনি বোন বৈশাখ দেশ"
TAMIL_XETEX = "பழமையானது தமிழ் மொழி தேன் கௌரவம்"
BENGALI_WEBKIT = "আমি"
ORIGIN = ["عذراً.", "السّيّدة"]
# Painted as shaped: each vowel sign i before its consonant.
DEVANAGARI = "कविता परिवार"

# The lines of each page as written, top to bottom.
LINES = [
    [THAI, THAI] + ARABIC + [BENGALI_CAIRO, TAMIL_CAIRO],
    ARABIC + [BENGALI_XETEX, TAMIL_XETEX, THAI],
    [THAI, BENGALI_WEBKIT],
    ORIGIN,
    [DEVANAGARI],
]


def run(argv, cwd=None, env=None):
    subprocess.run(argv, cwd=cwd, env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def pango_pdf(path, lines, size=(420, 300)):
    """Each (font description, text) on a line of its own, through pango and cairo."""
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    import cairo
    from gi.repository import Pango, PangoCairo
    surface = cairo.PDFSurface(path, *size)
    surface.set_metadata(cairo.PDF_METADATA_CREATE_DATE, "2024-01-01T00:00:00Z")
    context = cairo.Context(surface)
    y = 20
    for font, text in lines:
        layout = PangoCairo.create_layout(context)
        layout.set_font_description(Pango.FontDescription(font))
        layout.set_text(text, -1)
        context.move_to(20, y)
        PangoCairo.show_layout(context, layout)
        y += layout.get_pixel_size()[1] + 12
    surface.finish()


def cairo_fixture(path):
    pango_pdf(path, [("Noto Sans Thai 10", THAI), ("Noto Sans Thai 13", THAI),
                     ("Amiri 16", ARABIC[0]), ("Amiri 16", ARABIC[1]),
                     ("Noto Sans Bengali 14", BENGALI_CAIRO),
                     ("Noto Sans Tamil 14", TAMIL_CAIRO)])


XETEX = r"""\TeXXeTstate=1
\font\ar="Amiri:script=arab" at 16pt
\font\bn="Noto Sans Bengali:script=bng2" at 14pt
\font\ta="Noto Sans Tamil:script=tml2" at 14pt
\font\th="Noto Sans Thai:script=thai" at 10pt
\parindent=0pt \hsize=380pt \vsize=260pt \parskip=6pt
\hoffset=-50pt \voffset=-50pt \pdfpagewidth=420pt \pdfpageheight=300pt
\nopagenumbers
{\ar\beginR %s\endR}\par
{\ar\beginR %s\endR}\par
{\bn %s}\par
{\ta %s}\par
{\th %s}\par
\bye
"""


def xetex_fixture(path, scratch):
    source = os.path.join(scratch, "marks.tex")
    with open(source, "w", encoding="utf-8") as f:
        f.write(XETEX % (ARABIC[0], ARABIC[1], BENGALI_XETEX, TAMIL_XETEX, THAI))
    env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
    run(["xetex", "-interaction=nonstopmode", "-halt-on-error", "marks.tex"], cwd=scratch,
        env=env)
    shutil.copyfile(os.path.join(scratch, "marks.pdf"), path)


WEBKIT = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="font-family: 'Noto Sans Thai'; font-size: 11pt"><p>%s</p>
<p style="font-family: 'Noto Sans Bengali'; font-size: 14pt">%s</p>
</body></html>
"""


def webkit_fixture(path, scratch):
    source = os.path.join(scratch, "marks.html")
    with open(source, "w", encoding="utf-8") as f:
        f.write(WEBKIT % (THAI, BENGALI_WEBKIT))
    env = dict(os.environ, XDG_RUNTIME_DIR=scratch)
    run(["wkhtmltopdf", "-q", source, path], env=env)


def to_unicode_of(qdf, font_object):
    """The bfchar and bfrange entries of a font's ToUnicode CMap in a QDF file."""
    body = object_text(qdf, font_object)
    ref = re.search(r"/ToUnicode (\d+) 0 R", body)
    cmap = object_text(qdf, int(ref.group(1)))
    table = {}
    for block in re.findall(r"beginbfchar(.*?)endbfchar", cmap, re.S):
        for code, value in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>", block):
            table[int(code, 16)] = bytes.fromhex(value).decode("utf-16-be")
    for block in re.findall(r"beginbfrange(.*?)endbfrange", cmap, re.S):
        for lo, hi, value in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>",
                                        block):
            first = bytes.fromhex(value).decode("utf-16-be")
            for code in range(int(lo, 16), int(hi, 16) + 1):
                table[code] = first[:-1] + chr(ord(first[-1]) + code - int(lo, 16))
    return table


def object_text(qdf, number):
    found = re.search(r"\n%d 0 obj\n(.*?)\nendobj" % number, qdf, re.S)
    return found.group(1)


def widths_of(qdf, font_object):
    """Advance per code, in thousandths of the font size: Widths, or the descendant's W."""
    body = object_text(qdf, font_object)
    if "/DescendantFonts" in body:
        descendant = int(re.search(r"/DescendantFonts \[\s*(\d+) 0 R", body).group(1))
        w = re.search(r"/W \[(.*?)\n  \]", object_text(qdf, descendant), re.S).group(1)
        tokens = re.findall(r"\[|\]|[-\d.]+", w)
        widths, i = {}, 0
        while i < len(tokens):
            first = int(tokens[i])
            if tokens[i + 1] == "[":
                j = i + 2
                while tokens[j] != "]":
                    widths[first + j - i - 2] = float(tokens[j])
                    j += 1
                i = j + 1
            else:
                for code in range(first, int(tokens[i + 1]) + 1):
                    widths[code] = float(tokens[i + 2])
                i += 3
        return widths, 2
    first = int(re.search(r"/FirstChar (\d+)", body).group(1))
    values = re.search(r"/Widths \[(.*?)\]", body, re.S).group(1).split()
    return {first + i: float(v) for i, v in enumerate(values)}, 1


def string_codes(token, width):
    if token.startswith("<"):
        raw = bytes.fromhex(token[1:-1])
    else:
        raw = token[1:-1].encode("latin-1")
    return [int.from_bytes(raw[i:i + width], "big") for i in range(0, len(raw), width)]


def origin_fixture(path, scratch):
    """cairo's glyphs of the Arabic words, painted again from left to right, each mark at its
    letter's origin just before the letter."""
    shaped = os.path.join(scratch, "shaped.pdf")
    pango_pdf(shaped, [("Noto Sans Arabic 15", ORIGIN[0]), ("Noto Sans Arabic 15", ORIGIN[1])],
              size=(300, 120))
    qdf_path = os.path.join(scratch, "shaped_qdf.pdf")
    run(["qpdf", "--qdf", "--object-streams=disable", shaped, qdf_path])
    with open(qdf_path, "rb") as f:
        qdf = f.read().decode("latin-1")
    content_number = int(re.search(r"/Contents (\d+) 0 R", qdf).group(1))
    content = re.search(r"stream\n(.*?)endstream", object_text(qdf, content_number), re.S).group(1)
    fonts = {name: int(number) for name, number in
             re.findall(r"/(f-\d+-\d+) (\d+) 0 R", qdf)}
    # The glyphs as cairo paints them: font, code bytes, code, origin in the page's units.
    glyphs = []
    tokens = re.findall(r"\[[^\]]*\]|<[0-9a-fA-F]*>|\((?:[^()\\]|\\.)*\)|/[^\s/\[<(]+"
                        r"|[-\d.]+|[A-Za-z*']+", content)
    stack, font, size, line, x, scale = [], None, 1, (0, 0), 0, None
    prefix, in_text = [], False
    for tok in tokens:
        if tok == "BT":
            in_text = True
            continue
        if not in_text:
            prefix.append(tok)
            continue
        if tok == "Tm":
            a, b, c, d, e, f_ = map(float, stack[-6:])
            scale = (a, d)
            line = (e, f_)
            x = 0
            stack = []
        elif tok == "Tf":
            font, size = stack[-2][1:], float(stack[-1])
            stack = []
        elif tok == "Td":
            dx, dy = map(float, stack[-2:])
            line = (line[0] + dx * scale[0], line[1] + dy * scale[1])
            x = 0
            stack = []
        elif tok in ("Tj", "TJ"):
            widths, width = widths_of(qdf, fonts[font])
            items = [stack[-1]] if tok == "Tj" else re.findall(
                r"<[0-9a-fA-F]*>|\((?:[^()\\]|\\.)*\)|[-\d.]+", stack[-1][1:-1])
            for item in items:
                if item[0] in "<(":
                    for code in string_codes(item, width):
                        glyphs.append((font, width, code, line[0] + x * scale[0], line[1]))
                        x += widths.get(code, 0) / 1000 * size
                else:
                    x -= float(item) / 1000 * size
            stack = []
        elif tok == "ET":
            break
        else:
            stack.append(tok)
    # Clusters: each letter with the marks cairo paints after it (it paints in logical order).
    unicode = {name: to_unicode_of(qdf, number) for name, number in fonts.items()}
    clusters = []
    for g in glyphs:
        text = unicode[g[0]].get(g[2], "")
        is_mark = text and all(unicodedata.category(ch) == "Mn" for ch in text)
        if is_mark and clusters:
            clusters[-1][1].append(g)
        else:
            clusters.append((g, []))
    clusters.sort(key=lambda cluster: (round(cluster[0][4], 1), cluster[0][3]))
    out = ["BT"]
    current = None
    for letter, marks in clusters:
        for g in marks + [letter]:
            if g[0] != current:
                out.append("/%s 1 Tf" % g[0])
                current = g[0]
            code = ("%0" + str(2 * g[1]) + "x") % g[2]
            # At the letter's origin: its x and its baseline.
            out.append("%g 0 0 %g %.4f %.4f Tm <%s> Tj" % (scale[0], scale[1], letter[3],
                                                          letter[4], code))
    out.append("ET")
    painted = " ".join(prefix) + "\n" + "\n".join(out) + "\nQ\n"
    start = qdf.index("\n%d 0 obj\n" % content_number)
    stream_start = qdf.index("stream\n", start) + len("stream\n")
    stream_end = qdf.index("endstream", stream_start)
    qdf = qdf[:stream_start] + painted + qdf[stream_end:]
    edited = os.path.join(scratch, "edited_qdf.pdf")
    with open(edited, "wb") as f:
        f.write(qdf.encode("latin-1"))
    fixed = os.path.join(scratch, "fixed.pdf")
    with open(edited, "rb") as source, open(fixed, "wb") as target:
        subprocess.run(["fix-qdf"], stdin=source, stdout=target, check=True, timeout=TIMEOUT)
    run(["qpdf", "--compress-streams=y", "--object-streams=generate", "--deterministic-id",
         fixed, path])


def library_fixture(path):
    from reportlab import rl_config
    rl_config.invariant = 1
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    pdfmetrics.registerFont(TTFont("Devanagari", NOTO + "NotoSansDevanagari-Regular.ttf"))
    c = canvas.Canvas(path, pagesize=(300, 80))
    c.setFont("Devanagari", 20)
    painted = DEVANAGARI.replace("\u0915\u0935\u093f", "\u0915\u093f\u0935") \
                        .replace("\u092a\u0930\u093f", "\u092a\u093f\u0930")
    c.drawString(20, 40, painted)
    c.save()


def main():
    os.makedirs(OUT, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        pages = [os.path.join(scratch, "page%d.pdf" % n) for n in range(1, 6)]
        cairo_fixture(pages[0])
        xetex_fixture(pages[1], scratch)
        webkit_fixture(pages[2], scratch)
        origin_fixture(pages[3], scratch)
        library_fixture(pages[4])
        run(["qpdf", "--empty", "--deterministic-id", "--object-streams=generate", "--pages"] +
            pages + ["--", os.path.join(OUT, "placed_marks.pdf")])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(OUT, "placed_marks.txt"), "w", encoding="utf-8") as f:
        for page, lines in enumerate(LINES, 1):
            for line in lines:
                f.write("%d\t%s\n" % (page, unicodedata.normalize("NFC", line)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
