// What the window shows: after each view change the recorded window must equal the raster
// device's own render of the visible pages, placed where the layout puts them, with background
// around them; the selection XORs its box and clearing it restores the pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonts/support/MapTestSupport.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

struct Placement {
  int page;
  long long x, y; // window position of the page's top-left corner
};

class PDFCorePixelsTest : public testing::Test {
protected:
  std::string write(const std::string &name, const std::vector<FixturePage> &pages) {
    return dir.write(name, buildFixturePdf(pages));
  }

  // The window the core should show: the renders of the pages at the core's resolution and
  // rotation at their places, background elsewhere.
  static RgbImage expectedWindow(RecordingCore &core, const std::vector<Placement> &placements,
                                 bool reverseVideo = false) {
    RgbImage window = backgroundWindow(core.window.width, core.window.height);
    for (const Placement &p : placements) {
      placePage(&window,
                renderPageImage(core.document, p.page, core.dpi, core.rotate, reverseVideo), p.x,
                p.y);
    }
    return window;
  }

  static void expectWindow(RecordingCore &core, const RgbImage &expected,
                           bool (*ignore)(int, int, void *) = nullptr, void *data = nullptr) {
    std::string where;
    EXPECT_EQ(differingPixels(core.window, expected, 0, ignore, data, &where), 0) << where;
    EXPECT_EQ(core.faults, 0);
  }

  TempDir dir;
};

std::vector<FixturePage> shapePages(const std::vector<std::pair<double, double>> &sizes) {
  std::vector<FixturePage> pages;
  int seed = 0;
  for (const auto &size : sizes) {
    FixturePage p;
    p.width = size.first;
    p.height = size.second;
    p.content = shapesContent(size.first, size.second, seed++);
    pages.push_back(p);
  }
  return pages;
}

TEST_F(PDFCorePixelsTest, SinglePageAndScrolling) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 100, 0, true, false);
  expectWindow(core, expectedWindow(core, {{1, 44, 0}}));
  core.scrollDownBy(3);
  ASSERT_EQ(core.scrollY, 48);
  expectWindow(core, expectedWindow(core, {{1, 44, -48}}));
}

// A viewer shows the whole page: its text and its images, as the page-image export draws
// them. The window holds the device's render with those switched on, and page 1 at 50 dpi
// agrees with it (the measure the corpus crawl takes of every file).
TEST_F(PDFCorePixelsTest, TextAndImagesShowAsThePageImageExportDrawsThem) {
  const std::string ttf = readFile(std::string(QUENDRA_TEST_DATA) + "/fonts/dejavu-subset.ttf");
  ASSERT_FALSE(ttf.empty());
  const std::string content = shapesContent(612, 792, 3) +
                              "BT /F1 40 Tf 60 600 Td (Queen Zadar, 90.) Tj ET\n"
                              "q 200 0 0 100 300 400 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID\n"
                              "\x10\x20\xf0\xf0\x20\x10\x20\xf0\x20\x80\x80\x80\nEI Q\n";
  PdfObjects objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
               "/F1 5 0 R >> >> /Contents 4 0 R >>";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  objects[5] = "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
               "/LastChar 122 /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>";
  objects[6] = "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox "
               "[-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 "
               "/StemV 80 /FontFile2 7 0 R >>";
  objects[7] = "<< /Length " + std::to_string(ttf.size()) + " /Length1 " +
               std::to_string(ttf.size()) + " >>\nstream\n" + ttf + "\nendstream";
  const std::string path = dir.write("text.pdf", buildClassicPdf(objects));
  {
    RecordingCore core(700, 700);
    ASSERT_EQ(core.openPath(path), 0);
    core.showPage(1, 100, 0, true, false);
    expectWindow(core, expectedWindow(core, {{1, 44, 0}}));
  }
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(path), 0);
  core.showPage(1, kZoomFor50Dpi, 0, true, false);
  long long pixels = 0;
  const double psnr = tilesPsnr(core, 1, renderPageImage(core.document, 1, core.dpi, 0), &pixels);
  EXPECT_EQ(pixels, 425LL * 550);
  EXPECT_GE(psnr, 40);
}

TEST_F(PDFCorePixelsTest, RotatedPage) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 100, 90, true, false);
  // 792 x 612 pixels: wider than the window, and centred vertically.
  expectWindow(core, expectedWindow(core, {{1, 0, 44}}));
  core.scrollRightBy(2);
  expectWindow(core, expectedWindow(core, {{1, -32, 44}}));
}

TEST_F(PDFCorePixelsTest, ContinuousPagesWithSpacingAndCentring) {
  RecordingCore core(700, 700);
  core.setContinuous(true);
  ASSERT_EQ(core.openPath(write("two.pdf", shapePages({{612, 792}, {400, 500}, {612, 792}}))), 0);
  core.showPage(1, 100, 0, true, false);
  expectWindow(core, expectedWindow(core, {{1, 44, 0}}));
  // Across the spacing: page 1 ends at window y 391, page 2 (narrower) starts at 395.
  core.scrollToPoint(0, 400);
  expectWindow(core, expectedWindow(core, {{1, 44, -400}, {2, 150, 395}}));
  core.scrollDownBy(40);
  expectWindow(core, expectedWindow(core, {{1, 44, -1040}, {2, 150, -245}, {3, 44, 258}}));
}

// Pixels next to the seams between tiles at window x 350 and y 350.
bool nearSeam(int x, int y, void *) {
  return std::abs(x - 350) <= 1 || std::abs(y - 350) <= 1;
}

TEST_F(PDFCorePixelsTest, WhereFourTilesMeet) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 400, 0, true, false);
  core.scrollToPoint(1150, 1150);
  ASSERT_EQ(core.tiles().size(), 4u);
  expectWindow(core, expectedWindow(core, {{1, -1150, -1150}}), nearSeam);
}

TEST_F(PDFCorePixelsTest, SelectionXorsItsBoxAndClearingRestoresIt) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 100, 0, true, false);
  const RgbImage plain = core.window;
  auto xorred = [&](int ulx, int uly, int lrx, int lry) {
    RgbImage image = plain;
    for (int y = uly; y <= lry; ++y) {
      for (int x = ulx; x <= lrx; ++x) {
        unsigned char *p = image.at(44 + x, y);
        for (int k = 0; k < 3; ++k) {
          p[k] ^= 0xff;
        }
      }
    }
    return image;
  };
  core.setSelectionBox(1, 100, 150, 300, 400);
  expectWindow(core, xorred(100, 150, 300, 400));
  // Dragging repaints the strips the edges crossed.
  core.dragSelection(1, 50, 120);
  expectWindow(core, xorred(50, 120, 300, 400));
  // A scroll keeps the selection drawn on the tiles.
  core.scrollDownBy(1);
  core.scrollUpBy(1);
  expectWindow(core, xorred(50, 120, 300, 400));
  core.setSelectionBox(0, 0, 0, 0, 0);
  expectWindow(core, plain);
}

TEST_F(PDFCorePixelsTest, InvertedColours) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 100, 0, true, false);
  const RgbImage plain = core.window;
  core.setInvertedColors(true);
  expectWindow(core, expectedWindow(core, {{1, 44, 0}}, true));
  core.setInvertedColors(false);
  expectWindow(core, plain);
}

TEST_F(PDFCorePixelsTest, ClosingPaintsBackground) {
  RecordingCore core(300, 200);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages({{612, 792}}))), 0);
  core.showPage(1, 50, 0, true, false);
  core.closeDocument();
  expectWindow(core, backgroundWindow(300, 200));
  EXPECT_TRUE(core.cachedPages().empty());
}

} // namespace
