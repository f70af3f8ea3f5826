// The graphics pass of a conversion on small documents: what the raster device captures at
// 100 dpi and which analysis steps follow.
#include "analysis/GraphicsPass.h"

#include "model/KvPdf.h"
#include "analysis/PageAnalysis.h"
#include "analysis/PagePictures.h"
#include "analysis/support/BusyPage.h"
#include "fonts/GlobalConfig.h"
#include "model/RulingRecord.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashPixmap.h"
#include "pdf/support/PdfTestFiles.h"
#include "fonts/support/MapTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Step = PageAnalysisStep;

class GraphicsPassTest : public ::testing::Test {
protected:
  GraphicsPassTest()
      : config((std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config")
                   .c_str()),
        pictures(scratch.path) {
    config.assignTextEncoding("UTF-8");
    config.assignErrQuiet(true);
    globalConfig = &config;
    page = new KvPdfPage;
    page->owner = &model;
    page->width = 612;
    page->height = 792;
    model.pages.push_back(page);
    previous = setPageAnalysisObserver([this](Step step) { steps.push_back(step); });
  }
  ~GraphicsPassTest() override {
    setPageAnalysisObserver(previous);
    globalConfig = nullptr;
  }

  // Opens the document and runs its page through the pass; the pass's result.
  bool run(const std::string &content) { return runPdf(busyPagePdf(0, 0, content)); }
  bool runPdf(const std::string &pdf) {
    opened = openFromBytes(pdf);
    EXPECT_TRUE(opened && opened->doc && opened->doc->ok());
    if (!opened || !opened->doc || !opened->doc->ok()) {
      return false;
    }
    GraphicsPass pass(opened->doc.get());
    return pass.runPage(1, config, model, 0, 1, &pictures);
  }

  void expectReset() {
    EXPECT_TRUE(config.pathList.empty());
    EXPECT_TRUE(config.rulingList.empty());
    EXPECT_TRUE(config.maskedImageList.empty());
    EXPECT_EQ(config.paintSequence, 0);
    EXPECT_TRUE(pictures.pageImagePath().empty());
  }

  TempDir scratch;
  GlobalConfig config;
  PictureContext pictures;
  KvPdf model;
  KvPdfPage *page = nullptr;
  std::unique_ptr<OpenedDocument> opened;
  std::vector<Step> steps;
  PageAnalysisObserver previous;
};

// Text paints no path and no image: only the links are attached, and captures left over from
// an earlier page are gone all the same.
TEST_F(GraphicsPassTest, PageThatPaintsNothingRunsTheStepsOfItsText) {
  for (const char *content : {"", "BT /F1 12 Tf 72 700 Td (Only text) Tj ET"}) {
    SCOPED_TRACE(content);
    steps.clear();
    config.pathList.resize(3);
    config.rulingList.resize(2);
    config.maskedImageList.resize(1);
    config.paintSequence = 6;
    EXPECT_FALSE(run(content));
    EXPECT_EQ(steps, (std::vector<Step>{Step::kUriLinks, Step::kClearGraphics}));
    EXPECT_TRUE(page->shapes.empty());
    EXPECT_TRUE(page->images.empty());
    EXPECT_TRUE(page->tables.empty());
    expectReset();
  }
}

// A stroked line of the page becomes a line shape in points from the page's top-left corner.
TEST_F(GraphicsPassTest, PaintedPageIsAnalysed) {
  EXPECT_TRUE(run("1 0 0 RG 2 w 72 720 m 300 720 l S"));
  EXPECT_EQ(steps, (std::vector<Step>{Step::kProcessPaths, Step::kFillsAndMasks,
                                       Step::kDedupeImages, Step::kUriLinks, Step::kTables,
                                       Step::kClearGraphics}));
  ASSERT_EQ(page->shapes.size(), 1u);
  ASSERT_EQ(page->shapes[0].segments.size(), 1u);
  const KvPdfPathSegment &s = page->shapes[0].segments[0];
  EXPECT_NEAR(s.x0, 72, 0.01);
  EXPECT_NEAR(s.y0, 72, 0.01);
  EXPECT_NEAR(s.x1, 300, 0.01);
  EXPECT_NEAR(s.y1, 72, 0.01);
  EXPECT_TRUE(page->images.empty());
  expectReset();
}

// More than 100 images and more than 1000 paths: no path processing, one whole-page picture.
// With 100 images the paths still become line shapes (the page stays one picture: it holds
// more than 1000 paths).
TEST_F(GraphicsPassTest, BusyPage) {
  struct Case {
    int images;
    std::size_t shapes;
  } cases[] = {{101, 0}, {100, 1001}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.images) + " images");
    page->shapes.clear();
    for (KvPdfImage *image : page->images) {
      delete image;
    }
    page->images.clear();
    steps.clear();
    EXPECT_TRUE(runPdf(busyPagePdf(1001, c.images)));
    EXPECT_EQ(page->shapes.size(), c.shapes);
    ASSERT_EQ(page->images.size(), 1u);
    EXPECT_TRUE(page->images[0]->wholePage);
    EXPECT_EQ(page->images[0]->width, 612);
    EXPECT_EQ(page->images[0]->height, 792);
    EXPECT_EQ(steps.front(), c.shapes ? Step::kProcessPaths : Step::kFillsAndMasks);
    expectReset();
  }
}

} // namespace

namespace {

// Boxes filled with a pattern take the colour the page has over their middle half: each
// channel's median there, so a mark over the fill does not move it; a box filled with a plain
// colour, or wholly off the page, keeps its colour. The page: 100 x 100 pixels of 0.72 points,
// (200, 100, 50) with a black square of 10 pixels from (40, 40).
TEST(PatternFillColours, TheMedianOfTheMiddleHalf) {
  SplashPixmap page(100, 100, 1, kPixelRgb8, true);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool mark = x >= 40 && x < 50 && y >= 40 && y < 50;
      unsigned char *p = page.pixelAddress(x, y);
      p[0] = mark ? 0 : 200;
      p[1] = mark ? 0 : 100;
      p[2] = mark ? 0 : 50;
    }
  }
  auto box = [](double x, double y, double w, double h, bool fromPage) {
    RulingRecord r;
    r.kind = kRulingFilledBox;
    r.x = x, r.y = y, r.width = w, r.height = h;
    r.fillRed = 1, r.fillGreen = 2, r.fillBlue = 3;
    r.fillFromPage = fromPage;
    return r;
  };
  std::vector<RulingRecord> rulings = {
      box(18, 18, 36, 36, true),   // pixels 25..75: the mark is a 25th of its middle half
      box(18, 54, 36, -36, true),  // the same, drawn upward
      box(18, 18, 36, 36, false),  // a plain fill
      box(100, 100, 20, 20, true), // off the page
      box(1, 1, 0.1, 0.1, true),   // under a pixel: the pixel at its middle
  };
  readPatternFillColours(rulings, page, 0.72);
  const std::vector<std::vector<int>> want = {
      {200, 100, 50}, {200, 100, 50}, {1, 2, 3}, {1, 2, 3}, {200, 100, 50}};
  for (std::size_t i = 0; i < rulings.size(); ++i) {
    EXPECT_EQ(std::vector<int>({rulings[i].fillRed, rulings[i].fillGreen, rulings[i].fillBlue}),
              want[i])
        << i;
  }
}

} // namespace
