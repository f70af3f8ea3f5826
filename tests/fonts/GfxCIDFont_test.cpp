// CID-keyed fonts: widths and vertical metrics, CIDToGIDMap, Unicode maps from ToUnicode,
// collection files and remapping, and real CMaps of the shared resources.
#include "fonts/GfxFont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fonts/support/FontDocSupport.h"
#include "fonts/support/FontTestUtil.h"
#include "fonts/support/MapTestSupport.h"
#include "fonts/support/UnicodeCodedArial.h"
#include "pdf/ByteString.h"

namespace {

std::string fixture(const char *name) {
  return fonttest::readFile(fonttest::fixturePath(name));
}

class GfxCIDFontTest : public FontTest {
protected:
  // A Type 0 font with the encoding and Type 0 entries, over a descendant with `descendant`
  // entries and the collection (Registry, Ordering); `more` adds objects from 20 on.
  std::unique_ptr<GfxCIDFont> cidFont(const std::string &encoding, const std::string &descendant,
                                      const std::string &ordering = "Identity",
                                      const std::string &type0 = "", PdfObjects more = {},
                                      std::string *messages = nullptr) {
    more[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding /" + encoding +
               " /DescendantFonts [11 0 R] " + type0 + " >>";
    more[11] = "<< /Type /Font /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
               ") /Supplement 0 >> " + descendant + " >>";
    std::unique_ptr<GfxFont> font = fontOf(more, messages);
    EXPECT_TRUE(font->isCidKeyed());
    return std::unique_ptr<GfxCIDFont>(static_cast<GfxCIDFont *>(font.release()));
  }
};

std::string cids(const std::vector<unsigned> &values) {
  std::string s;
  for (unsigned v : values) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xff);
  }
  return s;
}

// Some producers give the glyph of their space the value U+0009 or U+00A0; a font none of
// whose codes stands for U+0020 names that value as its space's.
TEST_F(GfxCIDFontTest, SpaceStandIn) {
  struct Case {
    const char *what;
    const char *pairs; // of the ToUnicode map's bfchar
    Unicode standIn;
  };
  const Case cases[] = {
      {"a tab and no space", "<0003> <0009> <0004> <0041>", 0x09},
      {"a no-break space and no space", "<0004> <0041> <0005> <00A0>", 0xA0},
      {"a tab beside a space", "<0003> <0009> <0005> <0020>", 0},
      {"a no-break space beside a space", "<0003> <0020> <0005> <00A0>", 0},
      {"a tab within a ligature", "<0003> <00090041> <0004> <0042>", 0},
      {"neither", "<0004> <0041>", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<GfxCIDFont> font = cidFont(
        "Identity-H", "/Subtype /CIDFontType2", "Identity", "/ToUnicode 20 0 R",
        {{20, streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                         "2 beginbfchar " + std::string(c.pairs) + " endbfchar\n")}});
    EXPECT_EQ(font->spaceStandIn(), c.standIn);
  }
  // The collection's map of a font without ToUnicode gives U+0020 to its space.
  EXPECT_EQ(cidFont("Identity-H", "/Subtype /CIDFontType2")->spaceStandIn(), 0u);
}

// A Type 0 SymbolMT whose ToUnicode gives its codes the values U+F0xx reads them as the
// characters of the Symbol encoding, as a simple one does; another font keeps them.
TEST_F(GfxCIDFontTest, SymbolPrivateUseCodes) {
  for (const char *name : {"SymbolMT", "CIDTest"}) {
    SCOPED_TRACE(name);
    PdfObjects objects;
    objects[10] = std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + name +
                  " /Encoding /Identity-H /DescendantFonts [11 0 R] /ToUnicode 20 0 R >>";
    objects[11] = "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
                  "/Ordering (Identity) /Supplement 0 >> >>";
    objects[20] = streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                             "2 beginbfchar <0003> <F02B> <0004> <F061> endbfchar\n");
    std::unique_ptr<GfxFont> font = fontOf(objects);
    const std::vector<DecodedChar> chars = decodeAll(*font, cids({3, 4}));
    ASSERT_EQ(chars.size(), 2u);
    const bool symbol = std::string(name) == "SymbolMT";
    EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{symbol ? 0x2Bu : 0xF02Bu});
    EXPECT_EQ(chars[1].unicode, std::vector<Unicode>{symbol ? 0x3B1u : 0xF061u});
  }
}

