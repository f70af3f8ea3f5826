// Character intake of a layout page (page clip, tiny characters, word breaks, fonts, colours)
// and page layout (blocks, primary rotation, direction, block columns, flows).
#include "text/LayoutPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/support/FontDocSupport.h"
#include "fonts/support/FontTestUtil.h"
#include "gfx/GfxColorSpace.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/support/GlyphPainter.h"
#include "text/support/LayoutFixtures.h"

namespace {

struct WordInfo {
  std::u32string text;
  int streamPos;
  int streamBytes;
  bool fontBreak;
};

// The stream-order words of a raw-order page.
std::vector<WordInfo> rawWords(const LayoutPage &page) {
  std::vector<WordInfo> words;
  for (const LayoutWord *w = page.rawWords; w; w = w->next) {
    words.push_back({wordText(w), w->streamPos, w->streamBytes, w->fontBreak});
  }
  return words;
}

std::vector<std::u32string> texts(const std::vector<WordInfo> &words) {
  std::vector<std::u32string> out;
  for (const WordInfo &w : words) {
    out.push_back(w.text);
  }
  return out;
}

// One character painted at the device point (x, y) with device advance (dx, dy).
struct Paint {
  double x, y, dx, dy;
  std::vector<unsigned int> unicode;
  unsigned int code = 'x';
};

// Upright characters of size 10 without a font, painted in stream order.
TEST(LayoutPageIntake, WordBreaks) {
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::u32string> words;
  };
  const Case cases[] = {
      {"0.05 x size after the previous one", {{100, 100, 5, 0, {'a'}}, {105.5, 100, 5, 0, {'b'}}},
       {U"ab"}},
      {"0.15 x size after", {{100, 100, 5, 0, {'a'}}, {106.5, 100, 5, 0, {'b'}}}, {U"a", U"b"}},
      {"0.25 x size back", {{100, 100, 5, 0, {'a'}}, {102.5, 100, 5, 0, {'b'}}}, {U"a", U"b"}},
      {"0.15 x size back", {{100, 100, 5, 0, {'a'}}, {103.5, 100, 5, 0, {'b'}}}, {U"ab"}},
      {"on top of the previous one, and the one after it",
       {{100, 100, 5, 0, {'a'}},
        {100.5, 100, 5, 0, {'b'}},
        {105.5, 100, 5, 0, {'c'}},
        {110.5, 100, 5, 0, {'d'}}},
       {U"a", U"b", U"cd"}},
      {"baseline 0.6 points lower", {{100, 100, 5, 0, {'a'}}, {105, 100.6, 5, 0, {'b'}}},
       {U"a", U"b"}},
      {"baseline 0.4 points lower", {{100, 100, 5, 0, {'a'}}, {105, 100.4, 5, 0, {'b'}}},
       {U"ab"}},
      {"a space ends the word", {{100, 100, 5, 0, {'a'}}, {105, 100, 5, 0, {' '}, ' '},
                                 {110, 100, 5, 0, {'b'}}},
       {U"a", U"b"}},
      {"two Unicode values", {{100, 100, 6, 0, {'f', 'i'}}}, {U"fi"}},
      {"no Unicode value, and no font to tell that it draws: its advance is a gap",
       {{100, 100, 5, 0, {'a'}}, {105, 100, 5, 0, {}}, {110, 100, 5, 0, {'b'}}}, {U"a", U"b"}},
      {"drawn right to left",
       {{200, 100, -5, 0, {'a'}}, {195, 100, -5, 0, {'b'}}, {190, 100, -5, 0, {'c'}}},
       {U"a", U"b", U"c"}},
      {"origin 0.1 left of the page", {{-0.1, 100, 5, 0, {'a'}}, {4.9, 100, 5, 0, {'b'}}},
       {U"b"}},
      {"origin 0.1 below the page", {{100, 792.1, 5, 0, {'a'}}}, {}},
      {"origin on the page's edges", {{0, 0, 5, 0, {'a'}}, {612, 792, 5, 0, {'b'}}},
       {U"a", U"b"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutPage page(true);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    for (const Paint &p : c.paints) {
      painter.paint(p.x, painter.userY(p.y), p.dx, -p.dy, p.unicode, p.code);
    }
    page.endPage();
    EXPECT_EQ(texts(rawWords(page)), c.words);
  }
}

TEST(LayoutPageIntake, StreamPositions) {
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  const double y = painter.userY(100);
  painter.paint(-5, y, 5, 0, {'z'}, 'z', 2);    // off the page: 2 bytes counted
  painter.paint(100, y, 5, 0, {'a'}, 'a', 1);    // 2
  painter.paint(105, y, 5, 0, {'b'}, 'b', 1);    // 3
  painter.paint(110, y, 5, 0, {' '}, ' ', 1);    // 4: ends "ab", 1 byte for it
  painter.paint(115, y, 5, 0, {'c'}, 'c', 2);    // 5
  painter.paint(120, y, 5, 0, {}, 'q', 3);       // 7: no Unicode value, bytes still counted
  painter.paint(120, y, 5, 0, {'d'}, 'd', 1);    // 10: touches "c" (the glyph without a
                                                 // value, not known to draw, added nothing)
  page.endPage();
  const std::vector<WordInfo> words = rawWords(page);
  ASSERT_EQ(texts(words), (std::vector<std::u32string>{U"ab", U"cd"}));
  EXPECT_EQ(words[0].streamPos, 2);
  EXPECT_EQ(words[0].streamBytes, 3);
  EXPECT_EQ(words[1].streamPos, 5);
  EXPECT_EQ(words[1].streamBytes, 6);
  EXPECT_EQ(page.streamPos, 11);
}

class LayoutPageFonts : public testing::Test {
protected:
  // Fonts read glyph names through the configuration.
  LayoutPageFonts()
      : config("UTF-8"), doc({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
             {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
             {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}),
        helvetica(doc.font(10)), courier(doc.font(11)), helvetica2(doc.font(12)),
        helveticaAgain(doc.font(10)) {}

  ScopedTextEncoding config;
  FontDocument doc;
  std::unique_ptr<GfxFont> helvetica, courier, helvetica2, helveticaAgain;
};

TEST_F(LayoutPageFonts, FontChanges) {
  struct Step {
    GfxFont *font;
    double size;
    const char *text;
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
    std::vector<std::u32string> words;
    std::vector<bool> fontBreaks;
  };
  const Case cases[] = {
      {"two named fonts", {{helvetica.get(), 10, "a"}, {courier.get(), 10, "b"}},
       {U"a", U"b"}, {true, false}},
      {"two font objects with one name",
       {{helvetica.get(), 10, "a"}, {helvetica2.get(), 10, "b"}},
       {U"a", U"b"}, {true, false}},
      {"the size alone", {{helvetica.get(), 10, "a"}, {helvetica.get(), 12, "b"}}, {U"ab"},
       {false}},
      {"the same font again", {{helvetica.get(), 10, "a"}, {helvetica.get(), 10, "b"}}, {U"ab"},
       {false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutPage page(true);
    GlyphPainter painter(&page);
    painter.moveTo(100, 700);
    for (const Step &s : c.steps) {
      painter.setFont(s.font, s.size);
      painter.show(s.text);
    }
    page.endPage();
    const std::vector<WordInfo> words = rawWords(page);
    EXPECT_EQ(texts(words), c.words);
    std::vector<bool> breaks;
    for (const WordInfo &w : words) {
      breaks.push_back(w.fontBreak);
    }
    EXPECT_EQ(breaks, c.fontBreaks);
  }
  // One record per font object, even for equal names.
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(helvetica.get(), 10);
  painter.setFont(helvetica2.get(), 10);
  painter.setFont(helvetica.get(), 12);
  EXPECT_EQ(page.fonts.size(), 2u);
  EXPECT_EQ(page.currentFont, page.fonts[0]);
  EXPECT_DOUBLE_EQ(page.currentFontSize, 12);
}

// A record belongs to a font dictionary, not to an address: a later font at the address of a
// freed one (imitated by pointing the record elsewhere) is another font unless its identity and
// name are the same, and the dictionary loaded again (a form's resources) is the same font.
TEST_F(LayoutPageFonts, RecordIdentity) {
  PageRect box{0, 0, 612, 792};
  GfxGraphicsState state(72, 72, &box, 0, true);
  struct Case {
    const char *what;
    GfxFont *recordFont, *addressTakenBy;
    bool same;
  };
  const Case cases[] = {
      {"the record's own font", helvetica.get(), helvetica.get(), true},
      {"another font dictionary", helvetica.get(), courier.get(), false},
      {"another dictionary of the same name", helvetica.get(), helvetica2.get(), false},
      {"the same dictionary loaded again", helvetica.get(), helveticaAgain.get(), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    state.font = c.recordFont;
    LayoutFontInfo record(state);
    record.font = c.addressTakenBy;
    state.font = c.addressTakenBy;
    EXPECT_EQ(record.isFontOf(state), c.same);
  }
  state.font = nullptr;
  EXPECT_TRUE(LayoutFontInfo(state).isFontOf(state));

  // The page keeps one record for both objects of one dictionary, and the record follows the
  // object in use.
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(helvetica.get(), 10);
  painter.setFont(helveticaAgain.get(), 10);
  ASSERT_EQ(page.fonts.size(), 1u);
  EXPECT_EQ(page.fonts[0]->font, helveticaAgain.get());
}

// A font change ends the word with one byte for it and moves the stream position past the
// new character's bytes before that character starts the next word.
TEST_F(LayoutPageFonts, FontBreakStreamBytes) {
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.moveTo(100, 700);
  painter.setFont(helvetica.get(), 10);
  painter.show("ab");
  painter.setFont(courier.get(), 10);
  painter.show("c");
  page.endPage();
  const std::vector<WordInfo> words = rawWords(page);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].streamPos, 0);
  EXPECT_EQ(words[0].streamBytes, 3);
  EXPECT_EQ(words[1].streamPos, 3);
  EXPECT_EQ(words[1].streamBytes, 1);
}

// The space glyph of a font that gives it U+0009 or U+00A0 (no code of the font standing for
// U+0020) is a word space; a tab or no-break space of a font that has its own space stays a
// character of its word.
TEST_F(LayoutPageFonts, SpaceGlyphsGivenATabOrANoBreakSpace) {
  struct Case {
    const char *what;
    const char *pairs; // of the font's ToUnicode map
    std::string shown;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"the space given a tab", "<20> <0009>", "ab cd ef", {U"ab cd ef"}},
      {"the space given a no-break space", "<20> <00A0>", "ab cd", {U"ab cd"}},
      {"a tab of a font with a space", "<7C> <0009>", "ab|cd ef", {U"ab\tcd ef"}},
      {"a no-break space of a font with a space", "<7C> <00A0>", "ab|cd", {U"ab\u00A0cd"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FontDocument fonts(
        {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 11 0 R >>"},
         {11, streamBody("1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "1 beginbfchar " + std::string(c.pairs) + " endbfchar\n")}});
    std::unique_ptr<GfxFont> font = fonts.font(10);
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.moveTo(100, 700);
    painter.setFont(font.get(), 10);
    painter.show(c.shown);
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(pageLines(page), c.lines);
  }
}

// A Type 3 font is shown at the size of its text space where that space is in ems (its glyphs
// are fractions of an em wide there), whatever the units of its glyphs: the size of the text
// state, as for any font. A font drawing under an identity font matrix at a tiny size, its text
// space in glyph units, is taken to have an em of twice its median glyph width. A font matrix
// taller than wide makes its glyphs as much taller.
TEST_F(LayoutPageFonts, Type3SizeIsTheSizeOfItsEm) {
  // Type 3 fonts start from the standard encoding (A to Z at 65 to 90, m at 109). Widths are
  // in glyph space, times the font matrix entry 0.
  struct Case {
    const char *what;
    int firstChar;
    std::string widths;
    std::string matrix;
    double size;
  };
  const char *const unit = "[0.001 0 0 0.001 0 0]";
  const Case cases[] = {
      {"a wide m glyph", 109, "[720]", unit, 10},
      {"a narrow letter", 65, "[400]", unit, 10},
      {"pixels of TeX's bitmap fonts, a hyphen first", 45, "[28 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
       "0 0 0 41 42 37]", "[0.01204 0 0 0.01204 0 0]", 10},
      {"no width at all", 0, "[0]", unit, 10},
      {"glyphs drawn y-down", 109, "[600]", "[0.001 0 0 -0.001 0 0]", 10},
      {"a matrix twice as high as wide", 109, "[600]", "[0.001 0 0 0.002 0 0]", 10 * 2},
      {"an identity matrix: glyph units in text space", 65, "[41 41 41 44 37 34 23 62]",
       "[1 0 0 1 0 0]", 10 * 41 / 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(std::count(c.widths.begin(), c.widths.end(), ' ')) + 1;
    FontDocument t3doc({{10, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                             "/FontMatrix " + c.matrix + " /FirstChar " +
                             std::to_string(c.firstChar) + " /LastChar " +
                             std::to_string(c.firstChar + count - 1) + " /Widths " + c.widths +
                             " /Encoding << /Differences [] >> /CharProcs << >> >>"}});
    std::unique_ptr<GfxFont> font = t3doc.font(10);
    ASSERT_TRUE(font);
    ASSERT_EQ(font->kind(), kFontKindType3);
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.setFont(font.get(), 10);
    EXPECT_NEAR(page.currentFontSize, c.size, 1e-9);
  }
}

// A Type 3 font whose glyph procedures declare their boxes (d1) is shown at the size of the em
// its letters are drawn to: the size of the text state where its text space is in ems, else the
// em that the boxes of its tall letters tell (a letter reaching cap height or ascender, or from
// the descender to the x-height, covers 0.7 of an em here; capitals are 0.72 em wide, small
// letters 0.5), or where the boxes are the font's whole cell, the em its advances tell. Glyphs
// of other characters, and procedures that declare no box, tell nothing; the widths speak then.
TEST_F(LayoutPageFonts, Type3SizeIsTheEmItsLettersAreDrawnTo) {
  enum Box { kInk, kCell, kCommentFirst, kD0, kFiveNumbers };
  struct Case {
    const char *what;
    std::string letters;
    double unit;    // FontMatrix entries 0 and 3
    double glyphEm; // glyph units to the em the glyphs are drawn to
    Box box;
    double tfSize, tmScale;
    double size;
  };
  const std::string word = "abdehklnop", capitals = "ACDEHMNOSTU";
  const double heading = 14 / (58 * 0.0042); // glyph units to a 14-point em at 58 Tf
  const Case cases[] = {
      {"pixels of the printed page: a heading at 58 Tf", word, 0.0042, heading, kInk, 58, 1, 14},
      {"pixels of the printed page: body text at 58 Tf", word, 0.0042, 10 / (58 * 0.0042), kInk,
       58, 1, 10},
      {"pixels of the printed page at 30 Tf", word, 0.0042, 14 / (30 * 0.0042), kInk, 30, 1, 14},
      {"a heading in capitals", capitals, 0.0042, heading, kInk, 58, 1, 14},
      {"boxes of the font's whole cell", word, 0.0042, heading, kCell, 58, 1, 14},
      {"pixels, text space in ems, brought to 14 points by the text matrix", word, 0.0042,
       1 / 0.0042, kInk, 58, 14.0 / 58, 14},
      {"a thousand units to the em", word, 0.001, 1000, kInk, 10, 1, 10},
      {"a thousand units to the em, boxes of the cell", word, 0.001, 1000, kCell, 10, 1, 10},
      {"letters of the x-height alone, text space in ems", "aceo", 0.001, 1000, kInk, 10, 1, 10},
      {"glyph units as text space, an identity font matrix", word, 1, 1000, kInk, 0.01, 1, 10},
      {"a comment before the box", word, 0.0042, heading, kCommentFirst, 58, 1, 14},
      // Without letters' boxes nothing tells that text space is no em: glyphs an eighth of a
      // text-space unit wide keep the text state's size.
      {"punctuation alone", "-.", 0.0042, heading, kInk, 58, 1, 58},
      {"glyphs that start with d0", word, 0.0042, heading, kD0, 58, 1, 58},
      {"a box of five numbers", word, 0.0042, heading, kFiveNumbers, 58, 1, 58},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PdfObjects objects;
    std::string differences, procs, widths;
    int number = 20;
    const int first = static_cast<unsigned char>(*std::min_element(c.letters.begin(), c.letters.end()));
    const int last = static_cast<unsigned char>(*std::max_element(c.letters.begin(), c.letters.end()));
    for (int code = first; code <= last; ++code) {
      const char ch = static_cast<char>(code);
      if (c.letters.find(ch) == std::string::npos) {
        widths += "0 ";
        continue;
      }
      double bottom = std::strchr("gjpqy", ch) ? -0.2 : ch == '-' ? 0.2 : 0;
      double top = ch == '-' ? 0.26 : ch == '.' ? 0.1 : std::strchr("bdfhklt", ch) || std::isupper(static_cast<unsigned char>(ch)) ? 0.7 : 0.45;
      if (c.box == kCell) {
        bottom = -0.25;
        top = 1;
      }
      const double width = (std::isupper(static_cast<unsigned char>(ch)) ? 0.72 : 0.5) * c.glyphEm;
      const std::string name = ch == '-' ? "hyphen" : ch == '.' ? "period" : std::string(1, ch);
      const std::string box = std::to_string(bottom * c.glyphEm) + " " + std::to_string(width) +
                              " " + std::to_string(top * c.glyphEm);
      const std::string head = std::to_string(width) + " 0 " +
                               (c.box == kD0             ? std::string("d0")
                                : c.box == kFiveNumbers  ? box + " d1"
                                : c.box == kCommentFirst ? "0 " + box + " %box\nd1"
                                                         : "0 " + box + " d1");
      objects[number] = streamBody(head + "\n0 0 1 1 re f");
      differences += std::to_string(code) + " /" + name + " ";
      procs += "/" + name + " " + std::to_string(number++) + " 0 R ";
      widths += std::to_string(width) + " ";
    }
    const std::string matrix = "[" + std::to_string(c.unit) + " 0 0 " + std::to_string(c.unit) +
                               " 0 0]";
    objects[10] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix " + matrix +
                  " /FirstChar " + std::to_string(first) + " /LastChar " + std::to_string(last) +
                  " /Widths [" + widths + "] /Encoding << /Differences [" + differences +
                  "] >> /CharProcs << " + procs + ">> >>";
    FontDocument t3doc(objects);
    std::unique_ptr<GfxFont> font = t3doc.font(10);
    ASSERT_TRUE(font);
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.setTextMatrix(c.tmScale, 0, 0, c.tmScale, 72, 700);
    painter.setFont(font.get(), c.tfSize);
    EXPECT_NEAR(page.currentFontSize, c.size, 0.01);
  }
}

// A word's rotation follows the direction in which its glyphs advance on the page, also where
// the font matrix (a Type 3 font drawing its glyphs y-down) or a mirroring text matrix turns the
// glyphs' vertical axis. Each case shows "BOT" at the page point (200, 300).
TEST(LayoutPageIntake, RotationFollowsTheAdvance) {
  ScopedTextEncoding config("UTF-8");
  const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 -700 600 0] "
                            "/FirstChar 66 /LastChar 84 /Widths [600 0 0 0 0 0 0 0 0 0 0 0 0 "
                            "600 0 0 0 0 600] /CharProcs << >> /FontMatrix ";
  FontDocument doc({{10, type3 + "[0.001 0 0 -0.001 0 0] >>"},
                    {11, type3 + "[0.001 0 0 0.001 0 0] >>"}});
  std::unique_ptr<GfxFont> yDown = doc.font(10), upright = doc.font(11);
  struct Case {
    const char *what;
    GfxFont *font;
    bool flippedCtm; // "1 0 0 -1 0 792 cm" before the text
    double a, b, c, d; // of the text matrix
    int rotation;
    std::u32string text;
  };
  const Case cases[] = {
      {"Type 3 glyphs drawn y-down, ordinary text matrix", yDown.get(), false, 1, 0, 0, 1, 0,
       U"BOT"},
      {"Type 3 glyphs drawn y-down, flipped CTM and text matrix", yDown.get(), true, 1, 0, 0, -1,
       0, U"BOT"},
      {"upright Type 3 glyphs", upright.get(), false, 1, 0, 0, 1, 0, U"BOT"},
      {"glyphs mirrored top to bottom, advancing to the right", nullptr, false, 1, 0, 0, -1, 0,
       U"BOT"},
      {"glyphs mirrored left to right, advancing to the left", nullptr, false, -1, 0, 0, 1, 2,
       U"BOT"},
      {"upside down", nullptr, false, -1, 0, 0, -1, 2, U"BOT"},
      {"turned a quarter clockwise", nullptr, false, 0, -1, 1, 0, 1, U"BOT"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutPage page(false);
    GlyphPainter painter(&page);
    double y = painter.userY(300);
    if (c.flippedCtm) {
      painter.state.multiplyCtm(1, 0, 0, -1, 0, 792);
      y = 300; // the flipped user space runs downward
    }
    painter.setFont(c.font, 10);
    painter.setTextMatrix(c.a, c.b, c.c, c.d, 200, y);
    painter.show("BOT");
    page.endPage();
    page.buildLayout();
    const std::vector<std::u32string> lines = pageLines(page);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.text);
    EXPECT_EQ(page.primaryRotation, c.rotation);
  }
}

TEST(LayoutPageIntake, TinyCharacters) {
  struct Case {
    const char *what;
    bool keepTiny;
    int countBefore;
    double advance;
    int words;
    int countAfter;
  };
  const Case cases[] = {
      {"the 50000th tiny character", false, 49999, 2, 1, 50000},
      {"the 50001st tiny character", false, 50000, 2, 0, 50001},
      {"a larger character after the limit", false, 50000, 3, 1, 50000},
      {"advance just under 3 points", false, 50000, 2.99, 0, 50001},
      {"tiny characters kept", true, 50000, 2, 1, 50000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    globalConfig->assignTextKeepTinyChars(c.keepTiny);
    LayoutPage page(true);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 4);
    page.tinyCount = c.countBefore;
    painter.paint(100, painter.userY(100), c.advance, 0, {'a'});
    page.endPage();
    EXPECT_EQ(static_cast<int>(rawWords(page).size()), c.words);
    EXPECT_EQ(page.tinyCount, c.countAfter);
    EXPECT_EQ(page.streamPos, 1);
  }
}

// The values of a glyph become the page's text: the Latin ligatures U+FB00 to U+FB06 their
// letters (the compatibility decomposition: long s t as "st"), each with its share of the
// glyph's advance; U+FFFD and control characters (but tab) stand for no character and go, and a
// glyph left with none has no Unicode value (takeChar says so).
TEST(LayoutPageIntake, GlyphValuesToText) {
  struct Case {
    const char *what;
    std::vector<unsigned int> values;
    bool leftOut;
    std::u32string word;
  };
  const Case cases[] = {
      {"ff", {0xFB00}, false, U"ff"},
      {"fi", {0xFB01}, false, U"fi"},
      {"fl", {0xFB02}, false, U"fl"},
      {"ffi", {0xFB03}, false, U"ffi"},
      {"ffl", {0xFB04}, false, U"ffl"},
      {"long s t", {0xFB05}, false, U"st"},
      {"st", {0xFB06}, false, U"st"},
      {"a ligature among values", {'o', 0xFB03, 'c', 'e'}, false, U"office"},
      {"not a ligature", {0xFB13}, false, U"\uFB13"},
      {"a control character", {0x1B}, true, U""},
      {"controls and U+FFFD", {0x0D, 0x0A, 0x85, 0xFFFD}, true, U""},
      {"a letter and controls", {'A', 0x0D, 0x9F}, false, U"A"},
      {"a tab", {0x09}, false, U"\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(true);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    const double advance = 6 * static_cast<double>(c.word.size());
    EXPECT_EQ(page.takeChar(painter.state, 100, painter.userY(100), advance, 0, 7, 1,
                            c.values.data(), static_cast<int>(c.values.size())),
              c.leftOut);
    page.endPage();
    if (c.word.empty()) {
      EXPECT_EQ(page.rawWords, nullptr);
      continue;
    }
    ASSERT_NE(page.rawWords, nullptr);
    const LayoutWord *w = page.rawWords;
    EXPECT_EQ(wordText(w), c.word);
    for (int i = 0; i <= w->charCount; ++i) {
      EXPECT_DOUBLE_EQ(w->edges[static_cast<size_t>(i)], 100 + 6 * i) << i;
    }
  }
}

TEST(LayoutPageIntake, ColourAndSpacing) {
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  GfxGraphicsState &state = painter.state;
  state.replaceFillSpace(new GfxDeviceRGBColorSpace());
  state.replaceStrokeSpace(new GfxDeviceRGBColorSpace());
  state.fillColor.c[0] = 65536;
  state.fillColor.c[1] = 32768;
  state.fillColor.c[2] = 0;
  state.strokeColor.c[0] = 0;
  state.strokeColor.c[1] = 0;
  state.strokeColor.c[2] = 65536;
  painter.paint(100, painter.userY(100), 5, 0, {'a'});
  state.renderMode = 5; // stroke only (low two bits 1)
  painter.paint(200, painter.userY(100), 5, 0, {'b'});
  // Character spacing 2 and word spacing 3 (code 32) are taken out of the advance.
  state.renderMode = 0;
  state.charSpacing = 2;
  state.wordSpacing = 3;
  painter.paint(300, painter.userY(100), 7, 0, {'c'}, 'c');
  painter.paint(305, painter.userY(100), 10, 0, {0xA0}, 32);
  page.endPage();
  std::vector<const LayoutWord *> words;
  for (const LayoutWord *w = page.rawWords; w; w = w->next) {
    words.push_back(w);
  }
  ASSERT_EQ(words.size(), 3u);
  EXPECT_DOUBLE_EQ(words[0]->red, 1);
  EXPECT_DOUBLE_EQ(words[0]->green, 0.5);
  EXPECT_DOUBLE_EQ(words[0]->blue, 0);
  EXPECT_DOUBLE_EQ(words[1]->red, 0);
  EXPECT_DOUBLE_EQ(words[1]->blue, 1);
  ASSERT_EQ(words[2]->charCount, 2);
  EXPECT_DOUBLE_EQ(words[2]->edges[0], 300);
  EXPECT_DOUBLE_EQ(words[2]->edges[1], 305);
  EXPECT_DOUBLE_EQ(words[2]->edges[2], 310);
}

//------------------------------------------------------------------------ layout

struct TextRun {
  const char *text;
  double x, y; // device point of the first character
  double size = 10;
  int rotation = 0;
};

// Lays out upright or rotated runs of characters (0.5 x size per character) with no font.
void paintRuns(GlyphPainter *painter, const std::vector<TextRun> &runs) {
  for (const TextRun &r : runs) {
    painter->setFont(nullptr, r.size);
    const double adv = 0.5 * r.size;
    // Text matrix turning text by the rotation (device y downward).
    const double m[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    const double *t = m[r.rotation];
    painter->setTextMatrix(t[0], t[1], t[2], t[3], r.x, painter->userY(r.y));
    std::string s(r.text);
    painter->show(s);
    (void)adv;
  }
}

// A page laid out from the runs.
std::unique_ptr<LayoutPage> layOut(const std::vector<TextRun> &runs) {
  std::unique_ptr<LayoutPage> page(new LayoutPage(false));
  GlyphPainter painter(page.get());
  paintRuns(&painter, runs);
  page->endPage();
  page->buildLayout();
  return page;
}

TEST(LayoutPageLayout, BlocksAndLines) {
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    std::vector<std::u32string> lines; // in block order
    int blocks;
  };
  const Case cases[] = {
      {"two lines 12 points apart", {{"first line", 100, 100}, {"second", 100, 112}},
       {U"first line", U"second"}, 1},
      {"two lines 16 points apart", {{"first line", 100, 100}, {"second", 100, 116}},
       {U"first line", U"second"}, 2},
      {"a larger size does not join the line below",
       {{"first line", 100, 100}, {"second", 100, 112, 12}}, {U"first line", U"second"}, 2},
      {"side by side, far apart", {{"left", 100, 100}, {"right", 300, 100}}, {U"left", U"right"},
       2},
      {"side by side, under one size apart", {{"left", 100, 100}, {"right", 129, 100}},
       {U"left right"}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    std::unique_ptr<LayoutPage> laidOut = layOut(c.runs);
    const LayoutPage &page = *laidOut;
    EXPECT_EQ(page.blockCount, c.blocks);
    EXPECT_EQ(static_cast<int>(page.blocks.size()), c.blocks);
    std::vector<std::u32string> lines = pageLines(page);
    EXPECT_EQ(lines, c.lines);
  }
}

// A word beside a block joins a line of it only where it goes on that line: not across a gutter
// (a gap that runs down the page with text on both of its sides on other lines), and beside a
// block of several lines only a word space from the line's own last word. Two columns (x 100 to
// 200 and 208 to 308: a gutter of 8 points, under the size) whose left column ends in a
// paragraph of two lines; a paragraph with a note 7 points beyond its right edge; a paragraph
// whose middle line runs on a word space past the others.
TEST(LayoutPageLayout, GuttersAndNotesKeepLinesApart) {
  const char *left = "aaaaaaaaaaaaaaaaaaaa", *right = "bbbbbbbbbbbbbbbbbbbb";
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    std::vector<std::u32string> lines; // sorted
  };
  const std::u32string a(20, U'a'), b(20, U'b'), p(40, U'p');
  const Case cases[] = {
      {"two columns, the left ending in a short paragraph",
       {{left, 100, 100}, {left, 100, 112}, {left, 100, 124}, {left, 100, 148}, {left, 100, 160},
        {right, 208, 100}, {right, 208, 112}, {right, 208, 124}, {right, 208, 136},
        {right, 208, 148}, {right, 208, 160}},
       {a, a, a, a, a, b, b, b, b, b, b}},
      {"a note beside a paragraph",
       {{"pppppppppppppppppppppppppppppppppppppppp", 100, 100},
        {"pppppppppppppppppppppppppppppppppppppppp", 100, 112},
        {"note", 307, 112, 9},
        {"pppppppppppppppppppppppppppppppppppppppp", 100, 124}},
       {U"note", p, p, p}},
      {"a line running on a word space past the others",
       {{left, 100, 100}, {left, 100, 112}, {"cc", 203, 112}, {left, 100, 124}},
       {a, a, a + U" cc"}},
      {"a one-line block and the word after it, under one size apart",
       {{"left", 100, 100}, {"right", 129, 100}}, {U"left right"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    std::unique_ptr<LayoutPage> laidOut = layOut(c.runs);
    std::vector<std::u32string> lines = pageLines(*laidOut);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LayoutPageLayout, PrimaryRotationAndDirection) {
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    int primary;
    bool leftToRight;
  };
  const Case cases[] = {
      {"upright", {{"upright text", 100, 100}}, 0, true},
      {"mostly turned clockwise",
       {{"turned text", 300, 100, 10, 1}, {"more turned", 400, 100, 10, 1}, {"up", 100, 600}},
       1, true},
      {"mostly turned counter-clockwise",
       {{"turned text", 300, 500, 10, 3}, {"up", 100, 600}}, 3, true},
      {"upside down", {{"upside down", 400, 300, 10, 2}}, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    std::unique_ptr<LayoutPage> laidOut = layOut(c.runs);
    const LayoutPage &page = *laidOut;
    EXPECT_EQ(page.primaryRotation, c.primary);
    EXPECT_EQ(page.leftToRight, c.leftToRight);
  }
}

TEST(LayoutPageLayout, Direction) {
  struct Case {
    std::vector<unsigned int> chars;
    bool leftToRight;
  };
  const Case cases[] = {
      {{'a', 'b', 0x5D0, 0x5D1}, true},
      {{'a', 0x5D0, 0x5D1}, false},
      {{'1', '2', 0x5D0}, false},
      {{'1', '2'}, true},
  };
  for (const Case &c : cases) {
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    double x = 100;
    for (unsigned int u : c.chars) {
      painter.paint(x, painter.userY(100), 5, 0, {u});
      x += 5;
    }
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(page.leftToRight, c.leftToRight);
  }
}

TEST(LayoutPageLayout, BlockColumns) {
  ScopedTextEncoding config("UTF-8");
  // Block A: 20 characters from x 100 to 200; B starts halfway along A, two lines below
  // (a separate block: 30 points > 1.5 x size); C lies right of A.
  std::unique_ptr<LayoutPage> laidOut =
      layOut({{"aaaaaaaaaaaaaaaaaaaa", 100, 100}, {"bbbb", 150, 130}, {"cc", 300, 100}});
  const LayoutPage &page = *laidOut;
  ASSERT_EQ(page.blocks.size(), 3u);
  const LayoutBlock *a = nullptr, *b = nullptr, *c = nullptr;
  for (const LayoutBlock *blk : page.blocks) {
    (blk->xMin == 100 ? a : blk->xMin == 150 ? b : c) = blk;
  }
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->column, 0);
  EXPECT_EQ(a->columnCount, 20);
  // B: A's column + trunc((150 - 100) / (200 - 100) x 20).
  EXPECT_EQ(b->column, 10);
  // C: past both: A's column + 20 + 3 (B: 10 + 4 + 3 is less).
  EXPECT_EQ(c->column, 23);
  EXPECT_EQ(c->lines->columns[0], 23);
  EXPECT_EQ(c->lines->columns[2], 25);
}

// Space glyphs drawn one after the other in a string read as drawn, one space each, where the
// letter after them is drawn where they end: the words they part stay on one line however wide
// the run (a listing's columns), and a fixed-pitch table keeps its columns. A run that ends
// where no letter follows it, or that the next letter is not drawn at the end of, or that begins
// away from the word before it, parts the words as the page's gaps do.
TEST(LayoutPageLayout, RunsOfSpacesReadAsDrawn) {
  const std::u32string wide = U"total" + std::u32string(30, U' ') + U"42";
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"runs of one to four", {{"a b  c   d    e", 100, 100}}, {U"a b  c   d    e"}},
      {"a sentence's two spaces", {{"cat.  Then", 100, 100}}, {U"cat.  Then"}},
      {"an ASCII table",
       {{"| name   | count |", 100, 100},
        {"| alpha  |     1 |", 100, 112},
        {"| beta   |    20 |", 100, 124}},
       {U"| name   | count |", U"| alpha  |     1 |", U"| beta   |    20 |"}},
      {"a run wider than a column gap", {{"total                              42", 50, 100}},
       {wide}},
      {"the next letter drawn elsewhere", {{"ab   ", 100, 100}, {"cd", 300, 100}}, {U"ab", U"cd"}},
      {"spaces begun away from the word", {{"ab", 100, 100}, {"   cd", 300, 100}}, {U"ab", U"cd"}},
      {"a run at the end of a line",
       {{"ab    ", 100, 100}, {"cd", 100, 112}},
       {U"ab", U"cd"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    std::unique_ptr<LayoutPage> page = layOut(c.runs);
    std::vector<std::u32string> lines = pageLines(*page);
    std::sort(lines.begin(), lines.end());
    std::vector<std::u32string> expected = c.lines;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
  }
  // The table is one block whose lines begin at one column.
  ScopedTextEncoding config("UTF-8");
  std::unique_ptr<LayoutPage> page = layOut(cases[2].runs);
  ASSERT_EQ(page->blocks.size(), 1u);
  for (const LayoutLine *line = page->blocks[0]->lines; line; line = line->next) {
    EXPECT_EQ(line->columns[0], 0);
    EXPECT_EQ(line->columns[static_cast<size_t>(line->charCount)], 18);
  }
}

TEST(LayoutPageLayout, Flows) {
  using Flows = std::vector<std::vector<std::u32string>>;
  const std::vector<TextRun> columns = {{"left one", 100, 100},  {"left two", 100, 112},
                                    {"left three", 100, 150}, {"left four", 100, 162},
                                    {"right one", 300, 100}, {"right two", 300, 112}};
  std::vector<TextRun> titled = columns;
  titled.push_back({"title over both columns", 100, 60, 14});
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    Flows flows;
  };
  const Case cases[] = {
      {"two columns", columns,
       {{U"left one", U"left two", U"left three", U"left four"}, {U"right one", U"right two"}}},
      // The flow takes its sides from the title, so the right column joins it once the left
      // column is done.
      {"two columns under a title", titled,
       {{U"title over both columns", U"left one", U"left two", U"left three", U"left four",
         U"right one", U"right two"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    std::unique_ptr<LayoutPage> laidOut = layOut(c.runs);
    const LayoutPage &page = *laidOut;
    Flows flows;
    for (const LayoutFlow *f = page.flows; f; f = f->next) {
      std::vector<std::u32string> lines;
      for (const LayoutBlock *b = f->firstBlock; b; b = b->next) {
        for (const LayoutLine *l = b->lines; l; l = l->next) {
          lines.push_back(lineText(l));
        }
      }
      flows.push_back(lines);
    }
    EXPECT_EQ(flows, c.flows);
  }
}

TEST(LayoutPageLayout, ResetKeepsSearchHit) {
  LayoutPage page(false);
  GlyphPainter painter(&page);
  paintRuns(&painter, {{"text", 100, 100}});
  page.lastFoundX = 5;
  page.lastFoundY = 6;
  page.haveLastFound = true;
  page.lastCharOverlapped = true;
  page.reset();
  EXPECT_EQ(page.streamPos, 0);
  EXPECT_EQ(page.currentWord, nullptr);
  EXPECT_TRUE(page.fonts.empty());
  EXPECT_TRUE(page.haveLastFound);
  EXPECT_EQ(page.lastFoundX, 5);
  EXPECT_TRUE(page.lastCharOverlapped);
  for (const LayoutWordPool *pool : page.pools) {
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isEmpty());
  }
  // A page without text lays out to nothing.
  page.endPage();
  page.buildLayout();
  EXPECT_EQ(page.flows, nullptr);
  EXPECT_TRUE(page.blocks.empty());
}

} // namespace

namespace {

// A glyph of a run painted at size 10 without a font: its character, its advance, and the gap
// from the glyph painted before it (the room between their boxes along the line). A space has
// the character U+0020.
struct RunGlyph {
  unsigned int u;
  double advance;
  double gap;
};

// Paints the glyphs one after the other on the baseline y = 100, each with its advance
// pointing right: from right to left starting with its far edge at x = 300 (as a shaper lays
// right-to-left text out in logical order), or from left to right starting at x = 100.
void paintRun(GlyphPainter *painter, const std::vector<RunGlyph> &glyphs, bool rightToLeft) {
  double edge = rightToLeft ? 300 : 100;
  for (const RunGlyph &g : glyphs) {
    double x;
    if (rightToLeft) {
      x = edge - g.gap - g.advance;
      edge = x;
    } else {
      x = edge + g.gap;
      edge = x + g.advance;
    }
    painter->paint(x, painter->userY(100), g.advance, 0, {g.u}, g.u == ' ' ? ' ' : 'x');
  }
}

// The words of each line of a laid-out page.
std::vector<std::vector<std::u32string>> pageWords(const LayoutPage &page) {
  std::vector<std::vector<std::u32string>> lines;
  for (const LayoutBlock *b : page.blocks) {
    for (const LayoutLine *l = b->lines; l; l = l->next) {
      lines.push_back(lineWords(l));
    }
  }
  return lines;
}

// The words of each line of a page laid out from characters painted at size 10, without a font
// or in `font` with the outline boxes of its document.
std::vector<std::vector<std::u32string>> laidOutWords(const std::vector<Paint> &paints,
                                                      GfxFont *font = nullptr,
                                                      GlyphOutlineBoxes *boxes = nullptr) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  page.outlineBoxes = boxes;
  GlyphPainter painter(&page);
  painter.setFont(font, 10);
  for (const Paint &p : paints) {
    painter.paint(p.x, painter.userY(p.y), p.dx, -p.dy, p.unicode, p.code);
  }
  page.endPage();
  page.buildLayout();
  return pageWords(page);
}

// Fonts for glyphs painted without a Unicode value, in one document with its outline boxes:
// DejaVu Sans (the subset of the font tests) embedded as a TrueType font of WinAnsi codes, whose
// comma has an outline and whose space has none; Helvetica, not embedded, drawn by its glyphs'
// names; and Helvetica naming code 32 /.notdef.
class LeftOutFonts {
public:
  LeftOutFonts()
      : doc({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding "
                  "/FontDescriptor 12 0 R >>"},
             {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
             {12, "<< /Type /FontDescriptor /FontName /F /Flags 32 /FontFile2 13 0 R >>"},
             {13, streamBody(fonttest::readFile(fonttest::fixturePath("dejavu-subset.ttf")))},
             {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
                  "[32 /.notdef] >> >>"}}),
        dejavu(doc.font(10)), helvetica(doc.font(11)), notdefSpace(doc.font(14)) {
    boxes.setDocument(doc.xref());
  }

  ScopedTextEncoding config{"UTF-8"};
  FontDocument doc;
  std::unique_ptr<GfxFont> dejavu, helvetica, notdefSpace;
  GlyphOutlineBoxes boxes;
};

} // namespace

// Words of right-to-left letters part only at a space glyph or at a gap as wide as a word
// space, whichever way their glyphs run, one word to a glyph or not: the gaps of shaping
// (rounded positions, kerning, overlapping cursive joins) stay inside the word. Left-to-right
// letters part as they did.
TEST(LayoutPageLayout, RightToLeftWordsPartOnlyAtWordSpaces) {
  const unsigned int alef = 0x5D0, bet = 0x5D1, gimel = 0x5D2, dalet = 0x5D3;
  using Lines = std::vector<std::vector<std::u32string>>;
  struct Case {
    const char *what;
    bool rightToLeft;
    std::vector<RunGlyph> glyphs;
    Lines words; // page order
  };
  const Case cases[] = {
      {"positions rounded: 0.03 x size apart, touching, overlapping",
       true, {{alef, 6, 0}, {bet, 6, 0.3}, {gimel, 6, 0}, {dalet, 6, -0.3}},
       {{U"\u05D3\u05D2\u05D1\u05D0"}}},
      {"kerned 0.14 x size apart", true, {{alef, 6, 0}, {bet, 6, 1.4}, {gimel, 6, 1.4}},
       {{U"\u05D2\u05D1\u05D0"}}},
      {"cursive joins overlapping", true, {{alef, 6, 0}, {bet, 6, -1}, {gimel, 6, -1}},
       {{U"\u05D2\u05D1\u05D0"}}},
      {"in page order, kerned 0.12 x size apart", false,
       {{dalet, 6, 0}, {gimel, 6, 1.2}, {bet, 6, 0}, {alef, 6, 1.2}},
       {{U"\u05D3\u05D2\u05D1\u05D0"}}},
      {"a space glyph between words", true,
       {{alef, 6, 0}, {bet, 6, 0}, {' ', 3, 0}, {gimel, 6, 0}, {dalet, 6, 0}},
       {{U"\u05D3\u05D2", U"\u05D1\u05D0"}}},
      {"a word space 0.3 x size wide, no space glyph", true,
       {{alef, 6, 0}, {bet, 6, 0}, {gimel, 6, 3}, {dalet, 6, 0}},
       {{U"\u05D3\u05D2", U"\u05D1\u05D0"}}},
      {"a gap of 0.2 x size, no space glyph", true,
       {{alef, 6, 0}, {bet, 6, 0}, {gimel, 6, 2}, {dalet, 6, 0}},
       {{U"\u05D3\u05D2", U"\u05D1\u05D0"}}},
      {"a gap of 0.2 x size on a line that draws its word spaces", true,
       {{alef, 6, 0}, {bet, 6, 0}, {' ', 3, 0}, {gimel, 6, 0}, {dalet, 6, 2}},
       {{U"\u05D3\u05D2", U"\u05D1\u05D0"}}},
      {"left to right letters 0.12 x size apart", false,
       {{'a', 6, 0}, {'b', 6, 0}, {'c', 6, 1.2}, {'d', 6, 0}}, {{U"ab", U"cd"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    paintRun(&painter, c.glyphs, c.rightToLeft);
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(pageWords(page), c.words);
  }
}

// Digits and punctuation of a line that holds right-to-left letters part as those letters do:
// only at a space or a gap as wide as a word space. A sentence "... (2023)." set right to left
// by a shaper that paints the closing bracket and full stop from right to left, then the number
// from left to right, its positions rounded to whole points.
TEST(LayoutPageLayout, NeutralsOfARightToLeftLinePartAtWordSpaces) {
  const unsigned int alef = 0x5D0, bet = 0x5D1;
  const std::vector<Paint> end = {{150, 100, 3, 0, {')'}},
                                  {147, 100, 3, 0, {'.'}},
                                  {153.4, 100, 6, 0, {'2'}},
                                  {159.4, 100, 6, 0, {'0'}}};
  struct Case {
    const char *what;
    std::vector<Paint> before;
    std::vector<std::vector<std::u32string>> words; // page order
  };
  const Case cases[] = {
      {"after right-to-left letters", {{174, 100, 6, 0, {alef}}, {168, 100, 6, 0, {bet}}},
       {{U".)20", U"\u05D1\u05D0"}}},
      // The gap of 0.04 x size parts words of a left-to-right line.
      {"alone", {}, {{U".", U")", U"20"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Paint> paints = c.before;
    paints.insert(paints.end(), end.begin(), end.end());
    EXPECT_EQ(laidOutWords(paints), c.words);
  }
}

// Joined words of glyphs laid from right to left cover the stream from their first glyph.
TEST(LayoutPageLayout, RightToLeftWordStreamBytes) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  paintRun(&painter, {{0x5E9, 6, 0}, {0x5DC, 6, 0.3}, {0x5D5, 3, 0}, {0x5DD, 6, 0.3}}, true);
  page.endPage();
  page.buildLayout();
  ASSERT_EQ(page.blocks.size(), 1u);
  const LayoutWord *w = page.blocks[0]->lines->firstWord;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->next, nullptr);
  EXPECT_EQ(wordText(w), U"\u05DD\u05D5\u05DC\u05E9");
  EXPECT_EQ(w->streamPos, 0);
  EXPECT_EQ(w->streamBytes, 4);
}

// A letter drawn with no advance on a word's letters (the alef of a lam-alef that cairo draws
// as two glyphs) joins the word after the letter it is drawn on, in reading order: before it
// in the page order of right-to-left letters, after it (and its marks) in left-to-right text.
TEST(LayoutPageLayout, LetterWithoutAdvanceJoinsItsWord) {
  const unsigned int dal = 0x62F, waw = 0x648, lam = 0x644, alef = 0x627, reh = 0x631,
                     fatha = 0x64E;
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::vector<std::u32string>> words; // page order
  };
  const Case cases[] = {
      // Dal, waw, lam with an alef at its place, reh: "dollar", right to left.
      {"right to left",
       {{294, 100, 6, 0, {dal}},
        {288, 100, 6, 0, {waw}},
        {280, 100, 8, 0, {lam}},
        {280, 100, 0, 0, {alef}},
        {274, 100, 6, 0, {reh}}},
       {{U"\u0631\u0627\u0644\u0648\u062F"}}},
      {"a mark on the lam painted before the alef",
       {{294, 100, 6, 0, {dal}},
        {286, 100, 8, 0, {lam}},
        {290, 100, 0, 0, {fatha}},
        {286, 100, 0, 0, {alef}}},
       {{U"\u0627\u0644\u064E\u062F"}}},
      {"left to right", {{100, 100, 3, 0, {'f'}}, {100, 100, 0, 0, {'l'}}, {103, 100, 5, 0, {'o'}}},
       {{U"flo"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(laidOutWords(c.paints), c.words);
  }
}

// A glyph without a Unicode value that draws ink is left out but keeps its place among its word's
// glyphs: its advance joins its neighbours, whichever way the glyphs run, so that it parts no
// word and adds no space; a gap before it still parts words. It draws where its program gives
// it an outline (DejaVu's comma), or where a font without a program names a character for it
// (Helvetica's "x").
TEST(LayoutPageLayout, GlyphsLeftOutPartNoWord) {
  LeftOutFonts fonts;
  const unsigned int dal = 0x62F, waw = 0x648, reh = 0x631, seen = 0x633, meem = 0x645,
                     fatha = 0x64E;
  const std::vector<unsigned int> none;
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::vector<std::u32string>> words; // page order
  };
  const Case cases[] = {
      // "dollar" with its lam-alef left out, right to left one glyph at a time (cairo).
      {"right to left",
       {{294, 100, 6, 0, {dal}},
        {288, 100, 6, 0, {waw}},
        {280, 100, 8, 0, none},
        {274, 100, 6, 0, {reh}}},
       {{U"\u0631\u0648\u062F"}}},
      // The same in page order, the ligature two glyphs, one of no advance (AbiWord).
      {"in page order",
       {{100, 100, 6, 0, {reh}},
        {106, 100, 0, 0, none},
        {106, 100, 8, 0, none},
        {114, 100, 6, 0, {waw}},
        {120, 100, 6, 0, {dal}}},
       {{U"\u0631\u0648\u062F"}}},
      {"a gap of 0.15 x size before it",
       {{100, 100, 5, 0, {'a'}},
        {105, 100, 5, 0, {'b'}},
        {111.5, 100, 5, 0, none},
        {116.5, 100, 5, 0, {'c'}},
        {121.5, 100, 5, 0, {'d'}}},
       {{U"ab", U"cd"}}},
      // A mark drawn on the glyph left out, before the letter beside it (Qt's lam-alef).
      {"a mark on it",
       {{92, 100, 8, 0, {seen}},
        {84, 100, 8, 0, none},
        {87, 97, 0, 0, {fatha}},
        {84, 100, 0, 0, none},
        {78, 100, 6, 0, {meem}}},
       {{U"\u0645\u064E\u0633"}}},
  };
  const struct {
    GfxFont *font;
    unsigned int code; // of the glyphs left out
  } drawn[] = {{fonts.dejavu.get(), ','}, {fonts.helvetica.get(), 'x'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto &d : drawn) {
      SCOPED_TRACE(d.code);
      std::vector<Paint> paints = c.paints;
      for (Paint &p : paints) {
        p.code = p.unicode.empty() ? d.code : p.code;
      }
      EXPECT_EQ(laidOutWords(paints, d.font, &fonts.boxes), c.words);
    }
  }
}

// Glyphs painted without a Unicode value that draw nothing, or that nothing tells draw, are gaps
// by their advance, as are the spaces many files draw so; a run of them before a word leaves the
// word where its first letter is. A space named /.notdef in an embedded program (its glyph 0),
// a space without an outline, a space of a font without a program (named "space" or /.notdef),
// a glyph of no font, and any glyph of text neither filled nor stroked (render mode 3).
TEST(LayoutPageLayout, GlyphsLeftOutNotKnownToDrawAreGaps) {
  LeftOutFonts fonts;
  struct Case {
    const char *what;
    GfxFont *font;
    unsigned int code;
    int renderMode;
  };
  const Case cases[] = {
      {"glyph 0 of a program", fonts.dejavu.get(), 'q', 0},
      {"a space of a program", fonts.dejavu.get(), ' ', 0},
      {"a space named space, no program", fonts.helvetica.get(), ' ', 0},
      {"a space named .notdef, no program", fonts.notdefSpace.get(), ' ', 0},
      {"no font", nullptr, ',', 0},
      {"invisible", fonts.dejavu.get(), ',', 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutPage page(false);
    page.outlineBoxes = &fonts.boxes;
    GlyphPainter painter(&page);
    painter.setFont(c.font, 12);
    painter.state.renderMode = c.renderMode;
    const double y = painter.userY(100);
    // Forty of them from 52.6 points, then "Issue", one more, and "6901".
    for (int i = 0; i < 40; ++i) {
      painter.paint(52.6 + i * 5.8, y, 5.8, 0, {}, c.code);
    }
    double x = 284.9;
    for (char ch : std::string("Issue 6901")) {
      painter.paint(x, y, 6, 0,
                    ch == ' ' ? std::vector<unsigned int>{}
                              : std::vector<unsigned int>{static_cast<unsigned char>(ch)},
                    ch == ' ' ? c.code : 'x');
      x += 6;
    }
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(pageWords(page), (std::vector<std::vector<std::u32string>>{{U"Issue", U"6901"}}));
    ASSERT_EQ(page.blocks.size(), 1u);
    const LayoutWord *issue = page.blocks[0]->lines->firstWord;
    EXPECT_DOUBLE_EQ(issue->xMin, 284.9);
    EXPECT_DOUBLE_EQ(issue->xMax, 284.9 + 5 * 6);
  }
}

// Glyphs of an embedded program painted without a Unicode value: DejaVu's comma (drawn) keeps
// its place in "r,un", its space (no outline, the program tells) stays the gap between "run"
// and "dune". Without the document's programs nothing tells that either draws: both are gaps.
TEST(LayoutPageLayout, GlyphsLeftOutThatDrawNothingPartWords) {
  ScopedTextEncoding config("UTF-8");
  const std::string dejavu = fonttest::readFile(fonttest::fixturePath("dejavu-subset.ttf"));
  ASSERT_FALSE(dejavu.empty());
  FontDocument doc({{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding "
                         "/WinAnsiEncoding /FontDescriptor 12 0 R >>"},
                    {12, "<< /Type /FontDescriptor /FontName /F /Flags 32 /FontFile2 13 0 R >>"},
                    {13, streamBody(dejavu)}});
  std::unique_ptr<GfxFont> font = doc.font(10);
  ASSERT_TRUE(font && font->ok());
  GlyphOutlineBoxes boxes;
  boxes.setDocument(doc.xref());
  double box[4];
  EXPECT_FALSE(boxes.box(font.get(), ' ', box)); // no outline
  EXPECT_TRUE(boxes.box(font.get(), ',', box));
  EXPECT_FALSE(boxes.box(font.get(), 'q', box)); // not in the program: nothing known
  GlyphOutlineBoxes without;
  EXPECT_FALSE(without.box(font.get(), ',', box));
  // DejaVu Sans's advances per 1000 (its hmtx).
  auto advance = [](char c) {
    return c == ' ' || c == ',' ? 318 : c == 'd' ? 635 : c == 'e' ? 615 : c == 'r' ? 411 : 634;
  };
  for (bool programs : {true, false}) {
    SCOPED_TRACE(programs);
    LayoutPage page(false);
    page.outlineBoxes = programs ? &boxes : nullptr;
    GlyphPainter painter(&page);
    painter.setFont(font.get(), 20);
    double x = 100;
    for (char c : std::string("r,un dune")) {
      const double dx = advance(c) * 0.02;
      const std::vector<unsigned int> unicode =
          c == ' ' || c == ',' ? std::vector<unsigned int>{}
                               : std::vector<unsigned int>{static_cast<unsigned char>(c)};
      painter.paint(x, painter.userY(100), dx, 0, unicode, static_cast<unsigned char>(c));
      x += dx;
    }
    page.endPage();
    page.buildLayout();
    const std::vector<std::vector<std::u32string>> words = {
        programs ? std::vector<std::u32string>{U"run", U"dune"}
                 : std::vector<std::u32string>{U"r", U"un", U"dune"}};
    EXPECT_EQ(pageWords(page), words);
  }
}

// A space glyph painted apart from the letters around it (as a shaper paints its runs) parts
// them where it is drawn, found among many others on the line and at one place near it; without
// it the narrow gap stays inside the word.
TEST(LayoutPageLayout, SpaceGlyphAmongMany) {
  const unsigned int alef = 0x5D0, bet = 0x5D1;
  for (bool spaceInGap : {true, false}) {
    SCOPED_TRACE(spaceInGap);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    if (spaceInGap) {
      painter.paint(286.6, painter.userY(100), 1.4, 0, {' '}, ' ');
    }
    // A thousand spaces farther along the line, and a thousand drawn at one place above it.
    for (int i = 0; i < 1000; ++i) {
      painter.paint(400 + 0.1 * i, painter.userY(100), 3, 0, {' '}, ' ');
      painter.paint(286, painter.userY(97), 3, 0, {' '}, ' ');
    }
    // From x = 300 leftwards: alef, alef, a gap of 0.14 x size, bet, bet.
    paintRun(&painter, {{alef, 6, 0}, {alef, 6, 0}, {bet, 6, 1.4}, {bet, 6, 0}}, true);
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(pageWords(page),
              (std::vector<std::vector<std::u32string>>{
                  spaceInGap ? std::vector<std::u32string>{U"\u05D1\u05D1", U"\u05D0\u05D0"}
                             : std::vector<std::u32string>{U"\u05D1\u05D1\u05D0\u05D0"}}));
  }
}

// A spacing accent painted over or under a letter makes one character with it, whether it is
// painted before the letter (TeX's accents: the accent, a move back, the letter under it; over a
// capital raised with a move of its own) or after it; the letter stays in its word. An accent
// over no letter stays as painted, and a glyph of no known character (left out, as one of no
// value) keeps the letter drawn under it in its word.
TEST(LayoutPageLayout, SpacingAccentsMakeOneCharacterWithTheirLetters) {
  const unsigned int acute = 0xB4, diaeresis = 0xA8, cedilla = 0xB8, ring = 0x2DA;
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::vector<std::u32string>> words;
  };
  const Case cases[] = {
      {"painted before its letter",
       {{100, 100, 5, 0, {'c'}},
        {105, 100, 5, 0, {'a'}},
        {110, 100, 3, 0, {'f'}},
        {113.3, 100, 5, 0, {acute}, acute},
        {113.6, 100, 4.4, 0, {'e'}},
        {118, 100, 2.8, 0, {','}}},
       {{U"caf\u00E9,"}}},
      {"over a dotless i, wider than it",
       {{100, 100, 5, 0, {'n'}},
        {105, 100, 5, 0, {'a'}},
        {108.9, 100, 5, 0, {diaeresis}, diaeresis},
        {110, 100, 2.8, 0, {0x131}},
        {112.8, 100, 5, 0, {'v'}},
        {117.8, 100, 4.4, 0, {'e'}}},
       {{U"na\u00EFve"}}},
      {"painted after its letter",
       {{100, 100, 5, 0, {'e'}}, {100.2, 100, 4.4, 0, {acute}, acute}, {105, 100, 3, 0, {'t'}}},
       {{U"\u00E9t"}}},
      {"raised over a capital",
       {{101, 97.5, 5, 0, {acute}, acute},
        {100, 100, 6.8, 0, {'E'}},
        {106.8, 100, 4.4, 0, {'c'}},
        {111.2, 100, 5, 0, {'o'}}},
       {{U"\u00C9co"}}},
      {"a ring raised over a capital after a word's first letters",
       {{100, 100, 5, 0, {'o'}},
        {106, 98, 5, 0, {ring}, ring},
        {105, 100, 7.2, 0, {'A'}},
        {112.2, 100, 5, 0, {'s'}}},
       {{U"o\u00C5s"}}},
      {"a cedilla under a capital",
       {{100, 100, 7.2, 0, {'C'}}, {101.4, 100, 4.4, 0, {cedilla}, cedilla},
        {107.2, 100, 5, 0, {'a'}}},
       {{U"\u00C7a"}}},
      {"no precomposed letter: the letter and the combining accent",
       {{100, 100, 5, 0, {acute}, acute}, {100.1, 100, 5, 0, {'q'}}},
       {{U"q\u0301"}}},
      {"over no letter",
       {{100, 100, 2.8, 0, {'i'}},
        {102.8, 100, 3.5, 0, {'t'}},
        {106.3, 100, 3.3, 0, {acute}, acute},
        {109.6, 100, 4, 0, {'s'}}},
       {{U"it\u00B4s"}}},
      {"a glyph of no known character over a letter",
       {{100, 100, 3, 0, {'f'}}, {103.3, 100, 5, 0, {0xFFFD}, 1}, {103.6, 100, 4.4, 0, {'e'}}},
       {{U"fe"}}},
      {"a glyph of no value over a letter",
       {{100, 100, 3, 0, {'f'}}, {103.3, 100, 5, 0, {}, 1}, {103.6, 100, 4.4, 0, {'e'}}},
       {{U"fe"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(laidOutWords(c.paints), c.words);
  }
}

// Words on one baseline stay on one line in their order whatever their sizes: a smaller word
// among larger ones, small capitals, and a column of bullets in another size beside their items;
// a word of another size that stands apart (further than a wide word space) stays apart.
TEST(LayoutPageLayout, WordsOfOtherSizesOnABaselineJoinTheirLine) {
  struct Piece {
    double size, x, y;
    std::u32string text; // one glyph of 0.5 x size per character
    bool spaceAfter = true;
  };
  using Lines = std::vector<std::vector<std::u32string>>;
  struct Case {
    const char *what;
    std::vector<Piece> pieces;
    Lines lines;
  };
  std::vector<Piece> bullets;
  Lines items;
  for (int i = 0; i < 5; ++i) {
    const double y = 100 + 14.4 * i;
    bullets.push_back({11, 72, y, U"\u25CF"});
    bullets.push_back({12, 88.5, y, U"Item"});
    bullets.push_back({12, 115.5, y, U"text"});
    items.push_back({U"\u25CF", U"Item", U"text"});
  }
  const Case cases[] = {
      {"a smaller word among larger ones",
       {{12, 100, 100, U"Big"}, {8, 121.8, 100, U"small"}, {12, 145.8, 100, U"big"},
        {12, 167.8, 100, U"again"}},
       {{U"Big", U"small", U"big", U"again"}}},
      {"small capitals",
       {{16, 100, 100, U"S", false}, {11, 108, 100, U"MALL"}, {11, 134, 100, U"CAPITALS"},
        {11, 182, 100, U"SPELL"}},
       {{U"SMALL", U"CAPITALS", U"SPELL"}}},
      {"bullets of another size in a column of their own", bullets, items},
      {"a smaller word further than a word space",
       {{12, 100, 100, U"Heading"}, {8, 160, 100, U"note"}},
       {{U"Heading"}, {U"note"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    for (const Piece &p : c.pieces) {
      painter.setFont(nullptr, p.size);
      double x = p.x;
      for (char32_t u : p.text) {
        painter.paint(x, painter.userY(p.y), 0.5 * p.size, 0, {static_cast<unsigned int>(u)});
        x += 0.5 * p.size;
      }
      if (p.spaceAfter) {
        painter.paint(x, painter.userY(p.y), 0.3 * p.size, 0, {' '}, ' ');
      }
    }
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(pageWords(page), c.lines);
  }
}

namespace {

using PageLines = std::vector<std::vector<std::u32string>>;

PageLines sortedLines(PageLines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Words of one size painted from x on the baseline y, one glyph of 0.5 x size per character,
// a space after each.
void paintLine(GlyphPainter *painter, double size, double x, double y,
               const std::vector<std::u32string> &words) {
  painter->setFont(nullptr, size);
  for (const std::u32string &word : words) {
    for (char32_t u : word) {
      painter->paint(x, painter->userY(y), 0.5 * size, 0, {static_cast<unsigned int>(u)});
      x += 0.5 * size;
    }
    painter->paint(x, painter->userY(y), 0.3 * size, 0, {' '}, ' ');
    x += 0.3 * size;
  }
}

} // namespace

// A brace drawn across five 9-point lines, its baseline on the last one's: 64 points high it is
// a line of its own, whether drawn before or after them; 25 points high it joins the words on
// its baseline, and the lines above keep their own.
TEST(LayoutPageLayout, GlyphManyTimesTallerIsNoWordOfTheLinesBesideIt) {
  const PageLines lines = {{U"Members", U"of", U"the", U"household"},
                           {U"who", U"are", U"wholly", U"insured"},
                           {U"at", U"work", U"under", U"the", U"scheme"},
                           {U"children", U"under", U"14", U"to", U"16"},
                           {U"in", U"full-time", U"education"}};
  struct Case {
    const char *what;
    double braceSize;
    bool braceFirst;
    PageLines expected;
  };
  PageLines alone = lines;
  alone.push_back({U"}"});
  PageLines joined(lines.begin(), lines.end() - 1);
  joined.push_back({U"}", U"in", U"full-time", U"education"});
  const Case cases[] = {
      {"64 points, drawn first", 64, true, alone},
      {"64 points, drawn last", 64, false, alone},
      {"25 points", 25, true, joined},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    auto brace = [&] {
      painter.setFont(nullptr, c.braceSize);
      painter.paint(50, painter.userY(94), 4.7, 0, {'}'});
    };
    if (c.braceFirst) {
      brace();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      paintLine(&painter, 9, 62, 50 + 11 * static_cast<double>(i), lines[i]);
    }
    if (!c.braceFirst) {
      brace();
    }
    page.endPage();
    page.buildLayout();
    EXPECT_EQ(sortedLines(pageWords(page)), sortedLines(c.expected));
  }
}

// A summation sign 36 points high between the words of a 12-point line, its limits over and
// under it: the sign and its limits stand apart, and the line's words keep their order on one
// line, the sign's gap between them a word space. A brace as high drawn after the ends of two
// lines, its words beside it, joins none of them to the words after it.
TEST(LayoutPageLayout, TallSignBetweenTheWordsOfALine) {
  {
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(false);
    GlyphPainter painter(&page);
    paintLine(&painter, 12, 40, 100, {U"Question", U"1.", U"Find"});
    painter.setFont(nullptr, 36);
    painter.paint(142, painter.userY(108), 24, 0, {0x2211});
    painter.setFont(nullptr, 8);
    painter.paint(148, painter.userY(72), 4, 0, {'1'});
    painter.paint(152, painter.userY(72), 4, 0, {'0'});
    painter.paint(146, painter.userY(118), 4, 0, {'i'});
    paintLine(&painter, 12, 170, 100, {U"i", U"when", U"i", U"is", U"positive"});
    page.endPage();
    page.buildLayout();
    const PageLines expected = {
        {U"Question", U"1.", U"Find", U"i", U"when", U"i", U"is", U"positive"},
        {U"10"},
        {U"\u2211"},
        {U"i"}};
    EXPECT_EQ(sortedLines(pageWords(page)), sortedLines(expected));
  }
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  GlyphPainter painter(&page);
  paintLine(&painter, 8, 40, 100, {U"Yourself"});
  paintLine(&painter, 8, 40, 112, {U"Spouse&co"});
  painter.setFont(nullptr, 36);
  painter.paint(80, painter.userY(112), 6, 0, {'}'});
  paintLine(&painter, 8, 92, 104, {U"Boxes", U"checked"});
  page.endPage();
  page.buildLayout();
  const PageLines expected = {{U"Yourself"}, {U"Spouse&co"}, {U"}"}, {U"Boxes", U"checked"}};
  EXPECT_EQ(sortedLines(pageWords(page)), sortedLines(expected));
}

namespace {

// A scan's invisible layer as an OCR pipeline's PDF/A step leaves it: each letter follows a
// glyph without a value that draws nothing (0.278 x size), at a scaling that fits the letters,
// 0.5 x size each without those glyphs, to word boxes `box` x size a letter wide (`boxes` by
// word, where given), `apart` x size apart (a space glyph after every word of a line but the
// last). A scan fed in turned has its line and glyphs turned by `tilt` degrees about the line's
// start.
void paintOcrLine(GlyphPainter *painter, double size, double y, double box,
                  const std::vector<std::u32string> &words, double apart = 0.28, double tilt = 0,
                  const std::vector<double> &boxes = {}) {
  painter->setFont(nullptr, size);
  painter->state.renderMode = 3;
  const double c = std::cos(tilt * M_PI / 180), s = std::sin(tilt * M_PI / 180);
  painter->setTextMatrix(c, s, -s, c, 0, 0);
  double along = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const double wordBox = i < boxes.size() ? boxes[i] : box;
    const double scale = wordBox / 0.5;
    double pen = along;
    auto glyph = [&](double width, std::vector<unsigned int> unicode, unsigned int code) {
      const double advance = width * size * scale;
      painter->paint(72 + pen * c, painter->userY(y) + pen * s, advance * c, advance * s, unicode,
                     code);
      pen += advance;
    };
    for (char32_t u : words[i]) {
      glyph(0.278, {}, 0);
      glyph(0.5, {static_cast<unsigned int>(u)}, static_cast<unsigned int>(u));
    }
    if (i + 1 < words.size()) {
      glyph(0.278, {}, 0);
      glyph(0.5, {' '}, ' ');
    }
    along += (wordBox * static_cast<double>(words[i].size()) + apart) * size;
  }
}

// Ends the page: its words in stream order (raw order) or its lines are `lines`.
void expectWordsAsDrawn(LayoutPage *page, const PageLines &lines) {
  page->endPage();
  if (page->rawOrder) {
    std::vector<std::u32string> words;
    for (const std::vector<std::u32string> &line : lines) {
      words.insert(words.end(), line.begin(), line.end());
    }
    EXPECT_EQ(texts(rawWords(*page)), words);
  } else {
    page->buildLayout();
    EXPECT_EQ(pageWords(*page), lines);
  }
}

} // namespace

// Words that run on over the next: each read whole in the order drawn, on its line, and the
// font's later words too (a line of one word). Where no word overruns the next, the glyphs
// without a value stay gaps that part the letters.
TEST(LayoutPageLayout, WordsThatOverrunTheNextReadAsDrawn) {
  const PageLines lines = {{U"Service", U"Agreement", U"Summary"},
                           {U"Monthly", U"fee:", U"45.00", U"payable"},
                           {U"Total"}};
  for (bool rawOrder : {false, true}) {
    SCOPED_TRACE(rawOrder);
    ScopedTextEncoding config("UTF-8");
    LayoutPage page(rawOrder);
    GlyphPainter painter(&page);
    paintOcrLine(&painter, 18, 100, 0.55, lines[0]);
    paintOcrLine(&painter, 11, 130, 0.55, lines[1]);
    paintOcrLine(&painter, 11, 150, 0.55, lines[2]);
    expectWordsAsDrawn(&page, lines);
  }
  // Words far enough apart that none reaches the next.
  LayoutPage page(true);
  GlyphPainter painter(&page);
  paintOcrLine(&painter, 18, 100, 0.55, {U"Sum", U"up"}, 3);
  page.endPage();
  EXPECT_EQ(texts(rawWords(page)), (std::vector<std::u32string>{U"S", U"u", U"m", U"u", U"p"}));
}

// The same layer over a scan fed in turned 0.7 degrees clockwise: its lines read whole along
// their slope, and a short word whose letters each advance less than a tenth of the size (the
// box of "is" on the scan) stays one word, the glyphs without a value after its narrow letters
// drawing nothing over them.
TEST(LayoutPageLayout, WordsThatOverrunTheNextOnATiltedScan) {
  const PageLines lines = {
      {U"Service", U"Agreement", U"Summary"},
      {U"This", U"agreement", U"is", U"made", U"between", U"Harbour", U"Logistics", U"Limited"}};
  const std::vector<double> boxes = {0.55, 0.55, 0.09};
  for (double tilt : {-0.7, 0.0}) {
    for (bool rawOrder : {false, true}) {
      SCOPED_TRACE(testing::Message() << tilt << (rawOrder ? " raw" : ""));
      ScopedTextEncoding config("UTF-8");
      LayoutPage page(rawOrder);
      GlyphPainter painter(&page);
      paintOcrLine(&painter, 18, 100, 0.55, lines[0], 0.28, tilt);
      paintOcrLine(&painter, 11, 130, 0.55, lines[1], 0.28, tilt, boxes);
      expectWordsAsDrawn(&page, lines);
    }
  }
}
