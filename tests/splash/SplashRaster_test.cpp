// The rasteriser: draw states, painting arithmetic, fills, XOR, glyph images and debug lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pdf/Memory.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashEdgeList.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::blackOver;
using splashtest::Canvas;
using splashtest::convexFill;
using splashtest::polyline;
using splashtest::Pt;

namespace {

// Drives the rasteriser on small pixmaps and compares exact bytes, result codes and printed text.
// Paths built here or by the support code go to the fill, stroke or XOR calls after the state has
// been set, and the pixels are then read back through the canvas. Expected values come from
// integer blending arithmetic or from reference fills made separately. For text, a small font
// class draws solid blocks and records the requested subpixel position in counters that the test
// reads after each call.
std::unique_ptr<SplashVectorPath> rectPath(double x0, double y0, double x1, double y1) {
  return std::unique_ptr<SplashVectorPath>(
      polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true));
}

TEST(SplashRasterTest, StateStackAndSetters) {
  Canvas c(20, 10);
  SplashRaster &r = *c.raster;
  // Nothing has been saved yet, so the restore must report that and leave the raster usable for
  // the checks that follow.
  EXPECT_EQ(r.restoreState(), kSplashNoSavedState);
  EXPECT_EQ(r.debugMode, 0);
  // Flatness below 1 is stored as 1, and so are negative values and NaN.
  struct FlatCase {
    double in, stored;
  } flats[] = {{0.3, 1.0},
               {1.0, 1.0},
               {2.5, 2.5},
               {-4, 1.0},
               {std::numeric_limits<double>::quiet_NaN(), 1.0}};
  for (const FlatCase &f : flats) {
    r.setFlatness(f.in);
    EXPECT_EQ(r.flatness(), f.stored) << f.in;
  }
  r.setLineWidth(3);
  r.setLineCap(kCapRound);
  r.setLineJoin(kJoinBevel);
  r.setMiterLimit(4);
  r.setStrokeAlpha(0.25);
  r.setFillAlpha(0.75);
  const double dash[2] = {3, 2};
  r.setLineDash(dash, 2, 1.5);
  r.intersectClipRect(2, 2, 8, 8);
  // The values set above belong to the saved state; the four changes that follow must affect only
  // the state on top of it.
  r.saveState();
  r.setLineWidth(7);
  // Clears the dash while the saved state still has one. After the restore the two elements and
  // the phase must be back, so saved and current states may not share a dash that this call
  // destroys.
  r.setLineDash(nullptr, 0, 0);
  r.intersectClipRect(4, 4, 5, 5);
  r.setFillAlpha(1);
  EXPECT_EQ(r.lineWidth(), 7);
  EXPECT_EQ(r.lineDashLength(), 0);
  // Clip rectangles narrow one another: 2 to 8 cut with 4 to 5 starts at 4, and the restore brings
  // back 2 to 8.
  EXPECT_EQ(r.clipRegion()->xMin(), 4);
  EXPECT_EQ(r.restoreState(), kSplashOk);
  EXPECT_EQ(r.lineWidth(), 3);
  EXPECT_EQ(r.lineCap(), kCapRound);
  EXPECT_EQ(r.lineJoin(), kJoinBevel);
  EXPECT_EQ(r.miterLimit(), 4);
  EXPECT_EQ(r.strokeAlpha(), 0.25);
  EXPECT_EQ(r.fillAlpha(), 0.75);
  ASSERT_EQ(r.lineDashLength(), 2);
  EXPECT_EQ(r.lineDash()[1], 2);
  EXPECT_EQ(r.lineDashPhase(), 1.5);
  EXPECT_EQ(r.clipRegion()->xMin(), 2);
  EXPECT_EQ(r.clipRegion()->xMax(), 8);
  // One save allows one successful restore; the second finds the stack empty again.
  EXPECT_EQ(r.restoreState(), kSplashNoSavedState);
  // The destructor unwinds states that are still saved.
  for (int i = 0; i < 50; ++i) {
    r.saveState();
  }
}

