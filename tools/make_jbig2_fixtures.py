#!/usr/bin/env python3
"""Writes the JBIG2 test fixtures of tests/data/jbig2 with independent encoders.

- An MQ arithmetic encoder written from ITU-T T.88 Annex E, with the integer and symbol-ID
  encoding procedures of T.88 Annex A; the generic and refinement region encoders on it.
- Huffman codes from the standard tables of T.88 Annex B (tools/gen_jbig2_tables.py).
- MMR data from libtiff's G4 coder: `tiffcp -c g4` of an uncompressed min-is-white TIFF.

Each hand-made stream is one line of MANIFEST.tsv:

    name <TAB> page file <TAB> globals file or - <TAB> expected PBM or - <TAB> oracle <TAB> messages

The expected PBM is the picture the stream was made from (1 black). "oracle" is "yes" when
jbig2dec supports the stream and must decode it to that picture. "messages" lists the
decoder's reports in order, separated by "|", or "-". The fuzz seeds of fuzz/corpus/jbig2
are the same streams behind the fuzzer's split byte.

Usage: make_jbig2_fixtures.py [OUTPUT_FOLDER [SEED_FOLDER]]
       (default: tests/data/jbig2 and fuzz/corpus/jbig2 of this tree)

Every output is a pure function of this script (its pseudo-random numbers come from a fixed
xorshift generator), so running it again gives the same bytes.
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_jbig2_tables  # noqa: E402

# T.88 Table E.1: Qe, NMPS, NLPS, SWITCH for the 47 states.
QE = [0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801,
      0x3001, 0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401,
      0x3001, 0x2801, 0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101,
      0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085,
      0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601]
NMPS = [1, 2, 3, 4, 5, 38, 7, 8, 9, 10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23,
        24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
        45, 45, 46]
NLPS = [1, 6, 9, 12, 29, 33, 6, 14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19,
        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
        41, 42, 43, 46]
SWITCH = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]


class Rng:
    """xorshift32: a fixed generator, so the fixtures do not depend on Python's."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n

    def chance(self, numerator, denominator):
        return self.below(denominator) < numerator


class Contexts:
    """Adaptive contexts of the MQ coder: [state index, MPS] per context."""

    def __init__(self, count):
        self.entries = [[0, 0] for _ in range(count)]


