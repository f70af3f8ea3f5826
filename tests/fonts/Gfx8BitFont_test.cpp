// Simple fonts: base-font aliases and metrics, encodings from the dictionary and the font
// program, glyph names to Unicode, remapping, widths, font files and TrueType glyph maps.
#include "fonts/GfxFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/FoFiTrueType.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/support/FontDocSupport.h"
#include "fonts/support/FontTestUtil.h"
#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"

using namespace fonttest;

namespace {

// Turns fragments of PDF text into a parsed font. A test gives the entries of the font dictionary
// and, keyed by object number, the objects they refer to, so it states just the part of a document
// that matters to it.
class Gfx8BitFontTest : public FontTest {
protected:
  // The simple font of a one-font document whose font dictionary has `entries`; the document
  // lives as long as the test.
  std::unique_ptr<Gfx8BitFont> simpleFont(const std::string &entries, PdfObjects more = {},
                                          std::string *messages = nullptr) {
    // The font is object 10, and an entry of that number in more would be overwritten; the tests
    // therefore number their own objects from 11.
    more[10] = "<< /Type /Font " + entries + " >>";
    std::unique_ptr<GfxFont> font = fontOf(more, messages);
    // The cast below is right only for a simple font, so the kind is checked first.
    EXPECT_FALSE(font->isCidKeyed());
    return std::unique_ptr<Gfx8BitFont>(static_cast<Gfx8BitFont *>(font.release()));
  }
};

// Spells out a null pointer, so a failure tells a font without a name from one with an empty name.
std::string str(const ByteString *s) {
  return s ? std::string(s->chars(), static_cast<size_t>(s->length())) : "(null)";
}

// Decodes a string of one byte, so it covers codes 0 to 255; a zero byte works because the length
// is given. at() throws if nothing was decoded instead of reading past the end.
std::vector<Unicode> unicodeOf(const GfxFont &font, int code) {
  std::vector<DecodedChar> c = decodeAll(font, std::string(1, static_cast<char>(code)));
  return c.at(0).unicode;
}

// A simple font whose ToUnicode map gives its space code U+0009 or U+00A0, with no code left
// standing for U+0020, names that value as its space's; Type 3 fonts name none.
TEST_F(Gfx8BitFontTest, SpaceStandIn) {
  struct Case {
    const char *what;
    // Also carries further dictionary entries, as the text is placed right after the /Subtype key.
    const char *subtype;
    const char *pairs; // of the ToUnicode map's bfchar
    Unicode standIn;
  };
  // In the third case the tab belongs to 0x7C and code 0x20 keeps its own value, so nothing has to
  // stand in. The Type 3 row repeats the pair of the first row and still expects 0, so the font
  // kind decides there.
  const Case cases[] = {
      {"the space code mapped to a tab", "/Type1 /BaseFont /Helvetica", "<20> <0009>", 0x09},
      {"the space code mapped to a no-break space", "/Type1 /BaseFont /Helvetica",
       "<20> <00A0>", 0xA0},
      {"a tab beside the space", "/Type1 /BaseFont /Helvetica", "<7C> <0009>", 0},
      {"a Type 3 font", "/Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                        "/CharProcs << >> /Encoding << /Differences [32 /space] >>",
       "<20> <0009>", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Gfx8BitFont> font = simpleFont(
        std::string("/Subtype ") + c.subtype + " /ToUnicode 11 0 R",
        {{11, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "1 beginbfchar " + std::string(c.pairs) + " endbfchar\n")}});
    EXPECT_EQ(font->spaceStandIn(), c.standIn);
  }
  EXPECT_EQ(simpleFont("/Subtype /Type1 /BaseFont /Helvetica")->spaceStandIn(), 0u);
}

// The lookup sets name() to the base font, while declaredName() keeps what the document said. A
// style that no alias has, as in Arial,Black, leaves the whole name unchanged.
TEST_F(Gfx8BitFontTest, AliasesNameBaseFonts) {
  // Every alias with the base font it stands for.
  const std::map<std::string, std::string> aliases = {
      {"Arial", "Helvetica"},
      {"Arial,Bold", "Helvetica-Bold"},
      {"Arial,BoldItalic", "Helvetica-BoldOblique"},
      {"Arial,Italic", "Helvetica-Oblique"},
      {"Arial-Bold", "Helvetica-Bold"},
      {"Arial-BoldItalic", "Helvetica-BoldOblique"},
      {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
      {"Arial-BoldMT", "Helvetica-Bold"},
      {"Arial-Italic", "Helvetica-Oblique"},
      {"Arial-ItalicMT", "Helvetica-Oblique"},
      {"ArialMT", "Helvetica"},
      {"Courier,Bold", "Courier-Bold"},
      {"Courier,BoldItalic", "Courier-BoldOblique"},
      {"Courier,Italic", "Courier-Oblique"},
      {"CourierNew", "Courier"},
      {"CourierNew,Bold", "Courier-Bold"},
      {"CourierNew,BoldItalic", "Courier-BoldOblique"},
      {"CourierNew,Italic", "Courier-Oblique"},
      {"CourierNew-Bold", "Courier-Bold"},
      {"CourierNew-BoldItalic", "Courier-BoldOblique"},
      {"CourierNew-Italic", "Courier-Oblique"},
      {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
      {"CourierNewPS-BoldMT", "Courier-Bold"},
      {"CourierNewPS-ItalicMT", "Courier-Oblique"},
      {"CourierNewPSMT", "Courier"},
      {"Helvetica,Bold", "Helvetica-Bold"},
      {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
      {"Helvetica,Italic", "Helvetica-Oblique"},
      {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
      {"Helvetica-Italic", "Helvetica-Oblique"},
      {"Symbol,Bold", "Symbol"},
      {"Symbol,BoldItalic", "Symbol"},
      {"Symbol,Italic", "Symbol"},
      {"TimesNewRoman", "Times-Roman"},
      {"TimesNewRoman,Bold", "Times-Bold"},
      {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
      {"TimesNewRoman,Italic", "Times-Italic"},
      {"TimesNewRoman-Bold", "Times-Bold"},
      {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
      {"TimesNewRoman-Italic", "Times-Italic"},
      {"TimesNewRomanPS", "Times-Roman"},
      {"TimesNewRomanPS-Bold", "Times-Bold"},
      {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
      {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
      {"TimesNewRomanPS-BoldMT", "Times-Bold"},
      {"TimesNewRomanPS-Italic", "Times-Italic"},
      {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
      {"TimesNewRomanPSMT", "Times-Roman"},
      {"TimesNewRomanPSMT,Bold", "Times-Bold"},
      {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
      {"TimesNewRomanPSMT,Italic", "Times-Italic"},
      // Spaces are removed before the lookup; other names stay as they are.
      {"Times#20New#20Roman,Italic", "Times-Italic"},
      {"Courier#20New", "Courier"},
      {"Arial,Black", "Arial,Black"},
      {"Aria", "Aria"},
      {"TimesNewRomanPSMT,Z", "TimesNewRomanPSMT,Z"},
      {"Helvetica", "Helvetica"},
      {"AAA", "AAA"},
  };
  // Duplicate keys would silently collapse in a std::map; counting 51 aliases and 7 other names
  // catches that.
  EXPECT_EQ(aliases.size(), 51u + 7u);
  for (const auto &a : aliases) {
    std::unique_ptr<Gfx8BitFont> font = simpleFont("/Subtype /TrueType /BaseFont /" + a.first);
    std::string declared = a.first;
    // Undoes the #20 escape of PDF names, three characters for one space: Courier#20New is
    // declared as "Courier New", and only the alias lookup drops the space.
    for (size_t p; (p = declared.find("#20")) != std::string::npos;) {
      declared.replace(p, 3, " ");
    }
    EXPECT_EQ(str(font->name()), a.second) << a.first;
    EXPECT_EQ(str(font->declaredName()), declared);
  }
}

// An alias has to take over the base font's metrics, encoding and widths, while the flags still
// come from the descriptor.
TEST_F(Gfx8BitFontTest, ArialBoldTakesHelveticaBoldMetricsAndEncoding) {
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /TrueType /BaseFont /Arial,Bold /FontDescriptor 11 0 R",
      {{11, "<< /Type /FontDescriptor /Flags 32 /Ascent 900 /Descent -300 "
            "/FontBBox [0 0 1 1] >>"}});
  EXPECT_EQ(str(font->name()), "Helvetica-Bold");
  EXPECT_EQ(str(font->declaredName()), "Arial,Bold");
  // Without an embedded file the base font's metrics win over the descriptor's.
  EXPECT_DOUBLE_EQ(font->ascent(), 0.718);
  EXPECT_DOUBLE_EQ(font->descent(), -0.207);
  // Helvetica-Bold's own box as fractions of 1000, so -170 is -0.170; the descriptor's box of 0 0
  // 1 1 must not show through.
  const double bbox[4] = {-0.170, -0.228, 1.003, 0.962};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(font->fontBBox()[i], bbox[i]) << i;
  }
  EXPECT_TRUE(font->hasEncoding());
  EXPECT_FALSE(font->usesMacRomanEncoding());
  // WinAnsi would name 0x27 quotesingle and 0x80 Euro, so these two codes show that the base
  // font's encoding is in force.
  EXPECT_STREQ(font->glyphName(0x27), "quoteright");
  EXPECT_EQ(font->glyphName(0x80), nullptr);
  EXPECT_DOUBLE_EQ(font->width('W'), 0.944);
  EXPECT_EQ(font->flags(), 32);
}

TEST_F(Gfx8BitFontTest, DescriptorMetrics) {
  struct Case {
    const char *entries;
    double ascent, descent;
    int flags;
  };
  // Numbers are divided by 1000, and the descent must end up negative: 200 and -250 give -0.2 and
  // -0.25. Zero and a name count as no value and leave the defaults 0.95 and -0.35. Flags of 1.5
  // is not an integer, so the default 2 stays.
  const Case cases[] = {
      {"/Ascent 800 /Descent 200 /Flags 6", 0.8, -0.2, 6},
      {"/Ascent 0 /Descent 0", 0.95, -0.35, 2},
      {"/Ascent 700.5 /Descent -250", 0.7005, -0.25, 2},
      {"/Ascent /x /Flags 1.5", 0.95, -0.35, 2},
  };
  for (const Case &c : cases) {
    // NotBase is no base font, so only the descriptor or the defaults can supply the numbers.
    std::unique_ptr<Gfx8BitFont> font =
        simpleFont("/Subtype /Type1 /BaseFont /NotBase /FontDescriptor 11 0 R",
                   {{11, std::string("<< /Type /FontDescriptor ") + c.entries + " >>"}});
    EXPECT_DOUBLE_EQ(font->ascent(), c.ascent) << c.entries;
    EXPECT_DOUBLE_EQ(font->descent(), c.descent) << c.entries;
    EXPECT_EQ(font->flags(), c.flags) << c.entries;
  }
  // Without a descriptor: flags 2, no embedded file, no external file, default metrics.
  std::unique_ptr<Gfx8BitFont> bare = simpleFont("/Subtype /Type1 /BaseFont /NotBase");
  EXPECT_EQ(bare->flags(), 2);
  // An object number of -1 marks the absence of an embedded file.
  EXPECT_EQ(bare->embeddedFileRef().number, -1);
  EXPECT_EQ(bare->externalFontFile(), nullptr);
  EXPECT_EQ(bare->embeddedFontName(), nullptr);
  EXPECT_DOUBLE_EQ(bare->ascent(), 0.95);
  EXPECT_DOUBLE_EQ(bare->descent(), -0.35);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bare->fontMatrix()[i], identity[i]);
  }

  // With an embedded file the descriptor's metrics stand, even for a base-14 name.
  std::unique_ptr<Gfx8BitFont> embedded = simpleFont(
      "/Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 11 0 R",
      {{11, "<< /Type /FontDescriptor /FontName /Embedded /Ascent 800 /FontBBox [-10 -20 30] "
            "/FontFile 12 0 R >>"},
       {12, streamBody("%!PS-AdobeFont-1.0: Inside\n/FontName /Inside def\n")}});
  EXPECT_DOUBLE_EQ(embedded->ascent(), 0.8);
  // The descriptor has no Descent, so Helvetica's -0.207 stays although the ascent was replaced.
  EXPECT_DOUBLE_EQ(embedded->descent(), -0.207);
  EXPECT_DOUBLE_EQ(embedded->fontBBox()[0], -0.01);
  EXPECT_DOUBLE_EQ(embedded->fontBBox()[1], -0.02);
  EXPECT_DOUBLE_EQ(embedded->fontBBox()[2], 0.03);
  // FontBBox holds only three numbers; those are divided by 1000, and the fourth keeps the base
  // font's 0.931.
  EXPECT_DOUBLE_EQ(embedded->fontBBox()[3], 0.931);
  EXPECT_EQ(embedded->embeddedFileRef().number, 12);
  // The name inside the program replaces the descriptor's.
  EXPECT_EQ(str(embedded->embeddedFontName()), "Inside");
  // An embedded program without an encoding of its own gives Standard, not the base font's
  // built-in encoding, and no has-encoding flag.
  EXPECT_FALSE(embedded->hasEncoding());
  EXPECT_STREQ(embedded->glyphName(0x60), "quoteleft");
}

// Shows which encoding is used: one named in the dictionary, the base font's built-in one, WinAnsi
// for a TrueType font with a file, or Standard as the last resort. hasEncoding is false when
// neither the dictionary nor a base font supplied it.
TEST_F(Gfx8BitFontTest, BaseEncodings) {
  struct Case {
    const char *what;
    std::string entries;
    PdfObjects more;
    bool hasEncoding, macRoman;
    std::map<int, const char *> names; // nullptr = no name
  };
  const std::string trueTypeFile = streamBody(minimalTrueType(2));
  // Differences counts on from each number: 32 starts names for 32 and 33, 40 restarts, and 254 /x
  // /y fills the last two codes, so /z and /w fall beyond 255 and are dropped. Codes in between
  // keep their WinAnsi names, such as quotedbl at 34. An unknown encoding name still sets the
  // has-encoding flag and leaves Helvetica's quoteright at 0x27.
  const Case cases[] = {
      {"TrueType with a file and no Encoding gets WinAnsi",
       "/Subtype /TrueType /BaseFont /Embedded /FontDescriptor 11 0 R",
       {{11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>"}, {12, trueTypeFile}},
       false,
       false,
       {{0x80, "Euro"}, {0x27, "quotesingle"}, {0xa0, "space"}, {0x7f, "bullet"}}},
      {"Type 1 without anything gets Standard",
       "/Subtype /Type1 /BaseFont /NotBase",
       {},
       false,
       false,
       {{0x27, "quoteright"}, {0x60, "quoteleft"}, {0x80, nullptr}, {0x41, "A"}}},
      {"Symbol keeps its built-in encoding",
       "/Subtype /Type1 /BaseFont /Symbol",
       {},
       true,
       false,
       {{0x61, "alpha"}, {0x41, "Alpha"}}},
      {"MacRomanEncoding",
       "/Subtype /TrueType /BaseFont /X /Encoding /MacRomanEncoding",
       {},
       true,
       true,
       {{0x8e, "eacute"}, {0xdb, "currency"}, {0xf0, "apple"}}},
      {"MacExpertEncoding",
       "/Subtype /Type1 /BaseFont /X /Encoding /MacExpertEncoding",
       {},
       true,
       false,
       {{0x61, "Asmall"}, {0x20, "space"}}},
      {"BaseEncoding with Differences",
       "/Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding "
       "/Differences [32 /space /a 40 /b 254 /x /y /z /w] >>",
       {},
       true,
       false,
       {{32, "space"},
        {33, "a"},
        {34, "quotedbl"},
        {40, "b"},
        {41, "parenright"},
        {254, "x"},
        {255, "y"},
        {0x80, "Euro"}}},
      {"Differences alone over Standard",
       "/Subtype /Type1 /BaseFont /X /Encoding << /Differences [0 /zero] >>",
       {},
       true,
       false,
       {{0, "zero"}, {0x27, "quoteright"}}},
      {"unknown encoding name",
       "/Subtype /Type1 /BaseFont /Helvetica /Encoding /PDFDocEncoding",
       {},
       true,
       false,
       {{0x27, "quoteright"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Gfx8BitFont> font = simpleFont(c.entries, c.more);
    EXPECT_EQ(font->hasEncoding(), c.hasEncoding);
    EXPECT_EQ(font->usesMacRomanEncoding(), c.macRoman);
    for (const auto &n : c.names) {
      if (n.second) {
        EXPECT_STREQ(font->glyphName(n.first), n.second) << n.first;
      } else {
        EXPECT_EQ(font->glyphName(n.first), nullptr) << n.first;
      }
    }
  }
}

// A font without an embedded program is looked for by name in the configured folder. A Type 1 file
// found there supplies the font name and, where the dictionary gives none, the encoding.
TEST_F(Gfx8BitFontTest, ProgramEncodingsAndExternalFiles) {
  const std::string fonts = dir.path + "/fontdir";
  dir.write("fontdir/D050000L.pfa", fonttest::readFile(fixturePath("d050000l-header.pfa")));
  dir.write("fontdir/Plain", "%!PS-AdobeFont-1.0: Plain\n/FontName /PlainName def\n");
  // Lies beside the font folder, so a name containing ../ would reach it if it were used as a
  // path.
  dir.write("secret/Hidden.pfa", fonttest::readFile(fixturePath("d050000l-header.pfa")));
  dir.write("fontdir/Sans.ttf", minimalTrueType(2));
  // The folder has to be configured before the fonts below are made.
  useConfig("fontDir " + fonts + "\n");

  // External Type 1 file: its name and encoding.
  std::unique_ptr<Gfx8BitFont> font = simpleFont("/Subtype /Type1 /BaseFont /D050000L");
  EXPECT_EQ(str(font->externalFontFile()), fonts + "/D050000L.pfa");
  EXPECT_EQ(str(font->embeddedFontName()), "D050000L");
  EXPECT_FALSE(font->hasEncoding());
  std::map<int, std::string> expected;
  // Rows marked enc hold a code and its glyph name; other rows are passed over.
  for (const auto &row : expectedFor("t1", "d050000l-header.pfa")) {
    if (row[0] == "enc") {
      expected[std::atoi(row[1].c_str())] = row[2];
    }
  }
  // An empty table would turn the loop below into a check that no code has a name, so the test
  // stops instead.
  ASSERT_FALSE(expected.empty());
  for (int code = 0; code < 256; ++code) {
    auto it = expected.find(code);
    if (it == expected.end()) {
      EXPECT_EQ(font->glyphName(code), nullptr) << code;
    } else {
      EXPECT_STREQ(font->glyphName(code), it->second.c_str()) << code;
    }
  }
  int length = 0;
  // The bytes belong to the caller and are freed with memFree. They are compared by length, since
  // a font file may hold zero bytes.
  char *bytes = font->loadExternalFile(&length);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)),
            fonttest::readFile(fixturePath("d050000l-header.pfa")));
  memFree(bytes);

  // The dictionary's encoding wins over the program's; the program still names the font.
  font = simpleFont("/Subtype /Type1 /BaseFont /D050000L /Encoding /WinAnsiEncoding");
  EXPECT_STREQ(font->glyphName(33), "exclam");
  EXPECT_EQ(str(font->embeddedFontName()), "D050000L");

  // The bare name is tried last among the Type 1 extensions; TrueType fonts look for ".ttf".
  font = simpleFont("/Subtype /Type1 /BaseFont /Plain");
  EXPECT_EQ(str(font->externalFontFile()), fonts + "/Plain");
  EXPECT_EQ(str(font->embeddedFontName()), "PlainName");
  font = simpleFont("/Subtype /TrueType /BaseFont /Sans");
  EXPECT_EQ(str(font->externalFontFile()), fonts + "/Sans.ttf");
  // The folder has only Sans.ttf, and a Type 1 font does not try that extension.
  font = simpleFont("/Subtype /Type1 /BaseFont /Sans");
  EXPECT_EQ(font->externalFontFile(), nullptr);
  // The glyphs of a Type 3 font come from CharProcs, so no file is taken even though D050000L.pfa
  // exists.
  font = simpleFont("/Subtype /Type3 /BaseFont /D050000L /CharProcs << >>");
  EXPECT_EQ(font->externalFontFile(), nullptr);

  // Names from the document never lead out of the font folders.
  for (const char *name : {"..#2Fsecret#2FHidden", "#2E#2E", "sub#2F..#2F..#2Fsecret#2FHidden"}) {
    // In a PDF name #2F is a slash and #2E a period, so these decode to ../secret/Hidden, to two
    // dots and to sub/../../secret/Hidden.
    font = simpleFont(std::string("/Subtype /Type1 /BaseFont /") + name);
    EXPECT_EQ(font->externalFontFile(), nullptr) << name;
    EXPECT_EQ(font->embeddedFontName(), nullptr) << name;
  }

  // A file that disappears after it was found.
  font = simpleFont("/Subtype /Type1 /BaseFont /Plain");
  // The font has already recorded the path, so it is the load that finds the file gone.
  std::remove((fonts + "/Plain").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(font->loadExternalFile(&length), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: External font file '" + fonts + "/Plain' vanished\n");
  // length still held the size from the earlier load, so a failed load has to reset it.
  EXPECT_EQ(length, 0);
}

// The stream's filter is applied on loading: the hexadecimal digits 74727565 become the letters
// "true", and the blank between the two groups is skipped.
TEST_F(Gfx8BitFontTest, EmbeddedFilesAreReadDecoded) {
  FontDocument doc({{11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>"},
                    {12, streamBody("74727565 00010203>", "/Filter /ASCIIHexDecode")},
                    {10, "<< /Type /Font /Subtype /TrueType /FontDescriptor 11 0 R >>"}});
  std::unique_ptr<GfxFont> f = doc.font(10);
  int length = 0;
  char *bytes = f->loadEmbeddedFile(doc.xref(), &length);
  // The length of 8 is spelled out because the string contains a zero byte, at which a plain C
  // string would end.
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(length)), std::string("true\0\1\2\3", 8));
  memFree(bytes);
}

// The limit itself is allowed: 10 bytes fit into 10, 11 do not. A read that fails must clear both
// outputs, so no partial data reaches the caller.
TEST_F(Gfx8BitFontTest, StreamsAreReadWithASizeBound) {
  struct Case {
    int size, limit;
    bool fits;
  };
  for (Case c : {Case{0, 0, true}, Case{10, 10, true}, Case{11, 10, false},
                 Case{5000, 4097, false}, Case{9000, 9000, true}}) {
    std::string data(static_cast<size_t>(c.size), 'x');
    if (!data.empty()) {
      // Marks the first byte, so data that lost its start would not compare equal even if its
      // length were right.
      data[0] = 'a';
    }
    FontDocument doc({{10, streamBody(data)}});
    PdfObject stream;
    doc.object(10, &stream);
    // Starting values that no read gives, so an output left untouched is noticed.
    char *bytes = reinterpret_cast<char *>(1);
    int length = -1;
    EXPECT_EQ(readFontStream(stream, c.limit, &bytes, &length), c.fits) << c.size;
    if (c.fits) {
      // The pointer may be null for an empty stream, and std::string must not be built from null.
      EXPECT_EQ(std::string(bytes ? bytes : "", static_cast<size_t>(length)), data);
    } else {
      EXPECT_EQ(bytes, nullptr);
      EXPECT_EQ(length, 0);
    }
    memFree(bytes);
  }
}

// PowerPoint's export maps the codes of SymbolMT to U+F020..U+F0FF in its ToUnicode, where a
// symbol cmap puts them; a Symbol font reads them as the characters of the Symbol encoding
// (PDF's Symbol set: 2B plus, 3D equal, 61 alpha, B7 bullet). Other fonts keep such values.
TEST_F(Gfx8BitFontTest, SymbolPrivateUseCodes) {
  struct Case {
    // Also holds the BaseFont entry, whose name decides whether the font counts as Symbol.
    const char *font;
    const char *pairs; // of the ToUnicode map's bfchar
    int code;
    std::vector<Unicode> unicode;
  };
  // The low byte of a value U+F0xx is taken as a Symbol code: F061 gives 0x61, which is alpha,
  // U+03B1. The value counts, not the character code, so code 0x41 with <F02BF03D> gives plus and
  // equal. A subset prefix or a style after a comma does not hide the name SymbolMT, while
  // SymbolNew is another font.
  const Case cases[] = {
      {"/TrueType /BaseFont /SymbolMT", "<2B> <F02B>", 0x2B, {0x2B}},
      {"/TrueType /BaseFont /SymbolMT", "<3D> <F03D>", 0x3D, {0x3D}},
      {"/TrueType /BaseFont /SymbolMT", "<61> <F061>", 0x61, {0x3B1}},
      {"/TrueType /BaseFont /SymbolMT", "<B7> <F0B7>", 0xB7, {0x2022}},
      {"/TrueType /BaseFont /SymbolMT", "<20> <F020>", 0x20, {0x20}},
      {"/TrueType /BaseFont /ABCDEF+SymbolMT", "<2B> <F02B>", 0x2B, {0x2B}},
      {"/TrueType /BaseFont /SymbolMT,Bold", "<2B> <F02B>", 0x2B, {0x2B}},
      {"/Type1 /BaseFont /Symbol", "<2B> <F02B>", 0x2B, {0x2B}},
      // Both values of a ligature.
      {"/TrueType /BaseFont /SymbolMT", "<41> <F02BF03D>", 0x41, {0x2B, 0x3D}},
      // A code the Symbol encoding leaves empty, values beside the range, other fonts.
      {"/TrueType /BaseFont /SymbolMT", "<7F> <F07F>", 0x7F, {0xF07F}},
      {"/TrueType /BaseFont /SymbolMT", "<2B> <F12B>", 0x2B, {0xF12B}},
      {"/TrueType /BaseFont /Wingdings", "<2B> <F02B>", 0x2B, {0xF02B}},
      {"/TrueType /BaseFont /SymbolNew", "<2B> <F02B>", 0x2B, {0xF02B}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + c.pairs);
    std::unique_ptr<Gfx8BitFont> font = simpleFont(
        std::string("/Subtype ") + c.font + " /ToUnicode 11 0 R",
        {{11, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "1 beginbfchar " + std::string(c.pairs) + " endbfchar\n")}});
    EXPECT_EQ(unicodeOf(*font, c.code), c.unicode);
  }
}

// A name that is not in the glyph list may hold a number. Whether such numbers are read as decimal
// or hexadecimal depends on the other names of the font, so each case is a complete set of names.
TEST_F(Gfx8BitFontTest, GlyphNamesToUnicode) {
  struct Case {
    const char *what;
    std::string differences;
    std::map<int, std::vector<Unicode>> unicode;
  };
  // In the first row /g65 is decimal and gives 65, that is 0x41; in the second, names such as /G0A
  // and /1f hold hexadecimal letters, so the same /g65 gives 0x65. In the first row /1234 and
  // /x256 stay without a value, as neither number fits into one byte.
  const Case cases[] = {
      {"glyph list names and decimal names",
       "[1 /A /Euro /.notdef /foo /65 /123 /1234 /a12 /ab12 /x256 /z0 /g65 /uni12]",
       {{1, {0x41}},
        {2, {0x20ac}},
        {3, {}},
        {4, {}},
        {5, {65}},
        {6, {123}},
        {7, {}},
        {8, {12}},
        {9, {12}},
        {10, {}},
        {11, {}},
        {12, {0x41}},
        {13, {}},
        {0x41, {0x41}}}},
      {"a name marks hexadecimal naming",
       "[1 /G0A /1f /g65 /65 /ab12 /x4g /7 /cd]",
       {{1, {0x0a}}, {2, {0x1f}}, {3, {0x65}}, {4, {0x65}}, {5, {12}}, {6, {}}, {7, {0x37}}, {8, {0xcd}}}},
      {"two hexadecimal digits with a letter mark too", "[1 /Bx /3a /g41]",
       {{1, {}}, {2, {0x3a}}, {3, {0x41}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Gfx8BitFont> font =
        simpleFont("/Subtype /Type1 /BaseFont /X /Encoding << /Differences " + c.differences +
                   " >>");
    for (const auto &u : c.unicode) {
      EXPECT_EQ(unicodeOf(*font, u.first), u.second) << u.first;
    }
  }

  // Numeric names stay unmapped when the configuration says so.
  useConfig("mapNumericCharNames no\n");
  // Made after the configuration changed: /g65 now stays unmapped, while /A is still found in the
  // glyph list.
  std::unique_ptr<Gfx8BitFont> font =
      simpleFont("/Subtype /Type1 /BaseFont /X /Encoding << /Differences [1 /g65 /A] >>");
  EXPECT_EQ(unicodeOf(*font, 1), std::vector<Unicode>{});
  EXPECT_EQ(unicodeOf(*font, 2), std::vector<Unicode>{0x41});
}

// Names the glyph list lacks are read by the naming rules of fonts: the part before the first
// period, its components at underscores, each through the glyph list or as uniXXXX... or
// uXXXX to uXXXXXX; in every simple font kind.
TEST_F(Gfx8BitFontTest, GlyphNamesByNamingRules) {
  const std::vector<Unicode> none;
  // The uni form takes digits in groups of four, so uni00660069 gives two characters while uni004
  // is incomplete. The u form takes one character up to 0x10FFFF, which rules out u110000. In
  // comma.sc_hyphen the cut at the period comes before the split at the underscore, so the hyphen
  // is lost.
  const struct {
    const char *name;
    std::vector<Unicode> unicode;
  } names[] = {
      {"zero.os", {0x30}},
      {"nine.os", {0x39}},
      {"eight.taboldstyle", {0x38}},
      {"a.sc", {0x61}},
      {"f_f", {0x66, 0x66}},
      {"f_f_i", {0x66, 0x66, 0x69}},
      {"T_h", {0x54, 0x68}},
      {"uni0066_uni0069", {0x66, 0x69}},
      {"uni00660069", {0x66, 0x69}},
      {"uni0041.alt", {0x41}},
      {"u1F600", {0x1F600}},
      {"u10FFFF", {0x10FFFF}},
      {"f_i.liga", {0x66, 0x69}},
      {"a_nothing_b", {0x61, 0x62}}, // a component that maps to nothing adds nothing
      {"comma.sc_hyphen", {0x2C}},   // everything from the first period is dropped
      {"uniD800", none},             // a surrogate is no character
      {"uni004", none},
      {"u110000", none},
      {"uXYZW", none},
      {"nothing.sc", none},
      {"_.x", none},
  };
  // Builds one Differences array that gives the names the codes 1, 2, 3 and so on in table order.
  std::string differences = "[1";
  for (const auto &n : names) {
    differences += std::string(" /") + n.name;
  }
  differences += "]";
  for (const char *subtype : {"Type1", "TrueType", "Type3", "Type1C"}) {
    SCOPED_TRACE(subtype);
    std::unique_ptr<Gfx8BitFont> font =
        simpleFont(std::string("/Subtype /") + subtype +
                   " /BaseFont /Manual /Encoding << /Differences " + differences + " >>");
    // Has to advance in step with the names, as the position in the table is the code.
    int code = 1;
    for (const auto &n : names) {
      EXPECT_EQ(unicodeOf(*font, code++), n.unicode) << n.name;
    }
  }

  // The rules fill only what nothing else maps: the glyph list, a ToUnicode CMap and numeric
  // names keep their values.
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /Type1 /BaseFont /Manual /Encoding << /Differences [1 /ff /one.os /g65 /u0041] "
      ">> /ToUnicode 11 0 R",
      {{11, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                       "1 beginbfchar <02> <2460> endbfchar\n")}});
  // The glyph list has ff as the single character U+FB00, so it does not become two letters.
  EXPECT_EQ(unicodeOf(*font, 1), std::vector<Unicode>{0xFB00});
  // The naming rules would read one.os as the digit 0x31; the ToUnicode value stays instead.
  EXPECT_EQ(unicodeOf(*font, 2), std::vector<Unicode>{0x2460});
  EXPECT_EQ(unicodeOf(*font, 3), std::vector<Unicode>{0x41});
  // Read as decimal 41, which is 0x29; the uXXXX form would give 0x41.
  EXPECT_EQ(unicodeOf(*font, 4), std::vector<Unicode>{41}); // a numeric name, as before
}

TEST_F(Gfx8BitFontTest, UnicodeRemapping) {
  // Each line starts with a Unicode value, followed by one or more replacements, all in
  // hexadecimal.
  std::string file = dir.write("remap.txt", "0041 0058\n0042 0059 005a\n2022 0020\n");
  // The file applies to fonts whose name contains Remapped, as MyRemappedFont does.
  useConfig("unicodeToUnicode Remapped " + file + "\n");
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /Type1 /BaseFont /MyRemappedFont /ToUnicode 11 0 R",
      {{11, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                       "1 beginbfchar <63> <00410042> endbfchar\n")}});
  // The remapping works on the Unicode value: the encoding first makes this U+0041, which the file
  // then turns into U+0058.
  EXPECT_EQ(unicodeOf(*font, 'A'), std::vector<Unicode>{0x58});
  EXPECT_EQ(unicodeOf(*font, 'B'), (std::vector<Unicode>{0x59, 0x5a}));
  // Values the file does not mention are dropped.
  EXPECT_EQ(unicodeOf(*font, 'C'), std::vector<Unicode>{});
  // Only the first value of a code is remapped.
  EXPECT_EQ(unicodeOf(*font, 'c'), std::vector<Unicode>{0x58});
  // Other fonts are left alone.
  font = simpleFont("/Subtype /Type1 /BaseFont /Other");
  EXPECT_EQ(unicodeOf(*font, 'C'), std::vector<Unicode>{0x43});
}

// Widths are given in thousandths. With a Widths array, codes it does not cover get the
// descriptor's MissingWidth, here 50 or 0.05.
TEST_F(Gfx8BitFontTest, Widths) {
  struct Case {
    const char *what;
    std::string entries;
    std::map<int, double> widths;
    // The descriptor's Flags of 32 leave the fixed-pitch flag unset, so where it is wanted it must
    // have been derived from the widths.
    bool fixedPitch;
  };
  const std::string desc = "/FontDescriptor 11 0 R";
  // A FirstChar of 300 is outside the codes and counts as 0, so LastChar 2 takes three widths and
  // code 3 falls back to 0.05. In the third row 300 belongs to code 254, /x gives no width and
  // 300.5 would belong to code 256. That leaves a single width, which counts as equal widths, and
  // so does an empty array.
  const Case cases[] = {
      {"FirstChar outside 0..255 reads from code 0",
       "/FirstChar 300 /LastChar 2 /Widths [100 200 300 400]",
       {{0, 0.1}, {1, 0.2}, {2, 0.3}, {3, 0.05}},
       false},
      {"LastChar beyond the array",
       "/FirstChar 10 /LastChar 20 /Widths [100 200]",
       {{9, 0.05}, {10, 0.1}, {11, 0.2}, {12, 0.05}},
       false},
      {"LastChar outside 0..255 and non-numbers",
       "/FirstChar 254 /LastChar 999 /Widths [300 /x 300.5]",
       {{254, 0.3}, {255, 0.05}},
       true},
      {"equal widths set fixed pitch", "/FirstChar 65 /LastChar 66 /Widths [600 600]",
       {{65, 0.6}, {66, 0.6}, {67, 0.05}}, true},
      {"empty Widths", "/FirstChar 65 /Widths []", {{65, 0.05}, {0, 0.05}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Gfx8BitFont> font =
        simpleFont("/Subtype /Type1 /BaseFont /Helvetica " + desc + " " + c.entries,
                   {{11, "<< /Type /FontDescriptor /MissingWidth 50 /Flags 32 >>"}});
    for (const auto &w : c.widths) {
      EXPECT_DOUBLE_EQ(font->width(w.first), w.second) << w.first;
    }
    EXPECT_EQ((font->flags() & kFontFlagFixedPitch) != 0, c.fixedPitch);
    EXPECT_EQ(font->missingWidth(), 50);
  }

  // Without Widths: the base font's table, the space width at code 32 whatever its name.
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 /foo /W] >>");
  EXPECT_DOUBLE_EQ(font->width(32), 0.278);
  // Found by the name /W from Differences, not by the code, which would mean exclam.
  EXPECT_DOUBLE_EQ(font->width(33), 0.944);
  EXPECT_DOUBLE_EQ(font->width('A'), 0.667);
  // This font has no descriptor and thus no MissingWidth, so the result is 0.
  EXPECT_EQ(font->width(0x80), 0); // no name

  // Otherwise the fallback font picked by the flags (widths of 'A' and 'W' from the AFM files).
  struct Fallback {
    int flags;
    double a, w;
  };
  // Two letters are compared because one may not tell the fonts apart: flags 0x2 and 0x40002 both
  // give 0.722 for A and differ only in W. Bit 0x1 goes before 0x2, as flags 0x3 give the same 0.6
  // as 0x1.
  for (Fallback f : {Fallback{0x1, 0.6, 0.6}, Fallback{0x40001, 0.6, 0.6},
                     Fallback{0x2, 0.722, 0.944}, Fallback{0x42, 0.611, 0.833},
                     Fallback{0x40002, 0.722, 1.0}, Fallback{0x40042, 0.667, 0.889},
                     Fallback{0x20, 0.667, 0.944}, Fallback{0x40060, 0.722, 0.944},
                     Fallback{0x3, 0.6, 0.6}}) {
    font = simpleFont("/Subtype /TrueType /BaseFont /Unknown " + desc,
                      {{11, "<< /Type /FontDescriptor /Flags " + std::to_string(f.flags) +
                                " /MissingWidth 77 >>"}});
    EXPECT_DOUBLE_EQ(font->width('A'), f.a) << f.flags;
    EXPECT_DOUBLE_EQ(font->width('W'), f.w) << f.flags;
    // The MissingWidth of 77 reaches only the code without a name; A and W are found in the
    // fallback font.
    EXPECT_DOUBLE_EQ(font->width(1), 0.077) << f.flags; // no name
  }
}

// A Type 3 font defines its own glyph space, so its box and matrix come back as written, without
// the division by 1000 used for other fonts.
TEST_F(Gfx8BitFontTest, Type3Accessors) {
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /Type3 /FontBBox [0 -10 750 800] /FontMatrix [0.01 0 0 0.02 1 2] "
      "/CharProcs << /a 11 0 R /b 12 >> /Encoding << /Differences [97 /a /b /c] >> "
      "/FirstChar 97 /LastChar 99 /Widths [500 250 100] /Resources 13 0 R",
      {{11, streamBody("500 0 d0")}, {13, "<< /Font << >> >>"}});
  const double matrix[6] = {0.01, 0, 0, 0.02, 1, 2};
  const double bbox[4] = {0, -10, 750, 800};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(font->fontMatrix()[i], matrix[i]);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(font->fontBBox()[i], bbox[i]);
  }
  // The width goes through the first number of the matrix: 500 * 0.01 = 5, and likewise 100 * 0.01
  // = 1 for c.
  EXPECT_DOUBLE_EQ(font->width('a'), 5);
  EXPECT_DOUBLE_EQ(font->width('c'), 1);
  ASSERT_NE(font->type3GlyphProcs(), nullptr);
  // /c is in the encoding but not in CharProcs, so only two procedures are counted.
  EXPECT_EQ(font->type3GlyphProcs()->count(), 2);
  ASSERT_NE(font->type3Resources(), nullptr);
  PdfObject proc;
  // The reference 11 0 R is resolved to its stream. The plain integer of /b is handed out as it
  // is, so a caller has to check the type before using a procedure.
  EXPECT_TRUE(font->type3GlyphProc('a', &proc)->isStream());
  EXPECT_TRUE(font->type3GlyphProc('b', &proc)->isInt());
  EXPECT_TRUE(font->type3GlyphProc('c', &proc)->isNull());
  EXPECT_TRUE(font->type3GlyphProc(0x80, &proc)->isNull()); // no name
  // 300 lies outside the 256 codes and must give a null object, not an access past the names.
  EXPECT_TRUE(font->type3GlyphProc(300, &proc)->isNull());

  // CharProcs counts only in a Type 3 font, so here the entry must have no effect.
  font = simpleFont("/Subtype /Type1 /BaseFont /Helvetica /CharProcs << /a 5 >>");
  EXPECT_EQ(font->type3GlyphProcs(), nullptr);
  EXPECT_EQ(font->type3Resources(), nullptr);
  EXPECT_TRUE(font->type3GlyphProc('a', &proc)->isNull());
}

TEST_F(Gfx8BitFontTest, UnicodeMapCarriesAReference) {
  std::unique_ptr<Gfx8BitFont> font = simpleFont("/Subtype /Type1 /BaseFont /Helvetica");
  CodeToUnicodeMap *map = font->unicodeMap();
  // Destroys the font; the map stays usable for the lookup below because the caller holds a
  // reference of its own, which it must release.
  font.reset();
  Unicode u[8];
  EXPECT_EQ(map->unicodeFor('A', u, 8), 1);
  EXPECT_EQ(u[0], 0x41u);
  map->release();
}

// TrueType programs for the glyph map: a Mac Roman cmap (code - 0x40), a Unicode cmap
// (code - 0x40 + 30), a symbol cmap (0xF041.. -> 1..), in the order given.
Bytes glyphMapProgram(const std::vector<char> &cmaps, bool withPost) {
  std::vector<CmapRecord> records;
  for (char kind : cmaps) {
    if (kind == 'm') {
      // The delta turns 0x41 to 0x5a into glyphs 1 to 26. The segment for 0xffff closes the table,
      // as format 4 requires, and its delta of 1 wraps round to glyph 0.
      records.push_back({1, 0, cmapFormat4({{0x41, 0x5a, -0x40, 0}, {0xffff, 0xffff, 1, 0}})});
    } else if (kind == 'u') {
      // A becomes 0x41 - 0x40 + 30 = 31, so the glyph number shows that this cmap was used.
      records.push_back({3, 1, cmapFormat4({{0x41, 0x5a, -0x40 + 30, 0}, {0xffff, 0xffff, 1, 0}})});
    } else if (kind == 'U') {
      // A second Unicode cmap, under platform 0, with A at glyph 61, so a test can tell which of
      // the two was taken.
      records.push_back({0, 3, cmapFormat4({{0x41, 0x5a, -0x40 + 60, 0}, {0xffff, 0xffff, 1, 0}})});
    } else {
      // The delta brings 0xf041 to glyph 1, so letters are found here only under 0xf000 plus their
      // code.
      records.push_back(
          {3, 0, cmapFormat4({{0xf041, 0xf05a, 1 - 0xf041, 0}, {0xffff, 0xffff, 1, 0}})});
    }
  }
  std::vector<std::pair<std::string, Bytes>> tables;
  // With no records the cmap table is left out altogether, so only the post names can lead to a
  // glyph.
  if (!records.empty()) {
    tables.push_back({"cmap", cmapTable(records)});
  }
  if (withPost) {
    // Glyph 99 is "alpha".
    Bytes post = u32(0x00020000) + Bytes(28, '\0') + u16(100);
    // In a version 2 post table, index 258 is the first name stored in the table itself; lower
    // numbers mean the standard Macintosh names, with 0 for .notdef.
    for (int g = 0; g < 100; ++g) {
      post += u16(g == 99 ? 258 : 0);
    }
    // Stored names have their length in front, here 5, instead of a closing zero.
    post += u8(5) + "alpha";
    tables.push_back({"post", post});
  }
  return minimalTrueType(100, tables);
}

// Checks the route from a code to a glyph: by name through a Unicode or Mac Roman cmap, or
// straight from the code through some cmap. Names in the post table come last and fill codes that
// have no glyph yet.
TEST_F(Gfx8BitFontTest, TrueTypeGlyphMaps) {
  struct Case {
    const char *what;
    std::string entries; // of the font dictionary
    std::vector<char> cmaps;
    // Only the listed codes are checked; 0 means that no glyph was found.
    std::map<int, int> glyphs;
  };
  const std::string symbolic = "/FontDescriptor 11 0 R";
  // The glyph number tells the route. In the first row /C at code B goes through the Mac Roman
  // cmap to 0x43 - 0x40 = 3; through the Unicode cmap the same name gives 0x43 - 0x40 + 30 = 33.
  // /foo has no Unicode value of its own, so the ToUnicode value 0x45 leads to 0x45 - 0x40 + 30 =
  // 35.
  const Case cases[] = {
      {"Mac Roman encoding through the Mac Roman cmap by name",
       "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [66 /C] >>",
       {'u', 'm'},
       {{'A', 1}, {'B', 3}, {'a', 0}}},
      {"an encoding through the Unicode cmap by name",
       "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [66 /C] >>",
       {'u'},
       {{'A', 31}, {'B', 33}}},
      {"the last Unicode cmap counts", "/Encoding /WinAnsiEncoding", {'u', 'U'}, {{'A', 61}}},
      {"names without Unicode take the ToUnicode value",
       "/Encoding << /Differences [65 /foo] >> /ToUnicode 12 0 R",
       {'u'},
       {{'A', 35}}},
      {"symbolic with a symbol cmap maps codes directly",
       "/Encoding /WinAnsiEncoding " + symbolic,
       {'m', 's'},
       {{'A', 1}, {'Z', 26}}},
      {"encoding with only a Mac Roman cmap maps by name",
       "/Encoding << /Differences [65 /B] >>",
       {'m'},
       {{'A', 2}}},
      {"encoding without usable cmaps maps through the first directly",
       "/Encoding /WinAnsiEncoding",
       {'s'},
       {{'A', 1}}},
      {"no encoding: Mac Roman cmap directly", "", {'s', 'u', 'm'}, {{'A', 1}}},
      {"no encoding: symbol cmap directly", "", {'u', 's'}, {{'A', 1}}},
      {"no encoding: first cmap directly", "", {'U', 'u'}, {{'A', 61}}},
      {"post names fill the gaps", "/Encoding << /Differences [65 /alpha /beta] >>",
       std::vector<char>{},
       {{'A', 99}, {'B', 0}}},
      {"names read by the naming rules find their glyphs by name, not through the Unicode cmap",
       "/Encoding << /Differences [65 /A.sc /B.sc] >>",
       {'u'},
       {{'A', 0}, {'B', 0}, {'C', 33}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes program = glyphMapProgram(c.cmaps, true);
    // Objects 11 and 12 are in each document but count only where the entries refer to them, so
    // the flags and the ToUnicode map do not affect the other rows.
    std::unique_ptr<Gfx8BitFont> font = simpleFont(
        "/Subtype /TrueType /BaseFont /TT " + c.entries,
        {{11, "<< /Type /FontDescriptor /Flags 4 >>"},
         {12, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "1 beginbfchar <41> <0045> endbfchar\n")}});
    auto tt = parseWith<FoFiTrueType>(program);
    ASSERT_TRUE(tt);
    // The array is allocated for the caller, hence the memFree below.
    uint16_t *map = font->makeTrueTypeGlyphMap(tt.get());
    for (const auto &g : c.glyphs) {
      EXPECT_EQ(map[g.first], g.second) << g.first;
    }
    memFree(map);
  }
}

} // namespace

namespace {

// A run-length stream that decodes to `size` bytes of 'x' (128-byte runs, then the rest).
std::string runLengthStream(long size) {
  std::string data;
  // Each run of 128 takes two bytes, which makes size / 64, with a little room for a shorter last
  // run and the end mark.
  data.reserve(static_cast<size_t>(size / 64 + 4));
  for (long left = size; left > 0; left -= 128) {
    long n = left < 128 ? left : 128;
    // A run of n bytes is announced by 257 - n, so 128 gives 129. A rest of one byte gives 256,
    // which becomes 0 in a char and announces one literal byte, so the x that follows still
    // decodes to one byte.
    data += static_cast<char>(257 - n);
    data += 'x';
  }
  // 128 is the end-of-data mark of this filter.
  data += static_cast<char>(128);
  // The encoded text is about a sixty-fourth of what it decodes to, so the size limit has to count
  // decoded bytes to notice it.
  return streamBody(data, "/Filter /RunLengthDecode");
}

// Goes one byte over the limit with a font file, a ToUnicode CMap and a CIDToGIDMap. Each must be
// reported, and the font must still load with what is left.
TEST_F(Gfx8BitFontTest, OversizedStreamsCountAsAbsent) {
  const long tooLarge = static_cast<long>(kMaxFontStreamBytes) + 1;
  const std::string limit = std::to_string(kMaxFontStreamBytes);
  std::string messages;
  // The insert at position 2 puts the Subtype entry right behind the << that opens the stream's
  // dictionary.
  std::unique_ptr<Gfx8BitFont> font = simpleFont(
      "/Subtype /Type1 /BaseFont /Sub /ToUnicode 11 0 R /FontDescriptor 12 0 R",
      {{11, runLengthStream(tooLarge)},
       {12, "<< /Type /FontDescriptor /FontFile3 13 0 R >>"},
       {13, runLengthStream(tooLarge).insert(2, " /Subtype /Type1C")}},
      &messages);
  // The order is part of the check: the font file is reported before the ToUnicode CMap.
  EXPECT_EQ(messages, "Error: Embedded font file is larger than " + limit +
                          " bytes\nError: ToUnicode CMap stream is larger than " + limit +
                          " bytes\n");
  // The kind follows from the Subtype in the stream's dictionary, so it is known although the data
  // was refused.
  EXPECT_EQ(font->kind(), kFontKindType1C);
  // With neither a font program nor a CMap, the encoding and the glyph list still lead from code A
  // to U+0041.
  EXPECT_STREQ(font->glyphName('A'), "A");
  EXPECT_EQ(unicodeOf(*font, 'A'), std::vector<Unicode>{0x41});

  // The same for a CIDToGIDMap (the boundary itself is checked with small limits above).
  std::string cidMessages;
  PdfObjects objects = {
      {10, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R] >>"},
      {11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (Identity) >> /CIDToGIDMap 12 0 R >>"}};
  std::unique_ptr<GfxFont> cid;
  objects[12] = runLengthStream(tooLarge);
  FontDocument large(objects);
  cid = large.font(10, &cidMessages);
  // The second message comes on top because the Identity ordering says nothing about Unicode and
  // the font has no ToUnicode entry.
  EXPECT_EQ(cidMessages, "Error: CIDToGIDMap stream is larger than " + limit +
                             " bytes\nError: No Unicode mapping for font 'F1': its text is left "
                             "out\n");
  // A Type0 dictionary makes a CID font, so the cast holds. Null shows that the refused map is not
  // used in part.
  EXPECT_EQ(static_cast<GfxCIDFont *>(cid.get())->cidToGlyphMap(), nullptr);
}

} // namespace
