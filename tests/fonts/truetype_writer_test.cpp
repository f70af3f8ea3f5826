// The TrueType converters: hex strings and checksums, the sfnts array, Type 42, CIDFontType 2
// and Type 0 fonts, and the repaired TrueType file. fontTools reads the same outputs back in
// check_font_conversions.py; these tests pin the exact layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/PsText.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/support/CommaLocale.h"

namespace {

using namespace fonttest;

// Big-endian, as font files store numbers. Each byte goes through unsigned char first, since a
// byte such as 0xB1 may be negative as a char and would set the higher bits. The caller makes sure
// that four bytes are there.
uint32_t readU32(const Bytes &b, size_t pos) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[pos])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[pos + 2])) << 8) |
         static_cast<unsigned char>(b[pos + 3]);
}

unsigned readU16(const Bytes &b, size_t pos) {
  return (static_cast<unsigned>(static_cast<unsigned char>(b[pos])) << 8) |
         static_cast<unsigned char>(b[pos + 1]);
}

// The sizes are compared first because the subtraction would wrap for a text shorter than the
// tail.
bool endsWith(const Bytes &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Over a whole font the sum must be 0xB1B0AFBA, the value the "head" adjustment is chosen to
// produce; over one table it is that table's directory checksum.
uint32_t checksumOf(const Bytes &b) {
  return trueTypeChecksum(reinterpret_cast<const unsigned char *>(b.data()),
                          static_cast<int64_t>(b.size()));
}

// The hex strings between "<" and ">" of a text, decoded.
std::vector<Bytes> hexStrings(const std::string &text) {
  // Each "<" of the text must have a ">" after it, as the writers' output does.
  std::vector<Bytes> out;
  size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    const size_t end = text.find('>', pos);
    Bytes s;
    std::string digits;
    for (size_t i = pos + 1; i < end; ++i) {
      // Skips the line breaks the writer puts inside a string, so the pairs of digits below are
      // taken across lines.
      if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
        digits += text[i];
      }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
      s += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    out.push_back(s);
    pos = end + 1;
  }
  return out;
}

// The font an sfnts array holds: its strings joined, each odd-length one without its last byte.
Bytes sfntsFont(const std::string &text, const std::string &array = "sfnts") {
  const size_t start = text.find("/" + array + " [\n");
  if (start == std::string::npos) {
    return Bytes();
  }
  // Stopping at the end of this array keeps other hex strings of the output, such as a CIDMap, out
  // of the font.
  const size_t end = text.find("] def\n", start);
  Bytes font;
  for (const Bytes &s : hexStrings(text.substr(start, end - start))) {
    // Data is padded to a multiple of four, so an odd length shows the extra zero byte: 5 bytes
    // are written as 9, of which 8 belong to the font. When data is split into several strings,
    // those before the last have no extra byte and are kept whole.
    font += s.size() % 2 ? s.substr(0, s.size() - 1) : s;
  }
  return font;
}

// The numbers that follow the tag in a 16-byte directory entry, in file order. The offset counts
// from the start of the font, and the length leaves out padding.
struct DirEntry {
  uint32_t checksum;
  uint32_t offset;
  uint32_t length;
};

// The table directory of a font, by tag, and the tags in directory order.
std::map<std::string, DirEntry> tablesOf(const Bytes &font,
                                         std::vector<std::string> *order = nullptr) {
  std::map<std::string, DirEntry> tables;
  const unsigned n = readU16(font, 4);
  for (unsigned i = 0; i < n; ++i) {
    // The header takes 12 bytes, with the table count at byte 4, so entry 2 starts at byte 44.
    const size_t p = 12 + 16 * i;
    tables[font.substr(p, 4)] = {readU32(font, p + 4), readU32(font, p + 8), readU32(font, p + 12)};
    if (order) {
      order->push_back(font.substr(p, 4));
    }
  }
  return tables;
}

// A missing table and one of length 0 both give an empty result; tests that must tell them apart
// look at the directory through tablesOf.
Bytes tableData(const Bytes &font, const std::string &tag) {
  const auto tables = tablesOf(font);
  const auto it = tables.find(tag);
  return it == tables.end() ? Bytes() : font.substr(it->second.offset, it->second.length);
}

