#!/usr/bin/python3
"""Makes tests/data/scripts/gaps/: words with glyphs their file leaves without a Unicode value,
and right-to-left words set apart by word spaces that a font's kerning makes narrow.

    make_script_fixtures_gaps.py [PRODUCER ...]

Producers (each writes <producer>.pdf, one page):
- abiword: `abiword --to=pdf` of an HTML page (cairo underneath): its ToUnicode maps the glyphs
  of ligatures and clusters it cannot name (Arabic lam-alef, Tamil conjuncts) to U+FFFD, and
  its shaping of Tamil draws a dotted circle (U+25CC) that the map gives too;
- inkscape: `inkscape --export-type=pdf` of an SVG (cairo): as AbiWord;
- lualatex_harfbuzz, lualatex_node: LuaLaTeX (texlive-luatex) with Amiri (fonts-hosny-amiri)
  at 10.9 points, luaotfload's HarfBuzz and node renderers: no space glyphs (word spaces are
  gaps), and between a final heh goal and the next word Amiri's kerning leaves 0.05 of the size
  between the advances, while the ink stands a sixth of it apart; a zero-width non-joiner is a
  space glyph of no width, mapped to U+0020 (the words read whole, without it);
- scribus: Scribus 1.5 run headless with a script, Amiri subset;
- jspdf: jsPDF from Node (NODE_PATH to a node_modules with jspdf) with Amiri, subset here with
  pyftsubset (fonttools) to the characters used and their presentation forms; jsPDF draws the
  presentation forms in page order.

gaps.txt lists, after a line "# name" for each fixture, a line "= FONT N" for each font whose
glyphs the file leaves without a value (N glyphs, as `mutool trace` counts them), then the
fixture's lines as its file holds them, in logical order: the written text without the
characters whose glyphs have no value. The maker checks them against the characters `mutool
trace` reads on the page.

Needs abiword, inkscape, texlive-luatex, fonts-hosny-amiri, fonts-noto-core, scribus, xvfb,
node with jspdf, fonttools and mutool.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts", "gaps")
TIMEOUT = 300
AMIRI_FILE = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf"
ZWNJ = "\u200c"

NASKH = "Noto Naskh Arabic"
AMIRI = "Amiri"
TAMIL = "Noto Sans Tamil"
HEBREW = "Noto Sans Hebrew"

# (font, direction, text as written, text as the file holds it)
CAIRO_ARABIC = [
    (NASKH, "rtl", "سعر الدولار اليوم 3.75 ريال", "سعر الدور اليوم 3.75 ريال"),
    (NASKH, "rtl", "لا تقلق، الإيرادات في ازدياد", "تقلق، ايرادات في ازدياد"),
    (NASKH, "rtl", "دفعت مئة دولار", "دفعت مئة دور"),
]
ABIWORD = CAIRO_ARABIC + [
    (TAMIL, "ltr", "தமிழ் மொழி மிகவும் பழமையானது.", "தமி மொழி மிகவ\u25ccு பழமையான."),
    (TAMIL, "ltr", "கொண்டுவா தாமரை.", "கொவ\u25ccா தாமரை."),
]
INKSCAPE = CAIRO_ARABIC + [
    (TAMIL, "ltr", "தமிழ் மொழி மிகவும் பழமையானது.", "தமி மொழி மிக பழமையான."),
    (TAMIL, "ltr", "கொண்டுவா தாமரை.", "கொவா தாமரை."),
]
# Urdu, Persian (with zero-width non-joiners) and Arabic in Amiri, the Persian again in Noto
# Naskh Arabic, and Hebrew.
NARROW = [
    (AMIRI, "rtl", "یہ کتاب بہت اچھی ہے", None),
    (AMIRI, "rtl", "میں نے کتاب پڑھی", None),
    (AMIRI, "rtl", "امسال سال خوبی بود", None),
    (AMIRI, "rtl", "می\u200cخواهم کتاب\u200cها را بخوانم", "میخواهم کتابها را بخوانم"),
    (AMIRI, "rtl", "بلغ السعر مئة ريال", None),
    (AMIRI, "rtl", "ارتفعت المبيعات مقارنة بالعام الماضي", None),
    (NASKH, "rtl", "نمی\u200cدانم چرا درخت\u200cها سبزند", "نمیدانم چرا درختها سبزند"),
    (HEBREW, "rtl", "שלום לכולם", None),
]
# Scribus and jsPDF: the Urdu, Persian and Arabic in Amiri.
AMIRI_LINES = [line for line in NARROW if line[0] == AMIRI]
SIZE = 10.9


def run(args, **kwargs):
    subprocess.run(args, check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, **kwargs)


def abiword_pdf(path, lines, scratch):
    paragraphs = "".join(
        '<p dir="%s" style="font-family:\'%s\'; font-size:14pt">%s</p>\n' % (d, font, text)
        for font, d, text, held in lines)
    page = os.path.join(scratch, "gaps.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write('<html><head><meta charset="utf-8"></head><body>\n%s</body></html>\n'
                % paragraphs)
    run(["abiword", "--to=pdf", "-o", path, page])


def inkscape_pdf(path, lines, scratch):
    texts = []
    y = 30
    for font, d, text, held in lines:
        x, lang = (400, "ar") if d == "rtl" else (20, "ta")
        texts.append('<text x="%d" y="%d" xml:lang="%s" style="font-family:\'%s\';'
                     'font-size:18.67px;direction:%s;text-anchor:start">%s</text>'
                     % (x, y, lang, font, d, text))
        y += 30
    svg = os.path.join(scratch, "gaps.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="420" height="%d" '
                'viewBox="0 0 420 %d">\n%s\n</svg>\n' % (y, y, "\n".join(texts)))
    run(["inkscape", "--export-type=pdf", "--export-filename=" + path, svg])


def lualatex_pdf(renderer):
    def make(path, lines, scratch):
        families = {AMIRI: "\\amiri", NASKH: "\\naskh", HEBREW: "\\hebrew"}
        body = "\n\n".join("\\textdir TRT%s %s" % (families[font], text)
                           for font, d, text, held in lines)
        source = os.path.join(scratch, "gaps.tex")
        with open(source, "w", encoding="utf-8") as f:
            f.write("\\documentclass{article}\n\\usepackage{fontspec}\n"
                    "\\usepackage[paperwidth=320bp,paperheight=%dbp,margin=20bp]{geometry}\n"
                    "\\newfontfamily\\amiri[Script=Arabic,Renderer=%s]{Amiri}\n"
                    "\\newfontfamily\\naskh[Script=Arabic,Renderer=%s]{Noto Naskh Arabic}\n"
                    "\\newfontfamily\\hebrew[Script=Hebrew,Renderer=%s]{Noto Sans Hebrew}\n"
                    "\\pagestyle{empty}\n\\begin{document}\n\\parindent=0pt\n"
                    "\\fontsize{%s}{18}\\selectfont\n\\begin{flushright}\n%s\n\\end{flushright}\n"
                    "\\end{document}\n"
                    % (40 + 18 * len(lines), renderer, renderer, renderer, SIZE, body))
        env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
        run(["lualatex", "-interaction=nonstopmode", "-halt-on-error", "gaps.tex"], cwd=scratch,
            env=env)
        shutil.copyfile(os.path.join(scratch, "gaps.pdf"), path)
    return make


SCRIBUS_SCRIPT = """
import scribus
lines = %r
scribus.newDocument((320, %d), (20, 20, 20, 20), scribus.PORTRAIT, 1, scribus.UNIT_POINTS,
                    scribus.PAGE_1, 0, 1)
