// The web-site target on disk: the site folder and its fixed files, picture copies, failures
// that remove the folder, and the page backgrounds.
#include "writers/HtmlWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "ScratchFolder.h"
#include "model/KvPdf.h"
#include "platform/FileOps.h"
#include "platform/Folders.h"
#include "platform/PngImage.h"
#include "platform/UserDefaults.h"
#include "writers/HtmlBackground.h"

namespace {

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

KvPdfPage *addPage(KvPdf &model, double width, double height) {
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  page->width = width;
  page->height = height;
  model.pages.push_back(page);
  return page;
}

void addSegment(KvPdfPage *page, double x0, double y0, double x1, double y1, double width,
                int red, int green, int blue) {
  KvPdfPathShape shape;
  shape.paintKind = 0;
  shape.red = red;
  shape.green = green;
  shape.blue = blue;
  shape.lineWidth = width;
  KvPdfPathSegment s;
  s.type = kSegmentLine;
  s.x0 = x0;
  s.y0 = y0;
  s.x1 = x1;
  s.y1 = y1;
  shape.segments.push_back(s);
  page->shapes.push_back(shape);
}

class HtmlSite : public ::testing::Test {
protected:
  void SetUp() override { dir = makeScratchFolder(::testing::TempDir(), "html"); }
  void TearDown() override { removeScratchFolder(dir); }
  std::string dir;
};

TEST_F(HtmlSite, ThreePagesGiveTheirFilesAndASecondRunANewFolder) {
  KvPdf model;
  for (int i = 0; i < 3; ++i) {
    addPage(model, 612, 792);
  }
  std::string folder;
  ASSERT_TRUE(writeHtml(model, dir + "/report.v2.pdf", &folder));
  EXPECT_EQ(folder, dir + "/report.v2_html/");
  EXPECT_EQ(lastHtmlFolder, folder);
  for (const char *name : {"index.html", "nav.html", "top.html", "page1.html", "page2.html",
                           "page3.html", "images/bg1.png", "images/bg2.png", "images/bg3.png"}) {
    EXPECT_TRUE(fileExists(folder + name)) << name;
  }
  EXPECT_FALSE(fileExists(folder + "page4.html"));
  for (const char *name : {"shrink", "expand", "pre", "pre-dis", "next", "next-dis", "zoomin",
                           "zoomout"}) {
    PngImage icon(folder + "templateimg/" + name + ".png");
    EXPECT_TRUE(icon.ok() && icon.width() == 24 && icon.height() == 24) << name;
  }
  std::string nav = readFile(folder + "nav.html");
  EXPECT_EQ(count(nav, "target=\"mainFrame\">page "), 3u);
  EXPECT_NE(nav.find("<a href='page3.html' target=\"mainFrame\">page 3</a>"), std::string::npos);
  std::string top = readFile(folder + "top.html");
  EXPECT_NE(top.find("value=\"1/3\""), std::string::npos);
  EXPECT_NE(top.find("var pageCount = 3;"), std::string::npos);
  for (const char *function : {"fushBtn", "funLeft", "funRight", "fold", "setZoom", "zoomIn",
                               "zoomOut"}) {
    EXPECT_NE(top.find(std::string("function ") + function + "()"), std::string::npos);
  }
  EXPECT_NE(top.find("zoom < 200"), std::string::npos);
  EXPECT_NE(top.find("zoom > 25"), std::string::npos);
  EXPECT_NE(top.find("\"templateimg\\\\next-dis.png\""), std::string::npos);
  EXPECT_NE(top.find("src=\"templateimg\\shrink.png\""), std::string::npos);
  std::string index = readFile(folder + "index.html");
  EXPECT_NE(index.find("<frame src=\"page1.html\" name=\"mainFrame\""), std::string::npos);
  EXPECT_NE(index.find("rows=\"0,*\""), std::string::npos);

  ASSERT_TRUE(writeHtml(model, dir + "/report.v2.pdf", &folder));
  EXPECT_EQ(folder, dir + "/report.v2_html(1)/");
}

TEST_F(HtmlSite, PicturesAreCopiedAndMissingOnesLeftOut) {
  KvPdf model;
  KvPdfPage *page = addPage(model, 200, 200);
  const std::string picture = dir + "/GraphicFillImg_1.png";
  const unsigned char pixel[3] = {0, 0, 255};
  ASSERT_TRUE(writePngPixels(picture, 1, 1, false, pixel, 3));
  for (const std::string &path : {picture, dir + "/gone.png"}) {
    KvPdfImage *image = new KvPdfImage;
    image->path = path;
    image->width = image->height = 10;
    page->images.push_back(image);
  }
  std::string folder;
  ASSERT_TRUE(writeHtml(model, dir + "/pics.pdf", &folder));
  EXPECT_TRUE(fileExists(folder + "images/GraphicFillImg_1.png"));
  std::string html = readFile(folder + "page1.html");
  EXPECT_NE(html.find("src='images/GraphicFillImg_1.png'"), std::string::npos);
  EXPECT_EQ(count(html, "<img"), 1u);
}

TEST_F(HtmlSite, FailuresReturnFalseAndLeaveNoFolder) {
  KvPdf model;
  addPage(model, 100, 100);
  // The destination's folder is a file.
  std::ofstream(dir + "/plain") << "x";
  EXPECT_FALSE(writeHtml(model, dir + "/plain/out.pdf"));
  EXPECT_EQ(lastHtmlFolder, "");

  // No toolbar bundle in the resource folder: the copy fails and the folder goes again.
  const char *old = std::getenv(kResourceDirVariable);
  const std::string saved = old ? old : "";
  ::setenv(kResourceDirVariable, dir.c_str(), 1);
  bool written = writeHtml(model, dir + "/nobundle.pdf");
  if (old) {
    ::setenv(kResourceDirVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(kResourceDirVariable);
  }
  EXPECT_FALSE(written);
  EXPECT_FALSE(fileExists(dir + "/nobundle_html"));
  EXPECT_EQ(lastHtmlFolder, "");
}

bool pixelIs(const PngImage &image, int x, int y, int r, int g, int b) {
  const unsigned char *p = image.pixel(x, y);
  return p[0] == r && p[1] == g && p[2] == b;
}

TEST_F(HtmlSite, Backgrounds) {
  KvPdf model;
  KvPdfPage *letter = addPage(model, 612, 792);
  addSegment(letter, 10.7, 20.2, 100.9, 20.2, 1.5, 128, 0, 0);
  // Width 0 strokes one pixel; segments that cannot be placed are skipped.
  addSegment(letter, 300.5, 300, 300.5, 400, 0, 0, 0, 255);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  addSegment(letter, nan, 10, 50, 10, 1, 0, 0, 0);
  addSegment(letter, 0, 500, 3e9, 500, 1, 0, 0, 0);
  addPage(model, 100.25, 10);
  addPage(model, 7000, 7000);
  addPage(model, 0.5, nan);
  const std::string images = dir + "/";
  EXPECT_EQ(saveHtmlBackgrounds(model, images), 3);

  PngImage bg1(images + "bg1.png");
  ASSERT_TRUE(bg1.ok());
  EXPECT_EQ(bg1.width(), 816);
  EXPECT_EQ(bg1.height(), 1056);
  // (13, 26) to (133, 26), 1.5 points or 2 pixels wide: rows 25 and 26.
  EXPECT_TRUE(pixelIs(bg1, 70, 25, 128, 0, 0));
  EXPECT_TRUE(pixelIs(bg1, 70, 26, 128, 0, 0));
  EXPECT_TRUE(pixelIs(bg1, 70, 28, 255, 255, 255));
  EXPECT_TRUE(pixelIs(bg1, 70, 24, 255, 255, 255));
  EXPECT_TRUE(pixelIs(bg1, 12, 25, 255, 255, 255));
  EXPECT_TRUE(pixelIs(bg1, 134, 25, 255, 255, 255));
  // x = trunc(300.5) * 4 / 3 = 400: the hairline inks the columns beside it, nothing further.
  const unsigned char *left = bg1.pixel(399, 450), *right = bg1.pixel(400, 450);
  EXPECT_TRUE(left[2] > left[0] || right[2] > right[0]);
  EXPECT_TRUE(pixelIs(bg1, 398, 450, 255, 255, 255));
  EXPECT_TRUE(pixelIs(bg1, 401, 450, 255, 255, 255));
  EXPECT_TRUE(pixelIs(bg1, 30, 13, 255, 255, 255)); // the NaN segment
  EXPECT_TRUE(pixelIs(bg1, 30, 666, 255, 255, 255)); // the one beyond the int range

  PngImage bg2(images + "bg2.png");
  ASSERT_TRUE(bg2.ok());
  EXPECT_EQ(bg2.width(), 133);
  EXPECT_EQ(bg2.height(), 13);
  EXPECT_FALSE(fileExists(images + "bg3.png")); // 9333 x 9333 pixels
  PngImage bg4(images + "bg4.png");
  EXPECT_TRUE(bg4.ok() && bg4.width() == 1 && bg4.height() == 1);
}

// The backgrounds are the slow step after the last page: a cancel asked for stops it before
// the next page, and the site reports that it is not whole.
TEST_F(HtmlSite, CancelStopsTheBackgroundsAndTheSite) {
  KvPdf model;
  for (int i = 0; i < 3; ++i) {
    addSegment(addPage(model, 612, 792), 10, 20, 100, 20, 1, 0, 0, 0);
  }
  setCancelRequested(true);
  EXPECT_EQ(saveHtmlBackgrounds(model, dir + "/"), 0);
  EXPECT_FALSE(fileExists(dir + "/bg1.png"));
  const std::string site = dir + "/site/";
  ASSERT_TRUE(makeDir(site));
  EXPECT_FALSE(writeHtmlSite(model, site));
  setCancelRequested(false);
  EXPECT_FALSE(fileExists(site + "images/bg1.png"));
  EXPECT_FALSE(fileExists(site + "page1.html"));
  // Without the request the same site is whole.
  const std::string whole = dir + "/whole/";
  ASSERT_TRUE(makeDir(whole));
  EXPECT_TRUE(writeHtmlSite(model, whole));
  EXPECT_TRUE(fileExists(whole + "images/bg3.png"));
  EXPECT_TRUE(fileExists(whole + "page3.html"));
}

// Lines keep the painting order over the pictures: a line painted after a picture that lies
// under it is drawn in a transparent picture placed after that picture, and before any picture
// painted later that covers it; lines that may share such a picture do. The others stay on
// the page background.
TEST_F(HtmlSite, LinesPaintedAfterAPictureStayAboveIt) {
  KvPdf model;
  KvPdfPage *page = addPage(model, 612, 792);
  const std::string yellow = dir + "/GraphicFillImg_.png";
  const unsigned char pixel[3] = {255, 255, 0};
  ASSERT_TRUE(writePngPixels(yellow, 1, 1, false, pixel, 3));
  // Pictures painted second (100 to 250 down the page) and fifth (300 to 450).
  for (int sequence : {2, 5}) {
    KvPdfImage *image = new KvPdfImage;
    image->path = yellow;
    image->x = 100;
    image->y = 100 + 200 * (sequence == 5);
    image->width = 300;
    image->height = 150;
    image->sequence = sequence;
    page->images.push_back(image);
  }
  const struct {
    int sequence;
    double x0, y0, x1, y1;
    int blue;
    int layer; // 0 the background, 1 over the first picture, 2 over the second
  } lines[] = {
      {1, 50, 110, 450, 110, 50, 0},  // before both pictures
      {3, 250, 150, 250, 350, 75, 1}, // over the first and under the second
      {3, 50, 160, 450, 160, 100, 1}, // over the first only: it shares the line's above
      {4, 50, 400, 450, 400, 150, 0}, // under the second, clear of the first
      {6, 50, 420, 450, 420, 200, 2}, // over the second
      {6, 50, 600, 450, 600, 250, 0}, // after both, over neither
  };
  for (const auto &l : lines) {
    addSegment(page, l.x0, l.y0, l.x1, l.y1, 2, 0, 0, l.blue);
    page->shapes.back().sequence = l.sequence;
  }
  std::string folder;
  ASSERT_TRUE(writeHtml(model, dir + "/order.pdf", &folder));
  const std::string html = readFile(folder + "page1.html");
  const size_t first = html.find("src='images/GraphicFillImg_.png'");
  const size_t between = html.find("src='images/bg1_1.png'");
  const size_t second = html.find("src='images/GraphicFillImg_.png'", first + 1);
  const size_t after = html.find("src='images/bg1_2.png'");
  ASSERT_NE(between, std::string::npos) << html;
  ASSERT_NE(after, std::string::npos) << html;
  EXPECT_LT(first, between);
  EXPECT_LT(between, second);
  EXPECT_LT(second, after);
  EXPECT_LT(after, html.find("</body>"));
  EXPECT_EQ(count(html, "<img"), 4u);

  // Each line is in exactly one of the three pictures, at its place on the page.
  struct Layer {
    std::string name;
    double left = 0, top = 0;
  };
  std::vector<Layer> layers = {{"bg1.png"}, {"bg1_1.png"}, {"bg1_2.png"}};
  for (Layer &layer : layers) {
    if (layer.name == "bg1.png") {
      continue;
    }
    const std::string key = "<div style=\"left:";
    const size_t div = html.rfind(key, html.find("images/" + layer.name));
    ASSERT_NE(div, std::string::npos);
    layer.left = std::atof(html.c_str() + div + key.size());
    layer.top = std::atof(html.c_str() + html.find("top:", div) + 4);
    // Transparent where nothing is drawn: an RGBA file.
    EXPECT_EQ(readFile(folder + "images/" + layer.name)[25], 6) << layer.name;
  }
  for (size_t k = 0; k < sizeof lines / sizeof lines[0]; ++k) {
    SCOPED_TRACE("line " + std::to_string(k));
    // A pixel of the line's first row or column (2 pixels wide about x * 4 / 3 or y * 4 / 3).
    const bool across = lines[k].y0 == lines[k].y1;
    const int x = across ? 266 : static_cast<int>(lines[k].x0) * 4 / 3 - 1;
    const int y = across ? static_cast<int>(lines[k].y0) * 4 / 3 - 1 : 266;
    for (size_t n = 0; n < layers.size(); ++n) {
      PngImage image(folder + "images/" + layers[n].name);
      ASSERT_TRUE(image.ok());
      const int px = x - static_cast<int>(layers[n].left);
      const int py = y - static_cast<int>(layers[n].top);
      const bool inside = px >= 0 && py >= 0 && px < image.width() && py < image.height();
      const bool drawn =
          inside && image.pixel(px, py)[2] == lines[k].blue && image.pixel(px, py)[0] == 0;
      EXPECT_EQ(drawn, static_cast<int>(n) == lines[k].layer) << layers[n].name;
    }
  }
}

TEST_F(HtmlSite, BackgroundNamesAreMadeUnique) {
  KvPdf model;
  addPage(model, 10, 10);
  std::ofstream(dir + "/bg1.png") << "taken";
  EXPECT_EQ(saveHtmlBackgrounds(model, dir + "/"), 1);
  EXPECT_EQ(readFile(dir + "/bg1.png"), "taken");
  EXPECT_TRUE(PngImage(dir + "/bg1(1).png").ok());
}

} // namespace
