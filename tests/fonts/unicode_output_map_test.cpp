// Unicode output maps: resident range tables, encoding, files in the "unicodeMap" format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"

namespace {

// Checks maps from Unicode values to output codes built in three ways: from resident range tables,
// from an encoder function, and from text lines of hex numbers. resident() and mapFromText() hand
// a test its map, and the test gives it back with release(). encoded() turns one encode() call
// into a byte vector, so an empty vector means nothing was written. The file tests also capture
// stderr around the parsing, because rejected lines show up only there and as missing entries.
// resident() knows four names and returns null for others, so its callers keep to those four.
UnicodeOutputMap *resident(const char *name) {
  struct {
    const char *name;
    const UnicodeRange *ranges;
    int count;
  } maps[] = {{"Latin1", latin1OutputRanges, latin1OutputRangesCount},
              {"ASCII7", ascii7OutputRanges, ascii7OutputRangesCount},
              {"Symbol", symbolOutputRanges, symbolOutputRangesCount},
              {"ZapfDingbats", zapfDingbatsOutputRanges, zapfDingbatsOutputRangesCount}};
  for (const auto &m : maps) {
    if (std::strcmp(m.name, name) == 0) {
      // A new map starts with one reference, so a test that never calls retain() gets 0 from its
      // first release().
      return new UnicodeOutputMap(new ByteString(name), false, m.ranges, m.count);
    }
  }
  return nullptr;
}

// The bytes encode() writes for u, as a vector (empty when it writes none).
std::vector<int> encoded(const UnicodeOutputMap *map, unsigned int u, int size = 8) {
  // size goes to encode() unchanged, so callers must keep it at 16 or less; the tests here pass 0
  // to 8.
  char buf[16];
  // The known fill keeps results repeatable: a byte that encode() counts but does not store cannot
  // pick up leftover stack data.
  std::memset(buf, 0x55, sizeof(buf));
  int n = map->encode(u, buf, size);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    // Plain char may be signed, and 0xE9 would then arrive as -23 and never equal the expected
    // 233.
    out.push_back(static_cast<unsigned char>(buf[i]));
  }
  return out;
}

// Reads a map from text through a temporary file.
UnicodeOutputMap *mapFromText(const char *name, const std::string &text) {
  // tmpfile() opens in binary update mode, so a "\r\n" in the text reaches the parser unchanged,
  // and the file disappears when it is closed.
  FILE *f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // Needed for two reasons: the parser must start at the first byte, and C requires a reposition
  // or flush between writing and reading the same stream.
  std::rewind(f);
  ByteString encodingName(name);
  UnicodeOutputMap *map = UnicodeOutputMap::readFromFile(&encodingName, f);
  // The stream is closed here, so readFromFile() has to leave it open; closing it twice is
  // undefined.
  std::fclose(f);
  return map;
}

using Bytes = std::vector<int>;

} // namespace

TEST(ResidentOutputMaps, RangeCountsAndOrder) {
  struct {
    const char *name;
    int count;
  } rows[] = {{"Latin1", 58}, {"ASCII7", 129}, {"Symbol", 121}, {"ZapfDingbats", 30}};
  for (const auto &row : rows) {
    UnicodeOutputMap *map = resident(row.name);
    EXPECT_EQ(map->rangeCount(), row.count) << row.name;
    EXPECT_EQ(map->kind(), kUnicodeMapResident);
    EXPECT_FALSE(map->isUnicodeOutput());
    for (int i = 0; i < map->rangeCount(); ++i) {
      const UnicodeRange *r = map->rangeAt(i);
      EXPECT_LE(r->start, r->end) << row.name << " " << i;
      // A range holds its code as a number of one to four bytes; the five-byte sequences in the
      // file tests are kept as explicit entries instead.
      EXPECT_GE(r->byteCount, 1);
      EXPECT_LE(r->byteCount, 4);
      if (i > 0) {
        // Strictly less rules out overlap as well as disorder, so a character falls in one range
        // at most. Neighbours may touch: ZapfDingbats has 0x2665 and 0x2666 as separate ranges,
        // and 0x2665 < 0x2666 passes.
        EXPECT_LT(map->rangeAt(i - 1)->end, r->start) << row.name << " " << i;
      }
    }
    EXPECT_EQ(map->release(), 0);
  }
}

