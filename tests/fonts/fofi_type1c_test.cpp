#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/FoFiStandardData.h"
#include "fonts/FoFiType1C.h"
#include "fonts/FontEncodings.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/Memory.h"

using namespace fonttest;

namespace {

Parsed<FoFiType1C> parse(const Bytes &bytes) {
  return parseWith<FoFiType1C>(bytes);
}

std::string glyphName(const FoFiType1C &ff, int glyph) {
  int sid = 0;
  if (!ff.charsetEntry(glyph, &sid)) {
    return "(none)";
  }
  char buf[256];
  bool ok = true;
  std::string name = ff.stringForSid(sid, buf, &ok);
  return ok ? name : "(bad)";
}

std::string nameOf(const char *const *enc, int code) {
  return enc && enc[code] ? enc[code] : "(null)";
}

// Charset format 0: one SID per glyph from glyph 1 on.
Bytes charset0(const std::vector<int> &sids) {
  Bytes out = u8(0);
  for (int sid : sids) {
    out += u16(sid);
  }
  return out;
}

} // namespace

TEST(FoFiType1C, FixturesMatchFontTools) {
  for (const char *file : {"nimbus-subset.cff", "nimbus-custom-encoding.cff"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<FoFiType1C> ff(FoFiType1C::fromFile(fixturePath(file).c_str()));
    ASSERT_TRUE(ff);
    std::string codes[256];
    bool standard = false;
    int charsetRows = 0;
    for (const auto &row : expectedFor("cff", file)) {
      if (row[0] == "name") {
        EXPECT_STREQ(ff->fontName(), row[1].c_str());
      } else if (row[0] == "glyphs") {
        EXPECT_EQ(ff->glyphCount(), std::stoi(row[1]));
      } else if (row[0] == "charset") {
        EXPECT_EQ(glyphName(*ff, std::stoi(row[1])), row[2]);
        ++charsetRows;
      } else if (row[0] == "encoding") {
        standard = row[1] == "standard";
      } else if (row[0] == "enc") {
        codes[std::stoi(row[1])] = row[2];
      }
    }
    EXPECT_EQ(charsetRows, ff->glyphCount());
    if (standard) {
      EXPECT_EQ(ff->builtinEncoding(), standardEncoding);
    } else {
      for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(nameOf(ff->builtinEncoding(), code), codes[code].empty() ? "(null)" : codes[code])
            << code;
      }
    }
    EXPECT_FALSE(ff->isCidKeyed());
    int count = -1;
    EXPECT_EQ(ff->cidToGlyphMap(&count), nullptr);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(FoFiType1C::fromFile(fixturePath("no-such-file.cff").c_str()), nullptr);
}

TEST(FoFiType1C, HeaderAndIndexes) {
  CffBuilder b;
  b.strings = {"Alpha", "Beta"};
  b.charset = charset0({391, 392});
  {
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_STREQ(ff->fontName(), "TestFont");
    EXPECT_EQ(glyphName(*ff.get(), 1), "Alpha");
    EXPECT_EQ(glyphName(*ff.get(), 2), "Beta");
    // An empty INDEX occupies exactly its two count bytes.
    const CffIndex &g = ff->globalSubrIndex();
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.startPos, g.pos + 2);
    EXPECT_EQ(g.endPos, g.pos + 2);
  }
  // A stray byte before the header is skipped.
  b.strayByte = true;
  {
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_EQ(glyphName(*ff.get(), 2), "Beta");
  }
  // The bias of the global subroutines follows their count.
  b.strayByte = false;
  for (auto c :
       {std::pair<int, int>{0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}}) {
    b.globalSubrCount = c.first;
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->globalSubrIndex().count, c.first);
    EXPECT_EQ(ff->globalSubrBias(), c.second) << c.first;
  }
}

TEST(FoFiType1C, StringForSid) {
  CffBuilder b;
  b.strings = {"One", "Two", "Three", "Four", std::string(300, 'x')};
  auto ff = parse(b.build());
  ASSERT_TRUE(ff);
  char buf[256];
  struct Case {
    int sid;
    const char *text;
    bool ok;
  } cases[] = {{0, ".notdef", true}, {1, "space", true},  {390, "Semibold", true},
               {391, "One", true},   {394, "Four", true}, {396, "", false},
               {-1, "", false},      {65535, "", false}};
  for (const Case &c : cases) {
    bool ok = true;
    EXPECT_STREQ(ff->stringForSid(c.sid, buf, &ok), c.text) << c.sid;
    EXPECT_EQ(ok, c.ok) << c.sid;
  }
  bool ok = true;
  EXPECT_EQ(std::strlen(ff->stringForSid(395, buf, &ok)), 255u); // cut at 255 bytes
  EXPECT_TRUE(ok);
}

