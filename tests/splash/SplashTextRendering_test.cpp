// Text drawn by the raster device with text rendering on: embedded programs of every kind,
// display fonts for base-14, substituted and CJK fonts, hostile programs and sizes, and the
// conversion's graphics pass, which loads no font and draws no text. With the corpus, real
// files' compact and OpenType programs, and a generated page against mutool's rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fonts/support/UnicodeCodedArial.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/ChildProcess.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/support/FreeTypeOracle.h"
#include "splash/support/GraphicsPass.h"
#include "splash/support/SplashTestSupport.h"

namespace fs = std::filesystem;
using splashtest::expectInkBox;
using splashtest::FreeTypeOracle;

namespace {

const std::string kFixtures = std::string(QUENDRA_TEST_DATA) + "/fonts/";
const std::string kShippedConfig =
    std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config";
const std::string kCorpus = std::string(QUENDRA_SHARED_DIR) + "/corpus/";

std::string stream(const std::string &data, const std::string &entries = "") {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A one-page document of width x height points: the content, the fonts of its resource
// dictionary (e.g. "/F1 10 0 R") and the other objects (numbered from 10).
std::string pagePdf(const std::string &content, const std::string &fonts, const PdfObjects &objects,
                    int width = 200, int height = 100, const std::string &moreResources = "") {
  PdfObjects all = objects;
  all[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  all[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  all[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "] /Resources << /Font << " + fonts + " >> " + moreResources +
           " >> /Contents 4 0 R >>";
  all[4] = stream(content);
  return buildClassicPdf(all);
}

// The ink of a pixmap: pixels whose red byte is below 128, and their box (x0, y0, x1, y1).
struct Ink {
  int count = 0;
  std::vector<int> box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

Ink inkOf(const SplashPixmap *p) {
  Ink ink;
  for (int y = 0; y < p->height(); ++y) {
    for (int x = 0; x < p->width(); ++x) {
      unsigned char c[4];
      p->pixelAt(x, y, c);
      if (c[0] < 128) {
        ++ink.count;
        ink.box = {std::min(ink.box[0], x), std::min(ink.box[1], y), std::max(ink.box[2], x),
                   std::max(ink.box[3], y)};
      }
    }
  }
  return ink;
}

// What one rendering of page 1 left: the ink, the messages on standard error and the device.
struct Rendering {
  Ink ink;
  std::string stderrText;
  std::unique_ptr<SplashOutputDev> dev;
};

class TextRenderingTest : public testing::Test {
protected:
  TextRenderingTest() { useConfig(kShippedConfig); }
  ~TextRenderingTest() override { globalConfig = nullptr; }

  void useConfig(const std::string &path) {
    globalConfig = nullptr;
    config = std::make_unique<GlobalConfig>(path.c_str());
    globalConfig = config.get();
  }

  // Page 1 at `dpi` on the conversion's device, with text rendering as given.
  Rendering render(const std::string &pdf, bool text = true, double dpi = 72) {
    return renderDocument(openFromBytes(pdf), text, dpi);
  }
  Rendering renderDocument(std::unique_ptr<OpenedDocument> opened, bool text, double dpi,
                           int page = 1) {
    Rendering r;
    EXPECT_TRUE(opened && opened->doc && opened->doc->ok());
    if (!opened || !opened->doc || !opened->doc->ok()) {
      return r;
    }
    r.dev = splashtest::conversionDevice();
    r.dev->setTextRendering(text);
    r.dev->beginDocument(opened->doc->xref());
    testing::internal::CaptureStderr();
    opened->doc->renderPage(r.dev.get(), page, dpi, dpi, 0, false, true, false);
    r.stderrText = testing::internal::GetCapturedStderr();
    r.ink = inkOf(r.dev->currentPixmap());
    return r;
  }

  std::unique_ptr<GlobalConfig> config;
};

const PdfObjects kHelvetica = {
    {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};

TEST_F(TextRenderingTest, GraphicsPassLoadsNoFontAndDrawsNoText) {
  // Text only: a base-14 font (a display font is configured for it) and an embedded one.
  PdfObjects objects = kHelvetica;
  objects[11] = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVu /FirstChar 32 /LastChar 126 "
                "/Encoding /WinAnsiEncoding /FontDescriptor 12 0 R >>";
  objects[12] = "<< /Type /FontDescriptor /FontName /DejaVu /Flags 32 /FontFile2 13 0 R >>";
  objects[13] = stream(readFile(kFixtures + "dejavu-subset.ttf"));
  const std::string pdf =
      pagePdf("BT /F1 30 Tf 10 60 Td (Quendra) Tj /F2 30 Tf 0 -40 Td (Quendra) Tj ET",
              "/F1 10 0 R /F2 11 0 R", objects);
  ASSERT_NE(globalConfig->displayFontFor(std::make_unique<ByteString>("Helvetica").get()), nullptr);

  std::unique_ptr<OpenedDocument> opened = openFromBytes(pdf);
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  std::unique_ptr<SplashOutputDev> dev = splashtest::conversionDevice();
  EXPECT_FALSE(dev->rendersText()) << "off unless the page-image export turns it on";
  dev->beginDocument(opened->doc->xref());
  testing::internal::CaptureStderr();
  splashtest::runGraphicsPass(opened->doc.get(), dev.get(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(dev->pagePainted, 0);
  EXPECT_EQ(inkOf(dev->currentPixmap()).count, 0);
  // Fonts would load for glyphs shown in a clipping mode; there are none.
  EXPECT_EQ(dev->fontManagerInUse()->fontInSlot(0), nullptr);

  // The same page with text rendering: both lines draw.
  const Rendering r = render(pdf);
  EXPECT_EQ(r.stderrText, "");
  EXPECT_NE(r.dev->fontManagerInUse()->fontInSlot(1), nullptr) << "two fonts loaded";
  EXPECT_GT(r.ink.count, 400);
  EXPECT_LT(r.ink.box[1], 100 - 60 - 15) << "the Helvetica line";
  EXPECT_GT(r.ink.box[3], 100 - 20 - 5) << "the embedded font's line";
}

TEST_F(TextRenderingTest, Base14TextDrawsItsDisplayFontGlyphsByWinAnsiName) {
  FreeTypeOracle ft("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  ASSERT_NE(ft.face(), nullptr) << "fonts-urw-base35 is installed by tools/setup.sh";
  const double m[4] = {50, 0, 0, 50};
  // Code 0xE9 is "eacute" in WinAnsi ("Oslash" in the font's own Standard encoding).
  for (const auto &shown : {std::make_pair("A", "A"), std::make_pair("\\351", "eacute")}) {
    SCOPED_TRACE(shown.second);
    const Rendering r =
        render(pagePdf(std::string("BT /F1 50 Tf 20 20 Td (") + shown.first + ") Tj ET",
                       "/F1 10 0 R", kHelvetica));
    EXPECT_EQ(r.stderrText, "");
    expectInkBox(r.ink.box, ft.deviceBox(ft.namedGlyph(shown.second), m), 20, 100 - 20);
  }
}

TEST_F(TextRenderingTest, EmbeddedProgramsOfEveryKindDraw) {
  FreeTypeOracle ft(kFixtures + "nimbus-subset.otf");
  ASSERT_NE(ft.face(), nullptr);
  const std::string type1 = readFile(kFixtures + "quendra-test.pfa");
  const std::string cff = readFile(kFixtures + "nimbus-subset.cff");
  const std::string otf = readFile(kFixtures + "nimbus-subset.otf");
  const std::string ttf = readFile(kFixtures + "dejavu-subset.ttf");
  const std::string cid = readFile(kFixtures + "nimbus-cid.cff");
  auto font = [](const std::string &subtype, bool encoding) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /Embedded" +
           (encoding ? " /Encoding /WinAnsiEncoding" : "") + " /FontDescriptor 12 0 R >>";
  };
  auto descriptor = [](const std::string &key) {
    return "<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /" + key + " 13 0 R >>";
  };
  auto type0 = [](const std::string &descendant, const std::string &extra) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Embedded /Encoding /Identity-H "
           "/DescendantFonts [<< /Type /Font /Subtype /" +
           descendant +
           " /BaseFont /Embedded /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
           "/Supplement 0 >> /FontDescriptor 12 0 R /DW 1000 " +
           extra + " >>] >>";
  };
  // Shown: "A" by its code, by CID 70 in the CID-keyed program, by glyph 7 of the TrueType
  // program as CID. `top`: the glyph's top row, 50 points high on the baseline y 80 (the test
  // Type 1 "A" is 0.65 em high, Nimbus Sans's and DejaVu Sans's 0.73). `nimbus`: Nimbus Sans's.
  struct Case {
    const char *what;
    std::string font, descriptor, program, shown;
    bool nimbus;
    int top = 43;
  } cases[] = {
      {"Type 1 with its own encoding", font("Type1", false), descriptor("FontFile"),
       stream(type1,
              "/Length1 " + std::to_string(type1.find("eexec") + 6) + " /Length2 1 /Length3 0"),
       "(A)", false, 47},
      {"compact Type 1", font("Type1", true), descriptor("FontFile3"),
       stream(cff, "/Subtype /Type1C"), "(A)", true},
      {"OpenType as compact Type 1", font("Type1", true), descriptor("FontFile3"),
       stream(otf, "/Subtype /Type1C"), "(A)", true},
      {"OpenType as TrueType", font("TrueType", true), descriptor("FontFile2"), stream(otf), "(A)",
       true},
      {"TrueType", font("TrueType", true), descriptor("FontFile2"), stream(ttf), "(A)", false},
      {"CID-keyed compact", type0("CIDFontType0", ""), descriptor("FontFile3"),
       stream(cid, "/Subtype /CIDFontType0C"), "<0046>", true},
      {"CID TrueType", type0("CIDFontType2", "/CIDToGIDMap /Identity"), descriptor("FontFile2"),
       stream(ttf), "<0007>", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Rendering r = render(pagePdf("BT /F1 50 Tf 20 20 Td " + c.shown + " Tj ET", "/F1 10 0 R",
                                       {{10, c.font}, {12, c.descriptor}, {13, c.program}}));
    // (The font layer cannot read an OpenType program's encoding, and says so.)
    EXPECT_EQ(r.stderrText.find("Couldn't"), std::string::npos) << r.stderrText;
    ASSERT_GT(r.ink.count, 200) << "an \"A\" 50 points high";
    EXPECT_NEAR(r.ink.box[3], 79, 1);
    EXPECT_NEAR(r.ink.box[1], c.top, 1);
    EXPECT_NEAR(r.ink.box[0], 20, 3);
    if (c.nimbus) {
      const double m[4] = {50, 0, 0, 50};
      expectInkBox(r.ink.box, ft.deviceBox(ft.namedGlyph("A"), m), 20, 80);
    }
  }
}

TEST_F(TextRenderingTest, FontsWithoutAProgramTakeTheirSubstitute) {
  // A bold serif font of an unknown name: Times-Bold's display font, NimbusRoman-Bold. (Equal
  // widths would make it fixed pitch: Courier.)
  FreeTypeOracle ft("/usr/share/fonts/type1/urw-base35/NimbusRoman-Bold.t1");
  ASSERT_NE(ft.face(), nullptr);
  const Rendering r = render(pagePdf(
      "BT /F1 50 Tf 20 20 Td (H) Tj ET", "/F1 10 0 R",
      {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /QuendraSerifHeavy /FirstChar 72 "
            "/LastChar 73 /Widths [778 389] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
       {11, "<< /Type /FontDescriptor /FontName /QuendraSerifHeavy /Flags 262178 "
            "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 >>"}}));
  EXPECT_EQ(r.stderrText, "Error: Font 'QuendraSerifHeavy' is neither embedded nor "
                          "configured; it is drawn with Times-Bold\n");
  const double m[4] = {50, 0, 0, 50};
  expectInkBox(r.ink.box, ft.deviceBox(ft.namedGlyph("H"), m), 20, 80);
}

const char *const kUrw = "/usr/share/fonts/type1/urw-base35/";

// A Type 0 font without a program and without a display font for its collection, its "H" at
// CID 43 (ToUnicode) with the width the test gives it.
PdfObjects identityType0(const std::string &name, int flags, const std::string &descriptorExtra,
                         double width) {
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                "1 beginbfchar <002B> <0048> endbfchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  return {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                   " /Encoding /Identity-H /DescendantFonts [11 0 R] /ToUnicode 13 0 R >>"},
          {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   "/FontDescriptor 12 0 R /DW 1000 /W [43 [" +
                   std::to_string(static_cast<int>(width * 1000)) + "]] >>"},
          {12, "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
                   " /FontBBox [0 -200 1000 900] /Ascent 900 /Descent -200 " + descriptorExtra +
                   " >>"},
          {13, stream(toUnicode)}};
}

// Type 0 fonts with neither a program nor a display font draw with the base-14 font their
// name and descriptor suggest, the glyph found through the CID's Unicode value; each is
// reported once.
TEST_F(TextRenderingTest, Type0FontsWithoutAProgramDrawTheirSubstitute) {
  struct Case {
    const char *name;
    int flags;
    const char *extra, *substitute, *file;
  } cases[] = {
      {"Arial,Bold", 32, "/ItalicAngle 0", "Helvetica-Bold", "NimbusSans-Bold.t1"},
      {"MyriadPro-Bold", 32, "/ItalicAngle 0", "Helvetica-Bold", "NimbusSans-Bold.t1"},
      {"TimesNewRoman,Italic", 32, "/ItalicAngle 0", "Times-Italic", "NimbusRoman-Italic.t1"},
      {"Garamond", 34, "/ItalicAngle -12", "Times-Italic", "NimbusRoman-Italic.t1"},
      {"QuendraText", 32, "/ItalicAngle 0 /FontWeight 700", "Helvetica-Bold", "NimbusSans-Bold.t1"},
      {"QuendraCode", 33, "/ItalicAngle 0", "Courier", "NimbusMonoPS-Regular.t1"},
      {"QuendraBook", 2, "/ItalicAngle 0", "Times-Roman", "NimbusRoman-Regular.t1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FreeTypeOracle ft(std::string(kUrw) + c.file);
    ASSERT_NE(ft.face(), nullptr);
    const unsigned int h = ft.unicodeGlyph('H');
    // The width of the substitute's own "H": drawn as it is; twice, reported once.
    const Rendering r =
        render(pagePdf("BT /F1 50 Tf 20 20 Td <002B> Tj ET q Q "
                       "BT /F1 50 Tf 20 20 Td <002B> Tj ET",
                       "/F1 10 0 R", identityType0(c.name, c.flags, c.extra, ft.advance(h))));
    EXPECT_EQ(r.stderrText, std::string("Error: Font '") + c.name +
                                "' is neither embedded nor configured; it is drawn with " +
                                c.substitute + "\n");
    const double m[4] = {50, 0, 0, 50};
    expectInkBox(r.ink.box, ft.deviceBox(h, m), 20, 80);
  }

  // Without Unicode values (no ToUnicode, the Identity collection, no program) no glyph can be
  // found; the font is reported once, when it is read.
  PdfObjects bare = identityType0("Arial", 32, "", 0.722);
  bare[10] = "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
             "/DescendantFonts [11 0 R] >>";
  const Rendering r = render(pagePdf("BT /F1 50 Tf 20 20 Td <002B> Tj ET", "/F1 10 0 R", bare));
  EXPECT_EQ(r.stderrText, "Error: No Unicode mapping for font 'Arial': its text is left out\n");
  EXPECT_EQ(r.ink.count, 0);
}

// A Type 0 font without a program whose ToUnicode is the name of an identity CMap: each code is
// its own Unicode value, which finds the substitute's glyph, over the Identity-H encoding and
// over an encoding CMap that maps Unicode codes to CIDs of its own (code U+0048 is CID 43). A
// ToUnicode stream over that CMap reaches the glyph the same way: by code, through the CMap.
TEST_F(TextRenderingTest, Type0FontsWithAnIdentityToUnicodeNameDrawTheirSubstitute) {
  FreeTypeOracle ft(std::string(kUrw) + "NimbusSans-Regular.t1");
  ASSERT_NE(ft.face(), nullptr);
  const unsigned int h = ft.unicodeGlyph('H');
  const std::string width = std::to_string(static_cast<int>(ft.advance(h) * 1000));
  const std::string unicodeToCids =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 begincidrange <0020> <007E> 3 endcidrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                "1 beginbfchar <0048> <0048> endbfchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const std::pair<const char *, const char *> cases[] = {
      {"/Identity-H", "/Identity-H"}, {"13 0 R", "/Identity-H"}, {"13 0 R", "14 0 R"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    const Rendering r = render(pagePdf(
        "BT /F1 50 Tf 20 20 Td <0048> Tj ET", "/F1 10 0 R",
        {{10, std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding ") + c.first +
                  " /ToUnicode " + c.second + " /DescendantFonts [11 0 R] >>"},
         {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << "
              "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R "
              "/DW " +
                  width + " >>"},
         {12, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 -200 1000 900] "
              "/ItalicAngle 0 /Ascent 900 /Descent -200 >>"},
         {13, stream(unicodeToCids, "/Type /CMap /CMapName /Arial-Unicode /CIDSystemInfo << "
                                    "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >>")},
         {14, stream(toUnicode)}}));
    EXPECT_EQ(
        r.stderrText,
        "Error: Font 'Arial' is neither embedded nor configured; it is drawn with Helvetica\n");
    const double m[4] = {50, 0, 0, 50};
    expectInkBox(r.ink.box, ft.deviceBox(h, m), 20, 80);
  }
}

// A font drawn with another program has each glyph stretched or narrowed to the width the PDF
// gives its code, simple and Type 0 fonts alike; its codes find glyphs by their ToUnicode
// values before their encoding's names. (Equal widths would make a simple font fixed pitch.)
TEST_F(TextRenderingTest, SubstituteGlyphsTakeThePdfWidths) {
  FreeTypeOracle ft(std::string(kUrw) + "NimbusSans-Bold.t1");
  ASSERT_NE(ft.face(), nullptr);
  const unsigned int glyphI = ft.unicodeGlyph('I'), glyphH = ft.unicodeGlyph('H');
  const double own = ft.advance(glyphI);
  // Code 0x41 ("A" in WinAnsi) is "H" by its ToUnicode CMap.
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                "1 beginbfchar <41> <0048> endbfchar\n"
                                "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  for (double width : {1.0, own / 2}) {
    SCOPED_TRACE(width);
    const std::string w = std::to_string(static_cast<int>(width * 1000));
    const Rendering simple = render(pagePdf(
        "BT /F1 50 Tf 20 20 Td (I) Tj ET", "/F1 10 0 R",
        {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /MyriadPro-Bold /FirstChar 72 "
              "/LastChar 73 /Widths [722 " +
                  w +
                  "] /Encoding /WinAnsiEncoding "
                  "/FontDescriptor 11 0 R >>"},
         {11, "<< /Type /FontDescriptor /FontName /MyriadPro-Bold /Flags 32 /FontBBox [0 -200 "
              "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 >>"}}));
    const double across = static_cast<int>(width * 1000) / 1000.0 / own;
    const double m[4] = {50 * across, 0, 0, 50};
    expectInkBox(simple.ink.box, ft.deviceBox(glyphI, m), 20, 80);

    PdfObjects type0 = identityType0("Arial,Bold", 32, "/ItalicAngle 0", width);
    const Rendering composite =
        render(pagePdf("BT /F1 50 Tf 20 20 Td <002B> Tj ET", "/F1 10 0 R", type0));
    const double mh[4] = {50 * static_cast<int>(width * 1000) / 1000.0 / ft.advance(glyphH), 0, 0,
                          50};
    expectInkBox(composite.ink.box, ft.deviceBox(glyphH, mh), 20, 80);
  }
  const Rendering mapped = render(pagePdf(
      "BT /F1 50 Tf 20 20 Td (A) Tj ET", "/F1 10 0 R",
      {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /MyriadPro-Bold /FirstChar 65 "
            "/LastChar 66 /Widths [" +
                std::to_string(static_cast<int>(ft.advance(glyphH) * 1000)) +
                " 500] /Encoding /WinAnsiEncoding /ToUnicode 12 0 R /FontDescriptor 11 0 R >>"},
       {11, "<< /Type /FontDescriptor /FontName /MyriadPro-Bold /Flags 32 /FontBBox [0 -200 "
            "1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 >>"},
       {12, stream(toUnicode)}}));
  const double m[4] = {
      50 * static_cast<int>(ft.advance(glyphH) * 1000) / 1000.0 / ft.advance(glyphH), 0, 0, 50};
  expectInkBox(mapped.ink.box, ft.deviceBox(glyphH, m), 20, 80);
}

TEST_F(TextRenderingTest, CjkTextDrawsInTheCollectionsDisplayFont) {
  const char *const microHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  FreeTypeOracle ft(microHei);
  ASSERT_NE(ft.face(), nullptr) << "fonts-wqy-microhei is installed by tools/setup.sh";
  // A configuration like the shipped one, with a small CMap of the collection and a
  // CID-to-Unicode file of its own: CID 1 is U+4E2D, CID 2 U+6587.
  const std::string dir = splashtest::scratchPath("cjk");
  fs::create_directories(dir + "/cmap");
  std::ofstream(dir + "/cmap/QuendraGB-H")
      << "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 0 >> def\n"
         "/CMapName /QuendraGB-H def /CMapType 1 def\n"
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
         "1 begincidrange <0001> <0002> 1 endcidrange\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  std::ofstream(dir + "/gb1-unicode") << "0000\n4e2d\n6587\n";
  std::ofstream(dir + "/charset.config")
      << "cMapDir Adobe-GB1 " << dir << "/cmap\ncidToUnicode Adobe-GB1 " << dir
      << "/gb1-unicode\ndisplayCIDFontTT Adobe-GB1 " << microHei << "\n";
  useConfig(dir + "/charset.config");

  const PdfObjects objects = {
      {10, "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /QuendraGB-H "
           "/DescendantFonts [11 0 R] >>"},
      {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (GB1) /Supplement 0 >> /FontDescriptor 12 0 R "
           "/DW 1000 >>"},
      {12, "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [0 -200 1000 "
           "900] /ItalicAngle 0 /Ascent 900 /Descent -200 >>"}};
  const double m[4] = {50, 0, 0, 50};
  for (int cid : {1, 2}) {
    SCOPED_TRACE(cid);
    const Rendering r = render(pagePdf(
        "BT /F1 50 Tf 20 20 Td <000" + std::to_string(cid) + "> Tj ET", "/F1 10 0 R", objects));
    EXPECT_EQ(r.stderrText, "");
    const unsigned int glyph = ft.unicodeGlyph(cid == 1 ? 0x4e2d : 0x6587);
    ASSERT_NE(glyph, 0u);
    expectInkBox(r.ink.box, ft.deviceBox(glyph, m), 20, 80);
  }
}

// A simple TrueType font without a program named "SongTi" in GBK bytes, its strings in GBK:
// drawn with the Adobe-GB1 display font as other Chinese text without a program, two-byte codes
// as Chinese glyphs and one-byte codes as ASCII, with the one report of the font read as GBK.
TEST_F(TextRenderingTest, SimpleFontNamedInGbkDrawsChineseGlyphs) {
  FreeTypeOracle ft("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  ASSERT_NE(ft.face(), nullptr) << "fonts-wqy-microhei is installed by tools/setup.sh";
  config->encodingBundleDir = std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/";
  const unsigned int glyphA = ft.unicodeGlyph('A');
  ASSERT_NE(glyphA, 0u);
  // Each byte 500 wide, 'A' as wide as the display font's glyph so that it is not stretched.
  std::string widths = "[";
  for (int code = 0; code < 256; ++code) {
    widths += " " + std::to_string(code == 'A' ? std::lround(ft.advance(glyphA) * 1000) : 500);
  }
  widths += "]";
  const PdfObjects objects = {
      {10, "<< /Type /Font /Subtype /TrueType /BaseFont /#CB#CE#CC#E5 /Encoding /WinAnsiEncoding "
           "/FirstChar 0 /LastChar 255 /Widths 11 0 R /FontDescriptor 12 0 R >>"},
      {11, widths},
      {12, "<< /Type /FontDescriptor /FontName /#CB#CE#CC#E5 /Flags 32 /FontBBox [0 -140 1000 "
           "860] /ItalicAngle 0 /Ascent 860 /Descent -140 /StemV 80 >>"}};
  const double m[4] = {50, 0, 0, 50};
  const struct {
    const char *code; // GBK
    unsigned int glyph;
  } cases[] = {{"D6D0", ft.unicodeGlyph(0x4E2D)}, {"CEC4", ft.unicodeGlyph(0x6587)}, {"41", glyphA}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(c.glyph, 0u);
    const Rendering r = render(pagePdf(std::string("BT /F1 50 Tf 20 20 Td <") + c.code +
                                           "> Tj ET",
                                       "/F1 10 0 R", objects));
    EXPECT_EQ(r.stderrText,
              "Error: Font '\u5B8B\u4F53' is named in GBK; its text is read as GBK (Adobe-GB1)\n");
    expectInkBox(r.ink.box, ft.deviceBox(c.glyph, m), 20, 80);
  }
}

// A program FreeType cannot open is drawn with the substitute a font without a program gets
// (by its flags, name and Unicode values), reported once per document; the other fonts draw
// as before. (Equal widths would make the font fixed pitch: Courier.)
TEST_F(TextRenderingTest, ProgramsThatDoNotLoadDrawTheirSubstitute) {
  const std::string garbage(400, '\x5a');
  FreeTypeOracle ft(std::string(kUrw) + "NimbusSans-Regular.t1");
  ASSERT_NE(ft.face(), nullptr);
  const unsigned int glyphA = ft.unicodeGlyph('A');
  const std::string width = std::to_string(static_cast<int>(ft.advance(glyphA) * 1000));
  struct Case {
    const char *what, *subtype, *key, *entries;
    std::string program;
  } cases[] = {
      {"Type 1", "Type1", "FontFile", "/Length1 400 /Length2 0 /Length3 0", garbage},
      {"compact Type 1", "Type1", "FontFile3", "/Subtype /Type1C", garbage},
      {"TrueType", "TrueType", "FontFile2", "", garbage},
      // Its table directory points one byte past the start of head, maxp, name and post.
      {"TrueType with broken tables", "TrueType", "FontFile2", "",
       readFile(kFixtures + "broken-tables.ttf")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.program.empty());
    const Rendering r = render(pagePdf(
        "BT /F1 50 Tf 20 20 Td (A) Tj /F2 20 Tf 60 0 Td (B) Tj ET q Q BT /F1 30 Tf 20 60 Td (A) "
        "Tj ET",
        "/F1 10 0 R /F2 20 0 R",
        {{10, std::string("<< /Type /Font /Subtype /") + c.subtype +
                  " /BaseFont /ABCDEF+Broken /FirstChar 65 /LastChar 66 /Widths [" + width +
                  " 500] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
         {11, std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Broken /Flags 32 /") + c.key +
                  " 12 0 R >>"},
         {12, stream(c.program, c.entries)},
         {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    EXPECT_EQ(r.stderrText, "Error: Embedded font 'ABCDEF+Broken' cannot be loaded; it is drawn "
                            "with Helvetica\n");
    // The big "A" of the broken font, Nimbus Sans's, at the left of the page.
    const double m[4] = {50, 0, 0, 50};
    EXPECT_LT(r.ink.box[0], 30);
    EXPECT_GT(r.ink.count, 400);
    const Rendering alone = render(
        pagePdf("BT /F1 50 Tf 20 20 Td (A) Tj ET", "/F1 10 0 R",
                {{10, std::string("<< /Type /Font /Subtype /") + c.subtype +
                          " /BaseFont /ABCDEF+Broken /FirstChar 65 /LastChar 66 /Widths [" + width +
                          " 500] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
                 {11, std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Broken /Flags 32 /") +
                          c.key + " 12 0 R >>"},
                 {12, stream(c.program, c.entries)}}));
    expectInkBox(alone.ink.box, ft.deviceBox(glyphA, m), 20, 80);
  }

  // A Type 0 font whose program does not load finds the substitute's glyph through the code's
  // Unicode value.
  PdfObjects type0 = identityType0("ABCDEF+Broken", 32, "/ItalicAngle 0 /FontFile2 14 0 R",
                                   ft.advance(ft.unicodeGlyph('H')));
  type0[14] = stream(readFile(kFixtures + "broken-tables.ttf"));
  const Rendering r = render(pagePdf("BT /F1 50 Tf 20 20 Td <002B> Tj ET", "/F1 10 0 R", type0));
  EXPECT_EQ(r.stderrText, "Error: Embedded font 'ABCDEF+Broken' cannot be loaded; it is drawn "
                          "with Helvetica\n");
  const double m[4] = {50, 0, 0, 50};
  expectInkBox(r.ink.box, ft.deviceBox(ft.unicodeGlyph('H'), m), 20, 80);
}

// A Type 0 font without a program whose encoding CMap gives the CIDs of Unicode codes with
// bfchar or bfrange entries, its ToUnicode Identity-H: every character is drawn with the
// substitute's glyph of its Unicode value, at the advances "/W" gives the CIDs, each glyph
// stretched to its width; ink in every glyph's box and nowhere past the line's glyphs.
TEST_F(TextRenderingTest, Type0FontsWithUnicodeCodesInABfcharEncodingDrawEveryGlyph) {
  using namespace unicodecoded;
  FreeTypeOracle ft(std::string(kUrw) + "NimbusSans-Regular.t1");
  ASSERT_NE(ft.face(), nullptr);
  for (CMapForm form : {CMapForm::kBfChar, CMapForm::kBfRange}) {
    SCOPED_TRACE(form == CMapForm::kBfChar ? "bfchar" : "bfrange");
    const Rendering r = render(unicodecoded::pagePdf(form), true, 72);
    EXPECT_EQ(
        r.stderrText,
        "Error: Font 'Arial' is neither embedded nor configured; it is drawn with Helvetica\n");
    const SplashPixmap *pixmap = r.dev->currentPixmap();
    ASSERT_EQ(pixmap->width(), static_cast<int>(kPageWidth));
    // Pen positions in device pixels (72 dpi, y down) from the fixture's widths.
    double x = kLineX;
    const double y = kPageHeight - kBaseline;
    std::vector<double> line{1e300, 1e300, -1e300, -1e300};
    for (const char *p = kText; *p; ++p) {
      const Glyph glyph = arialGlyph(*p);
      const double advance = glyph.width * 0.001;
      if (*p != ' ') {
        SCOPED_TRACE(std::string(1, *p));
        const unsigned int g = ft.unicodeGlyph(static_cast<unsigned char>(*p));
        ASSERT_NE(g, 0u);
        const double m[4] = {kFontSize * advance / ft.advance(g), 0, 0, kFontSize};
        std::vector<double> box = ft.deviceBox(g, m);
        box = {box[0] + x, box[1] + y, box[2] + x, box[3] + y};
        line = {std::min(line[0], box[0]), std::min(line[1], box[1]), std::max(line[2], box[2]),
                std::max(line[3], box[3])};
        int ink = 0;
        for (int py = static_cast<int>(std::floor(box[1])); py < std::ceil(box[3]); ++py) {
          for (int px = static_cast<int>(std::floor(box[0])); px < std::ceil(box[2]); ++px) {
            unsigned char c[4];
            pixmap->pixelAt(px, py, c);
            ink += c[0] < 128;
          }
        }
        EXPECT_GT(ink, 0) << "no ink at x " << x;
      }
      x += advance * kFontSize;
    }
    expectInkBox(r.ink.box, line);
  }
}

TEST_F(TextRenderingTest, HugeTextEnds) {
  // A million points: glyphs are filled from their outlines, in the filling, stroking and
  // clipping modes. The page (417 x 208 pixels at 150 dpi) lies inside the left leg of the
  // "A" (at 100 x 10 font units); the other glyphs are far off it.
  for (const char *mode : {"0", "1", "2", "7"}) {
    SCOPED_TRACE(mode);
    const bool clip = std::string(mode) == "7";
    const Rendering r = render(pagePdf(std::string("BT ") + mode +
                                           " Tr /F1 1000000 Tf -100000 -10000 Td (AHA) Tj ET" +
                                           (clip ? " 0 0 200 100 re f" : ""),
                                       "/F1 10 0 R", kHelvetica),
                               true, 150);
    EXPECT_EQ(r.stderrText, "");
    const int all = r.dev->currentPixmap()->width() * r.dev->currentPixmap()->height();
    EXPECT_EQ(r.ink.count, std::string(mode) == "1" ? 0 : all);
  }
}

TEST_F(TextRenderingTest, NoTemporaryFontFileRemains) {
  const std::string tmp = splashtest::scratchPath("tmp");
  fs::create_directories(tmp);
  const char *previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string ttf = readFile(kFixtures + "dejavu-subset.ttf");
  const std::string cff = readFile(kFixtures + "nimbus-subset.cff");
  const Rendering r = render(
      pagePdf("BT /F1 30 Tf 10 10 Td (A) Tj /F2 30 Tf 40 0 Td (A) Tj ET", "/F1 10 0 R /F2 20 0 R",
              {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /A /Encoding /WinAnsiEncoding "
                    "/FontDescriptor 11 0 R >>"},
               {11, "<< /Type /FontDescriptor /FontName /A /Flags 32 /FontFile2 12 0 R >>"},
               {12, stream(ttf)},
               {20, "<< /Type /Font /Subtype /Type1 /BaseFont /B /Encoding /WinAnsiEncoding "
                    "/FontDescriptor 21 0 R >>"},
               {21, "<< /Type /FontDescriptor /FontName /B /Flags 32 /FontFile3 22 0 R >>"},
               {22, stream(cff, "/Subtype /Type1C")}}));
  if (previous) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(r.stderrText, "");
  EXPECT_GT(r.ink.count, 100);
  EXPECT_TRUE(fs::is_empty(tmp));
}

//------------------------------------------------------------------------ text clip

// The colours a clipping test tells apart: the red fill painted after the text, the paper, and
// anything else (a glyph filled or stroked in black, an edge between).
enum class Tint { kPaper, kRed, kOther };

Tint tintAt(const SplashPixmap *p, int x, int y) {
  unsigned char c[4];
  p->pixelAt(x, y, c);
  if (c[0] >= 200 && c[1] <= 60 && c[2] <= 60) {
    return Tint::kRed;
  }
  return c[0] >= 250 && c[1] >= 250 && c[2] >= 250 ? Tint::kPaper : Tint::kOther;
}

int countTint(const SplashPixmap *p, Tint tint) {
  int n = 0;
  for (int y = 0; y < p->height(); ++y) {
    for (int x = 0; x < p->width(); ++x) {
      n += tintAt(p, x, y) == tint ? 1 : 0;
    }
  }
  return n;
}

// An embedded TrueType program as font F1 (objects 10 to 12) with WinAnsi codes and the
// advance 700 for every code from 65 ("A") to 90 ("Z"): at 60 points "Z" follows "A" 42
// points on.
PdfObjects trueTypeFont(const std::string &program) {
  std::string widths;
  for (int code = 65; code <= 90; ++code) {
    widths += " 700";
  }
  return {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /Clip /FirstChar 65 /LastChar 90 "
               "/Widths [" +
                   widths + "] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>"},
          {11, "<< /Type /FontDescriptor /FontName /Clip /Flags 32 /FontBBox [0 -200 1000 900] "
               "/ItalicAngle 0 /Ascent 800 /Descent -200 /FontFile2 12 0 R >>"},
          {12, stream(program)}};
}

// Where FreeType's own rendering of dejavu-subset's "A" at (20, 70) and "Z" at (62, 70), 60
// pixels to the em, covers the 200 x 100 page: `inside` pixels are covered wholly, as are their
// eight neighbours; `outside` ones have no covered pixel within 2 pixels.
struct GlyphCover {
  std::vector<char> inside, outside;
  int insideCount = 0;
};

GlyphCover dejaVuCover() {
  FreeTypeOracle ft(kFixtures + "dejavu-subset.ttf");
  GlyphCover cover;
  EXPECT_NE(ft.face(), nullptr);
  if (!ft.face()) {
    return cover;
  }
  const int w = 200, h = 100;
  std::vector<int> coverage(static_cast<size_t>(w * h), 0);
  for (const auto &glyph : {std::make_pair('A', 20), std::make_pair('Z', 62)}) {
    const std::vector<int> one =
        ft.render(ft.unicodeGlyph(glyph.first), 60, w, h, glyph.second, 70);
    for (size_t i = 0; i < coverage.size(); ++i) {
      coverage[i] = std::max(coverage[i], one[i]);
    }
  }
  auto around = [&](int x, int y, int reach, auto test) {
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < w && v < h && test(coverage[static_cast<size_t>(v * w + u)])) {
          return true;
        }
      }
    }
    return false;
  };
  cover.inside.assign(coverage.size(), 0);
  cover.outside.assign(coverage.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      cover.inside[i] = !around(x, y, 1, [](int c) { return c < 255; });
      cover.outside[i] = !around(x, y, 2, [](int c) { return c > 0; });
      cover.insideCount += cover.inside[i];
    }
  }
  return cover;
}

// Text in a clipping mode, then a red fill over the whole page: the fill shows only inside the
// outlines of the glyphs shown, as mutool draws it. A program whose glyphs cannot be drawn
// ("A" a composite of itself, "Z" of "Y", which refers back to "Z") gives no outline: nothing
// shows at all, and in modes 4 to 6 nothing is filled or stroked either.
TEST_F(TextRenderingTest, ClippingModesClipToTheOutlinesOfTheGlyphsShown) {
  const GlyphCover cover = dejaVuCover();
  ASSERT_GT(cover.insideCount, 300) << "two glyphs 60 pixels high";
  const std::string loads = readFile(kFixtures + "dejavu-subset.ttf");
  const std::string cycles = readFile(kFixtures + "self-composite.ttf");
  ASSERT_FALSE(loads.empty());
  ASSERT_FALSE(cycles.empty());
  for (const bool glyphsLoad : {true, false}) {
    for (int mode = 4; mode <= 7; ++mode) {
      SCOPED_TRACE(std::string(glyphsLoad ? "glyphs that load" : "glyphs that do not load") +
                   ", mode " + std::to_string(mode));
      const Rendering r = render(pagePdf("BT /F1 60 Tf " + std::to_string(mode) +
                                             " Tr 20 30 Td (AZ) Tj ET 1 0 0 rg 0 0 200 100 re f",
                                         "/F1 10 0 R", trueTypeFont(glyphsLoad ? loads : cycles)));
      const SplashPixmap *p = r.dev->currentPixmap();
      ASSERT_EQ(p->width(), 200);
      ASSERT_EQ(p->height(), 100);
      if (!glyphsLoad) {
        EXPECT_EQ(countTint(p, Tint::kPaper), 200 * 100) << "the page stays blank";
        continue;
      }
      EXPECT_EQ(r.stderrText, "");
      int redInside = 0, paintedOutside = 0;
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
          const size_t i = static_cast<size_t>(y * 200 + x);
          redInside += cover.inside[i] && tintAt(p, x, y) == Tint::kRed ? 1 : 0;
          paintedOutside += cover.outside[i] && tintAt(p, x, y) != Tint::kPaper ? 1 : 0;
        }
      }
      EXPECT_EQ(redInside, cover.insideCount) << "red inside the glyphs";
      EXPECT_EQ(paintedOutside, 0) << "nothing away from the glyphs";
    }
  }
}

// Text objects in a clipping mode, then a red fill over the page: a text object that shows no
// glyph leaves the clip; glyphs without contours, or that cannot be drawn, clip everything
// away; the clip ends with the saved state; all as mutool draws them. A font that cannot be
// created (no program, no display font; mutool draws it with a font of its own) gives no
// outline either.
TEST_F(TextRenderingTest, TextObjectsInAClippingModeWithoutOutlines) {
  const std::string loads = readFile(kFixtures + "dejavu-subset.ttf");
  const std::string cycles = readFile(kFixtures + "self-composite.ttf");
  // A font without a program, with no display font configured for it or its substitute.
  const PdfObjects unfound = {
      {10, "<< /Type /Font /Subtype /TrueType /BaseFont /Unfound /Encoding /WinAnsiEncoding >>"}};
  const std::string emptyConfig = splashtest::scratchPath("empty.config");
  std::ofstream(emptyConfig) << "# no display fonts\n";
  const std::string red = " 1 0 0 rg 0 0 200 100 re f";
  struct Case {
    const char *what;
    std::string content;
    PdfObjects font;
    bool configured;
    int red, blue;
  } cases[] = {
      {"no glyph shown", "BT 7 Tr ET" + red, trueTypeFont(cycles), true, 200 * 100, 0},
      {"an empty string", "BT /F1 60 Tf 7 Tr 20 30 Td () Tj ET" + red, trueTypeFont(loads), true,
       200 * 100, 0},
      {"a space of a program that loads", "BT /F1 60 Tf 7 Tr 20 30 Td ( ) Tj ET" + red,
       trueTypeFont(loads), true, 0, 0},
      {"a space without contours", "BT /F1 60 Tf 7 Tr 20 30 Td ( ) Tj ET" + red,
       trueTypeFont(cycles), true, 0, 0},
      {"glyphs that do not load, then a text object without glyphs",
       "BT /F1 60 Tf 7 Tr 20 30 Td (AZ) Tj ET BT 7 Tr ET" + red, trueTypeFont(cycles), true, 0, 0},
      {"glyphs that do not load, in a saved state",
       "q BT /F1 60 Tf 7 Tr 20 30 Td (AZ) Tj ET" + red + " Q 0 0 1 rg 0 0 200 100 re f",
       trueTypeFont(cycles), true, 0, 200 * 100},
      {"a font that cannot be created", "BT /F1 60 Tf 7 Tr 20 30 Td (AZ) Tj ET" + red, unfound,
       false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    useConfig(c.configured ? kShippedConfig : emptyConfig);
    const Rendering r = render(pagePdf(c.content, "/F1 10 0 R", c.font));
    const SplashPixmap *p = r.dev->currentPixmap();
    int blue = 0;
    for (int y = 0; y < p->height(); ++y) {
      for (int x = 0; x < p->width(); ++x) {
        unsigned char px[4];
        p->pixelAt(x, y, px);
        blue += px[0] == 0 && px[1] == 0 && px[2] == 255 ? 1 : 0;
      }
    }
    EXPECT_EQ(countTint(p, Tint::kRed), c.red);
    EXPECT_EQ(blue, c.blue);
    EXPECT_EQ(countTint(p, Tint::kPaper), 200 * 100 - c.red - c.blue);
  }
}

// A Type 3 font in a clipping mode: its glyphs are painted by their procedures, whose shapes do
// not reach the text clip, so the text object leaves the clip, also when it shows glyphs
// without outlines too. The fill shows at least inside the glyph ("A" is a box of 500 x 700
// units at 60 points: pixels 20 to 49 across, 28 to 69 down), as in mutool's drawing.
TEST_F(TextRenderingTest, Type3GlyphsInAClippingModeLeaveTheClip) {
  const std::string glyph = "600 0 0 0 500 700 d1 0 0 500 700 re f";
  PdfObjects objects = trueTypeFont(readFile(kFixtures + "self-composite.ttf"));
  objects[20] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 "
                "0.001 0 0] /CharProcs << /A 21 0 R >> /Encoding << /Type /Encoding /Differences "
                "[65 /A] >> /FirstChar 65 /LastChar 65 /Widths [600] >>";
  objects[21] = stream(glyph);
  for (const char *shown : {"/F2 60 Tf (A) Tj", "/F2 60 Tf (A) Tj /F1 60 Tf (AZ) Tj",
                            "/F1 60 Tf (AZ) Tj /F2 60 Tf (A) Tj"}) {
    SCOPED_TRACE(shown);
    const Rendering r =
        render(pagePdf(std::string("0 0 1 rg BT 7 Tr 20 30 Td ") + shown +
                           " ET 1 0 0 rg 0 0 200 100 re f",
                       "/F1 10 0 R /F2 20 0 R", objects));
    const SplashPixmap *p = r.dev->currentPixmap();
    const bool afterTrueType = std::string(shown).find("F1") < std::string(shown).find("F2");
    const int x0 = afterTrueType ? 20 + 84 : 20;
    int redInside = 0;
    for (int y = 29; y <= 68; ++y) {
      for (int x = x0 + 1; x <= x0 + 28; ++x) {
        redInside += tintAt(p, x, y) == Tint::kRed ? 1 : 0;
      }
    }
    EXPECT_EQ(redInside, 28 * 40);
  }
}

// Invisible text in a Type 3 font (render mode 3, and 7, which only adds to the clip) runs no
// glyph procedure, in the page image and in the graphics pass, while its glyphs still advance:
// of "AAA" then "A" in mode 0 only the last shows. Each glyph fills a 1000 x 250 box, 40 x 10
// pixels at 40 points and 72 dpi; the last one starts at x = 20 + 3 x 40.
TEST_F(TextRenderingTest, InvisibleType3TextPaintsNothing) {
  PdfObjects objects;
  objects[20] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 250] /FontMatrix [0.001 0 0 "
                "0.001 0 0] /CharProcs << /A 21 0 R >> /Encoding << /Type /Encoding /Differences "
                "[65 /A] >> /FirstChar 65 /LastChar 65 /Widths [1000] >>";
  objects[21] = stream("1000 0 0 0 1000 250 d1 0 0 1000 250 re f");
  struct Case {
    const char *mode;
    int glyphs; // glyphs painted, the last ones of the four
  } cases[] = {{"0", 4}, {"3", 1}, {"7", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string pdf =
        pagePdf(std::string("BT /F2 40 Tf 20 50 Td ") + c.mode + " Tr (AAA) Tj 0 Tr (A) Tj ET",
                "/F2 20 0 R", objects);
    const Rendering r = render(pdf);
    // Up to a pixel more than the box in each direction where the edges fall on pixel edges.
    EXPECT_GE(r.ink.count, c.glyphs * 40 * 10);
    EXPECT_LE(r.ink.count, c.glyphs * 41 * 11);
    EXPECT_EQ(r.ink.box[0], 180 - 40 * c.glyphs);
    EXPECT_GE(r.ink.box[1], 39);
    EXPECT_LE(r.ink.box[3], 50);
    // The graphics pass at 100 dpi: the first glyph would start at column 27.
    std::unique_ptr<OpenedDocument> opened = openFromBytes(pdf);
    ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
    std::unique_ptr<SplashOutputDev> dev = splashtest::conversionDevice();
    dev->beginDocument(opened->doc->xref());
    splashtest::runGraphicsPass(opened->doc.get(), dev.get(), 1);
    const Ink ink = inkOf(dev->currentPixmap());
    EXPECT_NEAR(ink.box[0], (180 - 40 * c.glyphs) * 100 / 72.0, 1.0);
    EXPECT_TRUE(globalConfig->pathList.empty());
  }
}

// The conversion's graphics pass draws no text but loads the fonts of glyphs shown in a
// clipping mode: the red fill shows only inside their outlines, and nothing of the glyphs is
// painted in modes 4 to 6 either.
TEST_F(TextRenderingTest, GraphicsPassClipsToTheOutlinesOfTextInAClippingMode) {
  const GlyphCover cover = dejaVuCover();
  ASSERT_GT(cover.insideCount, 300);
  for (int mode = 4; mode <= 7; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const std::string text = "BT /F1 60 Tf " + std::to_string(mode) + " Tr 20 30 Td (AZ) Tj ET";
    const PdfObjects font = trueTypeFont(readFile(kFixtures + "dejavu-subset.ttf"));
    const Rendering r =
        render(pagePdf(text + " 1 0 0 rg 0 0 200 100 re f", "/F1 10 0 R", font), false);
    const SplashPixmap *p = r.dev->currentPixmap();
    int redInside = 0, redOutside = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        const size_t i = static_cast<size_t>(y * 200 + x);
        const bool red = tintAt(p, x, y) == Tint::kRed;
        redInside += cover.inside[i] && red ? 1 : 0;
        redOutside += cover.outside[i] && red ? 1 : 0;
      }
    }
    EXPECT_EQ(redInside, cover.insideCount);
    EXPECT_EQ(redOutside, 0);
    // The text alone paints nothing.
    const Rendering bare = render(pagePdf(text, "/F1 10 0 R", font), false);
    EXPECT_EQ(bare.ink.count, 0);
  }
}

// Text painted with a pattern, as mutool draws it: the pattern (here a red tiling pattern and
// a red shading pattern) fills the glyphs, its stroke runs along their outlines, a clipping
// mode that paints still clips what follows; the graphics pass draws none of it.
TEST_F(TextRenderingTest, PatternTextIsPaintedWithItsPatternInsideTheGlyphs) {
  const GlyphCover cover = dejaVuCover();
  ASSERT_GT(cover.insideCount, 300);
  PdfObjects objects = trueTypeFont(readFile(kFixtures + "dejavu-subset.ttf"));
  objects[20] = stream("1 0 0 rg 0 0 4 4 re f",
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                       "/YStep 4 /Resources << >>");
  objects[21] = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords "
                "[0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] "
                "/N 1 >> >> >>";
  const std::string patterns = "/Pattern << /P1 20 0 R /P2 21 0 R >>";
  struct Case {
    const char *name;
    std::string text;
    bool redFillsTheGlyphs; // every inside pixel red
    bool blackEdges;        // some dark pixels (a black stroke; the fill's anti-aliased
                            // edges are pale red, as a red text's are)
  } cases[] = {
      {"tiling fill", "/Pattern cs /P1 scn", true, false},
      {"shading fill", "/Pattern cs /P2 scn", true, false},
      {"fill and clip", "4 Tr /Pattern cs /P1 scn", true, false},
      {"pattern fill under a black stroke", "2 Tr 1 w 0 G /Pattern cs /P2 scn", true, true},
      {"pattern stroke", "1 Tr 2 w /Pattern CS /P2 SCN", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = "BT /F1 60 Tf 20 30 Td " + c.text + " (AZ) Tj ET";
    const Rendering r = render(pagePdf(content, "/F1 10 0 R", objects, 200, 100, patterns));
    const SplashPixmap *p = r.dev->currentPixmap();
    EXPECT_EQ(r.stderrText, "");
    int redInside = 0, red = 0, dark = 0, paintedOutside = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        const size_t i = static_cast<size_t>(y * 200 + x);
        const Tint t = tintAt(p, x, y);
        redInside += cover.inside[i] && t == Tint::kRed ? 1 : 0;
        red += t == Tint::kRed ? 1 : 0;
        unsigned char c[4];
        p->pixelAt(x, y, c);
        dark += c[0] < 128 ? 1 : 0;
        paintedOutside += cover.outside[i] && t != Tint::kPaper ? 1 : 0;
      }
    }
    if (c.redFillsTheGlyphs) {
      EXPECT_EQ(redInside, cover.insideCount);
    } else {
      // A stroke 2 wide along the outlines: red on their edges, not within.
      EXPECT_GT(red, 100);
      EXPECT_LT(redInside, cover.insideCount / 2);
    }
    EXPECT_EQ(paintedOutside, 0);
    EXPECT_EQ(dark > 100, c.blackEdges) << dark;
    // The graphics pass draws no text, whatever paints it.
    const Rendering pass =
        render(pagePdf(content, "/F1 10 0 R", objects, 200, 100, patterns), false);
    EXPECT_EQ(countTint(pass.dev->currentPixmap(), Tint::kPaper), 200 * 100);
  }
  // Mode 4 clips what follows to the glyphs, after painting them with the pattern.
  const Rendering clipped = render(pagePdf("BT /F1 60 Tf 20 30 Td 4 Tr /Pattern cs /P2 scn (AZ) Tj "
                                           "ET 0 0 1 rg 0 0 200 100 re f",
                                           "/F1 10 0 R", objects, 200, 100, patterns));
  int blueInside = 0, paintedOutside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      const size_t i = static_cast<size_t>(y * 200 + x);
      unsigned char px[4];
      clipped.dev->currentPixmap()->pixelAt(x, y, px);
      blueInside += cover.inside[i] && px[0] < 60 && px[1] < 60 && px[2] > 200 ? 1 : 0;
      paintedOutside +=
          cover.outside[i] && tintAt(clipped.dev->currentPixmap(), x, y) != Tint::kPaper ? 1 : 0;
    }
  }
  EXPECT_EQ(blueInside, cover.insideCount);
  EXPECT_EQ(paintedOutside, 0);
}

// A page that ends inside a text object in a clipping mode does not clip the next page: its
// first text object, which shows nothing, leaves that page's clip, and the red fill covers it.
// Text filled with a pattern is drawn as the same text in a plain colour is, anti-aliased with
// the same weight, at any size: a shading of one red all over gives the pixels of red text
// (within the rounding of painting through a mask), and so does a tiling pattern of red cells.
TEST_F(TextRenderingTest, PatternTextIsDrawnAsPlainText) {
  PdfObjects objects = trueTypeFont(readFile(kFixtures + "dejavu-subset.ttf"));
  objects[20] = stream("1 0 0 rg 0 0 4 4 re f",
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                       "/YStep 4 /Resources << >>");
  objects[21] = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords "
                "[0 0 200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] "
                "/N 1 >> >> >>";
  const std::string patterns = "/Pattern << /P1 20 0 R /P2 21 0 R >>";
  for (const char *size : {"5", "60"}) {
    for (const char *paint : {"/Pattern cs /P2 scn", "/Pattern cs /P1 scn"}) {
      SCOPED_TRACE(std::string(size) + " " + paint);
      auto content = [&](const std::string &colour) {
        return "BT /F1 " + std::string(size) + " Tf 20 30 Td " + colour + " (AZ) Tj ET";
      };
      const Rendering plain =
          render(pagePdf(content("1 0 0 rg"), "/F1 10 0 R", objects, 200, 100, patterns));
      const Rendering patterned =
          render(pagePdf(content(paint), "/F1 10 0 R", objects, 200, 100, patterns));
      int inked = 0, apart = 0;
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
          unsigned char a[4], b[4];
          plain.dev->currentPixmap()->pixelAt(x, y, a);
          patterned.dev->currentPixmap()->pixelAt(x, y, b);
          inked += a[1] < 250 ? 1 : 0;
          for (int k = 0; k < 3; ++k) {
            apart += std::abs(a[k] - b[k]) > 3 ? 1 : 0;
          }
        }
      }
      EXPECT_GT(inked, 20);
      EXPECT_EQ(apart, 0);
    }
  }
}

