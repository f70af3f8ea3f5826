// Fonts of every class decode sample strings into (code, Unicode, width); damaged font
// dictionaries give their exact reports; the fonts of a resource dictionary.
#include "fonts/GfxFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonts/GfxFontCache.h"
#include "fonts/support/FontDocSupport.h"
#include "fonts/support/FontTestUtil.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

namespace {

// Builds small PDF documents from tables that pair object numbers with source text, loads a font
// from them and compares it with the values in the table row. sampleCases and reportCases supply
// rows for the broad checks, so a new font or a new fault is usually a new row there, while the
// remaining tests write out their own documents for vertical metrics, character maps, font sets
// and the cache behind them. Reports are compared as whole strings, taken either through the
// messages argument of FontDocument::font or by capturing stderr around a GfxFontSet. Widths and
// origins are in text space, so a glyph 722 thousandths wide is expected as 0.722.
struct Expected {
  CharCode code;
  std::vector<Unicode> unicode;
  double width;
};

// One row gives the document, the bytes to decode and the characters that must come out, in order.
// The number of chars must match the number of decoded codes, not of bytes: the Type 0 row has 8
// bytes and 4 chars.
struct SampleCase {
  const char *what;
  PdfObjects objects; // the font is object 10
  std::string sample;
  GfxFontKind kind;
  std::vector<Expected> chars;
};

class GfxFontTest : public FontTest {};

std::string fixture(const char *name) {
  return fonttest::readFile(fonttest::fixturePath(name));
}

// A TrueType program whose only cmap is a (3, 0) symbol subtable for 0xF041 to 0xF043.
std::string symbolTrueType() {
  using namespace fonttest;
  // The third value of a segment is a delta added modulo 65536, so 1 - 0xf041 sends 0xf041 to
  // glyph 1, 0xf042 to glyph 2 and 0xf043 to glyph 3. Format 4 requires the closing 0xffff
  // segment, whose delta of 1 wraps round to glyph 0.
  Bytes cmap = cmapTable({{3, 0, cmapFormat4({{0xf041, 0xf043, 1 - 0xf041, 0}, {0xffff, 0xffff, 1, 0}})}});
  return minimalTrueType(4, {{"cmap", cmap}});
}

// Covers the three ways a map gives values. The first range counts up from one start, so 0x42
// gives 0x61 + 1 = 0x62. The second takes one array element per code, so 0x44 gives the pair 0x66
// 0x69 and 0x45 gives 0x31. The single entry for 0x46 gives the pair 0x66 0x6c.
const char *const kToUnicodeCMap = "/CIDInit /ProcSet findresource begin\n"
                                   "12 dict begin\nbegincmap\n"
                                   "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                   "2 beginbfrange\n"
                                   "<41> <43> <0061>\n"
                                   "<44> <45> [<00660069> <0031>]\n"
                                   "endbfrange\n"
                                   "1 beginbfchar\n<46> <0066006C>\nendbfchar\n"
                                   "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Maps two-byte codes 1 to 11 onto 0x41 to 0x4B, so code 5 gives 0x41 + 4 = 0x45. The range ends
// at the highest code that the Type 0 sample uses; a sample with a higher code would need a longer
// range.
const char *const kCidToUnicodeCMap = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                      "1 beginbfrange\n<0001> <000B> <0041>\nendbfrange\n";

std::vector<SampleCase> sampleCases() {
  // The %s is replaced by cidType0 with the writing direction and never reaches a printf call. It
  // must stay in the text, because std::string::replace throws when find returns npos.
  const std::string cidFont =
      "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding /Identity-%s "
      "/DescendantFonts [11 0 R] /ToUnicode 13 0 R >>";
  auto cidType0 = [&](const char *dir) {
    std::string s = cidFont;
    s.replace(s.find("%s"), 2, dir);
    return s;
  };
  // W mixes its two forms: 1 3 500 sets CIDs 1 to 3 to one width, and 10 [600 700] sets CIDs 10
  // and 11 one by one. CID 5 is in neither, so it takes 1000 from DW. W2 covers CIDs 10 and 11 as
  // well, yet the row expects no vertical movement for them, which shows that a horizontal font
  // ignores it.
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDTest /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 1000 "
      "/W [1 3 500 10 [600 700]] /W2 [10 20 -900 400 800] /CIDToGIDMap /Identity >>";
  const std::string cidDescriptor = "<< /Type /FontDescriptor /FontName /CIDTest /Flags 4 >>";
  // Rows differ in where the names and widths come from. In the numeric row g65 is read as
  // decimal, giving 0x41, but in the next row the A in G0A makes the same name hexadecimal, giving
  // 0x65. Simple font widths are divided by 1000, while Type 3 widths go through FontMatrix, so
  // 500 times 0.01 is 5. Samples holding zero bytes need an explicit length, since the string
  // would otherwise end at the first of them.
  return {
      // Widths from the Adobe AFM files of the base-14 fonts (as reportlab ships them).
      {"Helvetica without Widths",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
       "Hi!",
       kFontKindType1,
       {{72, {0x48}, 0.722}, {105, {0x69}, 0.222}, {33, {0x21}, 0.278}}},
      {"Arial,Bold stands for Helvetica-Bold",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Bold >>"}},
       "Hi!",
       kFontKindTrueType,
       {{72, {0x48}, 0.722}, {105, {0x69}, 0.278}, {33, {0x21}, 0.333}}},
      {"numeric glyph names",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /NumFont /FirstChar 65 /LastChar 67 "
             "/Widths [500 600 700] /Encoding << /Differences [65 /g65 /g66 /c67] >> >>"}},
       "ABC",
       kFontKindType1,
       {{65, {0x41}, 0.5}, {66, {0x42}, 0.6}, {67, {0x43}, 0.7}}},
      {"hexadecimal glyph names marked by G0A",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /HexFont /FirstChar 10 /LastChar 10 "
             "/Widths [400] /Encoding << /Differences [10 /G0A 101 /g65 /g66] >> >>"}},
       "\x0a\x65\x66",
       kFontKindType1,
       // Codes outside FirstChar .. LastChar keep the missing width.
       {{10, {0x0a}, 0.4}, {101, {0x65}, 0}, {102, {0x66}, 0}}},
      {"ToUnicode with ranges and several values per code",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /ToUnicode 11 0 R >>"},
        {11, streamBody(kToUnicodeCMap)}},
       "ABDEF",
       kFontKindType1,
       // Times-Roman widths: the fallback for a font without a descriptor.
       {{65, {0x61}, 0.722},
        {66, {0x62}, 0.667},
        {68, {0x66, 0x69}, 0.722},
        {69, {0x31}, 0.611},
        {70, {0x66, 0x6c}, 0.556}}},
      {"subset Type 1C without Encoding",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular "
             "/FirstChar 65 /LastChar 65 /Widths [667] /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 "
             "/MissingWidth 250 /FontFile3 12 0 R >>"},
        {12, streamBody(fixture("nimbus-subset.cff"), "/Subtype /Type1C")}},
       "A,z",
       kFontKindType1C,
       {{65, {0x41}, 0.667}, {44, {0x2c}, 0.25}, {122, {0x7a}, 0.25}}},
      {"subset Type 1C with its own encoding",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular "
             "/FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans-Regular /Flags 32 "
             "/FontFile3 12 0 R >>"},
        {12, streamBody(fixture("nimbus-custom-encoding.cff"), "/Subtype /Type1C")}},
       // Encoded by the program (fontTools): 71 A, 74 a, 228 eacute; 32 takes Standard's space.
       "\x47\x4a\x20\xe4",
       kFontKindType1C,
       // Helvetica widths: the fallback for a font with flags 32.
       {{71, {0x41}, 0.667}, {74, {0x61}, 0.556}, {32, {0x20}, 0.278}, {228, {0xe9}, 0.556}}},
      {"symbolic TrueType",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /SymbolicTT /FirstChar 65 "
             "/LastChar 67 /Widths [600 600 600] /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontName /SymbolicTT /Flags 4 /FontFile2 12 0 R >>"},
        {12, streamBody(symbolTrueType())}},
       "ABC",
       kFontKindTrueType,
       {{65, {0x41}, 0.6}, {66, {0x42}, 0.6}, {67, {0x43}, 0.6}}},
      {"Type 3",
       {{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] "
             "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 11 0 R /b 12 0 R >> "
             "/Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 "
             "/LastChar 98 /Widths [500 250] /Resources << /ProcSet [/PDF] >> >>"},
        {11, streamBody("500 0 d0 0 0 500 500 re f")},
        {12, streamBody("250 0 d0")}},
       "ab",
       kFontKindType3,
       {{97, {0x61}, 5}, {98, {0x62}, 2.5}}},
      {"Type 0 Identity-H",
       {{10, cidType0("H")},
        {11, descendant},
        {12, cidDescriptor},
        {13, streamBody(kCidToUnicodeCMap)}},
       std::string("\x00\x01\x00\x0a\x00\x0b\x00\x05", 8),
       kFontKindCIDType2,
       {{1, {0x41}, 0.5}, {10, {0x4a}, 0.6}, {11, {0x4b}, 0.7}, {5, {0x45}, 1.0}}},
  };
}