// Only the first four bytes change; checksums in the font stay as they were.
Bytes withVersion(Bytes font, uint32_t version) {
  const Bytes v = u32(version);
  font.replace(0, 4, v);
  return font;
}

// A TrueType font of the required tables with the given glyph data and loca entries, with the
// table checksums a font carries.
Bytes fontWithGlyphs(const Bytes &glyf, const std::vector<uint32_t> &loca, bool longLoca) {
  Bytes font = trueTypeWithGlyphs(glyf, loca, longLoca);
  // The loop runs over a separate copy of the directory, and each replacement puts four bytes in
  // place of four, so no table moves while the checksums are filled in.
  for (const auto &t : tablesOf(font)) {
    // The search starts behind the 12-byte header; the checksum follows the four-byte tag.
    const size_t entry = font.find(t.first, 12);
    font.replace(entry + 4, 4, u32(checksumOf(font.substr(t.second.offset, t.second.length))));
  }
  return font;
}

// Five bytes make the words 0x01020304 and 0x05000000, which add up to 0x06020304.
TEST(TrueTypeChecksum, SumsBigEndianWordsCompletingTheLastWithZeros) {
  const struct {
    Bytes data;
    uint32_t sum;
  } cases[] = {
      {Bytes(), 0},
      {Bytes("\x01\x02\x03\x04\x05", 5), 0x06020304},
      {Bytes("\x80", 1), 0x80000000},
      {Bytes("\xff\xff\xff\xff\x00\x00\x00\x02", 8), 1}, // modulo 2^32
  };
  for (const auto &c : cases) {
    EXPECT_EQ(checksumOf(c.data), c.sum) << testing::PrintToString(c.data);
  }
}

// Five bytes are filled up to eight and the extra zero makes nine. A line holds 32 bytes, but the
// break is written only when more data follows: 32 bytes keep the extra "00" on their own line,
// while a 33rd byte starts a new one.
TEST(WriteHexString, PadsToFourBytesAndOneZeroByteMore) {
  const Bytes ab32(32, '\xab');
  const std::string line(64, 'A');
  std::string abLine;
  for (int i = 0; i < 32; ++i) {
    abLine += "AB";
  }
  const struct {
    Bytes data;
    std::string text;
  } cases[] = {
      {Bytes("\x01\x02\x03\x04\x05", 5), "<010203040500000000>\n"},
      {Bytes(), "<00>\n"},
      {ab32, "<" + abLine + "00>\n"},
      {ab32 + "\xab", "<" + abLine + "\nAB00000000>\n"},
  };
  for (const auto &c : cases) {
    const Bytes out = written([&c](FoFiOutputFunc f, void *s) {
      writeHexString(reinterpret_cast<const unsigned char *>(c.data.data()),
                     static_cast<int64_t>(c.data.size()), f, s);
    });
    EXPECT_EQ(out, c.text);
  }
}

// PostScript strings are limited to 65535 bytes, so long data has to be split. Only the last
// string carries the extra zero: 70000 bytes give one of 65504 and one of 4496 + 1, the latter
// needing no padding because 4496 is a multiple of four.
TEST(WriteHexString, SplitsDataIntoStringsOfAtMost65504Bytes) {
  const Bytes data(70000, '\x11');
  const Bytes out = written([&data](FoFiOutputFunc f, void *s) {
    writeHexString(reinterpret_cast<const unsigned char *>(data.data()), 70000, f, s);
  });
  const size_t split = out.find(">\n<");
  ASSERT_NE(split, std::string::npos);
  EXPECT_EQ(out.find(">\n<", split + 1), std::string::npos);
  const std::vector<Bytes> strings = hexStrings(out);
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].size(), 65504u);
  EXPECT_EQ(strings[1].size(), 70000u - 65504u + 1);
  EXPECT_EQ(out.substr(out.size() - 4), "00>\n");
  // 32 bytes a line: the first string has 65504 / 32 lines.
  EXPECT_EQ(std::count(out.begin(), out.begin() + split, '\n'), 65504 / 32 - 1);
}

