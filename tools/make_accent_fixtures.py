#!/usr/bin/python3
"""Makes the fixtures of accented letters set by pdfLaTeX in its default encoding (OT1), which
has no accented letters: tests/data/text/accents_ot1.pdf, accents_pk.pdf and accents.txt.

In OT1 "\\'e" paints the acute accent (a glyph of its own, U+00B4 in the ToUnicode map pdfTeX
writes), moves back and paints the "e" under it; an accent over a capital is raised with a move
of its own ("\\'E", "\\AA"); the cedilla of "\\c{c}" hangs under the letter, and "\\\"\\i" puts
the diaeresis over a dotless i.

accents_ot1.pdf: one page of two paragraphs (roman, then italic) with Type 1 fonts (cmr10,
cmti10) as LaTeX sets it without \\usepackage[T1]{fontenc}.

accents_pk.pdf: the roman paragraph in bitmap fonts: a map file that names no font program makes
pdfTeX embed the Type 3 fonts of the PK bitmaps, as dvips does; their glyphs are named /a19 ...
and have no ToUnicode map.

accents.txt: "# <fixture>" then its paragraphs as written, in Unicode (NFC), one a line.

Needs texlive-latex-base and texlive-fonts-recommended (the cm PK fonts).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 300

# (LaTeX source, the text it sets) of each paragraph.
ROMAN = (r"A caf\'e, na\"{\i}ve Zo\"e, Fran\c{c}ois and the h\^otel. The r\'esum\'e of "
         r"the ma\^{\i}tre d'h\^otel, a pi\~nata, \AA ngstr\"om, \'Ecole, \c{C}a va, "
         r"Dvo\v{r}\'ak, Erd\H{o}s, S\~ao Paulo, \u{g}, \={a}, \.{z}, \r{u} and cr\`eme "
         r"br\^ul\'ee.",
         "A café, naïve Zoë, François and the hôtel. The résumé of the maître d\u2019hôtel, "
         "a piñata, Ångström, École, Ça va, Dvořák, Erdős, São Paulo, ğ, ā, ż, ů and crème "
         "brûlée.")
ITALIC = (r"\textit{D\'ej\`a vu: the fa\c{c}ade of the caf\'e na\"{\i}f, \"uber-cool.}",
          "Déjà vu: the façade of the café naïf, über-cool.")
# The bitmap page: without dotless letters and the double acute (their glyph names tell no
# character, or another one).
BITMAP = (r"A caf\'e, Zo\"e, Fran\c{c}ois and the h\^otel. The r\'esum\'e, a pi\~nata, "
          r"Dvo\v{r}\'ak, S\~ao Paulo and cr\`eme br\^ul\'ee.",
          "A café, Zoë, François and the hôtel. The résumé, a piñata, Dvořák, São Paulo "
          "and crème brûlée.")

DOCUMENT = r"""%s\documentclass{article}
\pagestyle{empty}
\begin{document}
%s
\end{document}
"""


def pdflatex(scratch, name, body, preamble=""):
    source = os.path.join(scratch, name + ".tex")
    with open(source, "w", encoding="ascii") as f:
        f.write(DOCUMENT % (preamble, body))
    env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
    subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"],
                   cwd=scratch, env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copyfile(os.path.join(scratch, name + ".pdf"), os.path.join(OUT, name + ".pdf"))


def main():
    os.makedirs(OUT, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        pdflatex(scratch, "accents_ot1", ROMAN[0] + "\n\n" + ITALIC[0])
        # A map file of no entries: no font has a program, so the PK bitmaps are embedded.
        open(os.path.join(scratch, "none.map"), "w").close()
        pdflatex(scratch, "accents_pk", BITMAP[0], preamble="\\pdfmapfile{none.map}\n")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(OUT, "accents.txt"), "w", encoding="utf-8") as f:
        for fixture, paragraphs in (("accents_ot1", [ROMAN, ITALIC]), ("accents_pk", [BITMAP])):
            f.write("# %s\n" % fixture)
            for _, text in paragraphs:
                f.write(unicodedata.normalize("NFC", text) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
