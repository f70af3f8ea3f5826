/*
 * Opens a font file through FreeType directly and reads glyph numbers, advances, outline boxes and
 * images from it as reference values. One library handle and one face serve the whole object. Each
 * measurement loads its glyph into the face's single slot, replacing the last one, so results are
 * copied out before returning. The lookups and measurements use the face untested, so callers
 * check face() first.
 */
#include "splash/support/FreeTypeOracle.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace splashtest {

FreeTypeOracle::FreeTypeOracle(const std::string &path) {
  FT_Init_FreeType(&lib);
  if (FT_New_Face(lib, path.c_str(), 0, &ftFace) != 0) {
    ftFace = nullptr;
  }
}

FreeTypeOracle::~FreeTypeOracle() {
  if (ftFace) {
    // The face goes before its library, because FT_Done_FreeType also destroys the faces still
    // open in it.
    FT_Done_Face(ftFace);
  }
  FT_Done_FreeType(lib);
}

unsigned int FreeTypeOracle::unicodeGlyph(unsigned long u) const {
  return FT_Get_Char_Index(ftFace, u);
}

unsigned int FreeTypeOracle::namedGlyph(const char *name) const {
  return FT_Get_Name_Index(ftFace, const_cast<char *>(name));
}

double FreeTypeOracle::advance(unsigned int glyph) const {
  EXPECT_EQ(FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_SCALE), 0);
  // FT_LOAD_NO_SCALE leaves metrics in font units, so an advance of 1255 at 2048 units per em
  // gives about 0.613.
  return static_cast<double>(ftFace->glyph->metrics.horiAdvance) / ftFace->units_per_EM;
}

std::vector<double> FreeTypeOracle::deviceBox(unsigned int glyph, const double *m) const {
  EXPECT_EQ(FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_SCALE), 0);
  const FT_Outline *outline = &ftFace->glyph->outline;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const double em = ftFace->units_per_EM;
  // Off-curve control points count too, so the box can be larger than the ink. With no points it
  // stays inverted, x0 > x1.
  for (int i = 0; i < outline->n_points; ++i) {
    const double u = outline->points[i].x / em, v = outline->points[i].y / em;
    const double x = u * m[0] + v * m[2], y = -(u * m[1] + v * m[3]);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {x0, y0, x1, y1};
}

std::vector<int> FreeTypeOracle::render(unsigned int glyph, int pixels, int width, int height,
                                        int ox, int oy) const {
  FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pixels));
  EXPECT_EQ(FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  EXPECT_EQ(FT_Render_Glyph(ftFace->glyph, FT_RENDER_MODE_NORMAL), 0);
  std::vector<int> grid(static_cast<size_t>(width * height), 0);
  const FT_Bitmap &b = ftFace->glyph->bitmap;
  for (unsigned int r = 0; r < b.rows; ++r) {
    for (unsigned int c = 0; c < b.width; ++c) {
      const int x = ox + ftFace->glyph->bitmap_left + static_cast<int>(c);
      // bitmap_top counts upward from the baseline: with oy = 20 and bitmap_top = 15 the first row
      // lands on y = 5.
      const int y = oy - ftFace->glyph->bitmap_top + static_cast<int>(r);
      if (x >= 0 && y >= 0 && x < width && y < height) {
        grid[static_cast<size_t>(y * width + x)] = b.buffer[r * static_cast<unsigned>(b.pitch) + c];
      }
    }
  }
  return grid;
}

void expectInkBox(const std::vector<int> &ink, const std::vector<double> &box, double ox,
                  double oy) {
  ASSERT_LE(ink[0], ink[2]) << "no ink";
  EXPECT_NEAR(ink[0], std::floor(box[0] + ox), 1);
  EXPECT_NEAR(ink[1], std::floor(box[1] + oy), 1);
  // The last touched pixel is inclusive: a right edge at 7.3 gives 8 - 1 = 7.
  EXPECT_NEAR(ink[2], std::ceil(box[2] + ox) - 1, 1);
  EXPECT_NEAR(ink[3], std::ceil(box[3] + oy) - 1, 1);
}

} // namespace splashtest
