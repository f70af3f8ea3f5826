#!/usr/bin/env python3
"""Writes the hand-made one-page PDFs of the picture tests (run in this folder)."""
import json
import math

K = 0.5523


def circle(cx, cy, r, clockwise=False):
    s = -1 if clockwise else 1
    k = K * r
    pts = [(cx + r, cy), (cx, cy + s * r), (cx - r, cy), (cx, cy - s * r)]
    out = ["%g %g m" % pts[0]]
    for i in range(4):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % 4]
        # tangents: rotate the radius vector by 90 degrees in the direction of travel
        t0 = (-(y0 - cy) * s / r * k, (x0 - cx) * s / r * k)
        t1 = (-(y1 - cy) * s / r * k, (x1 - cx) * s / r * k)
        out.append("%g %g %g %g %g %g c" % (x0 + t0[0], y0 + t0[1], x1 - t1[0], y1 - t1[1], x1, y1))
    out.append("h")
    return "\n".join(out)


def star(cx, cy, r):
    pts = []
    for i in range(5):
        a = math.pi / 2 + i * 4 * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return "\n".join(["%.2f %.2f %s" % (x, y, "m" if i == 0 else "l") for i, (x, y) in enumerate(pts)] + ["h"])


def write(name, content, resources="<< >>", extra=()):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources %s >>" % resources,
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(content) + 1, content + "\n"),
    ] + list(extra)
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


# A star and a ring (two circles in one direction) filled by the even-odd rule: both centres
# stay empty.
write("even_odd_filled_as_nonzero.pdf",
      "0 0 0.8 rg\n%s\nf*\n1 0.5 0 rg\n%s\n%s\nf*" % (star(150, 600, 90), circle(420, 600, 90), circle(420, 600, 45)))

# Curved paths filled and stroked: the outline must show in the picture.
write("fill_and_stroke_loses_outline.pdf",
      "1 1 0.6 rg 0 0 1 RG 6 w\n%s\nB\n0.6 1 0.6 rg 0.8 0 0 RG 4 w\n%s\nb*" % (circle(180, 500, 80), circle(430, 500, 80)))

# A radial shading from red at the centre to blue at the rim.
write("radial_shading_one_colour.pdf", "/Sh1 sh",
      "<< /Shading << /Sh1 5 0 R >> >>",
      ["<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 450 0 300 450 150] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"])

# Half-transparent fill and stroke over the white page.
write("constant_alpha_ignored.pdf",
      "/GS1 gs\n1 0 0 rg\n%s\nf\n0 0 1 RG 8 w\n200 250 m 300 400 400 100 500 250 c S" % circle(200, 550, 100),
      "<< /ExtGState << /GS1 5 0 R >> >>",
      ["<< /Type /ExtGState /ca 0.5 /CA 0.5 >>"])


def hex_stream(entries, data):
    text = data.hex() + ">"
    return "<< %s /Filter /ASCIIHexDecode /Length %d >>\nstream\n%s\nendstream" % (entries, len(text), text)


def mask_rows(rows):
    """1-bit rows of a stencil ("1" and "0" characters), each padded to whole bytes."""
    out = b""
    for row in rows:
        bits = row + "0" * (-len(row) % 8)
        out += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return out


# Two images with an explicit mask (a /Mask image mask): a colour image masked by an L of its
# own size (default Decode), and a grey one masked by a 4 x 4 triangle with Decode [1 0]. MuPDF's
# rendering shows which samples paint. The mask edges fall on whole pixels at 100 dpi (the
# graphics pass) and at 4 pixels per point (the test's rendering).
colour = bytes(v for y in range(16) for x in range(16) for v in (x * 16 + 8, y * 16 + 8, 160))
grey = bytes(x * 10 for y in range(16) for x in range(16))
ell = mask_rows(["1" * 16 if y < 3 else "1" * 6 + "0" * 10 for y in range(16)])
triangle = mask_rows(["1000", "1100", "1110", "1111"])
write("explicit_mask_lost.pdf",
      "q 216 0 0 216 72 486 cm /Im1 Do Q\nq 216 0 0 216 324 486 cm /Im2 Do Q",
      "<< /XObject << /Im1 5 0 R /Im2 7 0 R >> >>",
      [hex_stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Mask 6 0 R", colour),
       hex_stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true "
                  "/BitsPerComponent 1", ell),
       hex_stream("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Mask 8 0 R", grey),
       hex_stream("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true "
                  "/BitsPerComponent 1 /Decode [1 0]", triangle)])