// Loads the subset font anew for each test. A failed assertion in SetUp keeps the test body from
// running, so the tests can use the bytes unchecked. Their expected numbers depend on this
// fixture: 24 glyphs, 2048 units per em and no hinting tables.
class TrueTypeWriter : public testing::Test {
protected:
  void SetUp() override {
    dejavu = readFile(fixturePath("dejavu-subset.ttf"));
    ASSERT_FALSE(dejavu.empty());
  }
  Bytes dejavu;
};

// The encoding array and the CharStrings treat names differently. Code 'C' keeps its name in the
// encoding, but glyph 24 is past the last glyph, 23, and gets no CharStrings entry; ".notdef" is
// defined once, first, and not again for 'D'. The entries run from high codes to low, which is why
// the space comes after both entries for "A".
TEST_F(TrueTypeWriter, Type42HeaderEncodingAndCharStrings) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  ASSERT_TRUE(tt);
  ASSERT_GT(tt->cmapCount(), 0);
  std::vector<uint16_t> codes(256, 0);
  codes['A'] = 5;
  codes['B'] = 5;
  codes['C'] = 24; // not a glyph of the font
  std::vector<const char *> names(256, nullptr);
  names['A'] = "A";
  names['B'] = "A"; // the lower code defines the name last
  names['C'] = "C";
  names['D'] = ".notdef";
  names[' '] = "x y/(z)";
  codes[' '] = 3;
  const Bytes out = written([&](FoFiOutputFunc f, void *s) {
    tt->writeType42Font("1 Font", names.data(), codes.data(), f, s);
  });
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(out.rfind("%!PS-TrueTypeFont-1\n"
                      "10 dict begin\n"
                      "/FontName /1#20Font def\n"
                      "/FontType 42 def\n"
                      "/FontMatrix [1 0 0 1 0 0] def\n"
                      "/FontBBox [0 -362 1606 1638] def\n"
                      "/PaintType 0 def\n"
                      "/Encoding 256 array\n"
                      "dup 0 /.notdef put\n",
                      0),
            0u);
  EXPECT_NE(out.find("dup 32 /x#20y#2f#28z#29 put\n"), std::string::npos);
  EXPECT_NE(out.find("dup 66 /A put\ndup 67 /C put\ndup 68 /.notdef put\n"), std::string::npos);
  EXPECT_NE(out.find("/CharStrings 256 dict dup begin\n"
                     "/.notdef 0 def\n"
                     "/A 5 def\n"
                     "/A 5 def\n"
                     "/x#20y#2f#28z#29 3 def\n"
                     "end readonly def\n"
                     "/sfnts [\n"),
            std::string::npos);
  EXPECT_TRUE(endsWith(out, "] def\nFontName currentdict end definefont pop\n"));
}

// With no encoding given, a code is named "c" and its two hexadecimal digits, so 65 becomes "c41".
// Codes that map to glyph 0 get no CharStrings entry of their own, which leaves ".notdef" and
// "c41".
TEST_F(TrueTypeWriter, Type42WithoutEncodingNamesCodes) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  std::vector<uint16_t> codes(256, 0);
  codes[0x41] = 7;
  const Bytes out = written(
      [&](FoFiOutputFunc f, void *s) { tt->writeType42Font("F", nullptr, codes.data(), f, s); });
  EXPECT_NE(out.find("dup 65 /c41 put\n"), std::string::npos);
  EXPECT_NE(out.find("/.notdef 0 def\n/c41 7 def\nend readonly def\n"), std::string::npos);
}

// The version is a 16.16 fixed-point number, so 0x00018000 is 1.5. PostScript needs the point
// whatever the decimal separator of the locale.
TEST_F(TrueTypeWriter, VersionIsWrittenWithGWhateverTheLocale) {
  const Bytes font = withVersion(dejavu, 0x00018000);
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(font);
  ASSERT_TRUE(tt);
  std::vector<uint16_t> codes(256, 0);
  // Has to be alive while the font is written, so it is declared before the call and lasts to the
  // end of the test.
  const CommaLocale comma;
  const Bytes out = written(
      [&](FoFiOutputFunc f, void *s) { tt->writeType42Font("F", nullptr, codes.data(), f, s); });
  EXPECT_EQ(out.rfind("%!PS-TrueTypeFont-1.5\n", 0), 0u);
}

