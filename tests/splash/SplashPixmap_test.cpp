// Pixmaps: layout in every format, pixel reads and byte-exact Netpbm files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "splash/SplashPixmap.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::scratchPath;

namespace {

// Binary mode keeps the bytes as stored, which the exact comparisons below depend on. A file that
// can't be opened gives an empty string, not an error.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A row takes its pixel bits rounded up to whole bytes, then up to a multiple of the pad. Ten
// one-bit pixels need 2 bytes, or 4 with pad 4; five BGRA pixels need 20 bytes, or 21 with pad 3.
// Pads 0 and -7 give the same 15 bytes as pad 1.
TEST(SplashPixmapTest, LayoutOfEveryFormat) {
  struct Case {
    SplashPixelFormat format;
    int width, pad;
    // Bytes from one row to the next, padding included and without the sign that the row order
    // adds.
    int rowBytes;
  } cases[] = {
      {kPixelMono1, 10, 1, 2},      {kPixelMono1, 10, 4, 4},  {kPixelMono1, 16, 1, 2},
      {kPixelMono1, 17, 1, 3},      {kPixelMono8, 10, 1, 10}, {kPixelMono8, 10, 4, 12},
      {kPixelAlphaMono8, 5, 1, 10}, {kPixelRgb8, 5, 1, 15},   {kPixelRgb8, 5, 4, 16},
      {kPixelBgr8, 5, 8, 16},       {kPixelArgb8, 5, 1, 20},  {kPixelBgra8, 5, 3, 21},
      {kPixelRgb8, 5, 0, 15},       {kPixelRgb8, 5, -7, 15},
  };
  for (const Case &c : cases) {
    for (bool topDown : {true, false}) {
      SplashPixmap pm(c.width, 3, c.pad, c.format, topDown);
      EXPECT_EQ(pm.width(), c.width);
      EXPECT_EQ(pm.height(), 3);
      EXPECT_EQ(pm.format(), c.format);
      // A bottom-up pixmap has a negative row size: data() points at the top row, which lies last
      // in memory, and adding rowSize() still moves one row down the page.
      EXPECT_EQ(pm.rowSize(), topDown ? c.rowBytes : -c.rowBytes)
          << c.format << " w" << c.width << " pad " << c.pad;
      ASSERT_NE(pm.data(), nullptr);
      // Row 0 is the top row in both orders; every row is writable.
      for (int y = 0; y < 3; ++y) {
        // The fill covers the padding too, so a buffer too small for its padded rows would be
        // overrun here.
        std::memset(pm.data() + y * pm.rowSize(), y + 1, static_cast<size_t>(c.rowBytes));
      }
      // The 9s can't be mistaken for a result: row 2 holds bytes of 3, so a pixel reads as 0 in
      // the one-bit format and starts with 3 in the others.
      unsigned char px[4] = {9, 9, 9, 9};
      pm.pixelAt(0, 2, px);
      if (c.format == kPixelMono1) {
        EXPECT_EQ(px[0], 0); // byte 3 = 00000011: bit 7 clear
      } else {
        EXPECT_EQ(px[0], 3);
      }
    }
  }
}

TEST(SplashPixmapTest, PixelAtCopiesOnlyThePixelsBytes) {
  struct Case {
    SplashPixelFormat format;
    int bytes;
  } cases[] = {{kPixelMono8, 1}, {kPixelAlphaMono8, 2}, {kPixelRgb8, 3},
               {kPixelBgr8, 3},  {kPixelArgb8, 4},      {kPixelBgra8, 4}};
  for (const Case &c : cases) {
    // Bottom-up order makes rowSize() negative, so pixelAt() has to follow the sign to find row 1.
    SplashPixmap pm(4, 2, 1, c.format, false);
    for (int y = 0; y < 2; ++y) {
      for (int i = 0; i < 4 * c.bytes; ++i) {
        // Each byte tells its row and offset. The largest is 100 + 15 = 115, so nothing wraps.
        pm.data()[y * pm.rowSize() + i] = static_cast<unsigned char>(100 * y + i);
      }
    }
    unsigned char out[4] = {200, 201, 202, 203};
    pm.pixelAt(2, 1, out);
    for (int i = 0; i < 4; ++i) {
      // For RGB, pixel 2 of row 1 starts at offset 6, so the bytes are 106, 107 and 108, and the
      // fourth keeps its old 203.
      EXPECT_EQ(out[i], i < c.bytes ? 100 + 2 * c.bytes + i : 200 + i) << c.format << " " << i;
    }
    // One step outside each edge of the 4 x 2 pixmap; such a read must leave the caller's buffer
    // as it was.
    for (auto xy : {std::make_pair(-1, 0), std::make_pair(4, 0), std::make_pair(0, -1),
                    std::make_pair(0, 2)}) {
      unsigned char keep[4] = {7, 7, 7, 7};
      pm.pixelAt(xy.first, xy.second, keep);
      EXPECT_EQ(std::string(reinterpret_cast<char *>(keep), 4), std::string(4, '\7'));
    }
  }
  SplashPixmap mono(10, 1, 1, kPixelMono1, true);
  mono.data()[0] = 0xa5; // 1010 0101
  mono.data()[1] = 0x40; // 01.. ....
  // Bits are taken from the high end of each byte: pixels 0 to 7 come from the first byte, and
  // pixels 8 and 9 are the top two bits of the second.
  const int bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 1};
  for (int x = 0; x < 10; ++x) {
    unsigned char out[4] = {9, 9, 9, 9};
    mono.pixelAt(x, 0, out);
    EXPECT_EQ(out[0], bits[x]) << x;
    // A one-bit pixel is widened to a single byte of 0 or 1, and the bytes after it stay
    // untouched.
    EXPECT_EQ(out[1], 9);
  }
}

