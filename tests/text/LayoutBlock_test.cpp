// Blocks of the text layout: duplicate removal, line building, columns, sides, flows and the
// page's word list; and words made from characters the way a page takes them.
#include "text/LayoutBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonts/UnicodeOutputMap.h"
#include "pdf/ByteString.h"
#include "text/LayoutPage.h"
#include "text/support/LayoutFixtures.h"

namespace {

// A word to place, with x and y as its origin: y is the baseline in an upright line, x in a
// quarter-turned one. Words given without a size or stream position get 10 points and position 0.
struct Placed {
  std::u32string text;
  double x, y;
  double fontSize = 10;
  int streamPos = 0;
};

// A block of the given rotation holding the words (5 points per character), with its lines
// formed.
std::unique_ptr<LayoutBlock> blockOf(LayoutPage *page, int rotation,
                                     const std::vector<Placed> &words,
                                     const UnicodeOutputMap *map = nullptr,
                                     double advance = 5) {
  // The block is built after the caller has set up the page, because its constructor already reads
  // the page's width.
  std::unique_ptr<LayoutBlock> block(new LayoutBlock(page, rotation));
  for (const Placed &p : words) {
    LayoutWord *w = makeWord(rotation, p.x, p.y, p.text, advance, p.fontSize, nullptr,
                             p.streamPos);
    EXPECT_TRUE(block->addWord(w));
  }
  // Lines are formed once, after the last word is in, since duplicates and lines are found by
  // comparing the words with each other.
  block->formLines(map);
  return block;
}

// The texts come in the order of the block's own line list, so a comparison with the result checks
// the sorting of the lines as well as their words.
std::vector<std::u32string> blockLines(const LayoutBlock *block) {
  std::vector<std::u32string> lines;
  for (const LayoutLine *l = block->lines; l; l = l->next) {
    lines.push_back(lineText(l));
  }
  return lines;
}

// A fresh block has a box whose maximum lies below its minimum (0 to -1), which tells an empty
// block from one with a word at the origin. Forming lines with no words has to leave the list null
// and the counts at zero.
TEST(LayoutBlock, EmptyBlock) {
  LayoutPage page(false);
  // The width has to be set before the block is made: the block takes its right side limit, 612,
  // from the page at that moment.
  page.pageWidth = 612;
  LayoutBlock block(&page, 2);
  EXPECT_EQ(block.rotation, 2);
  EXPECT_EQ(block.xMin, 0);
  EXPECT_EQ(block.xMax, -1);
  EXPECT_EQ(block.yMin, 0);
  EXPECT_EQ(block.yMax, -1);
  EXPECT_EQ(block.sideMin, 0);
  EXPECT_EQ(block.sideMax, 612);
  ASSERT_NE(block.pool, nullptr);
  EXPECT_EQ(block.lines, nullptr);
  block.formLines(nullptr);
  EXPECT_EQ(block.lines, nullptr);
  EXPECT_EQ(block.lineCount + block.charCount + block.columnCount, 0);
}

// "Hello" of size 10 and a second copy moved by (dx, dy); along is x for rotations 0 and 2.
TEST(LayoutBlock, DuplicateRemoval) {
  struct Case {
    const char *what;
    int rotation;
    double x, y;  // the first copy
    double dx, dy; // the second copy's offset
    std::u32string copyText;
    int words;
  };
  // The cases bracket the tolerances at size 10. Along the line, an offset of 0.5 in either
  // direction is a duplicate and 1.5 is not; across it, 1.5 still is and 2.5 is not. The texts
  // must match in full, so "Hellp" and "Hell" both stay. Baselines 203.9 and 204.5 lie in
  // different buckets, so a search of the word's own bucket alone would miss that copy.
  const Case cases[] = {
      {"0.05 x size along", 0, 100, 202, 0.5, 0, U"Hello", 1},
      {"0.15 x size along", 0, 100, 202, 1.5, 0, U"Hello", 2},
      {"0.05 x size before", 0, 100, 202, -0.5, 0, U"Hello", 1},
      {"0.15 x size across", 0, 100, 202, 0, 1.5, U"Hello", 1},
      {"0.25 x size across", 0, 100, 202, 0, 2.5, U"Hello", 2},
      {"across a bucket boundary", 0, 100, 203.9, 0.3, 0.6, U"Hello", 1},
      {"other characters", 0, 100, 202, 0.5, 0, U"Hellp", 2},
      {"fewer characters", 0, 100, 202, 0.5, 0, U"Hell", 2},
      {"quarter turn, 0.05 x size along", 1, 202, 100, 0, 0.5, U"Hello", 1},
      {"quarter turn, 0.15 x size along", 1, 202, 100, 0, 1.5, U"Hello", 2},
      {"quarter turn, 0.15 x size across", 1, 202, 100, 1.5, 0, U"Hello", 1},
      {"upside down, 0.05 x size along", 2, 300, 202, -0.5, 0, U"Hello", 1},
      {"upside down, low in its bucket", 2, 300, 200.5, -0.5, 0.2, U"Hello", 1},
      {"upside down, across a bucket boundary", 2, 300, 203.9, 0, 0.6, U"Hello", 1},
      {"quarter turn back, 0.05 x size along", 3, 202, 300, 0, -0.5, U"Hello", 1},
      {"quarter turn back, 0.15 x size along", 3, 202, 300, 0, -1.5, U"Hello", 2},
  };
  for (const Case &c : cases) {
    LayoutPage page(false);
    auto block = blockOf(&page, c.rotation,
                         {{U"Hello", c.x, c.y, 10, 0}, {c.copyText, c.x + c.dx, c.y + c.dy, 10, 9}});
    // The words are counted through the lines, so a copy counts as removed when no line holds it.
    int words = 0;
    for (const LayoutLine *l = block->lines; l; l = l->next) {
      for (const LayoutWord *w = l->firstWord; w; w = w->next) {
        ++words;
      }
    }
    EXPECT_EQ(words, c.words) << c.what;
    EXPECT_EQ(block->lineCount, c.words) << c.what; // a kept copy overlaps: a line of its own
  }
}

TEST(LayoutBlock, LinesFromWords) {
  struct Case {
    const char *what;
    int rotation;
    std::vector<Placed> words;
    std::vector<std::u32string> lines;
  };
  // At 5 points a character, "Hello" from 100 ends at 125. "far" at 140 leaves a gap of 15, which
  // is 1.5 x 10, and starts a line; at 139.9 the gap is 14.9 and it stays. The baseline limit
  // works the other way round: exactly 5 off stays, 5.1 does not. In the raised case "2" ends at
  // 131, past the start of "world" at 130, so no space comes between them. Upside down, "one" runs
  // from 130 to 115, and "two" follows at 105.
  const Case cases[] = {
      {"two lines, words in any order",
       0,
       {{U"Second", 100, 214, 10, 20}, {U"world", 130, 200, 10, 6}, {U"Hello", 100, 200, 10, 0}},
       {U"Hello world", U"Second"}},
      {"a raised word three buckets up does not start the line",
       0,
       {{U"Hello", 100, 200, 10, 0}, {U"2", 126, 195, 10, 10}, {U"world", 130, 200, 10, 20}},
       {U"Hello 2world"}},
      {"a gap of 1.5 x size starts another line",
       0,
       {{U"Hello", 100, 200, 10, 0}, {U"far", 140, 200, 10, 6}},
       {U"Hello", U"far"}},
      {"a gap just below 1.5 x size stays on the line",
       0,
       {{U"Hello", 100, 200, 10, 0}, {U"far", 139.9, 200, 10, 6}},
       {U"Hello far"}},
      {"a baseline 0.5 x size off stays on the line",
       0,
       {{U"Hello", 100, 200, 10, 0}, {U"low", 130, 205, 10, 6}},
       {U"Hello low"}},
      {"a baseline further off starts another line",
       0,
       {{U"Hello", 100, 200, 10, 0}, {U"low", 130, 205.1, 10, 6}},
       {U"Hello", U"low"}},
      {"quarter turn: the line with the larger baseline comes first",
       1,
       {{U"left", 100, 50, 10, 0}, {U"right", 120, 50, 10, 10}},
       {U"right", U"left"}},
      {"upside down: reading leftward",
       2,
       {{U"two", 105, 300, 10, 10}, {U"one", 130, 300, 10, 0}},
       {U"one two"}},
  };
  for (const Case &c : cases) {
    LayoutPage page(false);
    auto block = blockOf(&page, c.rotation, c.words);
    EXPECT_EQ(blockLines(block.get()), c.lines) << c.what;
    EXPECT_EQ(block->lineCount, static_cast<int>(c.lines.size())) << c.what;
    // The block's character count includes the spaces put between words but nothing for a line's
    // end: "Hello world" and "Second" give 11 + 6 = 17.
    int chars = 0;
    for (const std::u32string &l : c.lines) {
      chars += static_cast<int>(l.size());
    }
    EXPECT_EQ(block->charCount, chars) << c.what;
    for (const LayoutLine *l = block->lines; l; l = l->next) {
      EXPECT_EQ(l->block, block.get());
    }
  }
}

TEST(LayoutBlock, ColumnsInsideTheBlock) {
  struct Case {
    const char *what;
    const char *encoding; // null: no map
    std::vector<Placed> words;
    // Each line has one entry more than it has characters: the column where each character starts,
    // then the column after the last one.
    std::vector<std::vector<int>> columns; // per line, top to bottom
    int columnCount;
  };
  // A line starting past the end of an earlier one begins one column after that line's end: "abc"
  // ends at 3, so "de" at 50 starts at 4, and "f" after column 6 starts at 7. One starting inside
  // it is placed by character midpoints: 7.5 is the middle of "b" (5 to 10) and gives column 2,
  // while 2.4 is short of 2.5, the middle of "a", and gives 0. The block's count is the highest
  // column reached. Without a map characters take up no columns, leaving just the step between the
  // lines.
  const Case cases[] = {
      {"lines apart along the axis",
       "UTF-8",
       {{U"abc", 0, 100}, {U"de", 50, 112}},
       {{0, 1, 2, 3}, {4, 5, 6}},
       6},
      {"a line starting under the middle of another",
       "UTF-8",
       {{U"abc", 0, 100}, {U"de", 7.5, 112}},
       {{0, 1, 2, 3}, {2, 3, 4}},
       4},
      {"a line short of the first midpoint",
       "UTF-8",
       {{U"abc", 0, 100}, {U"de", 2.4, 112}},
       {{0, 1, 2, 3}, {0, 1, 2}},
       3},
      {"a third line past both",
       "UTF-8",
       {{U"abc", 0, 100}, {U"de", 50, 112}, {U"f", 70, 124}},
       {{0, 1, 2, 3}, {4, 5, 6}, {7, 8}},
       8},
      {"without a map", nullptr, {{U"abc", 0, 100}, {U"de", 50, 112}}, {{0, 0, 0, 0}, {1, 1, 1}}, 1},
  };
  for (const Case &c : cases) {
    // Declared outside the branch so that the encoding stays in force until the case ends, while
    // the map is in use.
    std::unique_ptr<ScopedTextEncoding> config;
    UnicodeOutputMap *map = nullptr;
    if (c.encoding) {
      config.reset(new ScopedTextEncoding(c.encoding));
      map = config->textMap();
    }
    LayoutPage page(false);
    auto block = blockOf(&page, 0, c.words, map);
    // The map is needed just while the lines are formed. The columns read below are stored in the
    // lines, so the reference can be given back first.
    if (map) {
      map->release();
    }
    std::vector<std::vector<int>> columns;
    for (const LayoutLine *l = block->lines; l; l = l->next) {
      columns.push_back(l->columns);
    }
    EXPECT_EQ(columns, c.columns) << c.what;
    EXPECT_EQ(block->columnCount, c.columnCount) << c.what;
  }
}

// Words made character by character with the page's word-ending rules, then laid out.
TEST(LayoutBlock, WordsFromCharacters) {
  // The fonts outlive every case because the words keep pointers to them. Fonts are told apart by
  // name: the two unnamed ones are different objects, yet a change between them does not end a
  // word.
  LayoutFontInfo fontA(nullptr), fontB(nullptr), unnamed(nullptr), unnamed2(nullptr);
  fontA.name = new ByteString("Helvetica");
  fontB.name = new ByteString("Helvetica-Bold");
  struct Char {
    double x;
    LayoutFontInfo *font;
    double size;
    char32_t u;
  };
  struct Case {
    const char *what;
    std::vector<Char> chars;
    std::vector<std::u32string> words;
    std::vector<bool> fontBreaks;
    std::vector<std::u32string> lines;
  };
  // Each character is 5 wide, so "b" at 105 ends at 110: "c" at 111.5 leaves 1.5 and splits, at
  // 110.5 it leaves 0.5 and does not. The break flag sits on the word before the font change, not
  // on the one after it. Splitting into words and spacing a line are separate decisions: gaps of
  // 1.2 make three words, yet the line reads "abc". In the last case the second "b" is no
  // duplicate of "ab", since the texts differ, and as it overlaps that word it gets its own line.
  const Case cases[] = {
      {"a gap of 0.15 x size splits a word",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, 'b'}, {111.5, &fontA, 10, 'c'},
        {116.5, &fontA, 10, 'd'}},
       {U"ab", U"cd"},
       {false, false},
       {U"ab cd"}},
      {"a gap of 0.05 x size does not",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, 'b'}, {110.5, &fontA, 10, 'c'},
        {115.5, &fontA, 10, 'd'}},
       {U"abcd"},
       {false},
       {U"abcd"}},
      {"a font change gives two words with fontBreak and no space",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, 'b'}, {110, &fontB, 10, 'c'},
        {115, &fontB, 10, 'd'}},
       {U"ab", U"cd"},
       {true, false},
       {U"abcd"}},
      {"a size change alone does not split",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 14, 'b'}, {110, &fontA, 14, 'c'}},
       {U"abc"},
       {false},
       {U"abc"}},
      {"a change between two unnamed fonts does not split",
       {{100, &unnamed, 10, 'a'}, {105, &unnamed2, 10, 'b'}},
       {U"ab"},
       {false},
       {U"ab"}},
      {"a space ends the word",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, 'b'}, {110, &fontA, 10, ' '},
        {115, &fontA, 10, 'c'}, {120, &fontA, 10, 'd'}},
       {U"ab", U"cd"},
       {false, false},
       {U"ab cd"}},
      {"single letters half the size apart stay words on their line",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, ' '}, {110, &fontA, 10, 'b'},
        {115, &fontA, 10, ' '}, {120, &fontA, 10, 'c'}},
       {U"a", U"b", U"c"},
       {false, false, false},
       {U"a b c"}},
      {"letters 0.12 x the size apart are joined again on their line",
       {{100, &fontA, 10, 'a'}, {106.2, &fontA, 10, 'b'}, {112.4, &fontA, 10, 'c'}},
       {U"a", U"b", U"c"},
       {false, false, false},
       {U"abc"}},
      {"a character on top of the last one is a word of its own, and so is the next",
       {{100, &fontA, 10, 'a'}, {105, &fontA, 10, 'b'}, {105.5, &fontA, 10, 'b'},
        {110.5, &fontA, 10, 'c'}, {115.5, &fontA, 10, 'd'}},
       {U"ab", U"b", U"cd"},
       {false, false, false},
       {U"ab cd", U"b"}},
  };
  for (const Case &c : cases) {
    CharFeeder feeder;
    for (const Char &ch : c.chars) {
      feeder.feed(ch.x, 200, 5, ch.font, ch.size, ch.u);
    }
    // Taking the words also closes the one still open, as no later character comes to end it.
    std::vector<LayoutWord *> words = feeder.take();
    std::vector<std::u32string> texts;
    std::vector<bool> breaks;
    LayoutPage page(false);
    LayoutBlock block(&page, 0);
    // Texts and break flags are read before the lines are formed, because that step may drop
    // duplicates or change the words. Only the first charCount entries of a word's characters are
    // read.
    for (LayoutWord *w : words) {
      texts.push_back(std::u32string(w->chars.begin(), w->chars.begin() + w->charCount));
      breaks.push_back(w->fontBreak);
      ASSERT_TRUE(block.addWord(w));
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts, c.words);
    EXPECT_EQ(breaks, c.fontBreaks);
    block.formLines(nullptr);
    EXPECT_EQ(blockLines(&block), c.lines);
  }
}

