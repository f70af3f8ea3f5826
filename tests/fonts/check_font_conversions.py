#!/usr/bin/env python3
"""Reads the PostScript fonts our font converters write back with fontTools, an independent
font reader, and compares them with the font programs they were made of.

font_convert_tool (tests/fonts/tools) converts each font file given with --font, or every
TrueType and compact font program embedded in the valid files of a corpus shard (--corpus,
--shard, --shards); this script runs it once per input with a time limit, then checks:

- Type 42, CIDFontType 2 and TrueType Type 0 fonts: the "sfnts" strings, each odd-length one
  without its last byte, joined, load with TTFont(checkChecksums=2); the file sums to
  0xB1B0AFBA; glyphs and advances equal the source's; CharStrings, Encoding and CIDMap give
  the glyphs the tool handed in.
- Rewritten TrueType files: name IDs 1 to 4 and the (3, 1) cmap read back, glyphs are the
  source's; a file with nothing to repair comes back unchanged.
- Type 1 fonts: read with psLib.suckfont after the eexec part is decrypted; every charstring
  (eexec.decrypt with 4330, T1CharString) draws the outline fontTools draws for the compact
  font's glyph (move-only subpaths dropped; exact for integer coordinates, else within 0.5
  units), with the same width; Encoding, FontMatrix, FontBBox and private entries agree.
- CIDFontType 0 fonts: StartData decoded (FD bytes, offsets, charstrings); each CID's glyph
  and FD compared with the compact font's.
- Compact-font Type 0 fonts: each descendant read as a Type 1 font.

Prints how many fonts and glyphs it compared. Exit status: 0 when everything agrees, 1 on a
difference, 77 when there was nothing to check (no corpus).
"""
import argparse
import io
import logging
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

from fontTools.cffLib import CFFFontSet
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString
from fontTools.misc.psLib import suckfont
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

MAGIC = 0xB1B0AFBA
# Seconds the tool may take for one input, and fontTools to draw one glyph; PDF files handed to
# one run of the tool.
TOOL_SECONDS = 120
BATCH = 10
DRAW_SECONDS = 2
EEXEC_TRAILER = ("0" * 64 + "\n") * 8 + "cleartomark\n"
# Tables the tool hands to the converters (see font_convert_tool.cpp).
EXTRA_CIDS = 5


def code_table(n):
    return [c % n if n > 0 else 0 for c in range(256)]


def cid_table(n):
    return [(7 * c + 3) % n if n > 0 else 0 for c in range(n + EXTRA_CIDS)][:65536]


def encoding_names():
    names = [None if c % 5 == 0 else "g%d" % (c % 100) for c in range(256)]
    names[65] = ".notdef"
    names[66] = "x y(z)/%"
    return names


def ps_name(text):
    """A name body as the converters escape it."""
    data = text.encode("latin-1") if isinstance(text, str) else text
    return "".join(chr(c) if 0x20 < c < 0x7F and chr(c) not in "%()/<>[]{}" else "#%02x" % c
                   for c in data)


def safe_font_name(text):
    return ("f" if text[:1].isdigit() else "") + ps_name(text)


class Stats:
    def __init__(self):
        self.fonts = 0
        self.glyphs = 0
        self.refused_ours = 0
        self.refused_fonttools = 0
        self.other_fd = 0
        self.failures = []

    def fail(self, where, message):
        self.failures.append("%s: %s" % (where, message))


class Timeout(Exception):
    pass


def _alarm(signum, frame):
    raise Timeout()


def draw(charstring):
    """fontTools' outline and width of a charstring, or None when it cannot draw it."""
    pen = RecordingPen()
    signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(DRAW_SECONDS)
    try:
        charstring.draw(pen)
        return pen.value, charstring.width
    except Exception:  # a glyph fontTools cannot draw is not compared
        return None
    finally:
        signal.alarm(0)


