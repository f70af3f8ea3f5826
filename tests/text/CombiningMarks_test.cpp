// Combining marks in the words of a page: the categories that make a mark, marks joining the
// word of the letter they are drawn on and following it, and the script fixtures laid out.
#include "text/CombiningMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Utf8Codec.h"
#include "fonts/CharProperties.h"
#include "fonts/support/FontDocSupport.h"
#include "fonts/support/FontTestUtil.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "text/GlyphOutlineBoxes.h"
#include "text/TextOutputDev.h"
#include "text/support/GlyphPainter.h"
#include "text/support/LayoutFixtures.h"

namespace {

std::vector<std::u32string> rawTexts(const LayoutPage &page) {
  std::vector<std::u32string> out;
  for (const LayoutWord *w = page.rawWords; w; w = w->next) {
    out.push_back(wordText(w));
  }
  return out;
}

// One character painted at the device point (x, y) with device advance dx, size 10.
struct Paint {
  double x, y, dx;
  std::vector<unsigned int> unicode;
};

void paintAll(GlyphPainter *painter, const std::vector<Paint> &paints) {
  for (const Paint &p : paints) {
    painter->paint(p.x, painter->userY(p.y), p.dx, 0, p.unicode);
  }
}

// The words, as stored, of a page of the characters painted without a font.
std::vector<std::u32string> paintedWords(const std::vector<Paint> &paints) {
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  paintAll(&painter, paints);
  page.endPage();
  return rawTexts(page);
}

} // namespace

// Categories as the Unicode Character Database gives them (Python's unicodedata agrees).
TEST(CombiningMarks, Categories) {
  const struct {
    unsigned int u;
    bool mark;
  } cases[] = {
      {0x05B0, true},  // Hebrew sheva, Mn
      {0x05BC, true},  // Hebrew dagesh, Mn
      {0x064E, true},  // Arabic fatha, Mn
      {0x0947, true},  // Devanagari vowel sign e, Mn
      {0x093E, true},  // Devanagari vowel sign aa, Mc
      {0x0E39, true},  // Thai sara uu, Mn
      {0x0E49, true},  // Thai mai tho, Mn
      {0x20DD, true},  // combining enclosing circle, Me
      {0x0301, true},  // combining acute accent, Mn
      {0x093F, true},  // Devanagari vowel sign i, Mc, drawn on the left
      {0x05D1, false}, // Hebrew bet, Lo
      {0x0915, false}, // Devanagari ka, Lo
      {0x0E33, false}, // Thai sara am, Lo
      {0x05BE, false}, // Hebrew maqaf, Pd
      {'a', false},    {0xFFFD, false}, {0x110000, false}, // beyond Unicode
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isCombiningMark(c.u), c.mark) << std::hex << c.u;
  }
  const unsigned int twoMarks[] = {0x05B8, 0x05BC};
  const unsigned int markAndLetter[] = {0x05B8, 0x05D1};
  EXPECT_TRUE(allCombiningMarks(twoMarks, 2));
  EXPECT_FALSE(allCombiningMarks(markAndLetter, 2));
  EXPECT_FALSE(allCombiningMarks(twoMarks, 0));
  EXPECT_FALSE(allCombiningMarks(nullptr, 1));
  // Drawn on the left of their letter: Indic_Positional_Category Left in the Unicode data.
  EXPECT_TRUE(isLeftMark(0x093F));  // Devanagari vowel sign i
  EXPECT_TRUE(isLeftMark(0x09C7));  // Bengali vowel sign e
  EXPECT_FALSE(isLeftMark(0x0940)); // Devanagari vowel sign ii, on the right
  EXPECT_FALSE(isLeftMark(0x0947)); // Devanagari vowel sign e, on top
  EXPECT_FALSE(isLeftMark(0x0E40)); // Thai sara e: a letter, written where it is drawn
}