// The order is both x limits, then both y limits, not two corner points; the brace lists below
// depend on it.
struct BoxSpec {
  double xMin, xMax, yMin, yMax;
};

// Gives a block a box without any words. The side limits stay as the constructor set them, so set
// them separately where they matter.
void setBox(LayoutBlock *b, const BoxSpec &box) {
  b->xMin = box.xMin;
  b->xMax = box.xMax;
  b->yMin = box.yMin;
  b->yMax = box.yMax;
}

TEST(LayoutBlock, SidesAndPlacement) {
  struct Case {
    const char *what;
    int primary;
    BoxSpec a, o;
    double sideMin, sideMax; // of a after narrowing by o
  };
  // Just a neighbour whose extent across the lines overlaps narrows the sides; boxes that merely
  // touch, 90 to 104 and 104 to 120, do not. The limit moves to the neighbour's near edge but
  // stops at the block's own edge: a neighbour from 20 to 70 beside a block from 50 to 90 gives
  // 50, not 70. On a quarter-turn page the sides are measured in y.
  const Case cases[] = {
      {"neighbour on the right", 0, {50, 90, 90, 104}, {200, 240, 95, 110}, 0, 200},
      {"neighbour on the left", 0, {200, 240, 90, 104}, {50, 90, 95, 110}, 90, 600},
      {"neighbour overlapping from the left", 0, {50, 90, 90, 104}, {20, 70, 95, 110}, 50, 600},
      {"neighbour overlapping from the right", 0, {50, 90, 90, 104}, {70, 300, 95, 110}, 0, 90},
      {"no overlap across", 0, {50, 90, 90, 104}, {200, 240, 104, 120}, 0, 600},
      {"wider on both sides", 0, {50, 90, 90, 104}, {20, 300, 95, 110}, 50, 90},
      {"quarter-turn page: neighbour below", 1, {100, 120, 0, 50}, {100, 120, 100, 150}, 0, 100},
      {"quarter-turn page: neighbour above", 1, {100, 120, 100, 150}, {100, 120, 0, 50}, 50, 600},
      {"quarter-turn page: beside, no overlap", 1, {100, 120, 0, 50}, {130, 150, 100, 150}, 0,
       600},
  };
  for (const Case &c : cases) {
    LayoutPage page(false);
    page.pageWidth = 600;
    page.primaryRotation = c.primary;
    LayoutBlock a(&page, c.primary), o(&page, c.primary);
    setBox(&a, c.a);
    setBox(&o, c.o);
    // This changes the sides of the block it is called on and leaves the neighbour's alone, so a
    // pair needs a call each way.
    a.narrowSides(&o);
    EXPECT_EQ(a.sideMin, c.sideMin) << c.what;
    EXPECT_EQ(a.sideMax, c.sideMax) << c.what;
  }
}