TEST(SplashRasterTest, ClearToAndChangedRegion) {
  struct Case {
    SplashPixelFormat format;
    unsigned char color[4];
    int want[3];
  } cases[] = {
      {kPixelRgb8, {10, 20, 30, 0}, {10, 20, 30}}, {kPixelRgb8, {7, 7, 7, 0}, {7, 7, 7}},
      {kPixelBgra8, {1, 2, 3, 4}, {1, 2, 3}},      {kPixelMono8, {99, 0, 0, 0}, {99, 0, 0}},
      {kPixelMono1, {1, 0, 0, 0}, {1, 0, 0}},      {kPixelMono1, {0, 9, 9, 9}, {0, 0, 0}},
  };
  for (const Case &k : cases) {
    for (bool topDown : {true, false}) {
      SplashPixmap pm(13, 5, 4, k.format, topDown);
      // The raster works on a pixmap owned by the test. Declaring the pixmap first means it is
      // destroyed last and outlives the raster.
      SplashRaster r(&pm);
      int x0, y0, x1, y1;
      // An untouched region is an inside-out box, with its minimum at the pixmap size and its
      // maximum at -1. Growing such a box by min and max needs no special case for the first
      // pixel.
      r.changedRegion(&x0, &y0, &x1, &y1);
      EXPECT_EQ(x0, 13);
      EXPECT_EQ(y0, 5);
      EXPECT_EQ(x1, -1);
      EXPECT_EQ(y1, -1);
      r.intersectClipRect(3, 3, 4, 4); // plays no part
      r.clearTo(k.color);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 13; ++x) {
          unsigned char b[4] = {0, 0, 0, 0};
          pm.pixelAt(x, y, b);
          // The format serves as an index into the component counts. At most three components are
          // compared, so the fourth byte of the four-component format is left unchecked.
          for (int i = 0; i < splashComponentCount[k.format] && i < 3; ++i) {
            ASSERT_EQ(b[i], k.want[i]) << k.format << " " << x << "," << y;
          }
        }
      }
      r.changedRegion(&x0, &y0, &x1, &y1);
      EXPECT_EQ(x0, 0);
      EXPECT_EQ(y0, 0);
      EXPECT_EQ(x1, 12);
      EXPECT_EQ(y1, 4);
      r.resetChangedRegion();
      r.changedRegion(&x0, &y0, &x1, &y1);
      EXPECT_EQ(x1, -1);
    }
  }
}

// Paints the 3 x 3 block (2..4, 2..4) black with the given settings and returns pixel (3, 3).
int paintedBlock(double alpha, int maskByte, SplashBlendFunction blend) {
  Canvas c(8, 8);
  c.raster->setFillAlpha(alpha);
  c.raster->setBlendFunction(blend);
  // A negative byte means no soft mask at all, which differs from a mask of 0: without a mask full
  // opacity writes 0, with a mask of 0 the white pixel becomes 254.
  if (maskByte >= 0) {
    auto *mask = new SplashPixmap(8, 8, 1, kPixelMono8, true);
    // 64 is 8 rows of 8 pixels at one byte each, so the size must change together with the mask's
    // dimensions.
    std::memset(mask->data(), maskByte, 64);
    c.raster->useSoftMask(mask);
  }
  // The rectangle from 2.5 to 4.5 touches columns and rows 2 to 4, and touched pixels are painted
  // whole, hence the 3 x 3 block.
  auto path = rectPath(2.5, 2.5, 4.5, 4.5);
  EXPECT_EQ(c.raster->fillVectorPath(path.get(), false), kSplashOk);
  EXPECT_EQ(c.rgb(1, 1)[0], 255);
  EXPECT_EQ(c.rgb(5, 5)[0], 255);
  return c.rgb(3, 3)[0];
}

// Averages source and destination by channel, so black over white gives 127, a result that plain
// painting at full opacity cannot produce.
void halfBlend(const unsigned char *src, const unsigned char *dest, unsigned char *result, int) {
  for (int i = 0; i < 3; ++i) {
    result[i] = static_cast<unsigned char>((src[i] + dest[i]) / 2);
  }
}

