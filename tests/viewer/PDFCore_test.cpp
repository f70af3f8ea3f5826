// The viewer core's layout, tiles, paging, history, zoom to an area, targets, selection
// dragging and coordinate conversions on small fixture documents.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "fonts/support/MapTestSupport.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/PtrList.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

std::vector<FixturePage> shapePages(int n, double w = 612, double h = 792) {
  std::vector<FixturePage> pages;
  for (int i = 0; i < n; ++i) {
    FixturePage p;
    p.width = w;
    p.height = h;
    p.content = shapesContent(w, h, i);
    pages.push_back(p);
  }
  return pages;
}

class PDFCoreTest : public testing::Test {
protected:
  std::string write(const std::string &name, const std::vector<FixturePage> &pages,
                    const std::string &catalogExtra = "") {
    return dir.write(name, buildFixturePdf(pages, catalogExtra));
  }

  TempDir dir;
};

TEST_F(PDFCoreTest, WithoutDocumentOnlyZoomAndRotationAreStored) {
  RecordingCore core(700, 700);
  EXPECT_EQ(core.zoom, PDFCore::kDefaultZoom);
  core.relayout(3, 10, 10, 250, 90, true, true);
  EXPECT_EQ(core.zoom, 250);
  EXPECT_EQ(core.rotate, 90);
  EXPECT_EQ(core.paintCalls, 0);
  EXPECT_EQ(core.scrollbarCalls, 0);
  EXPECT_EQ(core.historyBackCount, 0);

  // Every other operation does nothing or answers false.
  ByteString name("dest");
  EXPECT_FALSE(core.pageForward(1, true));
  EXPECT_FALSE(core.pageBack(1, true, false));
  EXPECT_FALSE(core.historyBack());
  EXPECT_FALSE(core.historyForward());
  EXPECT_FALSE(core.searchBytes("word", true, false, false, false));
  EXPECT_FALSE(core.showNamedTarget(&name));
  EXPECT_EQ(core.textInArea(1, 0, 0, 100, 100), nullptr);
  EXPECT_EQ(core.linkActionAt(1, 10, 10), nullptr);
  core.zoomToArea(1, 0, 0, 100, 100);
  core.scrollDownBy(3);
  core.screenDown();
  core.screenUp();
  core.setContinuous(true);
  core.setSelectionBox(1, 0, 0, 10, 10);
  core.dragSelection(1, 20, 20);
  EXPECT_EQ(core.selectLrx, 0);
  int page = -1, px = -1, py = -1;
  double x = -1, y = -1;
  EXPECT_FALSE(core.windowToPagePixel(5, 5, &page, &px, &py));
  EXPECT_FALSE(core.windowToUser(5, 5, &page, &x, &y));
  EXPECT_FALSE(core.selectionInUserSpace(&page, &x, &y, &x, &y));
  core.userToPagePixel(1, 5, 5, &px, &py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  core.closeDocument();
  EXPECT_EQ(core.paintCalls, 0);
  EXPECT_EQ(core.busyDepth, 0);
}

TEST_F(PDFCoreTest, FitZoomWithoutAreaGivesOneDpi) {
  const std::string path = write("one.pdf", shapePages(1));
  FixturePage empty;
  empty.cropBox = "[10 10 10 10]";
  const std::string emptyPath = write("empty.pdf", {empty});
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous" : "single page");
    RecordingCore core(0, 0);
    core.setContinuous(continuous);
    ASSERT_EQ(core.openPath(path), 0);
    core.showPage(1, PDFCore::kZoomFitPage, 0, true, false);
    EXPECT_EQ(core.dpi, 1);
    EXPECT_EQ(core.faults, 0);

    // A crop box without area is passed over for the media box, as the page is drawn: the
    // fit is that of the 612-point wide media box.
    RecordingCore emptyCore(700, 700);
    emptyCore.setContinuous(continuous);
    ASSERT_EQ(emptyCore.openPath(emptyPath), 0);
    emptyCore.showPage(1, PDFCore::kZoomFitWidth, 0, true, false);
    EXPECT_NEAR(emptyCore.dpi, 700 * 72.0 / 612, 1e-9);
    ASSERT_EQ(emptyCore.tiles().size(), 1u);
    EXPECT_EQ(emptyCore.tiles()[0]->xMax, 700);
    EXPECT_EQ(emptyCore.faults, 0);
  }
}

