#!/usr/bin/python3
"""Makes tests/data/text/typeset/: pages of TeX, groff and program listings whose glyphs are
known by their names alone, whose ToUnicode map is wider than the font's codes, whose glyphs
have no Unicode value, or whose lines hold runs of spaces.

    make_typeset_fixtures.py

Fixtures (each one page):
- groff_pdf.pdf: groff's own PDF driver (`groff -Tpdf -ms`, gropdf) of groff_pdf.ms. Its
  ToUnicode map declares the code space <0000> <FFFF> for a one-byte Type 1 font and gives
  the ligatures (codes <008b> to <008f>) as letters; the sentences are set in no-fill mode, so
  that the two spaces typed after a full stop are drawn as two space glyphs of one string.
- pdftex_names.pdf: pdfLaTeX of pdftex_names.tex with \\pdfgentounicode=0: Computer Modern
  Type 1 fonts without ToUnicode maps, the ligatures known by their names (/fi, /ffl, ...),
  and a sum sign in the text named /summationtext, which no glyph list holds.
- pdftex_t1_bitmap.pdf: pdfLaTeX of pdftex_t1_bitmap.tex with the T1 encoding and a font map
  that gives the EC fonts no Type 1 font, so that pdfTeX draws them as bitmap Type 3 fonts
  (METAFONT through mktexpk) whose glyphs are named /a27 ... without a ToUnicode map; the
  numbers of the ligatures' names (27 to 31) are control characters, no letters.
- postscript_names.pdf: a hand-written page in the style of a PDF made from PostScript: a Type
  1 font (Times-Roman) whose Differences name the ligatures /ff /fi /fl /ffi /ffl, without a
  ToUnicode map; and a second font whose ToUnicode map gives the ligatures as U+FB00 to U+FB06.
- listing.pdf: a hand-written listing page in the style of enscript: a header in
  Courier-Bold, and in Courier each line one string with runs of one to four spaces inside,
  an ASCII table and indented code.

typeset.json gives, for each fixture, the lines a reader must find ("lines": the written text
without the characters whose glyphs have no Unicode value), the number of glyphs each font
leaves without a value ("unheld", by the font's name without its subset tag, as `mutool
trace` reads them), and for the listing ("exact") that the lines read with their spaces as
drawn.

Needs groff, texlive-latex-base, texlive-fonts-recommended, cm-super-minimal, METAFONT (mf,
for mktexpk) and mutool. Uses /usr/bin/python3.
"""
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_document_fixtures import write_classic  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text", "typeset")
TIMEOUT = 300
# Dates and identifiers of pdfTeX and groff fixed, so that a run makes the same bytes.
ENV = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", FORCE_SOURCE_DATE="1")

GROFF_LINES = [
    "The office staff found a fluffy cat.  Efficient and affluent offices fill the files.",
    "A waffle, a shuffle and a baffling riffle.",
]
GROFF_MS = """.\\" Sentences with ligatures, set line by line (no-fill mode keeps the spaces as typed).
.LP
.nf
%s
.fi
""" % "\n".join(GROFF_LINES)

# The sum sign left out stands between "sum" and "of" as wide as it is drawn: the words on its
# sides may read apart.
PDFTEX_LINES = [
    "Efficient offices fill the files; a fluffy waffle and an affluent office staff.",
    "The sum",
    "of the parts.",
]
PDFTEX_BODY = r"""\pagestyle{empty}
\begin{document}
\noindent Efficient offices fill the files; a fluffy waffle and an affluent office staff.

\noindent The sum $\textstyle\sum$ of the parts.
\end{document}
"""
PDFTEX_NAMES = "\\pdfgentounicode=0\n\\documentclass{article}\n" + PDFTEX_BODY
PDFTEX_T1_BITMAP = ("\\pdfgentounicode=0\n\\pdfmapfile{nocmsuper.map}\n\\documentclass{article}\n"
                    "\\usepackage[T1]{fontenc}\n" + PDFTEX_BODY)
