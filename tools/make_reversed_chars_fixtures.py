#!/usr/bin/python3
"""Makes tests/data/text/reversed_chars.pdf: an Arabic paragraph whose lines stand in
"/ReversedChars BMC ... EMC" sequences, written here by hand after a real file.

Each line is drawn from the left, each word's glyphs in the order of the page (its last letter
first), in Noto Naskh Arabic (fonts-noto-core) embedded as a TrueType CID font. The glyphs are
the font's presentation forms (shaped here by the letters' joining forms, lam-alef as its
ligature), and the ToUnicode map gives each glyph its presentation form, but the lam-alef
ligature's, which it maps to U+FFFD. The words' ActualText spans do not keep to their glyphs, as
in the real file; by turns, a word has:
- "split": a span with the word's text over all of its glyphs but the one of its first letter
  (painted last), which stands in a span of its own with an empty text;
- "short": the same, the span's text without the word's last letter;
- "letters": a span with its letter (the lam-alef's two letters) around each glyph;
- "plain": no span.
A word holding a lam-alef is wrapped by "letters". The spaces stand outside any span.

reversed_chars.txt holds the lines as written: every letter of the page once, in its word (the
glyphs' presentation forms read as these letters in Unicode's compatibility form). The page is
also a seed of the textdevice fuzz target.

Needs python3-fonttools and fonts-noto-core.
"""
import os
import sys
import unicodedata

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from font_fixture_parts import embedded_subset, packed, to_unicode_cmap, utf16  # noqa: E402
from make_document_fixtures import write_classic  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "text")
SEED = os.path.join(HERE, "..", "fuzz", "corpus", "textdevice", "reversed_chars.pdf")
NASKH = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"
SIZE = 14
PAGE = (560, 240)
RIGHT = 520  # where the lines end
LINES = [
    "تعد هذه الدراسة أكثر دقة من المواقع الأخرى",
    "إنه عمل جديد أنجزه فريق دولي في مدينة بغداد",
    "ويقدم البحث دليلا واضحا عن الطرق الحديثة",
]
WRAPS = ["split", "short", "letters", "split", "plain", "short"]
LAM, ALEFS = "\u0644", {"\u0622": 0xFEF5, "\u0623": 0xFEF7, "\u0625": 0xFEF9, "\u0627": 0xFEFB}


def forms():
    """The presentation forms of the Arabic letters: letter -> {isolated, final, initial,
    medial} -> character."""
    found = {}
    for cp in range(0xFE70, 0xFEFD):
        kind, _, base = unicodedata.decomposition(chr(cp)).partition(" ")
        if kind.startswith("<") and " " not in base:
            found.setdefault(chr(int(base, 16)), {})[kind[1:-1]] = chr(cp)
    return found


FORMS = forms()


def joins_next(ch):
    return "initial" in FORMS.get(ch, {})


def shape(word):
    """The word's glyphs in logical order: (presentation form, the letters it stands for)."""
    out = []
    i = 0
    while i < len(word):
        ch = word[i]
        joined = i > 0 and joins_next(word[i - 1])
        if ch == LAM and i + 1 < len(word) and word[i + 1] in ALEFS:
            out.append((chr(ALEFS[word[i + 1]] + (1 if joined else 0)), word[i:i + 2]))
            i += 2
            continue
        follows = i + 1 < len(word) and word[i + 1] in FORMS and joins_next(ch)
        kind = ("medial" if follows else "final") if joined else ("initial" if follows
                                                                  else "isolated")
        f = FORMS[ch]
        out.append((f.get(kind) or f["isolated"], ch))
        i += 1
    return out


def span(text, body):
    return b"/Span <</ActualText %s>> BDC %s EMC" % (utf16(text) if text else b"<>", body)


def main():
    font = TTFont(NASKH, recalcTimestamp=False)
    cmap, order = font.getBestCmap(), font.getGlyphOrder()
    gid = {ch: order.index(name) for ch, name in
           ((chr(c), n) for c, n in cmap.items())}
    values = {gid[" "]: " "}
    content = []
    word_number = 0
    for number, line in enumerate(LINES):
        words = line.split(" ")
        glyphs = [shape(w) for w in words]
        for g in glyphs:
            for form, _ in g:
                values[gid[form]] = "\ufffd" if len(_) > 1 else form
        content.append((number, words, glyphs, word_number))
        word_number += len(words)

    program, widths = embedded_subset(NASKH, values)

    ops = []
    for number, words, glyphs, first in content:
        width = sum(widths[gid[form]] for g in glyphs for form, _ in g) + \
            widths[gid[" "]] * (len(words) - 1)
        x = RIGHT - width * SIZE / 1000
        y = PAGE[1] - 50 - 40 * number
        line = [b"/ReversedChars BMC BT /F1 %d Tf 1 0 0 1 %.3f %d Tm" % (SIZE, x, y)]
        # From the left: the last word first, each word from its last letter.
        for k in reversed(range(len(words))):
            word, shaped = words[k], glyphs[k]
            codes = [b"<%04X> Tj" % gid[form] for form, _ in reversed(shaped)]
            letters = [text for _, text in reversed(shaped)]
            wrap = WRAPS[(first + k) % len(WRAPS)]
            if any(len(text) > 1 for text in letters):
                wrap = "letters"
            if wrap in ("split", "short"):
                text = word if wrap == "split" else word[:-1]
                line.append(span(text, b" ".join(codes[:-1])) + b" " + span("", codes[-1]))
            elif wrap == "letters":
                line.append(b" ".join(span(t, c) for t, c in zip(letters, codes)))
            else:
                line.append(b" ".join(codes))
            if k:
                line.append(b"<%04X> Tj" % gid[" "])
        line.append(b"ET EMC")
        ops.append(b" ".join(line))

    w = b" ".join(b"%d [%d]" % (g, widths[g]) for g in sorted(widths))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 4 0 R"
           b" >> >> /Contents 8 0 R >>" % PAGE,
        4: b"<< /Type /Font /Subtype /Type0 /BaseFont /STUVWX+NotoNaskhArabic /Encoding /Identity-H"
           b" /DescendantFonts [5 0 R] /ToUnicode 7 0 R >>",
        5: b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /STUVWX+NotoNaskhArabic /CIDSystemInfo"
           b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R"
           b" /CIDToGIDMap /Identity /DW 1000 /W [" + w + b"] >>",
        6: b"<< /Type /FontDescriptor /FontName /STUVWX+NotoNaskhArabic /Flags 4"
           b" /FontBBox [-800 -700 1800 1400] /ItalicAngle 0 /Ascent 1100 /Descent -600"
           b" /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>",
        7: packed(to_unicode_cmap(values)),
        8: packed(b"\n".join(ops) + b"\n"),
        9: packed(program, b"/Length1 %d " % len(program)),
    }
    for path in (os.path.join(OUT, "reversed_chars.pdf"), SEED):
        with open(path, "wb") as f:
            f.write(write_classic(objects))
    with open(os.path.join(OUT, "reversed_chars.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(LINES) + "\n")


if __name__ == "__main__":
    main()