TEST_F(PDFCoreTest, LetterPageAtZoom100IsOneCentredTile) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages(1))), 0);
  EXPECT_EQ(core.topPage, -99);
  core.showPage(1, 100, 0, true, true);
  EXPECT_EQ(core.dpi, 72);
  ASSERT_EQ(core.tiles().size(), 1u);
  const PDFCoreTile *tile = core.tiles()[0];
  EXPECT_EQ(tile->xMin, 0);
  EXPECT_EQ(tile->yMin, 0);
  EXPECT_EQ(tile->xMax, 612);
  EXPECT_EQ(tile->yMax, 792);
  EXPECT_EQ(tile->xDest, 44);
  EXPECT_EQ(tile->yDest, 0);
  EXPECT_EQ(tile->edges, kTileLeftEdge | kTileRightEdge | kTileTopEdge | kTileBottomEdge);
  EXPECT_EQ(core.busyDepth, 0);
  EXPECT_GT(core.scrollbarCalls, 0);
  EXPECT_EQ(core.faults, 0);
}

TEST_F(PDFCoreTest, ContinuousLayoutStacksPagesWithSpacing) {
  RecordingCore core(700, 700);
  core.setContinuous(true);
  ASSERT_EQ(core.openPath(write("three.pdf", shapePages(3))), 0);
  core.showPage(1, 100, 0, true, false);
  ASSERT_EQ(core.pageTops.size(), 3u);
  EXPECT_EQ(core.pageTops[0], 0);
  EXPECT_EQ(core.pageTops[1], 795);
  EXPECT_EQ(core.pageTops[2], 1590);
  EXPECT_EQ(core.totalDocHeight, 2382);
  EXPECT_EQ(core.maxPageWidth, 612);
  // The window and half a window below it reach page 2 only.
  EXPECT_EQ(core.cachedPages(), std::vector<int>({1, 2}));
  // Rotated by 90 degrees the pages lie on their side.
  core.showPage(1, 100, 90, true, false);
  EXPECT_EQ(core.pageTops[1], 615);
  EXPECT_EQ(core.maxPageWidth, 792);
}

TEST_F(PDFCoreTest, SmallScrollRendersNoTile) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages(1))), 0);
  core.showPage(1, 400, 0, true, false);
  core.scrollToPoint(1150, 1150);
  std::vector<std::pair<int, int>> corners;
  for (const PDFCoreTile *tile : core.tiles()) {
    corners.emplace_back(tile->xMin, tile->yMin);
  }
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners,
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1500}, {1500, 0}, {1500, 1500}}));
  const int made = core.tilesMade;
  core.scrollDownBy(1);
  core.scrollRightBy(1);
  core.scrollUpBy(2);
  EXPECT_EQ(core.tilesMade, made);
  EXPECT_EQ(core.scrollX, 1166);
  EXPECT_EQ(core.scrollY, 1134);
}

TEST_F(PDFCoreTest, FailedOpenKeepsTheDocument) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("three.pdf", shapePages(3))), 0);
  core.showPage(2, 100, 0, true, false);
  PdfDocument *shown = core.document;
  EXPECT_EQ(core.openPath(dir.path + "/missing.pdf"), 1);
  EXPECT_EQ(core.document, shown);
  EXPECT_EQ(core.topPage, 2);
  EXPECT_EQ(core.cachedPages(), std::vector<int>({2}));

  const std::string corpus = generatedCorpusDir();
  if (corpus.empty()) {
    GTEST_SKIP() << "no generated corpus";
  }
  EXPECT_EQ(core.openPath(corpus + "h05_rc4_40.pdf"), 4);
  EXPECT_EQ(core.document, shown);
  EXPECT_EQ(core.cachedPages(), std::vector<int>({2}));
  EXPECT_EQ(core.openPath(corpus + "h05_rc4_40.pdf", nullptr, "userpw"), 0);
  EXPECT_NE(core.document, shown);
}