// The blend is (a * colour + ia * paper) >> 8 with ia = 255 - a. Opacity 0.5 gives a = 127, so
// white becomes (128 * 255) >> 8 = 127; mask byte 128 gives (127 * 255) >> 8 = 126. Shifting by 8
// divides by 256 rather than 255, which is why a pixel painted with a = 0 still drops from 255 to
// 254. Full opacity without mask or blend function skips this arithmetic.
TEST(SplashRasterTest, PaintingArithmetic) {
  struct Case {
    const char *name;
    double alpha;
    int mask;
    SplashBlendFunction blend;
    int want;
  } cases[] = {
      {"direct", 1.0, -1, nullptr, 0},
      {"opacity 0.5", 0.5, -1, nullptr, 127},
      {"soft-mask byte 128", 1.0, 128, nullptr, 126},
      {"soft-mask byte 128 at opacity 0.5", 0.5, 128, nullptr, (191 * 255) >> 8},
      // a = 0 still takes the blend path: (255 * 255) >> 8.
      {"soft-mask byte 0", 1.0, 0, nullptr, 254},
      // A blend function takes the blend path even at full opacity: a = 255, ia = 0.
      {"blend function", 1.0, -1, &halfBlend, (255 * 127) >> 8},
      {"opacity above 1 clamps", 3.0, -1, nullptr, 0},
      {"negative opacity counts as 0", -1.0, -1, nullptr, 254},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(paintedBlock(k.alpha, k.mask, k.blend), k.want) << k.name;
  }
}

TEST(SplashRasterTest, OneBitPixmapRules) {
  // Direct path: a set bit for a non-zero colour byte. Blend path: set when
  // ((a * colour + ia * bit) >> 8) mod 256 is non-zero.
  struct Case {
    int paper;
    int color;
    double alpha;
    // Colour 1 at opacity 0.5 on a clear bit gives 127 >> 8 = 0, so the bit stays clear, while
    // colour 255 gives (127 * 255) >> 8 = 126 and sets it. Even 1 over 1 at 0.999 sums to 255,
    // which shifts down to 0 and clears the bit.
    int want;
  } cases[] = {{0, 1, 1.0, 1},   {1, 0, 1.0, 0}, {0, 1, 0.5, 0},
               {0, 255, 0.5, 1}, {1, 0, 0.5, 0}, {1, 1, 0.999, 0}};
  for (const Case &k : cases) {
    Canvas c(16, 4, kPixelMono1, k.paper);
    c.setFill(k.color, 0, 0);
    c.raster->setFillAlpha(k.alpha);
    auto path = rectPath(2.5, 0.5, 12.5, 2.5);
    c.raster->fillVectorPath(path.get(), false);
    EXPECT_EQ(c.byte(5, 1, 0), k.want) << k.paper << " " << k.color << " " << k.alpha;
    EXPECT_EQ(c.byte(14, 1, 0), k.paper ? 1 : 0);
  }
  // A halftone paint source is asked at every pixel.
  Canvas c(20, 20, kPixelMono1, 0);
  const unsigned char c0[4] = {0, 0, 0, 0}, c1[4] = {1, 0, 0, 0};
  // The pattern and its screen are made with new and handed over; the test does not delete them.
  c.raster->useFillPattern(new SplashHalftone(c0, c1, new SplashDitherScreen(10), 0.5));
  auto path = rectPath(0, 0, 19.5, 19.5);
  c.raster->fillVectorPath(path.get(), false);
  // A second screen of the same size gives the expected bits. This works only while a screen's
  // answer depends on its size, the pixel position and the value, not on which object is asked.
  SplashDitherScreen screen(10);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      ASSERT_EQ(c.byte(x, y, 0), screen.test(x, y, 0.5)) << x << "," << y;
    }
  }
}

