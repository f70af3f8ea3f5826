#!/usr/bin/python3
"""Writes the out-of-memory fixtures of tests/data/memory/.

    /usr/bin/python3 tools/make_memory_fixtures.py [folder]   (default tests/data/memory)

- path500k.pdf: a valid US Letter page holding one stroked path of 500,000 line segments (a
  zigzag between two heights, stepping across the page), the kind of page a plotter driver or
  a chart of a long measurement writes. Its capture and pictures need far more than 200 MB, so
  under a limit of 90, 120 or 200 MB of address space its conversion runs out of memory.
- mixed.pdf: two small pages made by Cairo and Pango (python3-gi-cairo) that reach most of the
  converter: text in embedded subset fonts (Latin and Arabic), a ruled 2 x 2 table, a stroked
  curve, a linear and a radial gradient, a PNG-like and a JPEG image, and a link. The unit tests
  make one allocation after another fail while it converts.
- twopages.pdf: two pages of a few words in Helvetica, cheap through every target: the file
  after a failed one in a list, which must convert.
"""
import os
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_document_fixtures import write_classic  # noqa: E402

ROOT = os.path.join(HERE, "..")

SEGMENTS = 500000


def stream(data, entries=b""):
    packed = zlib.compress(data, 9)
    return (b"<< %s/Filter /FlateDecode /Length %d >>\nstream\n" % (entries, len(packed)) +
            packed + b"\nendstream")


def long_path_pdf():
    parts = [b"1 w 0 0 0.6 RG 1 j 10 100 m\n"]
    for i in range(SEGMENTS):
        x = 10 + (i % 590)
        y = 700 if i % 2 == 0 else 100
        parts.append(b"%d %d l\n" % (x, y))
    parts.append(b"S\n")
    return write_classic({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: stream(b"".join(parts)),
    })


def two_pages_pdf():
    def content(text):
        return stream(b"BT /F1 14 Tf 72 700 Td (%s) Tj ET" % text)
    return write_classic({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
           b" /Resources << /Font << /F1 7 0 R >> >> >>",
        4: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
           b" /Resources << /Font << /F1 7 0 R >> >> >>",
        5: content(b"The file after the one that ran out of memory"),
        6: content(b"Its second page converts too"),
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    })


def jpeg_bytes(tmp):
    """A 24 x 16 colour JPEG made by cjpeg from a small gradient."""
    width, height = 24, 16
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((x * 10, y * 15, 200 - x * 5))
    ppm = os.path.join(tmp, "g.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
    return subprocess.run(["cjpeg", "-quality", "85", ppm], check=True,
                          capture_output=True).stdout


def mixed_pdf(path):
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    gi.require_foreign("cairo")
    import cairo
    from gi.repository import Pango, PangoCairo

    def text(cr, x, y, words, font):
        layout = PangoCairo.create_layout(cr)
        layout.set_font_description(Pango.FontDescription.from_string(font))
        layout.set_text(words, -1)
        cr.move_to(x, y)
        PangoCairo.show_layout(cr, layout)

    with tempfile.TemporaryDirectory() as tmp:
        jpeg = jpeg_bytes(tmp)
        surface = cairo.PDFSurface(path, 420, 300)
        surface.set_metadata(cairo.PDFMetadata.CREATOR, "tools/make_memory_fixtures.py")
        # A fixed date: the file is the same at every run.
        surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2024-01-01T00:00:00Z")
        cr = cairo.Context(surface)
        # Page 1: text, a table, a curve, a gradient, two images and a link.
        cr.set_source_rgb(0, 0, 0)
        text(cr, 20, 14, "Memory check: every allocation may fail", "Noto Sans 13")
        text(cr, 300, 40, "\u0630\u0627\u0643\u0631\u0629", "Noto Naskh Arabic 14")
        cr.set_line_width(0.75)
        for row in range(2):
            for col in range(2):
                x, y = 20 + col * 90, 60 + row * 26
                cr.rectangle(x, y, 90, 26)
                cr.stroke()
                text(cr, x + 6, y + 5, ("North", "South", "East", "West")[row * 2 + col],
                     "Noto Sans 10")
        cr.move_to(230, 80)
        cr.curve_to(260, 20, 330, 150, 390, 70)
        cr.set_line_width(2)
        cr.set_source_rgb(0.8, 0.1, 0.1)
        cr.stroke()
        gradient = cairo.LinearGradient(20, 0, 200, 0)
        gradient.add_color_stop_rgb(0, 0.1, 0.3, 0.9)
        gradient.add_color_stop_rgb(1, 0.9, 0.8, 0.1)
        cr.rectangle(20, 130, 180, 40)
        cr.set_source(gradient)
        cr.fill()
        image = cairo.ImageSurface(cairo.FORMAT_RGB24, 32, 32)
        icr = cairo.Context(image)
        for i in range(8):
            icr.set_source_rgb(i / 8, 0.5, 1 - i / 8)
            icr.rectangle(i * 4, 0, 4, 32)
            icr.fill()
        cr.set_source_surface(image, 230, 130)
        cr.paint()
        photo = cairo.ImageSurface(cairo.FORMAT_RGB24, 24, 16)
        photo.set_mime_data(cairo.MIME_TYPE_JPEG, jpeg)
        cr.save()
        cr.translate(290, 130)
        cr.scale(3, 3)
        cr.set_source_surface(photo, 0, 0)
        cr.paint()
        cr.restore()
        cr.set_source_rgb(0, 0, 0.8)
        cr.tag_begin(cairo.TAG_LINK, "uri='https://example.org/memory'")
        text(cr, 20, 200, "A link to the memory notes", "Noto Sans 11")
        cr.tag_end(cairo.TAG_LINK)
        cr.show_page()
        # Page 2: a radial gradient behind two lines of text.
        radial = cairo.RadialGradient(210, 150, 10, 210, 150, 140)
        radial.add_color_stop_rgb(0, 1, 1, 1)
        radial.add_color_stop_rgb(1, 0.2, 0.6, 0.3)
        cr.rectangle(40, 40, 340, 220)
        cr.set_source(radial)
        cr.fill()
        cr.set_source_rgb(0, 0, 0)
        text(cr, 60, 120, "The second page", "Noto Sans 16")
        text(cr, 60, 150, "after a radial gradient", "Noto Sans 12")
        cr.show_page()
        surface.finish()


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "tests", "data", "memory")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "path500k.pdf"), "wb") as f:
        f.write(long_path_pdf())
    with open(os.path.join(out, "twopages.pdf"), "wb") as f:
        f.write(two_pages_pdf())
    mixed_pdf(os.path.join(out, "mixed.pdf"))
    for name in ("path500k.pdf", "twopages.pdf", "mixed.pdf"):
        print(name, os.path.getsize(os.path.join(out, name)))


if __name__ == "__main__":
    main(sys.argv)
