// Stencil masks and images: geometry, box-filter averaging, row reading, clipping and the
// capture of image regions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::Canvas;
using splashtest::polyline;

namespace {

// Rows of an image held in memory; `rowsAvailable` rows are delivered, then the data ends.
struct RowSource {
  int rowBytes = 0;
  std::vector<std::vector<unsigned char>> rows;
  // The default stands for data that doesn't run out within a test.
  long long rowsAvailable = LLONG_MAX;
  // Counts each request, including those answered with false, while `delivered` counts only rows
  // handed over. Tests use the difference to see how often a reader asks after the end.
  long long calls = 0;
  long long delivered = 0;

  // The row callback handed to the raster, with the RowSource as its data pointer. It returns
  // false at the end of the data and then leaves the output buffer as it was.
  static bool read(void *data, unsigned char *out) {
    auto *s = static_cast<RowSource *>(data);
    s->calls++;
    if (s->delivered >= s->rowsAvailable || s->rows.empty()) {
      return false;
    }
    // Rows repeat from the first once all have been given, so only `rowsAvailable` ends the data.
    const auto &row =
        s->rows[static_cast<size_t>(s->delivered % static_cast<long long>(s->rows.size()))];
    // The buffer must hold a full row of the source, as the copy length comes from the stored row.
    std::memcpy(out, row.data(), row.size());
    s->delivered++;
    return true;
  }
};

// A w x h stencil whose sample (x, y) is 1 when inside(x, y).
template <class F> RowSource stencil(int w, int h, F inside) {
  RowSource s;
  s.rowBytes = w;
  for (int y = 0; y < h; ++y) {
    std::vector<unsigned char> row(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
      // Samples take one whole byte each, not one bit.
      row[x] = inside(x, y) ? 1 : 0;
    }
    s.rows.push_back(row);
  }
  return s;
}

// A configuration object for the capture lists; the previous one comes back afterwards.
struct CaptureConfig {
  // `saved` is declared before `config`, so the old pointer is recorded before the new object is
  // built.
  CaptureConfig() : saved(globalConfig), config(new GlobalConfig("/nonexistent/quendra.conf")) {
    globalConfig = config.get();
  }
  ~CaptureConfig() {
    // The global still points at this object while it is being destroyed, and gets the previous
    // value on the next line. Nothing may use it between the two.
    config.reset();
    globalConfig = saved;
  }
  // Gives the live list, not a copy, so it fills as drawing goes on and must not be used after
  // this object ends. Captured images land here as well as stencils.
  std::vector<ImageRegionRecord> &regions() { return config->maskedImageList; }
  GlobalConfig *saved;
  std::unique_ptr<GlobalConfig> config;
};

TEST(SplashRasterImageTest, StencilCaptureAndHalfCoveredColumn) {
  CaptureConfig cc;
  Canvas c(200, 200);
  // Only the left 101 columns of a 200 x 200 stencil are set: device column 60 averages source
  // columns 100 (set) and 101 (clear), so it is painted at half the fill opacity.
  RowSource src = stencil(200, 200, [](int x, int) { return x < 101; });
  const double mat[6] = {100, 0, 0, 100, 10, 20};
  // The matrix maps the unit square to the device: 200 source columns go to 100 device columns
  // starting at x = 10, so each device pixel averages a 2 x 2 block.
  ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 200, 200, mat, true), kSplashOk);
  // Each source row is requested once, and there is no further request after the last.
  EXPECT_EQ(src.calls, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      int want = 255;
      if (y >= 20 && y <= 119 && x >= 10 && x <= 109) {
        // Column 59 averages source columns 98 and 99, both set, and is fully black. Column 60 is
        // half covered, which leaves 127 of the white 255.
        want = x <= 59 ? 0 : x == 60 ? 127 : 255;
      }
      ASSERT_EQ(c.rgb(x, y)[0], want) << x << "," << y;
    }
  }
  ASSERT_EQ(cc.regions().size(), 1u);
  const ImageRegionRecord &r = cc.regions()[0];
  EXPECT_EQ(r.kind, 1);
  // The region's size is the largest coordinate minus the smallest, so it leaves out the last
  // painted row and column: 109 - 10 = 99, although 100 columns are painted.
  EXPECT_EQ(r.width, 99);
  EXPECT_EQ(r.height, 99);
  EXPECT_EQ(r.x0, 10);
  EXPECT_EQ(r.y0, 20);
  EXPECT_EQ(r.sequence, 0);
  ASSERT_EQ(r.pixels.size(), 9801u);
  for (size_t i = 0; i < r.pixels.size(); ++i) {
    const RegionPixel &p = r.pixels[i];
    // Pixels are stored row by row with offsets from the region's corner, so entry 99 is (0, 1).
    ASSERT_EQ(p.dx, static_cast<int>(i % 99));
    ASSERT_EQ(p.dy, static_cast<int>(i / 99));
    // The record holds the colours found on the page after painting, half-covered column included,
    // not the source samples.
    const auto px = c.rgb(10 + p.dx, 20 + p.dy);
    ASSERT_EQ(p.c0, px[0]);
    ASSERT_EQ(p.c1, px[1]);
    ASSERT_EQ(p.c2, px[2]);
    ASSERT_EQ(p.c3, 0);
  }
  // The counter gives the record its number and then moves on, so the next capture would be number
  // 1.
  EXPECT_EQ(cc.config->paintSequence, 1);
}

