// The static font data: base-14 metrics and widths, encodings, glyph names and their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fonts/BuiltinFontMetrics.h"
#include "fonts/BuiltinWidthTable.h"
#include "fonts/FontEncodings.h"
#include "fonts/GlyphNameTable.h"
#include "pdf/ByteString.h"

namespace {

// One expected row for a built-in font. Row i is compared with builtinFontMetrics[i] and
// builtinFontWidths[i], so the rows must stand in the same order as those arrays.
struct MetricsRow {
  const char *name;
  // Compared by address, so it has to be the very array the font refers to, not an equal copy.
  const char *const *encoding;
  int ascent, descent;
  int bbox[4];
  // Counts the font's width entries, which can outnumber the codes its encoding names: Helvetica
  // has 315 widths, while standardEncoding names 149 codes.
  int widthCount;
  int spaceWidth;
};

// The position is part of the data: other tests use 0 for Courier, 4 for Helvetica, 8 for Symbol,
// 12 for Times-Roman and 13 for ZapfDingbats. A missing row would still compile and leave a zeroed
// one with a null name at the end.
const MetricsRow kMetrics[kBuiltinFontCount] = {
    {"Courier", standardEncoding, 629, -157, {-23, -250, 715, 805}, 315, 600},
    {"Courier-Bold", standardEncoding, 629, -157, {-113, -250, 749, 801}, 315, 600},
    {"Courier-BoldOblique", standardEncoding, 629, -157, {-57, -250, 869, 801}, 315, 600},
    {"Courier-Oblique", standardEncoding, 629, -157, {-27, -250, 849, 805}, 315, 600},
    {"Helvetica", standardEncoding, 718, -207, {-166, -225, 1000, 931}, 315, 278},
    {"Helvetica-Bold", standardEncoding, 718, -207, {-170, -228, 1003, 962}, 316, 278},
    {"Helvetica-BoldOblique", standardEncoding, 718, -207, {-174, -228, 1114, 962}, 315, 278},
    {"Helvetica-Oblique", standardEncoding, 718, -207, {-170, -225, 1116, 931}, 315, 278},
    {"Symbol", symbolEncoding, 1010, -293, {-180, -293, 1090, 1010}, 190, 250},
    {"Times-Bold", standardEncoding, 683, -217, {-168, -218, 1000, 935}, 315, 250},
    {"Times-BoldItalic", standardEncoding, 683, -217, {-200, -218, 996, 921}, 315, 250},
    {"Times-Italic", standardEncoding, 683, -217, {-169, -217, 1010, 883}, 315, 250},
    {"Times-Roman", standardEncoding, 683, -217, {-168, -218, 1000, 898}, 315, 250},
    {"ZapfDingbats", zapfDingbatsEncoding, 820, -143, {-1, -143, 981, 820}, 202, 278},
};

// Builds the width tables for one test and frees them afterwards.
class WidthTables : public ::testing::Test {
protected:
  // The tables hang off the shared builtinFontMetrics array through widthTable, so they must be
  // built before a test looks up a width.
  void SetUp() override { BuiltinWidthTable::buildAll(); }
  // Runs even when a fatal assertion has ended the test early, so no table is carried into the
  // next test.
  void TearDown() override { BuiltinWidthTable::releaseAll(); }
};

// Expects an array of 256 slots, where a null slot means the code has no glyph.
int namedCodes(const char *const *encoding) {
  int n = 0;
  for (int c = 0; c < 256; ++c) {
    n += encoding[c] != nullptr;
  }
  return n;
}

// Turns a null slot into readable text, so a missing entry shows as "(none)" in the failure
// message and still differs from the expected glyph name.
const char *name(const char *const *encoding, int code) {
  return encoding[code] ? encoding[code] : "(none)";
}

} // namespace

