#include "platform/PngImage.h"

#include "platform/support/PlatformTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Rgba = PngPixels::Rgba;

// The page bitmap of the tests: 850 x 1100 pixels, pixel (x, y) = (x mod 256, y mod 256, 7).
const int kPageWidth = 850, kPageHeight = 1100;

Rgba pagePixel(int x, int y) {
  return {x % 256, y % 256, 7, 255};
}

std::vector<unsigned char> pageRgb() {
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<size_t>(kPageWidth) * kPageHeight * 3);
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      Rgba p = pagePixel(x, y);
      rgb.push_back(static_cast<unsigned char>(p.r));
      rgb.push_back(static_cast<unsigned char>(p.g));
      rgb.push_back(static_cast<unsigned char>(p.b));
    }
  }
  return rgb;
}

class PngImageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch = new ScratchDir;
    ASSERT_TRUE(PngImage(kPageWidth, kPageHeight, pageRgb()).writePng(pagePng()));
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }
  static std::string pagePng() { return *scratch / "PageImg_0.png"; }

  static ScratchDir *scratch;
};

ScratchDir *PngImageTest::scratch = nullptr;

TEST_F(PngImageTest, PageBitmapToPng) {
  PngPixels png = readPng(pagePng());
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, kPageWidth);
  EXPECT_EQ(png.height, kPageHeight);
  for (int y = 0; y < kPageHeight; y += 7) {
    for (int x = 0; x < kPageWidth; x += 5) {
      ASSERT_EQ(png.at(x, y), pagePixel(x, y)) << x << ", " << y;
    }
  }
  EXPECT_EQ(png.at(kPageWidth - 1, kPageHeight - 1), pagePixel(kPageWidth - 1, kPageHeight - 1));
}

TEST_F(PngImageTest, LoadedPixels) {
  PngImage page(pagePng());
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.width(), kPageWidth);
  EXPECT_EQ(page.height(), kPageHeight);
  const int points[][2] = {{0, 0}, {255, 256}, {849, 1099}, {300, 700}};
  for (const auto &p : points) {
    const unsigned char *rgb = page.pixel(p[0], p[1]);
    Rgba expected = pagePixel(p[0], p[1]);
    EXPECT_EQ((Rgba{rgb[0], rgb[1], rgb[2], 255}), expected);
  }
}

// A cut of the page written as an RGB PNG and read back: its size, and every pixel equal to
// the page's pixel at the cut's origin plus (i, j).
void expectCut(const PngImage &page, const std::string &path, double x, double y, double w,
               double h, int x0, int y0, int width, int height) {
  SCOPED_TRACE(testing::Message() << "cut " << x << ", " << y << ", " << w << ", " << h);
  PngImage piece = page.crop(x, y, w, h);
  ASSERT_TRUE(piece.ok());
  ASSERT_TRUE(piece.writePng(path));
  PngPixels png = readPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_FALSE(png.hasAlpha) << "an RGB file is expected";
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  for (int j = 0; j < png.height; ++j) {
    for (int i = 0; i < png.width; ++i) {
      ASSERT_EQ(png.at(i, j), pagePixel(x0 + i, y0 + j)) << i << ", " << j;
    }
  }
}

TEST_F(PngImageTest, Cuts) {
  PngImage page(pagePng());
  ASSERT_TRUE(page.ok());
  struct Case {
    double x, y, w, h;
    int x0, y0, width, height;
  } cases[] = {
      // (72, 72)-(144, 108) points at 0.72 points per pixel.
      {72 / 0.72, 72 / 0.72, 72 / 0.72, 36 / 0.72, 100, 100, 100, 50},
      {100, 200, 50, 50, 100, 200, 50, 50},
      // Made integral outward.
      {10.5, 20.2, 3.1, 2.0, 10, 20, 4, 3},
      {10.9, 20.9, 0.2, 0.2, 10, 20, 2, 2},
      // Clipped to the page.
      {840, 1090, 50, 50, 840, 1090, 10, 10},
      {-5, -5, 10, 10, 0, 0, 5, 5},
      {0, 0, 1e300, 1e300, 0, 0, kPageWidth, kPageHeight},
      // A negative size reaches back from the origin.
      {100, 100, -10, -10, 90, 90, 10, 10},
  };
  int n = 0;
  for (const Case &c : cases) {
    expectCut(page, *scratch / ("PageImgsub_(" + std::to_string(n++) + ").png"), c.x, c.y, c.w, c.h,
              c.x0, c.y0, c.width, c.height);
  }
}

TEST_F(PngImageTest, CutsWithNothingLeft) {
  PngImage page(pagePng());
  ASSERT_TRUE(page.ok());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][4] = {
      {900, 0, 10, 10}, {0, 1100, 10, 10}, {-20, -20, 10, 10}, {5, 5, 0, 0},          {5, 5, 10, 0},
      {nan, 0, 10, 10}, {0, 0, inf, 10},   {0, 0, 10, -inf},   {-1e300, 3, 1e300, 1},
  };
  for (const auto &c : cases) {
    PngImage piece = page.crop(c[0], c[1], c[2], c[3]);
    EXPECT_FALSE(piece.ok()) << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3];
    EXPECT_FALSE(piece.writePng(*scratch / "nothing.png"));
  }
  EXPECT_FALSE(entryExists(*scratch / "nothing.png"));
}