// An RGB image source of w x h pixels with the given per-pixel colour.
template <class F> RowSource rgbImage(int w, int h, int bytes, F color) {
  RowSource s;
  s.rowBytes = w * bytes;
  for (int y = 0; y < h; ++y) {
    std::vector<unsigned char> row;
    for (int x = 0; x < w; ++x) {
      const std::vector<unsigned char> px = color(x, y);
      row.insert(row.end(), px.begin(), px.end());
    }
    s.rows.push_back(row);
  }
  return s;
}

TEST(SplashRasterImageTest, BoxFilterAveragesAndAlpha) {
  {
    // 4 x 4 drawn at 2:1: every device pixel is (int)(sum / 4) of its 2 x 2 block.
    Canvas c(10, 10);
    // The remainder keeps each value within a byte, and the three factors make neighbours and
    // channels differ, so a wrong block or channel shows.
    auto value = [](int x, int y, int ch) { return (37 * x + 91 * y + 53 * ch * ch + 11) % 256; };
    RowSource src = rgbImage(4, 4, 3, [&](int x, int y) {
      return std::vector<unsigned char>{static_cast<unsigned char>(value(x, y, 0)),
                                        static_cast<unsigned char>(value(x, y, 1)),
                                        static_cast<unsigned char>(value(x, y, 2))};
    });
    const double mat[6] = {2, 0, 0, 2, 3, 5};
    ASSERT_EQ(c.raster->blitImage(&RowSource::read, &src, kPixelRgb8, 4, 4, mat, false), kSplashOk);
    EXPECT_EQ(src.calls, 4);
    for (int by = 0; by < 2; ++by) {
      for (int bx = 0; bx < 2; ++bx) {
        for (int ch = 0; ch < 3; ++ch) {
          const int sum = value(2 * bx, 2 * by, ch) + value(2 * bx + 1, 2 * by, ch) +
                          value(2 * bx, 2 * by + 1, ch) + value(2 * bx + 1, 2 * by + 1, ch);
          // The first block in channel 0 holds 11, 48, 102 and 139: the sum 300 gives 75 at device
          // pixel (3, 5).
          EXPECT_EQ(c.rgb(3 + bx, 5 + by)[ch], sum / 4) << bx << "," << by << " ch " << ch;
        }
      }
    }
    // The image covers columns 3 and 4, so column 5 must still be white.
    EXPECT_EQ(c.rgb(5, 5)[0], 255);
  }
  {
    // Enlarged 2 x 2 to 4 x 4: every source pixel fills a 2 x 2 block; each row read once.
    Canvas c(10, 10);
    RowSource src = rgbImage(2, 2, 3, [](int x, int y) {
      return std::vector<unsigned char>{static_cast<unsigned char>(10 + x + 2 * y), 0, 0};
    });
    const double mat[6] = {4, 0, 0, 4, 1, 1};
    ASSERT_EQ(c.raster->blitImage(&RowSource::read, &src, kPixelRgb8, 2, 2, mat, false), kSplashOk);
    // Four device rows come from two source rows, so a row must be kept and reused rather than
    // requested again.
    EXPECT_EQ(src.calls, 2);
    for (int y = 1; y < 5; ++y) {
      for (int x = 1; x < 5; ++x) {
        // Device pixel (3, 4) takes source pixel (1, 1), so its red is 10 + 1 + 2 = 13.
        EXPECT_EQ(c.rgb(x, y)[0], 10 + (x - 1) / 2 + 2 * ((y - 1) / 2)) << x << "," << y;
      }
    }
  }
  {
    // Alpha is divided by 256: full alpha 200 over white gives a = 254, (254 * 200 + 255) >> 8.
    Canvas c(4, 4);
    RowSource src = rgbImage(1, 1, 4, [](int, int) {
      return std::vector<unsigned char>{255, 200, 200, 200};
    });
    const double mat[6] = {1, 0, 0, 1, 1, 1};
    ASSERT_EQ(c.raster->blitImage(&RowSource::read, &src, kPixelArgb8, 1, 1, mat, false),
              kSplashOk);
    // 254 * 200 plus 255 of white is 51055, and shifting by 8 gives 199. Even full alpha therefore
    // doesn't reproduce the source colour exactly.
    EXPECT_EQ(c.rgb(1, 1), (std::array<int, 3>{199, 199, 199}));
    // Zero alpha paints nothing; BGRA on a BGR pixmap keeps its byte order.
    Canvas b(4, 4, kPixelBgr8);
    RowSource src2 = rgbImage(2, 1, 4, [](int x, int) {
      // Alpha is the last byte in BGRA, whereas the ARGB pixel above has it first.
      return std::vector<unsigned char>{10, 20, 30, static_cast<unsigned char>(x ? 0 : 255)};
    });
    const double m2[6] = {2, 0, 0, 1, 0, 0};
    ASSERT_EQ(b.raster->blitImage(&RowSource::read, &src2, kPixelBgra8, 2, 1, m2, false),
              kSplashOk);
    // The canvas gives the bytes in stored order, so blue comes first here: 2795 >> 8 = 10, then
    // 20 and 30.
    EXPECT_EQ(b.rgb(0, 0), (std::array<int, 3>{(254 * 10 + 255) >> 8, (254 * 20 + 255) >> 8,
                                               (254 * 30 + 255) >> 8}));
    EXPECT_EQ(b.rgb(1, 0), (std::array<int, 3>{255, 255, 255}));
  }
  {
    // Gray sources on gray and one-bit pixmaps; the one-bit pixmap dithers through its screen.
    Canvas g(12, 12, kPixelMono8);
    RowSource src = rgbImage(1, 1, 2, [](int, int) { return std::vector<unsigned char>{255, 77}; });
    const double mat[6] = {1, 0, 0, 1, 2, 2};
    ASSERT_EQ(g.raster->blitImage(&RowSource::read, &src, kPixelAlphaMono8, 1, 1, mat, false),
              kSplashOk);
    // Gray with alpha stores alpha first, so 255 is the alpha and 77 the gray. The result is 19813
    // >> 8 = 77.
    EXPECT_EQ(g.byte(2, 2, 0), (254 * 77 + 255) >> 8);
    Canvas m(10, 10, kPixelMono1, 0);
    RowSource gray = rgbImage(1, 1, 1, [](int, int) { return std::vector<unsigned char>{128}; });
    const double m10[6] = {10, 0, 0, 10, 0, 0};
    ASSERT_EQ(m.raster->blitImage(&RowSource::read, &gray, kPixelMono8, 1, 1, m10, false),
              kSplashOk);
    // A separately built screen predicts each pixel. Gray 128 has to dither as level 0.5, with the
    // screen indexed by device position and not by position in the image.
    SplashDitherScreen screen(10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        ASSERT_EQ(m.byte(x, y, 0), screen.test(x, y, 0.5)) << x << "," << y;
      }
    }
  }
}