TEST_F(PDFCoreTest, PagingStopsAtTheEnds) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("three.pdf", shapePages(3))), 0);
  core.showPage(3, 100, 0, true, true);
  const int paints = core.paintCalls, backs = core.historyBackCount;
  EXPECT_FALSE(core.pageForward(1, true));
  EXPECT_EQ(core.topPage, 3);
  EXPECT_EQ(core.paintCalls, paints);
  EXPECT_EQ(core.historyBackCount, backs);

  EXPECT_TRUE(core.pageBack(10, true, false));
  EXPECT_EQ(core.topPage, 1);
  EXPECT_FALSE(core.pageBack(1, true, false));
  EXPECT_TRUE(core.pageForward(1, true));
  EXPECT_EQ(core.topPage, 2);
  EXPECT_TRUE(core.pageForward(100, true));
  EXPECT_EQ(core.topPage, 3);

  // Screens: down through a page taller than the window, then on to the next page.
  core.showPage(1, 100, 0, true, false);
  core.screenDown();
  EXPECT_EQ(core.topPage, 1);
  EXPECT_EQ(core.scrollY, 92);
  core.screenDown();
  EXPECT_EQ(core.topPage, 2);
  EXPECT_EQ(core.scrollY, 0);
  // Up from the top goes to the bottom of the page before.
  core.screenUp();
  EXPECT_EQ(core.topPage, 1);
  EXPECT_EQ(core.scrollY, 92);
}

TEST_F(PDFCoreTest, HistoryRingHoldsFiftyViews) {
  // Small pages at a small zoom: the test is about the ring.
  RecordingCore core(100, 100);
  ASSERT_EQ(core.openPath(write("three.pdf", shapePages(3, 100, 100))), 0);
  core.showPage(1, 50, 0, true, true);
  EXPECT_FALSE(core.historyBack());
  std::vector<int> recorded = {1};
  for (int i = 1; i < 51; ++i) {
    const int page = i % 3 + 1;
    core.showPage(page, 50, 0, true, true);
    recorded.push_back(page);
  }
  EXPECT_EQ(core.historyBackCount, 50);
  for (int k = 1; k <= 49; ++k) {
    ASSERT_TRUE(core.historyBack()) << k;
    EXPECT_EQ(core.topPage, recorded[50 - k]) << k;
  }
  EXPECT_FALSE(core.historyBack());
  EXPECT_EQ(core.historyForwardCount, 49);
  EXPECT_TRUE(core.historyForward());
  EXPECT_EQ(core.topPage, recorded[2]);
  // A new recorded view ends the way forward.
  EXPECT_TRUE(core.pageBack(1, true, false));
  EXPECT_EQ(core.historyForwardCount, 0);
  EXPECT_FALSE(core.historyForward());
}

TEST_F(PDFCoreTest, HistoryReopensTheFileOfAnEntry) {
  const std::string a = write("a.pdf", shapePages(3));
  const std::string b = write("b.pdf", shapePages(1));
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(a), 0);
  core.showPage(2, 100, 0, true, true);
  ASSERT_EQ(core.openPath(b), 0);
  core.showPage(1, 100, 0, true, true);
  ASSERT_TRUE(core.historyBack());
  EXPECT_STREQ(core.document->fileName()->chars(), a.c_str());
  EXPECT_EQ(core.topPage, 2);
  // The file of the forward entry is gone: false, with the counters moved.
  std::remove(b.c_str());
  EXPECT_FALSE(core.historyForward());
  EXPECT_EQ(core.historyForwardCount, 0);
  EXPECT_EQ(core.historyBackCount, 2);
  EXPECT_STREQ(core.document->fileName()->chars(), a.c_str());
}

