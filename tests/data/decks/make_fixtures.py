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

overhang_symbol_styles.pdf
    Three slides of 960 x 540 points. 1: a photo of three upright bands (red, green, blue, a
    third of its width each) drawn at x 336 to 1200, over the page's right edge; the same photo
    drawn at x -100 to 420 and clipped to x 20 to 300, y 20 to 200 (as a browser draws
    object-fit: cover); the photo drawn whole at x 40 to 160, y 300 to 360; a title. 2: "a + b =
    c" and "x = alpha" in Times with "+", "=" and alpha in SymbolMT (a TrueType font that is not
    embedded) whose ToUnicode maps its codes to U+F02B, U+F03D and U+F061, as PowerPoint's export
    writes them. 3: "Second point with bold and italic words" in Helvetica with "bold" in
    Helvetica-Bold and "italic" in Helvetica-Oblique, and "Third point with a red word" with
    "red" in red.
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


# overhang_symbol_styles.pdf (see above).
SLIDE = "/MediaBox [0 0 960 540]"


def bands_image():
    row = bytes((255, 0, 0)) * 4 + bytes((0, 160, 0)) * 4 + bytes((0, 0, 255)) * 4
    return hex_stream("/Type /XObject /Subtype /Image /Width 12 /Height 4 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8", row * 4)


def shown(font, size, x, y, pieces):
    """One line of text: pieces of (font resource name, text) set one after the other."""
    out = ["BT /%s %d Tf %g %g Td" % (font, size, x, y)]
    for name, words in pieces:
        escaped = words.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        out.append("/%s %d Tf (%s) Tj" % (name, size, escaped))
    out.append("ET")
    return " ".join(out)


SYMBOL_TO_UNICODE = """/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<00> <FF>
endcodespacerange
3 beginbfchar
<2B> <F02B>
<3D> <F03D>
<61> <F061>
endbfchar
endcmap
CMapName currentdict /CMap defineresource pop
end
end"""

# Objects from 9: 9 Helvetica, 10 the photo, 11 Times, 12 SymbolMT, 13 its descriptor, 14 its
# ToUnicode, 15 Helvetica-Bold, 16 Helvetica-Oblique.
slide_resources = ("/Resources << /Font << /F1 9 0 R /T 11 0 R /S 12 0 R /B 15 0 R /I 16 0 R >> "
                   "/XObject << /Bands 10 0 R >> >>")
bleed_slide = "\n".join([
    "q 864 0 0 540 336 0 cm /Bands Do Q",
    "q 20 20 280 180 re W n 520 0 0 180 -100 20 cm /Bands Do Q",
    "q 120 0 0 60 40 300 cm /Bands Do Q",
    "0 0 0 rg",
    shown("F1", 28, 40, 470, [("F1", "Full-bleed photo")]),
])
symbol_slide = "\n".join([
    "0 0 0 rg",
    shown("T", 40, 80, 400, [("T", "a "), ("S", "+"), ("T", " b "), ("S", "="), ("T", " c")]),
    shown("T", 40, 80, 300, [("T", "x "), ("S", "="), ("T", " "), ("S", "a")]),
])
styles_slide = "\n".join([
    "0 0 0 rg",
    shown("F1", 32, 60, 400, [("F1", "Second point with "), ("B", "bold"), ("F1", " and "),
                              ("I", "italic"), ("F1", " words")]),
    "BT /F1 32 Tf 60 300 Td (Third point with a ) Tj 1 0 0 rg (red) Tj 0 0 0 rg ( word) Tj ET",
])
write("overhang_symbol_styles.pdf",
      [(SLIDE + " " + slide_resources, bleed_slide),
       (SLIDE + " " + slide_resources, symbol_slide),
       (SLIDE + " " + slide_resources, styles_slide)],
      [FONT,
       bands_image(),
       "<< /Type /Font /Subtype /TrueType /BaseFont /TimesNewRomanPSMT /Encoding /WinAnsiEncoding >>",
       "<< /Type /Font /Subtype /TrueType /BaseFont /SymbolMT /FirstChar 43 /LastChar 97 "
       "/Widths [%s] /FontDescriptor 13 0 R /ToUnicode 14 0 R >>"
       % " ".join(str({43: 549, 61: 549, 97: 631}.get(c, 0)) for c in range(43, 98)),
       "<< /Type /FontDescriptor /FontName /SymbolMT /Flags 4 /FontBBox [0 -220 1113 1005] "
       "/ItalicAngle 0 /Ascent 1005 /Descent -220 /CapHeight 693 /StemV 80 >>",
       content_stream(SYMBOL_TO_UNICODE),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique /Encoding /WinAnsiEncoding >>"])
