#include "platform/PngImage.h"

#include "platform/support/PlatformTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using Rgba = PngPixels::Rgba;

// The page bitmap of the tests: 850 x 1100 pixels, pixel (x, y) = (x mod 256, y mod 256, 7).
const int kPageWidth = 850, kPageHeight = 1100;

Rgba pagePixel(int x, int y) {
  return {x % 256, y % 256, 7, 255};
}

std::string pagePpm() {
  std::string ppm =
      "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n255\n";
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      Rgba p = pagePixel(x, y);
      ppm += static_cast<char>(p.r);
      ppm += static_cast<char>(p.g);
      ppm += static_cast<char>(p.b);
    }
  }
  return ppm;
}

class PngImageTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    scratch = new ScratchDir;
    ASSERT_TRUE(writeFile(*scratch / "page.ppm", pagePpm()));
    ASSERT_TRUE(convertPpmToPng(*scratch / "page.ppm", pagePng()));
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

TEST_F(PngImageTest, GrayAndBitmapNetpbm) {
  // P5: a 4 x 2 gray ramp; P4: 10 x 2 bits, 1 is black, rows padded to whole bytes.
  ASSERT_TRUE(
      writeFile(*scratch / "gray.pgm", std::string("P5\n4 2\n255\n") +
                                           std::string("\x00\x40\x80\xFF\xFF\x80\x40\x00", 8)));
  ASSERT_TRUE(writeFile(*scratch / "bits.pbm",
                        std::string("P4\n10 2\n") + std::string("\xF0\x40\x0F\x80", 4)));
  ASSERT_TRUE(convertPpmToPng(*scratch / "gray.pgm", *scratch / "gray.png"));
  ASSERT_TRUE(convertPpmToPng(*scratch / "bits.pbm", *scratch / "bits.png"));
  PngPixels gray = readPng(*scratch / "gray.png");
  ASSERT_TRUE(gray.ok);
  ASSERT_EQ(gray.width, 4);
  ASSERT_EQ(gray.height, 2);
  const int levels[2][4] = {{0x00, 0x40, 0x80, 0xFF}, {0xFF, 0x80, 0x40, 0x00}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      int v = levels[y][x];
      EXPECT_EQ(gray.at(x, y), (Rgba{v, v, v, 255})) << x << ", " << y;
    }
  }
  PngPixels bits = readPng(*scratch / "bits.png");
  ASSERT_TRUE(bits.ok);
  ASSERT_EQ(bits.width, 10);
  ASSERT_EQ(bits.height, 2);
  const char *rows[] = {"1111000001", "0000111110"};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 10; ++x) {
      int v = rows[y][x] == '1' ? 0 : 255;
      EXPECT_EQ(bits.at(x, y), (Rgba{v, v, v, 255})) << x << ", " << y;
    }
  }
}

TEST_F(PngImageTest, Failures) {
  // No file, not a Netpbm file, a cut-off file, a PNG into a missing folder.
  EXPECT_FALSE(convertPpmToPng(*scratch / "none.ppm", *scratch / "none.png"));
  EXPECT_FALSE(entryExists(*scratch / "none.png"));
  ASSERT_TRUE(writeFile(*scratch / "text.ppm", "hello, not an image"));
  EXPECT_FALSE(convertPpmToPng(*scratch / "text.ppm", *scratch / "text.png"));
  EXPECT_FALSE(entryExists(*scratch / "text.png"));
  EXPECT_FALSE(convertPpmToPng(*scratch / "page.ppm", *scratch / "missing/page.png"));

  // Files that are not PNG images.
  EXPECT_FALSE(PngImage(*scratch / "none.png").ok());
  EXPECT_FALSE(PngImage(*scratch / "text.ppm").ok());
  EXPECT_FALSE(PngImage(*scratch / "page.ppm").ok());
  EXPECT_FALSE(PngImage(scratch->path()).ok());
  std::string png = readFile(pagePng());
  ASSERT_TRUE(writeFile(*scratch / "truncated.png", png.substr(0, png.size() / 2)));
  EXPECT_FALSE(PngImage(*scratch / "truncated.png").ok());

  PngImage page(pagePng());
  EXPECT_FALSE(page.crop(0, 0, 5, 5).writePng(*scratch / "missing/x.png"));
}

} // namespace
