#!/usr/bin/python3
"""Makes the beamer slide of the deck and site tests in tests/data/decks/ with pdfTeX.

beamer_slide.pdf (from beamer_slide.tex): one slide of beamer's default theme, as pdfLaTeX
writes it: a blue title, two items whose blue "▶" bullets (MSAM10) stand before black text
(CMSS10), and the formula E = mc^2 + \\int_0^\\infty x^2/(1+x) dx, whose integral sign is
CMEX10's "integraldisplay", a glyph without a Unicode value.

Needs texlive-latex-base, texlive-latex-recommended, texlive-fonts-recommended and
texlive-pictures (pdflatex, beamer, pgf and the Type 1 Computer Modern and AMS fonts). The
dates and the trailer ID are fixed, so that the file is the same on every run.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "decks")
NAME = "beamer_slide"


def main():
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(os.path.join(OUT, NAME + ".tex"), work)
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
        result = subprocess.run(["pdflatex", "-interaction=batchmode", "-no-shell-escape",
                                 NAME + ".tex"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, timeout=300, check=False)
        pdf = os.path.join(work, NAME + ".pdf")
        if result.returncode != 0 or not os.path.exists(pdf):
            log = os.path.join(work, NAME + ".log")
            if os.path.exists(log):
                with open(log, encoding="latin-1") as f:
                    sys.stderr.write("".join(f.readlines()[-20:]))
            sys.stderr.write("pdflatex failed (%d)\n" % result.returncode)
            return 1
        shutil.copy(pdf, os.path.join(OUT, NAME + ".pdf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