// Closes nothing once the innermost tile pass began: the glyph fill, tile passes and group it
// is drawn inside stay open, as when a page is abandoned mid-way.
class AbortingDevice : public SplashOutputDev {
public:
  AbortingDevice() : SplashOutputDev(kPixelRgb8, 1, false, kWhiteRgb, true, true) {
    setTextClipsOnly(true);
  }
  bool beginPatternGlyphFill(GfxGraphicsState *state, double *box) override {
    pagePixmap = currentPixmap();
    const bool begun = SplashOutputDev::beginPatternGlyphFill(state, box);
    glyphFills += begun ? 1 : 0;
    return begun;
  }
  bool beginTransparencyGroup(GfxGraphicsState *state, bool isolated, int use,
                              const GfxRgbValue *backdrop) override {
    const bool begun = SplashOutputDev::beginTransparencyGroup(state, isolated, use, backdrop);
    groups += begun ? 1 : 0;
    return begun;
  }
  void beginTilePass(GfxGraphicsState *state, int pass) override {
    SplashOutputDev::beginTilePass(state, pass);
    aborted = aborted || (abort && groups > 0);
  }
  void endTilePass(GfxGraphicsState *state) override {
    if (!aborted) {
      SplashOutputDev::endTilePass(state);
    }
  }
  void endTilingFill(GfxGraphicsState *state) override {
    if (!aborted) {
      SplashOutputDev::endTilingFill(state);
    }
  }
  void endTransparencyGroup(GfxGraphicsState *state) override {
    if (!aborted) {
      SplashOutputDev::endTransparencyGroup(state);
    }
  }
  void paintTransparencyGroup(GfxGraphicsState *state) override {
    if (!aborted) {
      SplashOutputDev::paintTransparencyGroup(state);
    }
  }
  void endPatternGlyphFill(GfxGraphicsState *state) override {
    if (!aborted) {
      SplashOutputDev::endPatternGlyphFill(state);
    }
  }
  static constexpr unsigned char kWhiteRgb[4] = {255, 255, 255, 0};
  bool abort = true, aborted = false;
  int glyphFills = 0, groups = 0;
  const SplashPixmap *pagePixmap = nullptr;
};