TEST(SplashRasterImageTest, GeometryBoxesAndCaptureThreshold) {
  struct Case {
    const char *name;
    double mat[6];
    // The bounds are inclusive: a scale of 100 at offset 10 ends at 109. The quarter turn covers
    // rows 99 to 148, one less than its offset of 100 would suggest, and the table fixes that
    // result.
    int xMin, yMin, xMax, yMax;
  } cases[] = {
      {"scaled", {100, 0, 0, 100, 10, 20}, 10, 20, 109, 119},
      {"quarter turn", {0, 50, -50, 0, 100, 100}, 50, 99, 99, 148},
      {"mirrored in x", {-20, 0, 0, 10, 50, 5}, 30, 5, 49, 14},
      {"flipped in y", {20, 0, 0, -10, 5, 50}, 5, 40, 24, 49},
      {"4 x 4 box", {4, 0, 0, 4, 10, 10}, 10, 10, 13, 13},
      {"5 x 5 box", {5, 0, 0, 5, 10, 10}, 10, 10, 14, 14},
  };
  for (const Case &k : cases) {
    // A new object for each case starts with an empty list, so the count below belongs to this
    // drawing alone.
    CaptureConfig cc;
    Canvas c(200, 200);
    RowSource src = stencil(3, 3, [](int, int) { return true; });
    ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 3, 3, k.mat, true), kSplashOk);
    // Every painted pixel lies in the box, and the box's corners are painted.
    int x0 = 200, y0 = 200, x1 = -1, y1 = -1;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (c.rgb(x, y)[0] == 0) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      }
    }
    EXPECT_EQ(x0, k.xMin) << k.name;
    EXPECT_EQ(y0, k.yMin) << k.name;
    EXPECT_EQ(x1, k.xMax) << k.name;
    EXPECT_EQ(y1, k.yMax) << k.name;
    // Both differences must be greater than 3. The 4 x 4 box has 13 - 10 = 3 and isn't captured;
    // the 5 x 5 box has 4 and is, with a recorded size of 4 x 4.
    const bool captured = k.xMax - k.xMin > 3 && k.yMax - k.yMin > 3;
    ASSERT_EQ(cc.regions().size(), captured ? 1u : 0u) << k.name;
    if (captured) {
      const ImageRegionRecord &r = cc.regions()[0];
      EXPECT_EQ(r.x0, k.xMin) << k.name;
      EXPECT_EQ(r.y0, k.yMin) << k.name;
      EXPECT_EQ(r.width, k.xMax - k.xMin) << k.name;
      EXPECT_EQ(r.height, k.yMax - k.yMin) << k.name;
      EXPECT_EQ(r.pixels.size(), static_cast<size_t>(r.width) * r.height) << k.name;
    }
  }
}

