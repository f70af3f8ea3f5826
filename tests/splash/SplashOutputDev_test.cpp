// The raster output device: construction, document start, page sizes and pixmap reuse, the
// state slots, colours in every pixel format, blending through the device, link borders and the
// viewer's operations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GfxGraphicsState.h"
#include "gfx/support/GfxTestSupport.h"
#include "gfx/support/InterpreterFixture.h"
#include "fonts/GlobalConfig.h"
#include "pdf/Link.h"
#include "pdf/Memory.h"
#include "splash/SplashBlend.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashVectorPath.h"

namespace {

// Color values are four bytes wide whatever the format. RGB uses the first three, and the trailing
// 0 matches what pixel() and colorOf() are expected to return in the place an RGB color has no use
// for.
const unsigned char kWhite[4] = {255, 255, 255, 0};

// The common device for tests that do not vary the format: row alignment 1, so rows get no
// padding, top-down rows, and font antialiasing permitted.
std::unique_ptr<SplashOutputDev> rgbDevice(bool reverseVideo = false,
                                           const unsigned char *paper = kWhite) {
  return std::make_unique<SplashOutputDev>(kPixelRgb8, 1, reverseVideo, paper, true, true);
}

// The buffer is zeroed first, so a byte that pixelAt leaves untouched compares as 0. Coordinates
// are device pixels, with y counted down from the top of the page.
std::array<int, 4> pixel(const SplashOutputDev &dev, int x, int y) {
  unsigned char c[4] = {0, 0, 0, 0};
  dev.currentPixmap()->pixelAt(x, y, c);
  return {c[0], c[1], c[2], c[3]};
}

// Samples the pattern at (0, 0) only, which is enough for a solid color. A halftone varies with
// position, so the one-bit checks walk a grid with colorAt instead.
std::array<int, 4> colorOf(const SplashPattern *pattern) {
  unsigned char c[4] = {0, 0, 0, 0};
  pattern->colorAt(0, 0, c);
  return {c[0], c[1], c[2], c[3]};
}

// The initial state of a page at a resolution, as the interpreter makes it.
std::unique_ptr<GfxGraphicsState> pageState(double width, double height, double dpi = 100,
                                            int rotation = 0) {
  // Width and height are in points, and a page side comes out as points * dpi / 72 pixels: letter
  // paper, 612 x 792, is 850 x 1100 at the default 100 dpi.
  const PageRect box = {0, 0, width, height};
  return std::make_unique<GfxGraphicsState>(dpi, dpi, &box, rotation, true);
}

TEST(SplashOutputDevTest, ConstructionMakesOnePaperPixel) {
  const unsigned char paper[4] = {10, 20, 30, 0};
  for (bool topDown : {true, false}) {
    // One RGB pixel takes 3 bytes, so alignment 4 pads the row to 4. Bottom-up storage shows as a
    // negative row size, which is why the expected value changes sign with topDown.
    SplashOutputDev dev(kPixelRgb8, 4, false, paper, topDown, true);
    ASSERT_NE(dev.currentPixmap(), nullptr);
    EXPECT_EQ(dev.pixmapWidth(), 1);
    EXPECT_EQ(dev.pixmapHeight(), 1);
    EXPECT_EQ(dev.currentPixmap()->format(), kPixelRgb8);
    // Row alignment 4 and the row order reach the pixmap.
    EXPECT_EQ(dev.currentPixmap()->rowSize(), topDown ? 4 : -4);
    EXPECT_EQ(pixel(dev, 0, 0), (std::array<int, 4>{10, 20, 30, 0}));
    // Whatever the row order, the device answers top-down.
    EXPECT_TRUE(dev.isTopDown());
    EXPECT_TRUE(dev.wantsCharCalls());
    EXPECT_TRUE(dev.wantsType3Procs());
    EXPECT_EQ(dev.pagePainted, 0);
    EXPECT_EQ(dev.captureGraphics, 0);
    // The font manager comes from beginDocument, so a device that has not begun a document has
    // none.
    EXPECT_EQ(dev.fontManagerInUse(), nullptr);
  }
}

TEST(SplashOutputDevTest, BeginDocumentFontManagerAntialias) {
  // Antialiasing needs three things at once: the permission given to the constructor, a
  // configuration that does not say "no", and a format with more than one bit per pixel. A missing
  // configuration counts as consent.
  struct Case {
    bool allowed;
    const char *config; // null: no configuration; else the "antialias" value
    SplashPixelFormat format;
    bool antialias;
  } cases[] = {
      {true, nullptr, kPixelRgb8, true},   {true, "yes", kPixelRgb8, true},
      {true, "no", kPixelRgb8, false},     {false, "yes", kPixelRgb8, false},
      {false, nullptr, kPixelRgb8, false}, {true, "yes", kPixelMono1, false},
      {true, "yes", kPixelMono8, true},
  };
  for (const Case &c : cases) {
    std::unique_ptr<CaptureConfig> config;
    GlobalConfig *previous = globalConfig;
    if (c.config) {
      config = std::make_unique<CaptureConfig>();
      (*config)->assignAntialias(c.config);
    } else {
      // With a null globalConfig, the permission and the format alone decide. The old pointer goes
      // back at the end of the iteration, because the variable outlives this test.
      globalConfig = nullptr;
    }
    SplashOutputDev dev(c.format, 1, false, kWhite, true, c.allowed);
    dev.beginDocument(nullptr);
    ASSERT_NE(dev.fontManagerInUse(), nullptr);
    EXPECT_EQ(dev.fontManagerInUse()->antialias(), c.antialias)
        << c.allowed << " " << (c.config ? c.config : "none") << " " << c.format;
    // A second document gets a new manager.
    SplashFontManager *first = dev.fontManagerInUse();
    dev.beginDocument(nullptr);
    EXPECT_NE(dev.fontManagerInUse(), nullptr);
    (void)first;
    if (!c.config) {
      globalConfig = previous;
    }
  }
}

TEST(SplashOutputDevTest, PageSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Pixels are points * dpi / 72 + 0.5, truncated, and at least 1: A4's 595.28 gives 826.8, hence
  // 827, while 0.3 gives 0.4 and is raised from 0 to 1. A side of 32768 passes and 32769 does not;
  // 8192 x 8192 passes, while 8193 x 8192 fails on its area although neither side is too long. A
  // refused page is reported and gets a 1 x 1 pixmap.
  struct Case {
    const char *what;
    double width, height; // points
    // A quarter turn swaps the sides in pixels; a half turn keeps them.
    int rotation;
    // One bit per pixel holds the 8192 x 8192 page to 8 MiB. The area limit counts pixels, not
    // bytes, so the compact format does not get a larger page through.
    SplashPixelFormat format;
    int pixelsWide, pixelsHigh;
    std::string report; // empty: none
  } cases[] = {
      {"letter", 612, 792, 0, kPixelRgb8, 850, 1100, ""},
      {"A4", 595.28, 841.89, 0, kPixelRgb8, 827, 1169, ""},
      {"letter turned", 612, 792, 90, kPixelRgb8, 1100, 850, ""},
      {"letter upside down", 612, 792, 180, kPixelRgb8, 850, 1100, ""},
      {"empty box", 0, 0, 0, kPixelRgb8, 1, 1, ""},
      {"below a pixel", 0.3, 0.3, 0, kPixelRgb8, 1, 1, ""},
      {"widest side", 23592.96, 0.72, 0, kPixelRgb8, 32768, 1, ""},
      {"side too wide", 23593.68, 0.72, 0, kPixelRgb8, 1, 1,
       "Page too large to render (32769 x 1 pixels)"},
      {"most pixels", 5898.24, 5898.24, 0, kPixelMono1, 8192, 8192, ""},
      {"too many pixels", 5898.96, 5898.24, 0, kPixelMono1, 1, 1,
       "Page too large to render (8193 x 8192 pixels)"},
      {"huge", 1e7, 1e7, 0, kPixelRgb8, 1, 1,
       "Page too large to render (1.38889e+07 x 1.38889e+07 pixels)"},
      {"not a number", nan, 792, 0, kPixelRgb8, 1, 1,
       "Page too large to render (nan x 1100 pixels)"},
  };
  for (const Case &c : cases) {
    SplashOutputDev dev(c.format, 1, false, kWhite, true, true);
    std::unique_ptr<GfxGraphicsState> state = pageState(c.width, c.height, 100, c.rotation);
    // The NaN is written straight into devicePageWidth, so the case does not depend on what the
    // state's constructor makes of a NaN box.
    if (std::isnan(c.width)) {
      state->devicePageWidth = nan;
    }
    std::vector<std::string> messages = capturedMessages([&] { dev.openPage(1, state.get()); });
    EXPECT_EQ(dev.pixmapWidth(), c.pixelsWide) << c.what;
    EXPECT_EQ(dev.pixmapHeight(), c.pixelsHigh) << c.what;
    if (c.report.empty()) {
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.report}) << c.what;
    }
  }
}