TEST_F(PDFCoreTest, ZoomToAreaFillsTheWindow) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages(1))), 0);
  core.showPage(1, 100, 0, true, false);
  core.zoomToArea(1, 100, 100, 300, 200);
  EXPECT_DOUBLE_EQ(core.zoom, 350);
  EXPECT_EQ(core.scrollX, 350);
  EXPECT_EQ(core.scrollY, 1897);

  // Boxes without area, and a window without one, change nothing.
  const int paints = core.paintCalls;
  core.zoomToArea(1, 100, 100, 100, 200);
  core.zoomToArea(1, 100, 100, 300, 100.1);
  core.resizeWindow(0, 0);
  core.zoomToArea(1, 100, 100, 300, 200);
  EXPECT_DOUBLE_EQ(core.zoom, 350);
  EXPECT_EQ(core.scrollX, 350);
  EXPECT_EQ(core.scrollY, 1897);
  EXPECT_EQ(core.paintCalls, paints);

  // Zooming into an ever smaller box stops at the highest resolution.
  core.resizeWindow(700, 700);
  for (int i = 0; i < 8; ++i) {
    core.zoomToArea(1, 300, 400, 310, 410);
  }
  EXPECT_EQ(core.zoom, PDFCore::kMaxZoom);
  EXPECT_EQ(core.dpi, PDFCore::kMaxDpi);
  EXPECT_EQ(core.faults, 0);
}

TEST_F(PDFCoreTest, HugePagesAreLaidOutWithinInts) {
  // A page two billion points wide and pages whose continuous layout passes 2^31 pixels.
  FixturePage wide;
  wide.width = 2000000000;
  wide.height = 100;
  std::vector<FixturePage> tall(3);
  for (FixturePage &p : tall) {
    p.width = 100;
    p.height = 1500000000;
  }
  for (bool continuous : {false, true}) {
    for (const std::string &name : {std::string("wide.pdf"), std::string("tall.pdf")}) {
      SCOPED_TRACE(name + (continuous ? " continuous" : " single page"));
      RecordingCore core(700, 700);
      core.setContinuous(continuous);
      ASSERT_EQ(
          core.openPath(write(name, name == "wide.pdf" ? std::vector<FixturePage>{wide} : tall)),
          0);
      core.showPage(1, PDFCore::kMaxZoom, 0, true, false);
      ASSERT_FALSE(core.cachedPages().empty());
      EXPECT_LE(core.totalDocHeight, INT_MAX);
      EXPECT_LE(core.maxPageWidth, INT_MAX);
      EXPECT_GT(core.dpi, 0);
      core.scrollToPoint(INT_MAX, INT_MAX);
      core.scrollRightBy(INT_MAX);
      core.screenDown();
      int page, px, py;
      EXPECT_TRUE(core.windowToPagePixel(350, 350, &page, &px, &py));
      EXPECT_LE(core.tilePixels(), 4LL * 1500 * 1500);
      EXPECT_EQ(core.faults, 0);
    }
  }
}

