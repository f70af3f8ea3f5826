#!/usr/bin/python3
"""Makes tests/data/pages/: pages of word processors, typesetters and browsers with links on
words after wide and narrow letters, sections of two columns and notes in the margin, and
page_layout.json, what each page holds as MuPDF reads it.

    make_page_layout_fixtures.py

Fixtures (each one page; the sources beside them):
- links_helvetica.pdf (reportlab): four Helvetica lines whose URI links lie exactly over "alpha
  link" and "bravo link" (after the wide letters W and M) and "charlie link" and "delta link"
  (after the narrow i and l); one stroked rule under them.
- links_pdflatex.pdf (links_pdflatex.tex, hyperref): a line with two links, "the project site"
  and "manual" before a full stop, a line ending in a link before its full stop, and a rule.
- columns_multicols.pdf (columns_multicols.tex): one-column text, then a multicols section of
  two columns, 11 points with a gutter of 10 (narrower than an em) and space between paragraphs,
  its left column ending in a paragraph of three lines beside the right column's, a line forced
  short ("He lit each evening:     the wick,") so that its space after the colon is wider than
  the gutter, a heading in the right column; then one-column text.
- columns_twocolumn.pdf (columns_twocolumn.tex): a page of LaTeX's twocolumn class whose left
  column is full and whose right column ends halfway down: the left column's last lines have no
  line beside them.
- columns_report_chromium.pdf (columns_report_chromium.html): Chromium's print of a report in
  CSS columns (justified, a gap of 0.8 em) of short numbered paragraphs under a heading and an
  introduction across the page.
- columns_rtl_chromium.pdf (columns_rtl_chromium.html): Chromium's print of a Hebrew page
  (dir="rtl") of twelve numbered paragraphs in two CSS columns: the right column holds the first
  six.
- marginpar_pdflatex.pdf (marginpar_pdflatex.tex): a book page with two \\marginpar notes in a
  smaller size beside a paragraph, seven points from its lines.

page_layout.json, per fixture: "links", [text, URI] of each link as MuPDF reads the words under
its rectangle (those whose boxes have their middles inside it); for the column pages "before",
"columns" and "after", the lines above the section, the lines of each of its columns in reading
order (left or right of the page's middle, MuPDF's lines) and the lines below it; for the margin
page "body" and "notes", the lines left of the paragraph's right edge and those beyond it.

Needs reportlab (python3-reportlab), texlive-latex-base and -recommended (hyperref, multicol,
geometry), chromium, fonts-dejavu and mutool. Uses /usr/bin/python3.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.pdfgen import canvas

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_script_fixtures_marks import browser_pdf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "pages")
TIMEOUT = 300
ENV = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")

HELVETICA_LINES = [("WWWMMW WMWMW the ", "alpha link", " and the rest of it"),
                   ("MMWWMMW MWWM see the ", "bravo link", " end of the line"),
                   ("iiillii lilil then ", "charlie link", " goes on here"),
                   ("illlilil iil and the ", "delta link", " with more words")]

LINKS_PDFLATEX = r"""\documentclass{article}
\usepackage[hidelinks]{hyperref}
\pagestyle{empty}
\begin{document}
\noindent Read more on \href{https://example.org/site}{the project site} or in the
\href{https://example.org/manual}{manual}. The rest follows.

\noindent\rule{4cm}{0.4pt}

\noindent A second line, with \href{https://example.org/end}{a link at the end}.
\end{document}
"""

MULTICOLS = r"""\documentclass[11pt]{article}
\usepackage{multicol}
\usepackage[paperwidth=6in,paperheight=7in,margin=0.6in]{geometry}
\pagestyle{empty}
\setlength{\parskip}{6pt}
\setlength{\columnsep}{10pt}
\begin{document}
\section*{The lighthouse}
The keeper climbed the stair each night before dusk. He trimmed the wick, wound the clockwork
that turned the lens, and wrote the weather in the log. Ships passing the headland saw the beam
sweep the water every ten seconds.

\begin{multicols}{2}
The oil came by boat once a month, in barrels that the keeper rolled up the slipway alone.
He stored them in the cellar, where the air stayed cool. He lit each evening: the
wick,\linebreak then the mantle, then the lamp that stood behind the great glass.

The gulls went quiet before a gale and the boats ran for the harbour.
\columnbreak

In winter the storms came from the west. Spray reached the gallery, and the keeper wiped the
panes from the inside while the wind shook the door.

\subsection*{The last keeper}
The last keeper left in the spring of the year the light became automatic. A small motor now
turns the lens, and a sensor lights the lamp when the daylight fades.
\end{multicols}

After the columns the text runs across the page again, one line under the other, to the foot
of the page where the story ends.
\end{document}
"""

WORDS = ("harbour lantern keeper stone channel tide wall survey silt quay mortar storm cable "
         "glass light water gallery beam course vessel anchor rope signal winter summer island "
         "cliff").split()


def sentences(tag, count, seed):
    rng = random.Random(seed)
    return ["%s sentence %s%02d covers %s." % (tag.capitalize(), tag[0].upper(), n,
                                              " ".join(rng.choice(WORDS)
                                                       for _ in range(rng.randint(8, 14))))
            for n in range(1, count + 1)]


def twocolumn_source():
    left = sentences("left", 9, 7)
    right = sentences("right", 4, 8)
    paragraphs = [" ".join(left[k:k + 3]) for k in range(0, 9, 3)] + [" ".join(right)]
    return (r"""\documentclass[twocolumn]{article}
\usepackage[paperwidth=6in,paperheight=4.6in,margin=0.5in]{geometry}
\pagestyle{empty}
\begin{document}
""" + "\n\n".join(paragraphs) + "\n\\end{document}\n")


def report_source():
    rng = random.Random(11)
    body = []
    for n in range(1, 15):
        if n in (1, 8):
            body.append("<h2>Part %d</h2>" % (1 if n == 1 else 2))
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(9, 16)))
        body.append("<p>Item %d covers %s.</p>" % (n, words))
    return """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
@page { size: A5; margin: 1.5cm; }
body { font-family: 'DejaVu Serif', serif; font-size: 10pt; }
.cols { column-count: 2; column-gap: 0.8em; text-align: justify; }
h1 { font-size: 15pt; } h2 { font-size: 11pt; margin: 0.5em 0 0.3em; }
p { margin: 0 0 0.7em; }
</style></head><body><h1>Quarterly report</h1>
<p>This report sums up the survey of the harbour for the quarter; the paragraphs below are
numbered in the order they are read.</p>
<div class="cols">
%s
</div>
<p>The end of the report runs across the page under both columns.</p>
</body></html>
""" % "\n".join(body)


def rtl_source():
    words = "שלום עולם ספר בית ים אור מגדלור שומר אבן ערב לילה רוח גשם נמל ספינה חוף דרך עיר".split()
    rng = random.Random(5)
    paragraphs = ["<p>פסקה %d: %s.</p>" % (n, " ".join(rng.choice(words) for _ in range(22)))
                  for n in range(1, 13)]
    return """<!DOCTYPE html><html dir="rtl" lang="he"><head><meta charset="utf-8"><style>
@page { size: A5; margin: 1.5cm; }
body { font-family: 'DejaVu Sans', sans-serif; font-size: 10pt; }
.cols { column-count: 2; column-gap: 2em; }
p { margin: 0 0 0.6em; }
</style></head><body><h1>דוח שנתי</h1>
<div class="cols">
%s
</div></body></html>
""" % "\n".join(paragraphs)


MARGINPAR = r"""\documentclass{book}
\usepackage[paperwidth=6.5in,paperheight=5in,left=0.7in,right=1.5in,top=0.7in,bottom=0.7in,
  marginparwidth=1.1in,marginparsep=7pt]{geometry}
\pagestyle{empty}
\begin{document}
The lighthouse on the point was built in 1844 by a young man from Oban\marginpar{\small keeper's
log of 1851} who had never seen the sea before he came to the island. He worked through two
summers with a crew of twelve, hauling the stone up from the landing on sledges, and when the
tower was done he stayed on as its first keeper. His log survives in the museum at the harbour,
and it records every storm of his forty years on the island, every ship that passed further out
to sea than 1844\marginpar{\small the light was lit in 1845} had seen, and the day the new lamp
arrived from the mainland.
\end{document}
"""


def run(argv, cwd=None):
    subprocess.run(argv, cwd=cwd, env=ENV, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(text)


def pdflatex(name, source):
    write(name + ".tex", source)
    scratch = tempfile.mkdtemp()
    try:
        shutil.copyfile(os.path.join(OUT, name + ".tex"), os.path.join(scratch, name + ".tex"))
        run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"], scratch)
        shutil.copyfile(os.path.join(scratch, name + ".pdf"), os.path.join(OUT, name + ".pdf"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def chromium(name, source):
    write(name + ".html", source)
    browser_pdf(os.path.join(OUT, name + ".pdf"), source)


def helvetica_links():
    c = canvas.Canvas(os.path.join(OUT, "links_helvetica.pdf"), pagesize=(612, 792),
                      invariant=1)
    c.setFont("Helvetica", 12)
    y = 700
    for before, link, after in HELVETICA_LINES:
        c.drawString(72, y, before + link + after)
        x0 = 72 + stringWidth(before, "Helvetica", 12)
        x1 = x0 + stringWidth(link, "Helvetica", 12)
        c.linkURL("https://example.org/" + link.split()[0], (x0, y - 3, x1, y + 10),
                  relative=0, thickness=0)
        y -= 30
    c.line(72, 560, 300, 560)
    c.save()


def mutool_chars(pdf):
    """MuPDF's characters of the page, (char, x0, y0, x1, y1) each, y down from the top, in
    the order of its lines; None between lines."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "page.xml")
        run(["mutool", "draw", "-F", "stext", "-o", out, pdf, "1"])
        root = ET.parse(out).getroot()
    chars = []
    for line in root.iter("line"):
        for ch in line.iter("char"):
            quad = [float(v) for v in ch.get("quad").split()]
            chars.append((ch.get("c"), min(quad[0::2]), min(quad[1::2]), max(quad[0::2]),
                          max(quad[1::2])))
        chars.append(None)
    return chars


def mutool_words(pdf):
    """MuPDF's words of the page, (text, x0, y0, x1, y1) each."""
    words, word = [], None
    for ch in mutool_chars(pdf) + [None]:
        if ch is None or ch[0].isspace():
            if word:
                words.append(tuple(word))
            word = None
        elif word is None:
            word = list(ch)
        else:
            word = [word[0] + ch[0], min(word[1], ch[1]), min(word[2], ch[2]),
                    max(word[3], ch[3]), max(word[4], ch[4])]
    return words


def rows_of(words):
    """The words in rows of one baseline (their boxes' bottoms within 2 points), top down, each
    row left to right."""
    rows = []
    for w in sorted(words, key=lambda w: (w[4], w[1])):
        if rows and abs(rows[-1][0][4] - w[4]) <= 2:
            rows[-1].append(w)
        else:
            rows.append([w])
    return [sorted(row, key=lambda w: w[1]) for row in rows]


def text_of(words):
    return " ".join(w[0] for w in words)


def link_words(pdf):
    """[text, URI] of each URI link: MuPDF's characters whose boxes have their middles inside
    the link's rectangle, each glyph told apart by its own box."""
    from pypdf import PdfReader
    page = PdfReader(pdf).pages[0]
    height = float(page.mediabox.height)
    chars = mutool_chars(pdf)
    links = []
    for annot in page.get("/Annots") or []:
        a = annot.get_object()
        if a.get("/Subtype") != "/Link" or "/URI" not in a.get("/A", {}):
            continue
        x0, y0, x1, y1 = [float(v) for v in a["/Rect"]]
        top, bottom = height - y1, height - y0
        inside = lambda ch: (ch is not None and x0 <= (ch[1] + ch[3]) / 2 <= x1  # noqa: E731
                             and top <= (ch[2] + ch[4]) / 2 <= bottom)
        text = "".join(ch[0] if inside(ch) else "\n" for ch in chars)
        links.append([" ".join(p.strip() for p in text.split("\n") if p.strip()),
                      str(a["/A"]["/URI"])])
    return links


def column_truth(pdf):
    """The page's lines as MuPDF's words stand: those across the page's middle above and below
    the section of two columns, and the lines of each column (the words left or right of the
    middle on a row that has a gap there), left column first."""
    from pypdf import PdfReader
    middle = float(PdfReader(pdf).pages[0].mediabox.width) / 2
    rows = []
    for row in rows_of(mutool_words(pdf)):
        left = [w for w in row if w[3] < middle]
        right = [w for w in row if w[1] > middle]
        across = len(left) + len(right) < len(row) or bool(
            left and right and right[0][1] - left[-1][3] < 6)
        rows.append((row, left, right, across))
    # The section runs from the row after the last one across the middle above its first row
    # with words on both sides to the row before the next one across the middle.
    first = next(i for i, r in enumerate(rows) if r[1] and r[2] and not r[3])
    start = max([i + 1 for i in range(first) if rows[i][3]] or [0])
    # The short last line of a paragraph across the page, just under its other lines.
    while 0 < start < first and not rows[start][2] and \
            rows[start][0][0][2] - rows[start - 1][0][0][4] < 0.5 * (rows[start][0][0][4] -
                                                                      rows[start][0][0][2]):
        start += 1
    end = next((i for i in range(first, len(rows)) if rows[i][3]), len(rows))
    truth = {"before": [text_of(r[0]) for r in rows[:start]], "columns": [[], []],
             "after": [text_of(r[0]) for r in rows[end:]]}
    for row, left, right, across in rows[start:end]:
        for side, words in ((0, left), (1, right)):
            if words:
                truth["columns"][side].append(text_of(words))
    return truth


def rtl_truth(pdf):
    """The numbers of the page's paragraphs in reading order: those of the right column top
    down, then those of the left one (MuPDF's words "N:" or "N" after the paragraph's first
    word, at the start of each paragraph)."""
    from pypdf import PdfReader
    middle = float(PdfReader(pdf).pages[0].mediabox.width) / 2
    numbers = []
    for text, x0, y0, x1, y1 in mutool_words(pdf):
        digits = text.strip(":")
        if digits.isdigit():
            numbers.append((x0 < middle, y0, int(digits)))
    return {"paragraphs": [n for _, _, n in sorted(numbers)]}


def margin_truth(pdf):
    """The lines of the paragraph and those of the notes beyond its right edge (where MuPDF's
    words leave a gap of more than 4 points down the page)."""
    words = mutool_words(pdf)
    covered = sorted((w[1], w[3]) for w in words)
    edge, reach = None, covered[0][1]
    for x0, x1 in covered:
        if x0 - reach > 4 and edge is None:
            edge = reach
        reach = max(reach, x1)
    truth = {"body": [], "notes": []}
    for row in rows_of(words):
        body = [w for w in row if w[3] <= edge]
        notes = [w for w in row if w[1] > edge]
        if body:
            truth["body"].append(text_of(body))
        if notes:
            truth["notes"].append(text_of(notes))
    return truth


def main():
    os.makedirs(OUT, exist_ok=True)
    helvetica_links()
    pdflatex("links_pdflatex", LINKS_PDFLATEX)
    pdflatex("columns_multicols", MULTICOLS)
    pdflatex("columns_twocolumn", twocolumn_source())
    chromium("columns_report_chromium", report_source())
    chromium("columns_rtl_chromium", rtl_source())
    pdflatex("marginpar_pdflatex", MARGINPAR)
    truth = {}
    for name in ("links_helvetica", "links_pdflatex"):
        truth[name] = {"links": link_words(os.path.join(OUT, name + ".pdf"))}
    for name in ("columns_multicols", "columns_twocolumn", "columns_report_chromium"):
        truth[name] = column_truth(os.path.join(OUT, name + ".pdf"))
    truth["columns_rtl_chromium"] = rtl_truth(os.path.join(OUT, "columns_rtl_chromium.pdf"))
    truth["marginpar_pdflatex"] = margin_truth(os.path.join(OUT, "marginpar_pdflatex.pdf"))
    with open(os.path.join(OUT, "page_layout.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