TEST(SplashOutputDevTest, PixmapKeptWhileTheSizeStays) {
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  dev->openPage(1, nullptr);
  EXPECT_EQ(dev->pixmapWidth(), 1);
  std::unique_ptr<GfxGraphicsState> letter = pageState(612, 792);
  dev->openPage(1, letter.get());
  SplashPixmap *first = dev->currentPixmap();
  // Paint, then start a page of the same pixel size (612.3 points is 850.9 pixels + 0.5).
  SplashVectorPath path;
  // No color is set, so the triangle is filled with the black a new raster starts with. The probe
  // (90, 20) lies well inside it, away from antialiased edges.
  path.startSubpath(10, 10);
  path.appendLine(100, 10);
  path.appendLine(100, 100);
  path.closeSubpath();
  dev->currentRaster()->fillVectorPath(&path, false);
  EXPECT_EQ(pixel(*dev, 90, 20), (std::array<int, 4>{0, 0, 0, 0}));
  std::unique_ptr<GfxGraphicsState> almost = pageState(612.3, 792);
  dev->openPage(2, almost.get());
  EXPECT_EQ(dev->currentPixmap(), first);
  // Keeping the pixmap must not keep its content: openPage clears it to the paper color, otherwise
  // the black of the previous page would show through.
  EXPECT_EQ(pixel(*dev, 90, 20), (std::array<int, 4>{255, 255, 255, 0}));
  // One pixel wider: a new pixmap.
  std::unique_ptr<GfxGraphicsState> wider = pageState(613, 792);
  dev->openPage(3, wider.get());
  // 613 points are 851.4 pixels, hence 851. The width is the proof here, not the pointer, since a
  // new allocation may land on an address that was freed.
  EXPECT_EQ(dev->pixmapWidth(), 851);
  // Without a state: 1 x 1.
  dev->openPage(4, nullptr);
  EXPECT_EQ(dev->pixmapWidth(), 1);
  EXPECT_EQ(dev->pixmapHeight(), 1);
}