TEST_F(PDFCoreTest, NamedTargetsPlaceTheirPoint) {
  const std::string dests =
      "/Dests << /xyz [12 0 R /XYZ 100 500 null] /fith [14 0 R /FitH 400] "
      "/fitv [10 0 R /FitV 150] /fitr [12 0 R /FitR 50 100 300 600] /fit [14 0 R /Fit] "
      "/number [2 /Fit] /untouched [12 0 R /XYZ null null null] >>";
  const std::string path = write("dests.pdf", shapePages(3), dests);
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(path), 0);
  core.showPage(1, 200, 0, true, true);
  struct Case {
    const char *name;
    int page, x, y;
  };
  // At 144 dpi a user point (x, y) is page pixel (2x, 2 (792 - y)).
  const Case cases[] = {{"xyz", 2, 200, 584},  {"fith", 3, 0, 784}, {"fitv", 1, 300, 0},
                        {"fitr", 2, 100, 384}, {"fit", 3, 0, 0},    {"number", 3, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ByteString name(c.name);
    ASSERT_TRUE(core.showNamedTarget(&name));
    EXPECT_EQ(core.topPage, c.page);
    EXPECT_EQ(core.scrollX, c.x);
    EXPECT_EQ(core.scrollY, c.y);
  }
  ByteString missing("nowhere");
  EXPECT_FALSE(core.showNamedTarget(&missing));

  // Continuous mode: the page's top joins the point; an unset top is the page's top.
  core.setContinuous(true);
  ByteString xyz("xyz"), untouched("untouched");
  ASSERT_TRUE(core.showNamedTarget(&xyz));
  EXPECT_EQ(core.scrollY, 1587 + 584);
  EXPECT_EQ(core.topPage, 2);
  core.showPage(1, 200, 0, true, false);
  ASSERT_TRUE(core.showNamedTarget(&untouched));
  EXPECT_EQ(core.scrollY, 1587);
  EXPECT_EQ(core.topPage, 2);
}

TEST_F(PDFCoreTest, DraggedEdgesFlipPastEachOther) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages(1))), 0);
  core.showPage(1, 100, 0, true, false);
  core.setSelectionBox(1, 100, 100, 200, 200);
  // The left edge is dragged first; past the right edge it becomes the right edge.
  core.dragSelection(1, 250, 150);
  EXPECT_EQ(core.selectUlx, 200);
  EXPECT_EQ(core.selectLrx, 250);
  EXPECT_EQ(core.selectUly, 150);
  EXPECT_EQ(core.selectLry, 200);
  EXPECT_EQ(core.dragMovesLeft, 0);
  EXPECT_EQ(core.dragMovesTop, 1);
  // Dragging the right edge left past the left edge swaps them again.
  core.dragSelection(1, 120, 260);
  EXPECT_EQ(core.selectUlx, 120);
  EXPECT_EQ(core.selectLrx, 200);
  EXPECT_EQ(core.selectUly, 200);
  EXPECT_EQ(core.selectLry, 260);
  EXPECT_EQ(core.dragMovesLeft, 1);
  EXPECT_EQ(core.dragMovesTop, 0);
  // Another page is ignored.
  core.dragSelection(2, 10, 10);
  EXPECT_EQ(core.selectUlx, 120);

  int page;
  double x0, y0, x1, y1;
  ASSERT_TRUE(core.selectionInUserSpace(&page, &x0, &y0, &x1, &y1));
  EXPECT_EQ(page, 1);
  EXPECT_DOUBLE_EQ(x0, 120);
  EXPECT_DOUBLE_EQ(y0, 792 - 200);
  EXPECT_DOUBLE_EQ(x1, 200);
  EXPECT_DOUBLE_EQ(y1, 792 - 260);
}

TEST_F(PDFCoreTest, SelectionScrollsItsMovingEdgeIntoView) {
  RecordingCore core(700, 700);
  ASSERT_EQ(core.openPath(write("one.pdf", shapePages(1))), 0);
  core.showPage(1, 400, 0, true, false);
  // A new box below and right of the window: its right edge and bottom come into view.
  core.setSelectionBox(1, 900, 1000, 1000, 1100);
  EXPECT_EQ(core.scrollX, 300);
  EXPECT_EQ(core.scrollY, 400);
  // Moving only the top edge above the window scrolls to it.
  core.setSelectionBox(1, 900, 100, 1000, 1100);
  EXPECT_EQ(core.scrollX, 300);
  EXPECT_EQ(core.scrollY, 100);
  // A selection on a page that is not cached is ignored.
  core.setSelectionBox(2, 1, 1, 5, 5);
  EXPECT_EQ(core.selectPage, 1);
}