TEST_F(GfxFontTest, SampleStringsDecodeToCodesUnicodeAndWidths) {
  for (const SampleCase &c : sampleCases()) {
    SCOPED_TRACE(c.what);
    // Declared ahead of the font, so it is destroyed after it at the end of the loop body.
    FontDocument doc(c.objects);
    std::string messages;
    std::unique_ptr<GfxFont> font = doc.font(10, &messages);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->ok());
    // A sound font must load in silence, so a new warning from the loader fails these rows even
    // when the decoded values are still right.
    EXPECT_EQ(messages, "");
    EXPECT_EQ(font->kind(), c.kind);
    std::vector<DecodedChar> chars = decodeAll(*font, c.sample);
    // Has to be a fatal check, because the loop below indexes c.chars by positions in chars and
    // would run past its end if more characters were decoded than expected.
    ASSERT_EQ(chars.size(), c.chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(chars[i].code, c.chars[i].code);
      EXPECT_EQ(chars[i].unicode, c.chars[i].unicode);
      // The advance is computed from thousandths or through a matrix, so it is compared with a
      // tolerance of a few units in the last place. The vertical values are compared exactly,
      // since a horizontal font must leave them at zero.
      EXPECT_DOUBLE_EQ(chars[i].dx, c.chars[i].width);
      EXPECT_EQ(chars[i].dy, 0);
      EXPECT_EQ(chars[i].originX, 0);
      EXPECT_EQ(chars[i].originY, 0);
      // Identity-H takes two bytes per code and a simple font takes one. A CID row with a
      // mixed-length character map would not fit this rule and belongs in the character map test
      // further down.
      EXPECT_EQ(chars[i].used, font->isCidKeyed() ? 2 : 1);
    }
  }
}

