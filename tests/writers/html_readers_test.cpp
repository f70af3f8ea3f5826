// A written web site read back by real readers: Python's HTML parser checks the structure and
// the files it refers to, headless Chromium the table spans and the anchor in its DOM and, in a
// screenshot, the picture, the line of the background and the ink of each text block; the
// toolbar's images and its start-up script in a second page.
#include "writers/HtmlWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "model/KvPdf.h"
#include "pdf/support/ChildProcess.h"
#include "platform/PngImage.h"

namespace {

// The site's facts in CSS pixels of page 1, for tests/writers/html_readers.py.
const char kExpect[] = R"({
  "pages": 2,
  "picture": {"x": 80, "y": 600, "w": 80, "h": 80, "rgb": [0, 160, 0]},
  "line": {"x0": 200, "x1": 600, "y": 933, "rgb": [0, 0, 200]},
  "texts": [{"x": 80, "y": 133, "w": 136, "h": 22}, {"x": 80, "y": 200, "w": 80, "h": 26}],
  "link": {"href": "https://example.org/?q=1&r=2", "text": "example"},
  "spans": [["colspan", "2"], ["rowspan", "3"]],
  "words": ["Visit", "caf\u00e9 \u4e2d\u6587", "Total"]
})";

KvPdfText *text(KvPdfPage *page, const std::wstring &content, double xMin, double yMin,
                double xMax, double yMax, int size) {
  KvPdfText *t = new KvPdfText;
  t->wideText = content;
  t->xMin = xMin;
  t->yMin = yMin;
  t->xMax = xMax;
  t->yMax = yMax;
  t->baseline = yMax - 2;
  t->fontSize = size;
  t->fontName = "DejaVu Sans";
  page->texts.push_back(t);
  return t;
}

KvPdfTableCell cell(int row, int column, double x0, double y0, double x1, double y1) {
  KvPdfTableCell c;
  c.row = row;
  c.column = column;
  c.x0 = x0;
  c.y0 = y0;
  c.x1 = x1;
  c.y1 = y1;
  return c;
}

// Page 1: a green picture, a blue line, a line of text with a link on its middle word, a
// line with accented and Chinese characters, and a 3 x 3 table whose first cell spans three
// rows and whose second spans two columns. Page 2 is empty.
void buildModel(KvPdf &model, const std::string &picture) {
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  page->width = 612;
  page->height = 792;
  model.pages.push_back(page);

  KvPdfImage *image = new KvPdfImage;
  image->x = 60;
  image->y = 450;
  image->width = image->height = 60;
  image->path = picture;
  page->images.push_back(image);

  KvPdfPathShape shape;
  shape.paintKind = 0;
  shape.red = shape.green = 0;
  shape.blue = 200;
  shape.lineWidth = 3;
  KvPdfPathSegment s;
  s.type = kSegmentLine;
  s.x0 = 150;
  s.x1 = 450;
  s.y0 = s.y1 = 700;
  shape.segments.push_back(s);
  page->shapes.push_back(shape);

  // 17 characters over 102 points: "example" is characters 6 to 12.
  text(page, L"Visit example now", 60, 100, 162, 112, 12);
  KvPdfLink link;
  link.actionKind = 3;
  link.x0 = 96;
  link.x1 = 138;
  link.top = 100;
  link.bottom = 115;
  link.uri = "https://example.org/?q=1&r=2";
  page->links.push_back(link);
  text(page, L"caf\u00e9 \u4e2d\u6587", 60, 150, 120, 164, 14);

  KvPdfTable table;
  table.x = 300;
  table.y = 200;
  table.width = 240;
  table.height = 90;
  KvPdfTableCell first = cell(1, 1, 300, 200, 380, 290);
  first.rowSpan = 3;
  first.mergeFirst = true;
  KvPdfTableCell wide = cell(1, 2, 380, 200, 540, 230);
  wide.columnSpan = 2;
  KvPdfText *total = new KvPdfText;
  total->wideText = L"Total";
  total->xMin = 385;
  total->yMin = 205;
  total->xMax = 415;
  total->yMax = 217;
  total->baseline = 215;
  page->tableTexts.push_back(total);
  wide.texts.push_back(total);
  table.cells = {first, wide};
  for (int row = 2; row <= 3; ++row) {
    double y0 = 200 + 30 * (row - 1);
    KvPdfTableCell continued = cell(row, 1, 300, y0, 380, y0 + 30);
    continued.mergeContinue = true;
    table.cells.push_back(continued);
    table.cells.push_back(cell(row, 2, 380, y0, 460, y0 + 30));
    table.cells.push_back(cell(row, 3, 460, y0, 540, y0 + 30));
  }
  page->tables.push_back(table);

  KvPdfPage *empty = new KvPdfPage;
  empty->owner = &model;
  empty->width = 612;
  empty->height = 792;
  model.pages.push_back(empty);
}

TEST(HtmlReaders, SiteReadByParserAndChromium) {
  const std::string dir = makeScratchFolder(::testing::TempDir(), "html-readers");
  ASSERT_FALSE(dir.empty());
  const std::string picture = dir + "/GraphicFillImg_7.png";
  std::vector<unsigned char> green(20 * 20 * 3);
  for (size_t i = 0; i < green.size(); i += 3) {
    green[i + 1] = 160;
  }
  ASSERT_TRUE(writePngPixels(picture, 20, 20, false, green.data(), 60));
  KvPdf model;
  buildModel(model, picture);
  std::string site;
  ASSERT_TRUE(writeHtml(model, dir + "/readers.pdf", &site));
  const std::string expect = dir + "/expect.json";
  std::ofstream(expect) << kExpect;

  std::string out;
  int status = runProgram({"/usr/bin/python3", QUENDRA_SOURCE_DIR "/tests/writers/html_readers.py",
                           site, expect, dir},
                          &out, 300);
  removeScratchFolder(dir);
  if (status == 77) {
    GTEST_SKIP() << out;
  }
  EXPECT_EQ(status, 0) << out;
}

} // namespace
