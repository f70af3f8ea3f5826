#!/usr/bin/env python3
"""Makes the right-to-left fixtures in tests/data/scripts/ with headless Chromium's print to PDF.

rtl_pages.pdf: two right-to-left pages (HTML dir="rtl"), printed by Chromium, which lays the
lines out with the bidirectional algorithm and embeds subsets of Noto Sans Hebrew and Noto
Sans Arabic with ToUnicode maps. Page 1 is Hebrew: a heading, a sentence with numbers, a
Latin name followed by a full stop, a parenthesis, and a small ruled table of prices. Page 2
is Arabic: a heading, a sentence with a Latin word, a sentence with numbers, and a small ruled
table. rtl_pages.txt lists the lines in logical order, as the HTML holds them, one per line,
pages separated by a line "----"; table rows are listed cell by cell.

Needs chromium, fonts-noto-core.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "scripts")
TIMEOUT = 120

HEBREW = {
    "heading": "דוח שנתי",
    "lines": [
        "בשנת 2023 נמכרו 4500 יחידות, עלייה של 12%",
        "לפי Acme Corp.",
        "המחיר (כולל מע\"מ) הוא 3.50",
    ],
    "table": [["פריט", "מחיר"], ["עט", "3.50"], ["ספר", "12.00"], ["תיק", "120"]],
    "font": "Noto Sans Hebrew",
}

ARABIC = {
    "heading": "تقرير سنوي",
    "lines": [
        "ملفات PDF إلى",
        "في عام 2023 بيعت 4500 وحدة",
    ],
    "table": [["البند", "السعر"], ["قلم", "3.50"], ["كتاب", "12.00"], ["حقيبة", "120"]],
    "font": "Noto Sans Arabic",
}

STYLE = """
@page { size: 420pt 400pt; margin: 30pt; }
body { margin: 0; font-size: 14pt; }
h1 { font-size: 20pt; margin: 0 0 12pt 0; }
p { margin: 0 0 10pt 0; }
table { border-collapse: collapse; margin-top: 6pt; }
td { border: 1pt solid black; padding: 3pt 12pt; }
.page { page-break-after: always; }
"""


def page_html(page):
    rows = "".join("<tr>%s</tr>" % "".join("<td>%s</td>" % c for c in row) for row in page["table"])
    lines = "".join("<p>%s</p>" % line for line in page["lines"])
    return ('<div class="page" style="font-family: \'%s\'"><h1>%s</h1>%s<table>%s</table></div>'
            % (page["font"], page["heading"], lines, rows))


def html_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    chromium = shutil.which("chromium") or sys.exit("chromium is needed")
    os.makedirs(OUT, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        source = os.path.join(scratch, "rtl.html")
        with open(source, "w", encoding="utf-8") as f:
            f.write('<!DOCTYPE html><html dir="rtl" lang="he"><head><meta charset="utf-8">'
                    "<style>%s</style></head><body>%s%s</body></html>"
                    % (STYLE, page_html(HEBREW), page_html(ARABIC)))
        target = os.path.join(OUT, "rtl_pages.pdf")
        argv = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + os.path.join(scratch, "profile"),
                "--no-pdf-header-footer", "--print-to-pdf=" + target, "file://" + source]
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        try:
            process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            sys.exit("chromium timed out")
        if process.returncode != 0 or not os.path.exists(target):
            sys.exit("chromium failed with %d" % process.returncode)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    with open(os.path.join(OUT, "rtl_pages.txt"), "w", encoding="utf-8") as f:
        for i, page in enumerate([HEBREW, ARABIC]):
            if i:
                f.write("----\n")
            f.write(page["heading"] + "\n")
            for line in page["lines"]:
                f.write(line + "\n")
            for row in page["table"]:
                for cell in row:
                    f.write(cell + "\n")


if __name__ == "__main__":
    main()