// An empty byte list says the map has nothing for that character. Several bytes spell it out in
// simpler ones: U+0152 gives 0x4F 0x45, "OE", and U+2026 gives three full stops.
TEST(ResidentOutputMaps, SampleCharacters) {
  struct {
    const char *map;
    unsigned int u;
    Bytes bytes;
  } rows[] = {
      {"Latin1", 0x00E9, {0xE9}},
      {"Latin1", 0x2013, {0xAD}},
      {"Latin1", 0x0152, {0x4F, 0x45}},
      {"Latin1", 0x00AD, {}},
      {"Latin1", 0x0041, {0x41}},
      {"Latin1", 0x000A, {0x0A}},
      {"Latin1", 0x000D, {0x0D}},
      {"Latin1", 0x00A0, {0x20}},
      {"Latin1", 0x2026, {0x2E, 0x2E, 0x2E}},
      {"Latin1", 0xFB03, {0x66, 0x66, 0x69}},
      {"Latin1", 0xF7E1, {0xC1}},
      {"Latin1", 0x0009, {}},
      {"Latin1", 0x20AC, {}},
      {"Latin1", 0x10000, {}},
      {"ASCII7", 0x00D2, {0x4F}},
      {"ASCII7", 0x00D1, {0x4E}},
      {"ASCII7", 0x00F2, {0x6F}},
      {"ASCII7", 0x0060, {}},
      {"ASCII7", 0x00A9, {0x28, 0x63, 0x29}},
      {"ASCII7", 0x00A0, {}},
      {"ASCII7", 0x00C6, {0x41, 0x45}},
      {"ASCII7", 0x00E6, {0x61, 0x65}},
      {"ASCII7", 0x00C5, {0x41}},
      {"ASCII7", 0x00FF, {0x79}},
      {"ASCII7", 0x00D0, {}},
      {"ASCII7", 0x00DE, {}},
      {"ASCII7", 0x00DF, {}},
      {"ASCII7", 0x00F0, {}},
      {"ASCII7", 0x00FE, {}},
      {"ASCII7", 0x00D7, {0x78}},
      {"ASCII7", 0x00F7, {0x2F}},
      {"ASCII7", 0xF7E6, {0x41, 0x45}},
      {"ASCII7", 0xF7E9, {0x45}},
      {"ASCII7", 0xF7F2, {0x4F}},
      {"ASCII7", 0xF7FF, {0x59}},
      {"ASCII7", 0xF7F0, {}},
      {"ASCII7", 0xF7F7, {}},
      {"ASCII7", 0xF7FE, {}},
      {"ASCII7", 0x007E, {0x7E}},
      {"ASCII7", 0x000C, {0x0C}},
      {"Symbol", 0x0391, {0x41}},
      {"Symbol", 0x0392, {0x42}},
      {"Symbol", 0x00B5, {0x6D}},
      {"Symbol", 0x2126, {0x57}},
      {"Symbol", 0x2206, {0x44}},
      {"Symbol", 0xF8E5, {0x60}},
      {"Symbol", 0xF6DA, {0xD2}},
      {"Symbol", 0xF6D9, {0xD3}},
      {"Symbol", 0xF6DB, {0xD4}},
      {"Symbol", 0xF8E8, {0xE2}},
      {"Symbol", 0xF8E9, {0xE3}},
      {"Symbol", 0xF8EA, {0xE4}},
      {"Symbol", 0x00A9, {}},
      {"Symbol", 0x00AE, {}},
      {"Symbol", 0x2122, {}},
      {"Symbol", 0x0020, {0x20}},
      {"ZapfDingbats", 0x0020, {0x20}},
      {"ZapfDingbats", 0x2703, {0x23}},
      {"ZapfDingbats", 0x2768, {}},
  };
  for (const auto &row : rows) {
    UnicodeOutputMap *map = resident(row.map);
    EXPECT_EQ(encoded(map, row.u), row.bytes) << row.map << " U+" << std::hex << row.u;
    map->release();
  }
}