// The device pixels a sheared image covers, from the mapping arithmetic: per destination row y
// the shift k1 = floor(xShear * ySign * y + 0.5), and per column a row offset that starts at
// ySign * y + yShear * k1 (+ 0.999 for a negative slope) and grows column by column, truncated.
TEST(SplashRasterImageTest, ShearedImageCoversTheMappedPixels) {
  struct Case {
    double mat[6];
  } cases[] = {
      {{40, 10, 15, 30, 20, 20}}, {{40, -8, -12, 30, 30, 60}}, {{-30, 6, 10, -25, 70, 70}}};
  for (const Case &k : cases) {
    Canvas c(120, 120);
    RowSource src = stencil(8, 8, [](int, int) { return true; });
    ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 8, 8, k.mat, false), kSplashOk);
    const double *m = k.mat;
    // The matrix is split into a scale and two shears. For the first case yScale is 30 - 10 * 15 /
    // 40 = 26.25, xShear is 15 / 26.25, about 0.571, and yShear is 10 / 40 = 0.25. Both m[0] and
    // yScale are divisors, so the cases keep them away from zero.
    const double xScale = m[0], yScale = m[3] - m[1] * m[2] / m[0];
    const double xShear = m[2] / yScale, yShear = m[1] / m[0];
    // Rounds halves upwards. Floor is needed because a plain cast would round negative values
    // towards zero.
    auto nearest = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    // The 0.01 keeps an edge that lies on a whole pixel from tipping over through rounding error.
    // In the first case 19.99 gives 20 and 60.01 - 1 step gives 59, so 40 columns are drawn. A
    // negative scale starts from the right: 70.01 rounds to 70, and the first column is 69.
    const int tx = xScale >= 0 ? nearest(m[4] - 0.01) : nearest(m[4] + 0.01) - 1;
    const int tx2 = xScale >= 0 ? nearest(m[4] + xScale + 0.01) - 1 : nearest(m[4] + xScale - 0.01);
    const int ty = yScale >= 0 ? nearest(m[5] - 0.01) : nearest(m[5] + 0.01) - 1;
    const int ty2 = yScale >= 0 ? nearest(m[5] + yScale + 0.01) - 1 : nearest(m[5] + yScale - 0.01);
    const int sw = std::abs(tx2 - tx) + 1, sh = std::abs(ty2 - ty) + 1;
    const int xSign = xScale < 0 ? -1 : 1, ySign = yScale < 0 ? -1 : 1;
    // Sets are used because different source steps may land on the same device pixel, and only
    // coverage is compared.
    std::set<std::pair<int, int>> want;
    for (int y = 0; y < sh; ++y) {
      const int k1 = nearest(xShear * ySign * y);
      // The row offset starts at the row's shift and grows by xSign * yShear per column.
      double yy = ySign * y + yShear * k1 + (xSign * yShear < 0 ? 0.999 : 0);
      // The offset is built up by repeated addition and not by multiplication, since the two can
      // round differently close to a whole number.
      for (int x = 0; x < sw; ++x, yy += xSign * yShear) {
        want.insert({tx + k1 + xSign * x, ty + static_cast<int>(yy)});
      }
    }
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 120; ++x) {
        // The stencil paints black on a white page and is solid, so a zero byte marks a covered
        // pixel.
        if (c.rgb(x, y)[0] == 0) {
          got.insert({x, y});
        }
      }
    }
    EXPECT_EQ(got, want) << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
  }
}