# The T1 font draws its ligatures with glyphs named a27 to a31, which no list holds: they are
# left out.
T1_LIGATURES = ["ffi", "ffl", "ff", "fi", "fl"]

POSTSCRIPT_LINES = [
    "The office staff found a fluffy cat.",
    "Efficient and affluent offices fill the files.",
    "Mapped: office fluffy efficient first waffle.",
]

LISTING_HEADER = "Dec 17, 2025 10:12                 table.c                   Page 1/1"
LISTING_LINES = [
    "/* runs of spaces: 1 2 3 4 */",
    "a b  c   d    e",
    "+--------+-------+------+",
    "| name   | count | size |",
    "+--------+-------+------+",
    "| alpha  |     1 |   12 |",
    "| beta   |    20 |    3 |",
    "| gamma  |   300 |  456 |",
    "+--------+-------+------+",
    "int main(void)  {  return  0;  }",
    "    x = y    +  z;      /* sum */",
    "        if (x)   y = 1;",
]


def run(command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, timeout=TIMEOUT, env=ENV,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def groff_pdf(path):
    source = os.path.join(OUT, "groff_pdf.ms")
    with open(source, "w", encoding="utf-8") as f:
        f.write(GROFF_MS)
    with open(path, "wb") as out:
        subprocess.run(["groff", "-Tpdf", "-ms", source], check=True, timeout=TIMEOUT, env=ENV,
                       stdout=out)
    cmap = subprocess.run(["mutool", "show", "-b", path, "8"], check=True, timeout=TIMEOUT,
                          capture_output=True).stdout.decode("latin-1")
    if "<0000> <FFFF>" not in cmap or "<008b>" not in cmap:
        sys.exit("groff_pdf: the ToUnicode map has no two-byte code space:\n" + cmap)


def pdftex(name, source, map_file=False):
    def make(path):
        with open(os.path.join(OUT, name + ".tex"), "w", encoding="utf-8") as f:
            f.write(source)
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(os.path.join(OUT, name + ".tex"), work)
            env_var = os.path.join(work, "texmf-var")
            if map_file:
                # The default map without the EC and TC fonts (cm-super's Type 1 fonts).
                default = subprocess.run(["kpsewhich", "pdftex.map"], check=True, timeout=TIMEOUT,
                                         capture_output=True).stdout.decode().strip()
                with open(default, encoding="latin-1") as f:
                    kept = [line for line in f if not re.match(r"(ec|tc)\S* ", line)]
                with open(os.path.join(work, "nocmsuper.map"), "w", encoding="latin-1") as f:
                    f.writelines(kept)
            subprocess.run(["pdflatex", "-interaction=nonstopmode", name + ".tex"], cwd=work,
                           check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=dict(ENV, TEXMFVAR=env_var))
            shutil.copy(os.path.join(work, name + ".pdf"), path)
    return make


def stream(data, entries=b""):
    return b"<< %s/Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def pdf_string(text):
    return b"(" + text.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def postscript_names_pdf(path):
    # Codes 1 to 5 name the ligatures in the first font, the same codes stand for them in the
    # second, whose ToUnicode map gives them (and 6, 7: long s t, s t) their U+FB0x values.
    ligatures = {"ff": 1, "fi": 2, "fl": 3, "ffi": 4, "ffl": 5, "st": 7}

    def encoded(text):
        out = bytearray()
        i = 0
        while i < len(text):
            for lig in ("ffi", "ffl", "ff", "fi", "fl", "st"):
                if text.startswith(lig, i) and (lig != "st" or text.startswith("Mapped", 0)):
                    out.append(ligatures[lig])
                    i += len(lig)
                    break
            else:
                out += text[i].encode("latin-1")
                i += 1
        return bytes(out)

    content = b"BT /F1 12 Tf 72 720 Td 14 TL\n"
    for line in POSTSCRIPT_LINES[:2]:
        content += pdf_string(encoded(line)) + b" Tj T*\n"
    content += b"/F2 12 Tf " + pdf_string(encoded(POSTSCRIPT_LINES[2])) + b" Tj ET"
    differences = b"/Differences [1 /ff /fi /fl /ffi /ffl /longst /st]"
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CMapName /Ligatures def /CMapType 2 def\n"
            b"1 begincodespacerange <00> <FF> endcodespacerange\n"
            b"1 beginbfrange <01> <07> [<FB00> <FB01> <FB02> <FB03> <FB04> <FB05> <FB06>]\n"
            b"endbfrange\n"
            b"1 beginbfrange <20> <7E> <0020> endbfrange\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end")
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
           b"/F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
        4: stream(content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
           b"/BaseEncoding /WinAnsiEncoding " + differences + b" >> >>",
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
           b"/BaseEncoding /WinAnsiEncoding " + differences + b" >> /ToUnicode 7 0 R >>",
        7: stream(cmap),
    }
    with open(path, "wb") as f:
        f.write(write_classic(objs))