TEST(FoFiType1C, DictionaryOperands) {
  struct Case {
    Bytes operand;
    double value;
  } cases[] = {
      {u8(30) + u8(0x1c) + u8(0x3f), 0.001},            // 1e-3
      {u8(30) + u8(0xe2) + u8(0xa2) + u8(0x5f), -2.25}, // -2.25
      {u8(30) + u8(0x0a) + u8(0x14) + u8(0x05) + u8(0x41) + u8(0xc3) + u8(0xff), 0.140541e-3},
      {u8(30) + u8(0x1b) + u8(0x2f), 100}, // 1e2
      {u8(30) + u8(0x1d) + u8(0x2f), 1},   // text after a blank is ignored
      {u8(30) + u8(0xff), 0},              // no digits
      {u8(30) + u8(0x1b) + u8(0x9f) + Bytes(), 1e9},
      {u8(28) + u16(0x8000), -32768},
      {u8(29) + u32(0x80000000u), INT_MIN},
      {u8(247) + u8(0), 108},
      {u8(254) + u8(255), -1131},
      {u8(32), -107},
  };
  for (const Case &c : cases) {
    CffBuilder b;
    b.topDictPrefix = c.operand + cffOp(0x0c02); // ItalicAngle
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_DOUBLE_EQ(ff->topDictionary().italicAngle, c.value);
  }
  // More than 64 characters: the rest of the nibbles is read but not kept.
  {
    Bytes real = u8(30);
    for (int i = 0; i < 40; ++i) {
      real += u8(0x11);
    }
    real += u8(0xff);
    CffBuilder b;
    b.topDictPrefix = real + cffOp(0x0c02) + cffInt(7) + cffOp(13);
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_DOUBLE_EQ(ff->topDictionary().italicAngle, 1.1111111111111111e63);
    EXPECT_EQ(ff->topDictionary().uniqueId, 7);
  }
}

TEST(FoFiType1C, OutOfRangeOperandsAreClamped) {
  const Bytes huge = u8(30) + u8(0x1b) + u8(0x30) + u8(0x0f);            // 1e300
  const Bytes tiny = u8(30) + u8(0xe1) + u8(0xb3) + u8(0x00) + u8(0xff); // -1e300
  const Bytes inf = u8(30) + u8(0x1b) + u8(0x99) + u8(0x9f);             // 1e999
  {
    CffBuilder b;
    b.topDictPrefix = huge + cffOp(13) + tiny + cffOp(0x0c05) + inf + cffOp(0x0c06);
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_EQ(ff->topDictionary().uniqueId, INT_MAX);
    EXPECT_EQ(ff->topDictionary().paintType, INT_MIN);
    EXPECT_EQ(ff->topDictionary().charstringType, INT_MAX);
  }
  // Offsets that clamp to the int range are damaged fonts, not crashes.
  for (const Bytes &value : {huge, tiny, inf}) {
    CffBuilder b;
    b.writeCharStrings = false;
    b.topDictPrefix = value + cffOp(17);
    EXPECT_FALSE(parse(b.build()));
    CffBuilder c;
    c.topDictPrefix = value + cffOp(15);
    EXPECT_FALSE(parse(c.build()));
    CffBuilder d;
    d.topDictPrefix = cffInt(10) + value + cffOp(18);
    EXPECT_FALSE(parse(d.build()));
  }
}