TEST(SplashRasterTest, FillsWithClipsAndResults) {
  const int w = 60, h = 60;
  std::vector<Pt> tri = {{10.5, 10.5}, {55.5, 20.5}, {20.5, 50.5}};
  std::unique_ptr<SplashVectorPath> triPath(polyline(tri, true));
  {
    Canvas c(w, h);
    EXPECT_EQ(c.raster->fillVectorPath(triPath.get(), false), kSplashOk);
    std::vector<char> want = convexFill(tri, w, h);
    // Starts as an inside-out box and grows over the expected pixels, so it ends as the exact
    // bounds of the fill.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(c.rgb(x, y)[0], want[y * w + x] ? 0 : 255) << x << "," << y;
        if (want[y * w + x]) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    }
    int r0, s0, r1, s1;
    c.raster->changedRegion(&r0, &s0, &r1, &s1);
    // The region is reset before the same fill is repeated. The pixels are already black, yet the
    // second fill must report the full bounds again: the region follows what is painted, not which
    // values change.
    c.raster->resetChangedRegion();
    EXPECT_EQ(c.raster->fillVectorPath(triPath.get(), false), kSplashOk);
    c.raster->changedRegion(&r0, &s0, &r1, &s1);
    EXPECT_EQ(r0, x0);
    EXPECT_EQ(s0, y0);
    EXPECT_EQ(r1, x1);
    EXPECT_EQ(s1, y1);
  }
  {
    // A clip path and a clip rectangle: only their intersection with the fill is painted.
    Canvas c(w, h);
    std::vector<Pt> clipTri = {{0.5, 59.5}, {59.5, 59.5}, {59.5, 0.5}};
    std::unique_ptr<SplashVectorPath> clipPath(polyline(clipTri, true));
    c.raster->intersectClipPath(clipPath.get(), false);
    // The right edge at 40.5 still touches column 40, so that column belongs to the clip and 41
    // does not.
    c.raster->intersectClipRect(0, 0, 40.5, 59);
    auto box = rectPath(5.5, 5.5, 55.5, 55.5);
    c.raster->fillVectorPath(box.get(), true);
    // The expected clip comes from filling the clip path alone with the non-zero rule, the same
    // rule given to intersectClipPath. The box and the rectangle are then added as plain column
    // and row limits.
    std::vector<char> inClip = splashtest::scanFill(clipPath.get(), false, w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool want = inClip[y * w + x] && x <= 40 && x >= 5 && x <= 55 && y >= 5 && y <= 55;
        ASSERT_EQ(c.rgb(x, y)[0], want ? 0 : 255) << x << "," << y;
      }
    }
  }
  {
    Canvas c(w, h);
    c.raster->intersectClipRect(0, 0, 5, 5);
    // A fill that the clip removes entirely still succeeds; only a path without points is reported
    // as empty.
    EXPECT_EQ(c.raster->fillVectorPath(triPath.get(), false), kSplashOk); // wholly outside
    SplashVectorPath empty;
    EXPECT_EQ(c.raster->fillVectorPath(&empty, false), kSplashEmptyPath);
    EXPECT_EQ(c.raster->fillXor(&empty, false), kSplashEmptyPath);
    EXPECT_EQ(c.raster->strokeVectorPath(&empty), kSplashEmptyPath);
    SplashVectorPath point;
    point.startSubpath(3, 3);
    // A lone start point differs between the two calls: it is an empty path for a stroke but an
    // acceptable one for a fill.
    EXPECT_EQ(c.raster->strokeVectorPath(&point), kSplashEmptyPath);
    EXPECT_EQ(c.raster->fillVectorPath(&point, false), kSplashOk);
    int x0, y0, x1, y1;
    c.raster->resetChangedRegion();
    c.raster->changedRegion(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, -1);
  }
  {
    // A clip rectangle far larger than the pixmap never lets a fill write outside it.
    Canvas c(10, 10);
    // resetClipRect replaces the clip instead of narrowing it, so the clip itself no longer keeps
    // the fill within the 10 x 10 pixels.
    c.raster->resetClipRect(-1e9, -1e9, 1e9, 1e9);
    auto big = rectPath(-1e7, -1e7, 1e7, 1e7);
    c.raster->fillVectorPath(big.get(), false);
    c.raster->fillXor(big.get(), false);
    EXPECT_EQ(c.rgb(9, 9)[0], 0); // black, then XOR with black leaves it black
  }
}

TEST(SplashRasterTest, XorFillFlipsAndRestores) {
  Canvas c(20, 20);
  const unsigned char start[4] = {10, 20, 30, 0};
  c.raster->clearTo(start);
  c.setFill(255, 255, 255);
  c.raster->setFillAlpha(0.1); // opacity plays no part
  auto path = rectPath(2.5, 2.5, 12.5, 12.5);
  EXPECT_EQ(c.raster->fillXor(path.get(), false), kSplashOk);
  // XOR with 255 inverts each channel: 10 becomes 245, 20 becomes 235 and 30 becomes 225. Applying
  // it twice gives the start colour back.
  EXPECT_EQ(c.rgb(5, 5), (std::array<int, 3>{245, 235, 225}));
  EXPECT_EQ(c.rgb(15, 15), (std::array<int, 3>{10, 20, 30}));
  c.raster->fillXor(path.get(), false);
  EXPECT_EQ(c.rgb(5, 5), (std::array<int, 3>{10, 20, 30}));

  Canvas m(16, 2, kPixelMono1, 0);
  m.setFill(1, 0, 0);
  // Columns 0 to 7 fill exactly the first byte of the row, so column 9 shows whether the XOR
  // spills into the next byte.
  auto row = rectPath(0, 0, 7.5, 1.5);
  m.raster->fillXor(row.get(), false);
  EXPECT_EQ(m.byte(3, 0, 0), 1);
  EXPECT_EQ(m.byte(9, 0, 0), 0);
  m.raster->fillXor(row.get(), false);
  EXPECT_EQ(m.byte(3, 0, 0), 0);
}

