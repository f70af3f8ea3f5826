/*
 * Decodes two kinds of coded integers from a byte cursor: Huffman codes, a prefix followed by
 * range bits, and the mode and run-length codes of MMR bitmaps. The Huffman reader walks a table
 * line by line while it collects prefix bits. The MMR reader looks at a window of upcoming bits,
 * finds the code in tables built on first use, and removes only as many bits as that code is long.
 * In both, a missing cursor or the end of the data supplies 0xFF bytes counted in overrunBytes, so
 * decoding carries on without a separate error path. The MMR reader's reset has to run with the
 * cursor on the first coded byte, because skipToByte measures from there.
 */
#include "codecs/JBIG2Readers.h"

#include "base/ErrorReport.h"

#include <climits>

// Huffman reader

int JBIG2HuffmanReader::nextByte() {
  int c = cursor ? cursor->readByte() : -1;
  if (c < 0) {
    ++overrunBytes;
    return 0xFF;
  }
  return c;
}

int JBIG2HuffmanReader::nextBit() {
  if (bitsLeft == 0) {
    buffer = static_cast<unsigned int>(nextByte());
    bitsLeft = 8;
  }
  --bitsLeft;
  return (buffer >> bitsLeft) & 1;
}

// Reads n bits, first bit highest, for n from 0 to 32. With 3 bits left and n = 13 it takes those
// 3, one whole byte, then the top 2 bits of another byte, leaving bitsLeft at 6.
unsigned int JBIG2HuffmanReader::nextBits(int n) {
  uint64_t value = 0;
  int need = n;
  // Bits left in the current byte, then whole bytes, then the first bits of one more.
  if (bitsLeft > 0 && need > 0) {
    int take = need < bitsLeft ? need : bitsLeft;
    value = (buffer >> (bitsLeft - take)) & ((1u << take) - 1);
    bitsLeft -= take;
    need -= take;
  }
  while (need >= 8) {
    value = (value << 8) | static_cast<unsigned int>(nextByte());
    need -= 8;
  }
  if (need > 0) {
    buffer = static_cast<unsigned int>(nextByte());
    bitsLeft = 8 - need;
    value = (value << need) | (buffer >> bitsLeft);
  }
  return static_cast<unsigned int>(value);
}

// Relies on the coded lines standing in ascending prefix length: bits are read only when a line
// needs a longer prefix and are not put back. With prefixes 0, 10 and 110, the input 110 is
// compared as 1, then 11, then 110, and matches the third line.
bool JBIG2HuffmanReader::decodeValue(const JBIG2HuffmanCode *table, int *value) {
  unsigned int prefix = 0;
  unsigned int length = 0;
  for (const JBIG2HuffmanCode *line = table; line->rangeLength != kJBIG2RangeEnd; ++line) {
    if (line->prefixLength == 0 || line->prefixLength > 32) continue;
    while (length < line->prefixLength) {
      prefix = (prefix << 1) | static_cast<unsigned int>(nextBit());
      ++length;
    }
    if (length != line->prefixLength || prefix != line->prefix) continue;
    int64_t v;
    if (line->rangeLength == kJBIG2RangeOob) {
      // The same result as when no line matches; *value is left untouched in both cases.
      return false;
    } else if (line->rangeLength == kJBIG2RangeLower) {
      // The subtraction is done in 64 bits, since a 32-bit offset can carry the result far below
      // the int range.
      v = int64_t(line->value) - nextBits(32);
    } else if (line->rangeLength > 0) {
      int n = line->rangeLength > 32 ? 32 : line->rangeLength;
      v = int64_t(line->value) + nextBits(n);
    } else {
      v = line->value;
    }
    // Only damaged data leaves the int range; such a value is kept at its edge.
    if (v > INT_MAX) v = INT_MAX;
    // The lower edge is -INT_MAX, not INT_MIN, so a result can be negated without overflow.
    if (v < -INT_MAX) v = -INT_MAX;
    *value = static_cast<int>(v);
    return true;
  }
  return false;
}

// Sorts the table in place and gives each coded line its canonical prefix. The table must hold
// count + 1 entries, as table[count] is read as the terminator.
void JBIG2HuffmanReader::assignPrefixes(JBIG2HuffmanCode *table, int count) {
  // Stable selection sort: coded lines to the front by ascending prefix length.
  int coded = 0;
  for (int i = 0; i < count; ++i)
    if (table[i].prefixLength > 0) ++coded;
  for (int i = 0; i < coded; ++i) {
    int best = -1;
    for (int j = i; j < count; ++j) {
      if (table[j].prefixLength == 0) continue;
      // The strict comparison keeps the first of several equal lengths, so lines of one length
      // stay in their given order, on which their codes depend.
      if (best < 0 || table[j].prefixLength < table[best].prefixLength) best = j;
    }
    // The lines between i and best move up by one instead of being swapped, which preserves the
    // order of the rest.
    JBIG2HuffmanCode line = table[best];
    for (int j = best; j > i; --j)
      table[j] = table[j - 1];
    table[i] = line;
  }
  // The terminator moves to just behind the last coded line, so lines without a code drop out of
  // the table.
  table[coded] = table[count];
  table[coded].rangeLength = kJBIG2RangeEnd;
  unsigned int code = 0;
  for (int i = 0; i < coded; ++i) {
    if (i > 0) {
      unsigned int shift = table[i].prefixLength - table[i - 1].prefixLength;
      // Lengths 1, 2, 3, 3 give the codes 0, 10, 110, 111: add one, then append a zero for each
      // extra bit. A shift of 32 or more would be undefined for a 32-bit value, hence the separate
      // case.
      code = shift >= 32 ? 0 : (code + 1) << shift;
    }
    table[i].prefix = code;
  }
}

