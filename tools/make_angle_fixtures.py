#!/usr/bin/python3
"""Makes the fixtures of text set at angles in tests/data/text, and angles.txt, their lines as
written (a section "# name" per fixture):

- angle_lines.pdf: one 20-point Helvetica line each at 0, 5, 10 and 30 degrees
  (`BT /F1 20 Tf cos sin -sin cos 40 y Tm (...) Tj ET`);
- angle_labels.pdf: labels of a drawing turned 0 to 90 degrees in steps of 15, each about its
  own origin, the turn in the CTM (`cm`) and the text upright in it;
- angle_map.pdf: a map's street names along their roads at -40 to 40 degrees in steps of 10,
  each road a stroked line under its name;
- angle_chart.pdf: matplotlib's PDF backend (its Type 3 fonts): bars with their category labels
  at 45 degrees, and a line chart with its dates at -60 degrees;
- angle_ocr.pdf: tesseract's text-only PDF of a two-page spread rendered and tilted by 0.7
  degrees: each word at its own `Tm`, turned by its line's slope, in render mode 3. Its
  section of angles.txt is MuPDF's reading of it (`mutool draw -F txt`), not the text rendered.

The first three are written by hand with base-14 fonts and need nothing beyond Python; the chart
needs matplotlib (/usr/bin/python3 of Debian), the OCR layer Pillow, DejaVu Sans and tesseract
with its English data, and mutool for its reading. CI has none of them: the PDFs and angles.txt
are committed.
"""
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from font_fixture_parts import packed  # noqa: E402
from make_document_fixtures import write_classic  # noqa: E402

OUT = os.path.join(HERE, "..", "tests", "data", "text")

LINE_ANGLES = [0, 5, 10, 30]
LABEL_ANGLES = list(range(0, 91, 15))
# (name, angle in degrees counter-clockwise, middle of the road x, y from the page's bottom)
STREETS = [
    ("Quarry Lane", -40, 120, 560),
    ("Mill Road", -30, 330, 560),
    ("Church Street", -20, 120, 420),
    ("Orchard Way", -10, 330, 420),
    ("Station Road", 0, 120, 300),
    ("Bridge End", 10, 330, 300),
    ("Kings Walk", 20, 120, 160),
    ("Market Row", 30, 330, 160),
    ("Harbour View", 40, 225, 60),
]
STATIONS = ["Station %d" % n for n in range(1, 9)]
DATES = ["2024-0%d-01" % n for n in range(1, 8)]
# The spread's two pages: a heading and a paragraph of lines each.
SPREAD = [
    ["Chapter One",
     "Page text 1.2.1 tells of the market beside the miller, as the carts came down from the hills",
     "before dawn and the traders set out their goods along the quay by the water, while the boats",
     "rode at anchor in the bay and the gulls cried over the nets that hung drying on the wall."],
    ["Chapter Two",
     "Page text 2.4.3 tells of the harbour and its lanterns, lit each evening by the keeper who",
     "walked the long wall with his lamp and his dog and a bag of oil for the wicks, and who knew",
     "every stone of the pier and every ship that came in from the sea with the turning tide."],
]


def literal(text):
    return text.encode("latin-1").replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(
        b")", b"\\)")


def base14_pdf(path, width, height, ops, fonts=(b"Helvetica",)):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources 4 0 R"
           b" /Contents 5 0 R >>" % (width, height),
        4: b"<< /Font << %s >> >>" % b" ".join(b"/F%d %d 0 R" % (i + 1, 10 + i)
                                                for i in range(len(fonts))),
        5: packed(b"\n".join(ops) + b"\n"),
    }
    for i, name in enumerate(fonts):
        objects[10 + i] = (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s"
                           b" /Encoding /WinAnsiEncoding >>" % name)
    with open(path, "wb") as f:
        f.write(write_classic(objects))


def line_text(angle):
    return "Rotated %d degrees: the quick brown fox jumps" % angle


def lines_pdf(path):
    ops = []
    for i, angle in enumerate(LINE_ANGLES):
        a = math.radians(angle)
        ops.append(b"BT /F1 20 Tf %.5f %.5f %.5f %.5f 40 %d Tm (%s) Tj ET"
                   % (math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 700 - 150 * i,
                      literal(line_text(angle))))
    base14_pdf(path, 612, 792, ops)


def label_text(angle):
    return "Turned %d degrees" % angle