// Off-page drawing of every kind nested (a tile pass inside a transparency group inside a tile
// pass inside a string's pattern fill) and left open is unwound, innermost first, by the next
// page: it draws onto its own pixmap, as a fresh device draws it.
TEST_F(TextRenderingTest, OffPageDrawingLeftOpenIsUnwoundInTheOrderBegun) {
  PdfObjects objects = trueTypeFont(readFile(kFixtures + "dejavu-subset.ttf"));
  // The text's pattern draws a group whose content is filled with a second pattern.
  objects[20] = stream("/H gs /G Do", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] "
                                      "/XStep 8 /YStep 8 /Resources << /XObject << /G 22 0 R >> "
                                      "/ExtGState << /H << /ca 0.5 >> >> >>");
  objects[21] = stream("0 0 1 rg 0 0 2 2 re f",
                       "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 4 "
                       "/YStep 4 /Resources << >>");
  objects[22] = stream("/Pattern cs /P2 scn 0 0 8 8 re f",
                       "/Type /XObject /Subtype /Form /BBox [0 0 8 8] /Group << /S /Transparency "
                       "/I true >> /Resources << /Pattern << /P2 21 0 R >> >>");
  const std::string pdf =
      pagePdf("BT /F1 60 Tf 20 30 Td /Pattern cs /P1 scn (AZ) Tj ET 1 0 0 rg 0 0 10 10 re f",
              "/F1 10 0 R", objects, 200, 100, "/Pattern << /P1 20 0 R >>");
  std::unique_ptr<OpenedDocument> opened = openFromBytes(pdf);
  ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
  AbortingDevice dev;
  dev.setTextRendering(true);
  dev.beginDocument(opened->doc->xref());
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, false);
  ASSERT_EQ(dev.glyphFills, 1);
  ASSERT_GT(dev.groups, 0);
  ASSERT_TRUE(dev.aborted);
  EXPECT_NE(dev.currentPixmap(), dev.pagePixmap); // left drawing off the page
  const SplashPixmap *page = dev.pagePixmap;
  // The next page, of the same size, takes the page's pixmap back and draws on it.
  dev.abort = dev.aborted = false;
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, false);
  EXPECT_EQ(dev.currentPixmap(), page);
  const Rendering fresh = render(pdf);
  const SplashPixmap *a = dev.currentPixmap(), *b = fresh.dev->currentPixmap();
  ASSERT_EQ(a->width(), b->width());
  ASSERT_EQ(a->height(), b->height());
  int differing = 0, blue = 0;
  for (int y = 0; y < a->height(); ++y) {
    for (int x = 0; x < a->width(); ++x) {
      unsigned char pa[4], pb[4];
      a->pixelAt(x, y, pa);
      b->pixelAt(x, y, pb);
      differing += std::equal(pa, pa + 3, pb) ? 0 : 1;
      blue += pb[2] > 200 && pb[0] < 200 ? 1 : 0;
    }
  }
  EXPECT_GT(blue, 20); // the inner pattern shows in the glyphs
  EXPECT_EQ(differing, 0);
}

