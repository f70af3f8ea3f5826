#!/usr/bin/env python3
"""Makes the hand-written forms of tests/data/forms/: need_appearances.pdf, own_appearances.pdf
and standard_font_names.pdf (see their functions).

need_appearances.pdf: a form written the way scripts that fill forms by hand write them: the
AcroForm's NeedAppearances true, the values in /V, most widgets without /AP, the fonts in the
AcroForm's /DR.

Fields (page 1, labels drawn in the page's content):
  client      text, no DA of its own (the AcroForm's "/Helv 0 Tf 0 g": size chosen to fit),
              PDFDocEncoding value with a u-umlaut: "Zürich Insurance AG"
  amount      text, right-aligned (Q 2), blue, with a stale appearance showing "999.99":
              NeedAppearances makes viewers draw "1,250.00" instead
  city        combo box whose /Opt pairs export values with shown texts: V (CDF) -> "Cardiff"
  address     multi-line text, lines parted by CR LF and by CR, grey background, blue border
  contact     one field (parent) with two widgets (kids without /T), UTF-16BE value
              "Ana Núñez"; both widgets show it
  pin         password field: drawn as "****"
  city_jp     text in Japanese in a Helvetica font: it cannot be drawn (reported)
  hidden      hidden widget (F 2) with a value: never drawn
  agree       check box with its own appearances (on): keeps them
  remark      text whose DA names a font /DR does not hold ("/TiRo"): drawn in Times-Roman
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "forms")


def stream(data, entries=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), entries) + data + b"\nendstream"


def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


def write_classic(objs):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(out)


LABELS = [
    (740, b"Client"), (700, b"Amount"), (660, b"City"), (620, b"Address"),
    (540, b"Contact"), (500, b"PIN"), (460, b"City (Japanese)"), (420, b"Agree"),
    (380, b"Remark"),
]


def need_appearances():
    o = {}
    widgets = []
    o[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"
    o[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    content = b"BT /F1 18 Tf 50 790 Td (Claim form) Tj ET\n"
    for y, text in LABELS:
        content += b"BT /F1 11 Tf 50 %d Td (%s) Tj ET\n" % (y + 6, text)
    o[4] = stream(content)
    o[6] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    o[7] = b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"

    def widget(num, rect, entries):
        o[num] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [%s] %s >>"
                  % (b" ".join(b"%d" % v for v in rect), entries))
        widgets.append(num)

    widget(10, (170, 735, 420, 757), b"/FT /Tx /T (client) /V (Z\xfcrich Insurance AG)")
    o[11] = stream(b"/Tx BMC q BT /Helv 12 Tf 0 g 2 6 Td (999.99) Tj ET Q EMC",
                   b"/Type /XObject /Subtype /Form /BBox [0 0 150 22]"
                   b" /Resources << /Font << /Helv 6 0 R >> >> ")
    widget(12, (170, 695, 320, 717),
           b"/FT /Tx /T (amount) /Q 2 /DA (/Helv 11 Tf 0 0 1 rg) /V (1,250.00) /AP << /N 11 0 R >>")
    widget(13, (170, 655, 320, 677),
           b"/FT /Ch /Ff 131072 /T (city) /DA (/Helv 11 Tf 0 g)"
           b" /Opt [[(SWA) (Swansea)] [(CDF) (Cardiff)]] /V (CDF)")
    widget(14, (170, 575, 420, 637),
           b"/FT /Tx /Ff 4096 /T (address) /DA (/Helv 10 Tf 0 g)"
           b" /V (12 Harbour Road\r\nPenarth\rCF64 1AA) /MK << /BG [0.9] /BC [0 0 1] >>")
    o[15] = b"<< /FT /Tx /T (contact) /DA (/Helv 11 Tf 0 g) /V %s /Kids [16 0 R 17 0 R] >>" % (
        utf16("Ana Núñez"))
    widget(16, (170, 535, 320, 557), b"/Parent 15 0 R")
    widget(17, (330, 535, 480, 557), b"/Parent 15 0 R")
    widget(18, (170, 495, 320, 517), b"/FT /Tx /Ff 8192 /T (pin) /DA (/Helv 11 Tf 0 g) /V (4711)")
    widget(19, (170, 455, 320, 477), b"/FT /Tx /T (city_jp) /DA (/Helv 11 Tf 0 g) /V %s" % (
        utf16("東京")))
    o[20] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 2 /Rect [330 455 480 477]"
             b" /FT /Tx /T (hidden) /DA (/Helv 11 Tf 0 g) /V (Secret) >>")
    widgets.append(20)
    o[21] = stream(b"q 0 g BT /ZaDb 12 Tf 3 3 Td (4) Tj ET Q",
                   b"/Type /XObject /Subtype /Form /BBox [0 0 16 16]"
                   b" /Resources << /Font << /ZaDb 7 0 R >> >> ")
    o[22] = stream(b"", b"/Type /XObject /Subtype /Form /BBox [0 0 16 16] ")
    widget(23, (170, 418, 186, 434),
           b"/FT /Btn /T (agree) /V /Yes /AS /Yes /AP << /N << /Yes 21 0 R /Off 22 0 R >> >>")
    widget(24, (170, 375, 420, 397), b"/FT /Tx /T (remark) /DA (/TiRo 11 Tf 0 g) /V (See attached)")

    fields = [10, 12, 13, 14, 15, 18, 19, 20, 23, 24]
    o[5] = (b"<< /Fields [%s] /NeedAppearances true /DA (/Helv 0 Tf 0 g)"
            b" /DR << /Font << /Helv 6 0 R /ZaDb 7 0 R >> >> >>"
            % b" ".join(b"%d 0 R" % n for n in fields))
    o[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
            b" /Resources << /Font << /F1 6 0 R >> >> /Annots [%s] >>"
            % b" ".join(b"%d 0 R" % n for n in widgets))
    return o


def page_with_fields(o, labels, widgets, acroform_entries, fields=None):
    """Objects 1 to 6 of a 400 x 300 page: labels at 20, the widgets' fields in the AcroForm."""
    o[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>"
    o[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    o[4] = stream(b"".join(b"BT /F1 10 Tf 20 %d Td (%s) Tj ET\n" % (y + 6, text)
                           for y, text in labels))
    o[6] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    o[5] = b"<< /Fields [%s] %s >>" % (
        b" ".join(b"%d 0 R" % n for n in (fields or widgets)), acroform_entries)
    o[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R"
            b" /Resources << /Font << /F1 6 0 R >> >> /Annots [%s] >>"
            % b" ".join(b"%d 0 R" % n for n in widgets))


def form_xobject(content, width, height, resources=b""):
    return stream(content, b"/Type /XObject /Subtype /Form /BBox [0 0 %d %d] %s"
                  % (width, height, resources))


def own_appearances():
    """own_appearances.pdf: NeedAppearances over widgets whose own appearances must stay or be
    matched. Each widget is 200 x 20 at x 120, Helvetica 12 black ("/Helv" in the AcroForm's DR).
      reference  read-only, no value; its appearance fills the box light grey: kept
      note       empty value (), its appearance strokes a blue frame: kept
      name       value "Jane Doe", its appearance drawn as a form producer draws it (its text
                 vertically centred on the box); viewers redraw it from the value at the same
                 height
      tiny       value "Small print", size 0 in a 14-point box: the size chosen to fit
    """
    o = {}
    helv = b"/Resources << /Font << /Helv 6 0 R >> >> "
    o[10] = form_xobject(b"0.85 g 0 0 200 20 re f", 200, 20)
    o[11] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [120 240 320 260]"
             b" /FT /Tx /Ff 1 /T (reference) /DA (/Helv 12 Tf 0 g) /AP << /N 10 0 R >> >>")
    o[12] = form_xobject(b"0 0 1 RG 1 w 0.5 0.5 199 19 re S", 200, 20)
    o[13] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [120 200 320 220]"
             b" /FT /Tx /T (note) /V () /DA (/Helv 12 Tf 0 g) /AP << /N 12 0 R >> >>")
    o[14] = form_xobject(b"/Tx BMC q 1 1 198 18 re W n BT /Helv 12 Tf 0 g 2 5.69 Td (Jane Doe) Tj"
                         b" ET Q EMC", 200, 20, helv)
    o[15] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [120 160 320 180]"
             b" /FT /Tx /T (name) /V (Jane Doe) /DA (/Helv 12 Tf 0 g) /AP << /N 14 0 R >> >>")
    o[16] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [120 120 320 134]"
             b" /FT /Tx /T (tiny) /V (Small print) /DA (/Helv 0 Tf 0 g) >>")
    page_with_fields(o, [(240, b"Reference"), (200, b"Note"), (160, b"Name"), (120, b"Tiny")],
                     [11, 13, 15, 16],
                     b"/NeedAppearances true /DR << /Font << /Helv 6 0 R >> >>")
    return o


