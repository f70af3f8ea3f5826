// Words the page paints over: a word wholly under an opaque picture or fill painted after it is
// marked invisible, as far as the cover's clip lets it paint; anything that may let the page
// show through leaves the word as it is. The plain text keeps every word. For the deck and the
// site, so is a turned word of a Type 3 font, whose glyphs their pictures draw.
#include "text/TextOutputDev.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/support/MapTestSupport.h"
#include "model/KvPdf.h"
#include "model/TargetFormat.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "text/support/LayoutFixtures.h"

namespace {

// "alpha beta" in 12-point Helvetica from (100, 700): alpha spans x 100 to 129.4, beta 132.7
// to 156.1, both y 697.5 to 708.6 (the font's descent and ascent).
const std::string kLine = "BT /F1 12 Tf 100 700 Td (alpha beta) Tj ET ";
const std::string kWhitePage = "1 g 0 0 612 792 re f ";
const std::string kPageImage = "q 612 0 0 792 0 0 cm /Im Do Q ";

// A form XObject over the page: its dictionary's extra entries, its resources and content.
std::string form(const std::string &extra, const std::string &resources,
                 const std::string &content) {
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] " + extra + "/Resources << " +
         resources + " >> /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

// A one-page document whose resources hold every kind of cover the cases use.
std::string coverPdf(const std::string &content) {
  const std::string gray = "\xff";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
          "R >> /XObject << /Im 5 0 R /Soft 6 0 R /Keyed 7 0 R /Stencil 8 0 R /Group 16 0 R "
          "/GroupImage 17 0 R /Nested 18 0 R /Plain 19 0 R >> /ExtGState << "
          "/Half << /ca 0.5 >> /Multiply << /BM /Multiply >> /Masked << /SMask << /Type /Mask "
          "/S /Luminosity /G 9 0 R >> >> /Unmasked << /SMask /None >> >> /Shading << /Sh 11 0 "
          "R >> /ColorSpace << /Spot [/Separation /Spot /DeviceCMYK 10 0 R] /Pal [/Indexed "
          "/DeviceRGB 1 <FFFFFF000000>] >> /Pattern << /Tile 14 0 R >> >> /Contents 12 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /Length 1 >>\nstream\n" + gray + "\nendstream"},
      {6, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /SMask 13 0 R /Length 1 >>\nstream\n" + gray + "\nendstream"},
      {7, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /Mask [0 10] /Length 1 >>\nstream\n" + gray + "\nendstream"},
      {8, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true /Length 1 "
          ">>\nstream\n" + gray + "\nendstream"},
      {9, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >>\nstream\n\nendstream"},
      {10, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"},
      {11, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << "
           "/FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 1 1] /N 1 >> >>"},
      {12, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream"},
      {13, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
           "/BitsPerComponent 8 /Length 1 >>\nstream\n" + gray + "\nendstream"},
      // A tiling pattern of white cells as large as the page.
      {14, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 612 "
           "/YStep 792 /Resources << >> /Length 21 >>\nstream\n1 g 0 0 612 792 re f\nendstream"},
      // Forms whose content paints a white page in an opaque state of its own (as Illustrator's
      // and Chromium's do): transparency groups of a box, of a picture and of the first group,
      // and a form of the box without a group.
      {15, "<< /ca 1 /CA 1 /BM /Normal /SMask /None >>"},
      {16, form("/Group << /S /Transparency >> ", "/ExtGState << /Opaque 15 0 R >>",
                "/Opaque gs " + kWhitePage)},
      {17, form("/Group << /S /Transparency >> ",
                "/ExtGState << /Opaque 15 0 R >> /XObject << /Im 5 0 R >>",
                "/Opaque gs " + kPageImage)},
      {18, form("/Group << /S /Transparency /I true >> ",
                "/ExtGState << /Opaque 15 0 R >> /XObject << /Group 16 0 R >>",
                "/Opaque gs /Group Do")},
      {19, form("", "/ExtGState << /Opaque 15 0 R >>", "/Opaque gs " + kWhitePage)}};
  return buildClassicPdf(objects);
}

class CoveredText : public testing::Test {
protected:
  CoveredText() : config("UTF-8") { globalConfig->targetFormat = kTargetText; }

  // The page's words in model order, each hidden one followed by "*".
  std::string wordsOf(const std::string &content) {
    std::unique_ptr<OpenedDocument> opened = openFromBytes(coverPdf(content));
    EXPECT_TRUE(opened->doc->ok());
    TextOutputDev dev((dir.path + "/page.txt").c_str(), true, false, false);
    opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
    std::string out;
    if (dev.contentModel.pages.size() != 1) {
      return "no page";
    }
    for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
      for (const KvPdfSubText &w : t->words) {
        out += (out.empty() ? "" : " ") + w.text + (w.invisible ? "*" : "");
      }
    }
    return out;
  }

  ScopedTextEncoding config;
  TempDir dir;
};

TEST_F(CoveredText, OpaqueCoversPaintedAfterTheWords) {
  struct Case {
    const char *name;
    std::string content;
    const char *words;
  };
  const std::vector<Case> cases = {
      {"nothing over the line", kLine, "alpha beta"},
      {"a scan over its text", kLine + kPageImage, "alpha* beta*"},
      {"a scan under its text", kPageImage + kLine, "alpha beta"},
      {"an inline picture over the line",
       kLine + "q 612 0 0 792 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID ff> EI Q",
       "alpha* beta*"},
      {"a picture over one word and part of the next",
       kLine + "q 40 0 0 20 90 690 cm /Im Do Q", "alpha* beta"},
      {"a white box over the paragraph", kLine + "1 g 90 690 100 25 re f", "alpha* beta*"},
      {"a white box over one word and part of the next", kLine + "1 g 90 690 55 25 re f",
       "alpha* beta"},
      {"a box over the line's top half", kLine + "1 g 90 703 100 25 re f", "alpha beta"},
      {"a turned square around the line",
       kLine + "1 g 130 600 m 260 700 l 130 800 l 0 700 l h f", "alpha* beta*"},
      {"two boxes of one path, turning alike",
       kLine + "1 g 0 0 10 10 re 90 690 100 25 re f", "alpha* beta*"},
      {"a box with a hole where the line is, even-odd",
       kLine + "1 g 0 0 612 792 re 90 690 100 25 re f*", "alpha beta"},
      {"a star around the line, its middle a hole under the even-odd rule",
       kLine + "1 g 128 853 m 39.8 581.6 l 270.7 749.4 l -14.7 749.4 l 216.2 581.6 l h f*",
       "alpha beta"},
      {"an indexed white box", kLine + "/Pal cs 0 sc 90 690 100 25 re f", "alpha* beta*"},
      {"a box with a curved side", kLine + "1 g 90 690 m 190 690 l 190 715 l 90 715 200 800 90 "
                                           "690 c f",
       "alpha beta"},
      {"the box inside a clip around the line",
       kLine + "q 50 600 300 150 re W n " + kWhitePage + "Q", "alpha* beta*"},
      {"the box outside the clip", kLine + "q 300 0 312 792 re W n " + kWhitePage + "Q",
       "alpha beta"},
      {"the box in a clip of two areas",
       kLine + "q 0 0 612 792 re 0 0 10 10 re W n " + kWhitePage + "Q", "alpha beta"},
      {"the box in a turned clip around the line",
       kLine + "q 130 600 m 260 700 l 130 800 l 0 700 l h W n " + kWhitePage + "Q",
       "alpha* beta*"},
      {"the box after the clip was restored",
       kLine + "q 300 0 10 10 re W n Q " + kWhitePage, "alpha* beta*"},
      {"the box after text became the clip",
       kLine + "BT 7 Tr /F1 12 Tf 100 300 Td (clip) Tj ET " + kWhitePage, "alpha beta clip*"},
      {"a half transparent box", kLine + "/Half gs " + kWhitePage, "alpha beta"},
      {"a box in the multiply blend mode", kLine + "/Multiply gs " + kWhitePage, "alpha beta"},
      {"a box under a soft mask", kLine + "/Masked gs " + kWhitePage, "alpha beta"},
      {"a box after the soft mask was taken away",
       kLine + "/Masked gs /Unmasked gs " + kWhitePage, "alpha* beta*"},
      {"a box in a spot colour", kLine + "/Spot cs 0 sc 0 0 612 792 re f", "alpha beta"},
      {"a shading over the page", kLine + "/Sh sh", "alpha beta"},
      {"a tiling pattern over the page", kLine + "/Pattern cs /Tile scn 0 0 612 792 re f",
       "alpha beta"},
      {"a picture with a soft mask", kLine + "q 612 0 0 792 0 0 cm /Soft Do Q", "alpha beta"},
      {"a picture with a colour key", kLine + "q 612 0 0 792 0 0 cm /Keyed Do Q", "alpha beta"},
      {"a stencil mask", kLine + "q 612 0 0 792 0 0 cm /Stencil Do Q", "alpha beta"},
      {"a half transparent picture", kLine + "/Half gs " + kPageImage, "alpha beta"},
      {"a box in a transparency group painted at half opacity", kLine + "/Half gs /Group Do",
       "alpha beta"},
      {"a box in a transparency group painted in the multiply blend mode",
       kLine + "/Multiply gs /Group Do", "alpha beta"},
      {"a box in a transparency group painted under a soft mask", kLine + "/Masked gs /Group Do",
       "alpha beta"},
      {"a picture in a transparency group painted at half opacity",
       kLine + "/Half gs /GroupImage Do", "alpha beta"},
      {"a box in a group inside a group painted at half opacity", kLine + "/Half gs /Nested Do",
       "alpha beta"},
      {"a box in a transparency group painted opaquely", kLine + "/Group Do", "alpha* beta*"},
      {"a box in a group inside a group painted opaquely", kLine + "/Nested Do", "alpha* beta*"},
      {"a box painting opaquely in a form without a group at half opacity",
       kLine + "/Half gs /Plain Do", "alpha* beta*"},
      {"a box in a transparency group after one at half opacity",
       kLine + "q /Half gs /Group Do Q /Group Do", "alpha* beta*"},
      {"a word painted after the box, on the same line",
       "BT /F1 12 Tf 100 700 Td (alpha ) Tj ET " + std::string(kWhitePage) +
           "BT /F1 12 Tf 132.7 700 Td (beta) Tj ET",
       "alpha* beta"},
      {"an invisible word under nothing", "BT 3 Tr /F1 12 Tf 100 700 Td (alpha) Tj ET",
       "alpha*"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wordsOf(c.content), c.words);
  }
}

// Among hundreds of small boxes over the page (none over a whole word) and a few large ones
// beside the line, the one box over alpha is found: it hides alpha alone.
TEST_F(CoveredText, OneCoverAmongMany) {
  std::string content = kLine + "1 g ";
  for (int row = 0; row < 20; ++row) {
    for (int column = 0; column < 20; ++column) {
      content += std::to_string(column * 30 + 5) + " " + std::to_string(row * 39 + 5) +
                 " 20 4 re f ";
    }
  }
  content += "0 0 612 300 re f 400 0 212 792 re f 90 690 41 25 re f 0 0 90 792 re f";
  EXPECT_EQ(wordsOf(content), "alpha* beta");
}

// The plain text keeps covered words.
TEST_F(CoveredText, PlainTextKeepsCoveredWords) {
  EXPECT_EQ(wordsOf(kLine + kPageImage), "alpha* beta*");
  std::string text = readFile(dir.path + "/page.txt");
  std::string expected = "\xFE\xFF";
  for (char c : std::string("alpha beta\r\n")) {
    expected += '\0';
    expected += c;
  }
  EXPECT_EQ(text, expected);
}

// A Type 3 glyph's word that does not read rightwards along the page (turned, slanted) is
// hidden for the deck and the site, whose pass draws its glyphs into the page's pictures; an
// upright one, and every word for the other targets, stays shown.
TEST_F(CoveredText, TurnedType3WordsAreUnpaintedInTheDeckAndTheSite) {
  const std::string glyph = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  auto content = [](const std::string &text) {
    return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
  };
  const std::string page =
      "BT /T3 10 Tf 1 0 0 1 100 700 Tm (ab) Tj ET BT /T3 10 Tf 0 1 -1 0 300 500 Tm (ba) Tj ET "
      "BT /T3 10 Tf 1 0.3 0 1 100 400 Tm (a) Tj ET BT /F1 12 Tf 0 1 -1 0 400 500 Tm (up) Tj ET";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 4 0 "
          "R /F1 7 0 R >> >> /Contents 8 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
          "0.001 0 0] /CharProcs << /a 5 0 R /b 6 0 R >> /Encoding << /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>"},
      {5, content(glyph)},
      {6, content(glyph)},
      {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {8, content(page)}};
  struct Case {
    int target;
    const char *words;
  } cases[] = {
      {kTargetHtml, "ab ba* a* up"},
      {kTargetPowerPoint, "ab ba* a* up"},
      {kTargetWord, "ab ba a up"},
      {kTargetText, "ab ba a up"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    globalConfig->targetFormat = c.target;
    std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
    ASSERT_TRUE(opened->doc->ok());
    TextOutputDev dev((dir.path + "/page.txt").c_str(), true, false, false);
    opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
    ASSERT_EQ(dev.contentModel.pages.size(), 1u);
    std::multiset<std::string> words;
    for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
      for (const KvPdfSubText &w : t->words) {
        words.insert(w.text + (w.invisible ? "*" : ""));
      }
    }
    std::multiset<std::string> expected;
    std::istringstream in(c.words);
    for (std::string w; in >> w;) {
      expected.insert(w);
    }
    EXPECT_EQ(words, expected);
  }
}

} // namespace