def listing_pdf(path):
    content = b"BT /F2 10 Tf 36 806 Td " + pdf_string(LISTING_HEADER.encode()) + b" Tj ET\n"
    content += b"BT /F1 10 Tf 11 TL 36 780 Td\n"
    for line in LISTING_LINES:
        content += pdf_string(line.encode()) + b" Tj T*\n"
    content += b"ET"
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
           b"/F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>",
        4: stream(content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold "
           b"/Encoding /WinAnsiEncoding >>",
    }
    with open(path, "wb") as f:
        f.write(write_classic(objs))


def without(lines, removed):
    """The lines without the letters of the ligatures in `removed`, longest first."""
    out = []
    for line in lines:
        for lig in sorted(removed, key=len, reverse=True):
            line = line.replace(lig, "")
        out.append(line)
    return out


def unheld_glyphs(path):
    """The glyphs without a Unicode value, by font, as `mutool trace` reads them (U+FFFD or a
    control character)."""
    trace = subprocess.run(["mutool", "trace", path], check=True, timeout=TIMEOUT,
                           capture_output=True).stdout.decode("utf-8")
    unheld = collections.Counter()
    font = None
    for line in trace.splitlines():
        span = re.search(r'<span font="([^"]*)"', line)
        if span:
            font = span.group(1).split("+")[-1]
        glyph = re.search(r'<g unicode="([^"]*)"', line)
        if glyph:
            u = re.sub(r"&#x([0-9a-fA-F]+);", lambda m: chr(int(m.group(1), 16)), glyph.group(1))
            if u == "\ufffd" or (len(u) == 1 and (ord(u) < 0x20 or 0x7F <= ord(u) <= 0x9F)):
                unheld[font] += 1
    return dict(unheld)


FIXTURES = [
    ("groff_pdf", groff_pdf, GROFF_LINES, False),
    ("pdftex_names", pdftex("pdftex_names", PDFTEX_NAMES), PDFTEX_LINES, False),
    ("pdftex_t1_bitmap", pdftex("pdftex_t1_bitmap", PDFTEX_T1_BITMAP, map_file=True),
     without(PDFTEX_LINES, T1_LIGATURES), False),
    ("postscript_names", postscript_names_pdf, POSTSCRIPT_LINES, False),
    ("listing", listing_pdf, [LISTING_HEADER] + LISTING_LINES, True),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    truth = {}
    for name, make, lines, exact in FIXTURES:
        path = os.path.join(OUT, name + ".pdf")
        make(path)
        entry = {"lines": lines, "unheld": unheld_glyphs(path)}
        if exact:
            entry["exact"] = True
        truth[name + ".pdf"] = entry
        print(name, entry["unheld"])
    with open(os.path.join(OUT, "typeset.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