// Characters of size 10 without a font, in stream order; the words as stored (page order, each
// mark after the letter it is drawn on).
TEST(CombiningMarks, JoinTheWordOfTheirLetter) {
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::u32string> words;
  };
  const Case cases[] = {
      {"a mark with no advance at its letter's far edge, as unshaped text draws it",
       {{100, 100, 10, {0x0915}}, {110, 100, 0, {0x0947}}, {110, 100, 8, {0x0930}}},
       {U"\u0915\u0947\u0930"}},
      {"two marks stacked on one letter, and the letter after them",
       {{100, 100, 6, {0x0E1C}},
        {106, 100, 0, {0x0E39}},
        {106, 100, 0, {0x0E49}},
        {106, 100, 3, {0x0E43}}},
       {U"\u0E1C\u0E39\u0E49\u0E43"}},
      {"a mark placed inside its letter, painted after it",
       {{100, 100, 6, {0x0E1C}}, {103.3, 100, 0, {0x0E39}}, {106, 100, 3, {0x0E43}}},
       {U"\u0E1C\u0E39\u0E43"}},
      {"a mark painted before its letter (right to left)",
       {{100, 100, 10, {0x05D0}}, {114, 100, 0, {0x05B8}}, {110, 100, 10, {0x05E8}}},
       {U"\u05D0\u05E8\u05B8"}},
      {"marks painted before the first letter of a word",
       {{104, 100, 0, {0x05B8}},
        {105, 100, 0, {0x05BC}},
        {100, 100, 10, {0x05D1}},
        {110, 100, 10, {0x05E8}}},
       {U"\u05D1\u05B8\u05BC\u05E8"}},
      {"the marks of one letter in canonical order",
       {{100, 100, 10, {0x05D1}}, {105, 100, 0, {0x05BC}}, {104, 100, 0, {0x05B0}}},
       {U"\u05D1\u05B0\u05BC"}},
      {"a class-zero mark keeps its place among the marks of its letter",
       {{100, 100, 10, {0x0915}},
        {110, 100, 0, {0x093C}},
        {110, 100, 0, {0x0947}},
        {110, 100, 0, {0x0902}}},
       {U"\u0915\u093C\u0947\u0902"}},
      {"marks painted after all the letters of their word",
       {{100, 100, 10, {0x05D0}},
        {110, 100, 10, {0x05D1}},
        {120, 100, 10, {0x05D2}},
        {115, 100, 0, {0x05B8}},
        {103, 100, 0, {0x05B4}}},
       {U"\u05D0\u05B4\u05D1\u05B8\u05D2"}},
      {"a mark raised above the baseline",
       {{100, 100, 10, {0x0915}}, {110, 97, 0, {0x0947}}, {110, 100, 8, {0x0930}}},
       {U"\u0915\u0947\u0930"}},
      {"a glyph of two marks",
       {{100, 100, 10, {0x05D1}}, {105, 100, 0, {0x05BC, 0x05B8}}, {110, 100, 10, {0x05E8}}},
       {U"\u05D1\u05B8\u05BC\u05E8"}},
      {"a mark with an advance stays beside its letter",
       {{100, 100, 10, {0x0924}}, {109, 100, 3, {0x093E}}, {112, 100, 10, {0x092C}}},
       {U"\u0924\u093E\u092C"}},
      {"vowel signs painted on the left of their consonants, from the word's start, follow them",
       {{100, 100, 3, {0x093F}},
        {103, 100, 10, {0x0915}},
        {113, 100, 3, {0x093F}},
        {116, 100, 8, {0x0924}}},
       {U"\u0915\u093F\u0924\u093F"}},
      {"a vowel sign on the left follows its consonant and the nukta on it",
       {{100, 100, 3, {0x093F}}, {103, 100, 10, {0x0915}}, {113, 100, 0, {0x093C}}},
       {U"\u0915\u093C\u093F"}},
      {"a vowel sign on the left painted after its consonant (unshaped) at the word's end stays "
       "after it",
       {{100, 100, 10, {0x0915}}, {110, 100, 3, {0x093F}}},
       {U"\u0915\u093F"}},
      {"a mark after a space, far from any letter, stays a word of its own",
       {{100, 100, 10, {'a'}},
        {110, 100, 3, {' '}},
        {200, 100, 0, {0x0301}},
        {300, 100, 10, {'b'}}},
       {U"a", U"\u0301", U"b"}},
      {"a mark far beyond its word's letters goes to the letter drawn under it",
       {{100, 100, 10, {'a'}}, {130, 100, 0, {0x0301}}, {130, 100, 10, {'b'}}},
       {U"a", U"b\u0301"}},
      {"a mark on another line",
       {{100, 100, 10, {'a'}}, {105, 120, 0, {0x0301}}},
       {U"a", U"\u0301"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paintedWords(c.paints), c.words);
  }
}

// A mark adds no width: it sits at its letter's far edge, and the word's box is its letters'.
TEST(CombiningMarks, EdgesAndStreamBytes) {
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  const double y = painter.userY(100);
  painter.paint(104, y, 0, 0, {0x05B8}, 'm', 2); // on the first letter, painted before it
  painter.paint(100, y, 10, 0, {0x05D1}, 'b', 1);
  painter.paint(114, y, 0, 0, {0x05B8}, 'm', 2); // on the second
  painter.paint(110, y, 10, 0, {0x05E8}, 'r', 1);
  page.endPage();
  ASSERT_NE(page.rawWords, nullptr);
  const LayoutWord *w = page.rawWords;
  EXPECT_EQ(w->next, nullptr);
  EXPECT_EQ(wordText(w), U"\u05D1\u05B8\u05E8\u05B8");
  const std::vector<double> edges(w->edges.begin(), w->edges.begin() + w->charCount + 1);
  EXPECT_EQ(edges, (std::vector<double>{100, 110, 110, 120, 120}));
  EXPECT_DOUBLE_EQ(w->xMin, 100);
  EXPECT_DOUBLE_EQ(w->xMax, 120);
  EXPECT_EQ(w->streamPos, 0);
  EXPECT_EQ(w->streamBytes, 6);
  EXPECT_EQ(page.streamPos, 6);
}

// A mark in another font (a fallback font of the producer) ends no word.
TEST(CombiningMarks, MarkInAnotherFont) {
  ScopedTextEncoding config("UTF-8");
  FontDocument doc({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
  std::unique_ptr<GfxFont> letters = doc.font(10), marks = doc.font(11);
  LayoutPage page(true);
  GlyphPainter painter(&page);
  const double y = painter.userY(100);
  painter.setFont(letters.get(), 10);
  painter.paint(100, y, 10, 0, {0x0915});
  painter.setFont(marks.get(), 10);
  painter.paint(110, y, 0, 0, {0x0947});
  painter.setFont(letters.get(), 10);
  painter.paint(110, y, 8, 0, {0x0930});
  page.endPage();
  EXPECT_EQ(rawTexts(page), (std::vector<std::u32string>{U"\u0915\u0947\u0930"}));
  ASSERT_NE(page.rawWords, nullptr);
  EXPECT_FALSE(page.rawWords->fontBreak);
}

// Laid out, a pointed line is one line of whole words, however the marks were painted.
TEST(CombiningMarks, PointedLineLaidOut) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, 10);
  // Page order of "בָּרָא בְּ": two words, each mark painted before its letter.
  paintAll(&painter, {{100, 100, 10, {0x05D0}},
                      {114, 100, 0, {0x05B8}},
                      {110, 100, 10, {0x05E8}},
                      {124, 100, 0, {0x05B8}},
                      {125, 100, 0, {0x05BC}},
                      {120, 100, 10, {0x05D1}},
                      {134, 100, 0, {0x05B0}},
                      {135, 100, 0, {0x05BC}},
                      {134, 100, 10, {0x05D1}}});
  page.endPage();
  page.buildLayout();
  EXPECT_EQ(pageLines(page), (std::vector<std::u32string>{
                                 U"\u05D0\u05E8\u05B8\u05D1\u05B8\u05BC \u05D1\u05B0\u05BC"}));
}

namespace {

// Page order of a right-to-left line: its words from the last, each letter with its marks.
std::u32string pageOrder(const std::u32string &logical) {
  std::vector<std::u32string> clusters;
  for (char32_t c : logical) {
    const bool point = c >= 0x0591 && c <= 0x05C7 && c != 0x05BE;
    if (point && !clusters.empty()) {
      clusters.back().push_back(c);
    } else {
      clusters.push_back(std::u32string(1, c));
    }
  }
  std::u32string out;
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
    out += *it;
  }
  return out;
}