// A glyph image of one row of coverage bytes (or bits), painted at (10.6, 5.2): its top-left
// pixel lands at (10 - x, 5 - y).
struct GlyphCase {
  const char *name;
  int paper;
  int color;
  double alpha;
  std::vector<int> want;
};

TEST(SplashRasterTest, GlyphImages) {
  unsigned char coverage[4] = {0, 64, 128, 255};
  // Coverage acts as a, scaled by the fill opacity: 64 on white gives (191 * 255) >> 8 = 190, and
  // at opacity 0.5 it is 32 and gives (223 * 255) >> 8 = 222. Full coverage is blended as well, so
  // white on black reaches only (255 * 255) >> 8 = 254. Zero coverage skips the pixel, which keeps
  // 255 and does not drop to 254.
  const GlyphCase cases[] = {
      {"black coverage", 255, 0, 1.0, {255, 190, 126, 0}},
      {"black at fill opacity 0.5", 255, 0, 0.5, {255, 222, 190, 127}},
      {"white on black", 0, 255, 1.0, {0, 63, 127, 254}},
  };
  for (const GlyphCase &k : cases) {
    Canvas c(20, 10, kPixelRgb8, k.paper);
    c.setFill(k.color, k.color, k.color);
    c.raster->setFillAlpha(k.alpha);
    SplashGlyphImage g;
    g.x = 1;
    g.y = 2;
    g.w = 4;
    g.h = 1;
    g.aa = true;
    // The image points at a local array, which must live until the paint call returns.
    g.data = coverage;
    EXPECT_EQ(c.raster->paintGlyphImage(10.6, 5.2, &g), kSplashOk);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.rgb(9 + i, 3)[1], k.want[i]) << k.name << " " << i;
    }
    // The pixel just right of the image and the one just below it show that width and height are
    // respected.
    EXPECT_EQ(c.rgb(13, 3)[0], k.paper);
    EXPECT_EQ(c.rgb(9, 4)[0], k.paper);
  }
  {
    // Bit images: set bits take the colour; at opacity 0.5 a = 127.
    unsigned char bits[2] = {0xa0, 0x80}; // 1010 0000 / 1000 0000 for a 3 x 2 image
    for (double alpha : {1.0, 0.5}) {
      Canvas c(10, 10);
      c.raster->setFillAlpha(alpha);
      SplashGlyphImage g;
      g.w = 3;
      g.h = 2;
      // Each row starts on a new byte and is read from the high bit down, so 0xa0 paints columns 0
      // and 2 of the first row and 0x80 column 0 of the second.
      g.data = bits;
      c.raster->paintGlyphImage(4, 4, &g);
      const int on = blackOver(255, 1, alpha);
      EXPECT_EQ(c.rgb(4, 4)[0], on);
      EXPECT_EQ(c.rgb(5, 4)[0], 255);
      EXPECT_EQ(c.rgb(6, 4)[0], on);
      EXPECT_EQ(c.rgb(4, 5)[0], on);
      EXPECT_EQ(c.rgb(5, 5)[0], 255);
    }
  }
  {
    // Clipped, partly off the pixmap, and at coordinates far outside.
    unsigned char full[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    Canvas c(10, 10);
    // The clip includes column and row 8, so a 3 x 3 image placed at (8, 8) paints one pixel of
    // its nine.
    c.raster->intersectClipRect(0, 0, 8, 8);
    SplashGlyphImage g;
    g.w = 3;
    g.h = 3;
    g.aa = true;
    g.data = full;
    c.raster->paintGlyphImage(8, 8, &g);
    EXPECT_EQ(c.rgb(8, 8)[0], 0);
    EXPECT_EQ(c.rgb(9, 9)[0], 255);
    // The image covers -1 to 1 in both directions; the part off the pixmap has to be skipped in
    // the source as well, not only in the destination.
    c.raster->paintGlyphImage(-1, -1, &g);
    EXPECT_EQ(c.rgb(0, 0)[0], 0);
    // Converting 1e300 or NaN to int is undefined in C++, so such positions must be caught before
    // the conversion. 2147483647 does fit a 32-bit int, but adding the width of the image to it
    // would overflow.
    for (double far : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 2147483647.0}) {
      EXPECT_EQ(c.raster->paintGlyphImage(far, far, &g), kSplashOk);
    }
  }
  {
    // One-bit pixmap: coverage sets the bit only from 128 on.
    Canvas c(8, 1, kPixelMono1, 0);
    c.setFill(1, 0, 0);
    SplashGlyphImage g;
    g.w = 4;
    g.h = 1;
    g.aa = true;
    g.data = coverage;
    c.raster->paintGlyphImage(0, 0, &g);
    const int want[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.byte(i, 0, 0), want[i]) << i;
    }
  }
}