TEST(ResidentOutputMaps, ZapfDingbatsRanges) {
  // The full table: start, end, first code.
  const unsigned int expected[30][3] = {
      {0x0020, 0x0020, 0x20}, {0x2192, 0x2192, 0xD5}, {0x2194, 0x2195, 0xD6},
      {0x2460, 0x2469, 0xAC}, {0x25A0, 0x25A0, 0x6E}, {0x25B2, 0x25B2, 0x73},
      {0x25BC, 0x25BC, 0x74}, {0x25C6, 0x25C6, 0x75}, {0x25CF, 0x25CF, 0x6C},
      {0x25D7, 0x25D7, 0x77}, {0x2605, 0x2605, 0x48}, {0x260E, 0x260E, 0x25},
      {0x261B, 0x261B, 0x2A}, {0x261E, 0x261E, 0x2B}, {0x2660, 0x2660, 0xAB},
      {0x2663, 0x2663, 0xA8}, {0x2665, 0x2665, 0xAA}, {0x2666, 0x2666, 0xA9},
      {0x2701, 0x2704, 0x21}, {0x2706, 0x2709, 0x26}, {0x270C, 0x2727, 0x2C},
      {0x2729, 0x274B, 0x49}, {0x274D, 0x274D, 0x6D}, {0x274F, 0x2752, 0x6F},
      {0x2756, 0x2756, 0x76}, {0x2758, 0x275E, 0x78}, {0x2761, 0x2767, 0xA1},
      {0x2776, 0x2794, 0xB6}, {0x2798, 0x27AF, 0xD8}, {0x27B1, 0x27BE, 0xF1}};
  // Fatal on purpose: the loop below indexes a fixed 30 entries and would read past the end of a
  // shorter table.
  ASSERT_EQ(zapfDingbatsOutputRangesCount, 30);
  for (int i = 0; i < 30; ++i) {
    const UnicodeRange &r = zapfDingbatsOutputRanges[i];
    EXPECT_EQ(r.start, expected[i][0]) << i;
    EXPECT_EQ(r.end, expected[i][1]) << i;
    // The code belongs to the first character of the range, and later ones count up from it.
    // U+2703 lies in 0x2701 to 0x2704 with first code 0x21, so it encodes as 0x21 + 2 = 0x23, the
    // value SampleCharacters expects.
    EXPECT_EQ(r.code, expected[i][2]) << i;
    EXPECT_EQ(r.byteCount, 1) << i;
  }
}

