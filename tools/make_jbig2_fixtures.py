#!/usr/bin/env python3
"""Writes the JBIG2 test fixtures of tests/data/jbig2 with independent encoders.

- An MQ arithmetic encoder written from ITU-T T.88 Annex E, with the integer and symbol-ID
  encoding procedures of T.88 Annex A.

Usage: make_jbig2_fixtures.py [OUTPUT_FOLDER]   (default: tests/data/jbig2 of this tree)

Every output is a pure function of this script (its pseudo-random numbers come from a fixed
xorshift generator), so running it again gives the same bytes.
"""
import os
import struct
import sys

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


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "tests", "data", "jbig2")
    os.makedirs(folder, exist_ok=True)
    write_mq_cases(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