// Shared by pointer between the test, the font file and its fonts, so it has to outlive them. The
// fractions start at -1, a value no quarter position has, so a glyph that was never rendered
// cannot pass for one at fraction 0.
struct CharCounters {
  int renders = 0;
  int lastXFrac = -1, lastYFrac = -1;
};

class FixedFont : public SplashFont {
public:
  FixedFont(SplashFontFile *file, const double *m, CharCounters *c)
      : SplashFont(file, m, true), counters(c) {
    // The glyph bounds are set before the cache is created, so that they are in place when
    // initGlyphCache runs.
    xMax = yMax = 10;
    initGlyphCache();
  }
  bool renderGlyph(int code, int xFrac, int yFrac, SplashGlyphImage *g) override {
    counters->renders++;
    counters->lastXFrac = xFrac;
    counters->lastYFrac = yFrac;
    // Code 0 plays the missing glyph; paintChar turns this false into kSplashNoGlyph.
    if (code == 0) {
      return false;
    }
    g->x = 0;
    g->y = 0;
    g->w = code == 2 ? 40 : 2; // code 2 is larger than the cell: uncached and freed
    g->h = 2;
    g->aa = true;
    // The image is allocated anew at each call, and freeData tells its user to release it. Both
    // the size and the fill below assume a height of 2.
    g->data = static_cast<unsigned char *>(memAlloc(g->w * 2));
    std::memset(g->data, 255, static_cast<size_t>(g->w * 2));
    g->freeData = true;
    return true;
  }
  SplashVectorPath *glyphOutline(int) override { return nullptr; }
  CharCounters *counters;
};

class FixedFile : public SplashFontFile {
public:
  explicit FixedFile(CharCounters *c) : SplashFontFile(nullptr, nullptr, false), counters(c) {}
  // Hands out a new font that the caller must delete; the tests hold it in a unique_ptr.
  SplashFont *makeFont(const double *m) override { return new FixedFont(this, m, counters); }
  CharCounters *counters;
};

TEST(SplashRasterTest, PaintCharUsesQuarterPixelPositions) {
  CharCounters counters;
  auto *file = new FixedFile(&counters);
  const double mat[4] = {1, 0, 0, 1};
  std::unique_ptr<SplashFont> font(file->makeFont(mat));
  Canvas c(60, 10);
  struct Case {
    // Each coordinate splits into its floor and a count of quarters: 10.3 is column 10 and
    // fraction 1, as 0.3 * 4 = 1.2. For -0.3 the floor is -1 and the rest 0.7, so the fraction is
    // 2; cutting towards zero would go wrong here.
    double x, y;
    int xFrac, yFrac;
  } cases[] = {{5.0, 2.0, 0, 0}, {10.3, 2.6, 1, 2}, {20.99, 2.25, 3, 1}, {-0.3, 2.8, 2, 3}};
  for (const Case &k : cases) {
    EXPECT_EQ(c.raster->paintChar(k.x, k.y, 1, font.get()), kSplashOk);
    // The counters change only when a glyph is really rendered. The four cases use four different
    // pairs of fractions, so a glyph cached for one of them cannot answer for another.
    EXPECT_EQ(counters.lastXFrac, k.xFrac) << k.x;
    EXPECT_EQ(counters.lastYFrac, k.yFrac) << k.y;
  }
  // The glyph for (10.3, 2.6) covers columns 10 and 11 and rows 2 and 3, so these are its opposite
  // corners.
  EXPECT_EQ(c.rgb(10, 2)[0], 0);
  EXPECT_EQ(c.rgb(11, 3)[0], 0);
  EXPECT_EQ(c.raster->paintChar(30, 5, 0, font.get()), kSplashNoGlyph);
  EXPECT_EQ(c.raster->paintChar(40, 5, 2, font.get()), kSplashOk); // freed after painting
  EXPECT_EQ(c.rgb(41, 5)[0], 0);
}

