// Blend-mode functions: the integer formulas byte by byte, integer HSV, the non-separable modes
// per pixel format, and the table by blend-mode number.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "splash/SplashBlend.h"

namespace {

using Bytes = std::array<int, 4>;

// One call of a blend function on a single pixel. Lists shorter than four bytes are filled with
// zeros, and the length of the expected list says how many bytes the format may write.
struct BlendCase {
  const char *mode;
  SplashBlendFunction func;
  int format;
  Bytes src, dest;
  // Bytes written; the rest of the result must keep the marker.
  std::vector<int> expected;
};

constexpr int kMarker = 0xAA;

// The expected numbers pin the rounding as well as the formula. Multiply drops the low eight bits
// of the product: 200 * 100 = 20000 gives 78, and 255 * 255 gives 254, so white over white loses
// one step. A change to division by 255 would fail here.
TEST(SplashBlendTest, FormulasByModeAndFormat) {
  // ColorDodge is a sum held at 255 (50 + 60 = 110, 200 + 100 stops at 255) and ColorBurn is the
  // sum less 255, held at 0 (200 + 100 - 255 = 45). Overlay chooses its branch by the backdrop:
  // 127 under source 255 falls to 126, while 128 under source 10 rises to 133. In the HSV rows,
  // Hue takes H from the source, Saturation S, Color both, and Luminosity V; the rest comes from
  // the backdrop. Luminosity thus turns H 340 S 191 V 255 into (255, 63, 127).
  const BlendCase cases[] = {
      // Separable modes over one RGB pixel: each component on its own.
      {"Multiply", &blendMultiply, kPixelRgb8, {255, 200, 0}, {255, 100, 77}, {254, 78, 0}},
      {"Screen", &blendScreen, kPixelRgb8, {255, 100, 0}, {255, 100, 77}, {255, 161, 77}},
      {"Overlay", &blendOverlay, kPixelRgb8, {200, 200, 10}, {100, 200, 128}, {78, 244, 133}},
      {"Overlay below 128", &blendOverlay, kPixelRgb8, {10, 255, 0}, {127, 127, 0}, {4, 126, 0}},
      {"Darken", &blendDarken, kPixelRgb8, {10, 200, 7}, {20, 100, 7}, {10, 100, 7}},
      {"Lighten", &blendLighten, kPixelRgb8, {10, 200, 7}, {20, 100, 7}, {20, 200, 7}},
      {"ColorDodge", &blendColorDodge, kPixelRgb8, {200, 50, 0}, {100, 60, 0}, {255, 110, 0}},
      {"ColorBurn", &blendColorBurn, kPixelRgb8, {200, 50, 255}, {100, 60, 3}, {45, 0, 3}},
      {"HardLight", &blendHardLight, kPixelRgb8, {200, 100, 128}, {100, 200, 0}, {188, 156, 1}},
      {"SoftLight", &blendSoftLight, kPixelRgb8, {200, 100, 128}, {200, 10, 0}, {255, 0, 0}},
      {"SoftLight inside", &blendSoftLight, kPixelRgb8, {100, 130, 0}, {100, 10, 0}, {72, 12, 0}},
      {"Difference", &blendDifference, kPixelRgb8, {30, 200, 9}, {200, 30, 9}, {170, 170, 0}},
      {"Exclusion", &blendExclusion, kPixelRgb8, {30, 200, 9}, {200, 30, 9}, {170, 170, 0}},
      // Component counts: 1, 1, 2, 3, 3, 4, 4 bytes.
      {"Multiply one bit", &blendMultiply, kPixelMono1, {1, 1, 1, 1}, {1, 1, 1, 1}, {0}},
      {"Multiply gray", &blendMultiply, kPixelMono8, {200, 9, 9, 9}, {100, 9, 9, 9}, {78}},
      {"Multiply alpha gray", &blendMultiply, kPixelAlphaMono8, {255, 200}, {255, 100}, {254, 78}},
      {"Multiply BGR", &blendMultiply, kPixelBgr8, {50, 100, 200}, {250, 200, 100}, {48, 78, 78}},
      {"Multiply ARGB", &blendMultiply, kPixelArgb8, {255, 1, 2, 3}, {255, 255, 255, 255},
       {254, 0, 1, 2}},
      {"Screen BGRA", &blendScreen, kPixelBgra8, {0, 0, 0, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}},
      // Non-separable modes through HSV (RGB: source (0, 128, 255) is H 209 S 255 V 255;
      // backdrop (200, 50, 100) is H 340 S 191 V 200).
      {"Hue of red over gray", &blendHue, kPixelRgb8, {255, 0, 0}, {128, 128, 128},
       {128, 128, 128}},
      {"Hue", &blendHue, kPixelRgb8, {0, 128, 255}, {200, 50, 100}, {50, 127, 200}},
      {"Saturation", &blendSaturation, kPixelRgb8, {0, 128, 255}, {200, 50, 100}, {200, 0, 66}},
      {"Color", &blendColor, kPixelRgb8, {0, 128, 255}, {200, 50, 100}, {0, 103, 200}},
      {"Luminosity", &blendLuminosity, kPixelRgb8, {0, 128, 255}, {200, 50, 100}, {255, 63, 127}},
      // BGR keeps the byte order: the same colours as above.
      {"Luminosity BGR", &blendLuminosity, kPixelBgr8, {255, 128, 0}, {100, 50, 200},
       {127, 63, 255}},
      // One-bit, gray and the alpha formats take the backdrop.
      {"Hue gray", &blendHue, kPixelMono8, {10, 9, 9, 9}, {77, 9, 9, 9}, {77}},
      {"Color one bit", &blendColor, kPixelMono1, {1}, {0}, {0}},
      {"Luminosity alpha gray", &blendLuminosity, kPixelAlphaMono8, {255, 10}, {40, 77}, {40, 77}},
      {"Saturation ARGB", &blendSaturation, kPixelArgb8, {255, 0, 128, 255}, {255, 200, 50, 100},
       {255, 200, 50, 100}},
      {"Hue BGRA", &blendHue, kPixelBgra8, {255, 128, 0, 255}, {100, 50, 200, 255},
       {100, 50, 200, 255}},
  };
  for (const BlendCase &c : cases) {
    unsigned char src[4], dest[4], result[4];
    for (int i = 0; i < 4; ++i) {
      src[i] = static_cast<unsigned char>(c.src[i]);
      dest[i] = static_cast<unsigned char>(c.dest[i]);
      result[i] = kMarker;
    }
    c.func(src, dest, result, c.format);
    // All four bytes are compared, so a one-byte format that also touched bytes 1 to 3 would fail.
    for (size_t i = 0; i < 4; ++i) {
      const int want = i < c.expected.size() ? c.expected[i] : kMarker;
      EXPECT_EQ(result[i], want) << c.mode << " byte " << i;
    }
  }
}

TEST(SplashBlendTest, SeparableModesStayInByteRange) {
  // Over a grid of byte pairs the results keep the order the modes promise; a result that left
  // 0..255 and wrapped would break it.
  for (int s = 0; s < 256; s += 3) {
    // Steps of 3 and 5 both land on 255 exactly, so the grid includes the extreme pairs where
    // overflow is most likely.
    for (int d = 0; d < 256; d += 5) {
      const unsigned char src[4] = {static_cast<unsigned char>(s), 0, 0, 0};
      const unsigned char dest[4] = {static_cast<unsigned char>(d), 0, 0, 0};
      // Gray at eight bits has one component, so a single byte carries the whole result.
      auto run = [&](SplashBlendFunction f) {
        unsigned char out[4] = {0, 0, 0, 0};
        f(src, dest, out, kPixelMono8);
        return static_cast<int>(out[0]);
      };
      // Wrapping shows up as a broken bound: 201 + 100 = 301 would be stored as 45, below the
      // larger input, and 0 + 0 - 255 would be stored as 1, above the smaller one.
      const int lo = std::min(s, d), hi = std::max(s, d);
      EXPECT_GE(run(&blendScreen), hi) << s << " " << d;
      EXPECT_GE(run(&blendLighten), hi) << s << " " << d;
      EXPECT_GE(run(&blendColorDodge), hi) << s << " " << d;
      EXPECT_LE(run(&blendMultiply), lo) << s << " " << d;
      EXPECT_LE(run(&blendDarken), lo) << s << " " << d;
      EXPECT_LE(run(&blendColorBurn), lo) << s << " " << d;
      // Overlay is bounded by the backdrop alone, and the direction turns at 128; the grid tests
      // 125 and 130 on either side.
      if (d >= 128) {
        EXPECT_GE(run(&blendOverlay), d) << s << " " << d;
      } else {
        EXPECT_LE(run(&blendOverlay), d) << s << " " << d;
      }
      // Exclusion is held to the same bytes as Difference (30 and 200 give 170 in both), so
      // changing one formula alone fails here.
      EXPECT_EQ(run(&blendExclusion), run(&blendDifference)) << s << " " << d;
    }
  }
}

// Hue runs in whole degrees, saturation and value from 0 to 255, with fractions cut off. For (200,
// 50, 100) the spread is 150, so S = 150 * 255 / 200 = 191, and H = 360 - 60 * 50 / 150 = 340. For
// (0, 128, 255) the hue is 240 - 30.1 = 209.9, kept as 209.
TEST(SplashBlendTest, IntegerHsv) {
  struct HsvCase {
    int r, g, b, h, s, v;
  } toHsv[] = {
      {0, 128, 255, 209, 255, 255}, {255, 0, 0, 0, 255, 255},   {100, 100, 100, 0, 0, 100},
      {255, 255, 0, 60, 255, 255},  {0, 255, 0, 120, 255, 255}, {0, 255, 255, 180, 255, 255},
      {0, 0, 255, 240, 255, 255},   {255, 0, 255, 300, 255, 255}, {200, 50, 100, 340, 191, 200},
      {0, 0, 0, 0, 0, 0},
  };
  // Grays have no hue and report 0; black must also report saturation 0, where dividing by the
  // largest component would divide by zero.
  for (const HsvCase &c : toHsv) {
    int h, s, v;
    rgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
  // The way back is not exact, because the hue was cut to whole degrees: (0, 128, 255) became hue
  // 209, which returns (0, 131, 255). With saturation 0 the value is copied to the three
  // components.
  struct RgbCase {
    int h, s, v, r, g, b;
  } toRgb[] = {
      {90, 255, 255, 127, 255, 0}, {0, 0, 77, 77, 77, 77},     {209, 255, 255, 0, 131, 255},
      {340, 191, 200, 200, 50, 100}, {0, 255, 255, 255, 0, 0}, {240, 255, 255, 0, 0, 255},
      {300, 255, 255, 255, 0, 254},  {150, 128, 200, 99, 200, 149},
  };
  for (const RgbCase &c : toRgb) {
    int r, g, b;
    hsvToRgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(g, c.g) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(b, c.b) << c.h << "," << c.s << "," << c.v;
  }
}

// The position in the table is the mode number, so reordering entries would silently change which
// function a mode gets. Mode 0 has no function, and code that looks up the table has to expect the
// null.
TEST(SplashBlendTest, TableByModeNumber) {
  const SplashBlendFunction expected[kSplashBlendModes] = {
      nullptr,          &blendMultiply,   &blendScreen,    &blendOverlay,
      &blendDarken,     &blendLighten,    &blendColorDodge, &blendColorBurn,
      &blendHardLight,  &blendSoftLight,  &blendDifference, &blendExclusion,
      &blendHue,        &blendSaturation, &blendColor,      &blendLuminosity};
  for (int i = 0; i < kSplashBlendModes; ++i) {
    EXPECT_EQ(splashBlendFunctions[i], expected[i]) << i;
  }
}

} // namespace
