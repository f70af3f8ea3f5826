// The page drawers: a model page with a picture, a red shape and a text drawn as PNG; the texts
// inside a rectangle; picture files read back.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "convert/PageDrawers.h"
#include "model/PathCaptureRecord.h"
#include "pdf/support/ChildProcess.h"
#include "platform/support/PlatformTestSupport.h"

namespace fs = std::filesystem;

// Cairo's text calls keep fontconfig's caches for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

// Adds a text to the page from its box alone. y grows downward here, so the baseline is the bottom
// edge y1, and the font size is the box height cut to a whole number: the box 110,50 to 190,80
// gives baseline 80 and size 30. The page holds the very object returned, so a change made through
// the pointer changes the page.
KvPdfText *addText(KvPdfPage *page, const char *text, double x0, double y0, double x1,
                   double y1) {
  auto *line = new KvPdfText;
  line->text = text;
  line->xMin = x0;
  line->yMin = y0;
  line->xMax = x1;
  line->yMax = y1;
  line->baseline = y1;
  line->fontName = "DejaVu Sans";
  line->fontSize = static_cast<int>(y1 - y0);
  page->texts.push_back(line);
  return line;
}

// Builds one straight segment. Nothing joins it to its neighbours, so a closed outline needs each
// segment to start where the one before ended.
KvPdfPathSegment line(double x0, double y0, double x1, double y1) {
  KvPdfPathSegment segment;
  segment.type = kSegmentLine;
  segment.x0 = x0;
  segment.y0 = y0;
  segment.x1 = x1;
  segment.y1 = y1;
  return segment;
}

// Gives each test a scratch folder of its own and a model of one empty 200 x 100 page, so page
// index 0 is the only valid one until a test adds more.
class PageDrawers : public ::testing::Test {
protected:
  void SetUp() override {
    dir = makeScratchFolder(fs::temp_directory_path().string(), "drawers");
    auto *page = new KvPdfPage;
    page->owner = &model;
    page->width = 200;
    page->height = 100;
    model.pages.push_back(page);
  }
  void TearDown() override { removeScratchFolder(dir); }

  // Relies on SetUp having pushed the page.
  KvPdfPage &page() { return *model.pages[0]; }

  KvPdf model;
  std::string dir;
};

