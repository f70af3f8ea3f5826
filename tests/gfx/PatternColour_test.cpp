#include "gfx/PatternColour.h"

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "gfx/support/GfxTestSupport.h"

namespace {

// x -> (x, x / 2, x / 4)
const std::string kRgbRamp =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>";

std::unique_ptr<GfxShading> shadingOf(const std::string &text) {
  PdfObject obj = parseObject(text);
  std::unique_ptr<GfxShading> shading;
  capturedMessages([&] { shading.reset(GfxShading::fromObject(&obj)); });
  return shading;
}

// The first component of a colour as a number, and the red, green and blue of an RGB one.
double first(const GfxColorValue &c) {
  return c.c[0] / 65536.0;
}

} // namespace

// Each kind of shading at points inside and beyond what it paints: axial and radial shadings
// held to their range (a point beyond an end takes that end's colour), the circle of the larger
// radius where two pass through a point, none where no circle does; a function-based shading at
// the point of its domain, held to it; a mesh at its nearest vertex.
TEST(PatternColour, ShadingColourAtAPoint) {
  const std::string triangles = std::string("\x00\x00\x00\x00", 4) +
                                std::string("\x00\x64\x00\x80", 4) +
                                std::string("\x00\x00\x64\xff", 4);
  const struct {
    const char *name;
    std::string shading;
    double x, y;
    bool found;
    double component; // the first component there
  } cases[] = {
      {"axial, inside", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                        "/Function " + kRgbRamp + " >>", 25, 40, true, 0.25},
      {"axial, before", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                        "/Function " + kRgbRamp + " >>", -50, 0, true, 0},
      {"axial, beyond, not extended", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 "
                                      "100 0] /Function " + kRgbRamp + " >>", 150, 0, true, 1},
      {"axial, its domain", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                            "/Domain [0.5 1] /Function " + kRgbRamp + " >>", 0, 0, true, 0.5},
      {"radial, rings", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 100] "
                        "/Function " + kRgbRamp + " >>", 80, 50, true, 0.3},
      {"radial, beyond", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 100] "
                         "/Function " + kRgbRamp + " >>", 250, 50, true, 1},
      // Circles of radius 10 moving along x: two pass through (40, 5), centred at 40 -+ 8.66.
      {"radial, the later circle", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 10 "
                                   "100 0 10] /Function " + kRgbRamp + " >>", 40, 5, true,
       (40 + std::sqrt(75.0)) / 100},
      {"radial, no circle", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 10 100 0 10] "
                            "/Function " + kRgbRamp + " >>", 40, 50, false, 0},
      {"function-based", "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix "
                         "[100 0 0 100 0 0] /Function " +
                             streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                        "{ pop }") + " >>", 30, 80, true, 0.3},
      {"function-based, held to its domain",
       "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [100 0 0 100 0 0] "
       "/Function " + streamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }") +
           " >>", -30, 80, true, 0},
      // Vertices (0, 0) 0, (100, 0) 0.5, (0, 100) 1 (8-bit fields, gray).
      {"triangle mesh", streamText("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                   "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                   triangles), 90, 5, true, 128 / 255.0},
      {"not a number", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                       "/Function " + kRgbRamp + " >>", NAN, 0, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GfxShading> shading = shadingOf(c.shading);
    ASSERT_NE(shading, nullptr);
    GfxColorValue colour{};
    EXPECT_EQ(shadingColourAt(*shading, c.x, c.y, &colour), c.found);
    if (c.found) {
      EXPECT_NEAR(first(colour), c.component, 1e-3);
    }
  }
}

// A shading pattern's colour at a device point: through the base CTM (here flipping the page)
// and the pattern's matrix into the shading's space. An uncoloured tiling pattern gives the
// colour given with it, in the underlying space; a coloured one gives none.
TEST(PatternColour, PatternColourAtADevicePoint) {
  const double base[6] = {1, 0, 0, -1, 0, 792};
  PdfObject shaded = parseObject("<< /PatternType 2 /Matrix [2 0 0 2 10 0] /Shading << "
                                 "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                                 "/Function " + kRgbRamp + " >> >>");
  std::unique_ptr<GfxPattern> pattern(GfxPattern::fromObject(&shaded));
  ASSERT_NE(pattern, nullptr);
  GfxRgbValue rgb{};
  // Device x 60 is user x 60, pattern x 25: a quarter along the axis.
  ASSERT_TRUE(patternColourAt(*pattern, nullptr, GfxColorValue{}, base, 60, 700, &rgb));
  EXPECT_NEAR(rgb.red / 65536.0, 0.25, 1e-3);
  EXPECT_NEAR(rgb.green / 65536.0, 0.125, 1e-3);
  EXPECT_NEAR(rgb.blue / 65536.0, 0.0625, 1e-3);

  const std::string tiling = "/PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                             "/YStep 10 /Resources << >>";
  PdfObject uncoloured = parseObject(streamText("/PaintType 2 " + tiling, "0 0 5 5 re f"));
  PdfObject coloured = parseObject(streamText("/PaintType 1 " + tiling, "0 0 5 5 re f"));
  std::unique_ptr<GfxPattern> cells(GfxPattern::fromObject(&uncoloured));
  std::unique_ptr<GfxPattern> drawn(GfxPattern::fromObject(&coloured));
  ASSERT_NE(cells, nullptr);
  ASSERT_NE(drawn, nullptr);
  GfxPatternColorSpace space(new GfxDeviceRGBColorSpace());
  GfxColorValue red{};
  red.c[0] = 65536;
  ASSERT_TRUE(patternColourAt(*cells, &space, red, base, 0, 0, &rgb));
  EXPECT_EQ(rgb.red, 65536);
  EXPECT_EQ(rgb.green, 0);
  EXPECT_FALSE(patternColourAt(*cells, nullptr, red, base, 0, 0, &rgb));
  EXPECT_FALSE(patternColourAt(*drawn, &space, red, base, 0, 0, &rgb));
}