# Its truth in the form of the generated corpus's sidecars, for the reader tests.
with open("explicit_mask_lost.json", "w") as sidecar:
    json.dump({"file": "explicit_mask_lost.pdf", "kind": "images",
               "description": "Two images with explicit masks, one of another size.",
               "password": None, "expected_error": None,
               "pages": [{"number": 1, "width": 612.0, "height": 792.0, "lines": [],
                          "line_details": [], "tables": [], "links": [],
                          "images": [{"bbox": [72.0, 90.0, 288.0, 306.0], "mask": "explicit"},
                                     {"bbox": [324.0, 90.0, 540.0, 306.0], "mask": "explicit"}]}]},
              sidecar, indent=1)
    sidecar.write("\n")


def binary_stream(entries, data):
    return hex_stream(entries, data)


# A radial shading, extended far beyond its circles, painted with "sh" inside a square clip:
# only the square shows it.
write("clipped_shading_spreads.pdf",
      "q 100 450 150 150 re W n /Sh1 sh Q",
      "<< /Shading << /Sh1 5 0 R >> >>",
      ["<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [175 525 0 175 525 400] "
       "/Extend [true true] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.7 0] /C1 [0.8 1 0.8] /N 1 >> >>"])

# A tiling pattern of magenta rings and strokes across filling a square turned by 30 degrees:
# its cells show only inside the square.
cell = "1 0 1 rg\n%s\n%s\nf*\n1 0 1 RG 1.5 w 0 22 m 24 22 l S" % (circle(12, 12, 8), circle(12, 12, 4))
write("tiling_pattern_spills.pdf",
      "q 1 0 0 1 300 350 cm 0.866 0.5 -0.5 0.866 0 0 cm /Pattern cs /P1 scn 0 0 160 160 re f Q",
      "<< /Pattern << /P1 5 0 R >> >>",
      ["<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 24 24] /XStep 24 /YStep 24 "
       "/Resources << >> /Length %d >>\nstream\n%s\nendstream" % (len(cell) + 1, cell + "\n")])


def mesh_bytes(values):
    """Packs (bits, value) pairs of a mesh stream, most significant bit first."""
    out, acc, n = bytearray(), 0, 0
    for bits, v in values:
        acc = (acc << bits) | v
        n += bits
        while n >= 8:
            n -= 8
            out.append((acc >> n) & 0xFF)
    if n:
        out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def point(x, y):
    return [(16, int(x / 612 * 65535)), (16, int(y / 792 * 65535))]


def rgb(r, g, b):
    return [(8, int(r * 255)), (8, int(g * 255)), (8, int(b * 255))]


MESH = "/BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]"

# A function-based shading (red across, green up), a triangle of three colours, a Coons patch and
# a tensor patch with curved sides.
triangle_data = mesh_bytes(sum(([(8, 0)] + point(x, y) + rgb(*c) for x, y, c in
                                [(330, 450, (1, 0, 0)), (540, 450, (0, 0, 1)), (435, 620, (1, 1, 0))]), []))


def patch(x0, y0, s, interior):
    """A patch over the square (x0, y0, s) with bowed sides, corner colours red, green, blue and
    yellow; a tensor patch (interior) also gives its four inner points."""
    k = s / 3.0
    bow = s / 8.0
    boundary = [(0, 0), (k, -bow), (2 * k, -bow), (s, 0), (s + bow, k), (s + bow, 2 * k), (s, s),
                (2 * k, s + bow), (k, s + bow), (0, s), (-bow, 2 * k), (-bow, k)]
    inner = [(k, k), (k, 2 * k), (2 * k, 2 * k), (2 * k, k)] if interior else []
    values = [(8, 0)]
    for x, y in boundary + inner:
        values += point(x0 + x, y0 + y)
    for c in [(1, 0, 0), (0, 0.8, 0), (0, 0, 1), (1, 0.9, 0)]:
        values += rgb(*c)
    return mesh_bytes(values)


ps = "{ 0.5 }"
write("function_and_patch_shadings_missing.pdf",
      "/Sh1 sh /Sh2 sh /Sh3 sh /Sh4 sh",
      "<< /Shading << /Sh1 5 0 R /Sh2 6 0 R /Sh3 7 0 R /Sh4 8 0 R >> >>",
      ["<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [180 0 0 180 80 440] "
       "/Function 9 0 R >>",
       binary_stream("/ShadingType 4 /ColorSpace /DeviceRGB " + MESH, triangle_data),
       binary_stream("/ShadingType 6 /ColorSpace /DeviceRGB " + MESH, patch(100, 150, 160, False)),
       binary_stream("/ShadingType 7 /ColorSpace /DeviceRGB " + MESH, patch(350, 150, 160, True)),
       "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length %d >>\nstream\n%s\n"
       "endstream" % (len(ps) + 1, ps)])