TEST_F(PDFCoreTest, WindowPointsHitTilesByTheEdgeRules) {
  RecordingCore core(700, 700);
  core.setContinuous(true);
  ASSERT_EQ(core.openPath(write("three.pdf", shapePages(3))), 0);
  core.showPage(1, 100, 0, true, false);
  core.scrollToPoint(0, 500);
  // Page 1 ends at window y 291, page 2 starts at 295; both start at window x 44.
  int page, px, py;
  EXPECT_TRUE(core.windowToPagePixel(100, 291, &page, &px, &py));
  EXPECT_EQ(page, 1);
  EXPECT_EQ(px, 56);
  EXPECT_EQ(py, 791);
  EXPECT_FALSE(core.windowToPagePixel(100, 293, &page, &px, &py));
  EXPECT_EQ(page, 0);
  EXPECT_FALSE(core.windowToPagePixel(10, 293, &page, &px, &py));
  EXPECT_TRUE(core.windowToPagePixel(100, 295, &page, &px, &py));
  EXPECT_EQ(page, 2);
  EXPECT_EQ(py, 0);
  // Left of a page belongs to it through its left edge.
  EXPECT_TRUE(core.windowToPagePixel(10, 100, &page, &px, &py));
  EXPECT_EQ(page, 1);
  EXPECT_EQ(px, -34);
  int wx, wy;
  core.pagePixelToWindow(2, 10, 20, &wx, &wy);
  EXPECT_EQ(wx, 54);
  EXPECT_EQ(wy, 315);

  // Single-page mode: the window below a short page belongs to it.
  RecordingCore single(700, 900);
  ASSERT_EQ(single.openPath(write("one.pdf", shapePages(1))), 0);
  single.showPage(1, 100, 0, true, false);
  EXPECT_TRUE(single.windowToPagePixel(5, 899, &page, &px, &py));
  EXPECT_EQ(page, 1);
  EXPECT_EQ(py, 845);
}

TEST_F(PDFCoreTest, ConversionsRoundTrip) {
  // A cropped, rotated page: page pixels are those of the crop box as rendered.
  std::vector<FixturePage> pages = shapePages(2, 500, 700);
  for (FixturePage &p : pages) {
    p.cropBox = "[40 60 460 650]";
    p.rotate = 90;
  }
  const std::string path = write("cropped.pdf", pages);
  for (double zoom : {37.0, 100.0, 150.0}) {
    for (int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE("zoom " + std::to_string(zoom) + " rotation " + std::to_string(rotation));
      RecordingCore core(700, 700);
      ASSERT_EQ(core.openPath(path), 0);
      std::vector<std::pair<double, double>> points;
      for (double ux = 60; ux < 460; ux += 97) {
        for (double uy = 80; uy < 650; uy += 131) {
          points.emplace_back(ux, uy);
        }
      }
      // Page 2 before it is cached, through the page's matrix.
      std::vector<std::pair<int, int>> uncached;
      core.showPage(1, zoom, rotation, true, false);
      const double step = 72 / core.dpi;
      for (const auto &point : points) {
        int px, py;
        core.userToPagePixel(2, point.first, point.second, &px, &py);
        uncached.emplace_back(px, py);
      }
      core.showPage(2, zoom, rotation, true, false);
      for (size_t k = 0; k < points.size(); ++k) {
        const double ux = points[k].first, uy = points[k].second;
        int px, py;
        core.userToPagePixel(2, ux, uy, &px, &py);
        EXPECT_EQ(std::make_pair(px, py), uncached[k]);
        double x, y;
        core.pagePixelToUser(2, px, py, &x, &y);
        EXPECT_LE(std::fabs(x - ux), step);
        EXPECT_LE(std::fabs(y - uy), step);
        // Through the window when the point is shown.
        int wx, wy, page;
        core.userToWindow(2, ux, uy, &wx, &wy);
        if (wx >= 0 && wy >= 0 && wx < 700 && wy < 700) {
          ASSERT_TRUE(core.windowToUser(wx, wy, &page, &x, &y));
          EXPECT_EQ(page, 2);
          EXPECT_LE(std::fabs(x - ux), step);
          EXPECT_LE(std::fabs(y - uy), step);
        }
      }
    }
  }
}

} // namespace