// A font's own ToUnicode map gives its values, so that a code it leaves out has none: a
// stream or an identity name, not a CID font's map that maps nothing.
TEST_F(GfxFontTest, FontsTellWhetherTheirToUnicodeMapGivesTheirValues) {
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /CIDTest /Encoding "
                            "/Identity-H /DescendantFonts [11 0 R] %s >>";
  // Fills the %s in the Type 0 dictionary with a whole ToUnicode entry, key included, so that a
  // row can choose between a stream reference and a name. Object 13 has to be defined by the row
  // itself when the entry refers to it.
  auto withToUnicode = [&](const std::string &entry) {
    std::string s = type0;
    s.replace(s.find("%s"), 2, entry);
    return s;
  };
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDTest /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R /DW 1000 >>";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /CIDTest /Flags 4 >>";
  // The last row decides the rule for CID fonts: its stream is present and declares a code space
  // but has no mappings, and it counts as not given. A check that only looked for the ToUnicode
  // key would pass the other rows and fail this one.
  const struct {
    const char *what;
    PdfObjects objects;
    bool given;
  } cases[] = {
      {"simple font without one",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
       false},
      {"simple font with a stream",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Custom /ToUnicode 11 0 R >>"},
        {11, streamBody(kToUnicodeCMap)}},
       true},
      {"Type 0 font with a stream",
       {{10, withToUnicode("/ToUnicode 13 0 R")},
        {11, descendant},
        {12, descriptor},
        {13, streamBody(kCidToUnicodeCMap)}},
       true},
      {"Type 0 font with the name Identity-H",
       {{10, withToUnicode("/ToUnicode /Identity-H")}, {11, descendant}, {12, descriptor}},
       true},
      {"Type 0 font with a map of nothing",
       {{10, withToUnicode("/ToUnicode 13 0 R")},
        {11, descendant},
        {12, descriptor},
        {13, streamBody("1 begincodespacerange <0000> <FFFF> endcodespacerange\n")}},
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FontDocument doc(c.objects);
    std::unique_ptr<GfxFont> font = doc.font(10);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->hasToUnicodeMap(), c.given);
  }
}