// Runs the call with standard output redirected and returns what it printed. The redirection is
// global to the process and cannot be nested, so f must not call this function itself.
std::string captured(const std::function<void()> &f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(SplashRasterTest, DebugLines) {
  Canvas c(20, 20);
  c.raster->debugMode = 1;
  SplashVectorPath p;
  p.startSubpath(1, 2);
  p.appendCurve(3, 4, 5, 6, 7, 8);
  p.appendArcCW(9, 10, 11, 12);
  p.closeSubpath();
  c.raster->setLineWidth(2.5);
  const double dash[2] = {1, 1};
  c.raster->setLineDash(dash, 2, 0);
  // The curve adds three points, of which the first two carry the curve flag. The arc stores its
  // second pair of arguments, flagged arcCW, ahead of its first. Closing appends a copy of the
  // start point and marks both it and point 0 as closed.
  const std::string pathLines = "    0: x=    1.00 y=    2.00 first closed\n"
                                "    1: x=    3.00 y=    4.00 curve\n"
                                "    2: x=    5.00 y=    6.00 curve\n"
                                "    3: x=    7.00 y=    8.00\n"
                                "    4: x=   11.00 y=   12.00 arcCW\n"
                                "    5: x=    9.00 y=   10.00\n"
                                "    6: x=    1.00 y=    2.00 last closed\n";
  EXPECT_EQ(captured([&] { c.raster->strokeVectorPath(&p); }),
            "stroke [dash:2] [width:2.50]:\n" + pathLines);
  EXPECT_EQ(captured([&] { c.raster->fillVectorPath(&p, true); }), "fill [eo:1]:\n" + pathLines);
  CharCounters counters;
  auto *file = new FixedFile(&counters);
  const double mat[4] = {1, 0, 0, 1};
  std::unique_ptr<SplashFont> font(file->makeFont(mat));
  EXPECT_EQ(captured([&] { c.raster->paintChar(1.5, 2.25, 65, font.get()); }),
            "fillChar: x=1.50 y=2.25 c= 65=0x41='A'\n");
  const double m[6] = {1, 0, 0, 1e-9, 0, 0}; // singular: nothing is read
  EXPECT_EQ(captured([&] { c.raster->fillStencil(nullptr, nullptr, 3, 4, m, false); }),
            "fillImageMask: w=3 h=4 mat=[1.00 0.00 0.00 0.00 0.00 0.00]\n");
  // The format is printed as its enum number, so reordering the pixel formats would change this
  // text.
  EXPECT_EQ(captured([&] { c.raster->blitImage(nullptr, nullptr, kPixelArgb8, 3, 4, m, false); }),
            "drawImage: srcMode=5 w=3 h=4 mat=[1.00 0.00 0.00 0.00 0.00 0.00]\n");
  SplashEdgeList el;
  // The first edge has equal y values and is printed with H. The second runs from y = 5 to 1 and
  // is printed in that order, so the dump shows the end points as they were passed in.
  el.addEdge(0, 5, 10, 5, kEdgeFirst | kEdgeOpenStart);
  el.addEdge(10, 5, 3, 1, kEdgeLast);
  // printEdgeList is static and gets no raster, so debugMode has no influence on it.
  EXPECT_EQ(captured([&] { SplashRaster::printEdgeList(&el); }),
            "     0: x0=    0.00 y0=    5.00 x1=   10.00 y1=    5.00 F 0 H  \n"
            "     1: x0=   10.00 y0=    5.00 x1=    3.00 y1=    1.00  L    P\n");
  c.raster->debugMode = 0;
  EXPECT_EQ(captured([&] { c.raster->fillVectorPath(&p, true); }), "");
}

} // namespace