// MMR reader

namespace {

// The code word is spelled as '0' and '1' characters in the order the bits arrive.
struct RunCode {
  const char *bits;
  int value;
};

// T.4 code words: two-dimensional modes, white and black terminating and make-up codes,
// and the extended make-up codes shared by both colours.
const RunCode kTwoDimCodes[] = {
    {"1", kMmrVertical0},       {"011", kMmrVerticalR1},     {"010", kMmrVerticalL1},
    {"001", kMmrHorizontal},    {"0001", kMmrPass},          {"000011", kMmrVerticalR2},
    {"000010", kMmrVerticalL2}, {"0000011", kMmrVerticalR3}, {"0000010", kMmrVerticalL3},
};

const RunCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

const RunCode kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

const RunCode kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// A lookup entry: the code's length (0: no code) and its value.
struct Entry {
  uint8_t length = 0;
  int16_t value = 0;
};

int codeLength(const char *bits) {
  int n = 0;
  while (bits[n])
    ++n;
  return n;
}

// Leading zeros vanish here ("011" and "0011" both give 3), so a code is identified only together
// with its codeLength.
unsigned int codeValue(const char *bits) {
  unsigned int v = 0;
  for (int i = 0; bits[i]; ++i)
    v = (v << 1) | (bits[i] == '1' ? 1u : 0u);
  return v;
}

// Enters a code in a table indexed by a window of `windowBits` bits whose value lies in
// [base, base + size): every window that starts with the code.
void enter(Entry *table, int windowBits, unsigned int base, int size, const RunCode &code) {
  int len = codeLength(code.bits);
  // Codes too long for the window are passed over silently, which lets the constructor below offer
  // a whole code list to several tables.
  if (len > windowBits) return;
  // The bits after the code are free, so it fills a block of windows: "0001" in a 7-bit window
  // gives first = 8 and count = 8, windows 8 to 15.
  unsigned int first = codeValue(code.bits) << (windowBits - len);
  unsigned int count = 1u << (windowBits - len);
  for (unsigned int w = first; w < first + count; ++w) {
    // Black "0000110111" covers 12-bit windows 220 to 223, stored in black12 at 156 to 159; its
    // 13-bit windows start at 440 and so stay out of black13.
    if (w < base || w >= base + static_cast<unsigned int>(size)) continue;
    table[w - base].length = static_cast<uint8_t>(len);
    table[w - base].value = static_cast<int16_t>(code.value);
  }
}

struct MmrTables {
  Entry twoDim[128];  // 7-bit window
  Entry white9[512];  // 9-bit window, codes not starting with seven zeros
  Entry white12[32];  // 12-bit window below 32 (seven leading zeros)
  Entry black6[64];   // 6-bit window, codes with fewer than four leading zeros
  Entry black12[192]; // 12-bit window 64..255 (four or five leading zeros)
  Entry black13[128]; // 13-bit window below 128 (six or more leading zeros)

  MmrTables() {
    for (const RunCode &c : kTwoDimCodes)
      enter(twoDim, 7, 0, 128, c);
    for (const RunCode &c : kWhiteCodes)
      enter(white9, 9, 0, 512, c);
    for (const RunCode &c : kExtendedCodes) {
      enter(white12, 12, 0, 32, c);
      enter(black13, 13, 0, 128, c);
    }
    for (const RunCode &c : kBlackCodes) {
      enter(black6, 6, 0, 64, c);
      enter(black12, 12, 64, 192, c);
      enter(black13, 13, 0, 128, c);
    }
    // The 9-bit window of a white code never begins with seven zeros, nor the 6-bit window
    // of a black code with four.
    for (int w = 0; w < 4; ++w)
      white9[w] = Entry();
    black6[0] = black6[1] = black6[2] = black6[3] = Entry();
  }
};

const MmrTables &mmrTables() {
  static const MmrTables tables;
  return tables;
}

} // namespace

// Records the cursor's present position as start without moving it.
void JBIG2MmrReader::reset() {
  buffer = 0;
  bits = 0;
  consumed = 0;
  overrunBytes = 0;
  start = cursor ? cursor->pos : 0;
}

