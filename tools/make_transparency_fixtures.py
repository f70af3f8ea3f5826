#!/usr/bin/python3
"""Writes the transparency fixtures: soft masks of ExtGStates, transparency groups, shadings at
half opacity, and malformed masks and groups.

    tools/make_transparency_fixtures.py [folder]   (default tests/data/transparency)

Hand-written pages of 400 x 300 points:
- "soft_masks.pdf": page 1 luminosity masks: a gray ramp (an axial shading in a group of
  DeviceGray, /BC [0.5], so the red square reaching past the group's box is half shown there),
  the same ramp through an inverting transfer function (/TR, a type 2 function), and a green
  shape on the default black backdrop masking a blue square (its luminosity 0.59); page 2
  alpha masks: a group of a square at opacity 0.4 and an opaque circle masking a blue square, a
  stroke and text through a halving transfer function (a type 4 function), a mask group that
  holds a group at opacity 0.5; page 3 the mask's reach: set inside "q ... Q" (the square after
  "Q" is whole), ended by "/SMask /None", kept through a nested "q ... Q", and masking a form,
  an image, a shading ("sh") and text.
- "groups.pdf": over vertical stripes, forms with a transparency group: an isolated group of two
  overlapping squares at opacity 0.5 (the overlap is not darker), a non-isolated group at 0.5
  that multiplies with the stripes, an isolated group at full opacity whose content multiplies
  (with nothing beneath it: its own colours), a group painted in Screen blending, a group
  painted under a luminosity soft mask, a knockout group at 0.5 (drawn as a plain group) and a
  group at 0.6 holding a group at 0.5.
- "covers.pdf": lines of text, each under a box painted after it in a transparency group whose
  content sets an opaque state of its own (/ca 1, Normal, no soft mask, as Illustrator's and
  Chromium's groups do): a white box in a group at opacity 0.5, a light yellow one in a group in
  Multiply blending, a white one in a group under a luminosity mask of a ramp (0 to 0.6), one in
  a group at full opacity inside a group at 0.5, and a white box in a group at full opacity,
  which hides its line.
- "malformed.pdf": a page each: a soft mask without /G, with an image as /G, with a dictionary
  as /G, a mask group that sets its own soft mask (a loop), a group and a mask of a huge box, a
  group form that draws itself, 30 groups nested at opacity 0.9, a transfer function that is a
  string and a backdrop of 40 numbers, and a mask group that paints a form whose content sets a
  mask of that form twice (a fan-out, cut by the nesting limit).
- "image_masks.pdf": images carrying their own /SMask (a disc fading out over a colour
  ramp) under a luminosity soft mask whose group is "q Q" (it paints nothing: black
  throughout): the image's mask stands in for the state's, alone, at full opacity, at opacity
  0.5, in Multiply blending over a yellow band and with a colour-key /Mask beside it; an image
  without one under the same mask is hidden.
- "type3_masked.pdf": a Type 3 font whose glyphs (declared with d1) set an ExtGState with a
  luminosity soft mask (a radial shading, or a blurred gray image, in a group) and fill their
  box: soft red glows behind green words, each glyph shown many times.
- "nested_mask.pdf": 18 transparency groups nested at opacity 0.99, the innermost setting a
  soft mask whose group paints black, then red on the left half, and painting nothing: the
  page stays white.
- "type3_glows.pdf": five words, each drawn first in a Type 3 font whose glyph procedures
  (d1, "32 0 0 32 0 -1632 cm", then "/Gn gs 0 0 48 57 re f") fill the glyph's box in red
  through a luminosity mask of a blurred gray image of the letter, flipped into place by its
  group, then in green Helvetica over it: page 1 with the graphics states in the page's
  resources (the font has none), page 2 in the font's.
- "nested_masked_fill.pdf" (612 x 792 points): 18 page-sized transparency groups nested at
  opacity 0.99, the innermost filling the left half red under a soft mask whose group paints
  black: the page stays white.
- "repeated_mask.pdf": one ExtGState's soft mask (a radial shading in a group over the page)
  set 600 times inside "q ... Q", each time around a small square.

Made with the writers that put such pages in files, when they are installed:
- "chromium_effects.pdf" (headless Chromium's print of an HTML page): a card with a box shadow,
  a radial glow fading to nothing, a group at CSS opacity 0.5 over a gradient with text, a box
  in mix-blend-mode multiply, a text shadow, a blue overlay fading to nothing over a line of
  text (a gradient to transparent) and one fading through mask-image.
- "chromium_covers.pdf" (headless Chromium): lines of text under a white box at CSS opacity 0.5,
  under one faded out through mask-image, and under an opaque one, which hides its line.
- "cairo_effects.pdf" (python3-cairo): a red disc through a radial mask fading out over stripes
  (cairo_mask), a group of a square, text and a disc painted with paint_with_alpha(0.5) over a
  gradient, a square in multiply over dark blue, a disc in screen over orange.
- "rsvg_effects.pdf" (rsvg-convert of an SVG): a circle at opacity 0.6 over a stroked ring, a
  blue square through an SVG mask of a white-to-black ramp over text, a glow of a radial
  gradient to transparent over a dark square, a group at opacity 0.5.
- "tikz_opacity.pdf" (pdfLaTeX with TikZ): "\\shade[..., opacity=0.5]" of an axial and a radial
  shading over a fill, and a fill with a path fading.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

PAGE = (400, 300)
TIMEOUT = 120


class Pdf:
    """Objects numbered in the order they are made; reserve() takes a number to fill later."""

    def __init__(self):
        self.objs = []

    def reserve(self):
        self.objs.append(None)
        return len(self.objs)

    def put(self, number, body):
        self.objs[number - 1] = body if isinstance(body, bytes) else body.encode("latin-1")
        return number

    def add(self, body):
        return self.put(self.reserve(), body)

    def stream(self, dictionary, data, number=None):
        if isinstance(data, str):
            data = data.encode("latin-1")
        packed = zlib.compress(data, 9)
        body = ("<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (dictionary, len(packed))
                ).encode("latin-1") + packed + b"\nendstream"
        return self.put(number or self.reserve(), body)

    def form(self, box, content, resources="", group=None, number=None, matrix=None):
        extra = " /Group %s" % group if group else ""
        if matrix:
            extra += " /Matrix [%s]" % " ".join("%g" % v for v in matrix)
        return self.stream("/Type /XObject /Subtype /Form /BBox [%s] /Resources << %s >>%s"
                           % (" ".join("%g" % v for v in box), resources, extra),
                           content, number)

    def write(self, path, pages, size=None):
        """pages: (content, resources) pairs, of `size` (PAGE when not given); catalog and page
        tree come last."""
        size = size or PAGE
        page_numbers = []
        pages_number = self.reserve()
        for content, resources in pages:
            c = self.stream("", content)
            page_numbers.append(self.add(
                "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                "/Resources << %s >> >>" % (pages_number, size[0], size[1], c, resources)))
        self.put(pages_number, "<< /Type /Pages /Kids [%s] /Count %d >>"
                 % (" ".join("%d 0 R" % n for n in page_numbers), len(page_numbers)))
        catalog = self.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_number)
        data = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
        offsets = []
        for i, o in enumerate(self.objs):
            offsets.append(len(data))
            data += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
        xref = len(data)
        data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for off in offsets:
            data += b"%010d 00000 n \n" % off
        data += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objs) + 1, catalog, xref)
        with open(path, "wb") as f:
            f.write(data)


def refs(kind, pairs):
    """A resource subdictionary: /kind << /Name n 0 R ... >>."""
    return "/%s << %s >>" % (kind, " ".join("/%s %d 0 R" % p for p in pairs))


FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"
ISOLATED = "<< /Type /Group /S /Transparency /I true /CS /DeviceRGB >>"
GRAY_GROUP = "<< /Type /Group /S /Transparency /CS /DeviceGray >>"
GRAY_NOT_ISOLATED = "<< /Type /Group /S /Transparency /CS /DeviceGray /I false >>"
PLAIN_GROUP = "<< /Type /Group /S /Transparency >>"


def ramp(pdf, x0, x1, c0="0", c1="1", space="/DeviceGray"):
    """An axial shading from c0 at x0 to c1 at x1."""
    return pdf.add("<< /ShadingType 2 /ColorSpace %s /Coords [%g 0 %g 0] /Function << "
                   "/FunctionType 2 /Domain [0 1] /C0 [%s] /C1 [%s] /N 1 >> /Extend [true true] >>"
                   % (space, x0, x1, c0, c1))


def write_soft_masks(path):
    pdf = Pdf()
    font = pdf.add(FONT)
    # Page 1: luminosity.
    gray_ramp = ramp(pdf, 20, 120)
    ramp_group = pdf.form([20, 170, 120, 270], "/Sh0 sh", refs("Shading", [("Sh0", gray_ramp)]),
                          GRAY_GROUP)
    invert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"
    disc_group = pdf.form([250, 160, 370, 280],
                          "0 1 0 rg 310 220 m 350 220 l 350 260 l 270 260 l 270 180 l h f",
                          "", ISOLATED)
    lum = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R "
                  "/BC [0.5] >> >>" % ramp_group)
    lum_tr = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R "
                     "/BC [0.5] /TR %s >> >>" % (ramp_group, invert))
    lum_rgb = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                      % disc_group)
    page1 = ("q /L1 gs 1 0 0 rg 10 160 120 120 re f Q\n"
             "q 1 0 0 1 0 -150 cm /L2 gs 1 0 0 rg 10 160 120 120 re f Q\n"
             "q /L3 gs 0 0 1 rg 240 150 140 140 re f Q\n"
             "0 g 150 20 m 390 20 l S\n")
    res1 = refs("ExtGState", [("L1", lum), ("L2", lum_tr), ("L3", lum_rgb)])
    # Page 2: alpha.
    alpha_content = pdf.reserve()
    half = pdf.add("<< /ca 0.4 >>")
    pdf.form([20, 160, 180, 280], "q /H gs 20 160 160 60 re f Q 100 240 m 140 240 l 140 280 l "
             "60 280 l 60 200 l h f", refs("ExtGState", [("H", half)]), ISOLATED,
             number=alpha_content)
    halving = pdf.stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0.5 mul }")
    solid_group = pdf.form([200, 150, 390, 290], "200 150 190 140 re f", "", ISOLATED)
    inner = pdf.form([30, 20, 170, 130], "30 20 140 110 re f", refs("ExtGState", [("H5", pdf.add(
        "<< /ca 0.5 >>"))]), ISOLATED)
    nesting = pdf.form([0, 0, 400, 300], "q /H5 gs /Inner Do Q 60 50 m 140 50 l 140 100 l 60 100 "
                       "l h f", refs("ExtGState", [("H5", pdf.add("<< /ca 0.5 >>"))]) + " " +
                       refs("XObject", [("Inner", inner)]), ISOLATED)
    a1 = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G %d 0 R >> >>"
                 % alpha_content)
    a2 = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G %d 0 R /TR %d 0 R >> >>"
                 % (solid_group, halving))
    a3 = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Alpha /G %d 0 R >> >>" % nesting)
    page2 = ("q /A1 gs 0 0 1 rg 10 150 180 140 re f Q\n"
             "q /A2 gs 0.8 0.2 0 RG 14 w 210 170 m 380 270 l S 0 0.5 0 rg BT /F1 30 Tf 210 230 Td "
             "(Halved) Tj ET Q\n"
             "q /A3 gs 0.6 0 0.6 rg 20 10 160 130 re f Q\n")
    res2 = refs("ExtGState", [("A1", a1), ("A2", a2), ("A3", a3)]) + " " + refs("Font",
                                                                                [("F1", font)])
    # Page 3: where a mask reaches.
    small_ramp = ramp(pdf, 0, 400)
    wide_group = pdf.form([0, 0, 400, 300], "/Sh0 sh", refs("Shading", [("Sh0", small_ramp)]),
                          GRAY_GROUP)
    m = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                % wide_group)
    none = pdf.add("<< /Type /ExtGState /SMask /None >>")
    boxed = pdf.form([0, 0, 40, 40], "0.9 0.5 0 rg 0 0 40 40 re f")
    image = pdf.stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8", bytes([200, 0, 0, 0, 160, 0, 0, 0, 200, 200, 200,
                                                     0]))
    sh = pdf.add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 60 0] /Function << "
                 "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")
    page3 = ("q /M gs 0 0 0 rg 10 250 120 40 re f Q 0 0 0 rg 140 250 120 40 re f\n"
             "q /M gs /N gs 0 0 0 rg 270 250 120 40 re f Q\n"
             "q /M gs q 0 0 0.6 rg 10 190 380 40 re f Q 0.6 0 0 rg 10 140 380 40 re f Q\n"
             "q /M gs q 1 0 0 1 20 80 cm /Fm Do Q q 80 0 0 40 90 80 cm /Im Do Q "
             "q 200 80 60 40 re W n 1 0 0 1 200 0 cm /Sh sh Q 0 0 0.5 rg BT /F1 36 Tf 270 85 Td "
             "(Text) Tj ET Q\n"
             "0 0.5 0 rg 10 10 380 50 re f q /M gs 1 1 0 rg 20 20 360 30 re f Q\n")
    res3 = " ".join([refs("ExtGState", [("M", m), ("N", none)]),
                     refs("XObject", [("Fm", boxed), ("Im", image)]),
                     refs("Shading", [("Sh", sh)]), refs("Font", [("F1", font)])])
    # Page 4: groups not isolated, drawn over their backdrop colour (black, then 0.6), not over
    # the red page: a white square at half opacity in each.
    half_square = refs("ExtGState", [("GA", pdf.add("<< /ca 0.5 >>"))])
    over_black = pdf.form([20, 20, 190, 280], "/GA gs 1 g 60 100 100 100 re f", half_square,
                          GRAY_NOT_ISOLATED)
    over_gray = pdf.form([210, 20, 380, 280], "/GA gs 1 g 250 100 100 100 re f", half_square,
                         GRAY_NOT_ISOLATED)
    b0 = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R /BC [0] >> >>"
                 % over_black)
    b6 = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R "
                 "/BC [0.6] >> >>" % over_gray)
    page4 = ("1 0 0 rg 0 0 400 300 re f\n"
             "q /B0 gs 0 0 1 rg 0 0 200 300 re f Q\n"
             "q /B6 gs 0 0 1 rg 200 0 200 300 re f Q\n")
    res4 = refs("ExtGState", [("B0", b0), ("B6", b6)])
    pdf.write(path, [(page1, res1), (page2, res2), (page3, res3), (page4, res4)])


def write_groups(path):
    pdf = Pdf()
    stripes = "".join("%s rg %d 0 20 300 re f\n" % (("0.9 0.8 0.2", "0.2 0.6 0.8")[i % 2], 20 * i)
                      for i in range(20))
    half = pdf.add("<< /ca 0.5 >>")
    multiply = pdf.add("<< /BM /Multiply >>")
    screen = pdf.add("<< /BM /Screen >>")
    two_squares = "1 0 0 rg 20 170 70 70 re f 0 0 1 rg 55 205 70 70 re f"
    g1 = pdf.form([0, 0, 400, 300], two_squares, "", ISOLATED)
    g2 = pdf.form([0, 0, 400, 300], "/Mu gs 1 0 1 rg 150 170 90 100 re f",
                  refs("ExtGState", [("Mu", multiply)]), PLAIN_GROUP)
    g3 = pdf.form([0, 0, 400, 300], "/Mu gs 1 0 1 rg 270 170 90 100 re f",
                  refs("ExtGState", [("Mu", multiply)]), ISOLATED)
    g4 = pdf.form([0, 0, 400, 300], "0.7 0.1 0.1 rg 20 20 90 120 re f", "", ISOLATED)
    gray_ramp = ramp(pdf, 130, 230)
    mask_group = pdf.form([130, 20, 230, 140], "/Sh0 sh",
                          refs("Shading", [("Sh0", gray_ramp)]), GRAY_GROUP)
    lum = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                  % mask_group)
    g5 = pdf.form([0, 0, 400, 300], "0 0.4 0 rg 130 20 100 120 re f 1 1 1 rg 150 60 60 40 re f",
                  "", ISOLATED)
    g6 = pdf.form([0, 0, 400, 300], "0 0 0 rg 250 30 60 60 re f 0.5 0 0.5 rg 270 50 60 60 re f",
                  "", "<< /Type /Group /S /Transparency /I true /K true >>")
    inner = pdf.form([0, 0, 400, 300], "0 0 0.8 rg 330 70 60 60 re f", "", ISOLATED)
    g7 = pdf.form([0, 0, 400, 300], "0.8 0 0 rg 320 20 50 50 re f /Ha gs /In Do",
                  refs("ExtGState", [("Ha", half)]) + " " + refs("XObject", [("In", inner)]),
                  ISOLATED)
    sixty = pdf.add("<< /ca 0.6 >>")
    content = (stripes + "q /Ha gs /G1 Do Q q /Ha gs /G2 Do Q /G3 Do q /Sc gs /G4 Do Q "
               "q /Lm gs /G5 Do Q q /Ha gs /G6 Do Q q /Si gs /G7 Do Q\n")
    res = " ".join([refs("ExtGState", [("Ha", half), ("Sc", screen), ("Lm", lum),
                                       ("Si", sixty)]),
                    refs("XObject", [("G1", g1), ("G2", g2), ("G3", g3), ("G4", g4), ("G5", g5),
                                     ("G6", g6), ("G7", g7)])])
    pdf.write(path, [(content, res)])


def write_covers(path):
    """Lines of text, each under a white or light box painted after it inside a transparency
    group whose content sets an opaque state of its own (/ca 1, Normal, no soft mask), as
    Illustrator's and Chromium's groups do: the group laid on the page at opacity 0.5, in
    Multiply blending, under a luminosity mask of a ramp (0 to 0.6), at 0.5 around a group at
    full opacity, and last a group at full opacity, which hides its line."""
    pdf = Pdf()
    font = pdf.add(FONT)
    opaque = pdf.add("<< /Type /ExtGState /ca 1 /CA 1 /BM /Normal /SMask /None >>")
    half = pdf.add("<< /ca 0.5 >>")
    multiply = pdf.add("<< /BM /Multiply >>")
    mask_ramp = ramp(pdf, 10, 390, "0", "0.6")
    mask_group = pdf.form([0, 0, 400, 300], "/Sh0 sh", refs("Shading", [("Sh0", mask_ramp)]),
                          GRAY_GROUP)
    masked = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                     % mask_group)
    op = refs("ExtGState", [("Op", opaque)])

    def box(y, colour="1 1 1"):
        return pdf.form([0, 0, 400, 300], "/Op gs %s rg 10 %d 380 30 re f" % (colour, y - 10),
                        op, PLAIN_GROUP)
    inner = box(80)
    nested = pdf.form([0, 0, 400, 300], "/Op gs /In Do",
                      op + " " + refs("XObject", [("In", inner)]), PLAIN_GROUP)
    lines = [(260, "Faded under a group at half opacity"),
             (200, "Tinted under a multiplied group"),
             (140, "Shown through a masked group"),
             (80, "Seen under nested groups"),
             (20, "Erased under an opaque group")]
    content = "0 0 0.4 rg BT /F1 16 Tf %s ET\n" % " ".join(
        "1 0 0 1 20 %d Tm (%s) Tj" % line for line in lines)
    content += ("q /Ha gs /C1 Do Q q /Mu gs /C2 Do Q q /Ma gs /C3 Do Q q /Ha gs /C4 Do Q "
                "/C5 Do\n")
    res = " ".join([refs("ExtGState", [("Ha", half), ("Mu", multiply), ("Ma", masked)]),
                    refs("XObject", [("C1", box(260)), ("C2", box(200, "1 1 0.6")),
                                     ("C3", box(140)), ("C4", nested), ("C5", box(20))]),
                    refs("Font", [("F1", font)])])
    pdf.write(path, [(content, res)])


def write_malformed(path):
    pdf = Pdf()
    pages = []
    square = "0 0 1 rg 50 50 300 200 re f\n"

    def masked(gs_dict):
        n = pdf.add(gs_dict)
        pages.append(("q /Bad gs " + square + "Q 1 0 0 rg 10 10 30 30 re f\n",
                      refs("ExtGState", [("Bad", n)])))

    image = pdf.stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8", bytes([128]))
    masked("<< /SMask << /Type /Mask /S /Luminosity >> >>")
    masked("<< /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>" % image)
    masked("<< /SMask << /Type /Mask /S /Alpha /G << /Type /XObject /Subtype /Form /BBox [0 0 9 9] "
           ">> >> >>")
    # A mask group that sets its own mask.
    loop_group = pdf.reserve()
    loop_gs = pdf.add("<< /SMask << /Type /Mask /S /Alpha /G %d 0 R >> >>" % loop_group)
    pdf.form([0, 0, 400, 300], "/Lp gs 0 0 200 300 re f", refs("ExtGState", [("Lp", loop_gs)]),
             ISOLATED, number=loop_group)
    pages.append(("q /Lp gs " + square + "Q\n", refs("ExtGState", [("Lp", loop_gs)])))
    # Huge boxes.
    big = "1" + "0" * 30
    huge_group = pdf.stream("/Type /XObject /Subtype /Form /BBox [-%s -%s %s %s] /Resources << >> "
                            "/Group %s" % (big, big, big, big, ISOLATED),
                            "0 1 0 rg -%s -%s %s %s re f" % (big[:-10], big[:-10], big[:-9],
                                                             big[:-9]))
    huge_mask = pdf.add("<< /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>" % huge_group)
    half = pdf.add("<< /ca 0.5 >>")
    pages.append(("q /Hm gs " + square + "Q q /Ha gs /Hg Do Q\n",
                  refs("ExtGState", [("Hm", huge_mask), ("Ha", half)]) + " " +
                  refs("XObject", [("Hg", huge_group)])))
    # A group form that draws itself.
    self_form = pdf.reserve()
    pdf.form([0, 0, 400, 300], "/Ha gs 0 0 1 rg 50 50 300 200 re f /Me Do",
             refs("ExtGState", [("Ha", half)]) + " /XObject << /Me %d 0 R >>" % self_form,
             ISOLATED, number=self_form)
    pages.append(("q /Ha gs /Me Do Q\n", refs("ExtGState", [("Ha", half)]) + " " +
                  refs("XObject", [("Me", self_form)])))
    # 30 groups nested, each at 0.9.
    nine = pdf.add("<< /ca 0.9 >>")
    inner = pdf.form([0, 0, 400, 300], square, "", ISOLATED)
    for _ in range(30):
        inner = pdf.form([0, 0, 400, 300], "q /Ni gs /In Do Q",
                         refs("ExtGState", [("Ni", nine)]) + " " + refs("XObject", [("In", inner)]),
                         ISOLATED)
    pages.append(("q /Ni gs /In Do Q\n", refs("ExtGState", [("Ni", nine)]) + " " +
                  refs("XObject", [("In", inner)])))
    # A transfer function that is a string, a backdrop of 40 numbers.
    plain = pdf.form([0, 0, 400, 300], "1 g 100 100 200 100 re f", "", GRAY_GROUP)
    masked("<< /SMask << /Type /Mask /S /Luminosity /G %d 0 R /TR (bad) /BC [%s] >> >>"
           % (plain, " ".join(["0.5"] * 40)))
    # A fan-out: the mask group paints a form whose content sets a mask of that form, twice.
    fan_form = pdf.reserve()
    fan_gs = pdf.add("<< /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>" % fan_form)
    pdf.form([0, 0, 400, 300], "q /Fg gs 1 g 0 0 400 300 re f Q q /Fg gs 0.5 g 0 0 200 300 re f Q",
             refs("ExtGState", [("Fg", fan_gs)]), ISOLATED, number=fan_form)
    pages.append(("q /Fg gs " + square + "Q\n", refs("ExtGState", [("Fg", fan_gs)])))
    pdf.write(path, pages)


def gray_blob(size, soft):
    """A size x size gray disc, 255 in its middle fading to 0 at its edge (over its outer
    `soft` fraction of the radius)."""
    data = bytearray()
    r = size / 2.0
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2) ** 0.5 / r
            v = 1.0 if d <= 1 - soft else max(0.0, (1 - d) / soft)
            data.append(int(round(255 * v)))
    return bytes(data)


def write_image_masks(path):
    pdf = Pdf()
    size = 32
    ramp_rgb = bytearray()
    for y in range(size):
        for x in range(size):
            ramp_rgb += bytes([255 - 7 * x, 40 + 6 * y, 60 + 5 * x])
    smask = pdf.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                       "/DeviceGray /BitsPerComponent 8" % (size, size), gray_blob(size, 0.6))
    image = pdf.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8 /SMask %d 0 R" % (size, size, smask), bytes(ramp_rgb))
    # The colour key would cut the image's left columns; its soft mask stands in for it.
    keyed = pdf.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                       "/DeviceRGB /BitsPerComponent 8 /SMask %d 0 R /Mask [150 255 0 255 0 255]"
                       % (size, size, smask), bytes(ramp_rgb))
    bare = pdf.stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8" % (size, size), bytes(ramp_rgb))
    empty_group = pdf.form([0, 0, 400, 300], "q Q", "", GRAY_GROUP)
    lum = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                  % empty_group)
    half = pdf.add("<< /ca 0.5 >>")
    multiply = pdf.add("<< /BM /Multiply >>")
    content = ("0.2 0.3 0.6 rg 0 148 400 4 re f 1 1 0 rg 10 10 180 40 re f\n"
               "q /L gs 160 0 0 120 20 165 cm /Im Do Q\n"
               "q /L gs /Ha gs 160 0 0 120 220 165 cm /Im Do Q\n"
               "q /L gs /Mu gs 160 0 0 120 20 15 cm /Key Do Q\n"
               "q /L gs 160 0 0 120 220 15 cm /Bare Do Q\n")
    res = " ".join([refs("ExtGState", [("L", lum), ("Ha", half), ("Mu", multiply)]),
                    refs("XObject", [("Im", image), ("Key", keyed), ("Bare", bare)])])
    pdf.write(path, [(content, res)])


def write_type3_masked(path):
    pdf = Pdf()
    # Glyph space: 1000 units to the text space unit; each glyph's box is -150 .. 750 across
    # and -150 .. 850 up.
    box = [-150, -150, 750, 850]
    radial = pdf.add("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 350 0 300 350 450] "
                     "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
                     "/Extend [false true] >>")
    radial_group = pdf.form(box, "/Sh sh", refs("Shading", [("Sh", radial)]), GRAY_GROUP)
    blob = pdf.stream("/Type /XObject /Subtype /Image /Width 24 /Height 24 /ColorSpace "
                      "/DeviceGray /BitsPerComponent 8", gray_blob(24, 0.8))
    blob_group = pdf.form(box, "q 900 0 0 1000 -150 -150 cm /B Do Q",
                          refs("XObject", [("B", blob)]), GRAY_GROUP)
    glow_radial = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> "
                          ">>" % radial_group)
    glow_blob = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> "
                        "/ca 0.8 >>" % blob_group)
    fill = "%d %d %d %d re f" % (box[0], box[1], box[2] - box[0], box[3] - box[1])
    proc_a = pdf.stream("", "600 0 %d %d %d %d d1 /Gr gs %s" % (tuple(box) + (fill,)))
    proc_b = pdf.stream("", "600 0 %d %d %d %d d1 /Gb gs %s" % (tuple(box) + (fill,)))
    font = pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [%d %d %d %d] /FontMatrix "
                   "[0.001 0 0 0.001 0 0] /CharProcs << /a %d 0 R /b %d 0 R >> /Encoding << "
                   "/Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                   "/Widths [600 600] /Resources << %s >> >>"
                   % (tuple(box) + (proc_a, proc_b, refs("ExtGState", [("Gr", glow_radial),
                                                                       ("Gb", glow_blob)]))))
    helvetica = pdf.add(FONT)
    lines = ["ababab", "bbaabb", "aabbaa", "bababa"]
    content = "BT 1 0 0 rg /T3 40 Tf"
    for i, line in enumerate(lines):
        content += " 1 0 0 1 30 %d Tm (%s) Tj" % (230 - 60 * i, line)
    content += " ET BT 0 0.5 0 rg /F1 30 Tf"
    words = ["Glowing", "words", "over", "shadows"]
    for i, word in enumerate(words):
        content += " 1 0 0 1 40 %d Tm (%s) Tj" % (240 - 60 * i, word)
    content += " ET\n"
    res = refs("Font", [("T3", font), ("F1", helvetica)])
    pdf.write(path, [(content, res)])


def write_nested_mask(path):
    pdf = Pdf()
    mask_group = pdf.form([0, 0, 400, 300], "0 g 0 0 400 300 re f 1 0 0 rg 0 0 200 300 re f", "",
                          ISOLATED)
    mask = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                   % mask_group)
    nearly = pdf.add("<< /ca 0.99 >>")
    inner = pdf.form([0, 0, 400, 300], "/M gs", refs("ExtGState", [("M", mask)]), ISOLATED)
    for _ in range(17):
        inner = pdf.form([0, 0, 400, 300], "q /Nn gs /In Do Q",
                         refs("ExtGState", [("Nn", nearly)]) + " " +
                         refs("XObject", [("In", inner)]), ISOLATED)
    pdf.write(path, [("q /Nn gs /In Do Q\n", refs("ExtGState", [("Nn", nearly)]) + " " +
                      refs("XObject", [("In", inner)]))])


def glow_image(letter, width, height):
    """A width x height gray image of the letter, white on black, blurred: its glow."""
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
    im = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(im)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                              height * 2 // 3)
    x0, y0, x1, y1 = draw.textbbox((0, 0), letter, font=font)
    draw.text(((width - (x1 - x0)) / 2 - x0, (height - (y1 - y0)) / 2 - y0), letter, fill=255,
              font=font)
    return im.filter(ImageFilter.GaussianBlur(4)).tobytes()


GLOW_WORDS = ["Glowing", "green", "words", "over", "red"]


def write_type3_glows(path):
    """Five words, each drawn twice: first in a Type 3 font whose glyph procedure (declared
    with d1, in a glyph space of 2048 units to the em, y downward) scales its space with
    "32 0 0 32 0 -1632 cm", sets a graphics state whose luminosity soft mask is a group
    drawing a blurred gray image of the letter (flipped into place: "48 0 0 -57 0 57 cm"), and
    fills the glyph's box "0 0 48 57 re f" in red; then in green Helvetica over it. On page 1
    the font has no resources of its own: its procedures name the page's graphics states; on
    page 2 they are the font's."""
    from reportlab.pdfbase.pdfmetrics import stringWidth
    pdf = Pdf()
    letters = sorted(set("".join(GLOW_WORDS)))
    procs, states = [], []
    for i, letter in enumerate(letters):
        image = pdf.stream("/Type /XObject /Subtype /Image /Width 48 /Height 57 /ColorSpace "
                           "/DeviceGray /BitsPerComponent 8", glow_image(letter, 48, 57))
        group = pdf.form([0, 0, 48, 57], "q 48 0 0 -57 0 57 cm /Im Do Q",
                         refs("XObject", [("Im", image)]), GRAY_GROUP)
        states.append(("G%d" % i, pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S "
                                          "/Luminosity /G %d 0 R >> >>" % group)))
    widths = [int(stringWidth(letter, "Helvetica", 2048)) for letter in letters]
    for i, width in enumerate(widths):
        procs.append(pdf.stream("", "%d 0 0 -1632 1536 192 d1 32 0 0 32 0 -1632 cm /G%d gs "
                                    "0 0 48 57 re f" % (width, i)))
    codes = {letter: 65 + i for i, letter in enumerate(letters)}
    font_entries = ("/Type /Font /Subtype /Type3 /FontBBox [0 -1632 1536 192] /FontMatrix "
                    "[0.00048828125 0 0 -0.00048828125 0 0] /CharProcs << %s >> /Encoding << "
                    "/Type /Encoding /Differences [65 %s] >> /FirstChar 65 /LastChar %d "
                    "/Widths [%s]"
                    % (" ".join("/g%d %d 0 R" % (i, n) for i, n in enumerate(procs)),
                       " ".join("/g%d" % i for i in range(len(letters))), 64 + len(letters),
                       " ".join(str(w) for w in widths)))
    inheriting = pdf.add("<< %s >>" % font_entries)
    own = pdf.add("<< %s /Resources << %s >> >>" % (font_entries, refs("ExtGState", states)))
    helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                        "/WinAnsiEncoding >>")
    content = ""
    for i, word in enumerate(GLOW_WORDS):
        x, y = 30 + (i % 2) * 180, 250 - 50 * i
        glyphs = "".join(chr(codes[c]) for c in word)
        content += "BT 1 0 0 rg /T3 30 Tf 1 0 0 1 %g %g Tm (%s) Tj ET\n" % (x - 3, y, glyphs)
        content += "BT 0 0.6 0 rg /F1 30 Tf 1 0 0 1 %g %g Tm (%s) Tj ET\n" % (x, y, word)
    pdf.write(path, [(content, " ".join([refs("Font", [("T3", inheriting), ("F1", helvetica)]),
                                         refs("ExtGState", states)])),
                     (content, refs("Font", [("T3", own), ("F1", helvetica)]))])


