// Lines of the text layout: joining words, character cells, fragments and their orders.
#include "text/LayoutLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fonts/UnicodeOutputMap.h"
#include "fonts/support/FontDocSupport.h"
#include "text/LayoutPage.h"
#include "text/LayoutSort.h"
#include "text/support/LayoutFixtures.h"

namespace {

struct WordSpec {
  std::u32string text;
  double x;
  double fontSize;
  int font; // 0 or 1: which of two font records
  int streamPos;
  bool spaceEnded = false; // a space character of the stream ended the word
};

// Words of a line at baseline 100, 5 points per character, each covering one stream byte per
// character.
TEST(LayoutLine, JoinWords) {
  struct Case {
    const char *what;
    std::vector<WordSpec> words;
    std::vector<std::u32string> expectWords;
    std::u32string expectText;
  };
  const Case cases[] = {
      {"one-character words with equal gaps narrower than a space merge",
       {{U"a", 0, 10, 0, 0}, {U"b", 6, 10, 0, 1}, {U"c", 12, 10, 0, 2}},
       {U"abc"},
       U"abc"},
      {"gaps of 0.05 and 0.15 x size: the wider one is a space",
       {{U"a", 0, 10, 0, 0}, {U"b", 5.5, 10, 0, 1}, {U"c", 12, 10, 0, 2}},
       {U"ab", U"c"},
       U"ab c"},
      {"equal gaps, not following in the stream: no merge and no space",
       {{U"a", 0, 10, 0, 0}, {U"b", 6, 10, 0, 5}},
       {U"a", U"b"},
       U"ab"},
      {"first word of two characters: threshold 0.03 x size",
       {{U"ab", 0, 10, 0, 0}, {U"cd", 10.5, 10, 0, 2}, {U"ef", 20.7, 10, 0, 4}},
       {U"ab", U"cdef"},
       U"ab cdef"},
      {"touching words in two fonts stay apart without a space",
       {{U"ab", 0, 10, 0, 0}, {U"cd", 10, 10, 1, 2}},
       {U"ab", U"cd"},
       U"abcd"},
      {"size differing by 0.05 x size: not merged",
       {{U"ab", 0, 10, 0, 0}, {U"cd", 10, 10.5, 0, 2}},
       {U"ab", U"cd"},
       U"abcd"},
      {"size differing by less: merged",
       {{U"ab", 0, 10, 0, 0}, {U"cd", 10, 10.4, 0, 2}},
       {U"abcd"},
       U"abcd"},
      {"a longer word ends the run of one-character words",
       {{U"a", 0, 10, 0, 0}, {U"b", 7, 10, 0, 1}, {U"cde", 14, 10, 0, 2}},
       {U"a", U"b", U"cde"},
       U"a b cde"},
      {"a negative first gap: threshold 0.03 x size",
       {{U"a", 0, 10, 0, 0}, {U"b", 4, 10, 0, 1}, {U"c", 9.5, 10, 0, 2}},
       {U"ab", U"c"},
       U"ab c"},
      {"one word", {{U"ab-", 0, 10, 0, 0}}, {U"ab-"}, U"ab-"},
      {"one-character words ended by space characters keep the spaces",
       {{U"a", 0, 10, 0, 0, true}, {U"b", 7, 10, 0, 2, true}, {U"c", 14, 10, 0, 4}},
       {U"a", U"b", U"c"},
       U"a b c"},
      {"a space character without a gap does not part the words",
       {{U"a", 0, 10, 0, 0, true}, {U"b", 5.2, 10, 0, 1}, {U"c", 10.4, 10, 0, 2}},
       {U"abc"},
       U"abc"},
  };
  for (const Case &c : cases) {
    LayoutFontInfo fonts[2] = {LayoutFontInfo(nullptr), LayoutFontInfo(nullptr)};
    LayoutLine line(nullptr, 0, 100);
    for (const WordSpec &w : c.words) {
      LayoutWord *word = makeWord(0, w.x, 100, w.text, 5, w.fontSize, &fonts[w.font], w.streamPos);
      word->spaceEnded = w.spaceEnded;
      line.append(word);
    }
    line.joinWords(nullptr);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lineWords(&line), c.expectWords);
    EXPECT_EQ(lineText(&line), c.expectText);
    EXPECT_EQ(line.charCount, static_cast<int>(c.expectText.size()));
    EXPECT_EQ(line.hyphenated, c.expectText.back() == U'-');
    int words = 0;
    for (LayoutWord *w = line.firstWord; w; w = w->next) {
      ++words;
      if (!w->next) {
        EXPECT_EQ(line.lastWord, w);
        EXPECT_FALSE(w->spaceFollows);
      }
    }
    EXPECT_EQ(words, static_cast<int>(c.expectWords.size()));
    // Without a map no character takes a cell.
    EXPECT_EQ(line.encodedLength, 0);
    EXPECT_EQ(line.columns, std::vector<int>(line.charCount + 1, 0));
  }
}

