#!/usr/bin/python3
"""Makes the fixtures of line direction in tests/data/scripts/ with three PDF writers.

Each document has two pages:
1. an English page (left to right) quoting an Arabic sentence that holds a Latin name and a
   Hebrew one, each a line of its own among English lines;
2. an Arabic page (right to left) with an English line that quotes one Hebrew and one Arabic
   word, and a ruled right-to-left table (stroked cell rectangles) whose cells hold words,
   numbers and the signed figures "+12.5%" and "-4.2%", laid out right to left as the page.

direction_cairo.pdf: cairo through pango (PangoCairo, as GTK programs print), Noto Sans,
Noto Sans Arabic and Noto Sans Hebrew; the second page's layouts have a right-to-left base
direction, so a cell without letters is laid out right to left.
direction_qt.pdf: Qt 6's QPdfWriter (a small program built against Qt 6 Gui), the second page
drawn with right-to-left layout direction. Its Arabic font maps the space glyph to U+0009.
direction_webkit.pdf: wkhtmltopdf from HTML, the second page's body dir="rtl". It maps the
space glyph of every font to U+0009.

direction.txt lists the lines in logical order, as the sources hold them, one per line, the
pages separated by a line "----"; table rows are listed cell by cell.

Needs python3-gi, gir1.2-pango-1.0, python3-gi-cairo, qt6-base-dev (g++ and pkg-config),
wkhtmltopdf, fonts-noto-core.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts")
TIMEOUT = 120

ENGLISH_PAGE = [
    ("en", "Notes from the regional sales office"),
    ("en", "The Arabic report opens with this sentence:"),
    ("ar", "تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15% (مقارنة بعام 2023)."),
    ("en", "The Hebrew summary says the same:"),
    ("he", "המכירות של Acme Corp בשנת 2024 עלו ב-15% (לעומת 2023)."),
    ("en", "Both figures match the English report."),
]
ARABIC_PAGE = [
    ("ar", "ملخص التقرير السنوي"),
    ("ar", "ارتفعت المبيعات في جميع المناطق هذا العام"),
    ("en", "The word שלום means peace and مرحبا means hello since 1999."),
    ("ar", "وانخفضت الأرباح قليلا في الربع الأخير"),
]
TABLE = [["البند", "القيمة", "التغير"],
         ["المبيعات", "1,250", "+12.5%"],
         ["الأرباح", "310", "-4.2%"]]
FONTS = {"en": "Noto Sans", "ar": "Noto Sans Arabic", "he": "Noto Sans Hebrew"}
PAGE_W, PAGE_H = 540, 330
SIZE = 13
MARGIN = 30
LINE = 26
CELL_W, CELL_H = 110, 26


def run(argv, cwd=None):
    subprocess.run(argv, check=True, timeout=TIMEOUT, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def cairo_pdf(path):
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    import cairo
    from gi.repository import Pango, PangoCairo

    surface = cairo.PDFSurface(path, PAGE_W, PAGE_H)
    cr = cairo.Context(surface)

    def layout(text, script, rtl):
        context = PangoCairo.create_context(cr)
        PangoCairo.context_set_resolution(context, 72)
        context.set_base_dir(Pango.Direction.RTL if rtl else Pango.Direction.LTR)
        lay = Pango.Layout.new(context)
        lay.set_font_description(Pango.FontDescription.from_string(
            "%s %d" % (FONTS[script], SIZE)))
        lay.set_text(text, -1)
        return lay

    def show(lay, x, y, right_aligned):
        width = lay.get_pixel_extents()[1].width
        cr.move_to(x - width if right_aligned else x, y)
        PangoCairo.show_layout(cr, lay)

    for rtl, lines in ((False, ENGLISH_PAGE), (True, ARABIC_PAGE)):
        y = MARGIN
        for script, text in lines:
            # A paragraph takes the direction of its first letter, as pango's auto direction
            # does; right-to-left ones stand at the right margin.
            right = script != "en"
            show(layout(text, script, rtl), PAGE_W - MARGIN if right else MARGIN, y, right)
            y += LINE
        if rtl:
            y += 10
            for row in TABLE:
                x = PAGE_W - MARGIN
                for cell in row:
                    cr.rectangle(x - CELL_W, y, CELL_W, CELL_H)
                    cr.set_line_width(1)
                    cr.stroke()
                    show(layout(cell, "ar", True), x - 6, y + 3, True)
                    x -= CELL_W
                y += CELL_H
        cr.show_page()
    surface.finish()


QT_PROGRAM = r"""
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QFile>
#include <QTextStream>
#include <QStringList>