def contours(value, open_ok):
    """Contours of a recorded outline: move-only subpaths dropped; components kept; None when a
    drawn contour is left open and open_ok is false."""
    out = []
    cur = None
    for op, args in value:
        if op == "moveTo":
            cur = [("M", args[0])]
            out.append(cur)
        elif op in ("lineTo", "curveTo", "qCurveTo"):
            if cur is None:
                cur = [("M", (0, 0))]
                out.append(cur)
            cur.append((op, args))
        elif op == "closePath":
            cur = None
        elif op == "endPath":
            if cur is not None and len(cur) > 1 and not open_ok:
                return None
            cur = None
        elif op == "addComponent":
            out.append([("C", args)])
    return [c for c in out if len(c) > 1 or c[0][0] == "C"]


def flat_numbers(obj):
    if isinstance(obj, (int, float)):
        yield obj
    elif isinstance(obj, (tuple, list)):
        for x in obj:
            yield from flat_numbers(x)


def outline_tokens(contours):
    """Operators, glyph names and numbers of contours in one flat list."""
    out = []
    for c in contours:
        out.append("|")
        for op, args in c:
            out.append(op)
            if op == "C":
                out.append(args[0])
                out.extend(args[1])
            elif op == "M":
                out.extend(args)
            else:
                for point in args:
                    out.extend(point)
    return out


def same_outline(ours, theirs):
    """Our contours against fontTools' (exact for integer coordinates, else within 0.5)."""
    if ours is None or theirs is None:
        return False
    a, b = outline_tokens(ours), outline_tokens(theirs)
    if len(a) != len(b):
        return False
    tol = 0.5 if any(isinstance(y, float) and not y.is_integer() for y in b) else 0
    for x, y in zip(a, b):
        if isinstance(x, str) or isinstance(y, str):
            if x != y:
                return False
        elif abs(x - y) > tol + 1e-9:
            return False
    return True


def close(a, b, rel=1e-5, abs_tol=1e-9):
    return abs(a - b) <= max(abs_tol, rel * max(abs(a), abs(b)))


def numbers_close(a, b):
    a, b = list(flat_numbers(a)), list(flat_numbers(b))
    return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))


# --- TrueType ---------------------------------------------------------------------------------

def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def truetype_shape(font):
    """Raw data and advance of each glyph by glyph index. A font without "glyf" has empty
    glyphs: the file rewriter drops tables of length 0, an empty "glyf" among them."""
    order = font.getGlyphOrder()
    hmtx = font["hmtx"]
    if "glyf" not in font and "loca" in font and not any(font["loca"]):
        return [(b"", hmtx[n][0]) for n in order]
    glyf = font["glyf"]
    out = []
    for n in order:
        g = glyf.glyphs[n]  # not expanded: its bytes as "loca" and "glyf" give them
        out.append((g.data if hasattr(g, "data") else g.compile(glyf), hmtx[n][0]))
    return out


def same_glyph_data(a, b):
    """Equal but for up to 3 zero bytes padding the longer one."""
    if len(a) < len(b):
        a, b = b, a
    return a[:len(b)] == b and len(a) - len(b) < 4 and not a[len(b):].strip(b"\0")


def same_shape(got, want):
    return len(got) == len(want) and all(
        ga == wa and same_glyph_data(gd, wd) for (gd, ga), (wd, wa) in zip(got, want))


def hex_strings(text):
    return [bytes.fromhex(re.sub(r"\s", "", s)) for s in re.findall(r"<([0-9A-Fa-f\s]*)>", text)]


def sfnts_of(text, array):
    start = text.find("/%s [\n" % array)
    if start < 0:
        return None
    end = text.find("] def\n", start)
    data = b""
    for s in hex_strings(text[start:end]):
        data += s[:-1] if len(s) % 2 else s
    return data


def check_sfnts(stats, where, text, array, shape, vertical):
    data = sfnts_of(text, array)
    if data is None:
        stats.fail(where, "no /%s array" % array)
        return
    if checksum(data) != MAGIC:
        stats.fail(where, "sfnts sum to %08x" % checksum(data))
    try:
        font = TTFont(io.BytesIO(data), checkChecksums=2)
        got = truetype_shape(font)
        if vertical:
            font["vhea"], font["vmtx"]
    except Exception as e:
        stats.fail(where, "fontTools cannot read the sfnts: %r" % e)
        return
    if not same_shape(got, shape):
        bad = [i for i, (a, b) in enumerate(zip(got, shape)) if not same_shape([a], [b])]
        stats.fail(where, "glyphs or advances differ (%d of %d glyphs, first %s)"
                   % (len(bad) + abs(len(got) - len(shape)), len(shape), bad[:5]))
    stats.glyphs += len(shape)


