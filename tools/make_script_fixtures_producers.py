#!/usr/bin/env python3
"""Makes tests/data/scripts/producers/: the same sentences of other scripts written by the PDF
writers most files on Linux come from, and producers.json, the sentences each page holds.

    make_script_fixtures_producers.py [PRODUCER ...]

Producers (each writes <producer>.pdf, one page per page set below):
- cairo: pango laying each paragraph out on a cairo PDF surface, from Python (python3-gi,
  gir1.2-pango-1.0, python3-gi-cairo); cairo writes /ActualText spans for clusters that are not
  one glyph per character;
- pango_view: `pango-view` (pango1.0-tools), one page per run, joined with qpdf;
- qt: Qt 6's QPdfWriter and QPainter (a small program built here against qt6-base-dev);
- webkit: `wkhtmltopdf` from an HTML page per set;
- xetex: plain XeTeX (texlive-xetex) with Amiri (fonts-hosny-amiri) and the Noto fonts; words of
  other directions are set between \\beginL/\\beginR as the bidi packages do; XeTeX writes no
  space glyphs.

Page sets: "rtl" (Arabic, Hebrew, Persian and Urdu sentences with numbers, Latin names and
brackets, and an English sentence quoting a Hebrew and an Arabic word), "ltr" (an English page
quoting an Arabic and a Hebrew sentence), "marks" (pointed Hebrew, Arabic with harakat, Hindi,
Bengali, Tamil and Thai). Each sentence is a paragraph of its own, short enough for one line.
producers.json maps each file to its pages' sentences, in logical order as written here, and to
the sentences it does not hold, with the font that leaves their characters without a value.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts", "producers")
TIMEOUT = 180

SETS = {
    "rtl": [
        ("ar", "تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15% (مقارنة بعام 2023)."),
        ("ar", "سعر الدولار اليوم 3.75 ريال."),
        ("ar", "لا تقلق، الإيرادات في ازدياد."),
        ("he", "המכירות של Acme Corp עלו ב-15% בשנת 2024 (לעומת 2023)."),
        ("he", "שלום לכולם, מה שלומכם היום?"),
        ("fa", "امسال سال خوبی برای شرکت ما بود."),
        ("ur", "میں ہر روز اردو اخبار پڑھتا ہوں۔"),
        ("en", "The word שלום means peace and مرحبا means hello since 1999."),
    ],
    "ltr": [
        ("en", "The annual report was published in March."),
        ("ar", "تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15%."),
        ("he", "המכירות של Acme Corp עלו ב-15% בשנת 2024."),
        ("en", "The word שלום means peace and مرحبا means hello."),
    ],
    "marks": [
        ("he", "בְּרֵאשִׁית בָּרָא אֱלֹהִים"),
        ("ar", "عَلَيْكُمْ وَرَحْمَةُ اللَّهِ"),
        ("ar", "السَّلَامُ جَمِيلٌ."),
        ("hi", "भारत की संस्कृति प्राचीन और सिद्ध है।"),
        ("bn", "আমি তোমার জন্য এবং কিছু লিখি।"),
        ("ta", "தமிழ் மொழி மிகவும் பழமையானது."),
        ("th", "สวัสดีครับ ยินดีต้อนรับ"),
    ],
}

FONTS = {
    "en": "Noto Sans",
    "ar": "Noto Naskh Arabic",
    "he": "Noto Sans Hebrew",
    "fa": "Noto Naskh Arabic",
    "ur": "Noto Naskh Arabic",
    "hi": "Noto Sans Devanagari",
    "bn": "Noto Sans Bengali",
    "ta": "Noto Sans Tamil",
    "th": "Noto Sans Thai",
}
# XeTeX font names and OpenType scripts (Amiri for Arabic, as XeTeX users set it).
XETEX_FONTS = {
    "en": ("Noto Sans", "latn"),
    "ar": ("Amiri", "arab"),
    "fa": ("Amiri", "arab"),
    "ur": ("Amiri", "arab"),
    "he": ("DejaVu Sans", "hebr"),
    "hi": ("Noto Sans Devanagari", "dev2"),
    "bn": ("Noto Sans Bengali", "bng2"),
    "ta": ("Noto Sans Tamil", "tml2"),
    "th": ("Noto Sans Thai", "thai"),
}
RTL = ("ar", "he", "fa", "ur")
# Sentences a producer's file does not hold: glyphs of them (ligatures, conjuncts, vowel signs
# drawn apart) that its ToUnicode maps to no value (MuPDF reads U+FFFD), by set and place, with
# the font whose glyphs they are.
UNHELD_QT = [("rtl", 1, "NotoNaskhArabic"), ("rtl", 2, "NotoNaskhArabic"),
             ("marks", 1, "NotoNaskhArabic"), ("marks", 2, "NotoNaskhArabic"),
             ("marks", 3, "NotoSansDevanagari"), ("marks", 4, "NotoSansBengali"),
             ("marks", 5, "NotoSansTamil")]
UNHELD = {
    "qt": UNHELD_QT,
    "webkit": UNHELD_QT,
    "xetex": [("marks", 3, "NotoSansDevanagari"), ("marks", 4, "NotoSansBengali")],
}
ORDER = ["rtl", "ltr", "marks"]
SIZE = 12
PAGE = (595, 842)


def run(args, **kw):
    subprocess.run(args, check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, **kw)


def make_cairo(path):
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    from gi.repository import Pango, PangoCairo
    import cairo
    surface = cairo.PDFSurface(path, *PAGE)
    ctx = cairo.Context(surface)
    for name in ORDER:
        y = 60
        for lang, text in SETS[name]:
            layout = PangoCairo.create_layout(ctx)
            layout.set_font_description(Pango.FontDescription("%s %d" % (FONTS[lang], SIZE)))
            layout.set_width((PAGE[0] - 100) * Pango.SCALE)
            layout.set_text(text, -1)
            if layout.get_line_count() != 1:
                raise RuntimeError("a sentence does not fit on one line: " + text)
            ctx.move_to(50, y)
            PangoCairo.show_layout(ctx, layout)
            y += 40
        ctx.show_page()
    surface.finish()


def make_pango_view(path, scratch):
    pages = []
    for name in ORDER:
        # One font for the whole text; each paragraph falls back by script and takes its
        # direction from its first strong letter.
        src = os.path.join(scratch, "%s.txt" % name)
        with open(src, "w", encoding="utf-8") as f:
            f.write("\n\n".join(text for _, text in SETS[name]) + "\n")
        page = os.path.join(scratch, "%s.pdf" % name)
        run(["pango-view", "-q", "--font=Noto Sans %d" % SIZE, "--width=%d" % (PAGE[0] + 200),
             "--margin=50", "--output=" + page, src])
        pages.append(page)
    join(pages, path)


def join(pages, path):
    args = ["qpdf", "--empty", "--pages"]
    for p in pages:
        args += [p, "1"]
    run(args + ["--", path])


QT_SOURCE = r"""
#include <QGuiApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <QTextStream>