// One-character words set apart by equal gaps (a TJ array moving each letter, no space glyph):
// a gap as wide as a word space of the font parts them, whatever the other gaps; letters
// tracked by at most 0.15 x size stay one word. Size 10, 5 points per character.
TEST(LayoutLine, OneCharacterWordsAWordSpaceApart) {
  ScopedTextEncoding config("UTF-8");
  // Space widths: Helvetica 278, Courier 600 (built-in metrics), Narrow 150 (its Widths).
  FontDocument doc({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
                    {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Narrow /FirstChar 32 "
                         "/LastChar 32 /Widths [150] >>"}});
  std::unique_ptr<GfxFont> helvetica = doc.font(10), courier = doc.font(11),
                           narrow = doc.font(12);
  struct Case {
    const char *what;
    GfxFont *font;
    double gap;
    std::u32string expectText;
    double advance = 5;
  };
  const Case cases[] = {
      {"no font: gaps of a third of the size", nullptr, 3.3, U"a b c d"},
      {"no font: gaps of 0.2 x size", nullptr, 2.0, U"a b c d"},
      {"no font: gaps just below 0.2 x size", nullptr, 1.9, U"abcd"},
      {"no font: letters tracked by 0.15 x size", nullptr, 1.5, U"abcd"},
      {"Helvetica: gaps of a third of the size", helvetica.get(), 3.3, U"a b c d"},
      {"Helvetica: gaps below 0.8 of its space", helvetica.get(), 2.1, U"abcd"},
      {"Courier: gaps of a third of the size", courier.get(), 3.3, U"abcd"},
      {"Courier: gaps of half the size", courier.get(), 5.0, U"a b c d"},
      {"a narrow space: letters tracked by 0.15 x size", narrow.get(), 1.5, U"abcd"},
      {"a narrow space: gaps of 0.16 x size", narrow.get(), 1.6, U"a b c d"},
      // Each character placed by itself, its font giving no widths: nothing tells the gap.
      {"characters without an advance", nullptr, 5.5, U"abcd", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutFontInfo font(c.font);
    LayoutLine line(nullptr, 0, 100);
    const std::u32string letters = U"abcd";
    for (size_t i = 0; i < letters.size(); ++i) {
      line.append(makeWord(0, static_cast<double>(i) * (c.advance + c.gap), 100,
                           letters.substr(i, 1), c.advance, 10, &font, static_cast<int>(i)));
    }
    line.joinWords(nullptr);
    EXPECT_EQ(lineText(&line), c.expectText);
  }
}

// Right-to-left letters, one word to a glyph, painted from right to left (as LuaLaTeX and cairo
// lay out Urdu in Amiri), size 10, 5 points of advance each. Two letters that join inside a word
// (kaf and heh goal both join on either side) but stand with their ink a sixth of the size
// apart and their advances not touching lie across a word space that the font's kerning made
// narrow; a zero-width non-joiner leaves their advances touching, and after a letter that joins
// nothing on its left (alef) or a Hebrew letter an ink gap is the word's own.
TEST(LayoutLine, JoiningLettersApartAcrossANarrowWordSpace) {
  const char32_t kaf = 0x6A9, heh = 0x6C1, alef = 0x627, shin = 0x5E9, lamed = 0x5DC;
  struct Glyph {
    char32_t u;
    double gap;           // between its advance and that of the glyph on its right
    double inkGap = 1.7;  // between its ink and that of the glyph on its right
    bool inkKnown = true;
    bool spaceEnded = false; // a space glyph painted next (on its left) ended it
  };
  struct Case {
    const char *what;
    std::vector<Glyph> glyphs; // from right to left, as painted
    std::vector<std::u32string> expectWords; // page order
  };
  const std::u32string kafHeh = {kaf, heh};
  const Case cases[] = {
      {"kerned word space: advances 0.05 x size apart", {{heh, 0}, {kaf, 0.5}},
       {{kaf}, {heh}}},
      {"zero-width non-joiner: advances touching", {{heh, 0}, {kaf, 0}}, {kafHeh}},
      {"ink not known", {{heh, 0}, {kaf, 0.5, 1.7, false}}, {kafHeh}},
      {"ink a twentieth of the size apart", {{heh, 0}, {kaf, 0.5, 0.5}}, {kafHeh}},
      {"after a letter joining nothing on its left", {{alef, 0}, {kaf, 0.5}},
       {{kaf, alef}}},
      {"Hebrew letters", {{shin, 0}, {lamed, 0.5}}, {{lamed, shin}}},
      // A line that draws its word spaces (one between two words 0.3 x size apart): where
      // none is drawn the letters stay one word; where one is, even less than 0.03 x size
      // wide, they part.
      {"a line drawing its spaces, none here",
       {{heh, 0}, {kaf, 0, -0.5, true, true}, {heh, 3}, {kaf, 0.5}}, {kafHeh, kafHeh}},
      {"a line drawing its spaces, one here",
       {{heh, 0, 0, true, true}, {kaf, 0.15, 1.7, true, true}, {heh, 3}, {kaf, 0, -0.5}},
       {kafHeh, {kaf}, {heh}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutFontInfo font(nullptr);
    std::vector<LayoutWord *> painted;
    double right = 300, inkRight = 300 - 0.5;
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
      const Glyph &g = c.glyphs[i];
      const double x = right - g.gap - 5;
      LayoutWord *w = makeWord(0, x, 100, std::u32string(1, g.u), 5, 10, &font,
                               static_cast<int>(i));
      // Ink from half a point inside its advance on the left to where the gap puts it.
      const double inkHi = i == 0 ? inkRight : inkRight - g.inkGap;
      w->inkLo = x + 0.5;
      w->inkHi = inkHi;
      w->inkMissing = !g.inkKnown;
      w->spaceEnded = g.spaceEnded;
      painted.push_back(w);
      right = x;
      inkRight = x + 0.5;
    }
    LayoutLine line(nullptr, 0, 100);
    for (auto w = painted.rbegin(); w != painted.rend(); ++w) {
      line.append(*w);
    }
    line.joinWords(nullptr);
    EXPECT_EQ(lineWords(&line), c.expectWords);
  }
}

TEST(LayoutLine, EdgesOfWordsAndSpaces) {
  LayoutLine line(nullptr, 0, 100);
  line.append(makeWord(0, 0, 100, U"a", 5, 10, nullptr, 0));
  line.append(makeWord(0, 5.5, 100, U"b", 5, 10, nullptr, 1));
  line.append(makeWord(0, 12, 100, U"c", 5, 10, nullptr, 2));
  line.joinWords(nullptr);
  ASSERT_EQ(lineText(&line), U"ab c");
  // The space spans from the far edge of "ab" to the near edge of "c".
  EXPECT_EQ(line.edges, (std::vector<double>{0, 5.5, 10.5, 12, 17}));
  EXPECT_DOUBLE_EQ(line.xMin, 0);
  EXPECT_DOUBLE_EQ(line.xMax, 17);
  EXPECT_TRUE(line.firstWord->spaceFollows);
  EXPECT_EQ(line.firstWord->streamBytes, 2);
}

TEST(LayoutLine, ColumnsByTextEncoding) {
  struct Case {
    const char *encoding;
    std::vector<int> columns;
  };
  // "a" U+4E2D then, after a space, U+00BC "b".
  const Case cases[] = {
      {"UTF-8", {0, 1, 2, 3, 4, 5}},  // a Unicode output map: one cell per character
      {"Latin1", {0, 1, 1, 2, 3, 4}}, // bytes written: U+4E2D has no Latin-1 code
      {"ASCII7", {0, 1, 1, 2, 5, 6}}, // U+00BC is written as "1/4"
  };
  for (const Case &c : cases) {
    ScopedTextEncoding config(c.encoding);
    UnicodeOutputMap *map = config.textMap();
    ASSERT_NE(map, nullptr) << c.encoding;
    LayoutLine line(nullptr, 0, 100);
    line.append(makeWord(0, 0, 100, U"a\u4e2d", 5, 10, nullptr, 0));
    line.append(makeWord(0, 12, 100, U"\u00bcb", 5, 10, nullptr, 2));
    line.joinWords(map);
    map->release();
    EXPECT_EQ(lineText(&line), U"a\u4e2d \u00bcb");
    EXPECT_EQ(line.columns, c.columns) << c.encoding;
    EXPECT_EQ(line.encodedLength, c.columns.back()) << c.encoding;
  }
}

TEST(LayoutLine, GapAndOrders) {
  struct Case {
    int rotation;
    double baseA, baseB;
    int across; // a against b
  };
  const Case cases[] = {{0, 100, 120, -1}, {1, 100, 120, 1}, {2, 100, 120, 1}, {3, 100, 120, -1}};
  for (const Case &c : cases) {
    LayoutLine a(nullptr, c.rotation, c.baseA);
    LayoutLine b(nullptr, c.rotation, c.baseB);
    bool upright = c.rotation == 0 || c.rotation == 2;
    // Both lines start at 50 along and are 20 long; b is moved 30 along the rotation.
    double shift = c.rotation < 2 ? 30 : -30;
    a.append(makeWord(c.rotation, upright ? 50 : c.baseA, upright ? c.baseA : 50, U"ab", 10));
    b.append(makeWord(c.rotation, upright ? 50 + shift : c.baseB, upright ? c.baseB : 50 + shift,
                      U"ab", 10));
    SCOPED_TRACE(c.rotation);
    EXPECT_DOUBLE_EQ(a.gapTo(&b), 10);
    EXPECT_EQ(compareLinesAcross(&a, &b), c.across);
    EXPECT_EQ(compareLinesAlong(&a, &b), -1);
    EXPECT_EQ(compareLinesTopLeft(&a, &b), c.across);
    EXPECT_EQ(compareLinesLeftTop(&a, &b), -1);
    EXPECT_EQ(compareLinesTopLeft(&a, &a), 0);
  }
}

// A line of "abcd" from (100, 200), 5 points per character, in its block; the fragment covers
// characters 1 and 2.
struct PlacedCase {
  const char *what;
  int lineRotation;
  int primaryRotation;
  bool singleRotation;
  double xMin, xMax, yMin, yMax, base;
};

TEST(LayoutLineFragment, Place) {
  const PlacedCase cases[] = {
      {"upright, single rotation", 0, 2, true, 105, 115, 190.5, 203.5, 200},
      {"quarter turn, single rotation", 1, 0, true, 96.5, 109.5, 205, 215, 100},
      {"upside down, single rotation", 2, 0, true, 85, 95, 196.5, 209.5, 200},
      {"quarter turn back, single rotation", 3, 0, true, 90.5, 103.5, 185, 195, 100},
      {"upright line on an upright page", 0, 0, false, 105, 115, 190.5, 203.5, 200},
      // Through the block's box: the line fills it, so the fragment keeps its share of it.
      {"quarter turn onto an upright page", 1, 0, false, 99.75, 106.25, 200, 220,
       200 + 9.5 / 13 * 20},
      {"upright onto a quarter-turn page", 0, 1, false, 100, 120, 193.75, 200.25,
       120 - 9.5 / 13 * 20},
      {"upright onto an upside-down page", 0, 2, false, 105, 115, 190.5, 203.5, 194},
      {"upright onto a quarter-turn-back page", 0, 3, false, 100, 120, 193.75, 200.25,
       100 + 9.5 / 13 * 20},
  };
  for (const PlacedCase &c : cases) {
    LayoutPage page(false);
    page.primaryRotation = c.primaryRotation;
    LayoutBlock block(&page, c.lineRotation);
    auto *line = new LayoutLine(&block, c.lineRotation, 0);
    block.lines = line;
    LayoutWord *w = makeWord(c.lineRotation, 100, 200, U"abcd", 5);
    line->base = w->base;
    line->append(w);
    line->joinWords(nullptr);
    block.xMin = line->xMin;
    block.xMax = line->xMax;
    block.yMin = line->yMin;
    block.yMax = line->yMax;
    LayoutLineFragment f;
    f.init(line, 1, 2);
    f.place(c.singleRotation);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.line, line);
    EXPECT_EQ(f.start, 1);
    EXPECT_EQ(f.length, 2);
    EXPECT_DOUBLE_EQ(f.xMin, c.xMin);
    EXPECT_DOUBLE_EQ(f.xMax, c.xMax);
    EXPECT_DOUBLE_EQ(f.yMin, c.yMin);
    EXPECT_DOUBLE_EQ(f.yMax, c.yMax);
    EXPECT_NEAR(f.base, c.base, 1e-9);
  }
}

TEST(LayoutLineFragment, ColumnAndEmptyBlockBox) {
  ScopedTextEncoding config("UTF-8");
  UnicodeOutputMap *map = config.textMap();
  LayoutPage page(false);
  page.primaryRotation = 0;
  LayoutBlock block(&page, 1);
  auto *line = new LayoutLine(&block, 1, 100);
  block.lines = line;
  line->append(makeWord(1, 100, 200, U"ab", 0)); // characters without advance
  line->append(makeWord(1, 100, 200, U"c", 0, 10, nullptr, 5));
  line->joinWords(map);
  map->release();
  LayoutLineFragment f;
  f.init(line, 2, 1);
  EXPECT_EQ(f.column, line->columns[2]);
  // The block's box has no height: the fragment stays finite.
  block.xMin = block.xMax = 100;
  block.yMin = block.yMax = 200;
  f.place(false);
  for (double v : {f.xMin, f.xMax, f.yMin, f.yMax, f.base}) {
    EXPECT_TRUE(std::isfinite(v));
  }
}

LayoutLineFragment box(double xMin, double xMax, double yMin, double yMax) {
  LayoutLineFragment f;
  f.xMin = xMin;
  f.xMax = xMax;
  f.yMin = yMin;
  f.yMax = yMax;
  return f;
}

TEST(LayoutLineFragment, Orders) {
  struct Case {
    const char *what;
    int rotation;
    LayoutLineFragment a, b;
    int topLeftPrimary, topLeftExact, leftTop;
  };
  const Case cases[] = {
      {"level within 0.01: left first", 0, box(50, 60, 100, 110), box(10, 20, 100.005, 110), 1,
       -1, 1},
      {"0.02 lower: top first", 0, box(50, 60, 100, 110), box(10, 20, 100.02, 110), -1, -1, 1},
      {"same column: top first", 0, box(10, 20, 100, 110), box(10, 30, 150, 160), -1, -1, -1},
      {"quarter turn: right first", 1, box(90, 100, 10, 20), box(50, 60, 0, 10), -1, -1, 1},
      {"quarter turn, level within 0.01", 1, box(90, 100, 10, 20), box(90, 100.005, 0, 10), 1,
       1, 1},
      {"upside down: bottom first", 2, box(10, 20, 100, 110), box(10, 20, 50, 60), -1, -1, -1},
      {"quarter turn back: left first", 3, box(10, 20, 100, 110), box(50, 60, 150, 160), -1, -1,
       1},
  };
  for (const Case &c : cases) {
    LayoutLine line(nullptr, c.rotation, 0);
    LayoutLineFragment a = c.a, b = c.b;
    a.line = b.line = &line;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(compareFragmentsTopLeft(a, b, c.rotation), c.topLeftPrimary);
    EXPECT_EQ(compareFragmentsTopLeft(b, a, c.rotation), -c.topLeftPrimary);
    EXPECT_EQ(compareFragmentsTopLeftOwn(a, b), c.topLeftExact);
    EXPECT_EQ(compareFragmentsLeftTop(a, b), c.leftTop);
    EXPECT_EQ(compareFragmentsLeftTop(a, a), 0);
  }
}

TEST(LayoutSort, StableAndSafeWithAToleranceOrder) {
  // Keys 0, 0.006, 0.012: neighbours are level within 0.01, the ends are not.
  std::vector<LayoutLineFragment> fragments;
  const double keys[] = {0.012, 0.006, 0, 0.012, 0.006, 0, 5, -5};
  for (int i = 0; i < 8; ++i) {
    LayoutLineFragment f = box(100 - i, 200, keys[i], 10);
    f.start = i;
    fragments.push_back(f);
  }
  layoutMergeSort(fragments, [](const LayoutLineFragment &a, const LayoutLineFragment &b) {
    return compareFragmentsTopLeft(a, b, 0);
  });
  std::vector<int> order;
  for (const LayoutLineFragment &f : fragments) {
    order.push_back(f.start);
  }
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(order.front(), 7);
  EXPECT_EQ(order.back(), 6);

  // Equal items keep their order; a cyclic comparison still gives a permutation.
  std::vector<std::pair<int, int>> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}, {2, 5}};
  layoutMergeSort(items, [](const std::pair<int, int> &a, const std::pair<int, int> &b) {
    return a.first - b.first;
  });
  EXPECT_EQ(items, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2},
                                                     {2, 5}}));
  std::vector<int> cyclic = {0, 1, 2, 0, 1, 2, 2, 1, 0};
  layoutMergeSort(cyclic, [](int a, int b) { return (b - a + 3) % 3 == 1 ? -1 : 1; });
  std::sort(cyclic.begin(), cyclic.end());
  EXPECT_EQ(cyclic, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
}

} // namespace