// Appends a byte at the low end of buffer; the unread bits are its lowest `bits` bits. Bytes
// supplied past the end count in consumed too.
void JBIG2MmrReader::readByte() {
  int c = cursor ? cursor->readByte() : -1;
  if (c < 0) {
    ++overrunBytes;
    c = 0xFF;
  }
  buffer = (buffer << 8) | static_cast<uint32_t>(c);
  bits += 8;
  ++consumed;
}

// Shows the next n bits without removing them. If fewer are loaded, zeros fill the right side: 3
// bits 011 seen through a 7-bit window give 0110000. A match is therefore valid only if its length
// does not exceed bits. The mask cuts off bits already used.
unsigned int JBIG2MmrReader::window(int n) const {
  if (bits >= n) return (buffer >> (bits - n)) & ((1u << n) - 1);
  return (buffer << (n - bits)) & ((1u << n) - 1);
}

void JBIG2MmrReader::skipBits(int n) {
  while (bits < n)
    readByte();
  bits -= n;
}

// Loads bytes only as needed. With just 01 loaded the padded window suggests 010, but its length 3
// exceeds 2, so another byte decides between 010 and 011. A bad code is reported without removing
// its bits.
int JBIG2MmrReader::readTwoDimCode() {
  const MmrTables &t = mmrTables();
  for (;;) {
    const Entry &e = t.twoDim[window(7)];
    if (e.length > 0 && e.length <= bits) {
      bits -= e.length;
      return e.value;
    }
    if (e.length == 0 && bits >= 7) {
      reportError(cursor ? cursor->pos : -1, "Bad two dim code in JBIG2 MMR stream");
      return kMmrBad;
    }
    readByte();
  }
}

// Returns the value of one code word, so a run of 64 or more takes several calls: 200 is make-up
// code 192 followed by terminating code 8.
int JBIG2MmrReader::readWhiteRun() {
  const MmrTables &t = mmrTables();
  for (;;) {
    Entry e;
    if (window(7) == 0) {
      // With fewer than 7 bits loaded the zeros may be padding, so the entry stays empty and
      // another byte is loaded.
      if (bits >= 7) e = t.white12[window(12) & 31];
    } else {
      e = t.white9[window(9)];
    }
    if (e.length > 0 && e.length <= bits) {
      bits -= e.length;
      return e.value;
    }
    if (bits >= 12) {
      reportError(cursor ? cursor->pos : -1, "Bad white code in JBIG2 MMR stream");
      // No white code is longer than 12 bits, so more input cannot help. Dropping one bit and
      // returning a run of 1 makes repeated calls advance through damaged data.
      --bits;
      return 1;
    }
    readByte();
  }
}

// Works like readWhiteRun, with the table picked by the number of leading zeros and codes of up to
// 13 bits.
int JBIG2MmrReader::readBlackRun() {
  const MmrTables &t = mmrTables();
  for (;;) {
    Entry e;
    if (window(6) == 0) {
      if (bits >= 6) e = t.black13[window(13) & 127];
    } else if (window(4) == 0) {
      // The first six bits are not all zero but the first four are, so the 12-bit window lies in
      // 64 to 255 and the index in 0 to 191.
      if (bits >= 4) e = t.black12[window(12) - 64];
    } else {
      e = t.black6[window(6)];
    }
    if (e.length > 0 && e.length <= bits) {
      bits -= e.length;
      return e.value;
    }
    if (bits >= 13) {
      reportError(cursor ? cursor->pos : -1, "Bad black code in JBIG2 MMR stream");
      --bits;
      return 1;
    }
    readByte();
  }
}

// Loads up to 24 bits but removes none, so the next read sees them again. A byte is added only
// while fewer than 24 are held, so loading here ends with at most 31.
uint32_t JBIG2MmrReader::peek24() {
  while (bits < 24)
    readByte();
  return (buffer >> (bits - 24)) & 0xFFFFFF;
}

// Drops the loaded bits and moves the cursor to n bytes after start. It only moves forward: a
// target behind the cursor leaves it in place. A negative n or a target past the end means the
// end.
void JBIG2MmrReader::skipToByte(int n) {
  bits = 0;
  buffer = 0;
  if (!cursor) return;
  int64_t target = int64_t(start) + n;
  if (n < 0 || target > cursor->end) target = cursor->end;
  if (target > cursor->pos) cursor->pos = static_cast<int>(target);
  // Recounted from the cursor, so bytes supplied past the end no longer take part.
  consumed = cursor->pos - start;
}

// Drops the rest of a partly used byte and returns whole unread bytes to the cursor. With 19 bits
// loaded, 3 are dropped and the cursor goes back 2 bytes, or 1 if one byte was supplied past the
// end.
void JBIG2MmrReader::alignToByte() {
  if (cursor) {
    int whole = bits / 8;
    // Bytes supplied past the end were never in the data.
    int back = whole - overrunBytes;
    if (back > 0) cursor->pos -= back;
    if (whole > 0) consumed -= whole;
  }
  bits = 0;
  buffer = 0;
}
