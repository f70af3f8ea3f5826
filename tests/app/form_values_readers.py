#!/usr/bin/python3
"""Form values filled without appearance streams, through every target, read back by the real
readers and set against MuPDF's page images.

    form_values_readers.py --quendra PROGRAM [--keep DIR]

The documents are tests/data/forms: hire_stale.pdf and hire_noap.pdf (pdf-lib,
tools/make_form_fixtures.js: NeedAppearances over the empty form's appearances, and widgets
without /AP) and need_appearances.pdf (tools/make_form_fixtures.py). Each value must be read in
plain text, the site (Chromium), the deck (Calligra), Word (AbiWord and Pandoc) and Excel by
page (Gnumeric): the six values of the hire form (the option list's selected "Van (3.5 t)",
the notes as two lines), and those of need_appearances.pdf (a combo box's shown text
"Cardiff" for its export value "CDF", a password as "****", the value that replaces a stale
"999.99", a UTF-16 value in both widgets of its field). Values never shown (the stale one, the
hidden field's, the password) are in no target. The field that cannot be drawn (Japanese in
Helvetica) is reported on the result line. The page images hold ink in every filled field,
and hire_noap.pdf's image, whose fields MuPDF draws too, is close to MuPDF's.

own_appearances.pdf (NeedAppearances over widgets with appearances of their own): the grey box
of a read-only field without a value and the blue frame of one with an empty value stay, and
the value drawn again from its field stands where its own appearance (MuPDF's image) draws it.
standard_font_names.pdf (appearances that select "/Helvetica", "/Times-Roman" and "/Arial"
without a font resource): their values are in the page image, the text and Word, each name
reported once.
Exit status 0 when every check passes, 1 with the failures on standard output.
"""
import os
import sys

import direction_readers as direction
import drawn_bars_readers as bars
import hidden_text_readers as hidden
import page_images_vs_mutool as images

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "forms")

HIRE = ["Tomasz Wierzbicki", "-42.00 / 12.5%", "14/03/2025", "Cardiff", "Van (3.5 t)",
        "Collect the keys at reception.", "Return with a full tank."]
CLAIM = ["Zürich Insurance AG", "1,250.00", "Cardiff", "12 Harbour Road", "Penarth",
         "CF64 1AA", "Ana Núñez", "****", "See attached"]
NEVER = {"need_appearances": ["999.99", "Secret", "4711", "CDF"], "hire_stale": [],
         "hire_noap": [], "standard_font_names": []}
STANDARD = ["Kowalska", "Leeds", "Dr", "Acme Ltd"]
# The filled fields' boxes (x, y, width, height in PDF points).
BOXES = {
    "hire": [(170, 715, 250, 22), (170, 675, 150, 22), (170, 635, 120, 22), (170, 595, 150, 22),
             (170, 520, 150, 58), (170, 420, 300, 70)],
    "need_appearances": [(170, 735, 250, 22), (170, 695, 150, 22), (170, 655, 150, 22),
                         (170, 575, 250, 62), (170, 535, 150, 22), (330, 535, 150, 22),
                         (170, 495, 150, 22), (170, 375, 250, 22)],
    "standard_font_names": [(120, 250, 200, 20), (120, 210, 200, 20), (120, 170, 200, 20),
                            (120, 130, 200, 20)],
}
# own_appearances.pdf: the read-only field's grey box, the empty field's frame, the field whose
# value is drawn again over its own appearance.
OWN_BOX, OWN_FRAME, OWN_VALUE = (120, 240, 200, 20), (120, 200, 200, 20), (120, 160, 200, 20)
PAGE_H = 842
DPI = 100
# hire_noap.pdf against MuPDF at 100 dpi: MuPDF leaves the option list empty and its fields
# unaligned (Q), which the page shows right-aligned and centred.
NOAP_FLOOR_DB = 24.0
UNDRAWABLE = "Form field 'city_jp' cannot be drawn"


class Reader(direction.Reader):
    pages = (1,)
    directions = False
    figures = []

    def __init__(self, stem, lines):
        super().__init__(stem)
        self.form = direction.plain
        self.lines = lines
        self.never = NEVER[stem]

    def check_lines(self, label, text, skip=(), tabs=True):
        super().check_lines(label, text, skip, tabs)
        found = self.form(text)
        shown = [v for v in self.never if v in found.split()]
        bars.check(not shown, "%s %s: values never shown are written: %s"
                   % (self.producer, label, shown))


def pixels(image, box, inset, page_h=PAGE_H):
    """The pixels of a box (x, y, width, height in points) less `inset` points a side."""
    x, y, w, h = box
    scale = DPI / 72.0
    return list(image.crop((int((x + inset) * scale), int((page_h - y - h + inset) * scale),
                            int((x + w - inset) * scale), int((page_h - y - inset) * scale))
                           ).getdata())


def ink_rows(image, box, page_h):
    """The first and last pixel rows of dark ink within a box."""
    x, y, w, h = box
    scale = DPI / 72.0
    top = int((page_h - y - h) * scale)
    crop = image.crop((int(x * scale), top, int((x + w) * scale), int((page_h - y) * scale)))
    rows = [r for r in range(crop.size[1])
            if any(min(crop.getpixel((c, r))) < 128 for c in range(crop.size[0]))]
    return (rows[0] + top, rows[-1] + top) if rows else None