// Reads lines "set<TAB>lang<TAB>rtl<TAB>font<TAB>text" and draws each set on a page.
int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QFile in(argv[1]);
  if (!in.open(QIODevice::ReadOnly)) return 1;
  QTextStream s(&in);
  s.setEncoding(QStringConverter::Utf8);
  QPdfWriter writer(argv[2]);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter p(&writer);
  QString set;
  double y = 60;
  while (!s.atEnd()) {
    QStringList f = s.readLine().split('\t');
    if (f.size() < 5) continue;
    if (!set.isEmpty() && f[0] != set) { writer.newPage(); y = 60; }
    set = f[0];
    QFont font(f[3]);
    font.setPixelSize(12);
    p.setFont(font);
    QTextOption opt(f[2] == "1" ? Qt::AlignRight : Qt::AlignLeft);
    opt.setTextDirection(f[2] == "1" ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(QRectF(50, y, 495, 30), f[4], opt);
    y += 40;
  }
  return 0;
}
"""


def make_qt(path, scratch):
    src = os.path.join(scratch, "qtpdf.cpp")
    exe = os.path.join(scratch, "qtpdf")
    with open(src, "w") as f:
        f.write(QT_SOURCE)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], check=True,
                           capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
    run(["g++", "-std=c++17", "-fPIC", "-o", exe, src] + flags)
    lines = os.path.join(scratch, "lines.tsv")
    with open(lines, "w", encoding="utf-8") as f:
        for name in ORDER:
            for lang, text in SETS[name]:
                f.write("%s\t%s\t%d\t%s\t%s\n" % (name, lang, lang in RTL, FONTS[lang], text))
    run([exe, lines, path], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


RTL_PAD = 160


def make_webkit(path, scratch):
    parts = []
    for name in ORDER:
        # This build lays a right-to-left paragraph out wider than it draws it, past the right
        # edge of the paper: such paragraphs keep a wide right padding.
        paras = "".join('<p dir="%s" style="font-family:\'%s\'%s">%s</p>' %
                        ("rtl" if lang in RTL else "ltr", FONTS[lang],
                         ";padding-right:%dpt" % RTL_PAD if lang in RTL else "", text)
                        for lang, text in SETS[name])
        parts.append('<div style="page-break-after:always">%s</div>' % paras)
    html = os.path.join(scratch, "page.html")
    with open(html, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
                'body{margin:0;font-size:%dpt} p{margin:0 0 18pt 0}</style></head><body>%s'
                '</body></html>' % (SIZE, "".join(parts)))
    run(["wkhtmltopdf", "-q", "--page-size", "A4", "--margin-top", "20mm", "--margin-left",
         "18mm", "--margin-right", "18mm", html, path])


def directions(text, rtl):
    """The resolved direction, "L" or "R", of each character of a paragraph, by a reduced form
    of the bidirectional algorithm: strong letters as they are; digits left to right, with a
    percent sign after them unless Arabic letters come before them; other characters as their
    neighbours when both agree, else as the paragraph."""
    import unicodedata
    kinds = []
    arabic = []  # the last strong letter before the character is Arabic (AL)
    last = None
    for ch in text:
        b = unicodedata.bidirectional(ch)
        arabic.append(last == "AL")
        if b in ("R", "AL", "L"):
            last = b
        kinds.append("R" if b in ("R", "AL") else "L" if b in ("L", "EN", "AN") else
                     "E" if b == "ET" else "N")
    for i, k in enumerate(kinds):
        if k == "E":
            # A percent sign joins European digits; digits after Arabic letters are Arabic
            # numbers, which it does not join.
            kinds[i] = "L" if i and text[i - 1].isdigit() and not arabic[i - 1] else "N"
    out = list(kinds)
    base = "R" if rtl else "L"
    for i, k in enumerate(kinds):
        if k != "N":
            continue
        before = next((kinds[j] for j in range(i - 1, -1, -1) if kinds[j] != "N"), base)
        after = next((kinds[j] for j in range(i + 1, len(kinds)) if kinds[j] != "N"), base)
        out[i] = before if before == after else base
    return out


def xetex_line(lang, text):
    """The sentence as a line of plain XeTeX: runs of the other direction go between
    \\beginL/\\endL or \\beginR/\\endR in a font of their script, as the bidi packages do."""
    rtl = lang in RTL
    dirs = directions(text, rtl)
    runs = []
    for ch, d in zip(text, dirs):
        if runs and runs[-1][0] == d:
            runs[-1][1].append(ch)
        else:
            runs.append((d, [ch]))
    out = []
    for d, chars in runs:
        body = "".join(chars).replace("%", "\\%")
        if d == ("L" if rtl else "R"):
            if rtl:
                body = "{\\en\\beginL %s\\endL}" % body
            else:
                font = "\\he" if any("\u0590" <= c <= "\u05ff" for c in chars) else "\\ar"
                body = "{%s\\beginR %s\\endR}" % (font, body)
        out.append(body)
    line = "".join(out)
    if rtl:
        return "\\line{\\hfil\\%s\\beginR %s\\endR}" % (lang, line)
    return "\\line{\\%s %s\\hfil}" % (lang, line)


def make_xetex(path, scratch):
    lines = ["\\TeXXeTstate=1", "\\hsize=495pt \\vsize=780pt \\hoffset=-22pt \\voffset=-22pt",
             "\\pdfpagewidth=595pt \\pdfpageheight=842pt \\parindent=0pt \\baselineskip=40pt",
             "\\nopagenumbers"]
    for lang, (font, script) in XETEX_FONTS.items():
        lines.append('\\font\\%s="%s:script=%s" at %dpt' % (lang, font, script, SIZE))
    for name in ORDER:
        for lang, text in SETS[name]:
            lines.append(xetex_line(lang, text))
        lines.append("\\vfill\\eject")
    lines.append("\\end")
    src = os.path.join(scratch, "page.tex")
    with open(src, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run(["xetex", "-interaction=nonstopmode", "-halt-on-error", "page.tex"], cwd=scratch)
    shutil.copy(os.path.join(scratch, "page.pdf"), path)


MAKERS = {
    "cairo": lambda path, scratch: make_cairo(path),
    "pango_view": make_pango_view,
    "qt": make_qt,
    "webkit": make_webkit,
    "xetex": make_xetex,
}


def main():
    wanted = sys.argv[1:] or list(MAKERS)
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name in wanted:
            work = os.path.join(scratch, name)
            os.makedirs(work)
            MAKERS[name](os.path.join(OUT, name + ".pdf"), work)
            print("wrote", name + ".pdf")
    truth = {name + ".pdf": {"pages": [[text for _, text in SETS[s]] for s in ORDER],
                             "unheld": [{"sentence": SETS[s][i][1], "font": font}
                                        for s, i, font in UNHELD.get(name, [])]}
             for name in MAKERS}
    with open(os.path.join(OUT, "producers.json"), "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