// Lines of the source file: "rtl" starts the right-to-left page, "table" its table, and every
// other line is "<font>|<text>".
int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) return 2;
  QTextStream in(&source);
  QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
  writer.setCreator("fixture");
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QSizeF(%W%, %H%), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter p(&writer);
  bool rtl = false, table = false;
  int y = %MARGIN%;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line == "rtl") {
      writer.newPage();
      rtl = true;
      table = false;
      y = %MARGIN%;
      continue;
    }
    if (line == "table") {
      table = true;
      y += 10;
      continue;
    }
    const QStringList parts = line.split('|');
    QFont font(parts[0]);
    font.setPointSize(%SIZE%);
    p.setFont(font);
    if (table) {
      int x = %W% - %MARGIN%;
      for (int i = 0; i < parts.size() - 1; ++i) {
        p.drawRect(QRect(x - %CW%, y, %CW%, %CH%));
        QTextOption option(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(QRectF(x - %CW% + 6, y, %CW% - 12, %CH%), parts[i + 1], option);
        x -= %CW%;
      }
      y += %CH%;
      continue;
    }
    const bool right = parts[0] != "Noto Sans";
    QTextOption option(right ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
    option.setTextDirection(right ? Qt::RightToLeft : Qt::LeftToRight);
    p.drawText(QRectF(%MARGIN%, y, %W% - 2 * %MARGIN%, %LINE%), parts[1], option);
    y += %LINE%;
  }
  return 0;
}
"""


def qt_pdf(path, scratch):
    program = QT_PROGRAM
    for key, value in (("W", PAGE_W), ("H", PAGE_H), ("MARGIN", MARGIN), ("SIZE", SIZE),
                       ("LINE", LINE), ("CW", CELL_W), ("CH", CELL_H)):
        program = program.replace("%" + key + "%", str(value))
    source = os.path.join(scratch, "writer.cpp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(program)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Gui"], check=True,
                           capture_output=True, text=True, timeout=TIMEOUT).stdout.split()
    binary = os.path.join(scratch, "writer")
    run(["g++", "-std=c++17", "-fPIC", "-o", binary, source] + flags)
    lines = os.path.join(scratch, "lines.txt")
    with open(lines, "w", encoding="utf-8") as f:
        for script, text in ENGLISH_PAGE:
            f.write("%s|%s\n" % (FONTS[script], text))
        f.write("rtl\n")
        for script, text in ARABIC_PAGE:
            f.write("%s|%s\n" % (FONTS[script], text))
        f.write("table\n")
        for row in TABLE:
            f.write("%s|%s\n" % (FONTS["ar"], "|".join(row)))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([binary, lines, path], check=True, timeout=TIMEOUT, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def html_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def webkit_pdf(path, scratch):
    # The tool shrinks its page of 800 pixels to the paper: sizes are given half as large again.
    style = ("body { margin: 0; font-size: %gpt; } p { margin: 0 0 15pt 0; }"
             " .en { font-family: 'Noto Sans'; } .ar { font-family: 'Noto Sans Arabic'; }"
             " .he { font-family: 'Noto Sans Hebrew'; }"
             " table { border-collapse: collapse; margin-top: 6pt; font-family: 'Noto Sans Arabic'; }"
             " td { border: 1.5pt solid black; padding: 3pt 12pt; }" % (1.5 * SIZE))

    def paragraphs(lines, rtl):
        out = []
        for script, text in lines:
            if script == "en":
                out.append('<p class="en" dir="ltr">%s</p>' % html_escape(text))
            elif rtl:
                out.append('<p class="%s">%s</p>' % (script, html_escape(text)))
            else:
                # This tool measures Arabic shorter than it draws it: a quote set at the right
                # margin runs past the paper's edge, so it stands at the left one.
                out.append('<p class="%s"><span dir="rtl">%s</span></p>'
                           % (script, html_escape(text)))
        return "".join(out)

    def page(lines, rtl, table):
        rows = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % html_escape(c) for c in row)
                       for row in table)
        return ('<div%s%s>%s%s</div>'
                % (' dir="rtl"' if rtl else "",
                   ' style="page-break-before: always"' if rtl else "", paragraphs(lines, rtl),
                   "<table>%s</table>" % rows if rows else ""))

    name = os.path.join(scratch, "pages.html")
    with open(name, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html><html><head><meta charset="utf-8"><style>%s</style></head>'
                "<body>%s%s</body></html>"
                % (style, page(ENGLISH_PAGE, False, []), page(ARABIC_PAGE, True, TABLE)))
    # Margins, or more than one page file, fail this build (without its patched Qt).
    run(["wkhtmltopdf", "--quiet", "--page-width", "%dpt" % PAGE_W, "--page-height",
         "%dpt" % PAGE_H, name, path])


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        cairo_pdf(os.path.join(OUT, "direction_cairo.pdf"))
        qt_pdf(os.path.join(OUT, "direction_qt.pdf"), scratch)
        webkit_pdf(os.path.join(OUT, "direction_webkit.pdf"), scratch)
    with open(os.path.join(OUT, "direction.txt"), "w", encoding="utf-8") as f:
        for _, text in ENGLISH_PAGE:
            f.write(text + "\n")
        f.write("----\n")
        for _, text in ARABIC_PAGE:
            f.write(text + "\n")
        for row in TABLE:
            for cell in row:
                f.write(cell + "\n")
    return 0


if __name__ == "__main__":
    if not shutil.which("wkhtmltopdf"):
        sys.exit("wkhtmltopdf is needed")
    sys.exit(main())