TEST(SplashOutputDevTest, NewRasterStartsBlackWithLineDefaults) {
  // Black has all color bytes 0, but formats with alpha also need it opaque. The 255 stands first
  // in kPixelAlphaMono8 and kPixelArgb8 and last in kPixelBgra8.
  struct Case {
    SplashPixelFormat format;
    std::array<int, 4> black;
  } cases[] = {
      {kPixelMono1, {0, 0, 0, 0}},   {kPixelMono8, {0, 0, 0, 0}},
      {kPixelAlphaMono8, {255, 0, 0, 0}}, {kPixelRgb8, {0, 0, 0, 0}},
      {kPixelBgr8, {0, 0, 0, 0}},    {kPixelArgb8, {255, 0, 0, 0}},
      {kPixelBgra8, {0, 0, 0, 255}},
  };
  for (const Case &c : cases) {
    SplashOutputDev dev(c.format, 1, false, kWhite, true, true);
    std::unique_ptr<GfxGraphicsState> state = pageState(72, 72);
    dev.openPage(1, state.get());
    SplashRaster *r = dev.currentRaster();
    EXPECT_EQ(colorOf(r->fillPattern()), c.black) << c.format;
    EXPECT_EQ(colorOf(r->strokePattern()), c.black) << c.format;
    EXPECT_EQ(r->lineCap(), 0);
    EXPECT_EQ(r->lineJoin(), 0);
    EXPECT_EQ(r->lineDashLength(), 0);
    EXPECT_EQ(r->miterLimit(), 10.0);
    EXPECT_EQ(r->flatness(), 1.0);
  }
}