def standard_font_names():
    """standard_font_names.pdf: text fields whose own appearances select a font by a standard
    name their resources do not hold, as some form producers write them (no NeedAppearances).
      surname, city  "/Helvetica" without resources: "Kowalska", "Leeds"
      title          "/Times-Roman" in resources without a font dictionary: "Dr"
      company        "/Arial" (a name that stands for Helvetica): "Acme Ltd"
      code           "/Zz", no standard font: not drawn, "No font in show"
    """
    o = {}
    fields = [(b"surname", b"Helvetica", b"Kowalska", b""),
              (b"city", b"Helvetica", b"Leeds", b""),
              (b"title", b"Times-Roman", b"Dr", b"/Resources << /ProcSet [/PDF /Text] >> "),
              (b"company", b"Arial", b"Acme Ltd", b""),
              (b"code", b"Zz", b"XK-42", b"")]
    widgets, labels = [], []
    for i, (name, font, value, resources) in enumerate(fields):
        y = 250 - 40 * i
        ap, widget = 10 + 2 * i, 11 + 2 * i
        o[ap] = form_xobject(b"/Tx BMC q BT /%s 12 Tf 0 g 2 5 Td (%s) Tj ET Q EMC" % (font, value),
                             200, 20, resources)
        o[widget] = (b"<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /Rect [120 %d 320 %d]"
                     b" /FT /Tx /T (%s) /V (%s) /DA (/%s 12 Tf 0 g) /AP << /N %d 0 R >> >>"
                     % (y, y + 20, name, value, font, ap))
        widgets.append(widget)
        labels.append((y, name.capitalize()))
    page_with_fields(o, labels, widgets, b"")
    return o


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in (("need_appearances", need_appearances), ("own_appearances", own_appearances),
                       ("standard_font_names", standard_font_names)):
        with open(os.path.join(OUT, name + ".pdf"), "wb") as f:
            f.write(write_classic(make()))


if __name__ == "__main__":
    main()
