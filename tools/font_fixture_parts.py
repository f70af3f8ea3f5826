"""Parts of the PDF fixtures written by hand with an embedded font program: its subset, Flate
streams, ToUnicode maps of two-byte codes and UTF-16 strings. Shared by the fixture scripts.

Needs python3-fonttools.
"""
import io
import zlib


def embedded_subset(path, gids):
    """The font program cut down to `gids`, which keep their numbers; its widths per 1000."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    font = TTFont(path, recalcTimestamp=False)
    order = font.getGlyphOrder()
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    options.layout_features = []
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=[order[g] for g in sorted(gids)])
    subsetter.subset(font)
    scale = 1000 / font["head"].unitsPerEm
    widths = {g: round(font["hmtx"][order[g]][0] * scale) for g in gids}
    out = io.BytesIO()
    font.save(out)
    return out.getvalue(), widths


def packed(data, entries=b""):
    """A stream object of `data`, compressed with Flate; `entries` go before its Length."""
    body = zlib.compress(data)
    return b"<< %s/Length %d /Filter /FlateDecode >>\nstream\n" % (entries, len(body)) + body + \
        b"\nendstream"


def to_unicode_cmap(values):
    """A ToUnicode CMap of two-byte codes: code -> text."""
    entries = "".join("<%04X> <%s>\n" % (code, values[code].encode("utf-16-be").hex().upper())
                      for code in sorted(values))
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "%d beginbfchar\n%sendbfchar\nendcmap CMapName currentdict /CMap defineresource pop"
            " end end\n" % (len(values), entries)).encode()


def utf16(text):
    """A PDF hexadecimal string of the text in UTF-16 with its byte-order mark."""
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"
