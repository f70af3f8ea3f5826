#include "text/ReadingOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unicode/ubidi.h>

namespace {

// The glyphs of `logical` as a producer lays them out from left to right in a paragraph of the
// given direction (the bidirectional algorithm), each keeping its character.
std::u32string laidOut(const std::u32string &logical, bool rightToLeft) {
  std::u16string units;
  for (char32_t c : logical) {
    units += static_cast<char16_t>(c); // the basic plane only
  }
  std::unique_ptr<UBiDi, void (*)(UBiDi *)> bidi(ubidi_open(), ubidi_close);
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar *>(units.data()),
                static_cast<int32_t>(units.size()), rightToLeft ? 1 : 0, nullptr, &status);
  std::vector<int32_t> map(units.size());
  ubidi_getVisualMap(bidi.get(), map.data(), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::u32string out;
  for (int32_t i : map) {
    out += logical[static_cast<size_t>(i)];
  }
  return out;
}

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

// A line reads in the direction of the majority of its letters, the page's on a tie, unless it
// would then open with its closing punctuation; a line without letters on a right-to-left page
// reads right to left where that differs from how it stands.
TEST(ReadingOrder, DirectionOfTheLinesOwnLetters) {
  struct Case {
    const char *what;
    std::u32string line; // logical order
    bool laidRightToLeft; // the producer's paragraph direction
    bool pageLeftToRight;
    bool rightToLeft; // the direction it reads in
  };
  const Case cases[] = {
      {"an Arabic quote holding a Latin name, on a left-to-right page",
       U"تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15% (مقارنة بعام 2023).", true, true,
       true},
      {"a Hebrew quote holding a Latin name, on a left-to-right page",
       U"המכירות של Acme Corp בשנת 2024 עלו ב-15% (לעומת 2023).", true, true, true},
      {"an English line quoting Hebrew and Arabic, on a right-to-left page",
       U"The word שלום means peace and مرحبا means hello since 1999.", false, false, false},
      {"such a line set right to left, its full stop at the left",
       U"The word שלום means peace and مرحبا means hello.", true, false, true},
      {"a Hebrew word before a longer Latin name, set right to left", U"לפי Acme Corp.", true,
       false, true},
      {"the same on a left-to-right page", U"לפי Acme Corp.", true, true, true},
      {"Hebrew letters in the majority, set left to right with its full stop at the right",
       U"אבגד ef.", false, true, false},
      {"as many letters of each, on a right-to-left page", U"אב cd", true, false, true},
      {"a signed figure alone on a right-to-left page", U"-4.2%", true, false, true},
      {"another", U"+12.5%", true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u32string page = laidOut(c.line, c.laidRightToLeft);
    const std::vector<Unicode> chars(page.begin(), page.end());
    ReadingOrder order;
    ASSERT_TRUE(findReadingOrder(chars.data(), static_cast<int>(chars.size()),
                                 c.pageLeftToRight, &order));
    EXPECT_EQ(std::u32string(order.chars.begin(), order.chars.end()), c.line);
    EXPECT_EQ(order.rightToLeft, c.rightToLeft);
  }
}

// A number's sign reads before its digits and its percent sign after them, whichever end the
// producer drew them at: a figure set left to right in a right-to-left table or line (pango's
// cell without letters, XeTeX's Latin figure in an Arabic line: between U+2066 and U+2069
// here), or by the bidirectional algorithm (a browser). Ranges, hyphens joining a word and
// left-to-right lines keep theirs.
TEST(ReadingOrder, SignsOfNumbers) {
  struct Case {
    const char *what;
    std::u32string line; // logical order, with the runs the producer isolated
    bool laidRightToLeft;
    bool pageLeftToRight;
  };
  const Case cases[] = {
      {"a cell set left to right on a right-to-left page", U"-4.2%", false, false},
      {"another", U"+12.5%", false, false},
      {"a signed amount", U"+1,250.50", false, false},
      {"a minus sign", U"\u22120.8%", false, false},
      {"the same cell drawn by the bidirectional algorithm", U"-4.2%", true, false},
      {"an amount drawn so", U"+1,250.50", true, false},
      {"a figure set left to right in an Arabic line", U"بنسبة \u206612.5%\u2069 إلى", true,
       true},
      {"a signed one", U"وتراجع الربح \u2066-4.2%\u2069 في الربع", true, false},
      {"an amount", U"والرصيد \u2066+1,250.50\u2069 في", true, false},
      {"one of Arabic-Indic digits", U"والخصم \u2066\u0661\u0665\u066A\u2069 حتى", true,
       false},
      {"an Arabic line drawn by the bidirectional algorithm", U"بنسبة 12.5% إلى", true, false},
      {"Arabic-Indic digits drawn so", U"والخصم \u0661\u0665\u066A حتى", true, false},
      {"a signed figure in an Arabic line drawn so", U"وتراجع الربح -4.2% في", true, false},
      {"a range in an Arabic line", U"للفترة 2023-2024 فقط", true, false},
      {"a range of percentages", U"من 10%-20% فقط", true, false},
      {"a Hebrew prefix before a figure", U"עלו ב-15% בשנת 2024", true, false},
      {"a hyphen between a figure and a word", U"כביש 6-צפון", true, false},
      {"a trailing sign in a left-to-right line", U"Groups of 20+ in שלום hall", false, false},
  };
  auto withoutIsolates = [](const std::u32string &text) {
    std::u32string out;
    for (char32_t c : text) {
      if (c != 0x2066 && c != 0x2069) {
        out += c;
      }
    }
    return out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::u32string page = withoutIsolates(laidOut(c.line, c.laidRightToLeft));
    const std::vector<Unicode> chars(page.begin(), page.end());
    ReadingOrder order;
    const std::u32string reading =
        findReadingOrder(chars.data(), static_cast<int>(chars.size()), c.pageLeftToRight, &order)
            ? std::u32string(order.chars.begin(), order.chars.end())
            : page;
    EXPECT_EQ(reading, withoutIsolates(c.line));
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
  // Without letters, on a left-to-right page, as the figure was set there.
  const std::u32string figure = U"4.2%-";
  const std::vector<Unicode> chars(figure.begin(), figure.end());
  ReadingOrder order;
  EXPECT_FALSE(findReadingOrder(chars.data(), static_cast<int>(chars.size()), true, &order));
}

} // namespace