// Code 15 lies in the W2 range 10 to 20, whose values are the vertical advance -900 followed by
// the origin 400 800. Code 5 is outside it and falls back to DW2, origin height 900 and advance
// -1100, with an origin x of half the DW width, 800 / 2 = 400. Both codes therefore expect 0.4 for
// x, though they reach it by different routes.
TEST_F(GfxFontTest, VerticalType0FontUsesW2AndDefaults) {
  FontDocument doc(
      {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
            "/DescendantFonts [11 0 R] >>"},
       {11, "<< /Type /Font /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /DW 800 /W2 [10 20 -900 400 800] "
            "/DW2 [900 -1100] >>"}});
  std::unique_ptr<GfxFont> font = doc.font(10);
  ASSERT_TRUE(font->ok());
  EXPECT_EQ(font->writingMode(), 1);
  std::vector<DecodedChar> chars = decodeAll(*font, std::string("\x00\x0f\x00\x05", 4));
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].code, 15u);
  // In writing mode 1 the pen moves along y only, so the DW width shows up in the origin and not
  // in the advance.
  EXPECT_EQ(chars[0].dx, 0);
  EXPECT_DOUBLE_EQ(chars[0].dy, -0.9);
  EXPECT_DOUBLE_EQ(chars[0].originX, 0.4);
  EXPECT_DOUBLE_EQ(chars[0].originY, 0.8);
  // Defaults: DW2 and half the default width.
  EXPECT_DOUBLE_EQ(chars[1].dy, -1.1);
  EXPECT_DOUBLE_EQ(chars[1].originX, 0.4);
  EXPECT_DOUBLE_EQ(chars[1].originY, 0.9);
  // The font has no ToUnicode entry and its collection is Adobe-Identity, so a code decodes with
  // its metrics but without any Unicode value.
  EXPECT_TRUE(chars[1].unicode.empty());
}

// For a font that fails, kind tells how far loading got. It is still kFontKindUnknown when the
// descendant or its Subtype is unusable, and already a CID kind when the fault lies in
// CIDSystemInfo or Encoding, which are looked at later.
struct ReportCase {
  const char *what;
  PdfObjects objects; // the font is object 10
  bool ok;
  GfxFontKind kind;
  std::string messages;
};

// The name T0 is quoted in the expected reports about a lacking Unicode mapping, so changing it
// here means changing those strings too.
std::string type0(const std::string &entries) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /T0 " + entries + " >>";
}

// Has no Supplement, and fonts that use it still load, so the entry is not required. Its
// collection name, Adobe-Identity, appears in the expected report for an unknown CMap and in the
// cMapDir setting of the character map test.
const char *const kIdentityInfo = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>";