TEST_F(GfxCIDFontTest, HorizontalWidths) {
  struct Case {
    const char *entries;
    std::map<unsigned, double> widths;
  };
  const Case cases[] = {
      {"/W [1 3 500 10 [600 700]]",
       {{0, 1.0}, {1, 0.5}, {2, 0.5}, {3, 0.5}, {4, 1.0}, {9, 1.0}, {10, 0.6}, {11, 0.7},
        {12, 1.0}}},
      {"/DW 1000.0 /W [5 5 250]", {{5, 0.25}, {6, 1.0}}},
      {"/DW 1000", {{0, 1.0}, {65535, 1.0}}},
      {"/DW 478.5 /W [5 5 250]", {{4, 0.4785}, {5, 0.25}, {6, 0.4785}}},
      {"/DW 500 /W [10 [600] 1 3 400]", {{0, 0.5}, {2, 0.4}, {10, 0.6}, {11, 0.5}}},
      // CIDs compare unsigned: -1 is above every 16-bit CID.
      {"/W [-1 -1 300 100 200 800.5]", {{100, 0.8005}, {65535, 1.0}}},
      {"/W [1 2 500 3]", {{1, 0.5}, {3, 1.0}}},
      {"/W 7", {{7, 1.0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entries);
    std::unique_ptr<GfxCIDFont> font = cidFont("Identity-H", std::string("/Subtype /CIDFontType2 ") + c.entries);
    ASSERT_TRUE(font->ok());
    std::vector<unsigned> codes;
    for (const auto &w : c.widths) {
      codes.push_back(w.first);
    }
    std::vector<DecodedChar> chars = decodeAll(*font, cids(codes));
    ASSERT_EQ(chars.size(), codes.size());
    size_t i = 0;
    for (const auto &w : c.widths) {
      EXPECT_EQ(chars[i].code, w.first);
      EXPECT_DOUBLE_EQ(chars[i].dx, w.second) << w.first;
      EXPECT_EQ(chars[i].dy, 0);
      ++i;
    }
    for (size_t k = 1; k < font->widthRanges().size(); ++k) {
      EXPECT_LE(font->widthRanges()[k - 1].first, font->widthRanges()[k].first);
    }
  }
}

TEST_F(GfxCIDFontTest, VerticalMetrics) {
  std::unique_ptr<GfxCIDFont> font =
      cidFont("Identity-V", "/Subtype /CIDFontType0 /DW 600 "
                            "/W2 [30 40 -1000 300 700 10 20 -900 400 800 50 [-500 1 2 -600 3 4]] "
                            "/DW2 [880.5 -1200]");
  ASSERT_TRUE(font->ok());
  EXPECT_EQ(font->writingMode(), 1);
  struct Expected {
    unsigned cid;
    double dy, originX, originY;
  };
  const Expected expected[] = {
      {35, -1.0, 0.3, 0.7},   {25, -1.2, 0.3, 0.8805}, {10, -0.9, 0.4, 0.8},
      {20, -0.9, 0.4, 0.8},   {9, -1.2, 0.3, 0.8805},  {50, -0.5, 0.001, 0.002},
      {51, -0.6, 0.003, 0.004}, {52, -1.2, 0.3, 0.8805},
  };
  std::vector<unsigned> codes;
  for (const Expected &e : expected) {
    codes.push_back(e.cid);
  }
  std::vector<DecodedChar> chars = decodeAll(*font, cids(codes));
  ASSERT_EQ(chars.size(), codes.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    SCOPED_TRACE(expected[i].cid);
    EXPECT_EQ(chars[i].dx, 0);
    EXPECT_DOUBLE_EQ(chars[i].dy, expected[i].dy);
    EXPECT_DOUBLE_EQ(chars[i].originX, expected[i].originX);
    EXPECT_DOUBLE_EQ(chars[i].originY, expected[i].originY);
  }

  // DW2 needs exactly two elements; horizontal fonts ignore W2.
  font = cidFont("Identity-V", "/Subtype /CIDFontType0 /DW2 [500 -500 7]");
  std::vector<DecodedChar> c = decodeAll(*font, cids({3}));
  EXPECT_DOUBLE_EQ(c[0].dy, -1.0);
  EXPECT_DOUBLE_EQ(c[0].originX, 0.5);
  EXPECT_DOUBLE_EQ(c[0].originY, 0.88);
  font = cidFont("Identity-H", "/Subtype /CIDFontType0 /W2 [1 5 -500 1 2]");
  c = decodeAll(*font, cids({3}));
  EXPECT_DOUBLE_EQ(c[0].dx, 1.0);
  EXPECT_EQ(c[0].dy, 0);
  EXPECT_EQ(c[0].originX, 0);
}

TEST_F(GfxCIDFontTest, CidToGidMap) {
  struct Case {
    const char *what;
    std::string descendant;
    PdfObjects more;
    GfxFontKind kind;
    std::vector<uint16_t> map; // empty: identity
  };
  const std::string fiveBytes = streamBody(std::string("\x01\x02\x03\x04\x05", 5));
  const Case cases[] = {
      {"stream of 5 bytes", "/Subtype /CIDFontType2 /CIDToGIDMap 20 0 R", {{20, fiveBytes}},
       kFontKindCIDType2, {0x0102, 0x0304}},
      {"Identity", "/Subtype /CIDFontType2 /CIDToGIDMap /Identity", {}, kFontKindCIDType2, {}},
      {"absent", "/Subtype /CIDFontType2", {}, kFontKindCIDType2, {}},
      {"decoded through its filter",
       "/Subtype /CIDFontType2 /CIDToGIDMap 20 0 R",
       {{20, streamBody("00 2a ff ff 12>", "/Filter /ASCIIHexDecode")}},
       kFontKindCIDType2,
       {0x002a, 0xffff}},
      {"Type 0 outlines read no map", "/Subtype /CIDFontType0 /CIDToGIDMap 20 0 R",
       {{20, fiveBytes}}, kFontKindCIDType0, {}},
      {"a TrueType file makes the font CIDFontType2 first",
       "/Subtype /CIDFontType0 /CIDToGIDMap 20 0 R /FontDescriptor 21 0 R",
       {{20, fiveBytes},
        {21, "<< /Type /FontDescriptor /FontFile2 22 0 R >>"},
        {22, streamBody("x")}},
       kFontKindCIDType2,
       {0x0102, 0x0304}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<GfxCIDFont> font = cidFont("Identity-H", c.descendant, "Identity", "", c.more);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(font->kind(), c.kind);
    std::vector<uint16_t> map(font->cidToGlyphMap(),
                              font->cidToGlyphMap() + font->cidToGlyphMapLength());
    EXPECT_EQ(map, c.map);
  }
}

TEST_F(GfxCIDFontTest, UnicodeMaps) {
  dir.write("cmap/Test-H", "1 begincodespacerange <00> <ff> endcodespacerange\n"
                           "1 begincidrange <41> <43> 1 endcidrange\n");
  dir.write("Adobe-Test.cid", "0\n41\n42\n43\n");
  std::string remap = dir.write("remap.txt", "0041 0058\n0042 0059 005a\n");
  useConfig("cMapDir Adobe-Test " + dir.path + "/cmap\ncidToUnicode Adobe-Test Adobe-Test.cid\n" +
            "unicodeToUnicode Remap " + remap + "\n");

  // Identity collections have no map; a font with nothing else to go by is reported.
  for (const char *ordering : {"Identity", "UCS"}) {
    std::string messages;
    std::unique_ptr<GfxCIDFont> font =
        cidFont("Identity-H", "/Subtype /CIDFontType0", ordering, "", {}, &messages);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(messages, "Error: No Unicode mapping for font 'CIDTest': its text is left out\n");
    EXPECT_EQ(font->unicodeMap(), nullptr);
    EXPECT_TRUE(decodeAll(*font, cids({0x41})).at(0).unicode.empty());
    EXPECT_EQ(std::string(font->collectionName()->chars()), std::string("Adobe-") + ordering);
  }

  // The collection's file, through the font's own CMap.
  std::unique_ptr<GfxCIDFont> font = cidFont("Test-H", "/Subtype /CIDFontType0", "Test");
  ASSERT_TRUE(font->ok());
  std::vector<DecodedChar> chars = decodeAll(*font, "ABC");
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].code, 1u);
  EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{0x41});
  EXPECT_EQ(chars[2].unicode, std::vector<Unicode>{0x43});
  EXPECT_EQ(chars[0].used, 1);

  // A ToUnicode CMap replaces the collection's file. It maps character codes, here of one
  // byte as the CMap's code space has them.
  font = cidFont("Test-H", "/Subtype /CIDFontType0", "Test", "/ToUnicode 20 0 R",
                 {{20, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                                  "1 beginbfchar <42> <0031> endbfchar\n")}});
  chars = decodeAll(*font, "AB");
  EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{});
  EXPECT_EQ(chars[1].unicode, std::vector<Unicode>{0x31});

  // Remapping changes the shared collection map, so a later font of the collection sees it.
  font = cidFont("Test-H", "/Subtype /CIDFontType0", "Test", "");
  EXPECT_EQ(decodeAll(*font, "A").at(0).unicode, std::vector<Unicode>{0x41});
  PdfObjects objects;
  objects[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /RemapFont /Encoding /Test-H "
                "/DescendantFonts [11 0 R] >>";
  objects[11] = "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Test) >> >>";
  FontDocument remapDoc(objects);
  std::unique_ptr<GfxFont> remapped = remapDoc.font(10);
  chars = decodeAll(*remapped, "ABC");
  EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{0x58});
  EXPECT_EQ(chars[1].unicode, (std::vector<Unicode>{0x59, 0x5a}));
  EXPECT_EQ(chars[2].unicode, std::vector<Unicode>{0x43});
  font = cidFont("Test-H", "/Subtype /CIDFontType0", "Test", "");
  EXPECT_EQ(decodeAll(*font, "A").at(0).unicode, std::vector<Unicode>{0x58});

  // Without any other map the remapping file itself maps CIDs.
  objects[11] = "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) >> >>";
  objects[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /RemapFont /Encoding /Identity-H "
                "/DescendantFonts [11 0 R] >>";
  FontDocument identityDoc(objects);
  remapped = identityDoc.font(10);
  EXPECT_EQ(decodeAll(*remapped, cids({0x41})).at(0).unicode, std::vector<Unicode>{0x58});
  CodeToUnicodeMap *map = static_cast<GfxCIDFont *>(remapped.get())->unicodeMap();
  ASSERT_NE(map, nullptr);
  map->release();
}

