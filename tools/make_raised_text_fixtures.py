#!/usr/bin/python3
"""Makes the fixtures of raised and lowered text and of characters beyond U+FFFF in
tests/data/text/, and raised_text.json, the lines each holds.

raised_pdflatex.pdf: raised_pdflatex.tex through pdfLaTeX (Computer Modern, its default
encoding): subscripts and superscripts of math mode ("H$_2$O", "$r^2$", "$E = mc^2$", "$x_1$")
in a smaller font on a baseline of their own, and a footnote mark after a full stop. TeX leaves
half a point (\\scriptspace) after a script.

raised_chromium.html through headless Chromium: the same sentences with <sub> and <sup>, set in
the font of their line at a smaller size, touching the letters beside them; the last line opens
with a footnote mark.

math_letters_cairo.pdf: two lines of mathematical alphanumeric letters (bold, italic,
double-struck and script, U+1D400 on) in Noto Sans Math, through pango and cairo, whose
ToUnicode map gives the letters' values beyond U+FFFF.

raised_text.json maps each fixture to its lines as written, a raised run as "^{...}" and a
lowered one as "_{...}". The footnote of the pdfLaTeX page, whose mark stands on a line of its
own at the foot, is not among them.

Needs texlive-latex-base, chromium, python3-gi with gir1.2-pango-1.0 and python3-gi-cairo, and
fonts-noto-core.
"""
import json
import os
import shutil
import subprocess
import tempfile

from make_script_fixtures_marks import browser_pdf
from make_script_fixtures_placed import pango_pdf

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 300

BODY = [
    "Water is H_{2}O and its heavy form is D_{2}O.",
    "The fit has r^{2} = 0.98 over the range.",
    "Einstein wrote E = mc^{2} in 1905.",
]
SUMS = "The sum x_{1} + x_{2} and the square a^{2} + b^{2} = c^{2} close %s."
LINES = {
    "raised_pdflatex": BODY + ["A claim with a note.^{1} The text goes on.", SUMS % "the page"],
    "raised_chromium": BODY + ["A claim with a footnote.^{1} The text goes on.", SUMS % "it",
                               "^{1} The note at the foot of the page."],
    "math_letters_cairo": ["Bold \U0001D400\U0001D401\U0001D402 and italic "
                           "\U0001D465\U0001D466\U0001D467 letters.",
                           "Double-struck \U0001D538\U0001D539\U0001D53B and script "
                           "\U0001D49C\U0001D49E\U0001D49F letters."],
}


def pdflatex(name):
    scratch = tempfile.mkdtemp()
    try:
        shutil.copyfile(os.path.join(OUT, name + ".tex"), os.path.join(scratch, name + ".tex"))
        env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
        subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"],
                       cwd=scratch, env=env, check=True, timeout=TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(scratch, name + ".pdf"), os.path.join(OUT, name + ".pdf"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    pdflatex("raised_pdflatex")
    with open(os.path.join(OUT, "raised_chromium.html"), encoding="utf-8") as f:
        browser_pdf(os.path.join(OUT, "raised_chromium.pdf"), f.read())
    pango_pdf(os.path.join(OUT, "math_letters_cairo.pdf"),
              [("Noto Sans Math 16", line) for line in LINES["math_letters_cairo"]], (520, 120))
    with open(os.path.join(OUT, "raised_text.json"), "w", encoding="utf-8") as f:
        json.dump(LINES, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