TEST(LayoutBlock, OrderGapAndUnder) {
  struct Case {
    int rotation;
    BoxSpec b, o;
    int along;
    double gap;
  };
  // o lies 10 beyond b across and starts 5 before it along, in each rotation's reading terms.
  const Case cases[] = {
      {0, {50, 90, 0, 20}, {45, 90, 30, 50}, 1, 10},
      {1, {80, 100, 50, 90}, {50, 70, 45, 90}, 1, 10},
      {2, {50, 90, 30, 50}, {50, 95, 0, 20}, 1, 10},
      {3, {50, 70, 50, 90}, {80, 100, 50, 95}, 1, 10},
  };
  // The start along the line is xMin, yMin, xMax and yMax for rotations 0 to 3. For rotation 2, b
  // starts at 90 and o at 95, so reading leftward o comes first and the result is 1. The gap there
  // is b's yMin less o's yMax, 30 - 20 = 10.
  for (const Case &c : cases) {
    LayoutPage page(false);
    LayoutBlock b(&page, c.rotation), o(&page, c.rotation);
    setBox(&b, c.b);
    setBox(&o, c.o);
    EXPECT_EQ(b.orderAlong(&o), c.along) << c.rotation;
    EXPECT_EQ(o.orderAlong(&b), -c.along) << c.rotation;
    EXPECT_EQ(b.orderAlong(&b), 0) << c.rotation;
    EXPECT_EQ(b.gapAcross(&o), c.gap) << c.rotation;
  }

  struct Under {
    int primary;
    BoxSpec b, o;
    double sideMin, sideMax; // of o
    bool under;
  };
  // Two conditions must hold: b lies past o in the direction in which lines follow each other, and
  // b fits between o's side limits. A block from 50 to 250 fails the limit of 200 although it lies
  // below.
  const Under unders[] = {
      {0, {50, 90, 140, 150}, {50, 90, 90, 104}, 0, 200, true},
      {0, {50, 250, 140, 150}, {50, 90, 90, 104}, 0, 200, false},  // too wide
      {0, {50, 90, 60, 70}, {50, 90, 90, 104}, 0, 200, false},     // above
      {1, {60, 80, 50, 90}, {100, 120, 50, 90}, 0, 200, true},     // to the left
      {1, {130, 150, 50, 90}, {100, 120, 50, 90}, 0, 200, false},
      {2, {50, 90, 10, 20}, {50, 90, 90, 104}, 0, 200, true},      // higher up
      {3, {130, 150, 50, 90}, {100, 120, 50, 90}, 0, 200, true},   // to the right
      {3, {130, 150, 50, 300}, {100, 120, 50, 90}, 0, 200, false}, // too long
  };
  for (const Under &u : unders) {
    LayoutPage page(false);
    page.primaryRotation = u.primary;
    LayoutBlock b(&page, u.primary), o(&page, u.primary);
    setBox(&b, u.b);
    setBox(&o, u.o);
    // The sides are set by hand on o alone, as they are the column that b has to fit into.
    o.sideMin = u.sideMin;
    o.sideMax = u.sideMax;
    EXPECT_EQ(b.liesUnder(&o), u.under) << u.primary;
  }
}

