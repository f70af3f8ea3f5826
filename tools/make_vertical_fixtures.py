#!/usr/bin/env python3
"""Makes the fixtures of vertical writing in tests/data/text/.

Japanese set in columns with reportlab's non-embedded CID font HeiseiMin-W3 under the vertical
CMap UniJIS-UCS2-V (writing mode 1): the glyphs advance down the page, and columns follow one
another from right to left.

vertical_one_column.pdf: one column, "縦書きの文章です。東京都", 16 points, from the top right.
vertical_two_columns.pdf: two columns of 16 points, 24 points apart: "あいうえお" on the right,
"日本語" on its left.
vertical_embedded.pdf: the same two columns in a subset of IPA Gothic embedded as a TrueType CID
font under Identity-V, with its ToUnicode CMap, written here object by object; each column is
one "Tj" from its top middle.

vertical_heading.pdf: two pages by XeTeX, IPA Gothic embedded as CID fonts: a horizontal heading
(Identity-H), three vertical columns below it (Identity-V, 12 points, 24 points apart) and a page
number below them. On page 1 the columns stand at the right margin, on page 2 at the left one.
Each page reads: the heading, the columns right to left, the page number (HEADING_PAGES).

Needs python3-reportlab, python3-fonttools, fonts-ipafont-gothic and, for vertical_heading.pdf,
texlive-xetex.
"""
import io
import os
import shutil
import subprocess
import tempfile
import zlib

from reportlab import rl_config

rl_config.invariant = 1  # no dates or random identifiers: the same bytes every run

from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.cidfonts import UnicodeCIDFont  # noqa: E402
from reportlab.pdfgen import canvas  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "text")
PAGE = (300, 400)
SIZE = 16

ONE_COLUMN = ["縦書きの文章です。東京都"]
TWO_COLUMNS = ["あいうえお", "日本語"]


def columns(path, lines):
    font = UnicodeCIDFont("HeiseiMin-W3", isVertical=True)
    pdfmetrics.registerFont(font)
    c = canvas.Canvas(path, pagesize=PAGE, pageCompression=0)
    c.setFont(font.name, SIZE)
    for i, line in enumerate(lines):
        # Each column's origin is the top middle of its first glyph.
        c.drawString(250 - 1.5 * SIZE * i, 370, line)
    c.save()


IPA_GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"


def subset_font(text):
    """IPA Gothic cut down to the glyphs of `text`: (font bytes, the CID of each character,
    the widths of the CIDs in thousandths of an em)."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    font = TTFont(IPA_GOTHIC)
    options = subset.Options()
    options.retain_gids = False
    options.notdef_outline = True
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in text])
    subsetter.subset(font)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    cids = {c: order.index(cmap[ord(c)]) for c in text}
    scale = 1000 / font["head"].unitsPerEm
    widths = {gid: round(font["hmtx"][order[gid]][0] * scale) for gid in cids.values()}
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), cids, widths


def stream(data, entries=""):
    packed = zlib.compress(data)
    return b"<< /Length %d /Filter /FlateDecode%s >>\nstream\n" % (len(packed), entries.encode()) + \
        packed + b"\nendstream"


def embedded(path, lines):
    text = "".join(dict.fromkeys("".join(lines)))
    program, cids, widths = subset_font(text)
    bfchars = "".join("<%04X> <%04X>\n" % (cids[c], ord(c)) for c in text)
    to_unicode = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                  "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                  "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                  "%d beginbfchar\n%sendbfchar\nendcmap CMapName currentdict /CMap defineresource pop"
                  " end end\n" % (len(text), bfchars))
    content = "".join("BT /F1 %d Tf 1 0 0 1 %g 370 Tm <%s> Tj ET\n" %
                      (SIZE, 250 - 1.5 * SIZE * i, "".join("%04X" % cids[c] for c in line))
                      for i, line in enumerate(lines))
    w = " ".join("%d [%d]" % (gid, widths[gid]) for gid in sorted(widths))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R >> >>"
        b" /Contents 8 0 R >>" % PAGE,
        b"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+IPAGothic /Encoding /Identity-V"
        b" /DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+IPAGothic /CIDSystemInfo"
        b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R"
        b" /CIDToGIDMap /Identity /DW 1000 /W [" + w.encode() + b"] /DW2 [880 -1000] >>",
        b"<< /Type /FontDescriptor /FontName /ABCDEF+IPAGothic /Flags 4 /FontBBox [0 -141 1000 859]"
        b" /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 /FontFile2 9 0 R >>",
        stream(to_unicode.encode()),
        stream(content.encode()),
        stream(program, " /Length1 %d" % len(program)),
    ]
    out = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


HEADING = "横書きの見出し：縦書きの試験"
HEADING_COLUMNS = ["春はあけぼの。やうやう白くなりゆく山ぎは、",
                   "少しあかりて、紫だちたる雲の細くたなびきたる。",
                   "令和6年4月1日\u3000清少納言"]
# Each page's lines in reading order.
HEADING_PAGES = [[HEADING] + HEADING_COLUMNS + ["1"], [HEADING] + HEADING_COLUMNS + ["2"]]

HEADING_TEX = r"""\documentclass{article}
\usepackage[paperwidth=320pt,paperheight=420pt,margin=30pt]{geometry}
\usepackage{fontspec}
\usepackage{graphicx}
\pagestyle{empty}
\setlength{\parindent}{0pt}
\newfontfamily\tate[RawFeature={vertical}]{IPAGothic}
\newfontfamily\yoko{IPAGothic}
\newcommand\heading{\begin{center}{\yoko\fontsize{14}{18}\selectfont %(heading)s}\end{center}
\vspace{12pt}}
\newcommand\columns{\rotatebox{-90}{\parbox{270pt}{\tate\fontsize{12}{24}\selectfont
%(columns)s}}}
\newcommand\folio[1]{\vfill\begin{center}{\yoko\fontsize{10}{12}\selectfont #1}\end{center}}
\begin{document}
\heading
\hfill\columns
\folio{1}
\newpage
\heading
\columns\hfill
\folio{2}
\end{document}
"""


def xetex_heading(path):
    """The two pages of vertical_heading.pdf. A box of vertical text turned a quarter clockwise
    sets its lines as columns from right to left; XeTeX writes the vertical font as Identity-V."""
    xelatex = shutil.which("xelatex")
    if not xelatex:
        raise SystemExit("xelatex is needed (texlive-xetex)")
    source = HEADING_TEX % {"heading": HEADING, "columns": "\\\\\n".join(HEADING_COLUMNS)}
    scratch = tempfile.mkdtemp()
    try:
        with open(os.path.join(scratch, "heading.tex"), "w", encoding="utf-8") as f:
            f.write(source)
        # A fixed date: the same bytes every run.
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", FORCE_SOURCE_DATE="1")
        subprocess.run([xelatex, "-interaction=nonstopmode", "-halt-on-error", "heading.tex"],
                       cwd=scratch, env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(scratch, "heading.pdf"), path)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    columns(os.path.join(OUT, "vertical_one_column.pdf"), ONE_COLUMN)
    columns(os.path.join(OUT, "vertical_two_columns.pdf"), TWO_COLUMNS)
    embedded(os.path.join(OUT, "vertical_embedded.pdf"), TWO_COLUMNS)
    xetex_heading(os.path.join(OUT, "vertical_heading.pdf"))


if __name__ == "__main__":
    main()