TEST_F(TextRenderingTest, AnOpenTextObjectDoesNotClipTheNextPage) {
  for (const char *file : {"dejavu-subset.ttf", "self-composite.ttf"}) {
    SCOPED_TRACE(file);
    PdfObjects objects = trueTypeFont(readFile(kFixtures + file));
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>";
    for (int page : {3, 5}) {
      objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << "
                      "/Font << /F1 10 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>";
    }
    objects[4] = stream("BT /F1 60 Tf 7 Tr 20 30 Td (AZ) Tj");
    objects[6] = stream("BT ET 1 0 0 rg 0 0 200 100 re f");
    std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
    ASSERT_TRUE(opened && opened->doc && opened->doc->ok());
    std::unique_ptr<SplashOutputDev> dev = splashtest::conversionDevice();
    dev->setTextRendering(true);
    dev->beginDocument(opened->doc->xref());
    opened->doc->renderPage(dev.get(), 1, 72, 72, 0, false, true, false);
    opened->doc->renderPage(dev.get(), 2, 72, 72, 0, false, true, false);
    EXPECT_EQ(countTint(dev->currentPixmap(), Tint::kRed), 200 * 100);
  }
}

//------------------------------------------------------------------------ corpus

// Real files' compact Type 1, CID-keyed compact and OpenType programs load and draw: no font
// is reported and the page has more ink with text than without.
TEST_F(TextRenderingTest, CorpusProgramsDraw) {
  struct Case {
    const char *file, *what;
  } cases[] = {{"pdfjs/issue10529.pdf", "compact Type 1"},
               {"pdfjs/bug1146106.pdf", "CID-keyed compact"},
               {"pdfjs/issue6782.pdf", "OpenType, CID-keyed"},
               {"pdfjs/issue7598.pdf", "OpenType under Type1C"},
               {"pdfjs/issue8480.pdf", "OpenType under FontFile2"}};
  if (!fs::exists(kCorpus + "pdfjs")) {
    GTEST_SKIP() << "no corpus at " << kCorpus;
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kCorpus + c.file;
    auto open = [&]() {
      auto opened = std::make_unique<OpenedDocument>();
      opened->doc = std::make_unique<PdfDocument>(new ByteString(path.c_str()), nullptr, nullptr);
      return opened;
    };
    const Rendering with = renderDocument(open(), true, 72);
    const Rendering without = renderDocument(open(), false, 72);
    EXPECT_EQ(with.stderrText.find("font for"), std::string::npos) << with.stderrText;
    EXPECT_GT(with.ink.count, without.ink.count + 100) << c.what;
  }
}