# A function-based shading whose calculator function gives a 4 x 4 checkerboard of black and
# white: "floor" keeps reals real, so "mod" is handed reals with whole values.
checker = "{ 4 mul floor exch 4 mul floor add 2 mod }"
write("calculator_checkerboard.pdf",
      "/Sh1 sh",
      "<< /Shading << /Sh1 5 0 R >> >>",
      ["<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [160 0 0 160 226 316] "
       "/Function 6 0 R >>",
       "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length %d >>\nstream\n%s\n"
       "endstream" % (len(checker) + 1, checker)])

# Text drawn only as a clip ("7 Tr") in an embedded font, then filled blue over its box: the
# letters show blue. Then a clip of spaces alone, which have no outlines, and a red fill of the
# page under it: nothing shows. Needs reportlab.
try:
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas as rl_canvas
except ImportError:
    pdfmetrics = None
if pdfmetrics:
    pdfmetrics.registerFont(TTFont("DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    c = rl_canvas.Canvas("text_clip_ignored.pdf", pagesize=(612, 792), invariant=1, pageCompression=1)

    def clip_then_fill(x, y, size, text, rgb, box):
        c.saveState()
        t = c.beginText(x, y)
        t.setFont("DejaVuSans", size)
        t.setTextRenderMode(7)
        t.textOut(text)
        c.drawText(t)
        c.setFillColorRGB(*rgb)
        c.rect(*box, stroke=0, fill=1)
        c.restoreState()

    clip_then_fill(80, 500, 110, "waves", (0, 0, 0.9), (70, 470, 420, 130))
    clip_then_fill(80, 200, 40, "   ", (1, 0, 0), (0, 0, 612, 792))
    c.showPage()
    c.save()

# Shadings painted piece by piece while the last path was a rectangle ("re f" before them), as
# real files do: each piece is a path of its own and must keep all its sides.
#
# Rainbow bands over the whole page made of a free-form triangle mesh, filling the page as a
# shading pattern. Each band is two triangles, the second sharing an edge with the first (flag 1).
RAINBOW = [(1, 0, 0), (1, 0.5, 0), (1, 1, 0), (0, 0.8, 0), (0, 0.6, 1), (0.3, 0, 0.8),
           (0.8, 0, 0.8), (1, 0, 0)]


def rainbow_bands():
    values = []
    step = 792.0 / (len(RAINBOW) - 1)
    for band in range(len(RAINBOW) - 1):
        top, bottom = 792 - band * step, 792 - (band + 1) * step
        for x0 in range(0, 612, 306):
            x1 = x0 + 306
            values += [(8, 0)] + point(x0, top) + rgb(*RAINBOW[band])
            values += [(8, 0)] + point(x1, top) + rgb(*RAINBOW[band])
            values += [(8, 0)] + point(x0, bottom) + rgb(*RAINBOW[band + 1])
            values += [(8, 1)] + point(x1, bottom) + rgb(*RAINBOW[band + 1])
    return mesh_bytes(values)


write("mesh_rainbow_seams.pdf", "/Pattern cs /P1 scn 0 0 612 792 re f",
      "<< /Pattern << /P1 5 0 R >> >>",
      ["<< /PatternType 2 /Shading 6 0 R >>",
       binary_stream("/ShadingType 4 /ColorSpace /DeviceRGB " + MESH, rainbow_bands())])


# A square of a lattice-form mesh (three rows of three vertices, blue at the lower left to orange
# at the upper right) under a grey bar, and above it a function-based shading of one colour
# turned by a quarter turn; both painted with "sh" after the bar's "re f".
def lattice_square(x0, y0, side, n):
    values = []
    for row in range(n):
        for col in range(n):
            u, v = col / (n - 1.0), row / (n - 1.0)
            values += point(x0 + u * side, y0 + v * side) + rgb(u, 0.4 + 0.4 * v, 1 - u)
    return mesh_bytes(values)


flat = "{ pop pop 0.9 0.3 0.5 }"
write("mesh_lattice_seams.pdf", "0.5 g 156 200 300 6 re f /Sh1 sh /Sh2 sh",
      "<< /Shading << /Sh1 5 0 R /Sh2 6 0 R >> >>",
      [binary_stream("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 3 "
                     "/BitsPerCoordinate 16 /BitsPerComponent 8 "
                     "/Decode [0 612 0 792 0 1 0 1 0 1]", lattice_square(156, 246, 300, 3)),
       "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
       "/Matrix [0 160 -160 0 386 580] /Function 7 0 R >>",
       "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length %d >>\nstream\n%s\n"
       "endstream" % (len(flat) + 1, flat)])