// The last row must stay last: DamagedFontsFallBackToWhatThePdfSays fetches it with back() and
// relies on its objects. Add new rows before it.
std::vector<ReportCase> reportCases() {
  // Used by rows whose fault is in the descendant, so that nothing in the Type 0 dictionary itself
  // adds a report. Such rows must define object 11.
  const std::string goodType0 = type0("/Encoding /Identity-H /DescendantFonts [11 0 R]");
  auto descendant = [](const std::string &entries) {
    return "<< /Type /Font " + entries + " >>";
  };
  const std::string cid2 = std::string("/Subtype /CIDFontType2 ") + kIdentityInfo;
  return {
      {"unknown simple font type",
       {{10, "<< /Type /Font /Subtype /Type2 /BaseFont /Helvetica >>"}},
       true,
       kFontKindUnknown,
       "Error: Unknown font type: 'Type2'\n"},
      {"no Subtype",
       {{10, "<< /Type /Font /BaseFont /Helvetica >>"}},
       true,
       kFontKindUnknown,
       "Error: Unknown font type: '?\?\?'\n"},
      {"no DescendantFonts",
       {{10, type0("/Encoding /Identity-H")}},
       false,
       kFontKindUnknown,
       "Error: Missing DescendantFonts entry in Type 0 font\n"},
      {"descendant not a dictionary",
       {{10, type0("/Encoding /Identity-H /DescendantFonts [5]")}},
       false,
       kFontKindUnknown,
       "Error: Bad descendant font in Type 0 font\n"},
      {"descendant without Subtype",
       {{10, goodType0}, {11, descendant(kIdentityInfo)}},
       false,
       kFontKindUnknown,
       "Error: Missing Subtype entry in Type 0 descendant font\n"},
      {"unknown descendant type",
       {{10, goodType0}, {11, descendant(std::string("/Subtype /CIDFontType3 ") + kIdentityInfo)}},
       false,
       kFontKindUnknown,
       "Error: Unknown Type 0 descendant font type 'CIDFontType3'\n"},
      {"descendant type not a name",
       {{10, goodType0}, {11, descendant(std::string("/Subtype 2 ") + kIdentityInfo)}},
       false,
       kFontKindUnknown,
       "Error: Unknown Type 0 descendant font type '?\?\?'\n"},
      {"no CIDSystemInfo",
       {{10, goodType0}, {11, descendant("/Subtype /CIDFontType2")}},
       false,
       kFontKindCIDType2,
       "Error: Missing CIDSystemInfo dictionary in Type 0 descendant font\n"},
      {"Registry not a string",
       {{10, goodType0},
        {11, descendant("/Subtype /CIDFontType0 /CIDSystemInfo << /Registry /Adobe "
                        "/Ordering (Identity) >>")}},
       false,
       kFontKindCIDType0,
       "Error: Invalid CIDSystemInfo dictionary in Type 0 descendant font\n"},
      {"no Encoding",
       {{10, type0("/DescendantFonts [11 0 R]")}, {11, descendant(cid2)}},
       false,
       kFontKindCIDType2,
       "Error: Missing or invalid Encoding entry in Type 0 font\n"},
      {"unknown CMap",
       {{10, type0("/Encoding /NoSuch-H /DescendantFonts [11 0 R]")}, {11, descendant(cid2)}},
       false,
       kFontKindCIDType2,
       "Error: Couldn't find 'NoSuch-H' CMap file for 'Adobe-Identity' collection\n"
       "Error: Unknown CMap 'NoSuch-H' for character collection 'Adobe-Identity'\n"},
      {"collection without a Unicode file",
       {{10, goodType0},
        {11, descendant("/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Japan1) /Supplement 6 >>")}},
       true,
       kFontKindCIDType0,
       "Error: Unknown character collection 'Adobe-Japan1'\n"},
      {"bad W entries",
       {{10, goodType0}, {11, descendant(cid2 + " /W [1 2 /x 5 [100 (y) 200] (z) 7]")}},
       true,
       kFontKindCIDType2,
       "Error: Bad widths array in Type 0 font\nError: Bad widths array in Type 0 font\n"
       "Error: Bad widths array in Type 0 font\n" "Error: No Unicode mapping for font 'T0': its text is left out\n"},
      {"bad W2 entries",
       {{10, goodType0}, {11, descendant(cid2 + " /W2 [1 2 -1000 /x 3 (y) 5 [-1000 1 2 -900]]")}},
       true,
       kFontKindCIDType2,
       "Error: Bad widths (W2) array in Type 0 font\nError: Bad widths (W2) array in Type 0 font\n"
       "Error: Bad widths (W2) array in Type 0 font\n" "Error: No Unicode mapping for font 'T0': its text is left out\n"},
      {"CIDToGIDMap of a wrong kind",
       {{10, goodType0}, {11, descendant(cid2 + " /CIDToGIDMap /Foo")}},
       true,
       kFontKindCIDType2,
       "Error: Invalid CIDToGIDMap entry in CID font\n" "Error: No Unicode mapping for font 'T0': its text is left out\n"},
      {"Type 3 without CharProcs",
       {{10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>"}},
       true,
       kFontKindType3,
       "Error: Missing or invalid CharProcs dictionary in Type 3 font\n"},
      {"Differences holding a string",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /Differences [1 (x) /a] "
             ">> >>"}},
       true,
       kFontKindType1,
       "Error: Wrong type in font encoding resource differences (string)\n"},
      {"Type 1 font with a TrueType file",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>"},
        {12, streamBody("junk")}},
       true,
       kFontKindTrueType,
       "Error: Mismatch between font type and embedded font file\n"},
      {"CIDFontType0 with a TrueType file",
       {{10, goodType0},
        {11, descendant(std::string("/Subtype /CIDFontType0 /FontDescriptor 12 0 R ") +
                        kIdentityInfo)},
        {12, "<< /Type /FontDescriptor /FontFile2 13 0 R >>"},
        {13, streamBody("junk")}},
       true,
       kFontKindCIDType2,
       "Error: Mismatch between font type and embedded font file\n" "Error: No Unicode mapping for font 'T0': its text is left out\n"},
      {"TrueType font with a Type 1C file",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>"},
        {12, streamBody("junk", "/Subtype /Type1C")}},
       true,
       kFontKindType1C,
       "Error: Mismatch between font type and embedded font file\n"},
      {"OpenType font file",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>"},
        {12, streamBody("junk", "/Subtype /OpenType")}},
       true,
       kFontKindTrueType,
       "Error: Unknown embedded font type 'OpenType'\n"},
      {"font file without Subtype",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>"},
        {12, streamBody("junk")}},
       true,
       kFontKindType1,
       "Error: Unknown embedded font type '?\?\?'\n"},
      {"font file that is not a stream",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"},
        {12, "42"}},
       true,
       kFontKindType1,
       "Error: Embedded font file is not a stream\n"},
      {"OpenType program with CFF outlines",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /OT /FontDescriptor 11 0 R >>"},
        {11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>"},
        {12, streamBody(std::string("OTTO\0\x01\0\0", 8) + std::string(64, '\0'),
                        "/Subtype /Type1C")}},
       true,
       kFontKindType1C,
       "Error: OpenType font program with CFF outlines in font 'OT' is not supported\n"},
  };
}