TEST(SplashPixmapTest, NetpbmFilesAndRgbPixels) {
  struct Case {
    const char *name;
    SplashPixelFormat format;
    int width, height, pad;
    std::string pixels; // the stored bytes of each row, padding excluded
    // The whole file, header included. A one-bit row is inverted because a PBM 1 means black: 0xa5
    // becomes 0x5a and 0x40 becomes 0xbf, unused low bits too. Strings holding a zero byte need an
    // explicit length.
    std::string want;
  } cases[] = {
      {"mono1 inverted, pad bytes skipped", kPixelMono1, 10, 2, 4,
       std::string("\xa5\x40\xff\x00", 4), std::string("P4\n10 2\n\x5a\xbf\x00\xff", 12)},
      {"mono8", kPixelMono8, 3, 1, 1, "abc", "P5\n3 1\n255\nabc"},
      {"alpha dropped from alpha-gray", kPixelAlphaMono8, 2, 1, 1, "AaBb", "P5\n2 1\n255\nab"},
      {"rgb", kPixelRgb8, 2, 1, 4, "rgbRGB", "P6\n2 1\n255\nrgbRGB"},
      {"bgr reordered", kPixelBgr8, 2, 1, 1, "bgrBGR", "P6\n2 1\n255\nrgbRGB"},
      {"argb without alpha", kPixelArgb8, 2, 1, 1, "argbARGB", "P6\n2 1\n255\nrgbRGB"},
      {"bgra reordered without alpha", kPixelBgra8, 1, 1, 1, "\x0a\x14\x1e\x28",
       "P6\n1 1\n255\n\x1e\x14\x0a"},
      {"height 0 writes the header only", kPixelRgb8, 7, 0, 1, "", "P6\n7 0\n255\n"},
      {"mono1 height 0", kPixelMono1, 9, 0, 1, "", "P4\n9 0\n"},
  };
  for (const Case &c : cases) {
    for (bool topDown : {true, false}) {
      SplashPixmap pm(c.width, c.height, c.pad, c.format, topDown);
      // Rows are packed in the table but padded in the pixmap: the first case has 4 / 2 = 2 bytes
      // per row against a row size of 4. The test for height 0 avoids a division by zero.
      const size_t perRow = c.height ? c.pixels.size() / c.height : 0;
      for (int y = 0; y < c.height; ++y) {
        std::memcpy(pm.data() + y * pm.rowSize(), c.pixels.data() + y * perRow, perRow);
      }
      const std::string path = scratchPath("out.pnm");
      ASSERT_EQ(pm.saveNetpbm(path.c_str()), kSplashOk) << c.name;
      EXPECT_EQ(readFile(path), c.want) << c.name << (topDown ? " top-down" : " bottom-up");
      // The same pixels in memory as RGB triples: gray repeated, a PBM 1 (black) as 0.
      const std::vector<unsigned char> rgb = pm.rgbPixels();
      // The second character of the magic number tells the file kind: 4 is bitmap, 5 gray and 6
      // colour.
      const char kind = c.want[1];
      // The pixel data is cut from the end of the expected file, so the header needs no parsing.
      // For the 10 x 2 bitmap that is (10 + 7) / 8 * 2 = 4 bytes; at height 0 it is empty.
      const std::string payload = c.want.substr(c.want.size() - (c.height == 0 ? 0 : (
          kind == '4' ? (c.width + 7) / 8 * c.height : kind == '5' ? c.width * c.height
                                                               : c.width * c.height * 3)));
      std::vector<unsigned char> want;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          if (kind == '6') {
            for (int k = 0; k < 3; ++k) {
              want.push_back(static_cast<unsigned char>(payload[(y * c.width + x) * 3 + k]));
            }
            continue;
          }
          // Bitmap rows start on a byte boundary, so the row index is multiplied by whole bytes,
          // and x % 8 counts down from the high bit.
          const unsigned char v =
              kind == '5' ? static_cast<unsigned char>(payload[y * c.width + x])
                          : ((static_cast<unsigned char>(payload[y * ((c.width + 7) / 8) + x / 8]) >>
                              (7 - x % 8)) & 1) ? 0 : 255;
          want.insert(want.end(), 3, v);
        }
      }
      EXPECT_EQ(rgb, want) << c.name << (topDown ? " top-down" : " bottom-up");
    }
  }
}