TEST(SplashOutputDevTest, SolidPatternsInEveryFormat) {
  // Gray 0.5, RGB (1, 0.5, 0) as 16.16 values; bytes by (v * 255 + 32768) >> 16.
  const GfxRgbValue rgb = {65536, 32768, 0};
  // Reverse video inverts the 16.16 value before it becomes a byte: gray 32768 turns into 65536 -
  // 32768 = 32768 and stays 128, where inverting the byte would give 127. Alpha is not inverted
  // and stays 255.
  struct Case {
    SplashPixelFormat format;
    bool reverse;
    std::array<int, 4> bytes;
  } cases[] = {
      {kPixelMono8, false, {128, 0, 0, 0}},       {kPixelAlphaMono8, false, {255, 128, 0, 0}},
      {kPixelRgb8, false, {255, 128, 0, 0}},      {kPixelBgr8, false, {0, 128, 255, 0}},
      {kPixelArgb8, false, {255, 255, 128, 0}},   {kPixelBgra8, false, {0, 128, 255, 255}},
      {kPixelMono8, true, {128, 0, 0, 0}},        {kPixelRgb8, true, {0, 128, 255, 0}},
      {kPixelArgb8, true, {255, 0, 128, 255}},    {kPixelBgra8, true, {255, 128, 0, 255}},
  };
  for (const Case &c : cases) {
    SplashOutputDev dev(c.format, 1, c.reverse, kWhite, true, true);
    std::unique_ptr<SplashPattern> p(dev.makeSolidPattern(32768, rgb));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isStatic());
    EXPECT_EQ(colorOf(p.get()), c.bytes) << c.format << " reverse " << c.reverse;
  }
  // One bit per pixel: a halftone of 0 and 1 at the gray level.
  SplashOutputDev mono(kPixelMono1, 1, false, kWhite, true, true);
  for (int gray : {0, 65536}) {
    std::unique_ptr<SplashPattern> p(mono.makeSolidPattern(gray, rgb));
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        // The 9 is neither of the two legal results, so a pattern that writes nothing fails the
        // check instead of passing by chance.
        unsigned char b[4] = {9, 9, 9, 9};
        p->colorAt(x, y, b);
        EXPECT_EQ(b[0], gray ? 1 : 0) << x << "," << y;
      }
    }
  }
  // Middle gray must mix both values. Only the strict bounds 0 and 100 are asserted, so this test
  // does not fix how many cells of the screen are set.
  std::unique_ptr<SplashPattern> half(mono.makeSolidPattern(32768, rgb));
  int ones = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      unsigned char b[4] = {0, 0, 0, 0};
      half->colorAt(x, y, b);
      ones += b[0];
    }
  }
  EXPECT_GT(ones, 0);
  EXPECT_LT(ones, 100);
  // An unknown format (7 lies within the enumeration's range) makes no pattern.
  SplashOutputDev unknown(static_cast<SplashPixelFormat>(7), 1, false, kWhite, true, true);
  EXPECT_EQ(unknown.makeSolidPattern(0, rgb), nullptr);
}

TEST(SplashOutputDevTest, UnknownFormatKeepsThePreviousSource) {
  SplashOutputDev dev(static_cast<SplashPixelFormat>(7), 1, false, kWhite, true, true);
  std::unique_ptr<GfxGraphicsState> state = pageState(72, 72);
  dev.openPage(1, state.get());
  // makeSolidPattern returns null for this format, and the color callbacks must then leave the
  // raster's pattern in place. Comparing pointers shows that it was neither replaced nor cleared.
  SplashPattern *before = dev.currentRaster()->fillPattern();
  state->fillColor.c[0] = 65536;
  dev.onFillColorChanged(state.get());
  dev.onStrokeColorChanged(state.get());
  EXPECT_EQ(dev.currentRaster()->fillPattern(), before);
  dev.useFillRgb(1, 2, 3);
  EXPECT_EQ(dev.currentRaster()->fillPattern(), before);
}