TEST(SplashRasterImageTest, ClippingRowReadsAndRefusals) {
  const double mat[6] = {20, 0, 0, 20, 10, 10};
  {
    // Wholly outside the clip: an image reads nothing, a stencil reads its rows; neither shows,
    // so neither is captured.
    CaptureConfig cc;
    Canvas c(50, 50);
    c.raster->intersectClipRect(40, 40, 49, 49);
    RowSource img = rgbImage(6, 6, 3, [](int, int) { return std::vector<unsigned char>{0, 0, 0}; });
    EXPECT_EQ(c.raster->blitImage(&RowSource::read, &img, kPixelRgb8, 6, 6, mat, true), kSplashOk);
    // An image outside the clip is skipped before its data is touched, so its caller can't count
    // on the source having been advanced. The stencil below does consume its rows.
    EXPECT_EQ(img.calls, 0);
    EXPECT_TRUE(cc.regions().empty());
    RowSource st = stencil(6, 6, [](int, int) { return true; });
    EXPECT_EQ(c.raster->fillStencil(&RowSource::read, &st, 6, 6, mat, true), kSplashOk);
    EXPECT_EQ(st.calls, 6);
    EXPECT_TRUE(cc.regions().empty());
    EXPECT_EQ(c.rgb(15, 15)[0], 255);
    RowSource img2 = rgbImage(6, 6, 3, [](int, int) {
      return std::vector<unsigned char>{0, 0, 0};
    });
    // The image covers 42 to 46 in both directions, inside the clip rectangle, and its difference
    // of 4 is just enough for a capture.
    const double inside[6] = {5, 0, 0, 5, 42, 42};
    EXPECT_EQ(c.raster->blitImage(&RowSource::read, &img2, kPixelRgb8, 6, 6, inside, true),
              kSplashOk);
    EXPECT_EQ(img2.calls, 6);
    ASSERT_EQ(cc.regions().size(), 1u);
    // Number 0 shows that the two drawings hidden by the clip used up no sequence number.
    EXPECT_EQ(cc.regions()[0].sequence, 0);
    EXPECT_EQ(cc.config->paintSequence, 1);
  }
  {
    // A partly clipped image paints exactly the unclipped result within the clip, sheared and
    // with a quarter turn.
    const double mats[2][6] = {{40, 8, -6, 35, 8, 6}, {6, 38, -33, 9, 50, 5}};
    for (const auto &m : mats) {
      Canvas full(60, 60), clipped(60, 60);
      std::unique_ptr<SplashVectorPath> tri(polyline({{0.5, 0.5}, {59.5, 0.5}, {0.5, 59.5}}, true));
      // The clips combine: a pixel must lie in the triangle and also have x of at least 12.
      clipped.raster->intersectClipPath(tri.get(), false);
      clipped.raster->intersectClipRect(12, 0, 59, 59);
      // The third byte is 99 for each source pixel. Averaging equal values leaves it unchanged, so
      // it marks painted pixels against the white 255.
      auto color = [](int x, int y) {
        return std::vector<unsigned char>{static_cast<unsigned char>(20 * x),
                                          static_cast<unsigned char>(30 * y), 99};
      };
      RowSource a = rgbImage(7, 9, 3, color), b = rgbImage(7, 9, 3, color);
      full.raster->blitImage(&RowSource::read, &a, kPixelRgb8, 7, 9, m, false);
      clipped.raster->blitImage(&RowSource::read, &b, kPixelRgb8, 7, 9, m, false);
      // The rows are read to the end even though part of the image is clipped away.
      EXPECT_EQ(b.calls, 9);
      // The triangle's pixels are worked out apart from the clipped raster, giving an independent
      // expectation.
      std::vector<char> inTri = splashtest::scanFill(tri.get(), false, 60, 60);
      int painted = 0;
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
          const bool in = inTri[y * 60 + x] && x >= 12;
          painted += full.rgb(x, y)[2] == 99;
          ASSERT_EQ(clipped.rgb(x, y), in ? full.rgb(x, y) : (std::array<int, 3>{255, 255, 255}))
              << m[1] << ": " << x << "," << y;
        }
      }
      // Guards against an empty comparison: if neither canvas were painted, the loop above would
      // pass.
      EXPECT_GT(painted, 500);
    }
  }
  {
    CaptureConfig cc;
    Canvas rgb(20, 20), bgr(20, 20, kPixelBgr8), argb(20, 20, kPixelArgb8);
    RowSource src = rgbImage(2, 2, 4, [](int, int) {
      return std::vector<unsigned char>{1, 2, 3, 4};
    });
    // An alpha source needs a pixmap of matching colour order: ARGB is refused on BGR and BGRA on
    // RGB. A pixmap that has alpha itself doesn't take an ARGB image either.
    EXPECT_EQ(bgr.raster->blitImage(&RowSource::read, &src, kPixelArgb8, 2, 2, mat, true),
              kSplashFormatMismatch);
    EXPECT_EQ(rgb.raster->blitImage(&RowSource::read, &src, kPixelBgra8, 2, 2, mat, true),
              kSplashFormatMismatch);
    EXPECT_EQ(argb.raster->blitImage(&RowSource::read, &src, kPixelArgb8, 2, 2, mat, true),
              kSplashFormatMismatch);
    const double singular[6] = {1e-3, 0, 0, 5e-4, 3, 3}; // determinant 5e-7
    EXPECT_EQ(rgb.raster->blitImage(&RowSource::read, &src, kPixelArgb8, 2, 2, singular, true),
              kSplashSingularMatrix);
    EXPECT_EQ(rgb.raster->fillStencil(&RowSource::read, &src, 2, 2, singular, true),
              kSplashSingularMatrix);
    const double nan = std::nan("");
    // Matrices that a determinant test alone may let through: not a number, an offset or scale
    // beyond a 32-bit int, and very large shears. The last has a finite determinant of about
    // -1e288. They get the same status as a singular matrix.
    const double bad[][6] = {{nan, 0, 0, 1, 0, 0},
                             {1, 0, 0, 1, 3e9, 0},
                             {1e10, 0, 0, 1, 0, 0},
                             {1, 0, 1e12, 10, 0, 0},
                             {1, 1e-12, 1e300, 1, 0, 0}};
    for (const auto &m : bad) {
      EXPECT_EQ(rgb.raster->fillStencil(&RowSource::read, &src, 2, 2, m, true),
                kSplashSingularMatrix)
          << m[0] << " " << m[2] << " " << m[4];
    }
    // A source size of zero, or a width one above 2^24, is reported through the matrix status too,
    // although the matrix itself is good.
    EXPECT_EQ(rgb.raster->fillStencil(&RowSource::read, &src, 0, 2, mat, true),
              kSplashSingularMatrix);
    EXPECT_EQ(rgb.raster->fillStencil(&RowSource::read, &src, (1 << 24) + 1, 2, mat, true),
              kSplashSingularMatrix);
    // All the calls above share this source, so zero requests shows that each refusal came before
    // the first row was read.
    EXPECT_EQ(src.calls, 0);
    EXPECT_TRUE(cc.regions().empty());
  }
}