TEST_F(WidthTables, MetricsRecordsWidthCountsAndSpaceWidths) {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    const MetricsRow &row = kMetrics[i];
    const BuiltinFontMetrics &m = builtinFontMetrics[i];
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(m.name, row.name);
    EXPECT_EQ(m.encoding, row.encoding);
    EXPECT_EQ(m.ascent, row.ascent);
    EXPECT_EQ(m.descent, row.descent);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(m.bbox[k], row.bbox[k]);
    }
    EXPECT_EQ(builtinFontWidths[i].count, row.widthCount);
    // Fatal, because the lookups below go through this pointer.
    ASSERT_NE(m.widthTable, nullptr);
    unsigned short w = 0;
    ASSERT_TRUE(m.widthTable->width("space", &w));
    EXPECT_EQ(w, row.spaceWidth);

    // Every entry is reachable through the table, with its own width, and names are unique.
    std::set<std::string> names;
    for (int k = 0; k < builtinFontWidths[i].count; ++k) {
      const BuiltinWidthEntry &e = builtinFontWidths[i].entries[k];
      // insert reports false for a repeated name. A repeat would also hide the earlier entry,
      // since a lookup returns the later of two equal names.
      EXPECT_TRUE(names.insert(e.name).second) << e.name;
      // Reset for each entry, so a failed lookup can't pass with the width left over from the one
      // before.
      unsigned short found = 0;
      EXPECT_TRUE(m.widthTable->width(e.name, &found)) << e.name;
      EXPECT_EQ(found, e.width) << e.name;
    }
  }
}

TEST_F(WidthTables, OnlyHelveticaBoldHasTheExtraGlyph) {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    // A marker value that shows whether a failed lookup wrote to its output.
    unsigned short w = 7;
    bool found = builtinFontMetrics[i].widthTable->width("dbldaggerumlaut", &w);
    // The whole name is compared, so Helvetica-BoldOblique goes to the other branch. The extra
    // glyph accounts for the count of 316 in kMetrics where the other Latin fonts have 315.
    if (std::strcmp(builtinFontMetrics[i].name, "Helvetica-Bold") == 0) {
      EXPECT_TRUE(found);
      EXPECT_EQ(w, 556);
    } else {
      EXPECT_FALSE(found) << builtinFontMetrics[i].name;
      EXPECT_EQ(w, 7) << "a failed lookup leaves the output alone";
    }
  }
}

TEST_F(WidthTables, MissingNamesAndRebuilding) {
  // Used only until the rebuild below; after that the table is fetched again from the font.
  BuiltinWidthTable *helvetica = findBuiltinFont("Helvetica")->widthTable;
  unsigned short w = 1234;
  EXPECT_FALSE(helvetica->width("nosuchglyph", &w));
  EXPECT_FALSE(helvetica->width("", &w));
  EXPECT_FALSE(helvetica->width("Space", &w));
  // One check covers the three failed lookups above. It has to come before the successful lookups
  // further down, which overwrite w.
  EXPECT_EQ(w, 1234);
  // The Latin fonts have the Latin set, not the symbol glyphs.
  EXPECT_FALSE(helvetica->width("a1", &w));
  EXPECT_FALSE(helvetica->width("Alpha", &w));
  // Indices 13 and 8 are ZapfDingbats and Symbol, in the order of kMetrics.
  EXPECT_TRUE(builtinFontMetrics[13].widthTable->width("a1", &w));
  EXPECT_TRUE(builtinFontMetrics[8].widthTable->width("Alpha", &w));

  // Building again (a new configuration per conversion) gives the same answers.
  BuiltinWidthTable::buildAll();
  ASSERT_TRUE(findBuiltinFont("Helvetica")->widthTable->width("space", &w));
  EXPECT_EQ(w, 278);
  // Releasing also clears the pointers in the shared array, so a font without tables can be told
  // by its null widthTable.
  BuiltinWidthTable::releaseAll();
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    EXPECT_EQ(builtinFontMetrics[i].widthTable, nullptr);
  }
  BuiltinWidthTable::releaseAll(); // nothing left: a no-op
  // Building must work again after a release; TearDown then frees these tables.
  BuiltinWidthTable::buildAll();
}

