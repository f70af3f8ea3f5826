#!/usr/bin/python3
"""Makes the fixture of pointed Hebrew with holam as the common producers set it,
tests/data/text/holam.pdf, one page per producer, and the lines it holds, holam.txt.

Noto Sans Hebrew and Noto Serif Hebrew draw the holam haser (U+05B9) of a letter at the top
left of that letter: beside a lamed's ascender, over the gap to the letter after it in reading
order ("אֱלֹהִים", "לֹא"), often over that letter's advance and some of its ink. The holam male
of "שָׁלוֹם" and "אוֹר" in Noto Serif Hebrew lies over the gap between the vav and the letter on
its left, over neither's ink.

1. AbiWord's PDF export (`abiword --to=pdf`, cairo) of an HTML page: Noto Sans Hebrew at 16 and
   12 points, Noto Serif Hebrew at 16. Glyphs are painted in the order of the page, from left to
   right, each mark just before its letter.
2. cairo through pango (python3-gi), in Noto Sans Hebrew, Noto Serif Hebrew and Ezra SIL: glyphs
   painted in logical order, from right to left, each mark just after its letter.
3. XeTeX in the same three fonts: glyphs in the order of the page, no space glyphs. Ezra SIL
   draws a vav with holam and a shin with its dot as one glyph each, which XeTeX maps to
   characters in an order of its own; its line holds no such word.
4. LuaLaTeX with HarfBuzz (Noto Sans Hebrew, Noto Serif Hebrew, Ezra SIL) and with its node
   renderer (Noto Sans Hebrew): glyphs in logical order.

The pages are joined with qpdf. holam.txt lists the lines of each page as written (NFC),
"page<TAB>line", top to bottom.

Needs abiword, python3-gi, gir1.2-pango-1.0, python3-gi-cairo, texlive-xetex, texlive-luatex,
fonts-noto-core, fonts-sil-ezra, qpdf.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

from make_script_fixtures_placed import pango_pdf

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 300
EPOCH = "1704067200"

ELOHIM = "אֱלֹהִים"
WORDS = "שָׁלוֹם מֹשֶׁה כֹּל לֹא"
GENESIS = "וַיֹּאמֶר אֱלֹהִים יְהִי אוֹר"
SANS, SERIF, EZRA = "Noto Sans Hebrew", "Noto Serif Hebrew", "Ezra SIL"

# Each page: (font, size, text) a line, top to bottom.
ABIWORD = [(SANS, 16, ELOHIM), (SANS, 16, WORDS), (SANS, 12, GENESIS), (SERIF, 16, WORDS),
           (SERIF, 16, GENESIS)]
PANGO = [(SANS, 16, ELOHIM), (SANS, 16, WORDS), (SERIF, 16, WORDS), (SERIF, 16, GENESIS),
         (EZRA, 16, WORDS)]
XETEX = [(SANS, 16, ELOHIM), (SANS, 16, WORDS), (SERIF, 16, WORDS), (SERIF, 16, GENESIS),
         (EZRA, 16, ELOHIM + " לֹא")]
# LuaLaTeX: (font, renderer, text).
LUALATEX = [(SANS, "HarfBuzz", ELOHIM), (SANS, "HarfBuzz", WORDS), (SANS, "Node", WORDS),
            (SERIF, "HarfBuzz", ELOHIM), (SERIF, "HarfBuzz", GENESIS), (EZRA, "HarfBuzz", WORDS)]

PAGES = [[t for _, _, t in ABIWORD], [t for _, _, t in PANGO], [t for _, _, t in XETEX],
         [t for _, _, t in LUALATEX]]


def run(argv, cwd=None, env=None):
    subprocess.run(argv, cwd=cwd, env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def abiword_page(path, scratch):
    body = "".join('<p style="font-family: \'%s\'; font-size: %dpt">%s</p>\n' % line
                   for line in ABIWORD)
    source = os.path.join(scratch, "holam.html")
    with open(source, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head>\n'
                '<body dir="rtl">\n%s</body></html>\n' % body)
    run(["abiword", "--to=pdf", "-o", path, source], cwd=scratch,
        env=dict(os.environ, HOME=scratch))


def tex(engine, name, source, scratch, path):
    """Typesets `source` as name.tex with `engine` in `scratch` and copies the PDF to `path`."""
    with open(os.path.join(scratch, name + ".tex"), "w", encoding="utf-8") as f:
        f.write(source)
    run([engine, "-interaction=nonstopmode", "-halt-on-error", name + ".tex"], cwd=scratch,
        env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, FORCE_SOURCE_DATE="1"))
    shutil.copyfile(os.path.join(scratch, name + ".pdf"), path)


def xetex_page(path, scratch):
    fonts = {SANS: "\\sa", SERIF: "\\se", EZRA: "\\ez"}
    lines = "".join("{%s\\beginR %s\\endR}\\par\n" % (fonts[font], text)
                    for font, _, text in XETEX)
    source = ("\\TeXXeTstate=1\n"
              "\\font\\sa=\"%s:script=hebr\" at 16pt\n"
              "\\font\\se=\"%s:script=hebr\" at 16pt\n"
              "\\font\\ez=\"%s:script=hebr\" at 16pt\n"
              "\\parindent=0pt \\hsize=380pt \\vsize=260pt \\parskip=6pt\n"
              "\\hoffset=-50pt \\voffset=-50pt \\pdfpagewidth=420pt \\pdfpageheight=300pt\n"
              "\\nopagenumbers\n%s\\bye\n" % (SANS, SERIF, EZRA, lines))
    tex("xetex", "xholam", source, scratch, path)


def lualatex_page(path, scratch):
    families, lines = [], []
    for n, (font, renderer, text) in enumerate(LUALATEX):
        name = "\\f" + "abcdefghij"[n]
        families.append("\\newfontfamily%s[Renderer=%s,Script=Hebrew]{%s}" %
                        (name, renderer, font))
        lines.append("{%s %s}\\par" % (name, text))
    source = ("\\documentclass{article}\n\\usepackage{fontspec}\n"
              "\\usepackage[paperwidth=420pt,paperheight=300pt,margin=20pt]{geometry}\n"
              "\\pagestyle{empty}\n%s\n\\begin{document}\n"
              "\\setlength{\\parindent}{0pt}\\fontsize{16}{24}\\selectfont\n"
              "\\pardir TRT\\textdir TRT\n%s\n\\end{document}\n" %
              ("\n".join(families), "\n".join(lines)))
    tex("lualatex", "lholam", source, scratch, path)


def main():
    os.makedirs(OUT, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        pages = [os.path.join(scratch, "page%d.pdf" % n) for n in range(1, 5)]
        abiword_page(pages[0], scratch)
        pango_pdf(pages[1], [("%s %d" % (font, size), text) for font, size, text in PANGO])
        xetex_page(pages[2], scratch)
        lualatex_page(pages[3], scratch)
        run(["qpdf", "--empty", "--deterministic-id", "--object-streams=generate", "--pages"] +
            pages + ["--", os.path.join(OUT, "holam.pdf")])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(OUT, "holam.txt"), "w", encoding="utf-8") as f:
        for page, lines in enumerate(PAGES, 1):
            for line in lines:
                f.write("%d\t%s\n" % (page, unicodedata.normalize("NFC", line)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
