#!/usr/bin/python3
"""Raised and lowered text and characters beyond U+FFFF in the Word output, read back by the
real readers.

    raised_text_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text (tools/make_raised_text_fixtures.py), each converted with
`quendra --to word`, with their lines as written in raised_text.json (a raised run as "^{...}",
a lowered one as "_{...}"):
- raised_pdflatex.pdf (pdfLaTeX's math subscripts and superscripts, a footnote mark) and
  raised_chromium.pdf (<sub> and <sup>): Pandoc's document tree (Superscript and Subscript
  elements) and AbiWord's HTML (spans with vertical-align super or sub) each read every line as
  a paragraph of its own, the raised and lowered runs in place, with no space before them;
- math_letters_cairo.pdf (mathematical letters beyond U+FFFF): the file is well-formed 7-bit
  rich text whose every \\uN is a signed 16-bit number; its \\uN values, read as RTF gives them
  (UTF-16 code units, those below 0 less 65536), and AbiWord's text both hold every line; Pandoc
  reads every line, each letter beyond U+FFFF as itself or, as Pandoc 2.17 does, as the
  replacement characters of its two code units.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import html.parser
import json
import os
import re
import sys

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import word_readers

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text")
RAISED = ["raised_pdflatex", "raised_chromium"]
LETTERS = "math_letters_cairo"


def lines_of(fixture):
    with open(os.path.join(DATA, "raised_text.json"), encoding="utf-8") as f:
        return json.load(f)[fixture]


def flat(text):
    return re.sub(r"\s+", " ", text).strip()


def pandoc_inlines(inlines):
    """Pandoc's inline elements as text, a superscript as "^{...}", a subscript as "_{...}"."""
    out = ""
    for element in inlines:
        kind, content = element["t"], element.get("c")
        if kind == "Str":
            out += content
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            out += " "
        elif kind == "Superscript":
            out += "^{" + pandoc_inlines(content) + "}"
        elif kind == "Subscript":
            out += "_{" + pandoc_inlines(content) + "}"
        elif kind in ("Emph", "Strong", "Underline", "SmallCaps", "Strikeout"):
            out += pandoc_inlines(content)
        elif kind in ("Span", "Link"):
            out += pandoc_inlines(content[1])
    return out


def pandoc_paragraphs(doc):
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "json", doc])
    if not bars.check(status == 0, "Pandoc did not read %s: %s" % (doc, out[-300:])):
        return []
    tree = json.loads(out[out.index("{"):])
    return [flat(pandoc_inlines(block["c"])) for block in tree["blocks"]
            if block["t"] in ("Para", "Plain")]


class AbiwordHtml(html.parser.HTMLParser):
    """The paragraphs of AbiWord's HTML, a span raised or lowered by its style's vertical-align
    written as "^{...}" or "_{...}"."""

    def __init__(self):
        super().__init__()
        self.paragraphs = []
        self.spans = []
        self.text = None

    def handle_starttag(self, tag, attrs):
        if tag == "p":
            self.text = ""
        elif tag == "span" and self.text is not None:
            style = dict(attrs).get("style") or ""
            align = re.search(r"vertical-align:\s*(super|sub)", style)
            mark = {"super": "^{", "sub": "_{"}.get(align.group(1)) if align else None
            self.spans.append(mark)
            self.text += mark or ""

    def handle_endtag(self, tag):
        if tag == "p" and self.text is not None:
            self.paragraphs.append(flat(self.text))
            self.text = None
        elif tag == "span" and self.spans:
            if self.spans.pop() and self.text is not None:
                self.text += "}"

    def handle_data(self, data):
        if self.text is not None:
            self.text += data


def abiword_paragraphs(doc, scratch):
    target = os.path.join(scratch, "word.html")
    status, out = bars.run(["abiword", "--to=html", "-o", target, doc])
    if not bars.check(status == 0 and os.path.exists(target),
                      "AbiWord did not read %s: %s" % (doc, out[-300:])):
        return []
    parser = AbiwordHtml()
    with open(target, encoding="utf-8") as f:
        parser.feed(f.read())
    return parser.paragraphs