TEST(FoFiType1C, DamagedFontsGiveNull) {
  CffBuilder b;
  ASSERT_TRUE(parse(b.build()));
  // A top dictionary without CharStrings.
  b.writeCharStrings = false;
  EXPECT_FALSE(parse(b.build()));
  // An encoding supplement naming SID 400 when the String INDEX has 5 entries.
  {
    CffBuilder c;
    c.strings = {"a1", "a2", "a3", "a4", "a5"};
    c.encoding = u8(0x80) + u8(0) + u8(1) + u8(65) + u16(400);
    EXPECT_FALSE(parse(c.build()));
    c.encoding = u8(0x80) + u8(0) + u8(1) + u8(65) + u16(395);
    auto ff = parse(c.build());
    ASSERT_TRUE(ff);
    EXPECT_EQ(nameOf(ff->builtinEncoding(), 65), "a5");
  }
  // A charset that runs past the data (it is the last part of the font).
  {
    CffBuilder c;
    c.glyphs = 3;
    c.charset = u8(0) + u16(5); // one SID short
    EXPECT_FALSE(parse(c.build()));
  }
  // INDEX header damage: offset size 0 or 5, last offset past the end.
  {
    Bytes bad = CffBuilder().build();
    bad[4 + 2] = 5; // Name INDEX offset size
    EXPECT_FALSE(parse(bad));
    bad[4 + 2] = 0;
    EXPECT_FALSE(parse(bad));
    bad = CffBuilder().build();
    bad[4 + 4] = static_cast<char>(0xff); // Name INDEX last offset
    EXPECT_FALSE(parse(bad));
  }
  for (const Bytes &junk :
       {Bytes(), u8(1), u8(1) + u8(0) + u8(4), u8(1) + u8(0) + u8(4) + u8(1) + u16(1),
        u8(1) + u8(0) + u8(200) + u8(1)}) {
    EXPECT_FALSE(parse(junk));
  }
}

TEST(FoFiType1C, Charsets) {
  // Predefined charsets, named by the standard strings.
  struct Predef {
    int offset;
    std::vector<std::string> names;
  } predefs[] = {{0, {".notdef", "space", "exclam", "quotedbl"}},
                 {1, {".notdef", "space", "exclamsmall", "Hungarumlautsmall"}},
                 {2, {".notdef", "space", "dollaroldstyle", "dollarsuperior"}}};
  for (const Predef &p : predefs) {
    CffBuilder b;
    b.glyphs = 4;
    b.predefinedCharset = p.offset;
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(glyphName(*ff.get(), g), p.names[g]) << p.offset << " " << g;
    }
  }
  // Glyphs beyond a predefined charset have no SID.
  {
    CffBuilder b;
    b.glyphs = 90;
    b.predefinedCharset = 2;
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    EXPECT_EQ(glyphName(*ff.get(), 86), cffStandardStrings[cffExpertSubsetCharset[86]]);
    EXPECT_EQ(glyphName(*ff.get(), 87), "(none)");
  }
  // Format 1 and 2 ranges; a range running past the glyph count is cut at the last glyph.
  struct Case {
    Bytes data;
    std::vector<int> sids;
  } cases[] = {
      {u8(1) + u16(34) + u8(1) + u16(100) + u8(200), {0, 34, 35, 100, 101}},
      {u8(2) + u16(34) + u16(0) + u16(66) + u16(1000), {0, 34, 66, 67, 68}},
      {u8(0) + u16(5) + u16(6) + u16(7) + u16(8), {0, 5, 6, 7, 8}},
      {u8(3), {0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    CffBuilder b;
    b.glyphs = 5;
    b.charset = c.data;
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    for (int g = 0; g < 5; ++g) {
      int sid = -1;
      EXPECT_TRUE(ff->charsetEntry(g, &sid));
      EXPECT_EQ(sid, c.sids[g]) << g;
    }
    int sid;
    EXPECT_FALSE(ff->charsetEntry(5, &sid));
  }
}

TEST(FoFiType1C, Encodings) {
  // Glyphs 1 to 4 are "a" to "d" (SIDs 66 to 69).
  const Bytes charset = u8(1) + u16(66) + u8(3);
  struct Case {
    Bytes encoding;
    std::vector<std::pair<int, std::string>> codes; // every named code
  } cases[] = {
      // Format 0.
      {u8(0) + u8(4) + u8(10) + u8(11) + u8(12) + u8(13),
       {{10, "a"}, {11, "b"}, {12, "c"}, {13, "d"}}},
      // Format 0 naming more codes than there are glyphs; the supplement after all of them.
      {u8(0x80) + u8(6) + u8(10) + u8(11) + u8(12) + u8(13) + u8(14) + u8(15) + u8(1) + u8(20) +
           u16(70),
       {{10, "a"}, {11, "b"}, {12, "c"}, {13, "d"}, {20, "e"}}},
      // Format 1 with a range past 255 (skipped, the glyph still counts) and a later range.
      {u8(1) + u8(2) + u8(254) + u8(2) + u8(40) + u8(5), {{254, "a"}, {255, "b"}, {40, "d"}}},
      // Supplements: a code assigned twice keeps the later name.
      {u8(0x81) + u8(1) + u8(65) + u8(3) + u8(2) + u8(65) + u16(0) + u8(66) + u16(391),
       {{65, ".notdef"}, {66, "Extra"}, {67, "c"}, {68, "d"}}},
      // An unknown format assigns nothing.
      {u8(5), {}},
  };
  for (const Case &c : cases) {
    CffBuilder b;
    b.glyphs = 5;
    b.strings = {"Extra"};
    b.charset = charset;
    b.encoding = c.encoding;
    auto ff = parse(b.build());
    ASSERT_TRUE(ff);
    std::string want[256];
    for (const auto &code : c.codes) {
      want[code.first] = code.second;
    }
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(nameOf(ff->builtinEncoding(), code), want[code].empty() ? "(null)" : want[code])
          << code;
    }
  }
  // Predefined encodings are the shared tables.
  CffBuilder b;
  EXPECT_EQ(parse(b.build())->builtinEncoding(), standardEncoding);
  b.predefinedEncoding = 1;
  EXPECT_EQ(parse(b.build())->builtinEncoding(), expertEncoding);
  // A synthetic font has no encoding.
  CffBuilder s;
  s.synthetic = true;
  auto ff = parse(s.build());
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->builtinEncoding(), nullptr);
}