TEST(BuiltinWidthTableTest, ChainsCollidingNames) {
  // With one bucket every name shares a chain; later entries sit at its head.
  BuiltinWidthEntry entries[] = {{"a", 1, nullptr}, {"b", 2, nullptr}, {"a", 3, nullptr}};
  // The count limits what the table sees: with 1 only the first "a" is entered, so "b" is missing
  // although it is in the array.
  BuiltinWidthTable one(entries, 1);
  unsigned short w = 0;
  EXPECT_TRUE(one.width("a", &w));
  EXPECT_EQ(w, 1);
  EXPECT_FALSE(one.width("b", &w));
  // Built over the same array as the first table, which is not queried again from here on.
  BuiltinWidthTable three(entries, 3);
  EXPECT_TRUE(three.width("a", &w));
  EXPECT_EQ(w, 3) << "the later duplicate is found first";
  EXPECT_TRUE(three.width("b", &w));
  EXPECT_EQ(w, 2);
  // A count of zero is valid and gives a table in which the lookup simply fails.
  BuiltinWidthTable none(entries, 0);
  EXPECT_FALSE(none.width("a", &w));
}

TEST(BuiltinFontLookup, ExactWholeNameOnly) {
  ASSERT_NE(findBuiltinFont("Times-Roman"), nullptr);
  // The result is the address of the array element itself, not of a copy.
  EXPECT_EQ(findBuiltinFont("Times-Roman"), &builtinFontMetrics[12]);
  EXPECT_EQ(findBuiltinFont("Times"), nullptr);
  EXPECT_EQ(findBuiltinFont("times-roman"), nullptr);
  EXPECT_EQ(findBuiltinFont("Times-Roman,Bold"), nullptr);
  ByteString courier("Courier");
  EXPECT_EQ(findBuiltinFont(&courier), &builtinFontMetrics[0]);
  // The length of 9 takes in the seven letters, the zero byte and the X. A comparison that stopped
  // at the zero byte would wrongly find Courier.
  ByteString withNul("Courier\0X", 9);
  EXPECT_EQ(findBuiltinFont(&withNul), nullptr);
}

TEST(FallbackFonts, SlotsByFlags) {
  // Each family takes four slots, starting at 0, 4 and 8. Adding 1 selects the slanted face and
  // adding 2 the bold one, so slot 7 = 4 + 2 + 1 is Helvetica-BoldOblique.
  const char *expected[12] = {
      "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
      "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
      "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic"};
  for (int slot = 0; slot < 12; ++slot) {
    int index = fallbackFontsByFlags[slot];
    // The range is checked with fatal assertions first, because the index is then used on the
    // metrics array.
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kBuiltinFontCount);
    EXPECT_STREQ(builtinFontMetrics[index].name, expected[slot]) << slot;
  }
}

TEST(StandardEncodings, NamedCodeCounts) {
  struct {
    const char *label;
    const char *const *encoding;
    // Counts codes, not different names: MacRoman's 223 include "space" twice, at 0x20 and 0xCA.
    int count;
  } rows[] = {{"MacRoman", macRomanEncoding, 223},
              {"MacExpert", macExpertEncoding, 165},
              {"WinAnsi", winAnsiEncoding, 224},
              {"Standard", standardEncoding, 149},
              {"Expert", expertEncoding, 165},
              {"Symbol", symbolEncoding, 188},
              {"ZapfDingbats", zapfDingbatsEncoding, 188}};
  for (const auto &row : rows) {
    EXPECT_EQ(namedCodes(row.encoding), row.count) << row.label;
  }
}

TEST(StandardEncodings, RequiredEntries) {
  // Several codes may share a glyph, as "bullet" does in winAnsiEncoding, so a reverse map from
  // name to code has to choose one of them.
  struct {
    const char *const *encoding;
    int code;
    const char *glyph;
  } rows[] = {
      {macRomanEncoding, 0x20, "space"},      {macRomanEncoding, 0xCA, "space"},
      {macRomanEncoding, 0xDB, "currency"},   {macRomanEncoding, 0xF0, "apple"},
      {winAnsiEncoding, 0x80, "Euro"},        {winAnsiEncoding, 0x7F, "bullet"},
      {winAnsiEncoding, 0x81, "bullet"},      {winAnsiEncoding, 0x8D, "bullet"},
      {winAnsiEncoding, 0x8F, "bullet"},      {winAnsiEncoding, 0x90, "bullet"},
      {winAnsiEncoding, 0x95, "bullet"},      {winAnsiEncoding, 0x9D, "bullet"},
      {winAnsiEncoding, 0xA0, "space"},       {winAnsiEncoding, 0xAD, "hyphen"},
      {standardEncoding, 0x27, "quoteright"}, {standardEncoding, 0x60, "quoteleft"},
  };
  for (const auto &row : rows) {
    // std::hex affects only the failure message, which then shows the code in the same form as the
    // rows above.
    EXPECT_STREQ(name(row.encoding, row.code), row.glyph) << std::hex << row.code;
  }
}

