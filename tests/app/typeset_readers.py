#!/usr/bin/python3
"""Pages of TeX, groff and program listings through every text-bearing target, read back by
the real readers.

    typeset_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/text/typeset (tools/make_typeset_fixtures.py): groff's own PDF
driver, whose ToUnicode map declares two-byte codes for a one-byte font; pdfTeX without
ToUnicode maps (ligatures known by their glyph names, a sum sign whose name no list holds) and
with bitmap Type 3 fonts of the T1 encoding (ligatures named /a27 ... /a31, no Unicode value); a
PostScript-like page of ligatures by name and by U+FB00 to U+FB06; an enscript-like listing
whose Courier lines hold runs of spaces. typeset.json gives each fixture's lines, and the glyphs
each font leaves without a value.

Checked:
- no reading of any target holds a ligature U+FB00 to U+FB06 or a replacement character, and
  every line reads whole on one line of the plain text, of Word (AbiWord and Pandoc), of the site
  (Chromium's page text) and of the deck (Calligra), compared as script_producers_readers.py
  compares them;
- the listing's lines read with their spaces as drawn in the plain text (each line as it is
  written, so its columns stay aligned), and from their first character in Word (AbiWord), the
  site (Chromium) and the deck's runs (Calligra);
- the program reports the glyphs left out by font, as many as the file leaves without a value,
  and nothing else (groff's map reads).
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import json
import os
import re
import sys

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks
import script_producers_readers as producers

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "text", "typeset")
LIGATURES = re.compile("[\ufb00-\ufb06\ufffd]")


def spaced_text(element):
    """The text of an ODF element with its runs of spaces (text:s) and tabs."""
    text = element.text or ""
    for child in element:
        if child.tag == hidden.odf("text:s"):
            text += " " * int(child.get(hidden.odf("text:c"), "1"))
        elif child.tag == hidden.odf("text:tab"):
            text += "\t"
        else:
            text += spaced_text(child)
        text += child.tail or ""
    return text


def read_deck(deck, scratch):
    """The deck's paragraphs as Calligra reads them, with their spaces."""
    root = hidden.calligra_content(deck, scratch)
    if root is None:
        return []
    return [("deck (Calligra)", "\n".join(spaced_text(p) for p in root.iter(hidden.odf("text:p"))))]


TARGETS = [("text", "%s.txt", marks.read_text), ("word", "%s.doc", producers.read_word),
           ("html", "%s_html", marks.read_site), ("ppt", "%s.pptx", read_deck)]


def check_lines(label, reading, lines):
    found = sorted(set(LIGATURES.findall(reading)))
    bars.check(not found, "%s: holds %s" % (label, " ".join("U+%04X" % ord(c) for c in found)))
    producers.check_whole(label, reading, lines)


def check_exact(label, reading, lines, leading):
    """Each line reads with its spaces as drawn: from its first column (`leading`), or from its
    first character. Pandoc's plain text, which makes a run of spaces one, is not asked."""
    if "Pandoc" in label:
        return
    read = [line.rstrip() for line in reading.splitlines()]
    if not leading:
        read = [line.lstrip() for line in read]
    for line in lines:
        want = line if leading else line.lstrip()
        bars.check(want in read, "%s: the line %r does not read as drawn" % (label, want))


def check_reported(quendra, pdf, out, env, label, unheld):
    """The glyphs left out are reported by font, as many as the file leaves without a value, and
    the program reports no other problem."""
    status, text, by_name = producers.reported_unheld(quendra, pdf, out, env)
    reported = {font.split("+")[-1]: count for font, count in by_name.items()}
    problems = re.search(r"converted with (\d+) problems?", text)
    bars.check(status == 0 and reported == unheld and
               (int(problems.group(1)) if problems else 0) == len(unheld),
               "%s: glyphs left out reported %s, not %s (%s)" %
               (label, reported, unheld, text.strip()[-300:]))


def main():
    args, work = bars.arguments(__doc__, "typeset-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    with open(os.path.join(DATA, "typeset.json"), encoding="utf-8") as f:
        truth = json.load(f)

    def conversions():
        for pdf, held in sorted(truth.items()):
            path = os.path.join(DATA, pdf)
            check_reported(args.quendra, path, os.path.join(work, "reported"), env, pdf,
                           held["unheld"])
            for target, name, read in TARGETS:
                def check(label, reading, lines, target=target, exact=held.get("exact")):
                    check_lines(label, reading, lines)
                    if exact:
                        check_exact(label, reading, lines, target == "text")
                yield (path, target, name % pdf[:-4], marks.checked(read, check, pdf, held["lines"]))

    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