// An Encoding that is a CMap stream: read like a CMap file, its "usecmap" (or UseCMap entry)
// resolved against the configured CMaps, its own entries over theirs.
TEST_F(GfxCIDFontTest, EmbeddedCMapStream) {
  dir.write("cmap/Base-H", "1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                           "1 begincidrange <0041> <0043> 1 endcidrange\n");
  dir.write("Adobe-Test.cid", "0\n41\n42\n43\n");
  useConfig("cMapDir Adobe-Test " + dir.path + "/cmap\ncidToUnicode Adobe-Test Adobe-Test.cid\n");
  const std::string override = "1 begincidchar <0043> 9 endcidchar\n";
  struct Case {
    const char *what;
    std::string stream;
    std::vector<unsigned> cids; // of "ABC" as two-byte codes
    std::string messages;
  };
  const Case cases[] = {
      {"usecmap in the stream", streamBody("/Base-H usecmap\n" + override), {1, 2, 9}, ""},
      {"UseCMap entry", streamBody(override, "/UseCMap /Base-H"), {1, 2, 9}, ""},
      {"own code space only",
       streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                  "1 begincidrange <0041> <0042> 5 endcidrange\n"),
       {5, 6, 0},
       ""},
      {"unknown used CMap",
       streamBody("/Missing-H usecmap\n"),
       {},
       "Error: Couldn't find 'Missing-H' CMap file for 'Adobe-Test' collection\n"},
      {"UseCMap stream", streamBody("", "/UseCMap 21 0 R"), {},
       "Error: Embedded CMap '' uses a CMap stream; only named CMaps are read\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string messages;
    std::unique_ptr<GfxFont> font = fontOf(
        {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding 20 0 R "
              "/DescendantFonts [11 0 R] >>"},
         {11, "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Test) /Supplement 0 >> >>"},
         {20, c.stream},
         {21, streamBody("")}},
        &messages);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(messages, c.messages);
    if (c.cids.empty()) {
      continue;
    }
    std::vector<DecodedChar> chars = decodeAll(*font, cids({0x41, 0x42, 0x43}));
    ASSERT_EQ(chars.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(chars[i].code, c.cids[i]);
    }
  }
  // Neither a name nor a stream.
  std::string messages;
  std::unique_ptr<GfxFont> font =
      fontOf({{10, "<< /Type /Font /Subtype /Type0 /Encoding 5 /DescendantFonts [11 0 R] >>"},
              {11, "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Test) >> >>"}},
             &messages);
  EXPECT_FALSE(font->ok());
  EXPECT_NE(messages.find("Missing or invalid Encoding entry in Type 0 font"), std::string::npos);
}