TEST(StandardEncodings, ExpertAndMacExpertShareTheirGlyphs) {
  // Sets drop the codes, so the two encodings may place a glyph differently as long as they name
  // the same ones.
  std::set<std::string> expert, macExpert;
  for (int c = 0; c < 256; ++c) {
    if (expertEncoding[c]) expert.insert(expertEncoding[c]);
    if (macExpertEncoding[c]) macExpert.insert(macExpertEncoding[c]);
  }
  // As many different names as named codes, so neither encoding repeats a glyph.
  EXPECT_EQ(expert.size(), 165u);
  EXPECT_EQ(expert, macExpert);
}

TEST(StandardEncodings, ZapfDingbatsNames) {
  std::set<std::string> names;
  for (int c = 0; c < 256; ++c) {
    if (!zapfDingbatsEncoding[c]) continue;
    std::string n = zapfDingbatsEncoding[c];
    EXPECT_TRUE(names.insert(n).second) << n;
    if (n == "space") continue;
    ASSERT_EQ(n[0], 'a') << n;
    // Drops the leading "a", so "a204" gives 204. A name with no digits after it makes stoi throw,
    // which fails the test.
    int number = std::stoi(n.substr(1));
    EXPECT_GE(number, 1);
    // The fonts name their glyphs up to "a206"; these codes use up to "a204".
    EXPECT_LE(number, 206);
  }
  EXPECT_EQ(names.count("space"), 1u);
}

TEST(StandardEncodings, SymbolAndZapfEncodingsMatchTheirFonts) {
  // This suite has no fixture, so the test builds and releases the tables itself. The checks in
  // between are non-fatal, so the release at the end is reached even when one fails.
  BuiltinWidthTable::buildAll();
  unsigned short w;
  for (int c = 0; c < 256; ++c) {
    if (symbolEncoding[c]) {
      // Only the presence of a width matters here; the value in w is not compared. The reverse
      // isn't required: Symbol has 190 widths for 188 codes.
      EXPECT_TRUE(builtinFontMetrics[8].widthTable->width(symbolEncoding[c], &w)) << c;
    }
    if (zapfDingbatsEncoding[c]) {
      EXPECT_TRUE(builtinFontMetrics[13].widthTable->width(zapfDingbatsEncoding[c], &w)) << c;
    }
    if (standardEncoding[c]) {
      // Index 4, Helvetica, stands in for the fonts that use standardEncoding.
      EXPECT_TRUE(builtinFontMetrics[4].widthTable->width(standardEncoding[c], &w)) << c;
    }
  }
  BuiltinWidthTable::releaseAll();
}

