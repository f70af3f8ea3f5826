#!/usr/bin/env python3
"""What a presentation shows where, as Calligra read it: the slides of an ODF presentation (the
.odp calligraconverter writes from a .pptx) painted in document order as opaque boxes.

    deck_layers.py DECK.odp [PAGE:X:Y ...]

Prints, in points from the top-left corner of a slide:
    size W H                  the slide size
    image PAGE X Y W H        every picture frame, in drawing order (pages from 1)
    top PAGE X Y WHAT         for each query point, the topmost opaque thing there:
                              "image X Y W H", "cell #rrggbb" (a table cell with a background)
                              or "none"

Pictures and table cells with a background colour are opaque; lines, text boxes and cells
without a background are not.
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
    "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
}
UNITS = {"pt": 1.0, "cm": 72 / 2.54, "mm": 72 / 25.4, "in": 72.0, "px": 0.75}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def points(length):
    if not length:
        return 0.0
    for unit, factor in UNITS.items():
        if length.endswith(unit):
            return float(length[:-len(unit)]) * factor
    return float(length)


def styles_of(root):
    """Style name -> (family, {property name: value}) of the automatic styles."""
    out = {}
    for style in root.iter(q("style", "style")):
        props = {}
        for child in style:
            props.update({k.split("}")[1]: v for k, v in child.attrib.items()})
        out[style.get(q("style", "name"))] = props
    return out


def frame_box(frame):
    return (points(frame.get(q("svg", "x"))), points(frame.get(q("svg", "y"))),
            points(frame.get(q("svg", "width"))), points(frame.get(q("svg", "height"))))


def table_cells(frame, tbl, styles):
    """(box, colour) of every cell that has a background."""
    x0, y0, _, _ = frame_box(frame)
    widths = []
    for column in tbl.iter(q("table", "table-column")):
        width = points(styles.get(column.get(q("table", "style-name")), {}).get("column-width"))
        widths += [width] * int(column.get(q("table", "number-columns-repeated"), "1"))
    out = []
    y = y0
    for row in tbl.iter(q("table", "table-row")):
        height = points(styles.get(row.get(q("table", "style-name")), {}).get("min-row-height")
                        or styles.get(row.get(q("table", "style-name")), {}).get("row-height"))
        x, column = x0, 0
        for cell in row:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            span = int(cell.get(q("table", "number-columns-spanned"), "1"))
            width = sum(widths[column:column + span])
            rows = int(cell.get(q("table", "number-rows-spanned"), "1"))
            colour = styles.get(cell.get(q("table", "style-name")), {}).get("background-color")
            if cell.tag == q("table", "table-cell") and colour and colour != "transparent":
                out.append(((x, y, width, height * rows), colour))
            x += width
            column += span
        y += height
    return out


def layers(content):
    """Per page, the opaque things in drawing order: ("image", box) or ("cell", box, colour)."""
    root = ET.fromstring(content)
    styles = styles_of(root)
    pages = []
    for page in root.iter(q("draw", "page")):
        things = []
        for frame in page:
            if frame.tag != q("draw", "frame"):
                continue
            if frame.find(q("draw", "image")) is not None:
                things.append(("image", frame_box(frame)))
            tbl = frame.find(q("table", "table"))
            if tbl is not None:
                things += [("cell", box, colour) for box, colour in table_cells(frame, tbl, styles)]
        pages.append(things)
    return pages


def inside(box, x, y):
    bx, by, bw, bh = box
    return bx <= x <= bx + bw and by <= y <= by + bh


def main():
    deck = zipfile.ZipFile(sys.argv[1])
    style_root = ET.fromstring(deck.read("styles.xml"))
    for layout in style_root.iter(q("style", "page-layout-properties")):
        print("size %.2f %.2f" % (points(layout.get(q("fo", "page-width"))),
                                  points(layout.get(q("fo", "page-height")))))
        break
    pages = layers(deck.read("content.xml"))
    for number, things in enumerate(pages, 1):
        for thing in things:
            if thing[0] == "image":
                print("image %d %.2f %.2f %.2f %.2f" % ((number,) + thing[1]))
    for query in sys.argv[2:]:
        number, x, y = query.split(":")
        number, x, y = int(number), float(x), float(y)
        top = "none"
        for thing in pages[number - 1] if 0 < number <= len(pages) else []:
            if inside(thing[1], x, y):
                top = ("image %.2f %.2f %.2f %.2f" % thing[1]) if thing[0] == "image" else "cell " + thing[2]
        print("top %d %g %g %s" % (number, x, y, top))


if __name__ == "__main__":
    main()