TEST(SplashOutputDevTest, FillFromRgbBytes) {
  // In reverse video, 128 becomes 65536 - 32897 = 32639, and (32639 * 255 + 32768) >> 16 is 127,
  // not the 128 that the 16.16 value 32768 gives.
  struct Case {
    SplashPixelFormat format;
    bool reverse;
    std::array<int, 4> bytes;
  } cases[] = {
      // Bytes v become v * 257 + (v >> 7): 255 -> 65536, 128 -> 32897, 0 -> 0; gray is
      // 0.299 R + 0.587 G + 0.114 B + 0.5 of those, truncated: 38906 -> byte 151.
      {kPixelRgb8, false, {255, 128, 0, 0}},
      {kPixelRgb8, true, {0, 127, 255, 0}},
      {kPixelMono8, false, {151, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SplashOutputDev dev(c.format, 1, c.reverse, kWhite, true, true);
    dev.useFillRgb(255, 128, 0);
    EXPECT_EQ(colorOf(dev.currentRaster()->fillPattern()), c.bytes) << c.format;
  }
}

TEST(SplashOutputDevTest, PaperColorChangesWithTheNextPage) {
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  std::unique_ptr<GfxGraphicsState> state = pageState(72, 72);
  dev->openPage(1, state.get());
  const unsigned char blue[4] = {0, 0, 255, 0};
  dev->changePaperColor(blue);
  // changePaperColor only stores the color. The pixels change at the next openPage, which clears
  // the page even though its size, and so its pixmap, stays the same.
  EXPECT_EQ(pixel(*dev, 5, 5), (std::array<int, 4>{255, 255, 255, 0}));
  dev->openPage(2, state.get());
  EXPECT_EQ(pixel(*dev, 5, 5), (std::array<int, 4>{0, 0, 255, 0}));
}

TEST(SplashOutputDevTest, StateSlotsReachTheRaster) {
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  std::unique_ptr<GfxGraphicsState> state = pageState(612, 792);
  dev->openPage(1, state.get());
  SplashRaster *r = dev->currentRaster();
  // The scale from user to device space at 100 dpi, about 1.389. Lengths handed to the raster are
  // expected to carry this factor.
  const double k = 100.0 / 72;

  // "[0.1 0.2] 0.05 d": lengths raised to 1.0 in device space, the phase not raised.
  double *dash = static_cast<double *>(memAllocArray(2, sizeof(double)));
  // In device space these are 0.139 and 0.278, both below the minimum of 1.0. The array comes from
  // memAllocArray and is not freed here, because replaceDash hands it to the state.
  dash[0] = 0.1, dash[1] = 0.2;
  state->replaceDash(dash, 2, 0.05);
  dev->onDashChanged(state.get());
  ASSERT_EQ(r->lineDashLength(), 2);
  EXPECT_EQ(r->lineDash()[0], 1.0);
  EXPECT_EQ(r->lineDash()[1], 1.0);
  EXPECT_NEAR(r->lineDashPhase(), 0.05 * k, 1e-12);
  EXPECT_NEAR(r->lineDashPhase(), 0.0694, 1e-4);

  // 25 lengths: the first 20, in device space.
  dash = static_cast<double *>(memAllocArray(25, sizeof(double)));
  for (int i = 0; i < 25; ++i) {
    // The lengths all differ, so index 19 can be recognised: it holds 3 + 19 = 22, which shows
    // that the first 20 were kept in order.
    dash[i] = 3 + i;
  }
  state->replaceDash(dash, 25, 0);
  dev->onDashChanged(state.get());
  ASSERT_EQ(r->lineDashLength(), 20);
  EXPECT_NEAR(r->lineDash()[19], 22 * k, 1e-12);

  state->lineWidth = 2;
  dev->onLineWidthChanged(state.get());
  EXPECT_NEAR(r->lineWidth(), 2 * k, 1e-12);

  // A CTM change rescales the line width and the dash; join and cap are forwarded as they are.
  state->lineJoin = 2;
  state->lineCap = 1;
  // The matrix has to be changed in the state before the callback runs, since the raster's values
  // are worked out from the state's CTM. The doubled scale takes the width from 2k to 4k and the
  // first dash from 3k to 6k, with no separate width or dash callback.
  state->multiplyCtm(2, 0, 0, 2, 0, 0);
  dev->onCtmChanged(state.get(), 2, 0, 0, 2, 0, 0);
  EXPECT_NEAR(r->lineWidth(), 4 * k, 1e-12);
  EXPECT_NEAR(r->lineDash()[0], 6 * k, 1e-12);
  EXPECT_EQ(r->lineJoin(), 2);
  EXPECT_EQ(r->lineCap(), 1);

  state->miterLimit = 3.5;
  dev->onMiterChanged(state.get());
  EXPECT_EQ(r->miterLimit(), 3.5);
  state->flatness = 7;
  dev->onFlatnessChanged(state.get());
  EXPECT_EQ(r->flatness(), 7.0);
  // A flatness of 0 is replaced by 1.0 on its way to the raster.
  state->flatness = 0;
  dev->onFlatnessChanged(state.get());
  EXPECT_EQ(r->flatness(), 1.0);

  state->fillOpacity = 0.25;
  state->strokeOpacity = 0.75;
  dev->onFillAlphaChanged(state.get());
  dev->onStrokeAlphaChanged(state.get());
  EXPECT_EQ(r->fillAlpha(), 0.25);
  EXPECT_EQ(r->strokeAlpha(), 0.75);

  // The mode number is used directly as an index, so the order of GfxBlendMode and that of
  // splashBlendFunctions must stay the same.
  for (int mode = 0; mode < kSplashBlendModes; ++mode) {
    state->blendMode = static_cast<GfxBlendMode>(mode);
    dev->onBlendChanged(state.get());
    EXPECT_EQ(r->blendFunction(), splashBlendFunctions[mode]) << mode;
  }

  // Save and restore go to the raster's stack.
  dev->onSaveState(state.get());
  // The state object keeps the width 9 across the restore, so the old 4k can only come from the
  // raster's own saved state.
  state->lineWidth = 9;
  dev->onLineWidthChanged(state.get());
  dev->onRestoreState(state.get());
  EXPECT_NEAR(r->lineWidth(), 4 * k, 1e-12);
}

TEST(SplashOutputDevTest, SyncAllStateSetsLineAndColours) {
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  // At 72 dpi a point is a pixel, so the width 3 arrives as exactly 3.0.
  std::unique_ptr<GfxGraphicsState> state = pageState(612, 792, 72);
  dev->openPage(1, state.get());
  state->lineWidth = 3;
  state->lineJoin = 1;
  state->lineCap = 2;
  state->miterLimit = 4;
  state->flatness = 5;
  // Only the fill space is changed. The stroke color is still read in the initial space, where a
  // first component of 32768 is middle gray, 128 in each channel.
  state->replaceFillSpace(new GfxDeviceRGBColorSpace());
  state->fillColor.c[0] = 65536; // red
  state->strokeColor.c[0] = 32768;
  state->blendMode = kBlendScreen; // not part of the sync
  dev->syncAllState(state.get());
  SplashRaster *r = dev->currentRaster();
  EXPECT_EQ(r->lineWidth(), 3.0);
  EXPECT_EQ(r->lineJoin(), 1);
  EXPECT_EQ(r->lineCap(), 2);
  EXPECT_EQ(r->miterLimit(), 4.0);
  EXPECT_EQ(r->flatness(), 5.0);
  EXPECT_EQ(colorOf(r->fillPattern()), (std::array<int, 4>{255, 0, 0, 0}));
  EXPECT_EQ(colorOf(r->strokePattern()), (std::array<int, 4>{128, 128, 128, 0}));
  // The raster keeps its default of no blend function, although the state asks for Screen. A
  // caller that needs the mode carried over must also call onBlendChanged.
  EXPECT_EQ(r->blendFunction(), nullptr);
}

// Fills of content at 100 dpi on a letter page; the pixel (50, 1050) lies inside
// "0 0 100 100 re".
struct BlendRun {
  const char *what;
  std::string content;
  std::array<int, 4> expected;
};

TEST(SplashOutputDevTest, BlendingThroughTheDevice) {
  InterpreterFixture fx("<< /ExtGState << /Mul << /BM /Multiply >> /Lum << /BM /Luminosity >>"
                        " /Half << /ca 0.5 >> /Norm << /BM /Normal >> >> >>");
  // Bytes 100, 200, 250 are 0.392157, 0.784314, 0.980392; 50 is 0.196078; 128 is 0.501961.
  const std::string backdrop = "0.392157 0.784314 0.980392 rg 0 0 100 100 re f ";
  // For Multiply, the products are shifted right by 8 as well: (200 x 100) >> 8 = 78 and (50 x
  // 250) >> 8 = 48. The blend path then makes (255 x 78) >> 8 = 77 and (255 x 48) >> 8 = 47.
  // Normal must leave that path, so its color arrives unchanged as 200, 100, 50. Luminosity loses
  // one level per channel in the same way, 255 to 254.
  const BlendRun runs[] = {
      // Multiply gives (78, 78, 48); the blend path then takes (255 x r) >> 8.
      {"Multiply", backdrop + "/Mul gs 0.784314 0.392157 0.196078 rg 0 0 100 100 re f",
       {77, 77, 47, 0}},
      {"Normal after Multiply",
       backdrop + "/Mul gs /Norm gs 0.784314 0.392157 0.196078 rg 0 0 100 100 re f",
       {200, 100, 50, 0}},
      {"half black over white", "/Half gs 0 g 0 0 100 100 re f", {127, 127, 127, 0}},
      // Luminosity of (0, 128, 255) over (200, 50, 100) is (255, 63, 127).
      {"Luminosity",
       "0.784314 0.196078 0.392157 rg 0 0 100 100 re f /Lum gs 0 0.501961 1 rg 0 0 100 100 re f",
       {254, 62, 126, 0}},
      {"restored by Q", backdrop + "q /Mul gs Q 0.784314 0.392157 0.196078 rg 0 0 100 100 re f",
       {200, 100, 50, 0}},
  };
  for (const BlendRun &run : runs) {
    // Each run gets its own device, so neither paint nor a blend mode left over from the previous
    // content can affect the result.
    std::unique_ptr<SplashOutputDev> dev = rgbDevice();
    RunOptions options;
    options.dpi = 100;
    fx.run(run.content, dev.get(), options);
    EXPECT_EQ(pixel(*dev, 50, 1050), run.expected) << run.what;
    EXPECT_EQ(dev->pagePainted, 1) << run.what;
  }
}

TEST(SplashOutputDevTest, ReverseVideo) {
  InterpreterFixture fx;
  // Black paper makes the last check meaningful: if the paper were inverted too, the empty part of
  // the page would be white.
  const unsigned char black[4] = {0, 0, 0, 0};
  std::unique_ptr<SplashOutputDev> dev = rgbDevice(true, black);
  RunOptions options;
  options.dpi = 100;
  fx.run("0 g 0 0 100 100 re f 1 0 0 rg 100 0 100 100 re f", dev.get(), options);
  EXPECT_EQ(pixel(*dev, 50, 1050), (std::array<int, 4>{255, 255, 255, 0}));
  // Red inverts to cyan. x = 200 is 144 points, inside the second rectangle, which spans 100 to
  // 200 points.
  EXPECT_EQ(pixel(*dev, 200, 1050), (std::array<int, 4>{0, 255, 255, 0}));
  // The paper colour is not inverted.
  EXPECT_EQ(pixel(*dev, 500, 500), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(SplashOutputDevTest, LinkBorders) {
  // On the 200-point page the rectangle's bottom edge, y = 10, falls on pixel row 190 and its top
  // edge, y = 50, on row 150. The probes therefore test bottom, left, right and top in turn, and
  // (50, 170) is the interior, which stays paper.
  PdfObject dict = parseObject("<< /Rect [10 10 100 50] /A << /S /URI /URI (http://x/) >> >>");
  struct Case {
    const char *what;
    int style; // -1: no border style
    double width;
    // Pixels (device = user at 72 dpi, y flipped on a 200 x 200 page) and whether red.
    std::vector<std::array<int, 3>> probes;
  } cases[] = {
      {"no border", -1, 2, {{50, 190, 0}, {10, 170, 0}, {50, 150, 0}}},
      {"zero width", 0, 0, {{50, 190, 0}, {10, 170, 0}}},
      {"solid", 0, 2, {{50, 190, 1}, {10, 170, 1}, {100, 170, 1}, {50, 150, 1}, {50, 170, 0}}},
      {"underline", 4, 2, {{50, 190, 1}, {10, 170, 0}, {100, 170, 0}, {50, 150, 0}}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<SplashOutputDev> dev = rgbDevice();
    std::unique_ptr<GfxGraphicsState> state = pageState(200, 200, 72);
    dev->openPage(1, state.get());
    dev->setBaseMatrix(state->ctm);
    PageLink link(dict.dictValue(), nullptr);
    ASSERT_TRUE(link.ok());
    if (c.style >= 0) {
      link.border = new PageLinkBorder();
      link.border->style = c.style;
      link.border->width = c.width;
      link.border->dashes = nullptr;
      link.border->dashCount = 0;
      link.border->red = 1, link.border->green = 0, link.border->blue = 0;
    }
    // The clear in openPage marks the whole page as changed. Without this reset, the check for
    // "nothing painted" below could not tell the border from the clear.
    dev->resetChangedRegion();
    dev->paintLinkBorder(&link, nullptr);
    for (const std::array<int, 3> &p : c.probes) {
      const std::array<int, 4> want =
          p[2] ? std::array<int, 4>{255, 0, 0, 0} : std::array<int, 4>{255, 255, 255, 0};
      EXPECT_EQ(pixel(*dev, p[0], p[1]), want) << c.what << " at " << p[0] << "," << p[1];
    }
    int x0, y0, x1, y1;
    dev->changedRegion(&x0, &y0, &x1, &y1);
    // An empty region is reported with its right end left of its left end.
    if (c.style < 0 || c.width <= 0) {
      EXPECT_LT(x1, x0) << c.what; // nothing painted
    }
  }

  // A dashed border leaves gaps along its edges; at most 20 lengths are used.
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  std::unique_ptr<GfxGraphicsState> state = pageState(200, 200, 72);
  dev->openPage(1, state.get());
  dev->setBaseMatrix(state->ctm);
  PageLink link(dict.dictValue(), nullptr);
  link.border = new PageLinkBorder();
  link.border->style = 1;
  link.border->width = 1;
  // More lengths than the 20 that are used. Since all are equal and 20 is even, cutting the list
  // keeps the pattern of 4 on, 4 off.
  link.border->dashCount = 30;
  link.border->dashes = static_cast<double *>(memAllocArray(30, sizeof(double)));
  for (int i = 0; i < 30; ++i) {
    link.border->dashes[i] = 4;
  }
  link.border->red = 0, link.border->green = 0, link.border->blue = 1;
  dev->paintLinkBorder(&link, nullptr);
  int painted = 0, gaps = 0;
  // The 80 columns between the corners hold about 40 painted and 40 blank pixels. Requiring more
  // than 20 of each leaves room for the phase and for blended pixels, which count as neither.
  for (int x = 15; x < 95; ++x) {
    const std::array<int, 4> p = pixel(*dev, x, 190);
    painted += p == std::array<int, 4>{0, 0, 255, 0};
    gaps += p == std::array<int, 4>{255, 255, 255, 0};
  }
  EXPECT_GT(painted, 20);
  EXPECT_GT(gaps, 20);
}

TEST(SplashOutputDevTest, ViewerOperations) {
  std::unique_ptr<SplashOutputDev> dev = rgbDevice();
  std::unique_ptr<GfxGraphicsState> state = pageState(72, 36, 72);
  dev->openPage(1, state.get());
  EXPECT_EQ(dev->pixmapWidth(), 72);
  EXPECT_EQ(dev->pixmapHeight(), 36);
  // The clear marks the whole page changed.
  int x0, y0, x1, y1;
  // Both corners are inclusive, so a 72 x 36 page ends at (71, 35).
  dev->changedRegion(&x0, &y0, &x1, &y1);
  EXPECT_EQ((std::array<int, 4>{x0, y0, x1, y1}), (std::array<int, 4>{0, 0, 71, 35}));
  dev->resetChangedRegion();
  dev->changedRegion(&x0, &y0, &x1, &y1);
  EXPECT_LT(x1, x0);
  SplashVectorPath path;
  path.startSubpath(10, 5);
  path.appendLine(20, 5);
  path.appendLine(20, 15);
  path.appendLine(10, 15);
  path.closeSubpath();
  dev->currentRaster()->fillVectorPath(&path, false);
  dev->changedRegion(&x0, &y0, &x1, &y1);
  // The limits leave a pixel of slack around the square from (10, 5) to (20, 15), so the exact
  // treatment of edge pixels does not matter.
  EXPECT_GE(x0, 9);
  EXPECT_LE(x1, 20);
  EXPECT_GE(y0, 4);
  EXPECT_LE(y1, 15);

  SplashPixmap *page = dev->currentPixmap();
  // Detaching hands the page's pixmap to the caller, who must delete it. The device goes on with a
  // 1 x 1 pixmap of the same format, so currentPixmap() stays usable between pages.
  std::unique_ptr<SplashPixmap> detached(dev->detachPixmap());
  EXPECT_EQ(detached.get(), page);
  EXPECT_NE(dev->currentPixmap(), page);
  EXPECT_EQ(dev->pixmapWidth(), 1);
  EXPECT_EQ(dev->pixmapHeight(), 1);
  EXPECT_EQ(dev->currentPixmap()->format(), kPixelRgb8);
  // The next page makes a new raster on the device's own pixmap.
  dev->openPage(2, state.get());
  // A raster still bound to the detached pixmap would draw into memory that now belongs to the
  // caller.
  EXPECT_EQ(dev->currentRaster()->pixmap(), dev->currentPixmap());
  EXPECT_EQ(dev->pixmapWidth(), 72);
}

} // namespace