def labels_pdf(path):
    ops = [b"0.6 g 20 40 m 700 40 l S"]
    for i, angle in enumerate(LABEL_ANGLES):
        a = math.radians(angle)
        ops.append(b"q %.5f %.5f %.5f %.5f %d 60 cm BT /F1 11 Tf 0 g 0 0 Td (%s) Tj ET Q"
                   % (math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 30 + 95 * i,
                      literal(label_text(angle))))
    base14_pdf(path, 720, 240, ops)


def map_pdf(path):
    ops = []
    for i, (name, angle, x, y) in enumerate(STREETS):
        a = math.radians(angle)
        c, s = math.cos(a), math.sin(a)
        # The road: 180 points along the angle through its middle, the name centred over it.
        ops.append(b"q 0.85 G 14 w %.2f %.2f m %.2f %.2f l S Q"
                   % (x - 90 * c, y - 90 * s, x + 90 * c, y + 90 * s))
        font = b"/F2" if i % 3 == 2 else b"/F1"
        half = 30
        ops.append(b"BT %s 11 Tf %.5f %.5f %.5f %.5f %.2f %.2f Tm (%s) Tj ET"
                   % (font, c, s, -s, c, x - half * c + 4 * s, y - half * s - 4 * c,
                      literal(name)))
    base14_pdf(path, 450, 660, ops, (b"Helvetica", b"Times-Roman"))


def chart_pdf(path):
    import matplotlib
    matplotlib.use("pdf")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["pdf.compression"] = 9
    matplotlib.rcParams["svg.hashsalt"] = "quendra"
    fig, (bars, line) = plt.subplots(1, 2, figsize=(9, 4))
    bars.bar(range(len(STATIONS)), [3, 5, 2, 6, 4, 7, 5, 3])
    bars.set_xticks(range(len(STATIONS)))
    bars.set_xticklabels(STATIONS, rotation=45, ha="right")
    line.plot(range(len(DATES)), [2, 4, 3, 5, 6, 4, 7])
    line.set_xticks(range(len(DATES)))
    line.set_xticklabels(DATES, rotation=-60, ha="left")
    fig.tight_layout()
    fig.savefig(path, metadata={"CreationDate": None, "Creator": None, "Producer": None})
    plt.close(fig)


def ocr_pdf(path):
    from PIL import Image, ImageDraw, ImageFont
    dpi = 150
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 20)
    heading = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 32)
    page_w = 1100
    image = Image.new("L", (2 * page_w + 60, 420), 255)
    draw = ImageDraw.Draw(image)
    for p, lines in enumerate(SPREAD):
        left = 60 + p * (page_w + 20)
        draw.text((left, 60), lines[0], font=heading, fill=0)
        for i, line in enumerate(lines[1:]):
            draw.text((left, 150 + 40 * i), line, font=font, fill=0)
    image = image.rotate(0.7, resample=Image.BICUBIC, expand=True, fillcolor=255)
    work = tempfile.mkdtemp()
    try:
        png = os.path.join(work, "spread.png")
        image.save(png, dpi=(dpi, dpi))
        base = os.path.join(work, "spread")
        subprocess.run(["tesseract", png, base, "--dpi", str(dpi), "-c", "textonly_pdf=1",
                        "pdf"], check=True, capture_output=True, timeout=300,
                       env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        shutil.copyfile(base + ".pdf", path)
    finally:
        shutil.rmtree(work)


def mutool_lines(path):
    out = subprocess.run(["mutool", "draw", "-F", "txt", "-o", "-", path], check=True,
                         capture_output=True, timeout=60).stdout.decode("utf-8")
    return [line.strip() for line in out.splitlines() if line.strip()]


def main():
    os.makedirs(OUT, exist_ok=True)
    lines_pdf(os.path.join(OUT, "angle_lines.pdf"))
    labels_pdf(os.path.join(OUT, "angle_labels.pdf"))
    map_pdf(os.path.join(OUT, "angle_map.pdf"))
    chart_pdf(os.path.join(OUT, "angle_chart.pdf"))
    ocr_pdf(os.path.join(OUT, "angle_ocr.pdf"))
    sections = [
        ("angle_lines", [line_text(a) for a in LINE_ANGLES]),
        ("angle_labels", [label_text(a) for a in LABEL_ANGLES]),
        ("angle_map", [name for name, _, _, _ in STREETS]),
        ("angle_chart", STATIONS + DATES),
        ("angle_ocr", mutool_lines(os.path.join(OUT, "angle_ocr.pdf"))),
    ]
    with open(os.path.join(OUT, "angles.txt"), "w", encoding="utf-8") as f:
        for name, lines in sections:
            f.write("# %s\n" % name + "".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
