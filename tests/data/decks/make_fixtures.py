#!/usr/bin/env python3
"""Writes the hand-made PDFs of the presentation tests (run in this folder).

pictures_in_table.pdf
    Page 1: a ruled 2 x 3 table whose cells the page does not fill (box outlines only), painted
    first; then a red logo in its top-left cell and a blue screenshot in the cell below, and
    text in the other cells. Page 2: a table whose cells are filled light yellow and ruled by thin filled bars, a
    green picture painted before it and half covered by it, and a red logo painted after it on a
    filled cell.
mixed_sizes.pdf
    An A4 portrait page, then a US Letter landscape page (media box 792 x 612).
rotated_crop.pdf
    A Letter media box with the crop box [36 72 436 372] and /Rotate 90 (shown 300 x 400), then
    a plain Letter portrait page.

Each page of the last two holds a grey frame 10 points inside its shown area, a blue block at a
known place and a line of text, so that the fit of each page on the slide can be measured.
"""


def hex_stream(entries, data):
    text = data.hex() + ">"
    return "<< %s /Filter /ASCIIHexDecode /Length %d >>\nstream\n%s\nendstream" % (entries, len(text), text)


def content_stream(content):
    data = content + "\n"
    return "<< /Length %d >>\nstream\n%sendstream" % (len(data), data)


def write(name, pages, extra):
    """pages: (page dictionary entries without /Type /Parent /Contents, content) pairs; the
    objects of `extra` are numbered from 3 + 2 * len(pages)."""
    count = len(pages)
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (3 + 2 * i) for i in range(count)), count)]
    for i, (entries, content) in enumerate(pages):
        objs.append("<< /Type /Page /Parent 2 0 R %s /Contents %d 0 R >>" % (entries, 4 + 2 * i))
        objs.append(content_stream(content))
    objs += extra
    data = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(data))
        data += ("%d 0 obj\n%s\nendobj\n" % (i + 1, o)).encode()
    xref = len(data)
    data += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
    for off in offsets:
        data += ("%010d 00000 n \n" % off).encode()
    data += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
    open(name, "wb").write(data)


def solid_image(rgb, size=8):
    return hex_stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8" % (size, size), bytes(rgb) * (size * size))


def text(x, y, words, size=12):
    escaped = words.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "BT /F1 %d Tf %g %g Td (%s) Tj ET" % (size, x, y, escaped)


def grid(left, top, widths, heights):
    """Box outlines of every cell, row by row (PDF coordinates, top is the larger y)."""
    out = []
    y = top
    for h in heights:
        x = left
        for w in widths:
            out.append("%g %g %g %g re S" % (x, y - h, w, h))
            x += w
        y -= h
    return "\n".join(out)


def bars(left, top, widths, heights, thickness=1):
    """The rules of a grid as thin filled rectangles centred on the cell edges."""
    right, bottom = left + sum(widths), top - sum(heights)
    half = thickness / 2
    out = []
    y = top
    for h in [0] + heights:
        y -= h
        out.append("%g %g %g %g re f" % (left - half, y - half, right - left + thickness, thickness))
    x = left
    for w in [0] + widths:
        x += w
        out.append("%g %g %g %g re f" % (x - half, bottom - half, thickness, top - bottom + thickness))
    return "\n".join(out)


def fills(left, top, widths, heights):
    out = []
    y = top
    for h in heights:
        x = left
        for w in widths:
            out.append("%g %g %g %g re f" % (x, y - h, w, h))
            x += w
        y -= h
    return "\n".join(out)


FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
LETTER = "/MediaBox [0 0 612 792]"

# pictures_in_table.pdf: objects 7 (font), 8 (red), 9 (blue), 10 (green).
resources = "/Resources << /Font << /F1 7 0 R >> /XObject << /Red 8 0 R /Blue 9 0 R /Green 10 0 R >> >>"
page_one = "\n".join([
    "0 0 0 RG 1 w",
    grid(72, 700, [160, 240], [100, 100, 100]),
    "q 120 0 0 80 92 610 cm /Red Do Q",
    "q 120 0 0 80 92 510 cm /Blue Do Q",
    "0 0 0 rg",
    text(250, 650, "Quendra, the converter"),
    text(250, 550, "The window with its file list"),
    text(90, 450, "Formats"),
    text(250, 450, "Word, Excel, PowerPoint, HTML"),
])
page_two = "\n".join([
    "q 160 0 0 80 72 560 cm /Green Do Q",
    "1 1 0.8 rg",
    fills(152, 700, [160, 240], [100, 100]),
    "0 0 0 rg",
    bars(152, 700, [160, 240], [100, 100]),
    "q 100 0 0 60 330 620 cm /Red Do Q",
    "0 0 0 rg",
    text(170, 650, "Plans"),
    text(170, 550, "Prices"),
    text(330, 550, "See the table below"),
])
write("pictures_in_table.pdf",
      [(LETTER + " " + resources, page_one), (LETTER + " " + resources, page_two)],
      [FONT, solid_image((255, 0, 0)), solid_image((0, 0, 255)), solid_image((0, 160, 0))])


def sized_page(x0, y0, x1, y1, label):
    """A frame 10 points inside the box, a blue block 40 points in from its top-left corner
    (60 x 40 points, drawn as an image) and a line of text."""
    w, h = x1 - x0, y1 - y0
    return "\n".join([
        "0.5 0.5 0.5 RG 2 w",
        "%g %g %g %g re S" % (x0 + 10, y0 + 10, w - 20, h - 20),
        "q 60 0 0 40 %g %g cm /Blue Do Q" % (x0 + 40, y1 - 80),
        "0 0 0 rg",
        text(x0 + 40, y1 - 110, label, 14),
    ])


write("mixed_sizes.pdf",
      [("/MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 7 0 R >> /XObject << /Blue 8 0 R >> >>",
        sized_page(0, 0, 595.28, 841.89, "An A4 portrait page")),
       ("/MediaBox [0 0 792 612] /Resources << /Font << /F1 7 0 R >> /XObject << /Blue 8 0 R >> >>",
        sized_page(0, 0, 792, 612, "A Letter landscape page"))],
      [FONT, solid_image((0, 0, 255))])

write("rotated_crop.pdf",
      [(LETTER + " /CropBox [36 72 436 372] /Rotate 90 "
        "/Resources << /Font << /F1 7 0 R >> /XObject << /Blue 8 0 R >> >>",
        sized_page(36, 72, 436, 372, "Cropped and turned")),
       (LETTER + " /Resources << /Font << /F1 7 0 R >> /XObject << /Blue 8 0 R >> >>",
        sized_page(0, 0, 612, 792, "A Letter portrait page"))],
      [FONT, solid_image((0, 0, 255))])
