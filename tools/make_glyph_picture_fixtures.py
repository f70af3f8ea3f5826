#!/usr/bin/python3
"""Makes the fixtures of glyphs without Unicode values on pages of text alone, of links on such
pages and of a matplotlib chart, in tests/data/decks/.

unvalued_page.pdf: a page of text alone: a title in Helvetica, then 12 lines of 26 glyphs of
  NimbusSans (URW, fonts-urw-base35) cut down to its letters and embedded as a compact program
  ("Type1C") whose glyph names no glyph list holds (zqaab, zqaac, ...; the space keeps its
  name), without a ToUnicode map: 312 glyphs the text leaves out, the even lines black, the odd
  lines dark blue.
unvalued_alone.pdf: two pages of text alone, each a Helvetica line and one such glyph ("Q" of
  the same font at 60 points, dark red): opaque on page 1, at fill opacity 0.15 (an ExtGState's
  /ca) on page 2.
text_links.pdf: a page of three Helvetica lines and nothing else, with six URI links, two on
  each line, each link's rectangle on one word.
mpl_chart.pdf: a matplotlib chart in its default PDF output (Type 3 fonts of DejaVu Sans): a
  title, axis labels, the tick labels Station1 to Station5 and a legend over 1,500 scatter
  points, more paths than the deck and the site draw one by one.
unvalued_fixtures.json: where each fixture's glyphs, lines and links are, in points from the
  page's top-left corner, for the readers.

Needs python3-fonttools, fonts-urw-base35 and python3-matplotlib. matplotlib's output is made
the same on every run (SOURCE_DATE_EPOCH, a fixed random seed).
"""
import io
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_document_fixtures import write_classic  # noqa: E402
from make_unvalued_glyph_fixtures import literal, nimbus_cut, simple_widths, stream  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "decks")
LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
# Helvetica's advances per 1000 (its AFM) of the characters drawn in Helvetica.
HELVETICA = {" ": 278, ".": 278, ":": 278, "-": 333, "A": 667, "C": 722, "D": 722, "E": 667,
             "F": 611, "G": 778, "L": 556, "O": 778, "P": 667, "R": 722, "S": 667, "T": 611, "U": 722,
             "W": 944, "a": 556, "b": 556, "c": 500, "d": 556, "e": 556, "f": 278, "g": 556,
             "h": 556, "i": 222, "k": 500, "l": 222, "m": 833, "n": 556, "o": 556, "p": 556,
             "r": 333, "s": 500, "t": 278, "u": 556, "v": 500, "w": 722, "x": 500, "y": 500,
             "z": 500, "1": 556, "2": 556, "3": 556, "4": 556, "5": 556, "6": 556, "0": 556}
BLUE = (0.1, 0.2, 0.6)
RED = (0.6, 0.1, 0.1)