TEST_F(PageDrawers, CollectTextInRectTakesBoxesStrictlyInside) {
  addText(&page(), "one", 10, 10, 40, 20);
  addText(&page(), "two", 50, 10, 80, 20);
  addText(&page(), "edge", 100, 10, 120, 20);
  // The texts found are joined in page order with no separator. A box that touches the rectangle's
  // edge is left out: x0 = 10 drops "one", whose left edge is 10, and x1 = 80 drops "two", whose
  // right edge is 80. The y limits 10 and 20 each touch all three boxes, so nothing is left.
  struct Case {
    double x0, y0, x1, y1;
    const char *expected;
  } cases[] = {
      {0, 0, 200, 100, "onetwoedge"}, {0, 0, 90, 100, "onetwo"}, {10, 0, 90, 100, "two"},
      {0, 0, 80, 100, "one"},         {0, 10, 200, 100, ""},     {0, 0, 200, 20, ""},
      {45, 5, 85, 25, "two"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(collectTextInRect(model, 0, c.x0, c.y0, c.x1, c.y1), c.expected)
        << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
  }
  // A page index past the end or below zero gives an empty text, not a failure.
  EXPECT_EQ(collectTextInRect(model, 1, 0, 0, 200, 100), "");
  EXPECT_EQ(collectTextInRect(model, -1, 0, 0, 200, 100), "");
  EXPECT_EQ(returnOne(), 1);
}

TEST_F(PageDrawers, DrawImagePageDrawsPictureShapeAndText) {
  // A blue 4 x 4 picture placed at (10, 10) in a 20 x 20 box.
  const std::string picture = dir + "/blue.png";
  {
    Canvas blue(4, 4);
    blue.paintAll(0, 0, 1, 1);
    ASSERT_TRUE(blue.writePng(picture));
  }
  auto *image = new KvPdfImage;
  image->x = 10;
  image->y = 10;
  image->width = 20;
  image->height = 20;
  // The page refers to the picture by path, so the file must be on disk before the page is drawn.
  image->path = picture;
  page().images.push_back(image);
  // A red filled square from (50, 10) to (80, 40).
  KvPdfPathShape square;
  square.paintKind = kPaintFill;
  // Shape colours run from 0 to 255, unlike the 0 to 1 that paintAll takes.
  square.red = 255;
  square.green = 0;
  square.blue = 0;
  square.segments = {line(50, 10, 80, 10), line(80, 10, 80, 40), line(80, 40, 50, 40),
                     line(50, 40, 50, 10)};
  page().shapes.push_back(square);
  // A black stroked line across y = 70 from x 10 to 60, 4 points wide.
  KvPdfPathShape rule;
  rule.paintKind = kPaintStroke;
  rule.red = rule.green = rule.blue = 0;
  // The width is centred on the line, so the ink covers y 68 to 72: the sample at y 70 is black
  // and the one at y 75 is still white.
  rule.lineWidth = 4;
  rule.segments = {line(10, 70, 60, 70)};
  page().shapes.push_back(rule);
  addText(&page(), "MMMM", 110, 50, 190, 80);

  EXP_WORD_PARAM request{};
  // The folder "out" does not exist yet, so the drawing has to create it and report_image below
  // it. The name "report" is taken from this path without its extension.
  ASSERT_TRUE(setRequestPath(request.dstPath, (dir + "/out/report.doc").c_str()));
  testing::internal::CaptureStderr();
  const std::optional<std::string> written = DrawImagePage(model, 0, request);
  const std::string console = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, dir + "/out/report_image/report.png");
  EXPECT_EQ(console, "strPath:" + dir + "/out/\n  strType:.doc\n strTitle:report\n");

  const PngPixels png = readPng(*written);
  ASSERT_TRUE(png.ok);
  // One pixel for each page unit, so the samples below use page coordinates directly.
  ASSERT_EQ(png.width, 200);
  ASSERT_EQ(png.height, 100);
  using Rgba = PngPixels::Rgba;
  EXPECT_EQ(png.at(20, 20), (Rgba{0, 0, 255, 255})) << "picture";
  EXPECT_EQ(png.at(65, 25), (Rgba{255, 0, 0, 255})) << "red shape";
  EXPECT_EQ(png.at(30, 70), (Rgba{0, 0, 0, 255})) << "stroked line";
  EXPECT_EQ(png.at(30, 75), (Rgba{255, 255, 255, 255})) << "beside the line";
  EXPECT_EQ(png.at(5, 5), (Rgba{255, 255, 255, 255})) << "background";
  EXPECT_EQ(png.at(95, 25), (Rgba{255, 255, 255, 255})) << "between";
  // Glyph edges are smoothed and their shape depends on the font, so dark pixels are counted over
  // an area slightly larger than the text box instead of comparing single ones.
  int dark = 0;
  for (int y = 50; y < 82; ++y) {
    for (int x = 110; x < 195; ++x) {
      const Rgba p = png.at(x, y);
      dark += p.r < 100 && p.g < 100 && p.b < 100;
    }
  }
  EXPECT_GT(dark, 100) << "the text left no ink";

  // A second drawing gets a name of its own.
  const std::optional<std::string> again = DrawImagePage(model, 0, request);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, dir + "/out/report_image/report(1).png");
  // The model has one page, so index 3 yields no path.
  EXPECT_FALSE(DrawImagePage(model, 3, request));
}