// The lines the text device lays out on page 1 of a fixture.
std::vector<std::u32string> fixtureLines(const std::string &name) {
  ScopedTextEncoding config("UTF-8");
  PdfDocument doc(new ByteString((QUENDRA_SOURCE_DIR "/tests/data/text/" + name).c_str()), nullptr,
                  nullptr);
  EXPECT_TRUE(doc.ok());
  if (!doc.ok()) {
    return {};
  }
  TextOutputDev dev([](void *, const char *, int) {}, nullptr, true, false);
  dev.beginDocument(doc.xref());
  doc.renderPage(&dev, 1, 72, 72, 0, false, true, true);
  std::unique_ptr<LayoutPage> page(dev.detachLayoutPage());
  return pageLines(*page);
}

// The lines of the script fixtures (tools/make_script_fixtures_marks.py), in NFC as written.
const std::u32string kHebrew = U"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1"
                               U"\u05D9\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0";
const std::u32string kHindi = U"\u092E\u0947\u0930\u0947 \u0918\u0930 \u0915\u0947 "
                              U"\u092A\u093E\u0938 \u090F\u0915 \u0938\u0941\u0902\u0926\u0930 "
                              U"\u092C\u0917\u0940\u091A\u093E \u0939\u0948";
const std::u32string kThai = U"\u0E1C\u0E39\u0E49\u0E43\u0E2B\u0E0D\u0E48\u0E43\u0E08\u0E14"
                             U"\u0E35 \u0E41\u0E25\u0E30\u0E19\u0E49\u0E2D\u0E07\u0E0A\u0E32"
                             U"\u0E22";

// The Hindi line painted in the order of the page, each vowel sign i before its consonant.
const std::u32string kHindiPainted = U"\u0915\u093F\u0924\u093E\u092C \u092E\u093F\u0932\u0940";

} // namespace

// Printed by a browser (shaped: marks positioned on their letters, in the Hebrew line painted
// before them).
TEST(CombiningMarks, BrowserFixture) {
  EXPECT_EQ(fixtureLines("marks_browser.pdf"),
            (std::vector<std::u32string>{pageOrder(kHebrew), kHindi, kThai}));
}

// Written by a PDF library (unshaped: marks at the far edge of their letters) and by hand.
TEST(CombiningMarks, LibraryFixture) {
  EXPECT_EQ(fixtureLines("marks_library.pdf"),
            (std::vector<std::u32string>{pageOrder(kHebrew), pageOrder(kHebrew), kHindi, kThai,
                                         kHindiPainted}));
}