TEST_F(GfxFontTest, DamagedFontsGiveTheirReports) {
  for (const ReportCase &c : reportCases()) {
    SCOPED_TRACE(c.what);
    FontDocument doc(c.objects);
    std::string messages;
    std::unique_ptr<GfxFont> font = doc.font(10, &messages);
    // A font that fails to load still comes back as an object with ok() false, so null is an error
    // here even for the rows that expect failure. GfxFontSet differs and shows such a font as
    // null.
    ASSERT_TRUE(font);
    EXPECT_EQ(font->ok(), c.ok);
    EXPECT_EQ(font->kind(), c.kind);
    EXPECT_EQ(messages, c.messages);
    // Failed fonts are not asked to decode. For the others the result is dropped, as only
    // completion matters: Identity-H reads these four bytes as the two codes 0x0041 and 0x42ff, a
    // simple font as four codes, among them zero and 0xff.
    if (font->ok()) {
      // Whatever went wrong, strings still decode.
      decodeAll(*font, std::string("\x00\x41\x42\xff", 4));
    }
  }
}

TEST_F(GfxFontTest, DamagedFontsFallBackToWhatThePdfSays) {
  // The unreadable OpenType program leaves Standard names and the fallback widths.
  FontDocument doc(reportCases().back().objects);
  std::string messages;
  std::unique_ptr<GfxFont> font = doc.font(10, &messages);
  // The cast holds because the row's font is a plain Type 1 dictionary; a Type 0 row in its place
  // would make it invalid.
  Gfx8BitFont *f = static_cast<Gfx8BitFont *>(font.get());
  EXPECT_STREQ(f->glyphName(0x41), "A");
  // StandardEncoding has quoteright at 0x27 where WinAnsiEncoding has quotesingle, so this tells
  // which table supplied the names.
  EXPECT_STREQ(f->glyphName(0x27), "quoteright");
  EXPECT_DOUBLE_EQ(f->width(0x41), 0.722); // Times-Roman
  // The reference to the font file is kept although the program in it could not be used. It is
  // dropped only in the case below, where object 12 is a number and not a stream.
  EXPECT_EQ(f->embeddedFileRef().number, 12);

  // A font file reference that is not a stream is forgotten.
  FontDocument notStream({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /X "
                               "/FontDescriptor 11 0 R >>"},
                          {11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"},
                          {12, "42"}});
  std::unique_ptr<GfxFont> font2 = notStream.font(10, &messages);
  EXPECT_EQ(font2->embeddedFileRef().number, -1);
}