TEST(SplashRasterImageTest, SkippedRowsAndColumnsDoNotMovePixels) {
  // The same image drawn on a large pixmap and, moved by whole pixels, on a small one that sees
  // only part of it: the small one skips rows and columns before its view, and must show
  // exactly the large one's pixels.
  struct Case {
    const char *name;
    int w, h;
    double mat[6];
  } cases[] = {
      {"reduced", 90, 70, {120, 0, 0, 100, 20, 30}},
      {"enlarged", 5, 4, {150, 0, 0, 140, 10, 15}},
      {"sheared and reduced", 80, 90, {110, 20, -25, 120, 40, 20}},
      {"quarter turn, enlarged", 6, 7, {-15, 140, -130, 12, 160, 15}},
      {"mirrored", 50, 40, {-130, 0, 0, -120, 170, 160}},
  };
  for (const Case &k : cases) {
    auto color = [](int x, int y) {
      return std::vector<unsigned char>{static_cast<unsigned char>(3 * x + y),
                                        static_cast<unsigned char>(5 * y), 7};
    };
    Canvas big(200, 200), small(40, 30);
    RowSource a = rgbImage(k.w, k.h, 3, color), b = rgbImage(k.w, k.h, 3, color);
    ASSERT_EQ(big.raster->blitImage(&RowSource::read, &a, kPixelRgb8, k.w, k.h, k.mat, false),
              kSplashOk);
    // Subtracting whole pixels from the offsets leaves the fractions as they were. Pixel (0, 0) of
    // the small canvas then corresponds to (100, 90) of the big one.
    double moved[6];
    std::memcpy(moved, k.mat, sizeof moved);
    moved[4] -= 100;
    moved[5] -= 90;
    ASSERT_EQ(small.raster->blitImage(&RowSource::read, &b, kPixelRgb8, k.w, k.h, moved, false),
              kSplashOk);
    EXPECT_EQ(a.calls, k.h) << k.name;
    // Skipped rows are still requested, because the callback can only move forward one row at a
    // time.
    EXPECT_EQ(b.calls, k.h) << k.name;
    int painted = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        // The third source byte is 7 throughout, so it counts the painted pixels and the check
        // below proves that the view really contains part of the image.
        painted += small.rgb(x, y)[2] == 7;
        ASSERT_EQ(small.rgb(x, y), big.rgb(x + 100, y + 90)) << k.name << ": " << x << "," << y;
      }
    }
    EXPECT_GT(painted, 100) << k.name;
  }
}

