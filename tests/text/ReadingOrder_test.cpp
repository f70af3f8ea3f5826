#include "text/ReadingOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char *what;
  bool pageLeftToRight;
  std::u32string page;    // as the glyphs stand
  std::u32string reading; // the characters in reading order
  std::vector<int> source;
  bool rightToLeft;
};

TEST(ReadingOrder, Cases) {
  const Case cases[] = {
      // Marks stored after the letter they are drawn on stay after it.
      {"pointed Hebrew",
       true,
       {0x5EA, 0x5D9, 0x5E9, 0x5B4, 0x5C1, 0x5D0, 0x5E8, 0x5B5, 0x5D1, 0x5B0, 0x5BC},
       {0x5D1, 0x5B0, 0x5BC, 0x5E8, 0x5B5, 0x5D0, 0x5E9, 0x5B4, 0x5C1, 0x5D9, 0x5EA},
       {8, 9, 10, 6, 7, 5, 2, 3, 4, 1, 0},
       true},
      // A mark stored after a space, before the letter it is drawn on, follows that letter.
      {"a mark stored before its letter", false, {0x62D, ' ', 0x650, 0x627},
       {0x627, 0x650, ' ', 0x62D}, {3, 2, 1, 0}, true},
      // A character outside the basic plane stays one character.
      {"letters beyond the basic plane", false, {0x10901, ' ', 0x10900},
       {0x10900, ' ', 0x10901}, {2, 1, 0}, true},
      // Values that are no characters read as neutrals.
      {"values that are no characters", false, {0x110000, 0x5D0, 0xD800},
       {0xD800, 0x5D0, 0x110000}, {2, 1, 0}, true},
      {"digits between letters", false, {0x5D0, ' ', '1', '2', ' ', 0x5D1},
       {0x5D1, ' ', '1', '2', ' ', 0x5D0}, {5, 4, 2, 3, 1, 0}, true},
      {"a Latin word on a left-to-right page", true, {'a', 'b', ' ', 0x5D0, 0x5D1},
       {'a', 'b', ' ', 0x5D1, 0x5D0}, {0, 1, 2, 4, 3}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Unicode> page(c.page.begin(), c.page.end());
    ReadingOrder order;
    ASSERT_TRUE(findReadingOrder(page.data(), static_cast<int>(page.size()), c.pageLeftToRight,
                                 &order));
    EXPECT_EQ(std::u32string(order.chars.begin(), order.chars.end()), c.reading);
    EXPECT_EQ(order.source, c.source);
    EXPECT_EQ(order.rightToLeft, c.rightToLeft);
    ASSERT_EQ(order.levels.size(), page.size());
  }
}

// Brackets turned round by a right-to-left run: some producers give such a glyph the value of
// its shape, others that of the bracket it stands for; both read "סעיף 15(ב)(4)".
TEST(ReadingOrder, BracketsOfRightToLeftRuns) {
  for (const std::u32string &page : {std::u32string(U"(4)(ב)15 ףיעס"),
                                     std::u32string(U")4()ב(15 ףיעס")}) {
    const std::vector<Unicode> chars(page.begin(), page.end());
    ReadingOrder order;
    ASSERT_TRUE(findReadingOrder(chars.data(), static_cast<int>(chars.size()), false, &order));
    EXPECT_EQ(std::u32string(order.chars.begin(), order.chars.end()), U"סעיף 15(ב)(4)");
  }
  // A bracket that pairs with none either way is turned back.
  const std::u32string lone = U"(א";
  const std::vector<Unicode> chars(lone.begin(), lone.end());
  ReadingOrder order;
  ASSERT_TRUE(findReadingOrder(chars.data(), 2, false, &order));
  EXPECT_EQ(std::u32string(order.chars.begin(), order.chars.end()), U"א)");
}

TEST(ReadingOrder, LevelsOfTheRuns) {
  // ".Acme Corp" and a Hebrew word on a right-to-left page: the word and the full stop read
  // right to left (level 1), the Latin words left to right inside (level 2).
  const std::u32string page = U".Ab C אב";
  const std::vector<Unicode> chars(page.begin(), page.end());
  ReadingOrder order;
  ASSERT_TRUE(findReadingOrder(chars.data(), static_cast<int>(chars.size()), false, &order));
  EXPECT_EQ(std::u32string(order.chars.begin(), order.chars.end()), U"בא Ab C.");
  EXPECT_EQ(order.levels, (std::vector<unsigned char>{1, 1, 1, 2, 2, 2, 2, 1}));
}

TEST(ReadingOrder, LinesThatReadAsTheyStand) {
  for (const std::u32string &page : {std::u32string(U"Report 2023."), std::u32string(U"3.50"),
                                     std::u32string(U"(1)"), std::u32string()}) {
    const std::vector<Unicode> chars(page.begin(), page.end());
    ReadingOrder order;
    order.rightToLeft = true;
    for (bool leftToRight : {true, false}) {
      EXPECT_FALSE(findReadingOrder(chars.data(), static_cast<int>(chars.size()), leftToRight,
                                    &order));
    }
    EXPECT_TRUE(order.source.empty());
    EXPECT_TRUE(order.rightToLeft);
  }
}

} // namespace