TEST(LayoutBlock, BlockOrders) {
  LayoutPage page(false);
  LayoutBlock a(&page, 0), b(&page, 0), c(&page, 0);
  setBox(&a, {50, 90, 90, 104});
  setBox(&b, {200, 240, 90, 104});
  setBox(&c, {50, 90, 140, 154});
  struct Case {
    const LayoutBlock *x, *y;
    int primary, leftTop, topLeft;
  };
  // -1 means x comes first. One order compares the start along the line first and the position
  // across second, the other the reverse, each falling back on its second key in a tie. So b and c
  // on an upright page give 1 and -1: b is further right but higher up. The directions follow the
  // rotation passed in, not that of the blocks, which is 0 throughout.
  const Case cases[] = {
      {&a, &b, 0, -1, -1}, {&a, &c, 0, -1, -1}, {&b, &c, 0, 1, -1},
      {&a, &b, 1, 1, 1},   {&b, &c, 1, -1, -1}, {&a, &c, 2, 1, 1},
      {&a, &b, 2, 1, 1},   {&a, &c, 3, 1, 1},   {&a, &a, 0, 0, 0},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(compareBlocksLeftTop(k.x, k.y, k.primary), k.leftTop) << k.primary;
    EXPECT_EQ(compareBlocksTopLeft(k.x, k.y, k.primary), k.topLeft) << k.primary;
  }
}