def made_up_name(i):
    return "zq" + "".join(chr(97 + (i // 26 ** k) % 26) for k in (2, 1, 0))


def unnamed_nimbus():
    """NimbusSans cut down to LETTERS and the space, its glyphs but the space renamed to names
    no glyph list holds, as a bare compact program; code -> glyph name (WinAnsi codes of the
    letters) and widths per 1000."""
    font = nimbus_cut(LETTERS + " ")
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    renamed = {n: n if n in (".notdef", "space") else made_up_name(i) for i, n in enumerate(order)}
    scale = 1000 / font["head"].unitsPerEm
    widths = {ord(ch): round(font["hmtx"][cmap[ord(ch)]][0] * scale) for ch in LETTERS + " "}
    names = {ord(ch): renamed[cmap[ord(ch)]] for ch in LETTERS + " "}
    top = font["CFF "].cff.topDictIndex[0]
    charstrings = top.CharStrings
    charstrings.charStrings = {renamed[k]: v for k, v in charstrings.charStrings.items()}
    top.charset = [renamed[n] for n in top.charset]
    font.setGlyphOrder([renamed[n] for n in order])
    out = io.BytesIO()
    font["CFF "].cff.compile(out, font)
    return out.getvalue(), names, widths


def font_objects(first):
    """The objects of the renamed NimbusSans (font, descriptor, program) from number `first`,
    and Helvetica after them; returns (objects, its widths)."""
    program, names, widths = unnamed_nimbus()
    differences = b" ".join(b"%d /%s" % (code, names[code].encode()) for code in sorted(names))
    helvetica = {ord(ch): w for ch, w in HELVETICA.items()}
    objects = {
        first: b"<< /Type /Font /Subtype /Type1 /BaseFont /QZQZQZ+Unnamed /FirstChar 32"
               b" /LastChar 122 /Widths %s /Encoding << /Type /Encoding /Differences [%s] >>"
               b" /FontDescriptor %d 0 R >>" % (simple_widths(widths, 32, 122), differences,
                                                first + 1),
        first + 1: b"<< /Type /FontDescriptor /FontName /QZQZQZ+Unnamed /Flags 4"
                   b" /FontBBox [-210 -300 1050 950] /ItalicAngle 0 /Ascent 950 /Descent -300"
                   b" /CapHeight 730 /StemV 80 /FontFile3 %d 0 R >>" % (first + 2),
        first + 2: stream(program, b"/Subtype /Type1C "),
        first + 3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32"
                   b" /LastChar 122 /Widths %s /Encoding /WinAnsiEncoding >>"
                   % simple_widths(helvetica, 32, 122),
    }
    return objects, widths


def pages_pdf(contents, fonts, extra, resources=b"", annots=None, width=612, height=792):
    """A document of one page per content stream, with the fonts and extra objects from 10 on."""
    kids = []
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    number = 3
    for i, content in enumerate(contents):
        page, body = number, number + 1
        annot = b""
        if annots and annots[i]:
            annot = b" /Annots [%s]" % b" ".join(b"%d 0 R" % n for n in annots[i])
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font"
                         b" << %s >> %s >> /Contents %d 0 R%s >>" % (width, height, fonts,
                                                                     resources, body, annot))
        objects[body] = stream(content)
        kids.append(b"%d 0 R" % page)
        number += 2
    assert number <= 10
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    objects.update(extra)
    return write_classic(objects)


def text_width(text, size):
    return sum(HELVETICA[ch] for ch in text) * size / 1000


def helvetica_line(text):
    """The string of a Helvetica line, each of its characters one with a width above."""
    assert all(ch in HELVETICA for ch in text), text
    return literal(text.encode())


def unvalued_page():
    objects, widths = font_objects(10)
    size, left, top, leading = 14, 60, 700, 22
    content = [b"BT /F2 16 Tf %d 740 Td %s Tj ET" % (
        left, helvetica_line("Letters of a font without Unicode values"))]
    lines = []
    for i in range(12):
        colour = BLUE if i % 2 else (0, 0, 0)
        text = LETTERS[i % 26:] + LETTERS[:i % 26]
        text = text[:26]
        baseline = top - i * leading
        content.append(b"%.2f %.2f %.2f rg BT /F1 %d Tf %d %d Td %s Tj ET" % (
            colour + (size, left, baseline, literal(text.encode()))))
        lines.append({"left": left, "baseline": 792 - baseline, "size": size,
                      "width": sum(widths[ord(ch)] for ch in text) * size / 1000,
                      "rgb": [round(c * 255) for c in colour], "glyphs": len(text)})
    pdf = pages_pdf([b"\n".join(content) + b"\n"], b"/F1 10 0 R /F2 13 0 R", objects)
    return pdf, {"lines": lines, "title": "Letters of a font without Unicode values"}


def unvalued_alone():
    objects, widths = font_objects(10)
    objects[14] = b"<< /Type /ExtGState /ca 0.15 >>"
    contents, glyphs = [], []
    for faint in (False, True):
        line = "The sign stands alone on this page." if not faint else \
            "The faint sign stands alone on this page."
        state = b"/Faint gs " if faint else b""
        contents.append(b"BT /F2 12 Tf 72 700 Td %s Tj ET\nq %s%.2f %.2f %.2f rg BT /F1 60 Tf"
                        b" 200 560 Td (Q) Tj ET Q\n" % ((helvetica_line(line), state) + RED))
        glyphs.append({"x": 200, "baseline": 792 - 560, "size": 60, "width": widths[ord("Q")]
                       * 60 / 1000, "rgb": [round(c * 255) for c in RED],
                       "opacity": 0.15 if faint else 1.0, "line": line})
    pdf = pages_pdf(contents, b"/F1 10 0 R /F2 13 0 R", objects,
                    resources=b"/ExtGState << /Faint 14 0 R >>")
    return pdf, {"pages": glyphs}


LINK_LINES = [
    ("See alpha and bravo for details.", ["alpha", "bravo"]),
    ("Read charlie then delta today.", ["charlie", "delta"]),
    ("Open echo or foxtrot below.", ["echo", "foxtrot"]),
]


def text_links():
    objects = {13: font_objects(10)[0][13]}
    content, links, annots, number = [], [], [], 20
    for i, (line, words) in enumerate(LINK_LINES):
        baseline = 700 - 30 * i
        content.append(b"BT /F2 14 Tf 72 %d Td %s Tj ET" % (baseline, helvetica_line(line)))
        for word in words:
            start = line.index(word)
            x0 = 72 + text_width(line[:start], 14)
            x1 = x0 + text_width(word, 14)
            uri = "https://example.org/%s" % word
            objects[number] = (b"<< /Type /Annot /Subtype /Link /Rect [%.2f %d %.2f %d] /Border"
                               b" [0 0 0] /A << /S /URI /URI (%s) >> >>"
                               % (x0, baseline - 4, x1, baseline + 12, uri.encode()))
            annots.append(number)
            links.append({"word": word, "uri": uri, "line": line})
            number += 1
    pdf = pages_pdf([b"\n".join(content) + b"\n"], b"/F2 13 0 R", objects, annots=[annots])
    return pdf, {"links": links}


CHART = """
import matplotlib
matplotlib.use("pdf")
import matplotlib.pyplot as plt
import numpy as np
rng = np.random.default_rng(7)
fig, ax = plt.subplots(figsize=(6, 4))
names = ["Station%d" % i for i in range(1, 6)]
for i in range(5):
    ax.scatter(i + rng.normal(0, 0.08, 300), rng.normal(i + 2, 0.8, 300), s=3,
               label="Rainfall" if i == 0 else None, color="tab:blue")
ax.plot(range(5), [2.5, 3, 4.5, 5, 6.5], color="tab:red", label="Average")
ax.set_xticks(range(5))
ax.set_xticklabels(names)
ax.set_title("Monthly rainfall by station")
ax.set_ylabel("Rainfall (mm)")
ax.set_xlabel("Station")
ax.legend(loc="upper left")
fig.savefig(OUT, metadata={"CreationDate": None})
"""
CHART_LABELS = ["Monthly rainfall by station", "Rainfall (mm)", "Station", "Station1",
                "Station2", "Station3", "Station4", "Station5", "Rainfall", "Average"]


def mpl_chart():
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "chart.pdf")
        env = dict(os.environ, SOURCE_DATE_EPOCH="0", MPLBACKEND="pdf",
                   MPLCONFIGDIR=os.path.join(work, "mpl"))
        subprocess.run(["/usr/bin/python3", "-c", "OUT = %r\n" % path + CHART], env=env,
                       check=True, timeout=300, stdin=subprocess.DEVNULL)
        with open(path, "rb") as f:
            return f.read(), {"labels": CHART_LABELS}


def main():
    truth = {}
    for name, make in (("unvalued_page", unvalued_page), ("unvalued_alone", unvalued_alone),
                       ("text_links", text_links), ("mpl_chart", mpl_chart)):
        pdf, facts = make()
        with open(os.path.join(OUT, name + ".pdf"), "wb") as f:
            f.write(pdf)
        truth[name] = facts
    with open(os.path.join(OUT, "unvalued_fixtures.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, indent=1, sort_keys=True)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