def check_raised(doc, scratch, fixture):
    # AbiWord's HTML leaves out the blanks at the ends of its spans: its lines are held against
    # the written ones without blanks, and its plain text against them as written.
    text, error = word_readers.abiword_text(doc, scratch)
    bars.check(text is not None, "%s: %s" % (fixture, error))
    unmarked = [flat(line) for line in (text or "").splitlines()]
    readings = [("Pandoc", pandoc_paragraphs(doc), lambda line: line),
                ("AbiWord", [p.replace(" ", "") for p in abiword_paragraphs(doc, scratch)],
                 lambda line: line.replace(" ", "")),
                ("AbiWord's text", unmarked, lambda line: re.sub(r"[_^]{([^}]*)}", r"\1", line))]
    for reader, paragraphs, form in readings:
        for line in lines_of(fixture):
            bars.check(form(line) in paragraphs, "%s, %s: the line %r is not a paragraph "
                       "(paragraphs: %s)" % (fixture, reader, form(line), paragraphs))


def rtf_units_text(data):
    """The text of a rich-text file with its \\uN values read as UTF-16 code units, a value below
    0 as N + 65536, and surrogate pairs joined. Other control words, the fallbacks and the braces
    are dropped."""
    units = []
    for m in re.finditer(rb"\\u(-?\d+) ?\??|\\[a-z]+-?\d* ?|\\(.)|([{}\r\n])|(.)", data, re.S):
        if m.group(1) is not None:
            units.append(int(m.group(1)) % 65536)
        elif m.group(2) is not None:
            units.append(m.group(2)[0])
        elif m.group(4) is not None:
            units.append(m.group(4)[0])
    raw = b"".join(u.to_bytes(2, "little") for u in units)
    return raw.decode("utf-16-le", "replace")


def check_letters(doc, scratch):
    with open(doc, "rb") as f:
        data = f.read()
    for problem in word_readers.structure_problems(data, 1):
        bars.failures.append("%s: %s" % (LETTERS, problem))
    values = [int(v) for v in re.findall(rb"\\u(-?\d+)", data)]
    wide = [v for v in values if not -32768 <= v <= 32767]
    bars.check(not wide, "%s: \\uN values beyond a signed 16-bit number: %s" % (LETTERS, wide))
    readings = [("its \\uN values", flat(rtf_units_text(data)))]
    text, error = word_readers.abiword_text(doc, scratch)
    if bars.check(text is not None, "%s: %s" % (LETTERS, error)):
        readings.append(("AbiWord", flat(text)))
    for label, reading in readings:
        for line in lines_of(LETTERS):
            bars.check(line in reading, "%s, %s: the line %r is not read (reading: %r)"
                       % (LETTERS, label, line, reading))
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", doc])
    if bars.check(status == 0, "%s: Pandoc did not read it: %s" % (LETTERS, out[-300:])):
        for line in lines_of(LETTERS):
            pattern = "".join("(?:%s|\ufffd\ufffd)" % ch if ord(ch) > 0xFFFF else re.escape(ch)
                              for ch in line)
            bars.check(re.search(pattern, flat(out)), "%s, Pandoc: the line %r is not read "
                       "(reading: %r)" % (LETTERS, line, flat(out)))


def main():
    args, work = bars.arguments(__doc__, "raised-text-")
    conversions = [(os.path.join(DATA, fixture + ".pdf"), "word", fixture + ".doc",
                    lambda doc, scratch, fixture=fixture: check_raised(doc, scratch, fixture))
                   for fixture in RAISED]
    conversions.append((os.path.join(DATA, LETTERS + ".pdf"), "word", LETTERS + ".doc",
                        check_letters))
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
