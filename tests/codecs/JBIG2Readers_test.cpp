// Huffman and MMR readers: the standard tables B.1 to B.15, run-time prefix assignment, and
// the T.4 code words of the MMR reader.
#include "codecs/JBIG2Readers.h"

#include "support/Jbig2TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ties a table to its number in T.88 Annex B. The tests below index lines[count] as well as the
// lines before it, so count must leave the terminator out, and the array must hold it.
struct Table {
  const char *name;
  const JBIG2HuffmanCode *lines;
  int count; // lines before the terminator
};

// The counts are typed by hand rather than found by scanning, so that a line missing from a table,
// or one too many, shows up at the terminator assertion instead of silently changing what the
// loops cover.
const Table kTables[] = {
    {"B.1", kJBIG2TableA, 4},   {"B.2", kJBIG2TableB, 7},   {"B.3", kJBIG2TableC, 9},
    {"B.4", kJBIG2TableD, 6},   {"B.5", kJBIG2TableE, 8},   {"B.6", kJBIG2TableF, 14},
    {"B.7", kJBIG2TableG, 15},  {"B.8", kJBIG2TableH, 21},  {"B.9", kJBIG2TableI, 22},
    {"B.10", kJBIG2TableJ, 21}, {"B.11", kJBIG2TableK, 13}, {"B.12", kJBIG2TableL, 13},
    {"B.13", kJBIG2TableM, 13}, {"B.14", kJBIG2TableN, 5},  {"B.15", kJBIG2TableO, 13},
};

// ok is false for an out-of-band code, and value then means nothing.
struct Decoded {
  bool ok;
  int value;
};

// Decodes one value from the start of the bytes with a new reader, so no bits are left over from
// an earlier call. The cursor only points into the string, which therefore has to outlive the
// reader.
Decoded decodeBits(const std::string &bytes, const JBIG2HuffmanCode *table) {
  JBIG2Cursor cursor{reinterpret_cast<const uint8_t *>(bytes.data()), 0,
                     static_cast<int>(bytes.size())};
  JBIG2HuffmanReader reader;
  reader.setSource(&cursor);
  Decoded d{false, 0};
  d.ok = reader.decodeValue(table, &d.value);
  return d;
}

// Rebuilds the coded form of each line from the table itself, prefix first and offset after it,
// and decodes it against the whole table. A line hidden by an earlier one, or a base value wrongly
// combined with its offset, fails here. A wrong prefix would not, which is why the listed code
// words are tested separately.
TEST(JBIG2HuffmanReader, EveryStandardLineDecodesFromItsPrefix) {
  for (const Table &t : kTables) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(t.lines[t.count].rangeLength, kJBIG2RangeEnd);
    for (int i = 0; i < t.count; ++i) {
      const JBIG2HuffmanCode &line = t.lines[i];
      SCOPED_TRACE(i);
      ASSERT_GT(line.prefixLength, 0u);
      if (i > 0) {
        // Lines stand in order of prefix length, the same order assignPrefixes gives to tables
        // built at run time.
        EXPECT_GE(line.prefixLength, t.lines[i - 1].prefixLength);
      }
      // Lower and upper range lines keep a marker in rangeLength instead of a bit count; their
      // offset takes 32 bits.
      int range = line.rangeLength == kJBIG2RangeLower || line.rangeLength == kJBIG2RangeUpper ? 32
                  : line.rangeLength > 0 ? line.rangeLength
                                         : 0;
      std::vector<uint32_t> offsets = {0};
      // Together with 0 this tests both ends of a range: 4 bits give offsets 0 and 15. For 32 bits
      // the shift would be undefined and the largest offset would not fit the int result, so 1000
      // stands in.
      if (range > 0) offsets.push_back(range == 32 ? 1000u : (1u << range) - 1);
      for (uint32_t off : offsets) {
        MsbBitWriter w;
        w.bits(line.prefix, static_cast<int>(line.prefixLength));
        w.bits(off, range);
        Decoded d = decodeBits(w.bytes(), t.lines);
        if (line.rangeLength == kJBIG2RangeOob) {
          EXPECT_FALSE(d.ok);
        } else {
          ASSERT_TRUE(d.ok);
          // A lower range line counts downwards from its value: in table B.3 the base is -257, so
          // offset 1000 gives -1257. The sum is made in 64 bits to keep the unsigned offset from
          // turning a negative result into a large positive one.
          int64_t expected = line.rangeLength == kJBIG2RangeLower ? int64_t(line.value) - off
                                                                  : int64_t(line.value) + off;
          EXPECT_EQ(d.value, expected);
        }
      }
    }
  }
}

