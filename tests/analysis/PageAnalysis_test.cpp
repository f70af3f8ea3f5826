// The analysis steps that follow one page's graphics pass: which run, in what order, and the
// reset that ends every pass.
#include "analysis/PageAnalysis.h"

#include "analysis/PagePictures.h"
#include "analysis/support/PictureFixtures.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Step = PageAnalysisStep;

class PageAnalysisTest : public ::testing::Test {
protected:
  PageAnalysisTest() : config("/nonexistent/quendra.conf"), context(scratch.path()) {
    globalConfig = &config;
    config.deviceToPointScale = 0.72;
    page = new KvPdfPage;
    page->owner = &model;
    page->width = 612;
    page->height = 792;
    model.pages.push_back(page);
    previous = setPageAnalysisObserver([this](Step step) { steps.push_back(step); });
  }
  ~PageAnalysisTest() override {
    setPageAnalysisObserver(previous);
    globalConfig = nullptr;
  }

  // One pass: the rendered page is the test pixmap, then the analysis of page 0.
  void analyse(bool painted) {
    steps.clear();
    context.beginPage(testPage());
    analysePageGraphics(&context, config, model, 0, 1, painted);
  }

  // `lines` stroked lines one above the other and `images` regions of 10 x 10 points (14 x 14
  // pixels at 100 dpi) on a grid.
  void capture(int lines, int images) {
    for (int k = 0; k < lines; ++k) {
      const double y = 20 + 0.7 * k;
      config.pathList.push_back(
          captureRecord(kPaintStroke, {lineSegment(72, y, 300, y)}, 0, 0, 0, 1.0, k + 1));
    }
    for (int k = 0; k < images; ++k) {
      config.maskedImageList.push_back(
          imageRegion(450 + (k % 10) * 20, 20 + (k / 10) * 20, 14, 14, lines + k + 1));
    }
    config.paintSequence = lines + images;
  }

  void expectReset() {
    EXPECT_TRUE(config.pathList.empty());
    EXPECT_TRUE(config.rulingList.empty());
    EXPECT_TRUE(config.maskedImageList.empty());
    EXPECT_EQ(config.paintSequence, 0);
    EXPECT_TRUE(context.pageImagePath().empty());
  }

  ScratchDir scratch;
  GlobalConfig config;
  PictureContext context;
  KvPdf model;
  KvPdfPage *page = nullptr;
  std::vector<Step> steps;
  PageAnalysisObserver previous;
};

// A pass that painted nothing (a page of text alone) attaches the page's links and shows the
// glyphs the text leaves out, and resets the captures; the other steps do not run.
TEST_F(PageAnalysisTest, UnpaintedPassTakesLinksAndGlyphsAndResetsTheCaptures) {
  capture(3, 2);
  RulingRecord ruling;
  ruling.kind = kRulingBox;
  ruling.width = ruling.height = 50;
  config.rulingList.push_back(ruling);
  KvPdfLink link;
  link.x0 = 0, link.x1 = 600, link.top = 0, link.bottom = 700;
  link.actionKind = 3;
  link.uri = "https://example.org/";
  page->links.push_back(link);
  auto *text = new KvPdfText;
  text->text = "linked";
  text->wideText = L"linked";
  text->xMin = 100, text->xMax = 130, text->yMin = 100, text->yMax = 110, text->baseline = 108;
  page->texts.push_back(text);
  // A page of many glyphs without a Unicode value.
  config.glyphOutlinesCut = true;
  GlyphPixels &glyphs = config.glyphPixels;
  glyphs.width = 850;
  glyphs.height = 1100;
  glyphs.alpha.assign(850 * 1100, 0);
  glyphs.alpha[300 * 850 + 400] = 255;
  glyphs.colours = {{0, 0, 0}};
  glyphs.x0 = glyphs.x1 = 400;
  glyphs.y0 = glyphs.y1 = 300;

  analyse(false);
  EXPECT_EQ(steps, (std::vector<Step>{Step::kUriLinks, Step::kClearGraphics}));
  EXPECT_TRUE(page->shapes.empty());
  EXPECT_TRUE(page->images.empty());
  EXPECT_TRUE(page->tables.empty());
  ASSERT_EQ(page->texts.size(), 1u);
  EXPECT_TRUE(page->texts[0]->hasLinks);
  EXPECT_FALSE(page->glyphPicture.path.empty());
  EXPECT_DOUBLE_EQ(page->glyphPicture.x, 288);
  expectReset();
  EXPECT_FALSE(config.glyphOutlinesCut);
  EXPECT_FALSE(config.glyphPixels.drawn());
}