class MQEncoder:
    """The encoder of T.88 E.2 (INITENC, ENCODE, CODEMPS, CODELPS, RENORME, BYTEOUT, FLUSH)."""

    def __init__(self):
        self.a = 0x8000
        self.c = 0
        self.ct = 12
        self.out = bytearray([0])  # the byte before the first one (BPST - 1), dropped at the end

    def encode(self, bit, cx, contexts):
        entry = contexts.entries[cx]
        index, mps = entry
        qe = QE[index]
        if bit == mps:
            self.a -= qe
            if self.a & 0x8000 == 0:
                if self.a < qe:
                    self.a = qe
                else:
                    self.c += qe
                entry[0] = NMPS[index]
                self.renorm()
            else:
                self.c += qe
        else:
            self.a -= qe
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            if SWITCH[index]:
                entry[1] = 1 - mps
            entry[0] = NLPS[index]
            self.renorm()

    def encode_run(self, bit, cx, contexts, count):
        """`count` decisions of one bit in one context: the same code as that many calls of
        encode, with the MPS steps that need no renormalisation taken together."""
        while count > 0:
            index, mps = contexts.entries[cx]
            qe = QE[index]
            if bit == mps and self.a - qe >= 0x8000:
                steps = min(count, (self.a - 0x8000) // qe)
                self.a -= steps * qe
                self.c += steps * qe
                count -= steps
                continue
            self.encode(bit, cx, contexts)
            count -= 1

    def renorm(self):
        while True:
            self.a = (self.a << 1) & 0xFFFF
            self.c = (self.c << 1) & 0xFFFFFFFF
            self.ct -= 1
            if self.ct == 0:
                self.byte_out()
            if self.a & 0x8000:
                break

    def byte_out(self):
        if self.out[-1] == 0xFF:
            self.out.append((self.c >> 20) & 0xFF)
            self.c &= 0xFFFFF
            self.ct = 7
        elif self.c < 0x8000000:
            self.out.append((self.c >> 19) & 0xFF)
            self.c &= 0x7FFFF
            self.ct = 8
        else:
            self.out[-1] += 1
            if self.out[-1] == 0xFF:
                self.c &= 0x7FFFFFF
                self.out.append((self.c >> 20) & 0xFF)
                self.c &= 0xFFFFF
                self.ct = 7
            else:
                self.out.append((self.c >> 19) & 0xFF)
                self.c &= 0x7FFFF
                self.ct = 8

    def flush(self):
        """Ends the code word with the FF AC marker; returns the coded bytes."""
        temp = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= temp:
            self.c -= 0x8000
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self.byte_out()
        self.c = (self.c << self.ct) & 0xFFFFFFFF
        self.byte_out()
        if self.out[-1] != 0xFF:
            self.out.append(0xFF)
        self.out.append(0xAC)
        return bytes(self.out[1:])

    # T.88 Annex A procedures, encoding side.

    def integer(self, contexts, value):
        """IAx: value None is the out-of-band value (negative zero)."""
        prev = [1]

        def bit(b):
            self.encode(b, prev[0], contexts)
            p = prev[0]
            prev[0] = (p << 1) | b if p < 256 else ((((p << 1) | b) & 0x1FF) | 0x100)

        if value is None:
            sign, magnitude = 1, 0
        else:
            sign, magnitude = (1, -value) if value < 0 else (0, value)
        bit(sign)
        ranges = [(0, 2, 0), (1, 4, 4), (2, 6, 20), (3, 8, 84), (4, 12, 340), (5, 32, 4436)]
        for ones, bits, low in ranges:
            if ones == 5 or magnitude < low + (1 << bits):
                for _ in range(ones):
                    bit(1)
                if ones < 5:
                    bit(0)
                v = magnitude - low
                for i in range(bits - 1, -1, -1):
                    bit((v >> i) & 1)
                return
        raise AssertionError("unreachable")

    def symbol_id(self, contexts, code_length, value):
        """IAID."""
        prev = 1
        for i in range(code_length - 1, -1, -1):
            b = (value >> i) & 1
            self.encode(b, prev, contexts)
            prev = (prev << 1) | b


# MQ round-trip cases: kind 0 decisions, 1 integers, 2 symbol IDs.
# Each case: u8 kind, u8 parameter, u32 item count, items, u32 coded length, coded bytes.
# Decision items are u8 (context << 1 | bit), integers i32 (out of band as -2^31), IDs u32.
OOB_ITEM = -2 ** 31


def mq_cases():
    cases = []
    rng = Rng(0x30F00D)
    for count in range(1, 9):
        # Each context gets its own probability of a 1, from rare to even to nearly sure.
        odds = [[1, 500], [1, 20], [1, 2], [9, 10], [499, 500], [3, 10], [1, 1000], [7, 8]]
        contexts = Contexts(count)
        enc = MQEncoder()
        items = []
        n = 4000 + 500 * count
        for k in range(n):
            cx = rng.below(count)
            num, den = odds[(cx + count) % len(odds)]
            if k > n - 600:
                bit = 0  # a long run drives the contexts to the last states
            else:
                bit = 1 if rng.chance(num, den) else 0
            enc.encode(bit, cx, contexts)
            items.append(cx << 1 | bit)
        cases.append((0, count, items, enc.flush()))

    values = [0, 1, 2, 3, 4, 19, 20, 83, 84, 339, 340, 4435, 4436, 65535, 2 ** 31 - 1,
              -1, -3, -4, -19, -20, -83, -84, -339, -340, -4435, -4436, -(2 ** 31 - 1),
              None, 7, None, -2]
    for _ in range(400):
        r = rng.below(6)
        magnitude = [rng.below(4), 4 + rng.below(16), 20 + rng.below(64), 84 + rng.below(256),
                     340 + rng.below(4096), 4436 + rng.below(1 << 20)][r]
        values.append(-magnitude if magnitude and rng.chance(1, 2) else magnitude)
    contexts = Contexts(512)
    enc = MQEncoder()
    for v in values:
        enc.integer(contexts, v)
    cases.append((1, 0, [OOB_ITEM if v is None else v for v in values], enc.flush()))

    for code_length in (0, 1, 5, 13):
        contexts = Contexts(1 << (code_length + 1))
        enc = MQEncoder()
        ids = [0, (1 << code_length) - 1] + [rng.below(1 << code_length) for _ in range(300)]
        for v in ids:
            enc.symbol_id(contexts, code_length, v)
        cases.append((2, code_length, ids, enc.flush()))
    return cases


def write_mq_cases(folder):
    out = bytearray()
    stuffed = False
    for kind, param, items, coded in mq_cases():
        out += struct.pack(">BBI", kind, param, len(items))
        fmt = {0: ">B", 1: ">i", 2: ">I"}[kind]
        for item in items:
            out += struct.pack(fmt, item)
        out += struct.pack(">I", len(coded)) + coded
        stuffed = stuffed or any(coded[i] == 0xFF and coded[i + 1] <= 0x8F
                                 for i in range(len(coded) - 1))
    # The 7-bit input step after a data 0xFF must be exercised.
    assert stuffed, "no 0xFF data byte in the MQ cases"
    write(folder, "mq_cases.bin", bytes(out))



# ---------------------------------------------------------------------------------------
# Bitmaps: lists of rows of 0/1 (1 black).

def blank(w, h, v=0):
    return [[v] * w for _ in range(h)]


def px(bm, x, y):
    if 0 <= y < len(bm) and 0 <= x < len(bm[0]):
        return bm[y][x]
    return 0


def shapes_bitmap(rng, w, h, count):
    """Rectangles and diagonal strokes: runs of many lengths, like scanned marks."""
    bm = blank(w, h)
    for _ in range(count):
        x0, y0 = rng.below(w), rng.below(h)
        if rng.chance(1, 2):
            rw, rh = 1 + rng.below(max(1, w // 3)), 1 + rng.below(max(1, h // 4))
            for y in range(y0, min(h, y0 + rh)):
                for x in range(x0, min(w, x0 + rw)):
                    bm[y][x] = 1
        else:
            for k in range(rng.below(max(2, w // 2))):
                x, y = x0 + k, y0 + k // 2
                if x < w and y < h:
                    bm[y][x] = 1
    return bm


def compose(dst, src, x0, y0, op):
    for sy, row in enumerate(src):
        y = y0 + sy
        if not 0 <= y < len(dst):
            continue
        for sx, s in enumerate(row):
            x = x0 + sx
            if not 0 <= x < len(dst[0]):
                continue
            d = dst[y][x]
            dst[y][x] = [d | s, d & s, d ^ s, 1 - (d ^ s), s][op]


def pbm(bm):
    h, w = len(bm), len(bm[0]) if bm else 0
    out = bytearray(b"P4\n%d %d\n" % (w, h))
    for row in bm:
        for i in range(0, w, 8):
            byte = 0
            for k in range(8):
                byte = byte << 1 | (row[i + k] if i + k < w else 0)
            out.append(byte)
    return bytes(out)


def packed_rows(bm):
    return pbm(bm).split(b"\n", 2)[2]


# ---------------------------------------------------------------------------------------
# Region encoders on the MQ coder. Contexts are laid out most significant first as the
# decoder forms them; the typical-prediction contexts are those of T.88 in that layout.

SLTP_GENERIC = [0x3953, 0x079A, 0x0E3, 0x18B]
NOMINAL_AT = {0: [3, -1, -3, -1, 2, -2, -2, -2], 1: [3, -1], 2: [2, -1], 3: [2, -1]}


def generic_context(bm, x, y, templ, at):
    def p(dx, dy):
        return px(bm, x + dx, y + dy)
    if templ == 0:
        bits = [p(-1, -2), p(0, -2), p(1, -2), p(-2, -1), p(-1, -1), p(0, -1), p(1, -1),
                p(2, -1), p(-4, 0), p(-3, 0), p(-2, 0), p(-1, 0)]
        bits += [p(at[0], at[1]), p(at[2], at[3]), p(at[4], at[5]), p(at[6], at[7])]
    elif templ == 1:
        bits = [p(-1, -2), p(0, -2), p(1, -2), p(2, -2), p(-2, -1), p(-1, -1), p(0, -1),
                p(1, -1), p(2, -1), p(-3, 0), p(-2, 0), p(-1, 0), p(at[0], at[1])]
    elif templ == 2:
        bits = [p(-1, -2), p(0, -2), p(1, -2), p(-2, -1), p(-1, -1), p(0, -1), p(1, -1),
                p(-2, 0), p(-1, 0), p(at[0], at[1])]
    else:
        bits = [p(-3, -1), p(-2, -1), p(-1, -1), p(0, -1), p(1, -1), p(-4, 0), p(-3, 0),
                p(-2, 0), p(-1, 0), p(at[0], at[1])]
    cx = 0
    for b in bits:
        cx = cx << 1 | b
    return cx


def encode_generic(enc, contexts, bm, templ, tpgdon=False, at=None, skip=None):
    at = at if at is not None else NOMINAL_AT[templ]
    h, w = len(bm), len(bm[0]) if bm else 0
    # Pixels are taken in decoding order, so the current row right of x reads as 0.
    work = blank(w, h)
    ltp = 0
    for y in range(h):
        if tpgdon:
            typical = bm[y] == bm[y - 1] if y > 0 else not any(bm[0])
            enc.encode(int(typical) ^ ltp, SLTP_GENERIC[templ], contexts)
            ltp = int(typical)
            if typical:
                work[y] = list(work[y - 1]) if y > 0 else [0] * w
                continue
        for x in range(w):
            if skip is not None and skip[y][x]:
                continue
            enc.encode(bm[y][x], generic_context(work, x, y, templ, at), contexts)
            work[y][x] = bm[y][x]


def refine_context(new, ref, x, y, dx, dy, templ, at):
    def n(a, b):
        return px(new, x + a, y + b)

    def r(a, b):
        return px(ref, x + a - dx, y + b - dy)
    if templ == 0:
        bits = [n(0, -1), n(1, -1), n(-1, 0), r(0, -1), r(1, -1), r(-1, 0), r(0, 0), r(1, 0),
                r(-1, 1), r(0, 1), r(1, 1), n(at[0], at[1]), r(at[2], at[3])]
    else:
        bits = [n(-1, -1), n(0, -1), n(1, -1), n(-1, 0), r(0, -1), r(-1, 0), r(0, 0), r(1, 0),
                r(0, 1), r(1, 1)]
    cx = 0
    for b in bits:
        cx = cx << 1 | b
    return cx


def predicted_pixel(ref, x, y):
    """The common value of the 3 x 3 reference pixels around (x, y), or None."""
    vals = {px(ref, x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1)}
    return vals.pop() if len(vals) == 1 else None


def typical_refinement_row(bm, ref, y, dx=0, dy=0):
    """True when every pixel of row y with a uniform reference neighbourhood has its value."""
    return all(predicted_pixel(ref, x - dx, y - dy) in (None, v) for x, v in enumerate(bm[y]))


def encode_refinement(enc, contexts, bm, ref, templ, dx=0, dy=0, tpgron=False, at=None):
    at = at if at is not None else [-1, -1, -1, -1]
    h, w = len(bm), len(bm[0]) if bm else 0
    if not tpgron and not any(any(r) for r in bm) and not any(any(r) for r in ref):
        # White on a white reference: every context is 0.
        enc.encode_run(0, 0, contexts, w * h)
        return
    work = blank(w, h)
    ltp = 0
    for y in range(h):
        typical = False
        if tpgron:
            typical = typical_refinement_row(bm, ref, y, dx, dy)
            enc.encode(int(typical) ^ ltp, SLTP_REFINE[templ], contexts)
            ltp = int(typical)
        for x in range(w):
            if typical and predicted_pixel(ref, x - dx, y - dy) is not None:
                work[y][x] = bm[y][x]
                continue
            enc.encode(bm[y][x], refine_context(work, ref, x, y, dx, dy, templ, at), contexts)
            work[y][x] = bm[y][x]


# The typical-prediction decision of a refinement row is coded in the context of a pixel whose
# template holds one 1: the reference pixel at the pixel's own place (T.88, the reused
# contexts of both refinement templates).
SLTP_REFINE = [refine_context(blank(1, 1), [[1]], 0, 0, 0, 0, templ, [-1, -1, -1, -1])
               for templ in (0, 1)]
assert SLTP_REFINE == [0x0040, 0x0008]


class IntContexts:
    def __init__(self):
        self.tables = {}

    def __getitem__(self, name):
        if name not in self.tables:
            self.tables[name] = Contexts(512)
        return self.tables[name]


# ---------------------------------------------------------------------------------------
# Huffman codes of the standard tables.

HUFF = gen_jbig2_tables.coded_tables()


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.used = 8

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            if self.used == 8:
                self.out.append(0)
                self.used = 0
            if (value >> i) & 1:
                self.out[-1] |= 0x80 >> self.used
            self.used += 1

    def align(self):
        self.used = 8

    def huff(self, table, value):
        """value None is out of band."""
        for v, length, rng, code in HUFF[table]:
            if value is None:
                if rng == -2:
                    self.put(code, length)
                    return
                continue
            if rng == -2:
                continue
            if rng == -3 and value <= v:
                self.put(code, length)
                self.put(v - value, 32)
                return
            if rng == 32 and value >= v:
                self.put(code, length)
                self.put(value - v, 32)
                return
            if rng >= 0 and rng != 32 and v <= value < v + (1 << rng):
                self.put(code, length)
                self.put(value - v, rng)
                return
        raise ValueError("%r not in table %s" % (value, table))


# ---------------------------------------------------------------------------------------
# MMR data from libtiff.

def tiff_g4(bm):
    """The G4 strip of the bitmap, coded by tiffcp."""
    h, w = len(bm), len(bm[0])
    rows = packed_rows(bm)
    entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 1), (259, 3, 1, 1),
               (262, 3, 1, 0), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, h),
               (279, 4, 1, len(rows))]
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(entries) + 4
    out = bytearray(b"MM\x00\x2a" + struct.pack(">I", ifd_at))
    out += struct.pack(">H", len(entries))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_at
        if typ == 3:
            out += struct.pack(">HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack(">HHII", tag, typ, count, value)
    out += struct.pack(">I", 0) + rows
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.tif"), os.path.join(tmp, "out.tif")
        with open(src, "wb") as f:
            f.write(out)
        subprocess.run(["tiffcp", "-c", "g4", "-r", str(h), src, dst], check=True)
        with open(dst, "rb") as f:
            t = f.read()
    endian = ">" if t[:2] == b"MM" else "<"
    (ifd,) = struct.unpack(endian + "I", t[4:8])
    (n,) = struct.unpack(endian + "H", t[ifd:ifd + 2])
    tags = {}
    for i in range(n):
        tag, typ, count = struct.unpack(endian + "HHI", t[ifd + 2 + 12 * i:ifd + 10 + 12 * i])
        raw = t[ifd + 10 + 12 * i:ifd + 14 + 12 * i]
        value = struct.unpack(endian + ("H" if typ == 3 else "I"), raw[:2 if typ == 3 else 4])[0]
        assert count == 1 or tag not in (273, 279), "one strip expected"
        tags[tag] = value
    assert tags[259] == 4
    return t[tags[273]:tags[273] + tags[279]]


# ---------------------------------------------------------------------------------------
# Segments.

def segment(number, seg_type, data, refs=(), page=1, length=None, long_refs=False):
    out = struct.pack(">IB", number, seg_type)
    if len(refs) <= 4 and not long_refs:
        out += bytes([len(refs) << 5])
    else:
        # Long form: the count, then one retention bit for this segment and one per referred
        # segment, in whole bytes.
        out += struct.pack(">I", (7 << 29) | len(refs)) + bytes((len(refs) + 8) // 8)
    size = 1 if number <= 256 else 2 if number <= 65536 else 4
    for r in refs:
        out += r.to_bytes(size, "big")
    out += bytes([page])
    out += struct.pack(">I", len(data) if length is None else length)
    return out + data


def page_info(w, h, default=0, stripe=None):
    flags = (default << 2) | 0x40
    striping = 0x8000 | stripe if stripe is not None else 0
    return struct.pack(">IIIIBH", w, h, 0, 0, flags, striping)


def region_info(w, h, x=0, y=0, op=0):
    return struct.pack(">IIIIB", w, h, x, y, op)


def generic_region(bm, x=0, y=0, op=0, templ=0, tpgdon=False, at=None, mmr=False, end=True):
    h, w = len(bm), len(bm[0])
    data = region_info(w, h, x, y, op)
    if mmr:
        return data + bytes([1]) + tiff_g4(bm)
    at = at if at is not None else NOMINAL_AT[templ]
    data += bytes([templ << 1 | (8 if tpgdon else 0)]) + bytes(v & 0xFF for v in at)
    enc = MQEncoder()
    encode_generic(enc, Contexts(1 << [16, 13, 10, 10][templ]), bm, templ, tpgdon, at)
    coded = enc.flush()
    return data + (coded if end else coded[:-2])


def refinement_region(bm, ref, x=0, y=0, op=0, templ=0, tpgron=False, at=None):
    h, w = len(bm), len(bm[0])
    at = at if at is not None else [-1, -1, -1, -1]
    data = region_info(w, h, x, y, op) + bytes([templ | (2 if tpgron else 0)])
    if templ == 0:
        data += bytes(v & 0xFF for v in at)
    enc = MQEncoder()
    encode_refinement(enc, Contexts(1 << [13, 10][templ]), bm, ref, templ, 0, 0, tpgron, at)
    return data + enc.flush()


def export_runs(total, exported):
    """Alternating run lengths, skipped first, covering `total` symbols."""
    runs, flag, i = [], 0, 0
    while i < total:
        n = 0
        while i + n < total and ((i + n) in exported) == bool(flag):
            n += 1
        runs.append(n)
        i += n
        flag ^= 1
    return runs


def height_classes(symbols):
    classes = {}
    for index, bm in enumerate(symbols):
        classes.setdefault(len(bm), []).append(index)
    # Widths ascending within a class: table B.2 codes no negative width difference.
    return [(h, sorted(members, key=lambda i: len(symbols[i][0])))
            for h, members in sorted(classes.items())]


def symbol_dict_arith(symbols, num_inputs=0, exported=None, templ=0):
    """New symbols coded with generic bitmaps; returns (data, order) where order lists the
    symbol indices in the order the dictionary holds them."""
    exported = set(range(num_inputs + len(symbols))) if exported is None else exported
    at = NOMINAL_AT[templ]
    data = struct.pack(">H", templ << 10) + bytes(v & 0xFF for v in at)
    enc = MQEncoder()
    ints = IntContexts()
    gen = Contexts(1 << [16, 13, 10, 10][templ])
    order = []
    height = 0
    for h, members in height_classes(symbols):
        enc.integer(ints["dh"], h - height)
        height = h
        width = 0
        for index in members:
            w = len(symbols[index][0])
            enc.integer(ints["dw"], w - width)
            width = w
            encode_generic(enc, gen, symbols[index], templ, False, at)
            order.append(index)
        enc.integer(ints["dw"], None)
    for run in export_runs(num_inputs + len(symbols), exported):
        enc.integer(ints["ex"], run)
    numex = len(exported)
    return data + struct.pack(">II", numex, len(symbols)) + enc.flush(), order


def symbol_dict_huffman(symbols, mmr=False):
    """Huffman-coded dictionary (tables B.4, B.2, B.1) with one collective bitmap per height
    class: uncompressed (BMSIZE 0) or MMR."""
    data = struct.pack(">H", 1)
    bits = Bits()
    order = []
    height = 0
    for h, members in height_classes(symbols):
        bits.huff("D", h - height)
        height = h
        width = 0
        for index in members:
            w = len(symbols[index][0])
            bits.huff("B", w - width)
            width = w
            order.append(index)
        bits.huff("B", None)
        collective = [sum((symbols[i][y] for i in members), []) for y in range(h)]
        if mmr:
            coded = tiff_g4(collective)
            bits.huff("A", len(coded))
            bits.align()
            bits.out += coded
        else:
            bits.huff("A", 0)
            bits.align()
            bits.out += packed_rows(collective)
    bits.align()
    bits.huff("A", 0)
    bits.huff("A", len(symbols))
    bits.align()
    return data + struct.pack(">II", len(symbols), len(symbols)) + bytes(bits.out), order


def text_region_coder(num_symbols):
    """The encoder, integer contexts, symbol-ID contexts and symbol code length of an
    arithmetic text region over num_symbols symbols."""
    code_length = 0
    while (1 << code_length) < num_symbols:
        code_length += 1
    return MQEncoder(), IntContexts(), Contexts(1 << (code_length + 1)), code_length


def text_region_arith(w, h, instances, sizes, num_symbols, x=0, y=0, op=0, strips=1,
                      s_offset=0, defpixel=0):
    """instances: (symbol id, left, top) placed with the top-left corner; sizes[id] = (w, h)."""
    log = {1: 0, 2: 1, 4: 2, 8: 3}[strips]
    flags = (log << 2) | (1 << 4) | (defpixel << 9) | ((s_offset & 0x1F) << 10)
    data = region_info(w, h, x, y, op) + struct.pack(">HI", flags, len(instances))
    enc, ints, ids, code_length = text_region_coder(num_symbols)
    by_strip = {}
    for sid, left, top in instances:
        by_strip.setdefault(top // strips * strips, []).append((left, top, sid))
    enc.integer(ints["dt"], 0)
    strip_t = 0
    first_s = 0
    for st in sorted(by_strip):
        enc.integer(ints["dt"], (st - strip_t) // strips)
        strip_t = st
        cur_s = None
        for left, top, sid in sorted(by_strip[st]):
            if cur_s is None:
                enc.integer(ints["fs"], left - first_s)
                first_s = left
            else:
                enc.integer(ints["ds"], left - cur_s - s_offset)
            if strips > 1:
                enc.integer(ints["it"], top - st)
            enc.symbol_id(ids, code_length, sid)
            cur_s = left + sizes[sid][0] - 1
        enc.integer(ints["ds"], None)
    return data + enc.flush()


def text_region_refined(w, h, instances, symbols, num_symbols):
    """One strip, top-left corner, refinement template 1. instances: (symbol id, left, top,
    refinement or None), every top the same; a refinement is (rdw, rdh, rdx, rdy, bitmap)
    refined against symbols[id]."""
    flags = (1 << 1) | (1 << 4) | (1 << 15)
    data = region_info(w, h) + struct.pack(">HI", flags, len(instances))
    enc, ints, ids, code_length = text_region_coder(num_symbols)
    refine = Contexts(1 << 10)
    enc.integer(ints["dt"], 0)
    enc.integer(ints["dt"], instances[0][2])
    cur_s = None
    for sid, left, top, refinement in instances:
        if cur_s is None:
            enc.integer(ints["fs"], left)
        else:
            enc.integer(ints["ds"], left - cur_s)
        enc.symbol_id(ids, code_length, sid)
        enc.integer(ints["ri"], 1 if refinement else 0)
        width = len(symbols[sid][0])
        if refinement:
            rdw, rdh, rdx, rdy, bm = refinement
            for name, v in (("rdw", rdw), ("rdh", rdh), ("rdx", rdx), ("rdy", rdy)):
                enc.integer(ints[name], v)
            encode_refinement(enc, refine, bm, symbols[sid], 1, rdw // 2 + rdx, rdh // 2 + rdy)
            width = len(bm[0])
        cur_s = left + width - 1
    enc.integer(ints["ds"], None)
    return data + enc.flush()


def pattern_dict(patterns, templ=0, mmr=False):
    pw, ph = len(patterns[0][0]), len(patterns[0])
    collective = [sum((p[y] for p in patterns), []) for y in range(ph)]
    data = struct.pack(">BBBI", (templ << 1) | int(mmr), pw, ph, len(patterns) - 1)
    if mmr:
        return data + tiff_g4(collective)
    enc = MQEncoder()
    encode_generic(enc, Contexts(1 << [16, 13, 10, 10][templ]), collective, templ, False,
                   [-pw, 0, -3, -1, 2, -2, -2, -2])
    return data + enc.flush()


def halftone_region(w, h, grays, patterns, gx, gy, step, op=0, templ=0, mmr=False, skip=False,
                    hop=0, defpixel=0):
    """grays[m][n]: the pattern index of each cell; cells are step pixels apart."""
    gh, gw = len(grays), len(grays[0])
    pw, ph = len(patterns[0][0]), len(patterns[0])
    bpp = 0
    while (1 << bpp) < len(patterns):
        bpp += 1
    flags = int(mmr) | (templ << 1) | (int(skip) << 3) | (hop << 4) | (defpixel << 7)
    data = region_info(w, h, 0, 0, op) + struct.pack(">BIIiiHH", flags, gw, gh, gx, gy,
                                                     step * 256, 0)
    skipmap = None
    if skip:
        skipmap = blank(gw, gh)
        for m in range(gh):
            for n in range(gw):
                x = (gx + m * 0 + n * step * 256) >> 8
                yy = (gy + m * step * 256 - n * 0) >> 8
                if x + pw <= 0 or x >= w or yy + ph <= 0 or yy >= h:
                    skipmap[m][n] = 1
    planes = []
    for j in range(bpp - 1, -1, -1):
        plane = blank(gw, gh)
        for m in range(gh):
            for n in range(gw):
                g = grays[m][n]
                if not (skipmap and skipmap[m][n]):
                    plane[m][n] = ((g ^ (g >> 1)) >> j) & 1
        planes.append(plane)
    at = [3 if templ <= 1 else 2, -1, -3, -1, 2, -2, -2, -2]
    if mmr:
        coded = b"".join(tiff_g4(plane) for plane in planes)
    else:
        enc = MQEncoder()
        contexts = Contexts(1 << [16, 13, 10, 10][templ])
        for plane in planes:
            encode_generic(enc, contexts, plane, templ, False, at, skipmap)
        coded = enc.flush()
    picture = blank(w, h, defpixel)
    for m in range(gh):
        for n in range(gw):
            if skipmap and skipmap[m][n]:
                continue
            x = (gx + n * step * 256) >> 8
            yy = (gy + m * step * 256) >> 8
            compose(picture, patterns[grays[m][n]], x, yy, hop)
    return data + coded, picture


# ---------------------------------------------------------------------------------------
# The hand-made streams.

def fixtures():
    """Yields (name, page bytes, globals bytes or None, picture or None, oracle, messages)."""
    rng = Rng(0x5EED30)
    W, H = 64, 40

    # Generic regions: every template with custom AT pixels, typical prediction on 0 and 1.
    for templ in range(4):
        for tpgdon in (False, True):
            bm = shapes_bitmap(rng, W, H, 9)
            if tpgdon:
                for y in range(10, 16):
                    bm[y] = list(bm[9])
                bm[0] = [0] * W
            at = {0: [2, -1, -4, -1, 1, -2, -3, -2], 1: [-2, -2], 2: [1, -2], 3: [-5, 0]}[templ]
            page = segment(0, 48, page_info(W, H)) + segment(
                1, 38, generic_region(bm, templ=templ, tpgdon=tpgdon, at=at))
            yield ("generic-t%d%s" % (templ, "-tpgdon" if tpgdon else ""), page, None, bm,
                   True, [])

    # MMR regions, one with long runs of both colours.
    wide = blank(3000, 6)
    for y in range(6):
        for x in range(3000):
            wide[y][x] = 1 if (x // (37 + 400 * y)) % 2 else 0
    for name, bm in (("mmr-shapes", shapes_bitmap(rng, 200, 60, 25)), ("mmr-long-runs", wide)):
        h, w = len(bm), len(bm[0])
        page = segment(0, 48, page_info(w, h)) + segment(1, 38, generic_region(bm, mmr=True))
        yield name, page, None, bm, True, []

    # Refinement of an intermediate region; TPGRON with template 0, and template 1.
    for templ, tpgron in ((0, True), (0, False), (1, True)):
        base = shapes_bitmap(rng, W, H, 8)
        target = [list(r) for r in base]
        for k in range(40):
            target[rng.below(H)][rng.below(W)] ^= 1
        page = segment(0, 48, page_info(W, H)) + segment(
            1, 36, generic_region(base)) + segment(
            2, 42, refinement_region(target, base, templ=templ, tpgron=tpgron), refs=[1])
        # jbig2dec does not take intermediate generic regions: refine the page instead. With
        # template 1 its typical prediction of refinement rows decides in the context of the
        # reference pixel right of the current one, where the corpus's refinement stream with
        # typical prediction (template 1, from another encoder) needs the current one: it
        # checks the others.
        oracle_page = segment(0, 48, page_info(W, H)) + segment(
            1, 38, generic_region(base)) + segment(
            2, 42, refinement_region(target, base, op=4, templ=templ, tpgron=tpgron))
        suffix = "-t%d%s" % (templ, "-tpgron" if tpgron else "")
        yield "refine-intermediate" + suffix, page, None, target, False, []
        yield "refine-page" + suffix, oracle_page, None, target, templ == 0 or not tpgron, []

    # A refined global bitmap: every rewind must find it again.
    base = shapes_bitmap(rng, W, H, 8)
    target = [list(r) for r in base]
    for k in range(30):
        target[rng.below(H)][rng.below(W)] ^= 1
    globals_ = segment(5, 36, generic_region(base))
    page = segment(0, 48, page_info(W, H)) + segment(
        6, 42, refinement_region(target, base, tpgron=True), refs=[5])
    yield "refine-global", page, globals_, target, False, []

    # Striped page of unknown height: stripe 8, a region at y = 10 of height 4 -> 14 rows.
    strip = shapes_bitmap(rng, 24, 4, 3)
    picture = blank(24, 14, 0)
    compose(picture, strip, 0, 10, 0)
    page = segment(0, 48, page_info(24, 0xFFFFFFFF, 0, 8)) + segment(
        1, 50, struct.pack(">I", 7)) + segment(2, 38, generic_region(strip, y=10)) + segment(
        3, 50, struct.pack(">I", 13))
    yield "striped-unknown-height", page, None, picture, True, []

    # End-of-page and end-of-file segments pass quietly; a region after them still counts.
    bm = shapes_bitmap(rng, 32, 16, 5)
    page = segment(0, 48, page_info(32, 16)) + segment(1, 49, b"") + segment(2, 51, b"") + \
        segment(3, 38, generic_region(bm))
    yield "end-segments", page, None, bm, False, []

    # A region whose code word lacks its FF AC end, followed by another region.
    a, b = shapes_bitmap(rng, 40, 20, 6), shapes_bitmap(rng, 40, 20, 6)
    picture = blank(40, 40)
    compose(picture, a, 0, 0, 0)
    compose(picture, b, 0, 20, 0)
    page = segment(0, 48, page_info(40, 40)) + segment(
        1, 38, generic_region(a, end=False)) + segment(2, 38, generic_region(b, y=20))
    yield "region-without-end", page, None, picture, True, []

    # Symbols: arithmetic dictionary, text region in two strips with an S offset.
    glyphs = [shapes_bitmap(rng, 5 + rng.below(9), 6 + rng.below(6), 3) for _ in range(12)]
    for g in glyphs:
        g[0][0] = 1
    dict_data, order = symbol_dict_arith(glyphs)
    held = [glyphs[i] for i in order]
    sizes = [(len(g[0]), len(g)) for g in held]
    placements = []
    picture = blank(96, 48)
    left = 2
    for k in range(14):
        sid = rng.below(len(held))
        top = 3 if k < 7 else 25
        if k == 7:
            left = 4
        placements.append((sid, left, top))
        compose(picture, held[sid], left, top, 0)
        left += sizes[sid][0] + 1
    text = text_region_arith(96, 48, placements, sizes, len(held), strips=2, s_offset=1)
    page = segment(0, 48, page_info(96, 48)) + segment(1, 0, dict_data) + segment(
        2, 38 - 32, text, refs=[1])
    yield "symbols-arith", page, None, picture, True, []

    # A reference to a missing segment is reported; the symbols found still serve.
    page = segment(0, 48, page_info(96, 48)) + segment(1, 0, dict_data) + segment(
        2, 6, text, refs=[1, 9])
    yield ("text-missing-reference", page, None, picture, False,
           ["Invalid segment reference in JBIG2 text region"])

    # A symbol number beyond the dictionary places nothing; the other instances stay.
    bad_ids = [(sid, l, t) for sid, l, t in placements[:7]] + [(13, 60, 25)]
    text_bad = text_region_arith(96, 48, bad_ids, sizes + [(1, 1)] * 4, 16)
    partial = blank(96, 48)
    for sid, l, t in placements[:7]:
        compose(partial, held[sid], l, t, 0)
    page = segment(0, 48, page_info(96, 48)) + segment(1, 0, dict_data) + segment(
        2, 6, text_bad, refs=[1])
    yield ("invalid-symbol-number", page, None, partial, False,
           ["Invalid symbol number in JBIG2 text region"])

    # The same dictionary as a global segment, and a page dictionary with the same number
    # whose symbols differ: the global one wins.
    other = [[[1 - v for v in row] for row in g] for g in held]
    other_data, _ = symbol_dict_arith(other)
    page_only = segment(0, 48, page_info(96, 48)) + segment(1, 0, other_data) + segment(
        2, 6, text, refs=[1])
    yield "global-wins", page_only, segment(1, 0, dict_data), picture, False, []

    # Seven referred dictionaries of one symbol each: a long-form header.
    singles = [shapes_bitmap(rng, 6, 8, 2) for _ in range(7)]
    for g in singles:
        g[3][3] = 1
    page = segment(0, 48, page_info(64, 12))
    for i, g in enumerate(singles):
        page += segment(10 + i, 0, symbol_dict_arith([g])[0])
    picture = blank(64, 12)
    placements = []
    for i in range(7):
        placements.append((i, 1 + 9 * i, 2))
        compose(picture, singles[i], 1 + 9 * i, 2, 0)
    text = text_region_arith(64, 12, placements, [(6, 8)] * 7, 7)
    page += segment(20, 6, text, refs=list(range(10, 17)))
    yield "long-form-references", page, None, picture, True, []

    # Huffman dictionaries with collective bitmaps: uncompressed (BMSIZE 0) and MMR.
    for mmr in (False, True):
        hglyphs = [shapes_bitmap(rng, 4 + rng.below(8), 7 + rng.below(3), 3) for _ in range(9)]
        hdata, horder = symbol_dict_huffman(hglyphs, mmr)
        hheld = [hglyphs[i] for i in horder]
        hsizes = [(len(g[0]), len(g)) for g in hheld]
        picture = blank(80, 20)
        placements = []
        left = 1
        for k in range(8):
            sid = rng.below(len(hheld))
            placements.append((sid, left, 4))
            compose(picture, hheld[sid], left, 4, 0)
            left += hsizes[sid][0] + 1
        text = text_region_arith(80, 20, placements, hsizes, len(hheld))
        page = segment(0, 48, page_info(80, 20)) + segment(1, 0, hdata) + segment(
            2, 6, text, refs=[1])
        yield ("symbols-huffman-" + ("mmr" if mmr else "bmsize0")), page, None, picture, True, []

    # A bad delta height ends the segments; the page decoded so far stays.
    bm = shapes_bitmap(rng, 32, 16, 5)
    bad = struct.pack(">H", 0) + bytes(v & 0xFF for v in NOMINAL_AT[0]) + struct.pack(">II", 1, 1)
    enc = MQEncoder()
    enc.integer(Contexts(512), -3)
    bad += enc.flush()
    later = shapes_bitmap(rng, 32, 16, 5)
    page = segment(0, 48, page_info(32, 16)) + segment(1, 38, generic_region(bm)) + segment(
        2, 0, bad) + segment(3, 38, generic_region(later, op=2))
    yield ("bad-delta-height", page, None, bm, False,
           ["Bad delta-height value in JBIG2 symbol dictionary"])

    # Pattern dictionaries and halftones: arithmetic and MMR planes, skipping, templates.
    for templ, mmr, skip in ((0, False, False), (1, False, True), (3, False, False),
                             (0, True, False), (2, False, True)):
        patterns = []
        for level in range(5):
            p = blank(4, 4)
            for k in range(level * 3):
                p[k % 4][(k * 3 + level) % 4] = 1
            patterns.append(p)
        grays = [[rng.below(5) for _ in range(12)] for _ in range(9)]
        gx, gy = (-6 * 256, -2 * 256) if skip else (0, 0)
        data, picture = halftone_region(44, 34, grays, patterns, gx, gy, 4, templ=templ,
                                        mmr=mmr, skip=skip)
        page = segment(0, 48, page_info(44, 34)) + segment(
            1, 16, pattern_dict(patterns, templ, mmr)) + segment(2, 22, data, refs=[1])
        name = "halftone-t%d%s%s" % (templ, "-mmr" if mmr else "", "-skip" if skip else "")
        yield name, page, None, picture, True, []


    # Refined instances beyond what the stream's data can carry. The stream is padded to 8208
    # bytes with an extension segment, for a budget of 256 refined pixels a byte: two white
    # 1024 x 1025 refinements leave 2048 pixels of it, the unrefined box after them is placed,
    # and the region ends at the next refinement (64 x 64), so the second box is not. jbig2dec
    # places both. (Each refinement is larger than the bitmaps the tests of damaged streams
    # allow, so that those cannot spend the budget on every damaged copy.)
    white, box = blank(1, 1), [[1] * 3 for _ in range(3)]
    dict_data, order = symbol_dict_arith([white, box])
    held = [[white, box][i] for i in order]
    w_id, b_id = order.index(0), order.index(1)
    big = (1023, 1024, 0, 0, blank(1024, 1025))
    instances = [(w_id, 0, 2, big)] * 2 + [(b_id, 4, 2, None),
                                           (w_id, 0, 2, (63, 63, 0, 0, blank(64, 64))),
                                           (b_id, 20, 2, None)]
    picture = blank(32, 8)
    compose(picture, box, 4, 2, 0)
    rest = segment(1, 0, dict_data) + segment(
        2, 6, text_region_refined(32, 8, instances, held, len(held)), refs=[1])
    head = segment(0, 48, page_info(32, 8))
    pad = 8208 - len(head) - len(rest) - len(segment(3, 62, b""))
    page = head + segment(3, 62, bytes(pad)) + rest
    assert len(page) == 8208
    yield "refinement-beyond-data", page, None, picture, False, []

    # A page closed as encoders close it: its region, an end of page and an end of file.
    bm = shapes_bitmap(rng, 40, 24, 6)
    page = segment(0, 48, page_info(40, 24)) + segment(1, 38, generic_region(bm)) + \
        segment(2, 49, b"") + segment(3, 51, b"", page=0)
    yield "page-and-file-ends", page, None, bm, True, []

    yield from typical_refinements()


def refinement_pair(rng, w, h):
    """A reference like a scanned page (shapes and lone dots) and a refinement of it: edges
    moved in most rows, as refinement of a near match does, so that typical prediction has
    typical rows, and a few rows changed anywhere."""
    base = shapes_bitmap(rng, w, h, 14)
    for _ in range(w * h // 50):
        x, y = 2 + rng.below(w - 4), 2 + rng.below(h - 4)
        if not any(base[y + j][x + i] for i in range(-2, 3) for j in range(-2, 3)):
            base[y][x] = 1
    target = [list(r) for r in base]
    odd_rows = {rng.below(h) for _ in range(h // 8)}
    for y in range(h):
        for x in range(w):
            if y in odd_rows:
                if rng.chance(1, 12):
                    target[y][x] ^= 1
            elif predicted_pixel(base, x, y) is None and rng.chance(1, 6):
                target[y][x] ^= 1
    return base, target


def typical_refinements():
    """The same refinement of a page coded with and without typical prediction (TPGRON), for
    template 0 with the nominal and with other AT pixels, and for template 1: each pair must
    give the same picture."""
    rng = Rng(0x7A6E0F)
    W, H = 64, 48
    for templ, at, label in ((0, [-1, -1, -1, -1], "t0"), (0, [-3, -1, 2, 2], "t0-at"),
                             (1, None, "t1")):
        base, target = refinement_pair(rng, W, H)
        # Typical rows in runs broken by others, so that the decision toggles both ways.
        flags = [typical_refinement_row(target, base, y) for y in range(H)]
        assert H // 2 < sum(flags) < H - 3 and flags[0], flags
        for tpgron in (False, True):
            refine = refinement_region(target, base, op=4, templ=templ, tpgron=tpgron, at=at)
            page = segment(0, 48, page_info(W, H)) + segment(1, 38, generic_region(base)) + \
                segment(2, 42, refine)
            # jbig2dec decides template 1 rows in another context (see refine-page above).
            oracle = templ == 0 or not tpgron
            yield ("refine-typical-%s%s" % (label, "-tpgron" if tpgron else ""), page, None,
                   target, oracle, [])


def write_fixtures(folder, seed_folder):
    manifest = []
    for name, page, globals_, picture, oracle, messages in fixtures():
        write(folder, name + ".jb2", page)
        gname = "-"
        if globals_ is not None:
            gname = name + ".globals.jb2"
            write(folder, gname, globals_)
        pname = "-"
        if picture is not None:
            pname = name + ".pbm"
            write(folder, pname, pbm(picture))
        manifest.append("\t".join([name, name + ".jb2", gname, pname, "yes" if oracle else "no",
                                   "|".join(messages) if messages else "-"]))
        if seed_folder:
            g = globals_ or b""
            head = bytes([len(g)]) if len(g) < 255 else bytes([255]) + struct.pack(">H", len(g))
            write(seed_folder, name, head + g + page)
    write(folder, "MANIFEST.tsv", ("\n".join(manifest) + "\n").encode())


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "tests", "data", "jbig2")
    seeds = argv[2] if len(argv) > 2 else os.path.join(here, "..", "fuzz", "corpus", "jbig2")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(seeds, exist_ok=True)
    write_mq_cases(folder)
    write_fixtures(folder, seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
