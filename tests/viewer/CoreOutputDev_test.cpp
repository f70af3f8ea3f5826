// The viewer core's raster device: the whole pixmap reported when a page closes, or the changed
// region at every flush, and a reset to an empty page.
#include <gtest/gtest.h>

#include <vector>

#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "splash/SplashPixmap.h"
#include "viewer/CoreOutputDev.h"
#include "viewer/support/ViewerFixtures.h"

namespace {

// The far corner depends on the mode: for the 200 x 100 page below, the single report at the end
// gives x1 = 200 and y1 = 100, one past the last pixel, while incremental reports stay within 199
// and 99.
struct Region {
  int x0, y0, x1, y1;
};

// The data pointer is the vector each test passes as the device's last argument; it is declared
// before the device so that it outlives it.
void record(void *data, int x0, int y0, int x1, int y1) {
  static_cast<std::vector<Region> *>(data)->push_back({x0, y0, x1, y1});
}

const unsigned char kWhite[4] = {0xff, 0xff, 0xff, 0};

// The tests render at 72 dpi, one pixel per page unit, so the expected corners follow directly
// from this size.
std::unique_ptr<OpenedDocument> shapesDocument() {
  FixturePage page;
  page.width = 200;
  page.height = 100;
  page.content = shapesContent(200, 100, 0);
  return openFromBytes(buildFixturePdf({page}));
}

TEST(CoreOutputDevTest, WithoutIncrementalUpdatesTheWholePageIsReportedAtTheEnd) {
  std::unique_ptr<OpenedDocument> opened = shapesDocument();
  ASSERT_TRUE(opened->doc->ok());
  std::vector<Region> regions;
  CoreOutputDev device(kPixelRgb8, 1, false, kWhite, false, record, &regions);
  device.beginDocument(opened->doc->xref());
  opened->doc->renderPage(&device, 1, 72, 72, 0, false, true, false);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].x0, 0);
  EXPECT_EQ(regions[0].y0, 0);
  EXPECT_EQ(regions[0].x1, 200);
  EXPECT_EQ(regions[0].y1, 100);
}

TEST(CoreOutputDevTest, IncrementalUpdatesReportWhatWasPainted) {
  std::unique_ptr<OpenedDocument> opened = shapesDocument();
  ASSERT_TRUE(opened->doc->ok());
  std::vector<Region> regions;
  CoreOutputDev device(kPixelRgb8, 1, false, kWhite, true, record, &regions);
  device.beginDocument(opened->doc->xref());
  opened->doc->renderPage(&device, 1, 72, 72, 0, false, true, false);
  ASSERT_FALSE(regions.empty());
  // The shapes reach every side of the page.
  Region all = regions[0];
  // Painting may arrive as several regions, so each is checked against the page's bounds and only
  // their union has to reach all four sides.
  for (const Region &r : regions) {
    EXPECT_LE(r.x0, r.x1);
    EXPECT_LE(r.y0, r.y1);
    EXPECT_GE(r.x0, 0);
    EXPECT_GE(r.y0, 0);
    EXPECT_LT(r.x1, 200);
    EXPECT_LT(r.y1, 100);
    all = {std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
           std::max(all.y1, r.y1)};
  }
  EXPECT_EQ(all.x0, 0);
  EXPECT_EQ(all.y0, 0);
  EXPECT_EQ(all.x1, 199);
  EXPECT_EQ(all.y1, 99);

  // A page without paint reports nothing; a reset leaves an empty 1 x 1 page.
  FixturePage blank;
  std::unique_ptr<OpenedDocument> empty = openFromBytes(buildFixturePdf({blank}));
  // The device still reports into the same vector, so the shapes page's regions must go before the
  // blank page is checked.
  regions.clear();
  device.beginDocument(empty->doc->xref());
  empty->doc->renderPage(&device, 1, 72, 72, 0, false, true, false);
  EXPECT_TRUE(regions.empty());
  device.reset();
  EXPECT_EQ(device.pixmapWidth(), 1);
  EXPECT_EQ(device.pixmapHeight(), 1);
  EXPECT_TRUE(regions.empty());
}

} // namespace