TEST_F(PageDrawers, LoadImageFromFileReadsPngOnly) {
  EXPECT_EQ(loadImageFromFile(""), nullptr);
  EXPECT_EQ(loadImageFromFile(dir + "/missing.png"), nullptr);
  // The name ends in .png but the content does not match: the content decides.
  ASSERT_TRUE(writeFile(dir + "/text.png", "not a picture at all, just text"));
  EXPECT_EQ(loadImageFromFile(dir + "/text.png"), nullptr);
  Canvas green(3, 5);
  green.paintAll(0, 1, 0, 1);
  ASSERT_TRUE(green.writePng(dir + "/green.png"));
  std::unique_ptr<Canvas> loaded = loadImageFromFile(dir + "/green.png");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width(), 3);
  EXPECT_EQ(loaded->height(), 5);
  ASSERT_TRUE(loaded->writePng(dir + "/copy.png"));
  // (1, 4) lies in the last row of the 3 x 5 picture, so the rows must survive both the reading
  // and the writing.
  EXPECT_EQ(readPng(dir + "/copy.png").at(1, 4), (PngPixels::Rgba{0, 255, 0, 255}));
}

} // namespace

namespace {

TEST_F(PageDrawers, DoPdfTestWritesAPageAndItsPicture) {
  // The file names are appended to the prefix as they are, so it must end with a slash.
  const std::string prefix = dir + "/";
  ASSERT_TRUE(doPDFTest(prefix));
  const std::string pdf = readFile(prefix + "test.pdf");
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
  EXPECT_NE(pdf.find("612 792"), std::string::npos) << "media box";
  std::string report;
  EXPECT_EQ(runProgram({"/usr/bin/qpdf", "--check", prefix + "test.pdf"}, &report, 60), 0)
      << report;
  const PngPixels png = readPng(prefix + "text.png");
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 612);
  EXPECT_EQ(png.height, 792);
  using Rgba = PngPixels::Rgba;
  // y upward from the lower-left corner: the red rectangle is at the picture's bottom.
  EXPECT_EQ(png.at(150, 791 - 50), (Rgba{255, 0, 0, 255}));
  // Half-opaque blue over opaque red leaves about half of each, 255 / 2 or 128. The tolerance of 2
  // allows for rounding.
  const Rgba both = png.at(50, 791 - 50);
  EXPECT_NEAR(both.r, 128, 2);
  EXPECT_EQ(both.g, 0);
  EXPECT_NEAR(both.b, 128, 2);
  const Rgba blueOnly = png.at(50, 791 - 150);
  EXPECT_EQ(blueOnly.r, 0);
  // Blue reads 128 and not 255 where it lies on nothing: the colour is already multiplied by its
  // alpha of 128.
  EXPECT_NEAR(blueOnly.b, 128, 2);
  EXPECT_NEAR(blueOnly.a, 128, 2);
  // What is not painted stays transparent, unlike the white background of DrawImagePage.
  EXPECT_EQ(png.at(400, 400).a, 0);
  EXPECT_FALSE(doPDFTest(dir + "/missing/folder/"));
  EXPECT_EQ(createPdfContextForUrl(612, 792, ""), nullptr);
}

TEST_F(PageDrawers, MakePathFromStringOutlinesTheGlyphsFromTwentyTwenty) {
  const std::vector<PathElement> path = makePathFromString("Hi", "DejaVu Sans", 40);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front().kind, PathElement::kMove);
  double minX = 1e9, minY = 1e9, maxY = -1e9;
  for (const PathElement &e : path) {
    // A curve carries three points (two controls and its end), a close none, and a move or line
    // one. Reading more would take in coordinates the element does not use.
    const int points = e.kind == PathElement::kCurve ? 3 : e.kind == PathElement::kClose ? 0 : 1;
    for (int p = 0; p < points; ++p) {
      minX = std::min(minX, e.x[p]);
      minY = std::min(minY, e.y[p]);
      maxY = std::max(maxY, e.y[p]);
    }
  }
  // "H" stands on the baseline at y 20, starting a little right of x 20, about 29 units tall.
  EXPECT_GE(minX, 20);
  EXPECT_LT(minX, 30);
  // y grows upward in this path, so the lowest point is the baseline and the letters rise from it
  // to about 49.
  EXPECT_NEAR(minY, 20, 1);
  EXPECT_GT(maxY, 40);
  EXPECT_TRUE(makePathFromString("", "DejaVu Sans", 40).empty());
}

} // namespace
