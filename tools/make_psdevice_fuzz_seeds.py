#!/usr/bin/env python3
"""Writes the seed document of the psdevice fuzz target into fuzz/corpus/psdevice/.

A landscape page turned by /Rotate with Separation, DeviceN (calculator tint transform),
Indexed and Lab colours, a dashed path, an image XObject, clipping text and a TJ array. The
other seeds are copies of textdevice seeds (fonts of a form, Type 3, rotations, spacing).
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


if __name__ == "__main__":
    main()
