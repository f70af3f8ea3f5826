#!/usr/bin/env python3
"""Writes the hand-made one-page PDFs of the picture tests (run in this folder)."""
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
