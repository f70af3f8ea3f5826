#!/usr/bin/python3
"""Makes the fixtures of right-to-left and cursive words in tests/data/scripts/.

Each PDF holds sentences in Arabic, Hebrew (one pointed), Persian and Urdu, and the Arabic words
that are drawn with the lam-alef ligature, written by one of the producers most files on Linux
come from:

- words_cairo.pdf: cairo through pango from Python (as GTK programs print). Glyphs are painted
  in logical order, from right to left, one positioned glyph after the other, with space glyphs
  between words; pango rounds their positions. Lam-alef is a lam and an alef of no advance drawn
  at the lam's place.
- words_pango_view.pdf: pango-view (the same, laid out by the command-line tool).
- words_qt.pdf: Qt 6's QPdfWriter (a few lines of C++ built here against the Qt the window
  uses); it writes its space glyphs as tabs and Arabic letters as presentation forms, and maps
  neither lam-alef nor Amiri's glyphs, so its page holds no lam-alef words and no Amiri.
- words_webkit.pdf: wkhtmltopdf (WebKit); as Qt.
- words_xetex.pdf: XeTeX with Amiri (Arabic, Persian, Urdu) and Noto Sans Hebrew: glyphs in
  page order, no space glyphs (word spaces are gaps), Amiri's kerning opening gaps inside words.

words.txt lists, for each fixture after a line "# name", its lines in logical order as written.

Needs python3-gi, gir1.2-pango-1.0, python3-gi-cairo, pango1.0-tools, qt6-base-dev, cmake,
ninja-build, wkhtmltopdf, texlive-xetex, fonts-hosny-amiri and fonts-noto-core.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts")
TIMEOUT = 300

NASKH = "Noto Naskh Arabic"
AMIRI = "Amiri"
HEBREW = "Noto Sans Hebrew"
POINTED = "Noto Serif Hebrew"

# (font, sentence), each a line of its own, in logical order.
ARABIC = [
    (NASKH, "ارتفعت المبيعات مقارنة بالعام الماضي"),
    (NASKH, "بلغ السعر مئة ريال"),
    (AMIRI, "بلغ السعر مئة ريال"),
]
LAM_ALEF = [
    (NASKH, "الإيرادات"),
    (NASKH, "دفعت مئة دولار"),
    (NASKH, "لا تقلق يا صديقي"),
    (NASKH, "السَّلَامُ عَلَيْكُمْ"),
]
OTHERS = [
    (HEBREW, "המכירות עלו לעומת השנה שעברה"),
    (HEBREW, "שלום לכולם"),
    (POINTED, "בְּרֵאשִׁית בָּרָא אֱלֹהִים"),
    (NASKH, "امسال سال خوبی بود"),
    (NASKH, "میں نے کتاب پڑھی"),
]
PAGE = (420, 480)
SIZE = 14


def cairo_pdf(path, lines, scratch):
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    import cairo
    from gi.repository import Pango, PangoCairo
    surface = cairo.PDFSurface(path, *PAGE)
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
    cr = cairo.Context(surface)
    y = 30
    for font, text in lines:
        layout = PangoCairo.create_layout(cr)
        PangoCairo.context_set_resolution(layout.get_context(), 72)
        layout.context_changed()
        layout.set_font_description(Pango.FontDescription("%s %d" % (font, SIZE)))
        layout.set_alignment(Pango.Alignment.RIGHT)
        layout.set_width((PAGE[0] - 60) * Pango.SCALE)
        layout.set_text(text, -1)
        cr.move_to(30, y)
        PangoCairo.show_layout(cr, layout)
        y += layout.get_pixel_size()[1] + 10
    surface.finish()


def pango_view_pdf(path, lines, scratch):
    markup = "\n".join('<span font_family="%s">%s</span>' % (font, text) for font, text in lines)
    source = os.path.join(scratch, "words.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(markup)
    subprocess.run(["pango-view", "--no-display", "--markup", "--font=%d" % SIZE,
                    "--margin=30", "--align=right", "--width=%d" % (PAGE[0] - 60),
                    "--line-spacing=1.4", "--output=" + path, source],
                   check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL)


QT_PROGRAM = r"""
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

