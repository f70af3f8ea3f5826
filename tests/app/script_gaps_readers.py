#!/usr/bin/python3
"""Words with glyphs left out, and right-to-left words across narrow word spaces, through every
text-bearing target, read back by the real readers.

    script_gaps_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/scripts/gaps (tools/make_script_fixtures_gaps.py): AbiWord's and
Inkscape's PDF export (cairo) of Arabic and Tamil whose ligatures and conjuncts their files map
to no Unicode value; LuaLaTeX (HarfBuzz and node renderers), Scribus and jsPDF setting Urdu,
Persian (with zero-width non-joiners) and Arabic in Amiri at 10.9 points, where Amiri's
kerning leaves a word space 0.05 of the size wide between the advances. gaps.txt gives each
fixture's lines as its file holds them, and the glyphs each font leaves without a value.

Checked:
- in the plain text, Word (AbiWord and Pandoc), the site (Chromium's page text) and the deck
  (Calligra): every line reads whole on a line of its own (a glyph left out parts no word and
  adds no spaces; a narrow word space parts the words), and no letter stands alone on a line;
- in the workbook (Gnumeric; its cells keep no spaces): every line's characters in order;
- the program reports the glyphs left out by font, as many as the file leaves without a value.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import collections
import os
import sys

import direction_readers as direction
import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks
import script_producers_readers as producers

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scripts", "gaps")


def fixtures():
    """Each fixture's lines and its glyphs left out by font, from gaps.txt."""
    found = collections.OrderedDict()
    with open(os.path.join(DATA, "gaps.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                name = line[2:]
                found[name] = ([], {})
            elif line.startswith("= "):
                font, count = line[2:].rsplit(" ", 1)
                found[name][1][font] = int(count)
            elif line.strip():
                found[name][0].append(line)
    return found


def check_cells(label, text, lines):
    reading = direction.squeezed(text)
    for line in lines:
        bars.check(direction.squeezed(line) in reading, "%s: not read in order: %s" % (label, line))


def check_reported(quendra, pdf, out, env, label, unheld):
    """The glyphs left out are reported by font, as many as the file leaves without a value."""
    status, _, by_name = producers.reported_unheld(quendra, pdf, out, env)
    reported = {font.split("+")[-1]: count for font, count in by_name.items()}
    bars.check(status == 0 and reported == unheld,
               "%s: glyphs left out reported %s, not %s" % (label, reported, unheld))


def main():
    args, work = bars.arguments(__doc__, "script-gaps-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))

    def conversions():
        for fixture, (lines, unheld) in fixtures().items():
            pdf = os.path.join(DATA, fixture + ".pdf")
            check_reported(args.quendra, pdf, os.path.join(work, "reported"), env, fixture,
                           unheld)
            for target, name, read in marks.TARGETS:
                check = check_cells if target == "excel" else producers.check_sentences
                yield (pdf, target, name % fixture, marks.checked(read, check, fixture, lines))

    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