// Marks painted before their letters on words turned a quarter turn clockwise and upside down.
TEST(CombiningMarks, TurnedWords) {
  struct Case {
    const char *what;
    double a, b, c, d; // text matrix
    double dx, dy;     // device advance of a letter
    int rotation;
  };
  const Case cases[] = {
      {"turned clockwise", 0, -1, 1, 0, 0, 10, 1},
      {"upside down", -1, 0, 0, -1, -10, 0, 2},
      {"turned counter-clockwise", 0, 1, -1, 0, 0, -10, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LayoutPage page(true);
    GlyphPainter painter(&page);
    painter.setFont(nullptr, 10);
    painter.setTextMatrix(c.a, c.b, c.c, c.d, 0, 0);
    const double x0 = 300, y0 = 300;
    // Letter, then a mark 0.4 of the way into the second letter, then the second letter.
    painter.paint(x0, painter.userY(y0), c.dx, -c.dy, {0x05D0});
    painter.paint(x0 + 1.4 * c.dx, painter.userY(y0 + 1.4 * c.dy), 0, 0, {0x05B8});
    painter.paint(x0 + c.dx, painter.userY(y0 + c.dy), c.dx, -c.dy, {0x05E8});
    page.endPage();
    ASSERT_NE(page.rawWords, nullptr);
    EXPECT_EQ(page.rawWords->next, nullptr);
    EXPECT_EQ(page.rawWords->rotation, c.rotation);
    EXPECT_EQ(wordText(page.rawWords), U"\u05D0\u05E8\u05B8");
  }
}

// Vowel signs drawn on the left of their consonant, painted before it by text shaped for the
// page, anywhere in a word: characters of size 10 without a font, the words as stored.
TEST(CombiningMarks, VowelSignsDrawnOnTheLeft) {
  struct Case {
    const char *what;
    std::vector<Paint> paints;
    std::vector<std::u32string> words;
  };
  const Case cases[] = {
      {"Bengali vowel sign i inside a word (আমি)",
       {{100, 100, 10, {0x0986}}, {110, 100, 3, {0x09BF}}, {113, 100, 10, {0x09AE}}},
       {U"\u0986\u09AE\u09BF"}},
      {"Tamil vowel sign ai inside a word (பழமை)",
       {{100, 100, 10, {0x0BAA}},
        {110, 100, 10, {0x0BB4}},
        {120, 100, 8, {0x0BC8}},
        {128, 100, 10, {0x0BAE}}},
       {U"\u0BAA\u0BB4\u0BAE\u0BC8"}},
      {"a vowel sign i inside a word painted before its consonant, as an unshaped one painted "
       "after the consonant before it reads too (कति)",
       {{100, 100, 10, {0x0915}}, {110, 100, 3, {0x093F}}, {113, 100, 8, {0x0924}}},
       {U"\u0915\u0924\u093F"}},
      {"the two parts of Tamil o make its one character (மொழி)",
       {{100, 100, 8, {0x0BC6}},
        {108, 100, 10, {0x0BAE}},
        {118, 100, 6, {0x0BBE}},
        {124, 100, 10, {0x0BB4}},
        {134, 100, 0, {0x0BBF}}},
       {U"\u0BAE\u0BCA\u0BB4\u0BBF"}},
      {"the two parts of Bengali o make its one character (বোন)",
       {{100, 100, 5, {0x09C7}},
        {105, 100, 10, {0x09AC}},
        {115, 100, 4, {0x09BE}},
        {119, 100, 10, {0x09A8}}},
       {U"\u09AC\u09CB\u09A8"}},
      {"the left part and the length mark of Tamil au (கௌர)",
       {{100, 100, 8, {0x0BC6}},
        {108, 100, 10, {0x0B95}},
        {118, 100, 10, {0x0BD7}},
        {128, 100, 10, {0x0BB0}}},
       {U"\u0B95\u0BCC\u0BB0"}},
      {"a vowel sign i follows the whole conjunct (स्त्रि)",
       {{100, 100, 3, {0x093F}},
        {103, 100, 6, {0x0938}},
        {109, 100, 0, {0x094D}},
        {109, 100, 6, {0x0924}},
        {115, 100, 0, {0x094D}},
        {115, 100, 6, {0x0930}}},
       {U"\u0938\u094D\u0924\u094D\u0930\u093F"}},
      {"a sign on the consonant stays after the vowel sign (किं)",
       {{100, 100, 3, {0x093F}}, {103, 100, 10, {0x0915}}, {110, 100, 0, {0x0902}}},
       {U"\u0915\u093F\u0902"}},
      {"a vowel sign among the values of a glyph with its consonant is in written order (তিন)",
       {{100, 100, 12, {0x09A4, 0x09BF}}, {112, 100, 8, {0x09A8}}},
       {U"\u09A4\u09BF\u09A8"}},
      {"a vowel sign before what is no consonant stays where it is",
       {{100, 100, 10, {0x0915}}, {110, 100, 3, {0x093F}}, {113, 100, 6, {'1'}}},
       {U"\u0915\u093F1"}},
      {"a vowel sign after a word's gap, with no space between, begins the next word (এবং তিনি)",
       {{100, 100, 8, {0x098F}},
        {108, 100, 8, {0x09AC}},
        {116, 100, 4, {0x0982}},
        {124, 100, 3, {0x09BF}},
        {127, 100, 8, {0x09A4}},
        {135, 100, 3, {0x09BF}},
        {138, 100, 8, {0x09A8}}},
       {U"\u098F\u09AC\u0982", U"\u09A4\u09BF\u09A8\u09BF"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paintedWords(c.paints), c.words);
  }
}

// The outline boxes of embedded glyphs, against the bounds fontTools gives the programs' glyphs
// (per unit of the em): a TrueType program under a simple font (through its Unicode cmap) and
// under a CID font (CIDs as glyphs, and through a CIDToGIDMap), a compact program under a simple
// font (by glyph name) and CID-keyed (by CID, whatever its subtype says).
TEST(GlyphOutlineBoxes, BoxesOfEmbeddedGlyphs) {
  ScopedTextEncoding config("UTF-8");
  const std::string dejavu = fonttest::readFile(fonttest::fixturePath("dejavu-subset.ttf"));
  const std::string nimbus = fonttest::readFile(fonttest::fixturePath("nimbus-subset.cff"));
  const std::string nimbusCid = fonttest::readFile(fonttest::fixturePath("nimbus-cid.cff"));
  ASSERT_FALSE(dejavu.empty() || nimbus.empty() || nimbusCid.empty());
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                            "/DescendantFonts [11 0 R] >>";
  const std::string collection = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                 "/Supplement 0 >> /FontDescriptor 12 0 R";
  const std::string descriptor = "<< /Type /FontDescriptor /FontName /F /Flags 32 ";
  // DejaVu's units per em are 2048, Nimbus's 1000.
  const double q[4] = {115 / 2048.0, -264 / 2048.0, 1497 / 2048.0, 1520 / 2048.0};
  const double zero[4] = {0.043, -0.023, 0.507, 0.723};
  struct Case {
    const char *what;
    PdfObjects objects;
    unsigned int code;
    const double *box; // null: not known
  };
  const Case cases[] = {
      {"TrueType, simple",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding "
             "/FontDescriptor 12 0 R >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody(dejavu)}},
       'Q',
       q},
      {"TrueType, simple: the space has no outline",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding "
             "/FontDescriptor 12 0 R >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody(dejavu)}},
       ' ',
       nullptr},
      {"TrueType CID font, CIDs as glyphs",
       {{10, type0},
        {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F " + collection + " >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody(dejavu)}},
       8,
       q},
      {"TrueType CID font through its CIDToGIDMap",
       {{10, type0},
        {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F " + collection +
                 " /CIDToGIDMap 14 0 R >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody(dejavu)},
        {14, streamBody(std::string("\0\0\0\x08", 4))}},
       1,
       q},
      {"a CID beyond the CIDToGIDMap",
       {{10, type0},
        {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F " + collection +
                 " /CIDToGIDMap 14 0 R >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody(dejavu)},
        {14, streamBody(std::string("\0\0\0\x08", 4))}},
       8,
       nullptr},
      {"compact, simple, by glyph name",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding /WinAnsiEncoding "
             "/FontDescriptor 12 0 R >>"},
        {12, descriptor + "/FontFile3 13 0 R >>"},
        {13, streamBody(nimbus, "/Subtype /Type1C")}},
       '0',
       zero},
      {"compact, CID-keyed",
       {{10, type0},
        {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F " + collection + " >>"},
        {12, descriptor + "/FontFile3 13 0 R >>"},
        {13, streamBody(nimbusCid, "/Subtype /CIDFontType0C")}},
       40,
       zero},
      // Real files mark CID-keyed compact programs as a simple font's.
      {"compact, CID-keyed, marked Type1C",
       {{10, type0},
        {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F " + collection + " >>"},
        {12, descriptor + "/FontFile3 13 0 R >>"},
        {13, streamBody(nimbusCid, "/Subtype /Type1C")}},
       40,
       zero},
      {"no program",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
       'A',
       nullptr},
      {"a program that is none",
       {{10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding "
             "/FontDescriptor 12 0 R >>"},
        {12, descriptor + "/FontFile2 13 0 R >>"},
        {13, streamBody("not a font program")}},
       'Q',
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FontDocument doc(c.objects);
    std::unique_ptr<GfxFont> font = doc.font(10);
    ASSERT_TRUE(font && font->ok());
    GlyphOutlineBoxes boxes;
    boxes.setDocument(doc.xref());
    double box[4] = {0, 0, 0, 0};
    ASSERT_EQ(boxes.box(font.get(), c.code, box), c.box != nullptr);
    for (int i = 0; c.box && i < 4; ++i) {
      EXPECT_NEAR(box[i], c.box[i], 1e-9) << i;
    }
    // Asked again, from what was read.
    EXPECT_EQ(boxes.box(font.get(), c.code, box), c.box != nullptr);
    // Without the document nothing is read.
    GlyphOutlineBoxes without;
    EXPECT_FALSE(without.box(font.get(), c.code, box));
  }
}

// Marks placed by the ink of embedded glyphs on words turned every way. DejaVu's "a" (glyph 10)
// and "e" (12) and its acute (18), as U+0061, U+0065 and U+0301 and, through a CIDToGIDMap, as
// Greek alpha, epsilon and U+0301. At 20 points (fontTools) "a" is 12.26 points wide, its ink
// from 1.20 to 10.44 points after its origin, the ink of "e" from 1.10 and the acute's from 3.62
// to 8.30 points after theirs.
// - The acute's origin 4 points inside "a", painted before "e": its ink lies over "e".
// - Its origin 5.62 points inside "a": its ink, from 10.26 to 14.94, lies 2 points over the
//   advance of "a" and 2.68 over that of "e", but 0.18 points over the ink of "a" and 1.58 over
//   that of "e": the letters' ink, which the page keeps for letters beyond Latin, decides.
TEST(CombiningMarks, InkOfEmbeddedGlyphsOnTurnedWords) {
  ScopedTextEncoding config("UTF-8");
  const std::string dejavu = fonttest::readFile(fonttest::fixturePath("dejavu-subset.ttf"));
  ASSERT_FALSE(dejavu.empty());
  std::string gids(19 * 2, '\0');
  for (unsigned int cid : {1u, 2u, 3u, 10u, 12u, 18u}) {
    gids[2 * cid + 1] = static_cast<char>(cid == 1 ? 10 : cid == 2 ? 12 : cid == 3 ? 18 : cid);
  }
  FontDocument doc(
      {{10, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
            "/DescendantFonts [11 0 R] /ToUnicode 14 0 R >>"},
       {11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R "
            "/CIDToGIDMap 15 0 R >>"},
       {12, "<< /Type /FontDescriptor /FontName /F /Flags 32 /FontFile2 13 0 R >>"},
       {13, streamBody(dejavu)},
       {14, streamBody("1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                       "6 beginbfchar <000a> <0061> <000c> <0065> <0012> <0301> <0001> <03b1> "
                       "<0002> <03b5> <0003> <0301> endbfchar\n")},
       {15, streamBody(gids)}});
  std::unique_ptr<GfxFont> font = doc.font(10);
  ASSERT_TRUE(font && font->ok());
  const struct {
    const char *what;
    double a, b, c, d; // text matrix
    int rotation;
  } turns[] = {
      {"upright", 1, 0, 0, 1, 0},
      {"turned clockwise", 0, -1, 1, 0, 1},
      {"upside down", -1, 0, 0, -1, 2},
      {"turned counter-clockwise", 0, 1, -1, 0, 3},
  };
  const struct {
    const char *what;
    unsigned int first, second, mark; // codes
    unsigned int firstU, secondU;
    double inside; // the mark's origin, from the origin of the first letter
    std::u32string withBoxes, without;
  } scenes[] = {
      {"ink over the letter after", 10, 12, 18, 'a', 'e', 1255 * 20 / 2048.0 - 4, U"ae\u0301",
       U"a\u0301e"},
      {"ink the advances share, under the letters' ink", 1, 2, 3, 0x03B1, 0x03B5, 6.64,
       U"\u03B1\u03B5\u0301", U"\u03B1\u0301\u03B5"},
  };
  const double a = 1255 * 20 / 2048.0, e = 1260 * 20 / 2048.0;
  for (const auto &scene : scenes) {
    for (bool withBoxes : {true, false}) {
      for (const auto &c : turns) {
        SCOPED_TRACE(std::string(scene.what) + ", " + c.what +
                     (withBoxes ? "" : ", without the program"));
        GlyphOutlineBoxes boxes;
        boxes.setDocument(doc.xref());
        LayoutPage page(true);
        GlyphPainter painter(&page);
        page.outlineBoxes = withBoxes ? &boxes : nullptr;
        painter.setFont(font.get(), 20);
        painter.setTextMatrix(c.a, c.b, c.c, c.d, 300, 400);
        // The point `t` points along the text's x axis from (300, 400), and an advance of `w`.
        auto paint = [&](double t, double w, unsigned int u, unsigned int code) {
          painter.paint(300 + c.a * t, 400 + c.b * t, c.a * w, c.b * w, {u}, code, 2);
        };
        paint(0, a, scene.firstU, scene.first);
        paint(scene.inside, 0, 0x0301, scene.mark);
        paint(a, e, scene.secondU, scene.second);
        page.endPage();
        ASSERT_NE(page.rawWords, nullptr);
        EXPECT_EQ(page.rawWords->rotation, c.rotation);
        EXPECT_EQ(wordText(page.rawWords), withBoxes ? scene.withBoxes : scene.without);
      }
    }
  }
}

namespace {

// A mark of the word drawn at device x with no advance: its ink from inkMin to inkMax along the
// word (none when inkMin > inkMax), painted after `after` of the word's letters.
DrawnMark markAt(double x, double inkMin, double inkMax, int after) {
  DrawnMark m{0x0E31, x, 100, 0, 0, after, 0};
  if (inkMin <= inkMax) {
    m.ink = {true, inkMin, 90, inkMax, 95};
  }
  return m;
}

} // namespace

// Where the font program tells the box of a mark's ink, the mark goes with the letter under
// most of it; where letters share it, with its neighbour in the content stream. Letters "abc"
// at 100, 110 and 120, 10 wide, size 10.
TEST(CombiningMarks, PlacedByTheirInk) {
  struct Case {
    const char *what;
    DrawnMark mark;
    std::u32string word;
  };
  const Case cases[] = {
      {"origin inside the next letter, ink over the one before (Thai, shaped)",
       markAt(121, 112, 122, 2), U"ab\u0E31c"},
      {"the same mark without its ink goes by its origin", markAt(121, 1, 0, 2), U"abc\u0E31"},
      {"origin at its letter's origin, painted before it, ink over it", markAt(110, 111, 118, 1),
       U"ab\u0E31c"},
      {"ink twice as much over one letter as over the other decides against the stream",
       markAt(118, 117, 126, 2), U"abc\u0E31"},
      {"ink shared by two letters: the letter painted just before the mark",
       markAt(116, 115, 125, 2), U"ab\u0E31c"},
      {"ink shared by two letters, neither painted just before: the letter painted just after",
       markAt(116, 115, 125, 1), U"ab\u0E31c"},
      {"ink shared by two letters, neither painted next to the mark: the one under most",
       markAt(106, 104, 113, 3), U"a\u0E31bc"},
      {"ink beyond the letters: the nearest", markAt(135, 132, 138, 3), U"abc\u0E31"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LayoutWord> w(makeWord(0, 100, 100, U"abc", 10));
    placeMarks(w.get(), {c.mark});
    EXPECT_EQ(wordText(w.get()), c.word);
  }
}

namespace {

// A glyph's ink box on the device, from x0 to x1 along the word and y0 to y1 across it (y grows
// down the page).
GlyphInk inkBox(double x0, double x1, double y0, double y1) {
  GlyphInk ink;
  ink.known = true;
  ink.xMin = x0;
  ink.xMax = x1;
  ink.yMin = y0;
  ink.yMax = y1;
  return ink;
}

// A letter's ink from inkMin to inkMax along the word (none when inkMin > inkMax).
GlyphInk inkAt(double inkMin, double inkMax) {
  return inkMin <= inkMax ? inkBox(inkMin, inkMax, 92, 102) : GlyphInk{};
}

} // namespace

// Where the font programs tell the letters' ink too, the mark goes with the letter under most
// of its ink when the letters' advances and their ink put most of it over that letter, their
// ink (their advances where it is not known) at least twice as much as over any other; else
// with its neighbour in the stream under
// it, which for right-to-left letters painted in the order of the page is the letter painted
// just after the mark. Letters at 100, 110 and 120, 10 wide, size 10: "abc", and meem, alef,
// lam as XeTeX paints "لَام" (the lam last, at the right).
TEST(CombiningMarks, JudgedByTheLettersInk) {
  const std::u32string arabic = U"\u0645\u0627\u0644";
  struct Case {
    const char *what;
    std::u32string letters;
    std::vector<GlyphInk> inks; // empty: not known
    DrawnMark mark;
    std::u32string word;
  };
  const Case cases[] = {
      {"advances share the ink, the letters' ink holds it under the one they put most of it "
       "over",
       U"abc",
       {inkAt(101, 109), inkAt(111, 116), inkAt(116, 129)},
       markAt(120, 117, 124, 2),
       U"abc\u0E31"},
      {"the same without the letters' ink: the letter painted just before the mark", U"abc", {},
       markAt(120, 117, 124, 2), U"ab\u0E31c"},
      {"the ink of a letter under it not known: no letter judged by its ink", U"abc",
       {inkAt(101, 109), inkAt(1, 0), inkAt(116, 129)},
       markAt(120, 117, 124, 2),
       U"ab\u0E31c"},
      {"advances decide one letter, the letters' ink another: the neighbour in the stream",
       U"abc",
       {inkAt(101, 109), inkAt(110, 115), inkAt(114, 129)},
       markAt(116, 114, 121, 3),
       U"abc\u0E31"},
      {"the same without the letters' ink: by the advances", U"abc", {},
       markAt(116, 114, 121, 3), U"ab\u0E31c"},
      {"a lam leaning over the alef: its ink holds the fatha that the advances share",
       arabic,
       {inkAt(101, 109), inkAt(111, 119), inkAt(112, 126)},
       markAt(120, 118.8, 122, 1),
       U"\u0645\u0627\u0644\u064E"},
      {"the same without the letters' ink: the letter painted just after the mark", arabic, {},
       markAt(120, 118.8, 122, 1), U"\u0645\u0627\u064E\u0644"},
      {"the advances put the fatha over the alef, the letters' ink barely more over it than over "
       "the lam painted just after it (Amiri's lam before a final teh marbuta): the lam",
       arabic,
       {inkAt(101, 109), inkAt(108, 120), inkAt(117, 128)},
       markAt(118, 113, 123, 2),
       U"\u0645\u0627\u0644\u064E"},
      {"right-to-left letters share the ink: the letter painted just after the mark", arabic,
       {}, markAt(120, 117, 123, 2), U"\u0645\u0627\u0644\u064E"},
      {"right-to-left letters, the mark painted after all of them: the last", arabic, {},
       markAt(120, 117, 123, 3), U"\u0645\u0627\u0644\u064E"},
      {"right-to-left letters, the one painted after the mark not under its ink: the one before",
       arabic, {}, markAt(110, 108, 112, 2), U"\u0645\u0627\u064E\u0644"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LayoutWord> w(makeWord(0, 100, 100, c.letters, 10));
    DrawnMark mark = c.mark;
    mark.u = isRightToLeftChar(c.letters[0]) ? 0x064E : 0x0E31;
    placeMarks(w.get(), {mark}, nullptr, c.inks.empty() ? nullptr : &c.inks);
    EXPECT_EQ(wordText(w.get()), c.word);
  }
}

namespace {

// A holam (U+05B9) drawn with no advance at x, its ink the box given, painted after `after` of
// the word's letters.
DrawnMark holamAt(double x, const GlyphInk &ink, int after) {
  DrawnMark m{0x05B9, x, 100, 0, 0, after, 0};
  m.ink = ink;
  return m;
}

} // namespace

// A font may draw a mark beside its letter, at its edge, rather than over it: Noto's holam at
// the top left of a lamed, level with the lamed's ascender, over the gap to the letter after it
// in reading order and over some of that letter's advance and ink. Where the mark lies so
// beside the letter it follows in the stream (for right-to-left letters painted along the page,
// the letter painted just after it), and within no other letter's ink box, it is that letter's;
// where its ink lies over the gap between the letters' ink, it goes with the neighbour in the
// stream at whose edge it is drawn. Letters at 100, 110 and 120, 10 wide, size 10, their ink
// from 92 to 100 across, a lamed's from 86; he, lamed, alef as the page shows "לֹא" after a he,
// final mem, vav, lamed as it shows "לוֹם", and "abc".
TEST(CombiningMarks, DrawnAtTheirLettersEdge) {
  const std::u32string heLamedAlef = U"\u05D4\u05DC\u05D0";
  const std::u32string memVavLamed = U"\u05DD\u05D5\u05DC";
  const GlyphInk he = inkBox(101, 109.5, 92, 100), lamed = inkBox(111, 119, 86, 100),
                 alef = inkBox(121, 129, 92, 100);
  // Beside the lamed's ascender, half of it over the he's ink, above it.
  const GlyphInk holam = inkBox(109, 110, 87, 88);
  struct Case {
    const char *what;
    std::u32string letters;
    std::vector<GlyphInk> inks;
    DrawnMark mark;
    std::u32string word;
  };
  const Case cases[] = {
      {"beside the lamed painted just after it, above the he: the lamed's", heLamedAlef,
       {he, lamed, alef}, holamAt(108, holam, 1), U"\u05D4\u05DC\u05B9\u05D0"},
      {"the letter after not reaching up to it: under most of its ink, the he's", heLamedAlef,
       {he, inkBox(111, 119, 92, 100), alef}, holamAt(108, holam, 1),
       U"\u05D4\u05B9\u05DC\u05D0"},
      {"beside the lamed and within the he's ink box: the he's", heLamedAlef,
       {inkBox(101, 109.5, 86, 100), lamed, alef}, holamAt(108, holam, 1),
       U"\u05D4\u05B9\u05DC\u05D0"},
      {"beside the lamed, further from its ink than the edge: the he's", heLamedAlef,
       {he, inkBox(112, 119, 86, 100), alef}, holamAt(108, holam, 1),
       U"\u05D4\u05B9\u05DC\u05D0"},
      {"beside the lamed, painted after it: not the letter it follows, the he's", heLamedAlef,
       {he, lamed, alef}, holamAt(108, holam, 2), U"\u05D4\u05B9\u05DC\u05D0"},
      {"the ink of the lamed not known: by the advances, the he's", heLamedAlef, {},
       holamAt(108, holam, 1), U"\u05D4\u05B9\u05DC\u05D0"},
      {"over the gap between the mem's ink and the vav's, more over the mem's advance: the vav "
       "painted just after it, at whose edge it is drawn",
       memVavLamed,
       {inkBox(101, 109, 92, 100), inkBox(110.8, 114, 92, 100), lamed},
       holamAt(108, inkBox(109.2, 110.6, 90, 91), 1),
       U"\u05DD\u05D5\u05B9\u05DC"},
      {"over the gap, the vav's ink further than the edge: the mem, at whose edge it is drawn",
       memVavLamed,
       {inkBox(101, 109, 92, 100), inkBox(112.5, 114, 92, 100), lamed},
       holamAt(108, inkBox(109.2, 110.6, 90, 91), 1),
       U"\u05DD\u05B9\u05D5\u05DC"},
      {"left to right, over the gap: the letter painted just before it", U"abc",
       {inkBox(101, 109, 92, 100), inkBox(111.5, 119, 92, 100), inkBox(121, 129, 92, 100)},
       holamAt(109, inkBox(109.6, 111, 88, 90), 1), U"a\u05B9bc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LayoutWord> w(makeWord(0, 100, 100, c.letters, 10));
    placeMarks(w.get(), {c.mark}, nullptr, c.inks.empty() ? nullptr : &c.inks);
    EXPECT_EQ(wordText(w.get()), c.word);
  }
}

// Letters painted in reading order from right to left each begin a word; a mark painted after
// one of them and before the next stays with the one before when drawn beside it, level with
// its ink, outside the next letter's ink box; else it goes with the next letter where it lies
// on it. A lamed at 110, 10 wide, size 10, its ink from 86 to 100 across; a holam painted after
// it at the lamed's top left, over the advance of the he painted next at 100.
TEST(CombiningMarks, MarksOfTheNextLetterDrawnBesideTheLastOne) {
  std::unique_ptr<LayoutWord> lamed(makeWord(0, 110, 100, U"\u05DC", 10));
  const std::vector<GlyphInk> inks = {inkBox(110.5, 119, 86, 100)};
  const GlyphInk he = inkBox(101, 109.5, 92, 100);
  const struct {
    const char *what;
    GlyphInk mark;
    const std::vector<GlyphInk> *inks;
    GlyphInk next;
    size_t carried;
  } cases[] = {
      {"level with the lamed, above the he: the lamed's", inkBox(108.5, 109.5, 87, 88), &inks,
       he, 0},
      {"within the he's ink box: the he's", inkBox(108.5, 109.5, 93, 94), &inks, he, 1},
      {"above the lamed's ink: the he's, on whose advance it lies",
       inkBox(108.5, 109.5, 84, 85), &inks, he, 1},
      {"the lamed's ink not known: the he's", inkBox(108.5, 109.5, 87, 88), nullptr, he, 1},
      {"the he's ink not known: the he's", inkBox(108.5, 109.5, 87, 88), &inks, GlyphInk{}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DrawnMark> marks = {holamAt(108, c.mark, 1)};
    EXPECT_EQ(marksOfNextLetter(*lamed, marks, 100, 100, 10, 0, c.inks, c.next), c.carried);
  }
}

namespace {

std::u32string fromUtf8(const std::string &text) {
  const std::wstring wide = utf8ToWide(text);
  return std::u32string(wide.begin(), wide.end());
}

std::string utf8Of(const std::u32string &text) {
  return wideToUtf8(std::wstring(text.begin(), text.end()));
}

// The lines of the text target of a page of a fixture (placed_marks.pdf unless named), in
// reading order, without the marks of directional embedding, the spaces that place them, and
// empty lines.
std::vector<std::u32string> readingLines(int pageNumber, bool withDocument = true,
                                         const std::string &path = QUENDRA_SOURCE_DIR
                                         "/tests/data/text/placed_marks.pdf") {
  ScopedTextEncoding config("UTF-8");
  PdfDocument doc(new ByteString(path.c_str()), nullptr, nullptr);
  EXPECT_TRUE(doc.ok());
  if (!doc.ok()) {
    return {};
  }
  std::string text;
  TextOutputDev dev(
      [](void *stream, const char *bytes, int length) {
        static_cast<std::string *>(stream)->append(bytes, static_cast<size_t>(length));
      },
      &text, true, false);
  if (withDocument) {
    dev.beginDocument(doc.xref());
  }
  doc.renderPage(&dev, pageNumber, 72, 72, 0, false, true, true);
  std::vector<std::u32string> lines;
  std::u32string line;
  for (char32_t c : fromUtf8(text) + U"\n") {
    if (c == '\n') {
      const size_t first = line.find_first_not_of(U' ');
      if (first != std::u32string::npos) {
        lines.push_back(line.substr(first, line.find_last_not_of(U' ') + 1 - first));
      }
      line.clear();
    } else if (c != '\r' && (c < 0x202A || c > 0x202C)) {
      line.push_back(c);
    }
  }
  return lines;
}

// The lines a fixture's text file ("page<TAB>line") gives each page, as written.
std::vector<std::vector<std::u32string>> writtenLines(
    const std::string &path = QUENDRA_SOURCE_DIR "/tests/data/text/placed_marks.txt") {
  std::ifstream in(path);
  std::vector<std::vector<std::u32string>> pages;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    const size_t page = tab != std::string::npos ? std::stoul(line.substr(0, tab)) : 0;
    if (page > 0) {
      pages.resize(std::max(pages.size(), page));
      pages[page - 1].push_back(fromUtf8(line.substr(tab + 1)));
    }
  }
  return pages;
}

} // namespace

// Made by producers that shape the text (tools/make_script_fixtures_placed.py): cairo, XeTeX,
// wkhtmltopdf, glyphs painted each mark at its letter's origin before it, and a library painting
// vowel signs as shaped. Marks are placed on their letters by the fonts' anchors, their origins
// often on a neighbour; vowel signs drawn on the left of their consonants are painted before
// them; XeTeX writes no space glyphs. Every line reads as written.
TEST(CombiningMarks, PlacedFixture) {
  const std::vector<std::vector<std::u32string>> pages = writtenLines();
  ASSERT_EQ(pages.size(), 5u);
  for (size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    EXPECT_EQ(readingLines(static_cast<int>(page + 1)), pages[page]);
  }
}

// Pointed Hebrew with holam from AbiWord's PDF export (cairo), cairo through pango, XeTeX and
// LuaLaTeX (tools/make_holam_fixtures.py), in Noto Sans Hebrew, Noto Serif Hebrew and Ezra SIL:
// holam haser drawn at the top left of its letter, beside a lamed's ascender and over the gap
// to the letter after it ("אֱלֹהִים", "לֹא"), holam male over the gap between a vav and the
// letter on its left. Every line reads as written.
TEST(CombiningMarks, HolamFixture) {
  const std::vector<std::vector<std::u32string>> pages =
      writtenLines(QUENDRA_SOURCE_DIR "/tests/data/text/holam.txt");
  ASSERT_EQ(pages.size(), 4u);
  for (size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    EXPECT_EQ(readingLines(static_cast<int>(page + 1), true,
                           QUENDRA_SOURCE_DIR "/tests/data/text/holam.pdf"),
              pages[page]);
  }
}

// Set by XeTeX, which paints the glyphs of a right-to-left line along the page, each mark just
// before its letter (tools/make_script_fixtures_xetex_marks.py): Arabic with harakat in Amiri,
// whose marks' ink often lies partly over the neighbouring letter's advance (a lam leaning over
// the alef of lam-alef, the stroke joining two letters, a final teh marbuta reaching under the
// lam before it), and pointed Hebrew. Every line reads as written.
TEST(CombiningMarks, XetexFixture) {
  std::ifstream in(QUENDRA_SOURCE_DIR "/tests/data/text/xetex_marks.txt");
  std::vector<std::u32string> written;
  std::string line;
  while (std::getline(in, line)) {
    written.push_back(fromUtf8(line));
  }
  ASSERT_EQ(written.size(), 11u);
  EXPECT_EQ(readingLines(1, true, QUENDRA_SOURCE_DIR "/tests/data/text/xetex_marks.pdf"),
            written);
}

// The page of marks of the producers' fixture set by XeTeX (tests/data/scripts/producers): its
// pointed Hebrew and Arabic lines read as producers.json writes them (in NFC); in "السَّلَامُ" the fatha
// of the lam of lam-alef is drawn where the lam leans over the alef.
TEST(CombiningMarks, XetexProducerPage) {
  const std::vector<std::u32string> lines = readingLines(
      3, true, QUENDRA_SOURCE_DIR "/tests/data/scripts/producers/xetex.pdf");
  for (const std::u32string &sentence :
       {std::u32string(U"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9"
                       U"\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0 \u05D0\u05B1\u05DC"
                       U"\u05B9\u05D4\u05B4\u05D9\u05DD"),
        std::u32string(U"\u0639\u064E\u0644\u064E\u064A\u0652\u0643\u064F\u0645\u0652 "
                       U"\u0648\u064E\u0631\u064E\u062D\u0652\u0645\u064E\u0629\u064F "
                       U"\u0627\u0644\u0644\u064E\u0651\u0647\u0650"),
        std::u32string(U"\u0627\u0644\u0633\u064E\u0651\u0644\u064E\u0627\u0645\u064F "
                       U"\u062C\u064E\u0645\u0650\u064A\u0644\u064C.")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), sentence), lines.end())
        << "not read: " << utf8Of(sentence);
  }
}

// Without the document's font programs the marks go by their origins: the Thai mark whose
// origin lies in the letter after the one it is drawn over goes with that letter.
TEST(CombiningMarks, WithoutTheFontProgramsMarksGoByTheirOrigins) {
  const std::vector<std::u32string> lines = readingLines(1, false);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E1A\u0E31");
}
