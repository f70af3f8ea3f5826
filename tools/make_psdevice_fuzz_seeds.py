#!/usr/bin/env python3
"""Writes the seed document of the psdevice fuzz target into fuzz/corpus/psdevice/.

A landscape page turned by /Rotate with Separation, DeviceN (calculator tint transform),
Indexed and Lab colours, a dashed path, an image XObject, clipping text and a TJ array; and a
page with an empty box, a soft-masked image, text filled with a tiling and a shading pattern,
an uncoloured pattern whose cell sets colours and shows an image, a caching Type 3 glyph, a
Type 1 program whose Length1 stops short of "eexec" and a calculator function applying mod and
idiv to reals. The other seeds are copies of textdevice seeds (fonts of a form, Type 3,
rotations, spacing).
"""
import os

from make_document_fixtures import write_classic

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fuzz", "corpus", "psdevice")


def stream(dict_text, data):
    return b"<< " + dict_text + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    content = (b"q /S cs 0.5 scn /N CS 0.2 0.7 SCN /L cs 50 10 -10 scn 0 0 100 100 re f "
               b"10 10 m 50 50 l 90 10 l h B /I cs 1 scn [0 3] 0 d 5 w 1 j 0 0 m 100 0 l S Q "
               b"BT /F1 12 Tf 7 Tr 72 500 Td (Clip) Tj ET BT 0 Tr /F1 10 Tf [(A) -250 (B)] TJ ET")
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Rotate 90 /Resources << "
           b"/ColorSpace << /S [/Separation /Sp#29ot /DeviceCMYK 6 0 R] "
           b"/N [/DeviceN [/A /B] /DeviceRGB 7 0 R] /I [/Indexed /DeviceRGB 1 <ff000000ff00>] "
           b"/L [/Lab << /WhitePoint [0.95 1 1.09] >>] >> /XObject << /Im 8 0 R >> "
           b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
           b"/Contents 4 0 R >>",
        4: stream(b"", content),
        6: b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0.1 0.9 0 0.2] /N 1 >>",
        7: stream(b"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                  b"{ 2 copy add 2 div 3 1 roll mul exch dup 0.5 gt { 1 exch sub } if }"),
        8: stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 8", bytes(range(0, 256, 16))),
    }
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "colours_functions_image.pdf"), "wb") as f:
        f.write(write_classic(objs))
    with open(os.path.join(OUT, "masks_patterns_fonts.pdf"), "wb") as f:
        f.write(write_classic(masks_patterns_fonts()))


def masks_patterns_fonts():
    content = (b"q 40 0 0 10 0 0 cm /Im Do Q /Pattern cs /P scn BT /F1 24 Tf 2 Tr 10 10 Td (Hi) Tj "
               b"ET /Sh scn BT /F1 24 Tf 4 Tr 10 50 Td (Ho) Tj ET /PC cs 0 0 1 /U scn "
               b"0 0 50 50 re f BT /T 12 Tf 0 Tr 10 90 Td (ab) Tj /F2 12 Tf (ab) Tj ET "
               b"/C cs 0.5 scn 60 60 10 10 re f")
    clear = b"%!PS-AdobeFont-1.0: Foo\n/FontName /Foo def\ncurrentfile eexec\r\n"
    binary = bytes([0x80, 0x01, 0xff, 0x10, 0x20, 0x0a, 0x0d, 0x41])
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Resources << "
           b"/XObject << /Im 5 0 R >> /ColorSpace << /PC [/Pattern /DeviceRGB] "
           b"/C [/Separation /S /DeviceRGB 14 0 R] >> "
           b"/Pattern << /P 7 0 R /U 8 0 R /Sh << /PatternType 2 /Shading << /ShadingType 2 "
           b"/ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
           b"/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> "
           b"/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T 9 0 R "
           b"/F2 11 0 R >> >> /Contents 4 0 R >>",
        4: stream(b"", content),
        5: stream(b"/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /SMask 6 0 R", bytes([0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255])),
        6: stream(b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 8", bytes([0, 200])),
        7: stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                  b"/Resources << >>", b"1 0 0 rg 0 0 2 2 re f"),
        8: stream(b"/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                  b"/Resources << /XObject << /Im 5 0 R >> >>",
                  b"1 0 0 rg 0 0 2 2 re f q 4 0 0 4 0 0 cm /Im Do Q"),
        9: b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 "
           b"0 0] /CharProcs << /a 10 0 R /b 13 0 R >> /Encoding << /Differences [97 /a /b] >> "
           b"/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>",
        10: stream(b"", b"1000 0 0 0 750 750 d1 0 0 750 750 re f"),
        11: b"<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FontDescriptor 12 0 R >>",
        12: b"<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [0 0 1000 1000] "
            b"/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 "
            b"/FontFile 15 0 R >>",
        13: stream(b"", b"1000 0 0 0 750 750 d1 0 0 m 5 5 l S"),
        14: stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                   b"{ dup 10 mul 3 mod 0.25 mul exch dup 10.0 mul 4 idiv 0.125 mul exch 2.0 mul }"),
        15: stream(b"/Length1 %d /Length2 %d /Length3 0" % (len(clear) - 4, len(binary)),
                   clear + binary),
    }


if __name__ == "__main__":
    main()