def ink_reader(stem, boxes, floor=None, page_h=PAGE_H):
    pdf = os.path.join(DATA, stem + ".pdf")

    def read(folder, scratch):
        shown = bars.page_images(folder)
        if not bars.check(shown, "%s: no page image" % stem):
            return
        image = shown[0]
        empty = []
        for box in boxes:
            # Dark pixels inside the box, away from its border.
            if sum(1 for px in pixels(image, box, 3, page_h) if min(px) < 128) < 20:
                empty.append(box[:2])
        bars.check(not empty, "%s page image: no value drawn in the fields at %s" % (stem, empty))
        if floor is not None:
            theirs = bars.mutool_page(pdf, 1, DPI, scratch)
            if theirs is not None:
                value = images.psnr(image, theirs)
                print("%-18s page 1  %3d dpi  %6.2f dB" % (stem, DPI, value))
                bars.check(value >= floor, "%s: %.2f dB against mutool, under %.0f"
                           % (stem, value, floor))
    return read


def own_appearances_reader(folder, scratch):
    """own_appearances.pdf's page image against what its widgets' own appearances draw."""
    shown = bars.page_images(folder)
    if not bars.check(shown, "own_appearances: no page image"):
        return
    image, page_h = shown[0], 300
    grey = pixels(image, OWN_BOX, 2, page_h)
    bars.check(all(abs(min(px) - 217) <= 8 and abs(max(px) - 217) <= 8 for px in grey),
               "own_appearances: the read-only field's grey box is not drawn")
    # The frame's top and bottom edges, 1 point wide.
    x, y, w, h = OWN_FRAME
    edges = pixels(image, (x + 3, y + h - 1, w - 6, 1), 0, page_h) + pixels(
        image, (x + 3, y, w - 6, 1), 0, page_h)
    blue = sum(1 for r, g, b in edges if b > 150 and r < 120 and g < 120)
    bars.check(blue >= len(edges) * 0.9,
               "own_appearances: the empty field's blue frame is not drawn (%d of %d pixels)"
               % (blue, len(edges)))
    theirs = bars.mutool_page(os.path.join(DATA, "own_appearances.pdf"), 1, DPI, scratch)
    if theirs is not None:
        ours, own = ink_rows(image, OWN_VALUE, page_h), ink_rows(theirs, OWN_VALUE, page_h)
        bars.check(ours and own and abs(ours[0] - own[0]) <= 1 and abs(ours[1] - own[1]) <= 1,
                   "own_appearances: the value's ink rows %s, its own appearance's %s"
                   % (ours, own))


def check_report(quendra, work):
    pdf = os.path.join(DATA, "need_appearances.pdf")
    status, text = bars.run([quendra, "--verbose", "--to", "text", "--output-dir",
                             os.path.join(work, "report"), pdf],
                            env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data")))
    bars.check(status == 0 and "converted with 1 problem" in text and UNDRAWABLE in text,
               "need_appearances: the undrawable field is not reported once: %s" % text[-500:])
    pdf = os.path.join(DATA, "standard_font_names.pdf")
    status, text = bars.run([quendra, "--verbose", "--to", "text", "--output-dir",
                             os.path.join(work, "report"), pdf],
                            env=dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data")))
    reports = [text.count("Font tag '%s' is not in the resources: the standard font %s is used"
                          % names) for names in (("Helvetica", "Helvetica"),
                                                 ("Times-Roman", "Times-Roman"),
                                                 ("Arial", "Helvetica"))]
    bars.check(status == 0 and reports == [1, 1, 1],
               "standard_font_names: the standard fonts are not reported once each: %s"
               % text[-800:])


def main():
    args, work = bars.arguments(__doc__, "form-values-")
    conversions = []
    for stem, lines, boxes in (("hire_stale", HIRE, BOXES["hire"]),
                               ("hire_noap", HIRE, BOXES["hire"]),
                               ("need_appearances", CLAIM, BOXES["need_appearances"])):
        reader = Reader(stem, lines)
        pdf = os.path.join(DATA, stem + ".pdf")
        conversions += [(pdf, "text", stem + ".txt", reader.check_text),
                        (pdf, "word", stem + ".doc", reader.check_word),
                        (pdf, "ppt", stem + ".pptx", reader.check_deck),
                        (pdf, "html", stem + "_html", reader.check_site),
                        (pdf, "excel --excel-mode page", stem + ".xlsx", reader.check_workbook),
                        (pdf, "image --image-type png --dpi %d" % DPI, stem + "_image",
                         ink_reader(stem, boxes, NOAP_FLOOR_DB if stem == "hire_noap" else None))]
    reader = Reader("standard_font_names", STANDARD)
    pdf = os.path.join(DATA, "standard_font_names.pdf")
    conversions += [(pdf, "text", "standard_font_names.txt", reader.check_text),
                    (pdf, "word", "standard_font_names.doc", reader.check_word),
                    (pdf, "image --image-type png --dpi %d" % DPI, "standard_font_names_image",
                     ink_reader("standard_font_names", BOXES["standard_font_names"], None, 300)),
                    (os.path.join(DATA, "own_appearances.pdf"),
                     "image --image-type png --dpi %d" % DPI, "own_appearances_image",
                     own_appearances_reader)]
    check_report(args.quendra, work)
    return hidden.read_conversions(args, work, conversions)


if __name__ == "__main__":
    sys.exit(main())