// Writes each line "font|text" of the file argv[2], right-aligned, to the PDF argv[1].
int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QPdfWriter writer(QString::fromLocal8Bit(argv[1]));
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(%d, %d), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setCreator("quendra fixture");
  QPainter painter(&writer);
  QFile file(QString::fromLocal8Bit(argv[2]));
  if (!file.open(QIODevice::ReadOnly)) {
    return 1;
  }
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  double y = 30;
  for (const QString &line : lines) {
    const int bar = line.indexOf('|');
    QFont font(line.left(bar));
    font.setPointSizeF(%d);
    painter.setFont(font);
    painter.drawText(QRectF(30, y, %d, 30), Qt::AlignRight | Qt::AlignVCenter, line.mid(bar + 1));
    y += 34;
  }
  return 0;
}
"""

QT_CMAKE = """cmake_minimum_required(VERSION 3.16)
project(words_fixture CXX)
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(words_fixture main.cpp)
target_link_libraries(words_fixture Qt6::Gui)
"""


def qt_pdf(path, lines, scratch):
    source = os.path.join(scratch, "qt")
    os.makedirs(source)
    with open(os.path.join(source, "main.cpp"), "w") as f:
        f.write(QT_PROGRAM % (PAGE[0], PAGE[1], SIZE, PAGE[0] - 60))
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write(QT_CMAKE)
    build = os.path.join(source, "build")
    subprocess.run(["cmake", "-S", source, "-B", build, "-G", "Ninja"], check=True,
                   timeout=TIMEOUT, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build], check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL)
    text = os.path.join(scratch, "qt.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("\n".join("%s|%s" % line for line in lines) + "\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([os.path.join(build, "words_fixture"), path, text], check=True,
                   timeout=TIMEOUT, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def webkit_pdf(path, lines, scratch):
    paragraphs = "".join('<p style="font-family: \'%s\'">%s</p>' % line for line in lines)
    page = os.path.join(scratch, "words.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
                "body { font-size: %dpt; direction: rtl; } p { margin: 0 0 12pt 0; }"
                "</style></head><body>%s</body></html>" % (SIZE, paragraphs))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run(["wkhtmltopdf", "--quiet", "--page-width", "148mm", "--page-height", "170mm",
                    "--title", "words", page, path], check=True, timeout=TIMEOUT, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def xetex_pdf(path, lines, scratch):
    families = {AMIRI: "\\amiri", HEBREW: "\\hebrew"}
    body = "\n".join("\\beginR%s %s\\endR\\par" % (families[font], text) for font, text in lines)
    source = os.path.join(scratch, "words.tex")
    with open(source, "w", encoding="utf-8") as f:
        f.write("\\documentclass{article}\n\\usepackage{fontspec}\n"
                "\\usepackage[paperwidth=%dbp,paperheight=%dbp,margin=30bp]{geometry}\n"
                "\\newfontfamily\\amiri[Script=Arabic]{Amiri}\n"
                "\\newfontfamily\\hebrew[Script=Hebrew]{Noto Sans Hebrew}\n"
                "\\pagestyle{empty}\n\\begin{document}\n"
                "\\TeXXeTstate=1 \\parindent=0pt \\fontsize{%d}{%d}\\selectfont\n%s\n"
                "\\end{document}\n" % (PAGE[0], PAGE[1], SIZE, SIZE * 2, body))
    env = dict(os.environ, SOURCE_DATE_EPOCH="1704067200", FORCE_SOURCE_DATE="1")
    subprocess.run(["xelatex", "-interaction=nonstopmode", "-halt-on-error", "words.tex"],
                   cwd=scratch, check=True, timeout=TIMEOUT, env=env, stdout=subprocess.DEVNULL)
    shutil.copyfile(os.path.join(scratch, "words.pdf"), path)


def main():
    os.makedirs(OUT, exist_ok=True)
    # Qt and WebKit map neither lam-alef nor most of Amiri's glyphs; the XeTeX page sets its
    # Arabic, Persian and Urdu in Amiri, without vowel marks, and its Hebrew without points.
    fixtures = [
        ("words_cairo", cairo_pdf, ARABIC + LAM_ALEF + OTHERS),
        ("words_pango_view", pango_view_pdf, ARABIC + LAM_ALEF + OTHERS),
        ("words_qt", qt_pdf, ARABIC[:2] + OTHERS),
        ("words_webkit", webkit_pdf, ARABIC[:2] + OTHERS),
        ("words_xetex", xetex_pdf,
         [(AMIRI, text) for font, text in ARABIC + LAM_ALEF[:3] + OTHERS[3:]] +
         [(HEBREW, text) for font, text in OTHERS[:2]]),
    ]
    listing = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, make, lines in fixtures:
            path = os.path.join(OUT, name + ".pdf")
            work = os.path.join(scratch, name)
            os.makedirs(work)
            make(path, lines, work)
            listing.append("# " + name)
            listing.extend(text for font, text in lines)
            print("wrote", path, os.path.getsize(path), "bytes")
    with open(os.path.join(OUT, "words.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(listing) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