TEST(UnicodeOutputMapEncode, BufferSizes) {
  UnicodeOutputMap *latin1 = resident("Latin1");
  EXPECT_EQ(encoded(latin1, 0x41, 0), Bytes{});
  // Encoding is all or nothing: a sequence that does not fit yields no bytes rather than its first
  // part.
  EXPECT_EQ(encoded(latin1, 0x0152, 1), Bytes{}) << "two bytes do not fit in one";
  EXPECT_EQ(encoded(latin1, 0x0152, 2), (Bytes{0x4F, 0x45}));

  // Only the first eight bytes are cleared, and never more than the buffer holds.
  char buf[16];
  std::memset(buf, 0x55, sizeof(buf));
  EXPECT_EQ(latin1->encode(0x41, buf, 16), 1);
  EXPECT_EQ(buf[0], 0x41);
  for (int i = 1; i < 8; ++i)
    EXPECT_EQ(buf[i], 0) << i;
  for (int i = 8; i < 16; ++i)
    EXPECT_EQ(buf[i], 0x55) << i;

  std::memset(buf, 0x55, sizeof(buf));
  // Latin1 has no entry for U+0009, so the result is 0, yet the clearing still takes place. With a
  // size of 3 it stops after three bytes, and the 0x55 fill from buf[3] on must survive.
  EXPECT_EQ(latin1->encode(0x0009, buf, 3), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(buf[i], 0) << i;
  for (int i = 3; i < 16; ++i)
    EXPECT_EQ(buf[i], 0x55) << i;

  // An exact-size heap buffer: the sanitizer catches any write past it.
  char *two = new char[2];
  // U+2014 becomes two hyphens and so needs the whole two-byte buffer; clearing a fixed eight
  // bytes here would overrun it.
  EXPECT_EQ(latin1->encode(0x2014, two, 2), 2);
  EXPECT_EQ(two[0], 0x2D);
  EXPECT_EQ(two[1], 0x2D);
  delete[] two;
  latin1->release();
}

namespace {

// Writes the UTF-8 bytes of values below 0x10000 (a stand-in for a function map's encoder).
int testUtf8(unsigned int u, char *out, int size) {
  // The last values for one, two and three bytes are 0x7F, 0x7FF and 0xFFFF; anything higher gets
  // 0 and is refused on the next line.
  int n = u < 0x80 ? 1 : u < 0x800 ? 2 : u <= 0xFFFF ? 3 : 0;
  if (n == 0 || size < n) return 0;
  if (n == 1) {
    out[0] = static_cast<char>(u);
  } else if (n == 2) {
    out[0] = static_cast<char>(0xC0 + (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    // For U+20AC: 0xE0 + 2 = 0xE2, then the middle six bits, 0x02, give 0x82, and the low six
    // bits, 0x2C, give 0xAC. These are the bytes FunctionMapClearsFirst expects.
    out[0] = static_cast<char>(0xE0 + (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
  }
  return n;
}

} // namespace

TEST(UnicodeOutputMapEncode, FunctionMapClearsFirst) {
  UnicodeOutputMap *map = new UnicodeOutputMap(new ByteString("UTF-8"), true, testUtf8);
  EXPECT_EQ(map->kind(), kUnicodeMapFunction);
  EXPECT_TRUE(map->isUnicodeOutput());
  char buf[8];
  std::memset(buf, 0x55, sizeof(buf));
  ASSERT_EQ(map->encode(0x20AC, buf, 8), 3);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xE2);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x82);
  EXPECT_EQ(static_cast<unsigned char>(buf[2]), 0xAC);
  // testUtf8() stores only three bytes for this character, so the zeros after them must come from
  // encode() itself. It has to clear before calling the function, or it would wipe the result.
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(buf[i], 0) << i;
  ByteString utf8("UTF-8"), latin1("Latin1"), utf8x("UTF-8x");
  EXPECT_TRUE(map->matches(&utf8));
  EXPECT_FALSE(map->matches(&latin1));
  // "UTF-8x" begins with the map's whole name, so this fails if matches() compares only a prefix.
  EXPECT_FALSE(map->matches(&utf8x));
  map->release();
}

// release() returns the references that remain. One from construction and two from retain() make
// three, hence 2, 1 and 0; the map must not be touched after the 0.
TEST(UnicodeOutputMapRefs, RetainAndRelease) {
  UnicodeOutputMap *map = resident("ASCII7");
  map->retain();
  map->retain();
  EXPECT_EQ(map->release(), 2);
  EXPECT_EQ(map->release(), 1);
  EXPECT_EQ(map->release(), 0); // deleted here; the sanitizer checks for leaks
}

TEST(UnicodeMapFile, RangesAndExplicitEntries) {
  // Capturing has to start before the map is read and be ended by GetCapturedStderr() before
  // another capture may begin.
  testing::internal::CaptureStderr();
  UnicodeOutputMap *map = mapFromText("Test",
                                      "20 7E 20\n"             // 95 values
                                      "41\n"                   // bad: one token
                                      "\n"                     // bad: no token
                                      "00A0\t00C0\r\n"         // single value, CRLF
                                      "2022 0102030405\n"      // explicit entry, 5 bytes
                                      "2023 2024 0102030405\n" // bad: range code too long
                                      "3000 E38080\n");
  std::string err = testing::internal::GetCapturedStderr();
  // Bad lines are reported and skipped; they do not make the whole read fail.
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->kind(), kUnicodeMapFromFile);
  EXPECT_FALSE(map->isUnicodeOutput());
  ASSERT_EQ(map->rangeCount(), 3);
  EXPECT_EQ(map->rangeAt(0)->start, 0x20u);
  EXPECT_EQ(map->rangeAt(0)->end, 0x7Eu);
  EXPECT_EQ(map->rangeAt(0)->end - map->rangeAt(0)->start + 1, 95u);
  EXPECT_EQ(map->rangeAt(1)->start, 0xA0u);
  EXPECT_EQ(map->rangeAt(1)->end, 0xA0u);
  EXPECT_EQ(map->rangeAt(2)->byteCount, 3);
  ASSERT_EQ(map->explicitCount(), 1);
  EXPECT_EQ(map->explicitAt(0)->byteCount, 5);

  EXPECT_EQ(encoded(map, 0x41), Bytes{0x41});
  EXPECT_EQ(encoded(map, 0xA0), (Bytes{0x00, 0xC0})) << "four digits make two bytes";
  EXPECT_EQ(encoded(map, 0x3000), (Bytes{0xE3, 0x80, 0x80}));
  EXPECT_EQ(encoded(map, 0x2022), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(encoded(map, 0x2022, 4), Bytes{}) << "five bytes do not fit in four";
  // The rejected range line leaves nothing behind, not even for its first character.
  EXPECT_EQ(encoded(map, 0x2023), Bytes{});
  EXPECT_EQ(encoded(map, 0x10), Bytes{});

  EXPECT_NE(err.find("Error: Bad line (2) in unicodeMap file for the 'Test' encoding"),
            std::string::npos)
      << err;
  // Blank and rejected lines still count, so the numbers in the reports are positions in the file.
  EXPECT_NE(err.find("Bad line (3) in unicodeMap file"), std::string::npos) << err;
  EXPECT_NE(err.find("Bad line (6) in unicodeMap file"), std::string::npos) << err;
  EXPECT_EQ(err.find("Bad line (1)"), std::string::npos) << err;
  EXPECT_EQ(err.find("Bad line (5)"), std::string::npos) << err;
  map->release();
}

TEST(UnicodeMapFile, OverlongEntriesAreRejected) {
  std::string sixteen(32, 'A');   // 16 bytes: fits
  std::string seventeen(34, 'B'); // 17 bytes: longer than an entry holds
  testing::internal::CaptureStderr();
  UnicodeOutputMap *map =
      mapFromText("Long", "2022 " + sixteen + "\n2023 " + seventeen + "\n2024 2A\n");
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(map->explicitCount(), 1);
  EXPECT_EQ(map->explicitAt(0)->byteCount, 16);
  // encode() is called directly because encoded() passes a size of 8 by default, too small for a
  // 16-byte entry.
  char buf[16];
  ASSERT_EQ(map->encode(0x2022, buf, 16), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(static_cast<unsigned char>(buf[i]), 0xAA) << i;
  EXPECT_EQ(map->encode(0x2023, buf, 16), 0);
  // The line after the rejected one is still read; its single byte makes it a range, which is why
  // explicitCount() stays at 1.
  EXPECT_EQ(encoded(map, 0x2024), Bytes{0x2A});
  EXPECT_NE(err.find("Bad line (2) in unicodeMap file for the 'Long' encoding"), std::string::npos)
      << err;
  map->release();
}

TEST(UnicodeMapFile, LongLinesCountAsSeveralLines) {
  // A 300-byte line is read as 255 bytes and the rest; each chunk counts as a line.
  std::string line = "41 " + std::string(296, '4') + "\n";
  testing::internal::CaptureStderr();
  UnicodeOutputMap *map = mapFromText("Chunks", line + "42 43\n");
  std::string err = testing::internal::GetCapturedStderr();
  // Chunk 1 has an over-long code (bad), chunk 2 is one token (bad), line 3 is a range.
  EXPECT_NE(err.find("Bad line (1)"), std::string::npos) << err;
  EXPECT_NE(err.find("Bad line (2)"), std::string::npos) << err;
  EXPECT_EQ(err.find("Bad line (3)"), std::string::npos) << err;
  EXPECT_EQ(encoded(map, 0x42), Bytes{0x43});
  map->release();
}

TEST(UnicodeMapFile, HexNumbersAsScanned) {
  // "%x"-style numbers: an optional 0x prefix; no digits reads as 0; extra tokens are ignored.
  testing::internal::CaptureStderr();
  UnicodeOutputMap *map = mapFromText("Hex", "0x30 0x39 0x0031\nzz 7A\n60 61 62 extra\n");
  // The text is dropped, but the call is still needed to end the capture.
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(map->rangeCount(), 3);
  EXPECT_EQ(map->rangeAt(0)->start, 0x30u);
  EXPECT_EQ(map->rangeAt(0)->end, 0x39u);
  EXPECT_EQ(map->rangeAt(0)->code, 0x31u);
  // The entry starting at 0 stays behind the one starting at 0x30, so ranges keep the order of the
  // file rather than being sorted.
  EXPECT_EQ(map->rangeAt(1)->start, 0u);
  EXPECT_EQ(map->rangeAt(2)->code, 0x62u);
  map->release();
}

TEST(UnicodeMapFile, ManyRangesGrowTheArray) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    char line[32];
    // Only even offsets are used, which leaves a gap after each range. The last, i = 99, maps
    // U+01C6 to 0x63, and U+01C7 must give nothing.
    std::snprintf(line, sizeof(line), "%04X %02X\n", 0x100 + 2 * i, i);
    text += line;
  }
  for (int i = 0; i < 40; ++i) {
    char line[48];
    // Ten hex digits make five bytes, so these lines fill the explicit entries and leave the range
    // count at 100.
    std::snprintf(line, sizeof(line), "%04X 01020304%02X\n", 0x3000 + i, i);
    text += line;
  }
  UnicodeOutputMap *map = mapFromText("Many", text);
  EXPECT_EQ(map->rangeCount(), 100);
  EXPECT_EQ(map->explicitCount(), 40);
  for (int i = 0; i < 100; ++i) {
    // Braces build a vector with the single element i, where parentheses would build i zeros. For
    // i = 0 one zero byte is expected, which differs from no output.
    EXPECT_EQ(encoded(map, 0x100 + 2 * i), Bytes{i}) << i;
    EXPECT_EQ(encoded(map, 0x101 + 2 * i), Bytes{}) << i;
  }
  EXPECT_EQ(encoded(map, 0x3027), (Bytes{1, 2, 3, 4, 0x27}));
  map->release();
}

TEST(UnicodeMapFile, MissingFileIsReported) {
  // No configuration names a file for this encoding.
  ByteString name("NoSuchEncoding");
  testing::internal::CaptureStderr();
  EXPECT_EQ(UnicodeOutputMap::parseFile(&name), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Couldn't find unicodeMap file for the 'NoSuchEncoding' encoding"),
            std::string::npos)
      << err;

  UnicodeOutputMapCache cache;
  testing::internal::CaptureStderr();
  // The cache passes the failure on as null, so there is no map to release; stderr is captured
  // again only to keep the report out of the test output.
  EXPECT_EQ(cache.obtain(&name), nullptr);
  testing::internal::GetCapturedStderr();
}
