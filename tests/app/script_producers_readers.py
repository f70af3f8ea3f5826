#!/usr/bin/python3
"""Sentences of other scripts as the common PDF writers of Linux write them, through every
text-bearing target, read back by the real readers.

    script_producers_readers.py --quendra PROGRAM [--keep DIR]

The fixtures of tests/data/scripts/producers (tools/make_script_fixtures_producers.py) hold the
same sentences written by cairo through pango, pango-view, Qt's PDF writer, a WebKit HTML-to-PDF
tool and XeTeX: Arabic, Hebrew, Persian and Urdu sentences with numbers, Latin names and
brackets on a right-to-left page; an English page quoting Arabic and Hebrew; a page of pointed
Hebrew, Arabic with harakat, Hindi, Bengali, Tamil and Thai. producers.json lists each page's
sentences in logical order, and the sentences a file does not hold (glyphs its ToUnicode maps to
no value), which must be reported instead, by the font that leaves them without a value.

Each sentence must read whole, in reading order, on one line of the plain text, of Word (AbiWord
and Pandoc), of the site (Chromium's page text) and of the deck (Calligra): the readings are
compared in Unicode's compatibility form (Arabic presentation forms read as their letters),
without the directional formatting characters, with runs of spaces as one space. A tab or a
replacement character fails, and so does a letter alone on a line. Exit status 0 when every
sentence reads whole, 1 with the failures on standard output.
"""
import json
import os
import re
import shutil
import sys
import unicodedata

import drawn_bars_readers as bars
import hidden_text_readers as hidden
import script_marks_readers as marks

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scripts", "producers")
# Directional formatting characters the targets may wrap right-to-left text in.
FORMATTING = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e"
                                    "\u2066\u2067\u2068\u2069"), None)


def normal(text):
    text = unicodedata.normalize("NFKC", text.translate(FORMATTING))
    return re.sub(r"[ \u00a0]+", " ", text).strip()


def check_whole(label, reading, sentences):
    """Each sentence reads whole on one line; the reading's lines, compared so, are returned."""
    lines = [normal(line) for line in reading.splitlines()]
    for sentence in sentences:
        want = normal(sentence)
        bars.check(any(want in line for line in lines),
                   "%s: not read whole on one line: %s" % (label, sentence))
    return lines


def check_sentences(label, reading, sentences):
    lines = check_whole(label, reading, sentences)
    alone = [line for line in lines if len(line) == 1 and unicodedata.category(line)[0] in "LM"]
    bars.check(not alone, "%s: letters alone on a line: %s" % (label, " ".join(alone)))


def reported_unheld(quendra, pdf, out, env):
    """Converts the PDF to text; (exit status, what the program printed, the count of characters
    left without a value that it reports by font name)."""
    status, text = bars.run([quendra, "--verbose", "--to", "text", "--output-dir", out, pdf],
                            env=env)
    reported = {font: int(count) for count, font in
                re.findall(r"No Unicode value for (\d+) characters? of font '([^']*)'", text)}
    return status, text, reported


def check_reported(quendra, pdf, out, env, label, unheld):
    """The fonts that leave characters of a sentence without a value are reported."""
    status, text, reported = reported_unheld(quendra, pdf, out, env)
    for u in unheld:
        bars.check(status == 0 and any(u["font"] in font for font in reported),
                   "%s: the characters of font %s without a value are not reported (%s)" %
                   (label, u["font"], text.strip()[-300:]))


def read_word(doc, scratch):
    readings = []
    text_file = os.path.join(scratch, "word.txt")
    status, out = bars.run(["abiword", "--to=txt", "-o", text_file, doc])
    if bars.check(status == 0 and os.path.exists(text_file),
                  "word: AbiWord did not read the file: %s" % out[-300:]):
        with open(text_file, encoding="utf-8", errors="replace") as f:
            readings.append(("word (AbiWord)", f.read()))
    status, out = bars.run(["pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", doc])
    if bars.check(status == 0, "word: Pandoc did not read the file: %s" % out[-300:]):
        readings.append(("word (Pandoc)", out))
    return readings


def read_site(site, scratch, pages):
    program = shutil.which("chromium") or shutil.which("chromium-browser")
    if not bars.check(program, "chromium is not installed"):
        return []
    return [("site (Chromium)", hidden.shown_text(program, site, scratch,
                                                  range(1, pages + 1)))]


def main():
    args, work = bars.arguments(__doc__, "script-producers-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    with open(os.path.join(DATA, "producers.json"), encoding="utf-8") as f:
        truth = json.load(f)

    def conversions():
        for pdf, held in sorted(truth.items()):
            pages = held["pages"]
            unheld = held["unheld"]
            sentences = [s for page in pages for s in page
                         if s not in [u["sentence"] for u in unheld]]
            if unheld:
                check_reported(args.quendra, os.path.join(DATA, pdf),
                               os.path.join(work, "reported"), env, pdf, unheld)
            targets = [("text", "%s.txt", marks.read_text), ("word", "%s.doc", read_word),
                       ("html", "%s_html",
                        lambda path, scratch, pages=len(pages): read_site(path, scratch, pages)),
                       ("ppt", "%s.pptx", marks.read_deck)]
            for target, name, read in targets:
                yield (os.path.join(DATA, pdf), target, name % pdf[:-4],
                       marks.checked(read, check_sentences, pdf, sentences))

    return hidden.read_conversions(args, work, conversions())


if __name__ == "__main__":
    sys.exit(main())