// Two blocks side by side, one under the left one, one under both, one in a larger size.
TEST(LayoutFlow, BlocksSideBySideFormColumns) {
  LayoutPage page(false);
  page.pageWidth = 600;
  page.primaryRotation = 0;
  auto a = blockOf(&page, 0, {{U"aaaa", 50, 100}}, nullptr, 10);
  auto b = blockOf(&page, 0, {{U"bbbb", 200, 100}}, nullptr, 10);
  auto c = blockOf(&page, 0, {{U"cccc", 50, 150}}, nullptr, 10);
  auto d = blockOf(&page, 0, {{U"dddddddddddddddddddd", 50, 200}}, nullptr, 10);
  auto e = blockOf(&page, 0, {{U"ee", 50, 260, 20}}, nullptr, 10);
  std::vector<LayoutBlock *> blocks = {a.get(), b.get(), c.get(), d.get(), e.get()};
  // Both directions of each pair are needed, since a call narrows one block only. All blocks must
  // be narrowed before the flows are made, because a flow takes its limits from its first block.
  for (LayoutBlock *x : blocks) {
    for (LayoutBlock *y : blocks) {
      if (x != y) {
        x->narrowSides(y);
      }
    }
  }
  EXPECT_EQ(a->sideMin, 0);
  EXPECT_EQ(a->sideMax, 200);
  EXPECT_EQ(b->sideMin, 90);
  EXPECT_EQ(b->sideMax, 600);
  EXPECT_EQ(c->sideMax, 600);
  // At size 10 a box reaches from 9.5 above the baseline to 3.5 below it: a ends at 103.5 and c
  // starts at 140.5, so the gap is 37.
  EXPECT_DOUBLE_EQ(a->gapAcross(c.get()), 37);
  // c spans 50 to 90, which fits a's sides (0 to 200) but not b's, which start at 90. d reaches
  // 250, too far for a but within c's limit of 600.
  EXPECT_TRUE(c->liesUnder(a.get()));
  EXPECT_FALSE(c->liesUnder(b.get()));
  EXPECT_FALSE(d->liesUnder(a.get()));
  EXPECT_TRUE(d->liesUnder(c.get()));

  // A flow takes over its block, hence the release: leaving the block in the unique_ptr as well
  // would delete it twice.
  auto *left = new LayoutFlow(&page, a.release());
  auto *right = new LayoutFlow(&page, b.release());
  left->next = right;
  page.flows = left; // the page deletes the flows and their blocks
  EXPECT_EQ(left->sideMin, 0);
  EXPECT_EQ(left->sideMax, 200);
  EXPECT_TRUE(left->accepts(c.get()));
  EXPECT_FALSE(right->accepts(c.get()));
  EXPECT_FALSE(left->accepts(d.get())); // wider than the column
  left->append(c.release());
  // Appending makes c the last block and grows the flow's box to hold both: the top still comes
  // from a, the bottom now from c.
  EXPECT_EQ(left->lastBlock->lines->firstWord->chars[0], U'c');
  EXPECT_DOUBLE_EQ(left->yMin, 90.5);
  EXPECT_DOUBLE_EQ(left->yMax, 153.5);
  EXPECT_DOUBLE_EQ(left->xMax, 90);

  // A block of the whole width in a new flow; a larger size is not accepted after it.
  auto *wide = new LayoutFlow(&page, d.release());
  right->next = wide;
  EXPECT_FALSE(wide->accepts(e.get()));
  // Changing this one word is enough to have the block accepted, so the size compared is that of
  // the first word of the first line; the block's box is still the one made at size 20.
  e->lines->firstWord->fontSize = 10;
  EXPECT_TRUE(wide->accepts(e.get()));
  wide->append(e.release());

  // Reading order finishes one flow before the next: a and c from the left column, then b, then d
  // and e from the wide one.
  LayoutWordList reading(&page, false);
  std::u32string firstChars;
  for (int i = 0; i < reading.count(); ++i) {
    firstChars.push_back(static_cast<char32_t>(reading.at(i)->chars[0]));
  }
  EXPECT_EQ(firstChars, U"acbde");
  // Physical order goes down the page regardless of flows, so b, level with a, comes before c.
  LayoutWordList physical(&page, true);
  firstChars.clear();
  for (int i = 0; i < physical.count(); ++i) {
    firstChars.push_back(static_cast<char32_t>(physical.at(i)->chars[0]));
  }
  EXPECT_EQ(firstChars, U"abcde");
  // An index outside the list gives null; with five words, 5 is the first one past the end.
  EXPECT_EQ(physical.at(-1), nullptr);
  EXPECT_EQ(physical.at(5), nullptr);
}