TEST(SplashPixmapTest, WhitePageAndRowOrder) {
  const int w = 850, h = 1100;
  SplashPixmap down(w, h, 1, kPixelRgb8, true);
  SplashPixmap up(w, h, 1, kPixelRgb8, false);
  for (SplashPixmap *pm : {&down, &up}) {
    for (int y = 0; y < h; ++y) {
      std::memset(pm->data() + static_cast<long>(y) * pm->rowSize(), 255, 3 * w);
    }
  }
  const std::string a = scratchPath("down.ppm"), b = scratchPath("up.ppm");
  ASSERT_EQ(down.saveNetpbm(a.c_str()), kSplashOk);
  const std::string header = "P6\n850 1100\n255\n";
  std::string file = readFile(a);
  // 850 * 1100 * 3 = 2805000 bytes, with no row padding in the file.
  ASSERT_EQ(file.size(), header.size() + 2805000u);
  EXPECT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(file.find_first_not_of('\xff', header.size()), std::string::npos);

  // Distinct rows: the top row of both orders is row 0.
  for (SplashPixmap *pm : {&down, &up}) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char *p = pm->data() + static_cast<long>(y) * pm->rowSize() + 3 * x;
        // The low and high bytes of y together make each row unique, since 1100 rows don't fit in
        // one byte: row 1099 stores 75 and 4. A swapped or repeated row would therefore show.
        p[0] = static_cast<unsigned char>(y);
        p[1] = static_cast<unsigned char>(x);
        p[2] = static_cast<unsigned char>(y >> 8);
      }
    }
  }
  ASSERT_EQ(down.saveNetpbm(a.c_str()), kSplashOk);
  ASSERT_EQ(up.saveNetpbm(b.c_str()), kSplashOk);
  const std::string fa = readFile(a), fb = readFile(b);
  // The two buffers hold their rows in opposite memory order, yet the files must match byte for
  // byte.
  EXPECT_EQ(fa, fb);
  EXPECT_EQ(static_cast<unsigned char>(fa[header.size() + 3 * w * 7]), 7); // row 7 starts with 7
}