TEST_F(TrueTypeWriter, SfntsListsTheRequiredTablesAndSumsToTheMagicNumber) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  const Bytes out =
      written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, nullptr, false); });
  const Bytes font = sfntsFont(out);
  ASSERT_GE(font.size(), 12u);
  std::vector<std::string> order;
  const auto tables = tablesOf(font, &order);
  // The subset has no hinting tables: they are listed with length 0 all the same.
  EXPECT_EQ(order, (std::vector<std::string>{"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca",
                                             "maxp", "prep"}));
  // An empty table sums to 0.
  for (const char *tag : {"cvt ", "fpgm", "prep"}) {
    EXPECT_EQ(tables.at(tag).length, 0u) << tag;
    EXPECT_EQ(tables.at(tag).checksum, 0u) << tag;
  }
  // These three fields serve a binary search of the directory: the largest power of two within 9
  // tables is 8, so 8 * 16 = 128, log2 of 8 is 3, and 9 * 16 - 128 = 16.
  EXPECT_EQ(readU16(font, 6), 128u); // search range
  EXPECT_EQ(readU16(font, 8), 3u);   // entry selector
  EXPECT_EQ(readU16(font, 10), 16u); // range shift
  // The table data starts right behind the directory, at byte 156, and an empty first table still
  // gets that offset.
  EXPECT_EQ(tables.at("cvt ").offset, 12u + 16 * 9);
  EXPECT_EQ(tables.at("head").length, 54u);
  EXPECT_EQ(checksumOf(font), 0xB1B0AFBAu);
  for (const auto &t : tables) {
    Bytes data = font.substr(t.second.offset, t.second.length);
    if (t.first == "head") {
      // The checksum of "head" is taken with its adjustment field, bytes 8 to 11, set to zero,
      // because the adjustment itself depends on the finished checksums.
      data.replace(8, 4, Bytes(4, '\0'));
    }
    EXPECT_EQ(checksumOf(data), t.second.checksum) << t.first;
  }
}

// The parser accepts a font with a short "head", but the writer needs all 54 bytes of the table,
// and it writes nothing at all rather than part of an array.
TEST_F(TrueTypeWriter, ShortHeadWritesNoSfnts) {
  // Short loca entries count units of two bytes, so {0, 2} is one glyph of four bytes.
  Bytes font = fontWithGlyphs(Bytes(4, '\0'), {0, 2}, false);
  // The "head" entry (the first) claims 52 bytes; its fields stay readable in the data.
  font.replace(12 + 12, 4, u32(52));
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(font);
  ASSERT_TRUE(tt);
  EXPECT_EQ(written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, "x", false); }), "");
}

// A damaged offset must not make the writer read past the font: the glyph keeps its claimed length
// of 392 bytes but is filled with zeros.
TEST_F(TrueTypeWriter, GlyphOutsideTheDataIsWrittenAsZeros) {
  // Short offsets 0, 4 and 200: glyph 1 runs from byte 8 to 400 of "glyf", past the data.
  const Bytes glyph0("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  const Bytes font = fontWithGlyphs(glyph0, {0, 4, 200}, false);
  // Makes sure that the claimed range ends beyond the whole file, not merely beyond "glyf".
  ASSERT_LT(font.size(), 400u);
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(font);
  ASSERT_TRUE(tt);
  const Bytes out =
      written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, nullptr, false); });
  const Bytes sfnts = sfntsFont(out);
  const auto tables = tablesOf(sfnts);
  EXPECT_EQ(tables.at("glyf").length, 400u);
  // Zero bytes add nothing to the sum, so the table's checksum is that of glyph 0 alone.
  EXPECT_EQ(tables.at("glyf").checksum, checksumOf(glyph0));
  EXPECT_EQ(tableData(sfnts, "glyf"), glyph0 + Bytes(392, '\0'));
  EXPECT_EQ(checksumOf(sfnts), 0xB1B0AFBAu);
}