TEST(FoFiType1C, CidKeyedFonts) {
  CffBuilder b;
  b.cidKeyed = true;
  b.glyphs = 6;
  // CIDs 0, 10, 11, 12, 40, 11 (a later glyph with the same CID wins).
  b.charset = u8(2) + u16(10) + u16(2) + u16(40) + u16(0) + u16(11) + u16(0);
  b.fdCount = 3;
  b.privateDict = cffInt(-20) + cffInt(40) + cffInt(500) + cffInt(20) + cffOp(6) + cffInt(85) +
                  cffOp(10) + u8(30) + u8(0x2a) + u8(0x5f) + cffOp(20) + cffInt(12) + cffOp(21) +
                  cffInt(3) + cffInt(2) + cffOp(0x0c0c);
  struct Case {
    Bytes fdSelect;
    std::vector<int> fds;
    bool ok;
  } cases[] = {
      {Bytes(), {0, 0, 0, 0, 0, 0}, true},
      {u8(0) + u8(0) + u8(1) + u8(2) + u8(1) + u8(0) + u8(2), {0, 1, 2, 1, 0, 2}, true},
      {u8(0) + u8(0) + u8(1) + u8(7) + u8(1) + u8(0) + u8(2), {0, 1, 0, 1, 0, 2}, true},
      {u8(3) + u16(2) + u16(0) + u8(2) + u16(3) + u8(1) + u16(6), {2, 2, 2, 1, 1, 1}, true},
      // The first range starts late: uncovered glyphs use FD 0.
      {u8(3) + u16(1) + u16(2) + u8(1) + u16(6), {0, 0, 1, 1, 1, 1}, true},
      // A range ending past the glyph count, or going backwards, is damage.
      {u8(3) + u16(1) + u16(0) + u8(1) + u16(7), {}, false},
      {u8(3) + u16(2) + u16(3) + u8(1) + u16(2) + u8(1) + u16(6), {}, false},
      {u8(4), {0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.fdSelect));
    CffBuilder cb = b;
    cb.fdSelect = c.fdSelect;
    if (!c.ok) {
      EXPECT_FALSE(parse(cb.build()));
      continue;
    }
    auto ff = parse(cb.build());
    ASSERT_TRUE(ff);
    EXPECT_TRUE(ff->isCidKeyed());
    EXPECT_EQ(ff->builtinEncoding(), nullptr);
    EXPECT_EQ(ff->fdCount(), 3);
    for (int g = 0; g < 6; ++g) {
      EXPECT_EQ(ff->fdForGlyph(g), c.fds[g]) << g;
    }
    int count = 0;
    uint16_t *map = ff->cidToGlyphMap(&count);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(count, 41);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[10], 1);
    EXPECT_EQ(map[11], 5);
    EXPECT_EQ(map[12], 3);
    EXPECT_EQ(map[40], 4);
    EXPECT_EQ(map[13], 0);
    memFree(map);
    const CffPrivateDict &p = ff->privateDictionary(2);
    ASSERT_EQ(p.blueValuesCount, 4);
    EXPECT_EQ(p.blueValues[0], -20);
    EXPECT_EQ(p.blueValues[1], 20);
    EXPECT_EQ(p.blueValues[2], 520);
    EXPECT_EQ(p.blueValues[3], 540);
    EXPECT_TRUE(p.hasStdHW);
    EXPECT_DOUBLE_EQ(p.stdHW, 85);
    EXPECT_DOUBLE_EQ(p.defaultWidthX, 2.5);
    EXPECT_TRUE(p.defaultWidthXIsReal);
    EXPECT_DOUBLE_EQ(p.nominalWidthX, 12);
    EXPECT_FALSE(p.nominalWidthXIsReal);
    ASSERT_EQ(p.stemSnapHCount, 2);
    EXPECT_DOUBLE_EQ(p.stemSnapH[1], 5);
    EXPECT_DOUBLE_EQ(p.blueScale, 0.039625);
    EXPECT_FALSE(p.hasForceBold);
  }
}