TEST(JBIG2HuffmanReader, StandardTablesArePrefixFree) {
  for (const Table &t : kTables) {
    SCOPED_TRACE(t.name);
    for (int i = 0; i < t.count; ++i)
      for (int j = 0; j < t.count; ++j) {
        if (i == j) continue;
        const JBIG2HuffmanCode &a = t.lines[i], &b = t.lines[j];
        // The pair is met again with i and j exchanged, so only the shorter code needs testing as
        // a prefix. Codes of equal length are compared whole, which also catches duplicates.
        if (a.prefixLength > b.prefixLength) continue;
        // Cuts the longer code to the length of the shorter one: 110 against 10 becomes 11, which
        // differs from 10.
        EXPECT_NE(b.prefix >> (b.prefixLength - a.prefixLength), a.prefix) << i << " " << j;
      }
  }
}

TEST(JBIG2HuffmanReader, CodesAsListedInTheStandard) {
  // Code words printed beside the lines of T.88 Annex B.
  struct Case {
    const JBIG2HuffmanCode *table;
    // Prefix and offset are adjacent literals that the compiler joins. 110 followed by sixteen
    // bits holding 1 is 272 + 1 = 273.
    const char *bits;
    bool ok;
    int value;
  } cases[] = {
      {kJBIG2TableA,
       "0"
       "0101",
       true, 5},
      {kJBIG2TableA,
       "10"
       "00000011",
       true, 19},
      {kJBIG2TableA,
       "110"
       "0000000000000001",
       true, 273},
      {kJBIG2TableA,
       "111"
       "00000000000000000000000000000010",
       true, 65810},
      {kJBIG2TableB, "111111", false, 0},
      {kJBIG2TableB,
       "111110"
       "00000000000000000000000000000000",
       true, 75},
      {kJBIG2TableB,
       "1110"
       "111",
       true, 10},
      {kJBIG2TableC,
       "11111110"
       "00000000",
       true, -256},
      {kJBIG2TableC,
       "11111111"
       "00000000000000000000000000000011",
       true, -260},
      {kJBIG2TableC, "111110", false, 0},
      {kJBIG2TableD, "0", true, 1},
      {kJBIG2TableD,
       "11111"
       "00000000000000000000000000000000",
       true, 76},
      {kJBIG2TableE,
       "1111110"
       "11111111",
       true, 0},
      {kJBIG2TableE,
       "1111111"
       "00000000000000000000000000000000",
       true, -256},
      {kJBIG2TableN, "0", true, 0},
      {kJBIG2TableN, "100", true, -2},
      {kJBIG2TableN, "111", true, 2},
      {kJBIG2TableO, "0", true, 0},
      {kJBIG2TableO, "100", true, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    MsbBitWriter w;
    w.bitText(c.bits);
    Decoded d = decodeBits(w.bytes(), c.table);
    EXPECT_EQ(d.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(d.value, c.value);
    }
  }
}

TEST(JBIG2HuffmanReader, AssignPrefixesSortsAndDropsUncodedLines) {
  // The initialisers give value, prefix length, range length and prefix. The count passed on the
  // next line leaves out the terminator.
  JBIG2HuffmanCode table[5] = {
      {10, 2, 0, 0}, {20, 0, 0, 0}, {30, 1, 0, 0}, {40, 2, 0, 0}, {0, 0, kJBIG2RangeEnd, 0}};
  JBIG2HuffmanReader::assignPrefixes(table, 4);
  // Lines are ordered by length, and equal lengths keep their order, so 10 stays ahead of 40.
  // Codes then count upwards: 0 for length 1, and (0 + 1) << 1 = 2 and 3 for length 2.
  EXPECT_EQ(table[0].value, 30);
  EXPECT_EQ(table[0].prefixLength, 1u);
  EXPECT_EQ(table[0].prefix, 0u);
  EXPECT_EQ(table[1].value, 10);
  EXPECT_EQ(table[1].prefix, 2u);
  EXPECT_EQ(table[2].value, 40);
  EXPECT_EQ(table[2].prefix, 3u);
  // The line of length 0 is gone, so the terminator moves up from index 4 to 3.
  EXPECT_EQ(table[3].rangeLength, kJBIG2RangeEnd);
  // Nothing coded: the terminator alone.
  JBIG2HuffmanCode empty[2] = {{5, 0, 0, 0}, {0, 0, kJBIG2RangeEnd, 0}};
  JBIG2HuffmanReader::assignPrefixes(empty, 1);
  EXPECT_EQ(empty[0].rangeLength, kJBIG2RangeEnd);
}

TEST(JBIG2HuffmanReader, NextBitsAndTheEndOfData) {
  std::string data("\xA5\x12\x34\x56\x78\x9A", 6);
  JBIG2Cursor cursor{reinterpret_cast<const uint8_t *>(data.data()), 0, 6};
  JBIG2HuffmanReader r;
  r.setSource(&cursor);
  EXPECT_EQ(r.nextBits(4), 0xAu);
  // A full 32-bit read that starts in the middle of a byte: the low half of A5, three whole bytes
  // and the high half of 78.
  EXPECT_EQ(r.nextBits(32), 0x51234567u);
  EXPECT_EQ(r.nextBit(), 1);
  // Drops the three unread bits of 78, so the next read starts at the byte 9A.
  r.reset();
  EXPECT_EQ(r.nextBits(8), 0x9Au);
  EXPECT_EQ(r.overrun(), 0);
  // Past the end: 1-bits.
  EXPECT_EQ(r.nextBits(12), 0xFFFu);
  EXPECT_EQ(r.nextBits(0), 0u);
  // The overrun counts bytes, not bits: twelve bits past the end needed two bytes, and the read of
  // 0 bits added none.
  EXPECT_EQ(r.overrun(), 2);
}

// MMR reader

TEST(JBIG2MmrReader, RunCodes) {
  struct Case {
    const char *bits;
    bool black;
    // One call returns one code word. A make-up code is not added to the terminating code after
    // it, so 1728 and 0 come back separately.
    std::vector<int> words; // code words read in turn
  } cases[] = {
      {"010011011"
       "00110101",
       false,
       {1728, 0}},
      {"0000001100101"
       "0000110111",
       true,
       {1728, 0}},
      {"00000001000"
       "000000011111",
       false,
       {1792, 2560}},
      {"00000001101"
       "000000010010",
       true,
       {1920, 1984}},
      {"0111"
       "1000"
       "00110100",
       false,
       {2, 3, 63}},
      {"11"
       "10"
       "000001100111"
       "0000001111",
       true,
       {2, 3, 63, 64}},
      {"00000010"
       "011000",
       false,
       {29, 1664}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    MsbBitWriter w;
    w.bitText(c.bits);
    // Held in a variable because the cursor keeps a bare pointer into it.
    std::string bytes = w.bytes();
    JBIG2Cursor cursor{reinterpret_cast<const uint8_t *>(bytes.data()), 0,
                       static_cast<int>(bytes.size())};
    JBIG2MmrReader r;
    r.setSource(&cursor);
    for (int expected : c.words)
      EXPECT_EQ(c.black ? r.readBlackRun() : r.readWhiteRun(), expected);
    // Looking ahead must not count as overrun: 0111 1000 00110100 fills exactly two bytes.
    EXPECT_EQ(r.overrun(), 0);
  }
}

TEST(JBIG2MmrReader, TwoDimCodesAndBadCodes) {
  MsbBitWriter w;
  // The nine valid codes, 40 bits in all, stand in the order of the expected modes below.
  w.bitText("1"
            "011"
            "010"
            "001"
            "0001"
            "000011"
            "000010"
            "0000011"
            "0000010"
            "0000000");
  std::string bytes = w.bytes();
  JBIG2Cursor cursor{reinterpret_cast<const uint8_t *>(bytes.data()), 0,
                     static_cast<int>(bytes.size())};
  JBIG2MmrReader r;
  r.setSource(&cursor);
  std::vector<int> modes;
  std::vector<std::string> messages = capturedMessages([&] {
    for (int i = 0; i < 9; ++i)
      modes.push_back(r.readTwoDimCode());
    // Seven zeros: no code; the bits stay.
    modes.push_back(r.readTwoDimCode());
    // Since nothing was consumed, this read fails in the same way and reports again. A caller that
    // retries needs its own way to stop.
    modes.push_back(r.readTwoDimCode());
  });
  EXPECT_EQ(modes, (std::vector<int>{kMmrVertical0, kMmrVerticalR1, kMmrVerticalL1, kMmrHorizontal,
                                     kMmrPass, kMmrVerticalR2, kMmrVerticalL2, kMmrVerticalR3,
                                     kMmrVerticalL3, kMmrBad, kMmrBad}));
  EXPECT_EQ(messages, (std::vector<std::string>(2, "Bad two dim code in JBIG2 MMR stream")));

  // Twelve zero bits are no white code, thirteen no black code: one bit goes, run 1.
  std::string zeros(4, '\0');
  // Unlike a bad two-dim code, a bad run code moves the reader on, so these 32 bits serve both
  // reads.
  JBIG2Cursor zc{reinterpret_cast<const uint8_t *>(zeros.data()), 0, 4};
  JBIG2MmrReader z;
  z.setSource(&zc);
  int white = 0, black = 0;
  messages = capturedMessages([&] {
    white = z.readWhiteRun();
    black = z.readBlackRun();
  });
  EXPECT_EQ(white, 1);
  EXPECT_EQ(black, 1);
  EXPECT_EQ(messages, (std::vector<std::string>{"Bad white code in JBIG2 MMR stream",
                                                "Bad black code in JBIG2 MMR stream"}));
}

TEST(JBIG2MmrReader, SkipToByteAndEofb) {
  std::string data("\x00\x10\x01\xAB\xCD", 5);
  JBIG2Cursor cursor{reinterpret_cast<const uint8_t *>(data.data()), 0, 5};
  JBIG2MmrReader r;
  r.setSource(&cursor);
  r.skipToByte(0);
  EXPECT_EQ(cursor.pos, 0);
  EXPECT_EQ(r.bytesConsumed(), 0);
  // Peeking consumes nothing: the skip of 24 bits after it still ends at byte 3.
  EXPECT_EQ(r.peek24(), 0x001001u);
  r.skipBits(24);
  r.alignToByte();
  EXPECT_EQ(cursor.pos, 3);
  r.reset();
  EXPECT_EQ(r.readTwoDimCode(), kMmrVertical0); // 0xAB starts with 1
  // The byte count restarts at reset, so 2 is measured from position 3 and includes the byte AB
  // already begun: 3 + 2 = 5.
  r.skipToByte(2);
  EXPECT_EQ(cursor.pos, 5);
}

} // namespace