// A page of text from the generated documents has ink where mutool's rendering has ink: the
// page is cut into 4 x 4 blocks, a block is inked when a pixel's luminance is below 128, and
// 97 in 100 inked blocks of either rendering are inked (or next to an inked block) in the
// other.
TEST_F(TextRenderingTest, GeneratedTextHasInkWhereMutoolHasInk) {
  if (!fs::exists(kCorpus + "generated")) {
    GTEST_SKIP() << "no corpus at " << kCorpus;
  }
  for (const char *name : {"a1_base14_fonts", "g1_truetype_embedded"}) {
    SCOPED_TRACE(name);
    const std::string path = kCorpus + "generated/" + name + ".pdf";
    const std::string pnm = splashtest::scratchPath(std::string(name) + ".pnm");
    std::string out;
    ASSERT_EQ(runProgram({"/usr/bin/mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-F", "pnm",
                          "-o", pnm, path, "1"},
                         &out, 120),
              0)
        << "mutool (mupdf-tools) is installed by tools/setup.sh";
    // The P6 image: header "P6\n<w> <h>\n255\n", then RGB rows.
    std::istringstream in(readFile(pnm));
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    ASSERT_EQ(magic, "P6");
    std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 3);

    auto opened = std::make_unique<OpenedDocument>();
    opened->doc = std::make_unique<PdfDocument>(new ByteString(path.c_str()), nullptr, nullptr);
    const Rendering ours = renderDocument(std::move(opened), true, 72);
    const SplashPixmap *p = ours.dev->currentPixmap();
    ASSERT_EQ(p->width(), w);
    ASSERT_EQ(p->height(), h);
    auto dark = [](const unsigned char *rgb) {
      return rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 < 128 * 1000;
    };
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    std::vector<char> theirs(static_cast<size_t>(bw * bh), 0), mine(theirs.size(), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t block = static_cast<size_t>((y / 4) * bw + x / 4);
        const unsigned char *q = reinterpret_cast<const unsigned char *>(pixels.data()) +
                                 (static_cast<size_t>(y) * w + x) * 3;
        theirs[block] |= dark(q) ? 1 : 0;
        unsigned char c[4];
        p->pixelAt(x, y, c);
        mine[block] |= dark(c) ? 1 : 0;
      }
    }
    auto covered = [&](const std::vector<char> &a, const std::vector<char> &b) {
      int inked = 0, found = 0;
      for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
          if (!a[static_cast<size_t>(by * bw + bx)]) {
            continue;
          }
          ++inked;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy) {
            for (int dx = -1; dx <= 1 && !near; ++dx) {
              const int x = bx + dx, y = by + dy;
              near = x >= 0 && y >= 0 && x < bw && y < bh && b[static_cast<size_t>(y * bw + x)];
            }
          }
          found += near ? 1 : 0;
        }
      }
      return inked == 0 ? 0.0 : static_cast<double>(found) / inked;
    };
    int inkedBlocks = 0;
    for (char b : theirs) {
      inkedBlocks += b;
    }
    EXPECT_GT(inkedBlocks, 200) << "a page of text";
    const double recall = covered(theirs, mine), precision = covered(mine, theirs);
    std::printf("%s: %d inked blocks, %.3f of mutool's found in ours, %.3f of ours in mutool's\n",
                name, inkedBlocks, recall, precision);
    EXPECT_GE(recall, 0.97) << "mutool's ink found in ours";
    EXPECT_GE(precision, 0.97) << "our ink found in mutool's";
  }
}

