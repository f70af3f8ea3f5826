// Font records, words and word pools of the text layout.
#include "text/LayoutWord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fonts/GfxFont.h"
#include "fonts/UnicodeOutputMap.h"
#include "fonts/support/FontDocSupport.h"
#include "pdf/ByteString.h"
#include "text/support/LayoutFixtures.h"

namespace {

// Pins down how the text layout goes from font record to word to word pool. A record supplies the
// ascent and descent that, scaled by the font size, give a word its extent across the baseline;
// appended characters then stretch it along its rotation. Further tests ask when a following
// character or font ends a word, and how words join, compare and encode. A pool files words into
// buckets by baseline divided by 4, sorts each bucket along the rotation, and owns a word once
// insert accepts it. Expected values rest on y growing downward, so ascent lowers yMin.
TEST(LayoutFontInfo, WithoutFont) {
  LayoutFontInfo record(nullptr);
  EXPECT_EQ(record.font, nullptr);
  EXPECT_EQ(record.name, nullptr);
  EXPECT_TRUE(record.isFontOf(nullptr));
  EXPECT_EQ(record.ascent(), 0.95);
  EXPECT_EQ(record.descent(), -0.35);
}

// Records of real fonts: two font objects with one name, and a font whose descriptor gives its
// ascent and descent.
TEST(LayoutFontInfo, FromFonts) {
  // Objects 10 and 11 get identical dictionaries and share descriptor 12, so neither the name nor
  // the metrics can tell the two fonts apart.
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Sample "
                           "/FirstChar 32 /LastChar 32 /Widths [250] /FontDescriptor 12 0 R >>";
  FontDocument doc({{10, font},
                    {11, font},
                    {12, "<< /Type /FontDescriptor /FontName /ABCDEF+Sample /Flags 32 "
                         "/Ascent 800 /Descent -250 >>"},
                    {13, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont >>"}});
  std::unique_ptr<GfxFont> first = doc.font(10);
  std::unique_ptr<GfxFont> second = doc.font(11);
  std::unique_ptr<GfxFont> plain = doc.font(13);
  // The records below read from these fonts, so a failed load has to stop the test here.
  ASSERT_TRUE(first && second && plain);
  LayoutFontInfo a(first.get()), b(second.get()), c(plain.get());
  ASSERT_NE(a.name, nullptr);
  EXPECT_EQ(std::string(a.name->chars()), "ABCDEF+Sample");
  EXPECT_NE(a.name, first->declaredName()); // a copy the record owns
  EXPECT_TRUE(a.isFontOf(first.get()));
  EXPECT_FALSE(a.isFontOf(second.get()));
  // Descriptor metrics are in thousandths of the font size: 800 becomes 0.8 and -250 becomes
  // -0.25.
  EXPECT_DOUBLE_EQ(a.ascent(), 0.8);
  EXPECT_DOUBLE_EQ(a.descent(), -0.25);
  // Without descriptor metrics the font's defaults hold.
  EXPECT_DOUBLE_EQ(c.ascent(), 0.95);
  EXPECT_DOUBLE_EQ(c.descent(), -0.35);

  // At size 10 the ascent takes 8 points and the descent 2.5. Upright text has its ascent toward
  // smaller y, giving 200 - 8 = 192 and 200 + 2.5 = 202.5.
  LayoutWord upright(0, 100, 200, 0, &a, 10);
  EXPECT_DOUBLE_EQ(upright.yMin, 192);
  EXPECT_DOUBLE_EQ(upright.yMax, 202.5);
  // Rotation 3 moves the same extent onto x with the ascent toward smaller x: 100 - 8 = 92 and 100
  // + 2.5 = 102.5.
  LayoutWord turned(3, 100, 200, 0, &a, 10);
  EXPECT_DOUBLE_EQ(turned.xMin, 92);
  EXPECT_DOUBLE_EQ(turned.xMax, 102.5);
  // Equal names of two font objects are two name copies: the word ends at the change.
  EXPECT_TRUE(upright.fontChangesTo(&b));
  EXPECT_FALSE(upright.fontChangesTo(&a));
}

// Extent across and baseline of a new word at (100, 200), size 10, without a font: ascent 9.5
// and descent -3.5.
TEST(LayoutWord, ExtentAcrossByRotation) {
  struct Case {
    int rotation;
    double fontSize;
    double xMin, xMax, yMin, yMax, base;
  };
  // The ascent points to smaller y in rotation 0, larger x in 1, larger y in 2 and smaller x in 3.
  // So rotation 1 spans 100 - 3.5 = 96.5 to 100 + 9.5 = 109.5, while rotation 3 spans 90.5 to
  // 103.5. The base is y for rotations 0 and 2, x for 1 and 3. The extent along the text stays 0
  // until a character is appended.
  const Case cases[] = {
      {0, 10, 0, 0, 190.5, 203.5, 200},
      {1, 10, 96.5, 109.5, 0, 0, 100},
      {2, 10, 0, 0, 196.5, 209.5, 200},
      {3, 10, 90.5, 103.5, 0, 0, 100},
      // No ascent and descent (here through a zero size): one point from the baseline.
      {0, 0, 0, 0, 200, 201, 200},
      {1, 0, 100, 101, 0, 0, 100},
      {2, 0, 0, 0, 200, 201, 200},
      {3, 0, 100, 101, 0, 0, 100},
  };
  LayoutFontInfo noFont(nullptr);
  for (const Case &c : cases) {
    // A missing record and a record without a font must give the same default metrics. The cast
    // gives both list entries one type, without which the braced list would not compile.
    for (LayoutFontInfo *record : {static_cast<LayoutFontInfo *>(nullptr), &noFont}) {
      LayoutWord w(c.rotation, 100, 200, 7, record, c.fontSize);
      SCOPED_TRACE("rotation " + std::to_string(c.rotation) + " size " +
                   std::to_string(c.fontSize));
      EXPECT_DOUBLE_EQ(w.xMin, c.xMin);
      EXPECT_DOUBLE_EQ(w.xMax, c.xMax);
      EXPECT_DOUBLE_EQ(w.yMin, c.yMin);
      EXPECT_DOUBLE_EQ(w.yMax, c.yMax);
      EXPECT_EQ(w.base, c.base);
      EXPECT_EQ(w.charCount, 0);
      EXPECT_EQ(w.streamPos, 7);
      EXPECT_EQ(w.streamBytes, 0);
      EXPECT_FALSE(w.fontBreak || w.spaceFollows);
      EXPECT_EQ(w.next, nullptr);
      EXPECT_EQ(w.font, record);
      EXPECT_EQ(w.red + w.green + w.blue, 0.0);
    }
  }
}

// Characters of 5 points from the start point in each rotation: the along extent and edges.
TEST(LayoutWord, AppendCharByRotation) {
  struct Case {
    int rotation;
    double xMin, xMax, yMin, yMax;
    std::vector<double> edges;
  };
  // Rotations 0 and 1 advance toward larger coordinates, 2 and 3 toward smaller ones. Three
  // characters of 5 points from x = 100 in rotation 2 end at 85, so the start point becomes xMax
  // and the edges descend. Edges follow reading order, not coordinate order.
  const Case cases[] = {
      {0, 100, 115, 190.5, 203.5, {100, 105, 110, 115}},
      {1, 96.5, 109.5, 200, 215, {200, 205, 210, 215}},
      {2, 85, 100, 196.5, 209.5, {100, 95, 90, 85}},
      {3, 90.5, 103.5, 185, 200, {200, 195, 190, 185}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<LayoutWord> w(makeWord(c.rotation, 100, 200, U"abc", 5));
    SCOPED_TRACE(c.rotation);
    EXPECT_DOUBLE_EQ(w->xMin, c.xMin);
    EXPECT_DOUBLE_EQ(w->xMax, c.xMax);
    EXPECT_DOUBLE_EQ(w->yMin, c.yMin);
    EXPECT_DOUBLE_EQ(w->yMax, c.yMax);
    ASSERT_EQ(w->charCount, 3);
    // Three characters have four edges: one where each starts, plus the end of the last. The
    // vector itself is sized by capacity, so only this leading part holds meaningful values.
    EXPECT_EQ(std::vector<double>(w->edges.begin(), w->edges.begin() + 4), c.edges);
    EXPECT_EQ((std::vector<Unicode>(w->chars.begin(), w->chars.begin() + 3)),
              (std::vector<Unicode>{'a', 'b', 'c'}));
  }
}

TEST(LayoutWord, CapacityGrowsBySixteen) {
  struct Case {
    int chars, capacity;
  };
  // Storage is taken in steps of 16 when a character no longer fits: the 17th raises 16 to 32 and
  // the 33rd raises 32 to 48. An empty word has capacity 0.
  const Case cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {33, 48}};
  for (const Case &c : cases) {
    std::unique_ptr<LayoutWord> w(makeWord(0, 0, 50, std::u32string(c.chars, U'x'), 2));
    EXPECT_EQ(w->charCount, c.chars);
    EXPECT_EQ(w->capacity, c.capacity);
    EXPECT_EQ(static_cast<int>(w->chars.size()), c.capacity);
    // One slot more than the characters need, for the far edge of the last character in a full
    // word.
    EXPECT_EQ(static_cast<int>(w->edges.size()), c.capacity + 1);
  }
}

TEST(LayoutWord, Absorb) {
  struct Case {
    int firstChars, secondChars, capacity;
  };
  // Capacity grows to exactly the sum only when the characters do not fit.
  const Case cases[] = {{3, 2, 16}, {16, 16, 32}, {10, 7, 17}, {20, 3, 32}};
  for (const Case &c : cases) {
    std::unique_ptr<LayoutWord> w(makeWord(0, 10, 100, std::u32string(c.firstChars, U'a'), 4));
    // The second word starts one point past the end of the first, sits one point higher and has
    // size 12 instead of 10. The gap shows whose edge is kept at the seam, and the sizes show that
    // each side of the box is chosen separately.
    std::unique_ptr<LayoutWord> v(
        makeWord(0, 10 + 4 * c.firstChars + 1, 99, std::u32string(c.secondChars, U'b'), 5, 12));
    w->streamBytes = 11;
    v->streamBytes = 4;
    // absorb copies from the other word and leaves its ownership alone; v is still freed by its
    // own pointer.
    w->absorb(v.get());
    SCOPED_TRACE(std::to_string(c.firstChars) + "+" + std::to_string(c.secondChars));
    const int n = c.firstChars + c.secondChars;
    EXPECT_EQ(w->charCount, n);
    EXPECT_EQ(w->capacity, c.capacity);
    EXPECT_EQ(w->streamBytes, 15);
    EXPECT_EQ(w->xMin, 10);
    EXPECT_EQ(w->xMax, v->xMax);
    // The second word's top is 99 - 0.95 * 12 = 87.6, above the first word's 90.5. Its bottom, 99
    // + 0.35 * 12 = 103.2, stays inside 103.5, so yMax below remains the first word's.
    EXPECT_EQ(w->yMin, v->yMin); // the larger word reaches higher
    EXPECT_EQ(w->yMax, 100 + 3.5);
    EXPECT_EQ(w->chars[c.firstChars - 1], U'a');
    EXPECT_EQ(w->chars[c.firstChars], U'b');
    // Edges: the other's near edges follow, its far edge becomes the last.
    EXPECT_EQ(w->edges[c.firstChars - 1], 10 + 4.0 * (c.firstChars - 1));
    // For 3 + 2 characters the first word ended at 22 and the second starts at 23. The shared slot
    // takes 23, so the gap ends up inside the width of the last character before the seam.
    EXPECT_EQ(w->edges[c.firstChars], v->xMin);
    EXPECT_EQ(w->edges[n], v->xMax);
    // The other word is unchanged.
    EXPECT_EQ(v->charCount, c.secondChars);
    EXPECT_EQ(v->streamBytes, 4);
  }
}

// Two words of 10 points in each rotation: v starts 3 points after w along the rotation.
TEST(LayoutWord, GapAndOrderAlong) {
  struct Case {
    int rotation;
    double wx, wy, vx, vy;
  };
  const Case cases[] = {
      {0, 100, 50, 113, 50},
      {1, 50, 100, 50, 113},
      {2, 100, 50, 87, 50},
      {3, 50, 100, 50, 87},
  };
  for (const Case &c : cases) {
    std::unique_ptr<LayoutWord> w(makeWord(c.rotation, c.wx, c.wy, U"ab", 5));
    std::unique_ptr<LayoutWord> v(makeWord(c.rotation, c.vx, c.vy, U"cd", 5));
    SCOPED_TRACE(c.rotation);
    // The gap runs from this word's end to the other's start, signed along the rotation. In
    // rotation 0, w covers 100 to 110 and v starts at 113, giving 3; in rotation 2, w ends at 90
    // and v starts at 87, again 3.
    EXPECT_DOUBLE_EQ(w->gapTo(v.get()), 3);
    // Asked the other way round, v ends at 123 and w starts at 100, so the result is 100 - 123 =
    // -23. A negative gap means the other word starts before this one ends.
    EXPECT_DOUBLE_EQ(v->gapTo(w.get()), -23);
    EXPECT_EQ(w->orderAlong(v.get()), -1);
    EXPECT_EQ(v->orderAlong(w.get()), 1);
    EXPECT_EQ(w->orderAlong(w.get()), 0);
  }
}

TEST(LayoutWord, EncodedText) {
  std::unique_ptr<LayoutWord> w(makeWord(0, 0, 20, U"a\u00e9\u4e2d", 5));
  {
    // With no encoding set by this test the result is an empty string object, not null, and the
    // caller owns it. An unknown encoding name gives the same below.
    std::unique_ptr<ByteString> none(w->encodedText());
    EXPECT_EQ(none->length(), 0);
  }
  struct Case {
    const char *encoding;
    std::string bytes;
  };
  const Case cases[] = {
      {"UTF-8", "a\xC3\xA9\xE4\xB8\xAD"},
      {"Latin1", "a\xE9"}, // U+4E2D has no Latin-1 code: nothing is written for it
      {"NoSuchEncoding", ""},
  };
  for (const Case &c : cases) {
    ScopedTextEncoding config(c.encoding);
    std::unique_ptr<ByteString> s(w->encodedText());
    EXPECT_EQ(std::string(s->chars(), static_cast<size_t>(s->length())), c.bytes) << c.encoding;
  }
}

// The page's character intake: whether a character at a given place ends an upright word
// "ab" of size 10 whose last character spans 105 .. 110 on baseline 200.
TEST(LayoutWord, EndsBefore) {
  struct Case {
    const char *what;
    double x, y;
    bool lastOverlapped;
    bool ends, overlap;
  };
  // The distance along is measured from the last edge, 110, and limits scale with the size: more
  // than 1 point ahead or 2 points back ends the word. So 108.5, 1.5 back, still continues it, and
  // 107.9, 2.1 back, does not. The baseline tolerance lies between 0.4 and 0.6 points here.
  // Overlap is reported when the character starts close to the last one's start, 105, on nearly
  // the same baseline.
  const Case cases[] = {
      {"next to the last character", 110, 200, false, false, false},
      {"0.05 x size after it", 110.5, 200, false, false, false},
      {"0.15 x size after it", 111.5, 200, false, true, false},
      {"just within 0.1 x size", 110.99, 200, false, false, false},
      {"0.15 x size before its end", 108.5, 200, false, false, false},
      {"more than 0.2 x size back", 107.9, 200, false, true, false},
      {"on top of the last character", 105.5, 200, false, true, true},
      {"on top of it but 0.25 x size off the baseline", 105.5, 202.5, false, true, false},
      {"baseline 0.4 points off", 110, 200.4, false, false, false},
      {"baseline 0.6 points off", 110, 200.6, false, true, false},
      {"after an overlapping character", 110, 200, true, true, false},
  };
  std::unique_ptr<LayoutWord> w(makeWord(0, 100, 200, U"ab", 5));
  for (const Case &c : cases) {
    // Starting from the opposite of the expected value proves that endsBefore writes its output in
    // each case, including those where the word goes on.
    bool overlap = !c.overlap;
    EXPECT_EQ(w->endsBefore(c.x, c.y, c.lastOverlapped, &overlap), c.ends) << c.what;
    EXPECT_EQ(overlap, c.overlap) << c.what;
  }
  // Upside-down text: a character 0.15 x size further left ends the word, 0.05 does not.
  std::unique_ptr<LayoutWord> down(makeWord(2, 100, 200, U"ab", 5));
  // The upside-down word runs from 100 down to 90, so 89.5 lies 0.5 points ahead and 88.5 lies 1.5
  // ahead.
  bool overlap = false;
  EXPECT_FALSE(down->endsBefore(89.5, 200, false, &overlap));
  EXPECT_TRUE(down->endsBefore(88.5, 200, false, &overlap));
  // A quarter turn: the baseline is x.
  std::unique_ptr<LayoutWord> turned(makeWord(1, 100, 200, U"ab", 5));
  // Here the word runs down y from 200 to 210, making 211.5 a step of 1.5 points; an x of 100.6 is
  // 0.6 points off the baseline.
  EXPECT_FALSE(turned->endsBefore(100, 210.5, false, &overlap));
  EXPECT_TRUE(turned->endsBefore(100, 211.5, false, &overlap));
  EXPECT_TRUE(turned->endsBefore(100.6, 210, false, &overlap));
}

TEST(LayoutWord, FontChanges) {
  // Records without a font have a null name, so two of them count as the same font, and a null
  // record counts the same as either.
  LayoutFontInfo unnamedA(nullptr), unnamedB(nullptr);
  LayoutFontInfo namedA(nullptr), namedB(nullptr);
  // Two separate allocations of equal text: the comparison is by pointer, and comparing the text
  // instead would break the namedA to namedB case.
  namedA.name = new ByteString("Helvetica");
  namedB.name = new ByteString("Helvetica"); // another font object with the same name
  struct Case {
    LayoutFontInfo *from, *to;
    bool changes;
  };
  const Case cases[] = {
      {&namedA, &namedA, false}, {&namedA, &namedB, true},     {&namedA, &unnamedA, true},
      {&unnamedA, &unnamedB, false}, {&unnamedA, nullptr, false}, {nullptr, &namedB, true},
  };
  for (const Case &c : cases) {
    LayoutWord w(0, 0, 10, 0, c.from, 10);
    EXPECT_EQ(w.fontChangesTo(c.to), c.changes);
  }
}

TEST(LayoutWordPool, BucketOfBaseline) {
  LayoutWordPool pool;
  EXPECT_EQ(pool.minBucket, 0);
  // A maximum below the minimum marks a pool that has no bucket array yet.
  EXPECT_EQ(pool.maxBucket, -1);
  EXPECT_EQ(pool.cursor, nullptr);
  EXPECT_EQ(pool.cursorBucket, -1);
  ASSERT_TRUE(pool.insert(makeWord(0, 0, 0, U"x", 5)));
  // The first word fixes the array: its own bucket, here 0, with 128 buckets of room on both
  // sides.
  EXPECT_EQ(pool.minBucket, -128);
  EXPECT_EQ(pool.maxBucket, 128);
  // The baseline is divided by 4 and cut toward zero, so bucket 0 covers everything between -4 and
  // 4, about twice the span of the others. Results outside the array clamp to its ends, and a NaN
  // goes to the lowest bucket. Clamping has to come before the conversion to int, since converting
  // a double outside the int range is undefined.
  const std::pair<double, int> cases[] = {
      {3.9, 0},      {-0.1, 0},     {-3.99, 0},   {-4.0, -1},   {4.0, 1},
      {511.9, 127},  {512, 128},    {600, 128},   {-600, -128}, {1e300, 128},
      {-1e300, -128}, {std::numeric_limits<double>::quiet_NaN(), -128},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(pool.bucketOf(c.first), c.second) << c.first;
  }
}

TEST(LayoutWordPool, BucketArrayGrowth) {
  LayoutWordPool pool;
  // Baseline 1000 falls in bucket 250, so the array covers 250 - 128 to 250 + 128.
  ASSERT_TRUE(pool.insert(makeWord(0, 0, 1000, U"x", 5)));
  EXPECT_EQ(pool.minBucket, 122);
  EXPECT_EQ(pool.maxBucket, 378);
  EXPECT_EQ(pool.buckets.size(), 257u);
  ASSERT_TRUE(pool.insert(makeWord(0, 0, 402, U"y", 5))); // bucket 100
  // Growth adds 128 buckets of room beyond the new word, on the side that needs it: 100 - 128 =
  // -28, while the upper end stays.
  EXPECT_EQ(pool.minBucket, -28);
  EXPECT_EQ(pool.maxBucket, 378);
  ASSERT_TRUE(pool.insert(makeWord(0, 0, 2000, U"z", 5))); // bucket 500
  EXPECT_EQ(pool.minBucket, -28);
  EXPECT_EQ(pool.maxBucket, 628);
  // From -28 to 628 inclusive makes 628 + 28 + 1 = 657 heads.
  EXPECT_EQ(pool.buckets.size(), 657u);
  // The old heads keep their words.
  ASSERT_NE(pool.first(250), nullptr);
  EXPECT_EQ(pool.first(250)->chars[0], U'x');
  ASSERT_NE(pool.first(100), nullptr);
  EXPECT_EQ(pool.first(100)->chars[0], U'y');
  ASSERT_NE(pool.first(500), nullptr);
  EXPECT_EQ(pool.first(500)->chars[0], U'z');
  // Asking for a bucket just outside the array yields null, so callers can walk past either end.
  EXPECT_EQ(pool.first(-29), nullptr);
  EXPECT_EQ(pool.first(629), nullptr);
}

// Spells a bucket by the first character of each word in list order. The words must hold at least
// one character; an empty or unknown bucket gives an empty string.
std::u32string bucketText(const LayoutWordPool &pool, int b) {
  std::u32string s;
  for (const LayoutWord *w = pool.first(b); w; w = w->next) {
    s.push_back(static_cast<char32_t>(w->chars[0]));
  }
  return s;
}

TEST(LayoutWordPool, InsertKeepsBucketsInOrderAlong) {
  struct Case {
    const char *what;
    int rotation;
    std::vector<std::pair<double, char32_t>> words; // start along the axis, first character
    std::u32string expected;
  };
  const Case cases[] = {
      {"reading order", 0, {{10, 'a'}, {20, 'b'}, {30, 'c'}}, U"abc"},
      {"reversed", 0, {{30, 'c'}, {20, 'b'}, {10, 'a'}}, U"abc"},
      {"mixed", 0, {{20, 'b'}, {40, 'd'}, {10, 'a'}, {30, 'c'}}, U"abcd"},
      {"equal start: later first", 0, {{10, 'a'}, {10, 'b'}, {10, 'c'}}, U"cba"},
      {"upside down", 2, {{10, 'c'}, {30, 'a'}, {20, 'b'}}, U"abc"},
      {"quarter turn", 1, {{30, 'c'}, {10, 'a'}, {20, 'b'}}, U"abc"},
      {"quarter turn back", 3, {{10, 'c'}, {30, 'a'}, {20, 'b'}}, U"abc"},
  };
  for (const Case &c : cases) {
    LayoutWordPool pool;
    for (const auto &word : c.words) {
      // Upright and upside-down text has y as its baseline and x along; quarter turns swap them.
      // The baseline 101 gives 101 / 4 = 25.25, so the words share bucket 25 whatever the
      // rotation.
      bool upright = c.rotation == 0 || c.rotation == 2;
      double x = upright ? word.first : 101;
      double y = upright ? 101 : word.first;
      LayoutWord *w = makeWord(c.rotation, x, y, std::u32string(1, word.second), 5);
      ASSERT_TRUE(pool.insert(w));
      // The cursor remembers the latest insertion, wherever in the bucket it landed.
      EXPECT_EQ(pool.cursor, w);
      EXPECT_EQ(pool.cursorBucket, 25);
    }
    EXPECT_EQ(bucketText(pool, 25), c.expected) << c.what;
  }
}

TEST(LayoutWordPool, RefusesWordsOutOfReach) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    double x, y, advance, fontSize;
  };
  const Case cases[] = {
      {"baseline not a number", 10, nan, 5, 10},
      {"infinite baseline", 10, inf, 5, 10},
      {"start not a number", nan, 10, 5, 10},
      {"infinite advance", 10, 10, inf, 10},
      {"font size not a number", 10, 10, 5, nan},
      {"baseline beyond the bucket range", 10, 4.0 * LayoutWordPool::kMaxBucket + 8, 5, 10},
      {"baseline far below", 10, -4.0 * LayoutWordPool::kMaxBucket - 8, 5, 10},
      {"baseline beyond the int range", 10, 1e12, 5, 10},
  };
  for (const Case &c : cases) {
    LayoutWordPool pool;
    // A refused word stays with the caller, hence the smart pointer here and the bare pointer for
    // words the pool accepts.
    std::unique_ptr<LayoutWord> w(makeWord(0, c.x, c.y, U"ab", c.advance, c.fontSize));
    EXPECT_FALSE(pool.insert(w.get())) << c.what;
    EXPECT_TRUE(pool.isEmpty()) << c.what;
    EXPECT_EQ(pool.maxBucket, -1) << c.what;
  }
  // The last bucket within reach is accepted, and the array stays bounded.
  LayoutWordPool pool;
  ASSERT_TRUE(pool.insert(makeWord(0, 0, 4.0 * LayoutWordPool::kMaxBucket, U"a", 5)));
  ASSERT_TRUE(pool.insert(makeWord(0, 0, -4.0 * LayoutWordPool::kMaxBucket, U"b", 5)));
  // The outermost words sit at plus and minus kMaxBucket, both with 128 buckets of room, which
  // makes 2 * (kMaxBucket + 128) + 1.
  EXPECT_EQ(pool.buckets.size(), static_cast<size_t>(2 * LayoutWordPool::kMaxBucket + 257));
}

TEST(LayoutWordPool, UnlinkForgetsTheCursor) {
  LayoutWordPool pool;
  LayoutWord *a = makeWord(0, 10, 50, U"a", 5);
  LayoutWord *b = makeWord(0, 20, 50, U"b", 5);
  ASSERT_TRUE(pool.insert(a));
  ASSERT_TRUE(pool.insert(b));
  int bucket = pool.bucketOf(50);
  // unlink takes the word's predecessor because the list is linked one way. It hands the word back
  // to the caller, who deletes it.
  pool.unlink(bucket, a, b);
  delete b;
  // The cursor stood on b, the last word inserted. Left there, it would point to freed memory when
  // the next insert looks at it.
  EXPECT_EQ(pool.cursor, nullptr);
  EXPECT_EQ(pool.cursorBucket, -1);
  ASSERT_TRUE(pool.insert(makeWord(0, 30, 50, U"c", 5)));
  EXPECT_EQ(bucketText(pool, bucket), U"ac");
  // A null predecessor means the word is the head of its bucket.
  pool.unlink(bucket, nullptr, a);
  delete a;
  EXPECT_EQ(bucketText(pool, bucket), U"c");
  EXPECT_FALSE(pool.isEmpty());
}

// Words of equal size and rotation, so yMin follows the baseline: 90.5 for a and b, 91 for c.
// Between a and b the tie falls to x, where 10 comes before 50.
TEST(LayoutWord, TopLeftOrder) {
  std::unique_ptr<LayoutWord> a(makeWord(0, 50, 100, U"a", 5));
  std::unique_ptr<LayoutWord> b(makeWord(0, 10, 100, U"b", 5));
  std::unique_ptr<LayoutWord> c(makeWord(0, 10, 100.5, U"c", 5));
  EXPECT_EQ(compareWordsTopLeft(a.get(), b.get()), 1);
  EXPECT_EQ(compareWordsTopLeft(b.get(), a.get()), -1);
  EXPECT_EQ(compareWordsTopLeft(a.get(), c.get()), -1); // yMin first, however far right
  EXPECT_EQ(compareWordsTopLeft(b.get(), b.get()), 0);
}

} // namespace