// Adobe's published CMaps with a collection file made from their cid2code table.
TEST_F(GfxCIDFontTest, JapaneseTextThroughAdobeCMaps) {
  const std::string resources = cmapResourcesDir();
  if (resources.empty()) {
    GTEST_SKIP() << "no shared CMap resources";
  }
  ASSERT_GT(writeCidToUnicodeFile(resources + "/Adobe-Japan1-7/cid2code.txt",
                                  dir.path + "/Adobe-Japan1.cid"),
            23000);
  useConfig("cMapDir Adobe-Japan1 " + resources + "/Adobe-Japan1-7/CMap\n" +
            "cidToUnicode Adobe-Japan1 Adobe-Japan1.cid\n");
  for (const char *encoding : {"UniJIS-UCS2-H", "UniJIS-UCS2-V"}) {
    SCOPED_TRACE(encoding);
    std::string messages;
    std::unique_ptr<GfxCIDFont> font =
        cidFont(encoding, "/Subtype /CIDFontType0 /DW 1000 /W [34 [600]]", "Japan1", "", {},
                &messages);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(messages, "");
    EXPECT_EQ(font->writingMode(), encoding[12] == 'V' ? 1 : 0);
    // From cid2code.txt: U+3042 is CID 843, 'A' is CID 34.
    std::vector<DecodedChar> chars = decodeAll(*font, std::string("\x30\x42\x00\x41", 4));
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].code, 843u);
    EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{0x3042});
    EXPECT_EQ(chars[1].code, 34u);
    EXPECT_EQ(chars[1].unicode, std::vector<Unicode>{0x41});
    if (font->writingMode() == 0) {
      EXPECT_DOUBLE_EQ(chars[0].dx, 1.0);
      EXPECT_DOUBLE_EQ(chars[1].dx, 0.6);
    }
  }
}

// A TrueType program of four empty glyphs with no cmap, whose "post" table (format 2) names
// glyphs 1 to 3 "uni0416", "T" and "eacute".
std::string trueTypeWithPostNames() {
  using namespace fonttest;
  Bytes post = u32(0x00020000) + std::string(28, '\0') + u16(4) + u16(0) + u16(258) + u16(259) +
               u16(260);
  for (const char *name : {"uni0416", "T", "eacute"}) {
    post += u8(static_cast<int>(std::string(name).size())) + name;
  }
  return minimalTrueType(4, {{"post", post}});
}