// Standard fonts that no resource defines draw their own display fonts' glyphs: two form
// fields drawn from their values in fonts the form's resources lack (each once took the glyphs
// of whichever loaded first), and a content's font tag that names a standard font.
TEST_F(TextRenderingTest, StandardFontsWithoutResourcesDrawTheirOwnGlyphs) {
  const std::string urw = "/usr/share/fonts/type1/urw-base35/";
  FreeTypeOracle times(urw + "NimbusRoman-Regular.t1");
  FreeTypeOracle mono(urw + "NimbusMonoPS-Regular.t1");
  FreeTypeOracle sans(urw + "NimbusSans-Regular.t1");
  ASSERT_TRUE(times.face() && mono.face() && sans.face()) << "tools/setup.sh installs them";
  const std::string widget = "<< /Type /Annot /Subtype /Widget /P 3 0 R /FT /Tx /V (W) ";
  PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] "
          "/NeedAppearances true >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Annots [5 0 R 6 0 R] >>"},
      {4, stream("BT /Helvetica 50 Tf 130 20 Td (A) Tj ET")},
      {5, widget + "/T (a) /DA (/TiRo 50 Tf 0 g) /Rect [20 110 120 190] >>"},
      {6, widget + "/T (b) /DA (/Cour 50 Tf 0 g) /Rect [20 10 120 90] >>"},
  };
  const Rendering r = render(buildClassicPdf(objects));
  EXPECT_EQ(r.stderrText,
            "Error: Font tag 'Helvetica' is not in the resources: the standard font Helvetica is "
            "used\n");
  auto inkIn = [&](int x0, int y0, int x1, int y1) {
    std::vector<int> box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        unsigned char c[4];
        r.dev->currentPixmap()->pixelAt(x, y, c);
        if (c[0] < 128) {
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
      }
    }
    return box;
  };
  const double m[4] = {50, 0, 0, 50};
  // Each value 2 points in from the left, its capitals centred in the box: the standard
  // fonts' capitals stand as high as their ascent (Times-Roman 0.683, Courier 0.629).
  expectInkBox(inkIn(0, 0, 125, 100), times.deviceBox(times.namedGlyph("W"), m), 22,
               200 - (110 + (80 - 0.683 * 50) / 2));
  expectInkBox(inkIn(0, 100, 125, 200), mono.deviceBox(mono.namedGlyph("W"), m), 22,
               200 - (10 + (80 - 0.629 * 50) / 2));
  expectInkBox(inkIn(125, 0, 200, 200), sans.deviceBox(sans.namedGlyph("A"), m), 130, 180);
}

} // namespace