def write_nested_masked_fill(path):
    """A letter page: 18 page-sized isolated groups nested at opacity 0.99, the innermost filling
    the left half red under a soft mask whose group paints black."""
    pdf = Pdf()
    mask_group = pdf.form([0, 0, 612, 792], "0 g 0 0 612 792 re f", "", GRAY_GROUP)
    mask = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                   % mask_group)
    nearly = pdf.add("<< /ca 0.99 >>")
    inner = pdf.form([0, 0, 612, 792], "q /M gs 1 0 0 rg 0 0 306 792 re f Q",
                     refs("ExtGState", [("M", mask)]), ISOLATED)
    for _ in range(17):
        inner = pdf.form([0, 0, 612, 792], "q /Nn gs /In Do Q",
                         refs("ExtGState", [("Nn", nearly)]) + " " +
                         refs("XObject", [("In", inner)]), ISOLATED)
    pdf.write(path, [("q /Nn gs /In Do Q\n", refs("ExtGState", [("Nn", nearly)]) + " " +
                      refs("XObject", [("In", inner)]))], (612, 792))


def write_repeated_mask(path):
    pdf = Pdf()
    radial = pdf.add("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [200 150 0 200 150 220] "
                     "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.1] /N 1 >> "
                     "/Extend [true true] >>")
    group = pdf.form([0, 0, 400, 300], "/Sh sh", refs("Shading", [("Sh", radial)]), GRAY_GROUP)
    mask = pdf.add("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                   % group)
    content = ""
    for i in range(600):
        x, y = 10 + (i % 30) * 12.8, 10 + (i // 30) * 14
        content += "q /S gs %.2f 0.3 0.7 rg %.1f %.1f 11 12 re f Q\n" % ((i % 7) / 7.0, x, y)
    pdf.write(path, [(content, refs("ExtGState", [("S", mask)]))])


CHROMIUM_PAGE = """<!DOCTYPE html><html><head><style>@page { size: 600px 800px; margin: 0 }
html, body { margin: 0; font-family: "DejaVu Sans"; background: white }
div { position: absolute }
.card { left: 40px; top: 40px; width: 220px; height: 120px; background: #fff; padding: 10px;
  box-shadow: 0 8px 24px rgba(0,0,0,0.45); border-radius: 8px }
.glow { left: 60px; top: 230px; width: 160px; height: 160px; border-radius: 80px;
  background: radial-gradient(circle, rgba(255,0,0,1) 0%, rgba(255,0,0,0) 70%) }
.grad { left: 320px; top: 230px; width: 240px; height: 160px;
  background: linear-gradient(to right, #1030a0, #30c0e0) }
.op { left: 340px; top: 260px; width: 200px; height: 100px; opacity: 0.5; background: yellow;
  font-size: 24px }
.blendbg { left: 40px; top: 450px; width: 240px; height: 160px; background: #102080 }
.blend { left: 80px; top: 480px; width: 160px; height: 100px; background: #ff00ff;
  mix-blend-mode: multiply }
.tshadow { left: 320px; top: 460px; font-size: 40px; font-weight: bold; color: #204020;
  text-shadow: 3px 3px 6px rgba(0,200,0,0.8) }
.fade1 { left: 40px; top: 650px; width: 240px; height: 110px; font-size: 22px }
.fade1 .over { left: 0; top: 0; width: 240px; height: 110px;
  background: linear-gradient(to right, rgba(20,60,220,1), rgba(20,60,220,0)) }
.fade2 { left: 320px; top: 40px; width: 240px; height: 120px; font-size: 22px }
.fade2 .over { left: 0; top: 0; width: 240px; height: 120px; background: rgb(20,60,220);
  -webkit-mask-image: linear-gradient(to right, black, transparent);
  mask-image: linear-gradient(to right, black, transparent) }
p { margin: 10px }
</style></head><body>
<div class="card">Card with a shadow</div>
<div class="glow"></div>
<div class="grad"></div><div class="op">Half opaque</div>
<div class="blendbg"></div><div class="blend"></div>
<div class="tshadow">Shadow</div>
<div class="fade1"><p>Under a gradient overlay</p><div class="over"></div></div>
<div class="fade2"><p>Under a masked overlay</p><div class="over"></div></div>
</body></html>
"""


CHROMIUM_COVERS = """<!DOCTYPE html><html><head><style>@page { size: 600px 300px; margin: 0 }
html, body { margin: 0; font-family: "DejaVu Sans"; background: white }
div { position: absolute; width: 520px; height: 50px; left: 30px }
p { position: absolute; margin: 0; font-size: 22px; left: 40px }
.half { top: 20px; background: white; opacity: 0.5 }
.masked { top: 110px; background: white;
  -webkit-mask-image: linear-gradient(to right, black, transparent);
  mask-image: linear-gradient(to right, black, transparent) }
.opaque { top: 200px; background: white }
</style></head><body>
<p style="top: 32px">Faded beneath halfway whitewash</p><div class="half"></div>
<p style="top: 122px">Revealed beneath masked veil</p><div class="masked"></div>
<p style="top: 212px">Erased beneath solid panel</p><div class="opaque"></div>
</body></html>
"""


def print_page(markup, path, program):
    with tempfile.TemporaryDirectory(prefix="transparency-") as scratch:
        page = os.path.join(scratch, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(markup)
        subprocess.run([program, "--headless", "--no-sandbox", "--disable-gpu",
                        "--no-pdf-header-footer", "--user-data-dir=" + os.path.join(scratch, "u"),
                        "--print-to-pdf=" + path, "file://" + page],
                       check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def write_chromium_covers(path, program):
    print_page(CHROMIUM_COVERS, path, program)


def write_chromium(path, program):
    print_page(CHROMIUM_PAGE, path, program)


def write_cairo(path):
    import math
    import cairo
    surface = cairo.PDFSurface(path, *PAGE)
    ctx = cairo.Context(surface)
    for x in range(0, 200, 20):
        ctx.set_source_rgb(0.1, 0.3, 0.7)
        ctx.rectangle(x, 0, 10, 150)
        ctx.fill()
    ctx.set_source_rgb(0.9, 0.1, 0.1)
    fading = cairo.RadialGradient(100, 75, 0, 100, 75, 70)
    fading.add_color_stop_rgba(0, 0, 0, 0, 1)
    fading.add_color_stop_rgba(1, 0, 0, 0, 0)
    ctx.mask(fading)
    linear = cairo.LinearGradient(220, 0, 380, 0)
    linear.add_color_stop_rgb(0, 0.1, 0.2, 0.6)
    linear.add_color_stop_rgb(1, 0.2, 0.8, 0.9)
    ctx.set_source(linear)
    ctx.rectangle(210, 10, 180, 130)
    ctx.fill()
    ctx.push_group()
    ctx.set_source_rgb(1, 1, 0)
    ctx.rectangle(230, 30, 140, 60)
    ctx.fill()
    ctx.set_source_rgb(0, 0, 0)
    ctx.select_font_face("DejaVu Sans")
    ctx.set_font_size(20)
    ctx.move_to(240, 70)
    ctx.show_text("Half")
    ctx.new_path()
    ctx.set_source_rgb(0.8, 0, 0.8)
    ctx.arc(330, 90, 30, 0, 2 * math.pi)
    ctx.fill()
    ctx.pop_group_to_source()
    ctx.paint_with_alpha(0.5)
    ctx.set_source_rgb(0.05, 0.1, 0.5)
    ctx.rectangle(10, 170, 180, 110)
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_MULTIPLY)
    ctx.set_source_rgb(1, 0, 1)
    ctx.rectangle(40, 190, 120, 70)
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_OVER)
    ctx.set_source_rgb(0.9, 0.5, 0.1)
    ctx.rectangle(210, 170, 180, 110)
    ctx.fill()
    ctx.set_operator(cairo.OPERATOR_SCREEN)
    ctx.set_source_rgb(0.2, 0.3, 0.9)
    ctx.arc(300, 225, 45, 0, 2 * math.pi)
    ctx.fill()
    surface.finish()


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">
<defs>
<linearGradient id="fade" x1="0" x2="1" y1="0" y2="0"><stop offset="0" stop-color="white"/>
<stop offset="1" stop-color="black"/></linearGradient>
<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="400" height="300">
<rect x="210" y="20" width="170" height="110" fill="url(#fade)"/></mask>
<radialGradient id="glow"><stop offset="0" stop-color="#ff2000" stop-opacity="1"/>
<stop offset="1" stop-color="#ff2000" stop-opacity="0"/></radialGradient>
</defs>
<rect width="400" height="300" fill="white"/>
<circle cx="100" cy="80" r="50" fill="none" stroke="#203080" stroke-width="10"/>
<circle cx="120" cy="90" r="45" fill="#40c040" opacity="0.6"/>
<text x="215" y="80" font-family="DejaVu Sans" font-size="26" fill="black">Masked text</text>
<rect x="210" y="20" width="170" height="110" fill="#1040e0" mask="url(#m)"/>
<rect x="20" y="170" width="160" height="110" fill="#202020"/>
<circle cx="100" cy="225" r="70" fill="url(#glow)"/>
<g opacity="0.5"><rect x="220" y="170" width="150" height="100" fill="#e04010"/>
<rect x="260" y="190" width="120" height="90" fill="#1050c0"/></g>
</svg>
"""


def write_rsvg(path, program):
    with tempfile.TemporaryDirectory(prefix="transparency-") as scratch:
        svg = os.path.join(scratch, "effects.svg")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(SVG)
        subprocess.run([program, "-f", "pdf", "-o", path, svg], check=True, timeout=TIMEOUT)


TIKZ = r"""\documentclass{article}
\usepackage[paperwidth=400pt,paperheight=300pt,margin=0pt]{geometry}
\usepackage{tikz}
\usetikzlibrary{fadings}
\pagestyle{empty}
\begin{document}\noindent
\begin{tikzpicture}[x=1pt,y=1pt]
\useasboundingbox (0,0) rectangle (400,300);
\fill[yellow!60] (10,160) rectangle (190,290);
\shade[left color=blue, right color=red, opacity=0.5] (20,170) rectangle (180,280);
\fill[black!70] (210,160) rectangle (390,290);
\shade[inner color=white, outer color=blue, opacity=0.5] (300,225) circle (55);
\fill[green!50!black, path fading=east] (20,20) rectangle (180,130);
\node at (100,75) {\Large Faded fill};
\fill[blue!20] (210,10) rectangle (390,140);
\shade[top color=orange, bottom color=purple, opacity=0.4] (230,30) rectangle (370,120);
\end{tikzpicture}
\end{document}
"""


def write_tikz(path, program):
    with tempfile.TemporaryDirectory(prefix="transparency-") as scratch:
        source = os.path.join(scratch, "tikz_opacity.tex")
        with open(source, "w", encoding="utf-8") as f:
            f.write(TIKZ)
        subprocess.run([program, "-interaction=batchmode", "-output-directory", scratch, source],
                       check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(scratch, "tikz_opacity.pdf"), path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data",
                                                                 "transparency")
    os.makedirs(folder, exist_ok=True)
    write_soft_masks(os.path.join(folder, "soft_masks.pdf"))
    write_groups(os.path.join(folder, "groups.pdf"))
    write_malformed(os.path.join(folder, "malformed.pdf"))
    write_covers(os.path.join(folder, "covers.pdf"))
    write_image_masks(os.path.join(folder, "image_masks.pdf"))
    write_type3_masked(os.path.join(folder, "type3_masked.pdf"))
    write_nested_mask(os.path.join(folder, "nested_mask.pdf"))
    write_nested_masked_fill(os.path.join(folder, "nested_masked_fill.pdf"))
    write_type3_glows(os.path.join(folder, "type3_glows.pdf"))
    write_repeated_mask(os.path.join(folder, "repeated_mask.pdf"))
    try:
        write_cairo(os.path.join(folder, "cairo_effects.pdf"))
    except ImportError:
        print("python3-cairo is not installed: cairo_effects.pdf not made")
    for name, programs, writer in (
            ("chromium_effects.pdf", ("chromium", "chromium-browser"), write_chromium),
            ("chromium_covers.pdf", ("chromium", "chromium-browser"), write_chromium_covers),
            ("rsvg_effects.pdf", ("rsvg-convert",), write_rsvg),
            ("tikz_opacity.pdf", ("pdflatex",), write_tikz)):
        program = next((shutil.which(p) for p in programs if shutil.which(p)), None)
        if program:
            writer(os.path.join(folder, name), program)
        else:
            print("%s is not installed: %s not made" % (programs[0], name))


if __name__ == "__main__":
    main()