TEST(LayoutWordList, RawOrder) {
  // A page in raw order has no word pools; its words hang on a single linked list instead.
  LayoutPage page(true);
  EXPECT_EQ(page.pools[0], nullptr);
  const std::u32string texts[] = {U"z", U"a", U"m"};
  // The words are placed from right to left, so sorting them by position would give "m", "a", "z"
  // and show up as a failure.
  double x = 300;
  for (const std::u32string &t : texts) {
    LayoutWord *w = makeWord(0, x, 100, t, 5);
    x -= 100;
    // Appends at the tail, as a raw page does: the first word also becomes the head, later ones
    // are linked from the last. Both pointers must be kept up, or words get lost.
    if (page.rawLastWord) {
      page.rawLastWord->next = w;
    } else {
      page.rawWords = w;
    }
    page.rawLastWord = w;
  }
  // The physical flag makes no difference on a raw page: both lists keep the order in which the
  // words were added.
  for (bool physical : {false, true}) {
    LayoutWordList list(&page, physical);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0)->chars[0], U'z');
    EXPECT_EQ(list.at(2)->chars[0], U'm');
    EXPECT_EQ(list.at(3), nullptr);
  }
}

TEST(LayoutPage, ResetFreesEverything) {
  // The page is filled in each place that holds objects (a pool, the open word, the fonts, a flow)
  // so that the reset has something to clear everywhere.
  LayoutPage page(false);
  page.pageWidth = 600;
  for (LayoutWordPool *pool : page.pools) {
    ASSERT_NE(pool, nullptr);
  }
  ASSERT_TRUE(page.pools[1]->insert(makeWord(1, 100, 100, U"pooled", 5)));
  page.currentWord = makeWord(0, 10, 10, U"open", 5);
  page.fonts.push_back(new LayoutFontInfo(nullptr));
  page.currentFont = page.fonts.back();
  page.streamPos = 40;
  page.primaryRotation = 0;
  auto block = blockOf(&page, 0, {{U"flowing", 50, 100}});
  // The page's block list merely refers to the block, while the flow created next owns it. The
  // pointer has to be read here, before the release empties the unique_ptr.
  page.blocks.push_back(block.get());
  page.flows = new LayoutFlow(&page, block.release());
  page.blockCount = 1;
  page.lastCharOverlapped = true;
  page.haveLastFound = true;
  page.reset();
  EXPECT_EQ(page.currentWord, nullptr);
  EXPECT_EQ(page.flows, nullptr);
  EXPECT_TRUE(page.blocks.empty());
  EXPECT_TRUE(page.fonts.empty());
  // This pointed into the font list, whose entries are gone after the reset, so it must not keep
  // its old value.
  EXPECT_EQ(page.currentFont, nullptr);
  EXPECT_EQ(page.streamPos + page.blockCount + page.nesting + page.tinyCount, 0);
  EXPECT_EQ(page.primaryRotation, -1);
  // The pools are there again and empty, so the page can take words for its next use without being
  // rebuilt.
  for (LayoutWordPool *pool : page.pools) {
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isEmpty());
  }
  // These two flags and the page width survive a reset. They were given values other than false
  // and zero above so that clearing them would be noticed.
  EXPECT_TRUE(page.lastCharOverlapped);
  EXPECT_TRUE(page.haveLastFound);
  EXPECT_EQ(page.pageWidth, 600);
}

} // namespace