// A glyph's length comes from the next higher offset, not from the next loca entry, which for
// glyph 1 would be 0 and lie before its start.
TEST_F(TrueTypeWriter, GlyphsLaidOutAgainFromTheSortedOffsets) {
  // Glyph 2 comes first in "glyf", then glyph 0 and glyph 1 (6 bytes, padded to 8).
  const Bytes glyf = Bytes("BBBBBBBB") + "AAAA" + "CCCCCC";
  // Sorted, the offsets are 0, 8, 12 and 18: glyph 2 has bytes 0 to 8, glyph 0 has 8 to 12 and
  // glyph 1 has 12 to 18, the end of the data.
  const Bytes font = fontWithGlyphs(glyf, {8, 12, 0, 18}, true);
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(font);
  ASSERT_TRUE(tt);
  const Bytes rewritten =
      written([&](FoFiOutputFunc f, void *s) { tt->writeTrueTypeFile(f, s, nullptr, nullptr); });
  // The output is in glyph order with lengths 4, 8 and 8 after padding, hence the new offsets 0,
  // 4, 12 and 20.
  EXPECT_EQ(tableData(rewritten, "glyf"), Bytes("AAAA") + "CCCCCC" + Bytes(2, '\0') + "BBBBBBBB");
  EXPECT_EQ(tableData(rewritten, "loca"), u32(0) + u32(4) + u32(12) + u32(20));
  // The missing tables are made up; the tables are sorted by tag.
  std::vector<std::string> order;
  tablesOf(rewritten, &order);
  EXPECT_EQ(order, (std::vector<std::string>{"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
                                             "name", "post"}));
  EXPECT_EQ(readU16(rewritten, 6), 128u); // 16 * 2^3 for 9 tables
  EXPECT_EQ(readU16(rewritten, 8), 3u);
  EXPECT_EQ(readU16(rewritten, 10), 16u);
  // One subtable at byte 12, in format 4: twelve 16-bit fields, 24 bytes, with a single segment
  // that ends at 0xffff.
  EXPECT_EQ(tableData(rewritten, "cmap"), u16(0) + u16(1) + u16(1) + u16(0) + u32(12) + u16(4) +
                                              u16(24) + u16(0) + u16(2) + u16(2) + u16(0) + u16(0) +
                                              u16(0xffff) + u16(0) + u16(0) + u16(0) + u16(0));
  // No records, so the string storage would start right behind the 6-byte header.
  EXPECT_EQ(tableData(rewritten, "name"), u16(0) + u16(0) + u16(6));
  EXPECT_EQ(tableData(rewritten, "post"), u32(0x00010000) + Bytes(28, '\0'));
  EXPECT_EQ(checksumOf(rewritten), 0xB1B0AFBAu);

  // The sfnts writer lays the glyphs out the same way.
  const Bytes sfnts =
      sfntsFont(written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, nullptr, false); }));
  EXPECT_EQ(tableData(sfnts, "glyf"), tableData(rewritten, "glyf"));
  EXPECT_EQ(tableData(sfnts, "loca"), tableData(rewritten, "loca"));
}

// Padding alone causes the overflow. The input ends at byte 131070, the highest offset a short
// entry can hold (65535 * 2), and the new layout ends at 4 + 4 + 131068 = 131076.
TEST_F(TrueTypeWriter, ShortOffsetsThatNoLongerFitBecomeLong) {
  // Glyphs of 2, 2 and 131066 bytes take 4, 4 and 131068 once padded: past 2 * 0xffff.
  const Bytes glyf(131070, '\x07');
  const Bytes font = fontWithGlyphs(glyf, {0, 1, 2, 65535}, false);
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(font);
  ASSERT_TRUE(tt);
  const Bytes sfnts =
      sfntsFont(written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, nullptr, false); }));
  EXPECT_EQ(tableData(sfnts, "loca"), u32(0) + u32(4) + u32(8) + u32(131076));
  // Byte 50 of "head" gives the loca format. It must change from 0 to 1 together with the table,
  // or a reader would take the long entries for short ones.
  EXPECT_EQ(readU16(tableData(sfnts, "head"), 50), 1u);
  EXPECT_EQ(checksumOf(sfnts), 0xB1B0AFBAu);
}