TEST_F(PngImageTest, PixelsInMemory) {
  const PngImage page(kPageWidth, kPageHeight, pageRgb());
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.width(), kPageWidth);
  EXPECT_EQ(page.height(), kPageHeight);
  // A cut of the pixels in memory equals the cut of the page read back from its PNG.
  const PngImage fromFile(pagePng());
  const PngImage a = page.crop(10.5, 20.2, 300.1, 200.0);
  const PngImage b = fromFile.crop(10.5, 20.2, 300.1, 200.0);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(a.width()) * a.height() * 3), 0);
  // Sizes that do not agree with the pixels give no image.
  EXPECT_FALSE(PngImage(2, 2, std::vector<unsigned char>(11)).ok());
  EXPECT_FALSE(PngImage(0, 2, {}).ok());
  EXPECT_FALSE(PngImage(-1, -1, std::vector<unsigned char>(3)).ok());
}

TEST_F(PngImageTest, Failures) {
  // A PNG into a missing folder.
  EXPECT_FALSE(PngImage(kPageWidth, kPageHeight, pageRgb()).writePng(*scratch / "missing/p.png"));
  EXPECT_FALSE(entryExists(*scratch / "missing"));

  // Files that are not PNG images.
  ASSERT_TRUE(writeFile(*scratch / "text.ppm", "hello, not an image"));
  EXPECT_FALSE(PngImage(*scratch / "none.png").ok());
  EXPECT_FALSE(PngImage(*scratch / "text.ppm").ok());
  EXPECT_FALSE(PngImage(scratch->path()).ok());
  std::string png = readFile(pagePng());
  ASSERT_TRUE(writeFile(*scratch / "truncated.png", png.substr(0, png.size() / 2)));
  EXPECT_FALSE(PngImage(*scratch / "truncated.png").ok());

  PngImage page(pagePng());
  EXPECT_FALSE(page.crop(0, 0, 5, 5).writePng(*scratch / "missing/x.png"));
}

// Pictures written row by row: indices into palettes of 2, 4, 16 and 200 entries (1, 2, 4 and
// 8 bits a pixel, the rows' last byte padded), and RGBA pixels; each as Cairo reads it back.
TEST_F(PngImageTest, RowsThroughPalettesAndInFullColour) {
  const int width = 13, height = 5; // an odd width: packed rows end in part of a byte
  for (int entries : {2, 4, 16, 200, 0}) {
    SCOPED_TRACE(entries);
    std::vector<unsigned char> palette;
    for (int i = 0; i < entries; ++i) {
      palette.insert(palette.end(), {static_cast<unsigned char>(i), 50, 200,
                                     static_cast<unsigned char>(255 - i)});
    }
    auto colourOf = [&](int x, int y) -> Rgba {
      if (entries == 0) {
        return {x * 10, y * 20, 30, x == 0 ? 0 : 255 - x};
      }
      const int i = (x + 3 * y) % entries;
      return {i, 50, 200, 255 - i};
    };
    const std::string path = *scratch / ("rows" + std::to_string(entries) + ".png");
    ASSERT_TRUE(writePngRows(path, width, height, palette, [&](int y, unsigned char *row) {
      for (int x = 0; x < width; ++x) {
        if (entries > 0) {
          row[x] = static_cast<unsigned char>((x + 3 * y) % entries);
        } else {
          const Rgba c = colourOf(x, y);
          unsigned char *p = row + 4 * x;
          p[0] = static_cast<unsigned char>(c.r), p[1] = static_cast<unsigned char>(c.g);
          p[2] = static_cast<unsigned char>(c.b), p[3] = static_cast<unsigned char>(c.a);
        }
      }
    }));
    // The bit depth of the header (IHDR's ninth byte, at offset 24 of the file).
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(static_cast<int>(bytes[24]),
              entries == 2 ? 1 : entries == 4 ? 2 : entries == 16 ? 4 : 8);
    EXPECT_EQ(static_cast<int>(bytes[25]), entries > 0 ? 3 : 6); // palette, or RGBA
    PngPixels png = readPng(path);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, width);
    ASSERT_EQ(png.height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Cairo premultiplies.
        const Rgba c = colourOf(x, y);
        auto premultiplied = [&](int v) { return (v * c.a + 127) / 255; };
        const Rgba got = png.at(x, y);
        EXPECT_EQ(got.a, c.a) << x << ", " << y;
        EXPECT_NEAR(got.r, premultiplied(c.r), 1) << x << ", " << y;
        EXPECT_NEAR(got.g, premultiplied(c.g), 1) << x << ", " << y;
        EXPECT_NEAR(got.b, premultiplied(c.b), 1) << x << ", " << y;
      }
    }
  }
  // Refused: no size, a palette of a part entry or of more than 256, a missing folder (nothing
  // is left behind).
  auto zeros = [](int, unsigned char *) {};
  EXPECT_FALSE(writePngRows(*scratch / "none.png", 0, 5, {}, zeros));
  EXPECT_FALSE(writePngRows(*scratch / "none.png", 5, 5, {1, 2, 3}, zeros));
  EXPECT_FALSE(writePngRows(*scratch / "none.png", 5, 5, std::vector<unsigned char>(4 * 257),
                            zeros));
  EXPECT_FALSE(entryExists(*scratch / "none.png"));
  EXPECT_FALSE(writePngRows(*scratch / "missing/rows.png", 5, 5, {}, zeros));
  EXPECT_FALSE(entryExists(*scratch / "missing"));
}

} // namespace
