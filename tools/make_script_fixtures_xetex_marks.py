#!/usr/bin/python3
"""Makes the fixture of pointed right-to-left text as XeTeX sets it,
tests/data/text/xetex_marks.pdf, and the lines it holds, tests/data/text/xetex_marks.txt.

One page of plain XeTeX: Arabic with harakat in Amiri, Hebrew with points in DejaVu Sans, a
sentence a line. XeTeX paints the glyphs of a right-to-left line from left to right in the order
of the page, the marks of a letter just before it; Amiri places its marks by anchors that often
put their origin, and some of their ink, over the neighbouring letter (a lam leaning over the
alef of lam-alef, the stroke joining two letters). XeTeX writes no space glyphs.

xetex_marks.txt lists the lines as written (NFC), top to bottom.

Needs texlive-xetex, fonts-hosny-amiri, fonts-dejavu-core.
"""
import os
import shutil
import subprocess
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
TIMEOUT = 120

ARABIC = [
    "بِسْمِ اللَّهِ الرَّحْمَنِ الرَّحِيمِ",
    "الْحَمْدُ لِلَّهِ رَبِّ الْعَالَمِينَ",
    "السَّلَامُ عَلَيْكُمْ يَا أَصْدِقَائِي",
    "لَا تَقْلَقْ فَالْكَلَامُ سَهْلٌ",
    "كِتَابٌ جَمِيلٌ وَقَلَمٌ جَدِيدٌ",
    "تَعَلَّمْتُ اللُّغَةَ الْعَرَبِيَّةَ فِي الْجَامِعَةِ",
    "سَلَامٌ عَلَى الْإِسْلَامِ وَالْأَلْوَانِ",
    "الْوَلَدُ كَتَبَ رِسَالَةً عَلَى الطَّاوِلَةِ",
]
HEBREW = [
    "וַיֹּאמֶר אֱלֹהִים יְהִי אוֹר",
    "שָׁלוֹם לְכֻלָּם מַה שְּׁלוֹמְכֶם הַיּוֹם",
    "הַיֶּלֶד הָלַךְ לְבֵית הַסֵּפֶר בַּבֹּקֶר",
]

XETEX = r"""\TeXXeTstate=1
\font\ar="Amiri:script=arab" at 14pt
\font\he="DejaVu Sans:script=hebr" at 14pt
\parindent=0pt \hsize=380pt \vsize=340pt \baselineskip=28pt
\hoffset=-50pt \voffset=-50pt \pdfpagewidth=420pt \pdfpageheight=360pt
\nopagenumbers
%s
\bye
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        body = "\n".join(["\\line{\\hfil\\ar\\beginR %s\\endR}" % s for s in ARABIC] +
                         ["\\line{\\hfil\\he\\beginR %s\\endR}" % s for s in HEBREW])
        with open(os.path.join(scratch, "marks.tex"), "w", encoding="utf-8") as f:
            f.write(XETEX % body)
        env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
        subprocess.run(["xetex", "-interaction=nonstopmode", "-halt-on-error", "marks.tex"],
                       cwd=scratch, env=env, check=True, timeout=TIMEOUT,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(scratch, "marks.pdf"), os.path.join(OUT, "xetex_marks.pdf"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(OUT, "xetex_marks.txt"), "w", encoding="utf-8") as f:
        for line in ARABIC + HEBREW:
            f.write(unicodedata.normalize("NFC", line) + "\n")


if __name__ == "__main__":
    main()