// Asking for vertical metrics adds "vhea" and "vmtx" to the nine tables. The font's units per em,
// 2048, serve as the advance height, stored once, in the first "vmtx" entry.
TEST_F(TrueTypeWriter, VerticalMetricsAreMadeUpWhenAsked) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  const Bytes sfnts =
      sfntsFont(written([&](FoFiOutputFunc f, void *s) { tt->writeSfnts(f, s, nullptr, true); }));
  std::vector<std::string> order;
  tablesOf(sfnts, &order);
  EXPECT_EQ(order.size(), 11u);
  const Bytes vhea = tableData(sfnts, "vhea");
  ASSERT_EQ(vhea.size(), 36u);
  EXPECT_EQ(readU32(vhea, 0), 0x00010000u);
  EXPECT_EQ(readU16(vhea, 10), 2048u); // advance height maximum: units per em
  EXPECT_EQ(readU16(vhea, 20), 1u);    // caret slope run
  EXPECT_EQ(readU16(vhea, 34), 1u);    // long vertical metrics
  const Bytes vmtx = tableData(sfnts, "vmtx");
  EXPECT_EQ(vmtx, u16(2048) + Bytes(24 * 4 - 2, '\0'));
  EXPECT_EQ(checksumOf(sfnts), 0xB1B0AFBAu);
}

// Covers three ways to write the CID map: one hex string for a short table, an array of strings
// for a long one, and a PostScript loop when no table is given.
TEST_F(TrueTypeWriter, CidType2MapForms) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  auto cidFont = [&tt](const uint16_t *map, int n) {
    return written(
        [&](FoFiOutputFunc f, void *s) { tt->writeCidType2Font("CF", map, n, false, f, s); });
  };
  // The last value is not a glyph of the font; map entries are written as they stand, four digits
  // each.
  const uint16_t three[] = {3, 7, 0x1234};
  const Bytes small = cidFont(three, 3);
  EXPECT_NE(small.find("/CIDFontName /CF def\n/CIDFontType 2 def\n/FontType 42 def\n"
                       "/CIDSystemInfo 3 dict dup begin\n  /Registry (Adobe) def\n"
                       "  /Ordering (Identity) def\n  /Supplement 0 def\n  end def\n"
                       "/GDBytes 2 def\n/CIDCount 3 def\n/CIDMap <\n  000300071234\n> def\n"
                       "/FontMatrix [1 0 0 1 0 0] def\n"),
            std::string::npos);
  EXPECT_NE(small.find("/Encoding [] readonly def\n/CharStrings 1 dict dup begin\n"
                       "  /.notdef 0 def\n  end readonly def\n/sfnts [\n"),
            std::string::npos);
  EXPECT_TRUE(endsWith(small, "] def\nCIDFontName currentdict end /CIDFont defineresource pop\n"));

  std::vector<uint16_t> big(70000);
  for (size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<uint16_t>(i);
  }
  // Two bytes an entry make 80000 bytes, too many for one PostScript string. The first string
  // holds 32752 entries (65504 bytes) and the second the other 7248.
  const Bytes large = cidFont(big.data(), 40000);
  EXPECT_NE(large.find("/CIDCount 40000 def\n/CIDMap [<\n  00000001"), std::string::npos);
  const size_t mapStart = large.find("/CIDMap [");
  const Bytes mapText = large.substr(mapStart, large.find("] def\n", mapStart) - mapStart);
  const std::vector<Bytes> strings = hexStrings(mapText);
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].size(), 2u * 32752);
  EXPECT_EQ(strings[1].size(), 2u * (40000 - 32752));
  EXPECT_NE(mapText.find("  ><\n"), std::string::npos);
  EXPECT_NE(large.find("  >\n] def\n"), std::string::npos);
  // CIDs are 16-bit: a longer table is cut.
  EXPECT_NE(cidFont(big.data(), 70000).find("/CIDCount 65536 def\n"), std::string::npos);

  // A null table means that each CID is its own glyph, so the count is the font's 24 glyphs. The
  // loop stores the high byte of CID i at 2 * i and the low byte at 2 * i + 1, which fills 48
  // bytes.
  const Bytes identity = cidFont(nullptr, 0);
  EXPECT_NE(identity.find("/CIDCount 24 def\n/CIDMap 48 string\n  0 1 23 {\n"
                          "    2 copy dup 2 mul exch -8 bitshift put\n"
                          "    1 index exch dup 2 mul 1 add exch 255 and put\n  } for\ndef\n"),
            std::string::npos);
}