y = 20
for text in lines:
    frame = scribus.createText(20, y, 280, 24)
    scribus.setText(text, frame)
    scribus.setFont("Amiri Regular", frame)
    scribus.setFontSize(%s, frame)
    scribus.setTextAlignment(scribus.ALIGN_RIGHT, frame)
    y += 24
pdf = scribus.PDFfile()
pdf.file = %r
pdf.fontEmbedding = 0
pdf.fonts = ["Amiri Regular"]
pdf.subsetList = ["Amiri Regular"]
pdf.save()
scribus.closeDoc()
"""


def scribus_pdf(path, lines, scratch):
    script = os.path.join(scratch, "gaps.py")
    with open(script, "w", encoding="utf-8") as f:
        f.write(SCRIBUS_SCRIPT % ([text for font, d, text, held in lines], 40 + 24 * len(lines),
                                  SIZE, path))
    run(["xvfb-run", "-a", "scribus", "-g", "-ns", "-py", script], cwd=scratch)


JSPDF_SCRIPT = """
const { jsPDF } = require("jspdf");
const fs = require("fs");
const [font, out, ...lines] = process.argv.slice(2);
const doc = new jsPDF({ unit: "pt", format: [320, 40 + 24 * lines.length] });
doc.setCreationDate(new Date(Date.UTC(2024, 0, 1)));
doc.setFileId("00000000000000000000000000000000");
doc.addFileToVFS("Amiri-Regular.ttf", fs.readFileSync(font).toString("binary"));
doc.addFont("Amiri-Regular.ttf", "Amiri", "normal");
doc.setFont("Amiri");
doc.setFontSize(%s);
lines.forEach((text, i) => doc.text(text, 20, 30 + 24 * i));
fs.writeFileSync(out, Buffer.from(doc.output("arraybuffer")));
"""


def jspdf_pdf(path, lines, scratch):
    # The font cut to the characters written and every presentation form of them, which jsPDF's
    # Arabic shaping draws.
    used = set("".join(text for font, d, text, held in lines))
    forms = [c for c in map(chr, list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00)))
             if set(unicodedata.normalize("NFKC", c)) <= used]
    subset = os.path.join(scratch, "Amiri-Regular.ttf")
    run(["pyftsubset", AMIRI_FILE, "--output-file=" + subset, "--layout-features=*",
         "--text=" + "".join(sorted(used)) + "".join(forms)])
    script = os.path.join(scratch, "gaps.js")
    with open(script, "w", encoding="utf-8") as f:
        f.write(JSPDF_SCRIPT % SIZE)
    run(["node", script, subset, path] + [text for font, d, text, held in lines])


def traced(path):
    """The characters of the page as `mutool trace` reads them (one glyph's value each), and the
    glyphs without a value by font."""
    trace = subprocess.run(["mutool", "trace", path], check=True, timeout=TIMEOUT,
                           capture_output=True).stdout.decode("utf-8")
    chars = []
    unheld = collections.Counter()
    font = None
    for line in trace.splitlines():
        span = re.search(r'<span font="([^"]*)"', line)
        if span:
            font = span.group(1).split("+")[-1]
        glyph = re.search(r'<g unicode="([^"]*)"', line)
        if glyph:
            u = re.sub(r"&#x([0-9a-fA-F]+);", lambda m: chr(int(m.group(1), 16)), glyph.group(1))
            u = {"&quot;": '"', "&lt;": "<", "&gt;": ">", "&amp;": "&"}.get(u, u)
            if u == "\ufffd":
                unheld[font] += 1
            else:
                chars.append(u)
    return chars, unheld


def counted(text):
    return collections.Counter(c for c in unicodedata.normalize("NFKD", "".join(text))
                               if not c.isspace() and c != ZWNJ)


def check(name, path, held):
    """The page holds the characters of the lines given, as mutool reads them (in any order:
    some producers draw right-to-left text from left to right, some place lines in a matrix)."""
    chars, unheld = traced(path)
    if counted(chars) != counted(held):
        sys.exit("%s: mutool reads %s, not %s" % (name, "".join(chars), held))
    return unheld


PRODUCERS = {
    "abiword": (abiword_pdf, ABIWORD),
    "inkscape": (inkscape_pdf, INKSCAPE),
    "lualatex_harfbuzz": (lualatex_pdf("HarfBuzz"), NARROW),
    "lualatex_node": (lualatex_pdf("Node"), NARROW),
    "scribus": (scribus_pdf, AMIRI_LINES),
    "jspdf": (jspdf_pdf, [(f, d, t, t) for f, d, t, h in AMIRI_LINES]),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    listing = os.path.join(OUT, "gaps.txt")
    sections = collections.OrderedDict()
    if os.path.exists(listing):
        with open(listing, encoding="utf-8") as f:
            for line in f:
                if line.startswith("# "):
                    name = line[2:].strip()
                    sections[name] = []
                elif line.strip():
                    sections[name].append(line.rstrip("\n"))
    wanted = sys.argv[1:] or list(PRODUCERS)
    with tempfile.TemporaryDirectory() as scratch:
        for name in wanted:
            make, lines = PRODUCERS[name]
            work = os.path.join(scratch, name)
            os.makedirs(work)
            path = os.path.join(OUT, name + ".pdf")
            make(path, lines, work)
            held = [h if h is not None else t for f, d, t, h in lines]
            unheld = check(name, path, held)
            sections[name] = ["= %s %d" % item for item in sorted(unheld.items())] + held
            print("wrote", path, os.path.getsize(path), "bytes")
    with open(listing, "w", encoding="utf-8") as f:
        for name in PRODUCERS:
            if name in sections:
                f.write("# %s\n%s\n" % (name, "\n".join(sections[name])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