TEST_F(GfxFontTest, DecodeReportsWhatTheCharacterMapSays) {
  // The file is named after the Encoding value that looks it up. Its code space mixes lengths: 00
  // to 7f are single bytes, and 8140 to 9ffc are pairs.
  dir.write("cmap/Two-H", "2 begincodespacerange <00> <7f> <8140> <9ffc> endcodespacerange\n"
                          "1 begincidrange <8140> <817e> 100 endcidrange\n"
                          "1 begincidchar <41> 34 endcidchar\n");
  // Must come before the fonts are loaded, since the CMap named by Encoding is looked up while the
  // font is built.
  useConfig("cMapDir Adobe-Identity " + dir.path + "/cmap\n");
  const std::string descendant =
      std::string("<< /Type /Font /Subtype /CIDFontType0 ") + kIdentityInfo + " >>";
  struct Case {
    const char *cmap;
    std::string bytes;
    std::vector<CharCode> codes;
    std::vector<int> used;
  };
  // In the Two-H row, A is 0x41 and gives CID 34, the pair 81 40 gives CID 100, and the last 0x81
  // starts a pair that never ends, so it gives code 0 and uses one byte. The identity map handles
  // its odd last byte 0x56 differently: code 0 again, but two bytes reported as used.
  const Case cases[] = {
      // The identity map always takes two bytes, even from the last one.
      {"Identity-H", std::string("\x12\x34\x56", 3), {0x1234, 0}, {2, 2}},
      {"Two-H", "A\x81\x40\x81", {34, 100, 0}, {1, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cmap);
    FontDocument doc({{10, type0(std::string("/Encoding /") + c.cmap + " /DescendantFonts [11 0 R]")},
                      {11, descendant}});
    std::unique_ptr<GfxFont> font = doc.font(10);
    ASSERT_TRUE(font->ok());
    std::vector<DecodedChar> chars = decodeAll(*font, c.bytes);
    ASSERT_EQ(chars.size(), c.codes.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(chars[i].code, c.codes[i]) << i;
      EXPECT_EQ(chars[i].used, c.used[i]) << i;
    }
    // No bytes: a code-space map uses none, the identity map still says 2.
    CharCode code;
    Unicode u[8];
    int n;
    double dx, dy, ox, oy;
    // The return value cannot tell a caller that the input has ended: 0 would never advance a
    // loop, and 2 would step past the end. Callers have to check the remaining length themselves.
    EXPECT_EQ(font->decodeNextChar("", 0, &code, u, 8, &n, &dx, &dy, &ox, &oy),
              std::string(c.cmap) == "Identity-H" ? 2 : 0);
  }
}

TEST_F(GfxFontTest, FontSetIdentitiesAndFailedFonts) {
  FontDocument doc({{7, "<< /F0 10 0 R /Bad 5 /F2 << /Type /Font /Subtype /Type1 /BaseFont "
                        "/Courier >> /Broken 11 0 R /F4 10 0 R >>"},
                    {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {11, type0("/Encoding /Identity-H")}});
  PdfObject resources, ref;
  doc.object(7, &resources);
  ref.initRef(7, 0);
  // Reports are made while the set is being built, so capture starts just before the constructor
  // and is read right after it. GoogleTest allows one stderr capture at a time, so it must be read
  // before the next one starts below.
  testing::internal::CaptureStderr();
  {
    GfxFontSet set(doc.xref(), &ref, resources.dictValue());
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages, "Error: font resource is not a dictionary\n"
                        "Error: Missing DescendantFonts entry in Type 0 font\n");
    // Failed entries keep their places as null, so an index is the position in the dictionary: Bad
    // stays at 1 and Broken at 3, and F2 and F4 are not moved down.
    ASSERT_EQ(set.count(), 5);
    EXPECT_EQ(set.fontAt(1), nullptr);
    EXPECT_EQ(set.fontAt(3), nullptr);
    struct Identity {
      int entry, number, generation;
    };
    // A font named by reference takes the number and generation of that reference, so F0 and F4
    // are both 10 0. F2 is written inline and has none, so it takes its index 2 as number, and its
    // generation is 100000 plus 7, the number of the resource dictionary passed as ref.
    for (Identity id : {Identity{0, 10, 0}, Identity{2, 2, 100007}, Identity{4, 10, 0}}) {
      ASSERT_NE(set.fontAt(id.entry), nullptr);
      EXPECT_EQ(set.fontAt(id.entry)->identity().number, id.number) << id.entry;
      EXPECT_EQ(set.fontAt(id.entry)->identity().generation, id.generation) << id.entry;
    }
    EXPECT_EQ(set.findByTag("F0"), set.fontAt(0));
    EXPECT_EQ(set.findByTag("F2"), set.fontAt(2));
    EXPECT_EQ(set.findByTag("Bad"), nullptr);
    EXPECT_EQ(set.findByTag("Broken"), nullptr);
    EXPECT_EQ(set.findByTag("F9"), nullptr);
    EXPECT_STREQ(set.findByTag("F2")->tag()->chars(), "F2");
  }
  // A font dictionary given directly.
  testing::internal::CaptureStderr();
  // Without a reference to the resource dictionary there is no object number to build on, so the
  // inline font gets the fixed generation 999999 and still has its index as number. The reports
  // are captured only to keep them out of the test output.
  GfxFontSet direct(doc.xref(), nullptr, resources.dictValue());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(direct.fontAt(2)->identity().number, 2);
  EXPECT_EQ(direct.fontAt(2)->identity().generation, 999999);
}

// Sets of one document share the fonts they name by reference, each under its own tag, and a
// failed font is built and reported once. Fonts no set holds are dropped once the cache is
// full; fonts in use and recorded failures stay.
TEST_F(GfxFontTest, FontSetsShareTheDocumentFonts) {
  // Exceeds the cache limit by 40, so fonts must be dropped during the loop whatever the limit is.
  // Font objects start at 100 and their resource dictionaries at 1000, so the two ranges stay
  // apart only while kFonts is at most 900.
  const int kFonts = GfxFontCache::kMaxKeptFonts + 40;
  PdfObjects objects = {{7, "<< /F0 10 0 R /Broken 11 0 R >>"},
                        {8, "<< /Other 10 0 R /Broken 11 0 R >>"},
                        {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                        {11, type0("/Encoding /Identity-H")}};
  for (int i = 0; i < kFonts; ++i) {
    objects[100 + i] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    objects[1000 + i] = "<< /C " + std::to_string(100 + i) + " 0 R >>";
  }
  FontDocument doc(objects);
  PdfObject first, second;
  doc.object(7, &first);
  doc.object(8, &second);
  // One capture spans the building of all the sets, so the single line expected at the end proves
  // that object 11 is reported once, although three sets name it.
  testing::internal::CaptureStderr();
  GfxFontSet a(doc.xref(), nullptr, first.dictValue());
  GfxFontSet b(doc.xref(), nullptr, second.dictValue());
  for (int i = 0; i < kFonts; ++i) {
    PdfObject resources;
    doc.object(1000 + i, &resources);
    // Goes out of scope at the end of each pass, which leaves its Courier font held by no set and
    // free to be dropped. Sets a and b live through the whole loop and keep font 10 in use.
    GfxFontSet one(doc.xref(), nullptr, resources.dictValue());
    ASSERT_NE(one.fontAt(0), nullptr);
    // The allowance of 2 is for the entries that cannot be dropped: font 10, held by a and b, and
    // the recorded failure of object 11.
    EXPECT_LE(GfxFontCache::of(doc.xref())->size(), GfxFontCache::kMaxKeptFonts + 2);
  }
  // Built after the cache has overflowed. Had the failure record been dropped with the unused
  // fonts, object 11 would be built again here and a second report would appear.
  GfxFontSet again(doc.xref(), nullptr, second.dictValue());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Missing DescendantFonts entry in Type 0 font\n");
  ASSERT_NE(a.findByTag("F0"), nullptr);
  // Compares pointers, so equal fonts loaded twice would not pass.
  EXPECT_EQ(b.findByTag("Other"), a.findByTag("F0"));
  EXPECT_EQ(again.findByTag("Other"), a.findByTag("F0"));
  // The shared font is known as F0 in set a, but that tag must not leak into b, whose dictionary
  // calls it Other.
  EXPECT_EQ(b.findByTag("F0"), nullptr);
  EXPECT_EQ(again.findByTag("Broken"), nullptr);
}

} // namespace
