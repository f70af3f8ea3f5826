// Bitmaps: storage limits, pixel access outside, slices, row extension and composition with
// every combination operator.
#include "codecs/JBIG2Segments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Rows as text, '1' black.
std::unique_ptr<JBIG2Bitmap> bitmapOf(const std::vector<std::string> &rows) {
  // The first row sets the width, so there must be at least one row and all must have the same
  // length. Only '1' is written; the rest relies on a new bitmap being all 0.
  std::unique_ptr<JBIG2Bitmap> b(
      new JBIG2Bitmap(0, static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '1') b->setPixel(static_cast<int>(x), static_cast<int>(y));
  return b;
}

// Reads through pixel() up to the width, so padding bits at the end of a row never affect a
// comparison.
std::vector<std::string> rowsOf(const JBIG2Bitmap &b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.height; ++y) {
    std::string r;
    for (int x = 0; x < b.width; ++x)
      r.push_back(b.pixel(x, y) ? '1' : '0');
    rows.push_back(r);
  }
  return rows;
}

TEST(JBIG2Bitmap, StorageLimits) {
  struct Case {
    int width, height;
    bool storage;
    // Computed even when storage is refused, as (width + 7) / 8 without signed overflow:
    // 0x7FFFFFF9 + 7 is 0x80000000, giving 0x10000000. The last two cases straddle the limit: 4096
    // bytes by 32768 rows is 128 MB and allowed, one more pixel of width is not.
    int rowBytes;
  } cases[] = {
      {0, 5, false, 0},
      {5, 0, false, 1},
      {0x7FFFFFF9, 1, false, 0x10000000},
      {8, 1, true, 1},
      {9, 3, true, 2},
      {1 << 15, 1 << 15, true, 1 << 12},
      {(1 << 15) + 1, 1 << 15, false, (1 << 12) + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    JBIG2Bitmap b(0, c.width, c.height);
    EXPECT_EQ(b.hasStorage(), c.storage);
    EXPECT_EQ(b.rowBytes, c.rowBytes);
    // Also holds without storage, where there is no data to read.
    EXPECT_EQ(b.pixel(0, 0), 0);
  }
  JBIG2Bitmap one(0, 8, 1);
  one.fill(1);
  EXPECT_EQ(one.data[0], 0xFF);
  EXPECT_EQ(one.data[1], 0x00) << "the guard byte stays 0";
}

TEST(JBIG2Bitmap, PixelsOutsideReadAsZero) {
  auto b = bitmapOf({"1111", "1111"});
  EXPECT_EQ(b->pixel(-1, 0), 0);
  // Column 4 lies in the same byte as the row's pixels, so the check has to go by width, not by
  // bytes.
  EXPECT_EQ(b->pixel(4, 0), 0);
  EXPECT_EQ(b->pixel(0, -1), 0);
  EXPECT_EQ(b->pixel(0, 2), 0);
  EXPECT_EQ(b->pixel(3, 1), 1);
}

TEST(JBIG2Bitmap, Compose) {
  struct Case {
    const char *name;
    std::vector<std::string> dst, src;
    // The source's top-left corner in the destination, which may be negative. In "above, partly" y
    // = -1 drops the first source row, and "01" placed at x = 1 gives "0010".
    int x, y, op;
    std::vector<std::string> expected;
  } cases[] = {
      {"left of the destination", {"00000000"}, {"11111"}, -3, 0, kJBIG2OpOr, {"11000000"}},
      {"across a byte boundary",
       {"0000000000000000"},
       {"1111"},
       6,
       0,
       kJBIG2OpOr,
       {"0000001111000000"}},
      {"replace clears the covered rectangle only",
       {"1111111111", "1111111111", "1111111111"},
       {"0000", "0000"},
       3,
       1,
       kJBIG2OpReplace,
       {"1111111111", "1110000111", "1110000111"}},
      {"right of the destination", {"0000"}, {"11"}, 4, 0, kJBIG2OpOr, {"0000"}},
      {"below the destination", {"0000"}, {"11"}, 0, 1, kJBIG2OpOr, {"0000"}},
      {"above, partly", {"0000", "0000"}, {"11", "01"}, 1, -1, kJBIG2OpOr, {"0010", "0000"}},
      {"and", {"1100"}, {"1010"}, 0, 0, kJBIG2OpAnd, {"1000"}},
      {"xor", {"1100"}, {"1010"}, 0, 0, kJBIG2OpXor, {"0110"}},
      {"xnor", {"1100"}, {"1010"}, 0, 0, kJBIG2OpXnor, {"1001"}},
      {"one byte, both edges masked", {"11111111"}, {"000"}, 2, 0, kJBIG2OpReplace, {"11000111"}},
      {"unaligned long source",
       {"000000000000000000000000"},
       {"10110111011110"},
       5,
       0,
       kJBIG2OpXor,
       {"000001011011101111000000"}},
      {"source wider than the destination",
       {"0000000000"},
       {"111111111111111111"},
       -2,
       0,
       kJBIG2OpOr,
       {"1111111111"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto dst = bitmapOf(c.dst);
    auto src = bitmapOf(c.src);
    dst->compose(*src, c.x, c.y, c.op);
    EXPECT_EQ(rowsOf(*dst), c.expected);
  }
}

TEST(JBIG2Bitmap, SliceAndCopy) {
  auto b = bitmapOf({"10110", "01101", "11111"});
  // The caller owns the result. Arguments are x, y, width and height, and the area may leave the
  // bitmap: columns 3 and 4 of row 1 give "01", and two columns outside add "00".
  std::unique_ptr<JBIG2Bitmap> s(b->slice(3, 1, 4, 3));
  EXPECT_EQ(rowsOf(*s), (std::vector<std::string>{"0100", "1100", "0000"}));
  JBIG2Bitmap copy(7, *b);
  EXPECT_EQ(copy.number, 7u);
  EXPECT_EQ(rowsOf(copy), rowsOf(*b));
  // Destination row first, then source row.
  copy.copyRow(0, 2);
  EXPECT_EQ(rowsOf(copy)[0], "11111");
}

TEST(JBIG2Bitmap, ExtendRows) {
  auto b = bitmapOf({"1010", "0101"});
  // The first argument is the total height wanted, not the rows to add, so a height already
  // reached changes nothing.
  b->extendRows(2, 1);
  EXPECT_EQ(b->height, 2);
  b->extendRows(1, 1);
  EXPECT_EQ(b->height, 2);
  b->extendRows(4, 1);
  EXPECT_EQ(rowsOf(*b), (std::vector<std::string>{"1010", "0101", "1111", "1111"}));
  // The guard byte has to move behind the new last row and stay 0 although the added rows are
  // filled with 1.
  EXPECT_EQ(b->data[4 * b->rowBytes], 0) << "guard byte";
  b->extendRows(5, 0);
  EXPECT_EQ(rowsOf(*b).back(), "0000");
}

} // namespace