def defs(text):
    return dict((m.group(1), int(m.group(2))) for m in re.finditer(r"/(\S+) (-?\d+) def\n", text))


def section(text, start, end):
    i = text.find(start)
    if i < 0:
        return ""
    j = text.find(end, i + len(start))
    return text[i + len(start):j]


def check_type42(stats, where, text, n, encoding):
    table = code_table(n)
    names = ["c%02x" % c for c in range(256)] if encoding is None else encoding
    enc = dict((int(m.group(1)), m.group(2))
               for m in re.finditer(r"dup (\d+) /(\S*) put\n", section(text, "/Encoding 256 array\n",
                                                                       "readonly def\n")))
    expected_enc = dict((c, ps_name(names[c] or ".notdef")) for c in range(256))
    if enc != expected_enc:
        stats.fail(where, "Encoding differs")
    expected = {".notdef": 0}
    for c in range(255, -1, -1):
        if names[c] is None or names[c] == ".notdef":
            continue
        if 0 < table[c] < n:
            expected[ps_name(names[c])] = table[c]
    got = defs(section(text, "/CharStrings 256 dict dup begin\n", "end readonly def\n"))
    if got != expected:
        stats.fail(where, "CharStrings differ")


def check_cid_type2(stats, where, text, n, identity):
    count = re.search(r"/CIDCount (\d+) def", text)
    if identity:
        ok = count and int(count.group(1)) == n and (
            ("/CIDMap %d string\n" % (2 * n)) in text if n < 32768 else "/CIDMap [\n" in text)
        if not ok:
            stats.fail(where, "identity CIDMap differs")
        return
    table = cid_table(n)
    body = section(text, "/CIDMap ", " def\n")
    data = b"".join(hex_strings(body))
    got = list(struct.unpack(">%dH" % (len(data) // 2), data))
    if not count or int(count.group(1)) != len(table) or got != table:
        stats.fail(where, "CIDMap differs")


def check_tt_type0(stats, where, text, n):
    table = cid_table(n)
    blocks = list(re.finditer(r"/FontName /QTestT0_([0-9a-f]{2}) def\n", text))
    if len(blocks) != (len(table) + 255) // 256:
        stats.fail(where, "%d block fonts for %d CIDs" % (len(blocks), len(table)))
        return
    for m in blocks:
        b = int(m.group(1), 16) * 256
        got = defs(section(text[m.start():], "/CharStrings 257 dict dup begin\n",
                           "end readonly def\n"))
        expected = {".notdef": 0}
        expected.update(("c%02x" % j, table[b + j]) for j in range(min(256, len(table) - b)))
        if got != expected:
            stats.fail(where, "block %02x CharStrings differ" % (b >> 8))
    parent = text[text.rfind("16 dict begin\n"):]
    blocks_n = len(blocks)
    if section(parent, "/Encoding [\n", "] def\n") != "".join("%d\n" % i for i in range(blocks_n)):
        stats.fail(where, "parent Encoding differs")
    if section(parent, "/FDepVector [\n", "] def\n") != "".join(
            "/QTestT0_%02x findfont\n" % i for i in range(blocks_n)):
        stats.fail(where, "parent FDepVector differs")


def directory(src):
    pos = struct.unpack(">I", src[12:16])[0] if src[:4] == b"ttcf" else 0
    count = struct.unpack(">H", src[pos + 4:pos + 6])[0]
    tables = {}
    for i in range(count):
        tag, csum, off, length = struct.unpack(">4sIII", src[pos + 12 + 16 * i:pos + 28 + 16 * i])
        tables[tag] = (csum, off, length)
    return tables


def needs_rewrite(src):
    """The conditions under which the file rewriter changes a font."""
    t = directory(src)
    if any(k not in t for k in (b"cmap", b"name", b"post")):
        return True
    if any(length == 0 for _, _, length in t.values()):
        return True
    head, maxp, loca = t[b"head"][1], t[b"maxp"][1], t[b"loca"][1]
    long_loca = struct.unpack(">h", src[head + 50:head + 52])[0] != 0
    n = struct.unpack(">H", src[maxp + 4:maxp + 6])[0]
    fmt, size = (">I", 4) if long_loca else (">H", 2)
    offs = [struct.unpack(fmt, src[loca + size * i:loca + size * (i + 1)])[0] for i in range(n + 1)]
    if any(a > b for a, b in zip(offs, offs[1:])):
        return True
    _, cmap, cmap_len = t[b"cmap"]
    for i in range(struct.unpack(">H", src[cmap + 2:cmap + 4])[0]):
        sub = cmap + struct.unpack(">I", src[cmap + 8 + 8 * i:cmap + 12 + 8 * i])[0]
        length = struct.unpack(">H", src[sub + 2:sub + 4])[0]
        if sub - cmap + length > cmap_len:
            return True
    return False


def stored_checksums_right(src):
    for tag, (csum, off, length) in directory(src).items():
        data = src[off:off + length]
        if tag == b"head":
            data = data[:8] + b"\0\0\0\0" + data[12:]
        if checksum(data) != csum:
            return False
    return True


def check_rewritten(stats, where, out, src, n, shape):
    try:
        font = TTFont(io.BytesIO(out))
        got = truetype_shape(font)
        names = [font["name"].getName(i, 3, 1, 0x409) for i in (1, 2, 3, 4)]
        cmap = font["cmap"].getcmap(3, 1).cmap
    except Exception as e:
        stats.fail(where, "fontTools cannot read the rewritten file: %r" % e)
        return
    if [str(x) if x else None for x in names] != ["Quendra Test", "Regular", "Quendra Test",
                                                   "Quendra Test"]:
        stats.fail(where, "name records differ")
    table = code_table(n)
    if any((font.getGlyphID(cmap[c]) if c in cmap else 0) != table[c] for c in range(256)):
        stats.fail(where, "(3, 1) cmap differs")
    if not same_shape(got, shape):
        stats.fail(where, "glyphs differ")
    if stored_checksums_right(src) and checksum(out) != MAGIC:
        stats.fail(where, "file sums to %08x" % checksum(out))


def check_same(stats, where, out, src, shape):
    if not needs_rewrite(src):
        if out != src:
            stats.fail(where, "a font with nothing to repair was changed")
        return
    try:
        got = truetype_shape(TTFont(io.BytesIO(out)))
    except Exception as e:
        stats.fail(where, "fontTools cannot read the repaired file: %r" % e)
        return
    if not same_shape(got, shape):
        stats.fail(where, "repaired glyphs differ")


def check_truetype(stats, prefix, where, n):
    src = open(prefix + ".ttf", "rb").read()
    try:
        font = TTFont(io.BytesIO(src), fontNumber=0 if src[:4] == b"ttcf" else -1)
        shape = truetype_shape(font)
    except Exception:
        stats.refused_fonttools += 1
        return
    if len(shape) != n:
        stats.fail(where, "glyph count %d, fontTools %d" % (n, len(shape)))
        return
    stats.fonts += 1
    read = lambda kind: open("%s.%s" % (prefix, kind), "rb").read()
    text = lambda kind: read(kind).decode("latin-1")
    t42 = text("t42")
    check_sfnts(stats, where + " t42", t42, "sfnts", shape, False)
    check_type42(stats, where + " t42", t42, n, None)
    check_type42(stats, where + " t42enc", text("t42enc"), n, encoding_names())
    cid2 = text("cid2")
    check_sfnts(stats, where + " cid2", cid2, "sfnts", shape, True)
    check_cid_type2(stats, where + " cid2", cid2, n, False)
    check_cid_type2(stats, where + " cid2id", text("cid2id"), n, True)
    t0 = text("t0")
    if sfnts_of(t0, "QTestT0_sfnts") != sfnts_of(cid2, "sfnts"):  # else checked above
        check_sfnts(stats, where + " t0", t0, "QTestT0_sfnts", shape, True)
    check_tt_type0(stats, where + " t0", t0, n)
    check_rewritten(stats, where + " rewritten", read("rewritten"), src, n, shape)
    check_same(stats, where + " same", read("same"), src, shape)


# --- Compact fonts ----------------------------------------------------------------------------

PRIVATE_DEFAULTS = {"BlueValues": None, "OtherBlues": None, "FamilyBlues": None,
                    "FamilyOtherBlues": None, "BlueScale": 0.039625, "BlueShift": 7,
                    "BlueFuzz": 1, "StdHW": None, "StdVW": None, "StemSnapH": None,
                    "StemSnapV": None, "ForceBold": None, "LanguageGroup": 0,
                    "ExpansionFactor": 0.06}


def expected_private(private):
    """The private entries a converted font carries, from fontTools' private dictionary."""
    out = {}
    for key, default in PRIVATE_DEFAULTS.items():
        if key not in private.rawDict:
            continue
        value = getattr(private, key)
        if key in ("BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues"):
            value = [int(v) for v in value]  # delta-coded integers
            if not value:
                continue
        elif key in ("StdHW", "StdVW"):
            value = [value]
        elif key in ("StemSnapH", "StemSnapV") and not value:
            continue
        elif key == "ForceBold":
            value = bool(value)
        elif key in ("BlueShift", "BlueFuzz", "LanguageGroup"):
            value = int(value)
        if default is not None and value == default:
            continue
        out[key] = value
    return out


def private_agrees(ours, private):
    want = expected_private(private)
    got = dict((k, v) for k, v in ours.items() if k in PRIVATE_DEFAULTS)
    if set(got) != set(want):
        return False
    for k, v in want.items():
        if isinstance(v, bool) or isinstance(got[k], bool):
            if bool(got[k]) != v:
                return False
        elif not numbers_close(got[k], v):
            return False
    return True


def parse_private_text(text):
    """Entries of a private dictionary written in the clear."""
    out = {}
    for m in re.finditer(r"/(\w+) (.*?) def\n", text):
        v = m.group(2)
        if v.startswith("["):
            out[m.group(1)] = [float(x) for x in v.strip("[]").split()]
        elif v in ("true", "false"):
            out[m.group(1)] = v == "true"
        else:
            out[m.group(1)] = float(v)
    return out


def decrypt_type1(stats, where, text):
    """The clear part and decrypted private part of a Type 1 font with hexadecimal or raw eexec,
    or None."""
    data = text.encode("latin-1")
    marker = b"currentfile eexec\n"
    i = data.find(marker)
    if i < 0 or not data.endswith(EEXEC_TRAILER.encode()):
        stats.fail(where, "no eexec part or trailer")
        return None
    body = data[i + len(marker):len(data) - len(EEXEC_TRAILER)]
    if re.fullmatch(rb"[0-9A-F\n]*", body):
        body = bytes.fromhex(body.replace(b"\n", b"").decode())
    plain = eexec.decrypt(body, 55665)[0][4:]
    tail = b"mark currentfile closefile\n"
    if not plain.endswith(tail):
        stats.fail(where, "eexec part does not end with closefile")
        return None
    return data[:i], plain[:-len(tail)]


def read_type1(stats, where, text):
    parts = decrypt_type1(stats, where, text)
    if parts is None:
        return None
    try:
        return suckfont(parts[0] + b"\n" + parts[1])
    except Exception as e:
        stats.fail(where, "psLib cannot read the font: %r" % e)
        return None


def type1_glyph(charstring):
    data = charstring.encode("latin-1") if isinstance(charstring, str) else charstring
    cs = T1CharString(eexec.decrypt(data, 4330)[0][4:], subrs=[])
    return draw(cs)


def compare_glyph(stats, where, name, ours, theirs, drawn):
    """Our Type 1 charstring against fontTools' drawing of the compact glyph; drawn keeps the
    drawings of charstrings met before (the converters translate a glyph the same way for every
    font they write)."""
    if theirs is None:
        return
    stats.glyphs += 1
    if ours is None:
        stats.fail(where, "glyph %s is missing" % name)
        return
    key = ours.encode("latin-1") if isinstance(ours, str) else ours
    if key not in drawn:
        drawn[key] = type1_glyph(key)
    got = drawn[key]
    if got is None:
        stats.fail(where, "glyph %s cannot be drawn" % name)
        return
    if not numbers_close([got[1]], [theirs[1]]) and abs(got[1] - theirs[1]) > 0.5:
        stats.fail(where, "glyph %s width %s, fontTools %s" % (name, got[1], theirs[1]))
    if not same_outline(contours(got[0], False), contours(theirs[0], True)):
        stats.fail(where, "glyph %s outline differs" % name)


class CffSource:
    def __init__(self, path):
        self.cff = CFFFontSet()
        self.cff.decompile(open(path, "rb"), None)
        self.top = self.cff.topDictIndex[0]
        self.name = self.cff.fontNames[0]
        self.charset = self.top.charset
        self.cid_keyed = hasattr(self.top, "ROS")
        self.drawings = {}
        self.ours = {}  # drawings of our charstrings

    def drawing(self, gid):
        if gid not in self.drawings:
            try:
                charstring = self.top.CharStrings[self.charset[gid]]
            except Exception:  # fontTools cannot read it (an FDSelect without this glyph)
                charstring = None
            self.drawings[gid] = draw(charstring) if charstring is not None else None
        return self.drawings[gid]

    def fd(self, gid):
        """The glyph's FD as our reader takes it: 0 where FDSelect gives none or no FD."""
        if not self.cid_keyed:
            return 0
        fd = self.top.FDSelect[gid]
        return fd if fd is not None and fd < len(self.top.FDArray) else 0

    def private(self, fd):
        return self.top.FDArray[fd].Private if self.cid_keyed else self.top.Private

    def cids(self):
        """CID -> glyph index of a CID-keyed font (a later glyph of a CID wins)."""
        out = {}
        for gid, name in enumerate(self.charset):
            out[0 if name == ".notdef" else int(name[3:])] = gid
        return out


def check_type1(stats, where, text, src, encoding):
    font = read_type1(stats, where, text)
    if font is None:
        return
    top = src.top
    if font.get("FontName") != safe_font_name(src.name):
        stats.fail(where, "FontName %r" % font.get("FontName"))
    if not numbers_close(font["FontMatrix"], top.FontMatrix):
        stats.fail(where, "FontMatrix differs")
    if not numbers_close(font["FontBBox"], top.FontBBox):
        stats.fail(where, "FontBBox differs")
    want = encoding
    if want is None:
        want = StandardEncoding if top.Encoding == "StandardEncoding" else top.Encoding
    got_enc = [ps_name(n) if n else ".notdef" for n in font["Encoding"]]
    want_enc = [ps_name(n or ".notdef") for n in want]
    if encoding is None and want_enc[0] == ".notdef":
        want_enc[0] = got_enc[0]  # fontTools leaves code 0 out of a built-in encoding
    if got_enc != want_enc:
        stats.fail(where, "Encoding differs")
    if not private_agrees(font["Private"], top.Private):
        stats.fail(where, "private entries differ")
    charstrings = font["CharStrings"]
    for gid, name in enumerate(src.charset):
        if "#" in name and ps_name(name) not in charstrings:
            continue  # fontTools' name for a repeated glyph name
        compare_glyph(stats, where, name, charstrings.get(ps_name(name)), src.drawing(gid),
                      src.ours)


def check_cid_type0(stats, where, text, src):
    head, sep, rest = text.partition(" StartData\n")
    m = re.search(r"\(Hex\) (\d+)$", head)
    gd = re.search(r"/GDBytes (\d) def", head)
    count = re.search(r"/CIDCount (\d+) def", head)
    if not (sep and m and gd and count):
        stats.fail(where, "no StartData, GDBytes or CIDCount")
        return
    gd, count, size = int(gd.group(1)), int(count.group(1)), int(m.group(1))
    data = bytes.fromhex(re.sub(r"\s", "", rest.split(">")[0]))
    cids = src.cids()
    if count != max(cids) + 1 or len(data) != size:
        stats.fail(where, "CIDCount %d or data size %d differ" % (count, len(data)))
        return
    ros = src.top.ROS
    if "/Registry (%s) def" % ros[0] not in head or "/Ordering (%s) def" % ros[1] not in head:
        stats.fail(where, "CIDSystemInfo differs")
    fds = re.findall(r"dup (\d+) 10 dict begin\n.*?/Private 32 dict begin\n(.*?)currentdict end def",
                     head, re.S)
    if len(fds) != len(src.top.FDArray):
        stats.fail(where, "%d FDs" % len(fds))
    for i, body in fds:
        if not private_agrees(parse_private_text(body), src.private(int(i))):
            stats.fail(where, "FD %s private entries differ" % i)
    entry = 1 + gd
    for cid in range(count):
        fd = data[cid * entry]
        start = int.from_bytes(data[cid * entry + 1:(cid + 1) * entry], "big")
        end = int.from_bytes(data[(cid + 1) * entry + 1:(cid + 2) * entry], "big")
        gid = cids.get(cid)
        if gid is None:
            if end != start:
                stats.fail(where, "CID %d has data but no glyph" % cid)
            continue
        if fd != src.fd(gid):
            stats.fail(where, "CID %d has FD %d, fontTools %d" % (cid, fd, src.fd(gid)))
        ours = data[start:end] if end > start else None
        compare_glyph(stats, where, "CID %d" % cid, ours, src.drawing(gid), src.ours)


def check_cff_type0(stats, where, text, src):
    cids = src.cids()
    count = max(cids) + 1
    starts = [m.start() for m in re.finditer(r"16 dict begin\n/FontName /QTestT0_", text)]
    ends = [m.end() for m in re.finditer(r"cleartomark\n", text)]
    if len(starts) != (count + 255) // 256 or len(ends) != len(starts):
        stats.fail(where, "%d descendants for %d CIDs" % (len(starts), count))
        return
    for k, (a, b) in enumerate(zip(starts, ends)):
        base = 256 * k
        block = [cid for cid in range(base, min(base + 256, count)) if cid in cids]
        fd = src.fd(cids[block[0]]) if block else 0
        font = read_type1(stats, "%s block %02x" % (where, k), text[a:b])
        if font is None:
            continue
        enc = font["Encoding"]
        want = ["c%02x" % j if base + j < count else ".notdef" for j in range(256)]
        if list(enc) != want:
            stats.fail(where, "block %02x Encoding differs" % k)
        if not private_agrees(font["Private"], src.private(fd)):
            stats.fail(where, "block %02x private entries differ" % k)
        charstrings = font["CharStrings"]
        if src.fd(0) == fd:
            compare_glyph(stats, where, ".notdef", charstrings.get(".notdef"), src.drawing(0),
                          src.ours)
        for cid in block:
            if src.fd(cids[cid]) != fd:
                stats.other_fd += 1  # a descendant uses one FD
                continue
            name = "c%02x" % (cid - base)
            compare_glyph(stats, "%s block %02x" % (where, k), name, charstrings.get(name),
                          src.drawing(cids[cid]), src.ours)


def check_cff(stats, prefix, where, cid_keyed):
    try:
        src = CffSource(prefix + ".cff")
    except Exception:
        stats.refused_fonttools += 1
        return
    if src.cid_keyed != cid_keyed:
        stats.fail(where, "CID-keyed %s, fontTools %s" % (cid_keyed, src.cid_keyed))
        return
    stats.fonts += 1
    text = lambda kind: open("%s.%s" % (prefix, kind), "rb").read().decode("latin-1")
    if cid_keyed:
        check_cid_type0(stats, where + " cid0", text("cid0"), src)
        check_cff_type0(stats, where + " t0", text("t0"), src)
    else:
        check_type1(stats, where + " t1", text("t1"), src, None)
        n = len(src.charset)
        enc = [src.charset[c % n] if 32 <= c < 127 and n else None for c in range(256)]
        check_type1(stats, where + " t1enc", text("t1enc"), src, enc)


# --- Driving the tool -------------------------------------------------------------------------

def run_tool(stats, args, where, seconds):
    try:
        p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=seconds)
    except subprocess.TimeoutExpired:
        stats.fail(where, "converter timed out")
        return []
    if p.returncode != 0:
        stats.fail(where, "converter exited with %d: %s" % (p.returncode, p.stderr[-2000:]))
        return []
    return [line.split() for line in p.stdout.decode().splitlines()]


def check_outputs(stats, lines, label):
    """Checks the outputs the tool listed; failures name the input by label(prefix)."""
    for f in lines:
        where = label(f[0])
        if f[1] in ("timeout", "crash"):
            try:
                messages = open(os.path.join(f[0], "stderr.txt"), errors="replace").read()
            except OSError:
                messages = ""
            stats.fail(where, "converter %s: %s" % ("timed out" if f[1] == "timeout" else
                                                    "crashed", messages[-2000:]))
        elif f[1] == "refused":
            stats.refused_ours += 1
        elif f[1] == "truetype":
            check_truetype(stats, f[0], where, int(f[2]))
        else:
            check_cff(stats, f[0], where, f[3] == "1")


def corpus_files(corpus, shard, shards):
    files = []
    try:
        manifest = open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8").read()
    except OSError:
        return files
    for line in manifest.splitlines()[1:]:
        f = line.split("\t")
        if len(f) >= 4 and f[3] == "valid" and (len(f) < 8 or not f[7]):
            files.append(f[0])
    return files[shard::shards]


def main():
    # fontTools' warnings (such as a made-up "vmtx" longer than its metrics) are not failures.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", required=True)
    ap.add_argument("--font", action="append", default=[])
    ap.add_argument("--corpus")
    ap.add_argument("--shard", type=int, default=0)
    ap.add_argument("--shards", type=int, default=1)
    args = ap.parse_args()

    stats = Stats()
    work = tempfile.mkdtemp(prefix="quendra-fontconv-")
    try:
        for i, path in enumerate(args.font):
            kind = "cff" if path.endswith(".cff") else "truetype"
            prefix = os.path.join(work, "fixture%d" % i)
            shutil.copyfile(path, prefix + (".cff" if kind == "cff" else ".ttf"))
            lines = run_tool(stats, [args.tool, "font", kind, path, prefix], path, TOOL_SECONDS)
            if [f[1] for f in lines] == ["refused"]:
                stats.fail(path, "our reader refuses the fixture")
            check_outputs(stats, lines, lambda prefix, path=path: os.path.basename(path))
        files = corpus_files(args.corpus, args.shard, args.shards) if args.corpus else []
        if not args.font and not files:
            print("no corpus under %s" % args.corpus)
            return 77
        # A few files a run of the tool, which converts them in child processes (a crash or hang
        # is still told of its file).
        for start in range(0, len(files), BATCH):
            batch = files[start:start + BATCH]
            out = os.path.join(work, "pdf")
            os.mkdir(out)
            lines = run_tool(stats, [args.tool, "pdf", out] +
                             [os.path.join(args.corpus, name) for name in batch],
                             " ".join(batch), TOOL_SECONDS * len(batch))

            def label(prefix):
                parts = os.path.relpath(prefix, out).split(os.sep)
                return " ".join([batch[int(parts[0])]] + parts[1:])
            check_outputs(stats, lines, label)
            shutil.rmtree(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("fonts compared: %d, glyphs compared: %d (refused by our reader: %d, by fontTools: %d;"
          " CFF Type 0 glyphs of another FD than their descendant's: %d)"
          % (stats.fonts, stats.glyphs, stats.refused_ours, stats.refused_fonttools,
             stats.other_fd))
    for f in stats.failures[:200]:
        print("FAIL " + f)
    if len(stats.failures) > 200:
        print("... %d failures in all" % len(stats.failures))
    return 1 if stats.failures else 0


if __name__ == "__main__":
    sys.exit(main())
