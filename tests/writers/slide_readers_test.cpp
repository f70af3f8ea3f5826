// A pdfLaTeX beamer slide analysed and written as a deck and a site, read back by Calligra and
// headless Chromium and held against MuPDF's reading of the slide
// (tests/writers/slide_readers.py): the formula's integral sign, a glyph without a Unicode value
// that the text leaves out, is drawn where MuPDF draws it, and the item lines keep their blue
// bullets and black words.
#include "analysis/PageAnalysis.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "model/TargetFormat.h"
#include "writers/HtmlWriter.h"
#include "writers/PptxWriter.h"

#include "writers/support/OfficeTestSupport.h"
#include "pdf/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string kSlide = std::string(QUENDRA_TEST_DATA) + "/decks/beamer_slide.pdf";

TEST(SlideReaders, IntegralSignAndBulletColoursInTheDeckAndTheSite) {
  GlobalConfig config(
      (std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config").c_str());
  config.assignTextEncoding("UTF-8");
  config.assignErrQuiet(true);
  // The glyphs the text leaves out are drawn by the targets that place what the page shows.
  config.targetFormat = kTargetPowerPoint;
  globalConfig = &config;
  KvPdf model;
  std::string message;
  const DocumentAnalysis result = analyseDocument(kSlide, "", "", &model, &message);
  ASSERT_EQ(result, DocumentAnalysis::kDone) << message;
  ScratchDir scratch;
  const std::string pptx = scratch.file("slide.pptx");
  std::string report, site;
  const bool deck = writePptx(model, pptx, &report,
                              PptxFolders{std::string(QUENDRA_SOURCE_DIR) + "/resources/pptRes.bundle",
                                          scratch.path(), ""});
  const bool written = writeHtml(model, scratch.file("slide.pdf"), &site);
  globalConfig = nullptr;
  ASSERT_TRUE(deck) << report;
  ASSERT_TRUE(written);

  std::string out;
  const int status =
      runProgram({"/usr/bin/python3", QUENDRA_SOURCE_DIR "/tests/writers/slide_readers.py", kSlide,
                  pptx, site, scratch.path()},
                 &out, 600);
  if (status == 77) {
    GTEST_SKIP() << out;
  }
  EXPECT_EQ(status, 0) << out;
}

} // namespace