TEST(BuiltinGlyphUnicodes, CountOrderAndTerminator) {
  int n = 0;
  // An entry with a null name ends the table. It is not part of the count.
  while (builtinGlyphUnicodes[n].name) {
    ++n;
  }
  EXPECT_EQ(n, 1083);
  EXPECT_EQ(n, kBuiltinGlyphUnicodeCount);

  // Ascending byte order, except that "\"" stands just before "\\".
  int oneChar = 0;
  std::set<std::string> names;
  for (int i = 0; i < n; ++i) {
    const char *cur = builtinGlyphUnicodes[i].name;
    EXPECT_TRUE(names.insert(cur).second) << cur;
    if (std::strlen(cur) == 1) {
      ++oneChar;
      unsigned char c = static_cast<unsigned char>(cur[0]);
      // A single character that is not a letter must map to its own byte value, such as "!" to
      // 0x21. Letters are left out here; the next test samples "A" and "z".
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        EXPECT_EQ(builtinGlyphUnicodes[i].unicode, c) << cur;
      }
    }
    if (i == 0) continue;
    const char *prev = builtinGlyphUnicodes[i - 1].name;
    // Pairs with the quote on either side skip the order check, because its byte 0x22 sorts far
    // ahead of the place it holds before the backslash, 0x5C.
    if (std::strcmp(cur, "\\") == 0) {
      EXPECT_STREQ(prev, "\"");
    } else if (std::strcmp(cur, "\"") != 0 && std::strcmp(prev, "\"") != 0) {
      EXPECT_LT(std::strcmp(prev, cur), 0) << prev << " / " << cur;
    }
  }
  // 52 letters and 41 other characters. Printable ASCII without the space has 94 characters, and
  // "[" is the one left out, which gives 93.
  EXPECT_EQ(oneChar, 41 + 52);
  EXPECT_EQ(names.count("["), 0u);
}

TEST(BuiltinGlyphUnicodes, ValuesOfTheTable) {
  GlyphNameTable table;
  // The table starts at its default size, so filling it also runs through repeated growth. An
  // unchanged count of 1083 shows that no name replaced another.
  for (const BuiltinGlyphUnicode *p = builtinGlyphUnicodes; p->name; ++p) {
    table.insert(p->name, static_cast<int>(p->unicode));
  }
  EXPECT_EQ(table.count(), 1083);
  // find returns 0 for an unknown name, which is what the rows for "[" and "nosuchglyph" expect.
  struct {
    const char *name;
    int unicode;
  } rows[] = {
      {"[", 0},
      {"bracketleft", 0x5B},
      {"0", 0x30},
      {"\\", 0x5C},
      {"\"", 0x22},
      {"!", 0x21},
      {"~", 0x7E},
      {"A", 0x41},
      {"z", 0x7A},
      {"Delta", 0x2206},
      {"Omega", 0x2126},
      {"mu", 0x00B5},
      {"space", 0x20},
      {"hyphen", 0x2D},
      {"periodcentered", 0xB7},
      {"fraction", 0x2044},
      {"macron", 0xAF},
      {"Scedilla", 0x15E},
      {"scedilla", 0x15F},
      {"Tcommaaccent", 0x162},
      {"tcommaaccent", 0x163},
      {"Asmall", 0xF761},
      {"dotlessj", 0xF6BE},
      {"ff", 0xFB00},
      {"fi", 0xFB01},
      {"fl", 0xFB02},
      {"ffi", 0xFB03},
      {"ffl", 0xFB04},
      {"nosuchglyph", 0},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(table.find(row.name), row.unicode) << row.name;
  }
}

TEST(GlyphNameTableTest, MacRomanCodesKeepTheLowerCode) {
  GlyphNameTable macRomanCodes;
  // Goes downwards because a later insert replaces an earlier one: "space" is first stored as 0xCA
  // and then overwritten with 0x20.
  for (int code = 255; code >= 0; --code) {
    if (macRomanEncoding[code]) {
      macRomanCodes.insert(macRomanEncoding[code], code);
    }
  }
  EXPECT_EQ(macRomanCodes.find("space"), 0x20);
  EXPECT_EQ(macRomanCodes.find("currency"), 0xDB);
  EXPECT_EQ(macRomanCodes.find("apple"), 0xF0);
  EXPECT_EQ(macRomanCodes.find("A"), 0x41);
  EXPECT_EQ(macRomanCodes.count(), 222) << "223 named codes, one name twice";
}