TEST(SplashRasterImageTest, EndedDataAndHostileSizes) {
  {
    // 2^31 - 1 rows whose data ends after 10: every later row repeats the last one.
    CaptureConfig cc;
    Canvas c(200, 200);
    // The right half is set. Four source columns spread over 100 device columns give 25 each, so
    // black starts at 10 + 2 * 25 = 60.
    RowSource src = stencil(4, 10, [](int x, int) { return x >= 2; });
    src.rowsAvailable = 10;
    const double mat[6] = {100, 0, 0, 100, 10, 20};
    ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 4, INT_MAX, mat, true), kSplashOk);
    // Ten rows and one refusal. After the first false the source isn't asked again, which keeps
    // the work bounded despite the huge row count.
    EXPECT_EQ(src.calls, 11);
    for (int y = 20; y < 120; ++y) {
      for (int x = 10; x < 110; ++x) {
        ASSERT_EQ(c.rgb(x, y)[0], x >= 60 ? 0 : 255) << x << "," << y;
      }
    }
    ASSERT_EQ(cc.regions().size(), 1u);
  }
  {
    // Data that ends before the first row: rows of zeros.
    Canvas c(20, 20);
    RowSource src = stencil(2, 2, [](int, int) { return true; });
    src.rowsAvailable = 0;
    const double mat[6] = {10, 0, 0, 10, 0, 0};
    // Missing data isn't an error: the status is still good, and the zero samples leave the page
    // white.
    EXPECT_EQ(c.raster->fillStencil(&RowSource::read, &src, 2, 2, mat, false), kSplashOk);
    EXPECT_EQ(src.calls, 1);
    EXPECT_EQ(c.rgb(5, 5)[0], 255);
  }
  {
    // A 1 x 1 image 1e8 pixels wide: the pixmap is filled, and so is the region, the pixmap's.
    CaptureConfig cc;
    Canvas c(64, 48);
    RowSource src = rgbImage(1, 1, 3, [](int, int) { return std::vector<unsigned char>{9, 8, 7}; });
    // The image runs from -5e7 to 5e7, so the pixmap lies near its middle. Work has to be limited
    // to the visible pixels, not the 1e16 of the whole image.
    const double mat[6] = {1e8, 0, 0, 1e8, -5e7, -5e7};
    ASSERT_EQ(c.raster->blitImage(&RowSource::read, &src, kPixelRgb8, 1, 1, mat, true), kSplashOk);
    EXPECT_EQ(src.calls, 1);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        ASSERT_EQ(c.rgb(x, y), (std::array<int, 3>{9, 8, 7})) << x << "," << y;
      }
    }
    ASSERT_EQ(cc.regions().size(), 1u);
    EXPECT_EQ(cc.regions()[0].x0, 0);
    EXPECT_EQ(cc.regions()[0].y0, 0);
    // The region is cut to the pixmap. It gets the full 64 columns here, unlike the smaller
    // regions above that lose their last one, because the image goes on past the right edge.
    EXPECT_EQ(cc.regions()[0].width, 64);
    EXPECT_EQ(cc.regions()[0].height, 48);
    ASSERT_EQ(cc.regions()[0].pixels.size(), 64u * 48u);
    EXPECT_EQ(cc.regions()[0].pixels.back().c0, 9);
    // A sheared and rotated one of the same size stays bounded too.
    const double shear[6] = {3e7, 9e7, -8e7, 2e7, 10, 10};
    RowSource s2 = rgbImage(3, 3, 3, [](int, int) { return std::vector<unsigned char>{1, 2, 3}; });
    // Only the status is checked; the drawing has to finish without walking through the full
    // scaled size.
    EXPECT_EQ(c.raster->blitImage(&RowSource::read, &s2, kPixelRgb8, 3, 3, shear, true), kSplashOk);
  }
}

TEST(SplashRasterImageTest, RegionPixelBudgetPerRaster) {
  CaptureConfig cc;
  Canvas c(1200, 1200);
  RowSource src = stencil(1, 1, [](int, int) { return true; });
  // Boxes of 1200 x 1200 pixels: two fit in 2^22 region pixels, the third keeps no pixels.
  const double big[6] = {1201, 0, 0, 1201, 0, 0};
  for (int i = 0; i < 3; ++i) {
    src.delivered = 0;
    ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 1, 1, big, true), kSplashOk);
  }
  const double small[6] = {6, 0, 0, 6, 2, 2};
  // The box runs from 2 to 7, so the region is 5 x 5. It still gets its 25 pixels because the
  // third drawing, which stored none, used up nothing of the budget.
  ASSERT_EQ(c.raster->fillStencil(&RowSource::read, &src, 1, 1, small, true), kSplashOk);
  ASSERT_EQ(cc.regions().size(), 4u);
  EXPECT_EQ(cc.regions()[0].pixels.size(), 1200u * 1200u);
  EXPECT_EQ(cc.regions()[1].pixels.size(), 1200u * 1200u);
  // Over the budget only the pixels are dropped; the record keeps its place, size and sequence
  // number. Readers must therefore not index the pixels by width and height without checking that
  // they are there.
  EXPECT_TRUE(cc.regions()[2].pixels.empty());
  EXPECT_EQ(cc.regions()[2].width, 1200);
  EXPECT_EQ(cc.regions()[2].sequence, 2);
  EXPECT_EQ(cc.regions()[3].pixels.size(), 25u);
  // The pixels are the pixmap's.
  const ImageRegionRecord &r = cc.regions()[0];
  // Row 610 times the width of 1200, plus column 610.
  const RegionPixel &inside = r.pixels[static_cast<size_t>(610) * 1200 + 610];
  EXPECT_EQ(inside.dx, 610);
  EXPECT_EQ(inside.c0, c.rgb(610, 610)[0]);

  // Without a configuration object nothing is captured.
  GlobalConfig *saved = globalConfig;
  globalConfig = nullptr;
  Canvas d(32, 32);
  src.delivered = 0;
  EXPECT_EQ(d.raster->fillStencil(&RowSource::read, &src, 1, 1, small, true), kSplashOk);
  globalConfig = saved;
  // The drawing still succeeded, but added no record to the list that was detached meanwhile.
  EXPECT_EQ(cc.regions().size(), 4u);
}

} // namespace