TEST(SplashPixmapTest, FailedSavesGiveOpenFailed) {
  SplashPixmap pm(4, 4, 1, kPixelRgb8, true);
  std::memset(pm.data(), 0, 48);
  EXPECT_EQ(pm.saveNetpbm(scratchPath("no-such-folder/x.ppm").c_str()), kSplashOpenFailed);
  struct stat before;
  // The device has to exist, or the failures below would only show that a path could not be
  // opened.
  ASSERT_EQ(stat("/dev/full", &before), 0);
  // A large enough image that the write fails on the device with no room.
  SplashPixmap big(1000, 100, 1, kPixelRgb8, true);
  std::memset(big.data(), 0, 300000);
  EXPECT_EQ(big.saveNetpbm("/dev/full"), kSplashOpenFailed);
  // The file is only 59 bytes, few enough to wait in a buffer, so the result of closing it has to
  // be checked as well as that of writing.
  EXPECT_EQ(pm.saveNetpbm("/dev/full"), kSplashOpenFailed); // fails at the close
  struct stat after;
  EXPECT_EQ(stat("/dev/full", &after), 0); // the device is never removed
  // It must still be a character device, not an ordinary file put in its place.
  EXPECT_TRUE(S_ISCHR(after.st_mode));
}

// Limits apply to the side and to the area: 32768 is accepted as a width and 32769 is not, while
// 8193 x 8192 fails on area with both sides allowed. The one-bit format is refused at the same
// sizes, so pixels are counted and not bytes. 2147483647 x 2 would overflow a 32-bit product.
TEST(SplashPixmapTest, OversizedPixmapsAreRefusedWithoutABuffer) {
  struct Case {
    int width, height;
    bool made;
  } cases[] = {
      {100000, 100000, false}, {32769, 1, false},    {1, 32769, false}, {32768, 1, true},
      {8193, 8192, false},     {-5, 10, false},      {10, -5, false},   {0, 0, true},
      {2147483647, 2, false},  {65536, 1024, false},
  };
  for (const Case &c : cases) {
    for (SplashPixelFormat f : {kPixelMono1, kPixelRgb8, kPixelBgra8}) {
      SplashPixmap pm(c.width, c.height, 1, f, false);
      if (c.made) {
        EXPECT_EQ(pm.width(), c.width);
        EXPECT_EQ(pm.height(), c.height);
      } else {
        // A refused pixmap reports itself as 0 x 0 with no buffer, so callers can detect it
        // without an exception or a status.
        EXPECT_EQ(pm.width(), 0) << c.width << "x" << c.height;
        EXPECT_EQ(pm.height(), 0);
        EXPECT_EQ(pm.data(), nullptr);
        unsigned char out[4] = {1, 2, 3, 4};
        pm.pixelAt(0, 0, out);
        EXPECT_EQ(out[0], 1);
        const std::string path = scratchPath("refused.pnm");
        // Saving a refused pixmap still succeeds, so a good status doesn't prove that the
        // requested size was made.
        EXPECT_EQ(pm.saveNetpbm(path.c_str()), kSplashOk);
      }
    }
  }
  // An absurd row pad is refused like an absurd size.
  SplashPixmap padded(100, 100, 1 << 30, kPixelRgb8, true);
  EXPECT_EQ(padded.data(), nullptr);
}

} // namespace