TEST_F(PageAnalysisTest, PaintedPassRunsTheStepsInOrder) {
  capture(2, 1);
  analyse(true);
  EXPECT_EQ(steps, (std::vector<Step>{Step::kProcessPaths, Step::kFillsAndMasks,
                                       Step::kDedupeImages, Step::kUriLinks, Step::kTables,
                                       Step::kClearGraphics}));
  EXPECT_EQ(page->shapes.size(), 2u);
  ASSERT_EQ(page->images.size(), 1u);
  EXPECT_FALSE(page->images[0]->wholePage);
  expectReset();
}

// A page is busy with more than 100 image regions or more than 1000 paths; path processing is
// left out only when both are passed.
TEST_F(PageAnalysisTest, BusyPages) {
  struct Case {
    int lines, images;
    bool pathsProcessed;
  } cases[] = {{1001, 101, false}, {1001, 100, true}, {1000, 101, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.images) + " images");
    page->shapes.clear();
    for (KvPdfImage *image : page->images) {
      delete image;
    }
    page->images.clear();
    capture(c.lines, c.images);
    analyse(true);
    EXPECT_EQ(page->shapes.size(), c.pathsProcessed ? static_cast<std::size_t>(c.lines) : 0u);
    ASSERT_EQ(page->images.size(), 1u);
    EXPECT_TRUE(page->images[0]->wholePage);
    EXPECT_EQ(page->images[0]->width, 612);
    EXPECT_EQ(page->images[0]->height, 792);
    EXPECT_EQ(steps.front(), c.pathsProcessed ? Step::kProcessPaths : Step::kFillsAndMasks);
    EXPECT_EQ(steps.size(), c.pathsProcessed ? 6u : 5u);
    expectReset();
  }
}

// Tables come from the page's rulings before the reset empties them; the next pass starts with
// nothing of this one.
TEST_F(PageAnalysisTest, TablesUseThisPassesRulings) {
  // A 2 x 2 grid of one-point bars: rows 200, 220, 240, columns 100, 160, 220.
  for (double y : {200, 220, 240}) {
    RulingRecord bar;
    bar.kind = kRulingBar;
    bar.x = 100, bar.y = y + 1, bar.width = 120, bar.height = -1;
    config.rulingList.push_back(bar);
  }
  for (double x : {100, 160, 220}) {
    RulingRecord bar;
    bar.kind = kRulingBar;
    bar.x = x - 1, bar.y = 240, bar.width = 1, bar.height = -40;
    config.rulingList.push_back(bar);
  }
  // A grid with text in fewer than two cells is no table: two cells hold a word.
  for (double x : {104, 164}) {
    auto *word = new KvPdfText;
    word->text = "cell";
    word->xMin = x, word->xMax = x + 20, word->yMin = 204, word->yMax = 214, word->baseline = 212;
    page->texts.push_back(word);
  }
  config.pathList.push_back(captureRecord(kPaintFill, polygon({{100, 200}, {220, 200}})));
  analyse(true);
  int valid = 0;
  for (const KvPdfTable &table : page->tables) {
    if (table.valid) {
      ++valid;
      EXPECT_EQ(table.rowCount, 2);
      EXPECT_EQ(table.columnCount, 2);
    }
  }
  EXPECT_EQ(valid, 1);
  expectReset();

  auto *second = new KvPdfPage;
  second->owner = &model;
  model.pages.push_back(second);
  config.pathList.push_back(captureRecord(kPaintFill, polygon({{100, 200}, {220, 200}})));
  steps.clear();
  context.beginPage(testPage());
  analysePageGraphics(&context, config, model, 1, 1, true);
  EXPECT_TRUE(second->tables.empty());
}

} // namespace