TEST(FoFiType1C, CidKeyedWithoutFdArray) {
  CffBuilder b;
  b.cidKeyed = true;
  b.writeFdArray = false;
  b.privateDict = cffInt(85) + cffOp(10);
  b.charset = u8(0) + u16(7) + u16(3);
  auto ff = parse(b.build());
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->fdCount(), 1);
  EXPECT_FALSE(ff->privateDictionary(0).hasStdHW); // defaults only
  EXPECT_EQ(ff->fdForGlyph(2), 0);
  int count = 0;
  uint16_t *map = ff->cidToGlyphMap(&count);
  ASSERT_EQ(count, 8);
  EXPECT_EQ(map[7], 1);
  EXPECT_EQ(map[3], 2);
  memFree(map);
}

TEST(FoFiType1C, PrivateDictionaryEntries) {
  CffBuilder b;
  b.privateDict = cffInt(1) + cffOp(0x0c0e) + cffInt(50) + cffOp(19) + cffInt(2) + cffOp(0x0c11);
  auto ff = parse(b.build());
  ASSERT_TRUE(ff);
  const CffPrivateDict &p = ff->privateDictionary(0);
  EXPECT_TRUE(p.hasForceBold);
  EXPECT_TRUE(p.forceBold);
  EXPECT_EQ(p.languageGroup, 2);
  EXPECT_EQ(p.blueShift, 7);
  EXPECT_EQ(p.blueFuzz, 1);
  EXPECT_DOUBLE_EQ(p.expansionFactor, 0.06);
  EXPECT_EQ(p.subrsOffset, ff->topDictionary().privateOffset + 50); // absolute position
}

TEST(FoFiType1C, OperandStackOverflowIsHarmless) {
  // 60 operands before an operator: the stack keeps 49 and drops the rest.
  Bytes many;
  for (int i = 0; i < 60; ++i) {
    many += cffInt(i);
  }
  CffBuilder b;
  b.topDictPrefix = many + cffOp(5);
  // Later operators are lost with a full stack, so CharStrings is never seen.
  EXPECT_FALSE(parse(b.build()));
}

TEST(FoFiType1C, PrivateDictionaryWorkIsBounded) {
  // Every font dictionary points at one large private dictionary: a few are fine, thousands
  // would cost time out of proportion to the font's size and make it a damaged font.
  Bytes big;
  for (int i = 0; i < 500; ++i) {
    big += cffInt(1) + cffOp(10);
  }
  CffBuilder b;
  b.cidKeyed = true;
  b.privateDict = big;
  b.fdCount = 3;
  auto few = parse(b.build());
  ASSERT_TRUE(few);
  EXPECT_TRUE(few->privateDictionary(2).hasStdHW);
  b.fdCount = 5000;
  EXPECT_FALSE(parse(b.build()));
}