// 40000 glyphs need 80000 bytes, so the identity map is built in two strings as well. The first
// covers CIDs 0 to 32766 in 65534 bytes; the second covers the remaining 7233 in 14466 bytes,
// adding 32767 to its loop index to get the CID.
TEST(TrueTypeWriterLarge, IdentityCidMapOfManyGlyphsIsBuiltInBlocks) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(minimalTrueType(40000));
  ASSERT_TRUE(tt);
  const Bytes out = written(
      [&](FoFiOutputFunc f, void *s) { tt->writeCidType2Font("CF", nullptr, 0, false, f, s); });
  EXPECT_NE(out.find("/CIDCount 40000 def\n/CIDMap [\n"
                     "  65534 string 0 1 32766 {\n"
                     "    2 copy dup 2 mul exch 0 add -8 bitshift put\n"
                     "    1 index exch dup 2 mul 1 add exch 0 add 255 and put\n"
                     "  } for\n"
                     "  14466 string 0 1 7232 {\n"
                     "    2 copy dup 2 mul exch 32767 add -8 bitshift put\n"
                     "    1 index exch dup 2 mul 1 add exch 32767 add 255 and put\n"
                     "  } for\n"
                     "] def\n"),
            std::string::npos);
}

// Each block font covers 256 CIDs, with the low byte of the CID as its code: N_00 has CIDs 0 to
// 255 and N_01 has 256 to 299.
TEST_F(TrueTypeWriter, Type0OfThreeHundredCidsHasTwoBlockFonts) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  std::vector<uint16_t> map(300);
  for (size_t i = 0; i < map.size(); ++i) {
    map[i] = static_cast<uint16_t>(i % 24);
  }
  const Bytes out = written(
      [&](FoFiOutputFunc f, void *s) { tt->writeType0Font("N", map.data(), 300, false, f, s); });
  // The font data is written once under a name of its own, and the block fonts refer to it instead
  // of repeating it.
  EXPECT_EQ(out.rfind("/N_sfnts [\n", 0), 0u);
  EXPECT_NE(out.find("10 dict begin\n/FontName /N_00 def\n/FontType 42 def\n"), std::string::npos);
  EXPECT_NE(out.find("/FontName /N_01 def\n"), std::string::npos);
  EXPECT_EQ(out.find("/FontName /N_02 def\n"), std::string::npos);
  EXPECT_NE(out.find("/sfnts N_sfnts def\n"), std::string::npos);
  // The searches that follow start here, because the first block font has entries with the same
  // names.
  const size_t second = out.find("/FontName /N_01 def\n");
  // Code 0 of this block is CID 256, glyph 256 mod 24 = 16. The last, code 43 (c2b), is CID 299,
  // glyph 11. The dictionary has room for 256 codes and ".notdef".
  EXPECT_NE(out.find("dup 43 /c2b put\nreadonly def\n/CharStrings 257 dict dup begin\n"
                     "/.notdef 0 def\n/c00 16 def\n",
                     second),
            std::string::npos);
  EXPECT_NE(out.find("/c2b 11 def\nend readonly def\n", second), std::string::npos);
  // With FMapType 2 the first byte of a two-byte code selects the block font and the second the
  // character in it, so the text bytes are simply the CID.
  EXPECT_NE(out.find("16 dict begin\n/FontName /N def\n/FontType 0 def\n"
                     "/FontMatrix [1 0 0 1 0 0] def\n/FMapType 2 def\n/Encoding [\n0\n1\n] def\n"
                     "/FDepVector [\n/N_00 findfont\n/N_01 findfont\n] def\n"
                     "FontName currentdict end definefont pop\n"),
            std::string::npos);

  // With no CIDs there are no block fonts, but the composite font is still written, with empty
  // arrays.
  const Bytes none = written(
      [&](FoFiOutputFunc f, void *s) { tt->writeType0Font("N", map.data(), 0, false, f, s); });
  EXPECT_EQ(none.find("/FontName /N_00"), std::string::npos);
  EXPECT_NE(none.find("/Encoding [\n] def\n/FDepVector [\n] def\n"), std::string::npos);
}