TEST(GlyphNameTableTest, GrowsWhenHalfFull) {
  GlyphNameTable t;
  EXPECT_EQ(t.size(), 31);
  for (int i = 0; i < 15; ++i) {
    // The string is a temporary that dies at the end of the statement, so insert has to keep its
    // own copy of the name.
    t.insert(("g" + std::to_string(i)).c_str(), i + 100);
  }
  EXPECT_EQ(t.size(), 31);
  EXPECT_EQ(t.count(), 15);
  // The sixteenth name exceeds 31 / 2 = 15, so the table grows to 2 * 31 + 1 = 63 slots. The loop
  // below checks that the names stored earlier survive the move.
  t.insert("g15", 115);
  EXPECT_EQ(t.size(), 63);
  EXPECT_EQ(t.count(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(t.find(("g" + std::to_string(i)).c_str()), i + 100) << i;
  }
  // Replacing keeps the count.
  t.insert("g3", -5);
  EXPECT_EQ(t.count(), 16);
  EXPECT_EQ(t.find("g3"), -5);
  // A name mapped to 0 and a missing name look alike.
  t.insert("zero", 0);
  EXPECT_EQ(t.find("zero"), 0);
  EXPECT_EQ(t.find("absent"), 0);

  for (int i = 16; i < 2000; ++i) {
    t.insert(("g" + std::to_string(i)).c_str(), i + 100);
  }
  // The 2001 names, g0 to g1999 and "zero", may fill only about half of the slots.
  EXPECT_LE(t.count(), t.size() / 2 + 1);
  for (int i = 0; i < 2000; ++i) {
    // g3 was replaced by -5 above and is not inserted again.
    if (i != 3) {
      EXPECT_EQ(t.find(("g" + std::to_string(i)).c_str()), i + 100) << i;
    }
  }
}

// A table made for a number of names holds them without growing; it grows past them as any
// table does, and names stored without a copy read back like copied ones.
TEST(GlyphNameTableTest, SizedOnceForTheNamesItIsMadeFor) {
  // The slot count is the first of 31, 63, 127 and so on whose half holds the names: 223 fits in
  // 511 / 2 = 255, while 1083 exceeds 2047 / 2 = 1023 and needs 4095.
  const struct {
    int names;
    int slots;
  } cases[] = {{0, 31}, {15, 31}, {16, 63}, {223, 511}, {1083, 4095}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.names);
    GlyphNameTable t(c.names);
    EXPECT_EQ(t.size(), c.slots);
    std::vector<std::string> names;
    // All strings are made before the first insert. insertStatic keeps the pointer it is given,
    // and a later push_back could move the strings and leave it dangling.
    for (int i = 0; i < c.names; ++i) {
      names.push_back("g" + std::to_string(i));
    }
    for (int i = 0; i < c.names; ++i) {
      // Odd names are copied and even ones are not, so both kinds of entry sit in the same table.
      if (i % 2) {
        t.insert(names[i].c_str(), i);
      } else {
        t.insertStatic(names[i].c_str(), i);
      }
    }
    EXPECT_EQ(t.size(), c.slots);
    EXPECT_EQ(t.count(), c.names);
    // With 15 names these two push the table past half of 31, so growth must move copied and
    // uncopied names alike.
    t.insert("one more", -1);
    t.insert("and another", -2);
    for (int i = 0; i < c.names; ++i) {
      EXPECT_EQ(t.find(names[i].c_str()), i) << names[i];
    }
    EXPECT_EQ(t.find("one more"), -1);
    // A stored name replaced by insert keeps its own text.
    if (c.names > 0) {
      // names[0] went in through insertStatic, so this replaces an uncopied entry by way of the
      // copying insert.
      t.insert(names[0].c_str(), 99);
      EXPECT_EQ(t.find("g0"), 99);
    }
  }
}

TEST(GlyphNameTableTest, HashFunction) {
  EXPECT_EQ(glyphNameHash(""), 0u);
  EXPECT_EQ(glyphNameHash("a"), 97u);
  // Each step multiplies the hash by 17 and adds the next byte: 17 * 97 + 98 = 1747.
  EXPECT_EQ(glyphNameHash("ab"), 17u * 97u + 98u);
  // Wraps around in 32 bits and reads bytes as unsigned.
  unsigned int h = 0;
  // The hex escape ends at "v", which is no hex digit, so the first byte is 0xE9. It must count as
  // 233, not as the negative value a signed char would give.
  const char *longName = "\xE9verylongglyphnamethatoverflowsthehash";
  for (const char *p = longName; *p; ++p)
    h = 17u * h + static_cast<unsigned char>(*p);
  EXPECT_EQ(glyphNameHash(longName), h);
}
