// The glyphs the text leaves out of a page: a few stay outlines (those reaching onto the page,
// while the conversion's outlines stay few), a page of more shows them as one picture of the
// pixels the graphics pass drew them into, at their box, in their colours and opacities.
#include "analysis/PagePictures.h"

#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/support/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> &reports() {
  static std::vector<std::string> texts;
  return texts;
}

// A square glyph of side 10 at (x, y) in points.
KvPdfGlyphOutline square(float x, float y, int red = 0) {
  KvPdfGlyphOutline g;
  g.red = red;
  g.steps = {KvPdfGlyphOutline::kMove, KvPdfGlyphOutline::kLine, KvPdfGlyphOutline::kLine,
             KvPdfGlyphOutline::kLine, KvPdfGlyphOutline::kClose};
  g.points = {x, y, x + 10, y, x + 10, y + 10, x, y + 10};
  return g;
}

class GlyphPicturesTest : public ::testing::Test {
protected:
  GlyphPicturesTest() : config("/nonexistent/quendra.conf"), context(scratch.path()) {
    globalConfig = &config;
    config.deviceToPointScale = 0.72;
    page = new KvPdfPage;
    page->owner = &model;
    page->width = 612;
    page->height = 792;
    model.pages.push_back(page);
  }
  ~GlyphPicturesTest() override { globalConfig = nullptr; }

  // Pixels of a page of 850 x 1100 (100 dpi) in which `colours` were drawn: pixel (x, y) of
  // the box x0..x1, y0..y1 holds colour (x + y) % colours at opacity 1 + (x * 7) % 255; the
  // others nothing.
  void drawPixels(int x0, int y0, int x1, int y1, int colours) {
    GlyphPixels &p = config.glyphPixels;
    p = GlyphPixels();
    p.width = 850;
    p.height = 1100;
    p.alpha.assign(850 * 1100, 0);
    p.colour.assign(colours > 1 ? 850 * 1100 : 0, 0);
    for (int c = 0; c < colours; ++c) {
      p.colours.push_back({static_cast<unsigned char>(c), static_cast<unsigned char>(2 * c), 90});
    }
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        p.alpha[static_cast<size_t>(y * 850 + x)] = static_cast<unsigned char>(1 + (x * 7) % 255);
        if (colours > 1) {
          p.colour[static_cast<size_t>(y * 850 + x)] = static_cast<unsigned char>((x + y) % colours);
        }
      }
    }
    p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
  }

  ScratchDir scratch;
  GlobalConfig config;
  PictureContext context;
  KvPdf model;
  KvPdfPage *page = nullptr;
};

TEST_F(GlyphPicturesTest, AFewStayOutlines) {
  config.glyphOutlineList = {square(100, 100), square(700, 100), square(200, 300, 9)};
  drawPixels(139, 139, 170, 430, 1);
  placeGlyphOutlines(&context, config, model, 0);
  // The one beyond the page's right edge is left out.
  ASSERT_EQ(page->glyphOutlines.size(), 2u);
  EXPECT_EQ(page->glyphOutlines[1].red, 9);
  EXPECT_EQ(config.keptGlyphOutlineSteps, 10);
  EXPECT_TRUE(page->glyphPicture.path.empty());
  EXPECT_TRUE(config.glyphOutlineList.empty());
}

// A page whose outlines were given up, or whose few would pass the conversion's bound, shows
// the pixels' box; without a picture folder its glyphs are reported, unless none lies on it.
TEST_F(GlyphPicturesTest, ManyOrBeyondTheBoundBecomeOnePicture) {
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut);
    page->glyphPicture = KvPdfImage();
    config.glyphOutlinesCut = cut;
    config.glyphOutlineList = cut ? std::vector<KvPdfGlyphOutline>() : std::vector{square(1, 1)};
    config.keptGlyphOutlineSteps = cut ? 0 : GlobalConfig::kMaxKeptGlyphOutlineSteps - 4;
    drawPixels(100, 200, 149, 219, 1);
    placeGlyphOutlines(&context, config, model, 0);
    EXPECT_TRUE(page->glyphOutlines.empty());
    const KvPdfImage &picture = page->glyphPicture;
    ASSERT_FALSE(picture.path.empty());
    EXPECT_DOUBLE_EQ(picture.x, 72);
    EXPECT_DOUBLE_EQ(picture.y, 144);
    EXPECT_DOUBLE_EQ(picture.width, 36);
    EXPECT_DOUBLE_EQ(picture.height, 14.4);
  }
  config.glyphOutlinesCut = true;
  drawPixels(100, 200, 149, 219, 1);
  reports().clear();
  setReportSink([](ReportKind, const char *text) { reports().push_back(text); });
  placeGlyphOutlines(nullptr, config, model, 0);
  setReportSink(nullptr);
  EXPECT_EQ(reports(), std::vector<std::string>{"Error: The glyphs without a Unicode value of "
                                                "page 1 cannot be drawn in the site and the "
                                                "slides"});
  // Glyphs that drew nothing on the page give no picture and no report.
  page->glyphPicture = KvPdfImage();
  config.glyphOutlinesCut = true;
  config.glyphPixels = GlyphPixels();
  reports().clear();
  setReportSink([](ReportKind, const char *text) { reports().push_back(text); });
  placeGlyphOutlines(&context, config, model, 0);
  setReportSink(nullptr);
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(page->glyphPicture.path.empty());
}

// Glyphs of one colour are written in 15 levels of alpha (a palette of 4-bit entries), of a few
// colours in 255 / colours levels each, of more in full colour; each pixel as drawn within a
// level.
TEST_F(GlyphPicturesTest, PicturesInTheGlyphsColours) {
  struct Case {
    int colours, depth, levels;
  } cases[] = {{1, 4, 15}, {3, 8, 85}, {15, 8, 17}, {16, 8, 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colours);
    config.glyphOutlinesCut = true;
    drawPixels(10, 20, 59, 29, c.colours);
    placeGlyphOutlines(&context, config, model, 0);
    const std::string path = page->glyphPicture.path;
    ASSERT_FALSE(path.empty());
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(static_cast<int>(bytes[24]), c.depth);
    EXPECT_EQ(static_cast<int>(bytes[25]), c.levels < 256 ? 3 : 6);
    const PngPixels png = readPng(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 50);
    ASSERT_EQ(png.height, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 50; ++x) {
        const int a = 1 + ((x + 10) * 7) % 255;
        const int colour = c.colours > 1 ? (x + 10 + y + 20) % c.colours : 0;
        const PngPixels::Rgba got = png.at(x, y);
        // Within a level (Cairo premultiplies the colours).
        EXPECT_NEAR(got.a, a, c.levels < 256 ? 255.0 / c.levels + 1 : 0) << x << ", " << y;
        EXPECT_NEAR(got.g, (2 * colour * got.a + 127) / 255, 1) << x << ", " << y;
        EXPECT_NEAR(got.b, (90 * got.a + 127) / 255, 1) << x << ", " << y;
      }
    }
  }
}

} // namespace