// Null for the name and the code table asks for no replacement. Unlike the sfnts array, a font
// file is not given empty hinting tables, so the bytes stay the same.
TEST_F(TrueTypeWriter, FileWithNothingToRepairIsWrittenUnchanged) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  EXPECT_EQ(
      written([&](FoFiOutputFunc f, void *s) { tt->writeTrueTypeFile(f, s, nullptr, nullptr); }),
      dejavu);
}

TEST_F(TrueTypeWriter, FileGetsTheGivenNameAndCodeTable) {
  Parsed<FoFiTrueType> tt = parseWith<FoFiTrueType>(dejavu);
  std::vector<uint16_t> codes(256);
  for (int c = 0; c < 256; ++c) {
    codes[c] = static_cast<uint16_t>(c % 24);
  }
  const Bytes out =
      written([&](FoFiOutputFunc f, void *s) { tt->writeTrueTypeFile(f, s, "Ab", codes.data()); });
  const Bytes cmap = tableData(out, "cmap");
  // 12 bytes of header and record, then a subtable of 544: 32 bytes of fields and segments and 256
  // glyph numbers of two bytes.
  ASSERT_EQ(cmap.size(), 556u);
  EXPECT_EQ(cmap.substr(0, 12), u16(0) + u16(1) + u16(3) + u16(1) + u32(12));
  // Two segments: codes 0 to 0xff, and the closing 0xffff, whose delta of 1 wraps to glyph 0. The
  // first segment's range offset of 4 counts from its own place, byte 40, and so leads to the
  // glyph numbers at byte 44.
  EXPECT_EQ(cmap.substr(12, 32), u16(4) + u16(544) + u16(0) + u16(4) + u16(4) + u16(1) + u16(0) +
                                     u16(0xff) + u16(0xffff) + u16(0) + u16(0) + u16(0xffff) +
                                     u16(0) + u16(1) + u16(4) + u16(0));
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(readU16(cmap, 44 + 2 * c), codes[c]);
  }
  const Bytes name = tableData(out, "name");
  // Four records of 12 bytes follow the 6-byte header, so the strings start at byte 54.
  EXPECT_EQ(name.substr(0, 6), u16(0) + u16(4) + u16(54));
  const Bytes ab = u16('A') + u16('b');
  Bytes regular;
  for (char ch : std::string("Regular")) {
    regular += u16(ch);
  }
  // Names 1 to 4 are the family, the style, the unique identifier and the full name. The given
  // name is used for all but the style, and the text is two bytes a character.
  for (unsigned id = 1; id <= 4; ++id) {
    const size_t r = 6 + 12 * (id - 1);
    EXPECT_EQ(name.substr(r, 8), u16(3) + u16(1) + u16(0x409) + u16(id));
    // A record ends with the length and then the offset of its string, counted from the start of
    // the strings.
    const Bytes text = name.substr(54 + readU16(name, r + 10), readU16(name, r + 8));
    EXPECT_EQ(text, id == 2 ? regular : ab) << id;
  }
  // The font's own tables stay; the new ones are counted in the checksums.
  EXPECT_EQ(tableData(out, "glyf"), tableData(dejavu, "glyf"));
  EXPECT_EQ(checksumOf(out), 0xB1B0AFBAu);
}

TEST(PsNames, DelimitersBlanksAndHighBytesAreEscaped) {
  const struct {
    const char *in;
    const char *name;
    const char *fontName;
  } cases[] = {
      {"Times-Roman", "Times-Roman", "Times-Roman"},
      {"A B", "A#20B", "A#20B"},
      {"%()/<>[]{}", "#25#28#29#2f#3c#3e#5b#5d#7b#7d", "#25#28#29#2f#3c#3e#5b#5d#7b#7d"},
      {"\x01\x7f\xff", "#01#7f#ff", "#01#7f#ff"},
      {"a#1", "a#1", "a#1"},
      {"1abc", "1abc", "f1abc"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(escapePsName(c.in), c.name) << c.in;
    EXPECT_EQ(safePsFontName(c.in), c.fontName) << c.in;
    // Escaping twice must change nothing more. This holds because "#" is left alone, as "a#1"
    // shows, so a name already escaped can be passed through again.
    EXPECT_EQ(escapePsName(escapePsName(c.in).c_str()), c.name) << c.in;
  }
}

} // namespace