TEST(SplashRasterImageTest, ShrunkImageDrawsAsTheFullImage) {
  // An image averaged down to its drawn size ahead, then drawn through the same matrix, gives
  // the pixels of the full image drawn directly: same boxes, same rounding.
  struct Case {
    const char *name;
    int w, h;
    double mat[6];
    // With 37 of 90 rows the last one is repeated for the rest, and with 0 the rows are zeros.
    // Shrinking ahead has to treat the missing rows just as direct drawing does.
    long long rowsAvailable;
  };
  const Case cases[] = {
      {"exact halves", 40, 30, {20, 0, 0, 15, 3, 4}, LLONG_MAX},
      {"uneven ratios", 97, 61, {13.3, 0, 0, 7.6, 2.2, 5.7}, LLONG_MAX},
      {"flipped", 64, 50, {-17, 0, 0, -11, 30, 25}, LLONG_MAX},
      {"quarter turn", 80, 45, {0, 19, -9, 0, 20, 3}, LLONG_MAX},
      {"sheared", 70, 70, {21, 4, 6, 18, 2, 1}, LLONG_MAX},
      {"data ends early", 50, 90, {9, 0, 0, 23, 4, 2}, 37},
      {"data ends before a row", 50, 40, {9, 0, 0, 13, 4, 2}, 0},
  };
  for (const Case &tc : cases) {
    for (SplashPixelFormat format : {kPixelRgb8, kPixelMono8}) {
      SCOPED_TRACE(std::string(tc.name) + (format == kPixelRgb8 ? " rgb" : " gray"));
      const int comps = format == kPixelRgb8 ? 3 : 1;
      // Reading uses a source up, so each of the two paths gets its own, with identical content
      // and the same early end.
      auto make = [&] {
        RowSource s = rgbImage(tc.w, tc.h, comps, [&](int x, int y) {
          std::vector<unsigned char> px;
          for (int ch = 0; ch < comps; ++ch) {
            px.push_back(static_cast<unsigned char>((31 * x + 17 * y * y + 89 * ch + x * y) % 256));
          }
          return px;
        });
        s.rowsAvailable = tc.rowsAvailable;
        return s;
      };
      Canvas full(40, 40, format), shrunk(40, 40, format);
      RowSource a = make();
      ASSERT_EQ(full.raster->blitImage(&RowSource::read, &a, format, tc.w, tc.h, tc.mat, false),
                kSplashOk);
      long long sw = 0, sh = 0;
      // The size is taken from the matrix alone, before any source row is read.
      ASSERT_TRUE(SplashRaster::imageTargetSize(tc.mat, &sw, &sh));
      // The cases must reduce in both directions, since shrinkImage() refuses to enlarge.
      ASSERT_LE(sw, tc.w);
      ASSERT_LE(sh, tc.h);
      RowSource b = make();
      std::vector<unsigned char> rows;
      ASSERT_TRUE(SplashRaster::shrinkImage(&RowSource::read, &b, format, tc.w, tc.h,
                                            static_cast<int>(sw), static_cast<int>(sh), &rows));
      // The result is packed, with sw * comps bytes per row and no padding, and the slices below
      // rely on that.
      ASSERT_EQ(rows.size(), static_cast<size_t>(sw * sh * comps));
      RowSource small;
      for (long long y = 0; y < sh; ++y) {
        small.rows.emplace_back(rows.begin() + y * sw * comps, rows.begin() + (y + 1) * sw * comps);
      }
      // The matrix can stay the same although the image is now smaller, because it maps the unit
      // square and not source pixels. Each shrunk pixel then meets one device step, so no second
      // averaging changes the values.
      ASSERT_EQ(shrunk.raster->blitImage(&RowSource::read, &small, format, static_cast<int>(sw),
                                         static_cast<int>(sh), tc.mat, false),
                kSplashOk);
      for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
          ASSERT_EQ(full.rgb(x, y), shrunk.rgb(x, y)) << x << "," << y;
        }
      }
    }
  }
  // Formats with alpha and sizes larger than the source are refused, and nothing is read.
  RowSource src = rgbImage(4, 4, 4, [](int, int) { return std::vector<unsigned char>{1, 2, 3, 4}; });
  std::vector<unsigned char> rows;
  EXPECT_FALSE(SplashRaster::shrinkImage(&RowSource::read, &src, kPixelArgb8, 4, 4, 2, 2, &rows));
  // A width of 5 from 4 columns would enlarge the image, and the next call asks for zero rows;
  // both return false.
  EXPECT_FALSE(SplashRaster::shrinkImage(&RowSource::read, &src, kPixelRgb8, 4, 4, 5, 2, &rows));
  EXPECT_FALSE(SplashRaster::shrinkImage(&RowSource::read, &src, kPixelRgb8, 4, 4, 2, 0, &rows));
  EXPECT_EQ(src.calls, 0);
}