// Type 0 fonts whose Unicode values come from what the document and the font program give:
// ToUnicode CMaps read at the code lengths of an embedded encoding CMap (one byte, or UTF-8's one
// to four), and without ToUnicode, the glyph names and Unicode cmap of the embedded program.
TEST_F(GfxCIDFontTest, UnicodeOfEmbeddedEncodingsAndFontPrograms) {
  struct Char {
    CID cid;
    std::vector<Unicode> unicode;
    int used;
  };
  struct Case {
    const char *what;
    std::string encoding;   // a name, or a reference to object 20
    std::string descendant; // entries of the descendant font
    std::string type0;      // more entries of the Type 0 font
    PdfObjects more;
    std::string bytes;
    std::vector<Char> chars;
  };
  const std::string utf8CodeSpace = "4 begincodespacerange <00> <7f> <c280> <dfbf> <e0a080> "
                                    "<efbfbf> <f0908080> <f48fbfbf> endcodespacerange\n";
  const std::string identityTrueType = "/Subtype /CIDFontType2 /FontDescriptor 22 0 R ";
  const std::string dejavu = fixture("dejavu-subset.ttf");
  ASSERT_FALSE(dejavu.empty());
  const Case cases[] = {
      {"one-byte codes with a ToUnicode of two-digit sources",
       "20 0 R",
       "/Subtype /CIDFontType2",
       "/ToUnicode 21 0 R",
       {{20, streamBody("1 begincodespacerange <00> <5c> endcodespacerange\n"
                        "1 begincidrange <00> <5c> 0 endcidrange\n")},
        {21, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                        "2 beginbfchar <01> <0048> <02> <0069> endbfchar\n"
                        "1 beginbfrange <03> <04> <0020> endbfrange\n")}},
       "\x01\x02\x03\x04",
       {{1, {'H'}, 1}, {2, {'i'}, 1}, {3, {' '}, 1}, {4, {'!'}, 1}}},
      {"UTF-8 codes of one to four bytes",
       "20 0 R",
       "/Subtype /CIDFontType2",
       "/ToUnicode 21 0 R",
       {{20, streamBody(utf8CodeSpace + "3 begincidrange <41> <5a> 1 <c380> <c3bf> 100 "
                                        "<e282ac> <e282ac> 200 endcidrange\n"
                                        "1 begincidchar <f09f9880> 300 endcidchar\n")},
        {21, streamBody(utf8CodeSpace + "2 beginbfrange <41> <5a> <0041> <c3a9> <c3a9> <00e9> "
                                        "endbfrange\n2 beginbfchar <e282ac> <20ac> <f09f9880> "
                                        "<d83dde00> endbfchar\n")}},
       "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80Z",
       {{1, {'A'}, 1}, {141, {0xe9}, 2}, {200, {0x20ac}, 3}, {300, {0x1f600}, 4}, {26, {'Z'}, 1}}},
      {"no ToUnicode: the Unicode cmap of a TrueType program",
       "/Identity-H",
       identityTrueType,
       "",
       {{22, "<< /Type /FontDescriptor /FontName /DejaVu /Flags 4 /FontFile2 23 0 R >>"},
        {23, streamBody(dejavu)}},
       cids({9, 10, 13, 12, 21, 22, 1}),
       // Glyphs 9 Z, 10 a, 13 n, 12 e, 21 uni0410, 22 Euro, 1 space (fontTools).
       {{9, {'Z'}, 2},
        {10, {'a'}, 2},
        {13, {'n'}, 2},
        {12, {'e'}, 2},
        {21, {0x410}, 2},
        {22, {0x20ac}, 2},
        {1, {' '}, 2}}},
      {"no ToUnicode: a CIDToGIDMap in front of the cmap",
       "/Identity-H",
       identityTrueType + "/CIDToGIDMap 24 0 R",
       "",
       {{22, "<< /Type /FontDescriptor /FontName /DejaVu /Flags 4 /FontFile2 23 0 R >>"},
        {23, streamBody(dejavu)},
        {24, streamBody(cids({0, 7, 10, 22}))}},
       cids({1, 2, 3}),
       {{1, {'A'}, 2}, {2, {'a'}, 2}, {3, {0x20ac}, 2}}},
      {"no ToUnicode: the post names of a TrueType program without a Unicode cmap",
       "/Identity-H",
       identityTrueType,
       "",
       {{22, "<< /Type /FontDescriptor /FontName /Named /Flags 4 /FontFile2 23 0 R >>"},
        {23, streamBody(trueTypeWithPostNames())}},
       cids({1, 2, 3}),
       {{1, {0x416}, 2}, {2, {'T'}, 2}, {3, {0xe9}, 2}}},
      {"no ToUnicode: the glyph names of a name-keyed compact font",
       "/Identity-H",
       "/Subtype /CIDFontType0 /FontDescriptor 22 0 R",
       "",
       {{22, "<< /Type /FontDescriptor /FontName /Nimbus /Flags 4 /FontFile3 23 0 R >>"},
        {23, streamBody(fixture("nimbus-subset.cff"), "/Subtype /CIDFontType0C")}},
       cids({7, 10, 18, 1}),
       // Charset of the program: 7 A, 10 a, 18 eacute, 1 space (fontTools).
       {{7, {'A'}, 2}, {10, {'a'}, 2}, {18, {0xe9}, 2}, {1, {' '}, 2}}},
      // A ToUnicode given as the name of an identity CMap: each two-byte code is its own
      // Unicode value (UCS-2), whatever CID the encoding gives it.
      {"ToUnicode /Identity-H",
       "/Identity-H",
       "/Subtype /CIDFontType2",
       "/ToUnicode /Identity-H",
       {},
       cids({0x48, 0xe9, 0x20ac, 0x4e2d, 0x20}),
       {{0x48, {'H'}, 2},
        {0xe9, {0xe9}, 2},
        {0x20ac, {0x20ac}, 2},
        {0x4e2d, {0x4e2d}, 2},
        {0x20, {' '}, 2}}},
      {"ToUnicode /Identity-V",
       "/Identity-V",
       "/Subtype /CIDFontType0",
       "/ToUnicode /Identity-V",
       {},
       cids({0x3042, 0x6587}),
       {{0x3042, {0x3042}, 2}, {0x6587, {0x6587}, 2}}},
      {"ToUnicode /Identity-H over an encoding that maps Unicode codes to CIDs",
       "20 0 R",
       "/Subtype /CIDFontType2",
       "/ToUnicode /Identity-H",
       {{20, streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                        "2 begincidrange <0020> <007e> 3 <00e9> <00e9> 200 endcidrange\n")}},
       cids({0x48, 0x69, 0xe9}),
       {{0x2b, {'H'}, 2}, {0x4c, {'i'}, 2}, {200, {0xe9}, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PdfObjects objects = c.more;
    objects[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding " + c.encoding +
                  " /DescendantFonts [11 0 R] " + c.type0 + " >>";
    objects[11] = "<< /Type /Font /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                  "/Supplement 0 >> " +
                  c.descendant + " >>";
    std::string messages;
    std::unique_ptr<GfxFont> font = fontOf(objects, &messages);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(messages, "");
    std::vector<DecodedChar> chars = decodeAll(*font, c.bytes);
    ASSERT_EQ(chars.size(), c.chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(chars[i].code, c.chars[i].cid);
      EXPECT_EQ(chars[i].unicode, c.chars[i].unicode);
      EXPECT_EQ(chars[i].used, c.chars[i].used);
    }
  }
}

// The Unicode values by CID (what page images find a substitute's glyphs by): a ToUnicode CMap
// maps character codes, so its values reach CIDs through the font's CMap, here one from
// Unicode codes to CIDs 3 and on; a CID takes the values of the first code that selects it.
TEST_F(GfxCIDFontTest, UnicodeByCidGoesThroughTheCharacterMap) {
  const std::string unicodeToCids = streamBody("1 begincodespacerange <0000> <ffff> "
                                               "endcodespacerange\n"
                                               "2 begincidrange <0020> <007e> 3 <0100> <0100> 43 "
                                               "endcidrange\n");
  struct Case {
    const char *what;
    std::string toUnicode;
    std::map<CID, std::vector<Unicode>> byCid;
  } cases[] = {
      {"identity name",
       "/Identity-H",
       {{0x2b, {'H'}}, {0x4c, {'i'}}, {0x48, {'e'}}, {0x2a, {'G'}}, {0, {}}}},
      {"ToUnicode stream", "21 0 R", {{0x2b, {'H'}}, {0x4c, {'f', 'i'}}, {0x48, {}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PdfObjects objects = {
        {10, "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding 20 0 R "
             "/ToUnicode " +
                 c.toUnicode + " /DescendantFonts [11 0 R] >>"},
        {11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
             "/Ordering (Identity) /Supplement 0 >> >>"},
        {20, unicodeToCids},
        {21, streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                        "2 beginbfchar <0048> <0048> <0069> <00660069> endbfchar\n")}};
    std::string messages;
    std::unique_ptr<GfxFont> built = fontOf(objects, &messages);
    ASSERT_TRUE(built->ok());
    EXPECT_EQ(messages, "");
    CodeToUnicodeMap *map = static_cast<GfxCIDFont *>(built.get())->unicodeMapByCid();
    ASSERT_NE(map, nullptr);
    for (const auto &entry : c.byCid) {
      SCOPED_TRACE(entry.first);
      Unicode u[kMaxUnicodePerCode];
      const int n = map->unicodeFor(entry.first, u, kMaxUnicodePerCode);
      EXPECT_EQ(std::vector<Unicode>(u, u + n), entry.second);
    }
    map->release();
  }
}

// A font without a program whose encoding CMap maps Unicode codes to the CIDs of Arial's glyph
// order with bfchar or bfrange entries, and whose ToUnicode is Identity-H: each code selects its
// CID, advances by the width "/W" gives that CID, and is its own Unicode value; the CIDs take
// the Unicode values of their codes (which the substitute finds its glyphs by).
TEST_F(GfxCIDFontTest, EncodingCMapsWrittenWithBfcharOrBfrange) {
  using namespace unicodecoded;
  const std::string text = std::string(kText) + " {|}~ !09AZaz";
  for (CMapForm form : {CMapForm::kBfChar, CMapForm::kBfRange}) {
    SCOPED_TRACE(form == CMapForm::kBfChar ? "bfchar" : "bfrange");
    std::string messages;
    std::unique_ptr<GfxFont> font = fontOf(fontObjects(form), &messages);
    ASSERT_TRUE(font->ok());
    EXPECT_EQ(messages, "");
    std::string codes;
    for (char c : text) {
      codes += '\0';
      codes += c;
    }
    const std::vector<DecodedChar> chars = decodeAll(*font, codes);
    ASSERT_EQ(chars.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(std::string(1, text[i]));
      const Glyph glyph = arialGlyph(text[i]);
      EXPECT_EQ(chars[i].code, glyph.cid);
      EXPECT_DOUBLE_EQ(chars[i].dx, glyph.width * 0.001);
      EXPECT_EQ(chars[i].used, 2);
      EXPECT_EQ(chars[i].unicode, std::vector<Unicode>{static_cast<Unicode>(text[i])});
    }
    CodeToUnicodeMap *byCid = static_cast<GfxCIDFont *>(font.get())->unicodeMapByCid();
    ASSERT_NE(byCid, nullptr);
    for (char c : text) {
      Unicode u[kMaxUnicodePerCode];
      ASSERT_EQ(byCid->unicodeFor(arialGlyph(c).cid, u, kMaxUnicodePerCode), 1) << c;
      EXPECT_EQ(u[0], static_cast<Unicode>(c));
    }
    byCid->release();
  }
}

// A font that gives no Unicode value at all, neither through the document nor its program, is
// reported once, when it is read.
// Simple TrueType fonts without a program named after a Chinese system font in GBK bytes read
// their strings as GBK (GBK-EUC-H of Adobe-GB1, the shipped resources): two-byte characters as
// wide as their two bytes, one report per font naming it. Other simple fonts stay simple.
TEST_F(GfxCIDFontTest, SimpleFontsNamedInGbkReadAsGbk) {
  const std::string bundle = std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle";
  useConfig("cidToUnicode Adobe-GB1 cidToUnicode/Adobe-GB1\ncMapDir Adobe-GB1 " + bundle +
            "/cmap/Adobe-GB1\n");
  config->config->encodingBundleDir = bundle + "/";
  std::string widths = "[";
  for (int code = 0; code < 256; ++code) {
    widths += code == 0x41 ? " 600" : code == 0xD6 ? " 400" : " 500";
  }
  widths += "]";
  auto simpleFont = [&](const std::string &baseFont, const std::string &entries,
                        std::string *messages) {
    return fontOf({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /" + baseFont +
                            " /FirstChar 0 /LastChar 255 /Widths 11 0 R /FontDescriptor 12 0 R " +
                            entries + " >>"},
                   {11, widths},
                   {12, "<< /Type /FontDescriptor /FontName /" + baseFont +
                            " /Flags 32 /FontBBox [0 -140 1000 860] /Ascent 860 /Descent -140 "
                            "/ItalicAngle 0 /StemV 80 >>"},
                   {13, "<< /Length 0 >>\nstream\n\nendstream"}},
                  messages);
  };
  // "中文A": GBK D6 D0 CE C4, then one byte.
  const std::string text = "\xD6\xD0\xCE\xC4\x41";
  const struct {
    std::string name; // as written in the dictionary
    const char *shown; // in the report
  } gbkNames[] = {
      {"#CB#CE#CC#E5", "\u5B8B\u4F53"},
      {"#B7#C2#CB#CE", "\u4EFF\u5B8B"},
      {"#B7#C2#CB#CE#CC#E5", "\u4EFF\u5B8B\u4F53"},
      {"#BA#DA#CC#E5", "\u9ED1\u4F53"},
      {"#BF#AC#CC#E5", "\u6977\u4F53"},
      {"#C1#A5#CA#E9", "\u96B6\u4E66"},
      {"#BF#AC#CC#E5_GB2312", "\u6977\u4F53_GB2312"},
      {"#CB#CE#CC#E5,Bold", "\u5B8B\u4F53,Bold"},
      {"#B7#C2#CB#CE_GB2312,Bold", "\u4EFF\u5B8B_GB2312,Bold"},
      {"#BA#DA#CC#E5,Italic", "\u9ED1\u4F53,Italic"},
      {"#BA#DA#CC#E5,BoldItalic", "\u9ED1\u4F53,BoldItalic"},
  };
  for (const auto &n : gbkNames) {
    SCOPED_TRACE(n.name);
    for (const char *encoding : {"/Encoding /WinAnsiEncoding", ""}) {
      std::string messages;
      std::unique_ptr<GfxFont> font = simpleFont(n.name, encoding, &messages);
      ASSERT_TRUE(font->ok());
      ASSERT_TRUE(font->isCidKeyed());
      EXPECT_EQ(messages, std::string("Error: Font '") + n.shown +
                              "' is named in GBK; its text is read as GBK (Adobe-GB1)\n");
      EXPECT_EQ(font->kind(), kFontKindCIDType2);
      EXPECT_EQ(font->embeddedFileRef().number, -1);
      const auto *cidFont = static_cast<const GfxCIDFont *>(font.get());
      ASSERT_NE(cidFont->collectionName(), nullptr);
      EXPECT_STREQ(cidFont->collectionName()->chars(), "Adobe-GB1");
      std::vector<DecodedChar> chars = decodeAll(*font, text);
      ASSERT_EQ(chars.size(), 3u);
      EXPECT_EQ(chars[0].unicode, std::vector<Unicode>{0x4E2D});
      EXPECT_EQ(chars[1].unicode, std::vector<Unicode>{0x6587});
      EXPECT_EQ(chars[2].unicode, std::vector<Unicode>{0x41});
      EXPECT_EQ(chars[0].used, 2);
      EXPECT_DOUBLE_EQ(chars[0].dx, 0.9); // 400 + 500
      EXPECT_DOUBLE_EQ(chars[1].dx, 1.0);
      EXPECT_DOUBLE_EQ(chars[2].dx, 0.6);
      EXPECT_DOUBLE_EQ(font->spaceWidth(), 0.5);
      // The widths by CID follow the first code of each CID.
      const CID zhong = chars[0].code;
      bool found = false;
      for (const CidWidthRange &r : cidFont->widthRanges()) {
        if (r.first <= zhong && zhong <= r.last) {
          found = true;
          EXPECT_DOUBLE_EQ(r.width, 0.9);
        }
      }
      EXPECT_TRUE(found);
    }
  }

  // Other fonts stay simple and read one byte a character, without a report.
  const struct {
    const char *what;
    std::string name;
    std::string entries;
  } simple[] = {
      {"another name", "SimSun", ""},
      {"the family in other bytes", "#CB#CE", ""},
      {"another ending", "#CB#CE#CC#E5_GBK", ""},
      {"a style before the _GB2312 ending", "#CB#CE#CC#E5,Bold_GB2312", ""},
      {"an embedded program", "#CB#CE#CC#E5", "/FontFile2 13 0 R"},
      {"a ToUnicode CMap", "#CB#CE#CC#E5", "/ToUnicode 13 0 R"},
      {"Differences", "#CB#CE#CC#E5", "/Encoding << /Differences [65 /B] >>"},
  };
  for (const auto &c : simple) {
    SCOPED_TRACE(c.what);
    std::string entries = c.entries;
    PdfObjects more;
    std::string messages;
    std::unique_ptr<GfxFont> font;
    if (entries.rfind("/FontFile2", 0) == 0) {
      font = fontOf({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /" + c.name +
                              " /FontDescriptor 12 0 R >>"},
                     {12, "<< /Type /FontDescriptor /FontName /" + c.name + " " + entries + " >>"},
                     {13, "<< /Length 0 >>\nstream\n\nendstream"}},
                    &messages);
    } else {
      font = simpleFont(c.name, entries, &messages);
    }
    ASSERT_TRUE(font->ok());
    EXPECT_FALSE(font->isCidKeyed());
    EXPECT_EQ(messages.find("GBK"), std::string::npos) << messages;
    EXPECT_EQ(decodeAll(*font, text).size(), 5u);
  }
  // A Type 1 font of such a name stays simple too.
  std::unique_ptr<GfxFont> type1 =
      fontOf({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /#CB#CE#CC#E5 >>"}});
  EXPECT_FALSE(type1->isCidKeyed());

  // Without the collection's resources the font stays simple.
  useConfig("");
  std::string messages;
  std::unique_ptr<GfxFont> font = simpleFont("#CB#CE#CC#E5", "", &messages);
  EXPECT_FALSE(font->isCidKeyed());
  EXPECT_EQ(messages.find("GBK"), std::string::npos) << messages;
}

TEST_F(GfxCIDFontTest, FontWithoutAnyUnicodeIsReported) {
  std::string messages;
  std::unique_ptr<GfxCIDFont> font =
      cidFont("Identity-H", "/Subtype /CIDFontType2", "Identity", "", {}, &messages);
  ASSERT_TRUE(font->ok());
  EXPECT_EQ(messages, "Error: No Unicode mapping for font 'CIDTest': its text is left out\n");
  EXPECT_TRUE(decodeAll(*font, cids({0x41})).at(0).unicode.empty());
}

} // namespace
