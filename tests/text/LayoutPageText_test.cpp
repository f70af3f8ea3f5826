// The text of a laid-out page: run encoding with directional marks, the pieces of the raw,
// physical-layout and reading-order modes, the model texts of physical layout, and the text of
// pages of right-to-left and cursive words written by common producers.
#include "text/LayoutPage.h"

#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Utf8Codec.h"

#include "fonts/UnicodeOutputMap.h"
#include "fonts/support/FontDocSupport.h"
#include "gfx/GfxColorSpace.h"
#include "model/KvPdf.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "text/CombiningMarks.h"
#include "text/TextOutputDev.h"
#include "text/support/GlyphPainter.h"
#include "text/support/LayoutFixtures.h"

namespace {

std::string utf8(const std::u32string &s) {
  std::string out;
  for (char32_t c : s) {
    char buf[8];
    out.append(buf, static_cast<size_t>(encodeUtf8(c, buf, sizeof(buf))));
  }
  return out;
}

// Pieces handed to the output function.
void collect(void *stream, const char *text, int length) {
  static_cast<std::vector<std::string> *>(stream)->push_back(
      std::string(text, static_cast<size_t>(length)));
}

TEST(LayoutPageEncodeRun, DirectionMarks) {
  const char32_t LRE = 0x202A, RLE = 0x202B, PDF = 0x202C;
  const char32_t A = 0x5D0, B = 0x5D1;
  struct Case {
    const char *what;
    bool leftToRight;
    std::u32string chars;
    std::u32string expected;
  };
  // Page order as the glyphs stand (for the sentences: as mutool reads Chromium's print of
  // them), and the reading order of the bidirectional algorithm.
  const Case cases[] = {
      {"left to right", true, U"abc", U"abc"},
      {"a right-to-left run inside", true, {'a', ' ', A, B, ' ', 'c'},
       {'a', ' ', RLE, B, A, PDF, ' ', 'c'}},
      {"a right-to-left run at the end", true, {'a', 'b', 'c', A, B},
       {'a', 'b', 'c', RLE, B, A, PDF}},
      {"right-to-left letters in the majority, on a left-to-right page", true, {'a', A, B},
       {RLE, B, A, LRE, 'a', PDF, PDF}},
      {"only right to left, on a right-to-left page", false, {A, ' ', B}, {RLE, B, ' ', A, PDF}},
      {"left-to-right words on a right-to-left page", false, {A, B, ' ', 'c', 'd'},
       {RLE, LRE, 'c', 'd', PDF, ' ', B, A, PDF}},
      {"right to left after left to right", false, {'x', ' ', A},
       {RLE, A, ' ', LRE, 'x', PDF, PDF}},
      {"numbers keep their digits", false, U"12% לש היילע ,תודיחי 4500 ורכמנ 2023 תנשב",
       U"\u202Bבשנת 2023 נמכרו 4500 יחידות, עלייה של 12%\u202C"},
      {"a full stop stays after the Latin name", false, U".Acme Corp יפל",
       U"\u202Bלפי \u202AAcme Corp\u202C.\u202C"},
      {"spaces stay between Arabic and Latin words", false, U"ىلإ PDF تافلم",
       U"\u202Bملفات \u202APDF\u202C إلى\u202C"},
      {"brackets turned round by the line", false, U"3.50 אוה (מ\"עמ ללוכ) ריחמה",
       U"\u202Bהמחיר (כולל מע\"מ) הוא 3.50\u202C"},
      {"a number alone on a right-to-left page", false, U"12.00", U"12.00"},
      {"a signed figure set right to left", false, U"4.2%-", U"\u202B-4.2%\u202C"},
      {"a line without right-to-left characters", false, U"Report 2023.", U"Report 2023."},
      {"a right-to-left line on a left-to-right page", true, U"2023 תנש",
       U"\u202Bשנת 2023\u202C"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    UnicodeOutputMap *map = config.textMap();
    LayoutPage page(false);
    page.leftToRight = c.leftToRight;
    std::vector<Unicode> chars(c.chars.begin(), c.chars.end());
    ByteString out;
    EXPECT_EQ(page.encodeRun(chars.data(), static_cast<int>(chars.size()), map, &out),
              static_cast<int>(chars.size()));
    EXPECT_EQ(std::string(out.chars(), static_cast<size_t>(out.length())), utf8(c.expected));
    map->release();
  }
}

TEST(LayoutPageEncodeRun, OtherMaps) {
  ScopedTextEncoding config("Latin1");
  UnicodeOutputMap *map = config.textMap();
  ASSERT_NE(map, nullptr);
  ASSERT_FALSE(map->isUnicodeOutput());
  LayoutPage page(false);
  const std::vector<Unicode> chars = {'a', 0xE9, 0x5D0, 'b'};
  ByteString out;
  // No marks; a character without a code writes nothing and counts nothing.
  EXPECT_EQ(page.encodeRun(chars.data(), 4, map, &out), 3);
  EXPECT_EQ(std::string(out.chars(), static_cast<size_t>(out.length())), "a\xE9" "b");
  ByteString none;
  EXPECT_EQ(page.encodeRun(chars.data(), 4, nullptr, &none), 0);
  EXPECT_EQ(none.length(), 0);
  map->release();
}

struct TextRun {
  const char *text;
  double x, y; // device point of the first character
  double size = 12;
};

// Runs painted without a font: 0.5 x size per character.
void paintRuns(GlyphPainter *painter, const std::vector<TextRun> &runs) {
  for (const TextRun &r : runs) {
    painter->setFont(nullptr, r.size);
    painter->moveTo(r.x, painter->userY(r.y));
    painter->show(r.text);
  }
}

// The pieces a page of the runs writes in physical layout, filling a page of the model.
std::vector<std::string> physicalPieces(const std::vector<TextRun> &runs, KvPdf *model) {
  std::vector<std::string> pieces;
  std::unique_ptr<LayoutPage> page = pageOfModel(model);
  GlyphPainter painter(page.get());
  paintRuns(&painter, runs);
  page->endPage();
  page->buildLayout();
  page->writeText(&pieces, collect, true);
  return pieces;
}

TEST(LayoutPageWriteText, PhysicalLayoutPieces) {
  const std::string crlf = "\r\n";
  struct Case {
    const char *what;
    std::vector<TextRun> runs;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"one line", {{"ab", 100, 100}}, {"ab", crlf}},
      {"adjacent baselines", {{"first", 100, 100}, {"second", 100, 114}},
       {"first", crlf, "second", crlf}},
      {"baselines 100 and 136 of 12 points", {{"one", 100, 100}, {"two", 100, 136}},
       {"one", crlf, crlf, crlf, "two", crlf}},
      {"baselines 100 and 190", {{"one", 100, 100}, {"two", 100, 190}},
       {"one", crlf, crlf, crlf, crlf, crlf, "two", crlf}},
      // The second block's column: 4 cells of the first + 3.
      {"two blocks on one baseline", {{"left", 100, 100}, {"right", 300, 100}},
       {"left", " ", " ", " ", "right", crlf}},
      // "bb" joins the block of the long line and starts at its third cell; it comes after
      // that line and, its column being smaller, on a line of its own.
      {"a smaller column on almost the same baseline",
       {{"aaaaaaaaaa", 100, 100}, {"bb", 112, 104}},
       {"aaaaaaaaaa", crlf, " ", " ", "bb", crlf}},
      {"a page without text", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTextEncoding config("UTF-8");
    KvPdf model;
    EXPECT_EQ(physicalPieces(c.runs, &model), c.pieces);
  }
}

TEST(LayoutPageWriteText, LineEndSettingOnlyInRawOrder) {
  struct Case {
    const char *eol;
    std::string lineEnd;
  };
  const Case cases[] = {{"unix", "\n"}, {"dos", "\r\n"}, {"mac", "\r"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.eol);
    ScopedTextEncoding config("UTF-8");
    ASSERT_TRUE(globalConfig->assignTextEol(c.eol));
    KvPdf model;
    EXPECT_EQ(physicalPieces({{"ab", 100, 100}}, &model),
              (std::vector<std::string>{"ab", "\r\n"}));

    LayoutPage page(true);
    GlyphPainter painter(&page);
    // Raw order: a space between words on one line when the gap exceeds 0.15 x size, nothing
    // when it does not, the line end before a word on another line.
    paintRuns(&painter, {{"ab", 100, 100}, {"cd", 114, 100}, {"ef", 127.5, 100.5},
                         {"gh", 100, 130}});
    page.endPage();
    page.buildLayout();
    std::vector<std::string> pieces;
    page.writeText(&pieces, collect, true);
    EXPECT_EQ(pieces, (std::vector<std::string>{"ab", " ", "cd", "ef", c.lineEnd, "gh",
                                                 c.lineEnd}));
  }
}

TEST(LayoutPageWriteText, ReadingOrder) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  GlyphPainter painter(&page);
  // Flow 1: a block of two lines, the first hyphenated, then a block of the same size and
  // one of a smaller size. Flow 2: a block right of them.
  paintRuns(&painter, {{"exam-", 100, 100}, {"ple", 100, 114}, {"next", 100, 150},
                       {"small", 100, 180, 10}, {"side", 400, 100}});
  page.endPage();
  page.buildLayout();
  std::vector<std::string> pieces;
  page.writeText(&pieces, collect, false);
  const std::string crlf = "\r\n";
  EXPECT_EQ(pieces, (std::vector<std::string>{"exam", "ple", " ", "next", crlf, "small", crlf,
                                               crlf, "side", crlf, crlf}));
}

TEST(LayoutPageWriteText, NothingWithoutEncodingMap) {
  ScopedTextEncoding config("NoSuchEncoding");
  KvPdf model;
  testing::internal::CaptureStderr();
  std::vector<std::string> pieces = physicalPieces({{"ab", 100, 100}}, &model);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(pieces.empty());
  ASSERT_EQ(model.pages.size(), 1u);
  EXPECT_TRUE(model.pages[0]->texts.empty());
  EXPECT_EQ(model.pages[0]->width, 0);
  EXPECT_EQ(model.pages[0]->height, 0);
}

//------------------------------------------------------------------------ model texts

class ModelTexts : public testing::Test {
protected:
  // Fonts read glyph names through the configuration.
  ModelTexts()
      : config("UTF-8"), doc({{10, font("ABCDEF+Arial-BoldMT")},
             {11, font("Times-BoldItalic")},
             {12, font("Georgia")},
             {13, font("TimesArial")},
             {14, font("Verdana-Italic")},
             {15, font("Wingdings-Regular")},
             {16, font("Helvetica-Oblique")},
             {17, font("Courier-Oblique")},
             {18, font("ABCDEF+MinionPro-MediItal")},
             {19, font("Digital-Regular")},
             {20, font("Plain", "/Flags 96")},
             {21, font("Slanted", "/Flags 32 /ItalicAngle -12")},
             {22, font("Heavy", "/Flags 262176")},
             {23, font("Weighty", "/Flags 32 /FontWeight 700")},
             {24, font("Typewriter", "/Flags 33")},
             {25, font("ArialMono", "/Flags 33")}}) {
    for (int n = 10; n <= 25; ++n) {
      fonts.push_back(doc.font(n));
    }
  }
  // A TrueType font of equal widths; with a descriptor holding the given entries.
  static std::string font(const char *name, const char *descriptor = nullptr) {
    std::string d = descriptor ? std::string(" /FontDescriptor << /Type /FontDescriptor /FontName /") +
                                     name + " " + descriptor + " >>"
                               : std::string();
    return std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + name +
           " /FirstChar 32 /LastChar 126 /Widths [" + widths() + "]" + d + " >>";
  }
  static std::string widths() {
    std::string w;
    for (int i = 32; i <= 126; ++i) {
      w += "500 ";
    }
    return w;
  }

  ScopedTextEncoding config;
  FontDocument doc;
  std::vector<std::unique_ptr<GfxFont>> fonts;
};

TEST_F(ModelTexts, FontNamesAndStyles) {
  struct Case {
    int font; // index into fonts, -1 for none
    const char *name;
    bool bold, italic;
  };
  const Case cases[] = {
      {0, "Arial", true, false},          {1, "Times New Roman", true, true},
      {2, "Times New Roman", false, false}, {3, "Times New Roman", false, false},
      {4, "Verdana", false, true},        {5, "Wingdings", false, false},
      {-1, "Times New Roman", false, false},
      // Italic from "oblique" and "Ital" in the name, not from the "ital" inside a word.
      {6, "Helvetica", false, true},      {7, "Courier", false, true},
      {8, "Times New Roman", false, true}, {9, "Times New Roman", false, false},
      // From the descriptor: italic flag, italic angle, force-bold flag, weight 700.
      {10, "Times New Roman", false, true}, {11, "Times New Roman", false, true},
      {12, "Times New Roman", true, false}, {13, "Times New Roman", true, false},
      // A fixed-pitch font is Courier unless its name has a row; equal widths alone are not
      // fixed pitch (Georgia above).
      {14, "Courier", false, false},      {15, "Arial", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KvPdf model;
    std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
    LayoutPage &page = *laidOut;
    KvPdfPage *modelPage = page.modelPage;
    GlyphPainter painter(&page);
    painter.setFont(c.font >= 0 ? fonts[static_cast<size_t>(c.font)].get() : nullptr, 10);
    painter.moveTo(100, painter.userY(100));
    painter.show("Hi there");
    page.endPage();
    page.buildLayout();
    std::vector<std::string> pieces;
    page.writeText(&pieces, collect, true);
    ASSERT_EQ(modelPage->texts.size(), 1u);
    const KvPdfText *t = modelPage->texts[0];
    EXPECT_EQ(t->fontName, c.name);
    EXPECT_EQ(t->bold, c.bold);
    EXPECT_EQ(t->italic, c.italic);
    EXPECT_EQ(t->text, "Hi there");
    EXPECT_EQ(t->wideText, L"Hi there");
    ASSERT_EQ(t->words.size(), 2u);
    EXPECT_EQ(t->words[1].fontName, c.name);
    EXPECT_EQ(t->words[1].bold, c.bold);
    EXPECT_EQ(t->words[1].italic, c.italic);
    EXPECT_EQ(model.fontNames, std::set<std::string>{c.name});
  }
}

TEST_F(ModelTexts, SizesColoursBoxesAndWords) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  KvPdfPage *modelPage = page.modelPage;
  GlyphPainter painter(&page);
  GfxGraphicsState &state = painter.state;
  state.replaceFillSpace(new GfxDeviceRGBColorSpace());
  auto setColor = [&state](double r, double g, double b) {
    state.fillColor.c[0] = static_cast<int>(r * 65536);
    state.fillColor.c[1] = static_cast<int>(g * 65536);
    state.fillColor.c[2] = static_cast<int>(b * 65536);
  };
  // One line of three words in three colours at 11.9 points (Arial Bold), the last word in
  // another font (Times).
  painter.setFont(fonts[0].get(), 11.9);
  painter.moveTo(100, painter.userY(100));
  setColor(1.0, 0.5, 0.0);
  painter.show("one ");
  setColor(0, 0, 1);
  painter.show("two ");
  setColor(0, 1, 0);
  painter.setFont(fonts[1].get(), 11.9);
  painter.show("three");
  page.endPage();
  page.buildLayout();
  std::vector<std::string> pieces;
  page.writeText(&pieces, collect, true);

  ASSERT_EQ(modelPage->texts.size(), 1u);
  const KvPdfText *t = modelPage->texts[0];
  EXPECT_EQ(t->text, "one two three");
  EXPECT_EQ(t->fontSize, 12); // the first word's 11.9 points, to the nearest point
  EXPECT_EQ(t->color, 0x7FFF);
  EXPECT_EQ(t->fontName, "Arial");
  EXPECT_EQ(t->column, 0);
  EXPECT_DOUBLE_EQ(t->baseline, 100);
  EXPECT_DOUBLE_EQ(t->xMin, 100);
  // 13 characters of 0.5 x 11.9 points.
  EXPECT_NEAR(t->xMax, 100 + 13 * 5.95, 1e-9);
  ASSERT_EQ(t->words.size(), 3u);
  const int colors[] = {0x7FFF, 0xFF0000, 0x00FF00};
  const wchar_t *texts[] = {L"one", L"two", L"three"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t->words[i].wideText, texts[i]);
    EXPECT_NEAR(t->words[i].fontSize, 11.9, 1e-9);
    EXPECT_EQ(t->words[i].color, colors[i]);
    EXPECT_EQ(t->words[i].linkIndex, -1);
    EXPECT_FALSE(t->words[i].fontBreak);
  }
  EXPECT_EQ(t->words[2].fontName, "Times New Roman");
  EXPECT_TRUE(t->words[2].italic);
  EXPECT_NEAR(t->words[1].xMin, 100 + 4 * 5.95, 1e-9);
  EXPECT_NEAR(t->words[1].xMax, 100 + 7 * 5.95, 1e-9);
  EXPECT_EQ(model.colors, (std::set<int>{0, 0x7FFF, 0xFF0000, 0x00FF00}));
  EXPECT_EQ(model.fontNames, (std::set<std::string>{"Arial", "Times New Roman"}));
  EXPECT_EQ(modelPage->width, 612);
  EXPECT_EQ(modelPage->height, 792);
}

TEST_F(ModelTexts, FontBreakAndRightToLeft) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  KvPdfPage *modelPage = page.modelPage;
  GlyphPainter painter(&page);
  // "ab" in one font touching "cd" in another; then two Hebrew letters after a space.
  painter.setFont(fonts[0].get(), 10);
  painter.moveTo(100, painter.userY(100));
  painter.show("ab");
  painter.setFont(fonts[1].get(), 10);
  painter.show("cd ");
  painter.paint(100 + 25, painter.userY(100), 5, 0, {0x5D0});
  painter.paint(100 + 30, painter.userY(100), 5, 0, {0x5D1});
  page.endPage();
  page.buildLayout();
  ASSERT_TRUE(page.leftToRight);
  std::vector<std::string> pieces;
  page.writeText(&pieces, collect, true);
  ASSERT_EQ(modelPage->texts.size(), 1u);
  const KvPdfText *t = modelPage->texts[0];
  // The line's text carries the embedding marks, the words do not.
  EXPECT_EQ(t->wideText, std::wstring(L"abcd \x202B\x5D1\x5D0\x202C"));
  ASSERT_EQ(t->words.size(), 3u);
  EXPECT_TRUE(t->words[0].fontBreak);
  EXPECT_EQ(t->words[0].text, "ab");
  EXPECT_EQ(t->words[1].text, "cd");
  // The Hebrew word in reading order.
  EXPECT_EQ(t->words[2].wideText, std::wstring(L"\x5D1\x5D0"));
  EXPECT_TRUE(t->words[2].rightToLeft);
  EXPECT_FALSE(t->words[1].rightToLeft);
  EXPECT_FALSE(t->rightToLeft);
  EXPECT_EQ(pieces[0], utf8(U"abcd \x202B\x5D1\x5D0\x202C"));
}

// A font change glues two words only where the line left no space between them; the last
// word of a line is never glued.
TEST_F(ModelTexts, FontBreakOnlyWithoutSpace) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  KvPdfPage *modelPage = page.modelPage;
  GlyphPainter painter(&page);
  painter.setFont(fonts[0].get(), 10);
  painter.moveTo(100, painter.userY(100));
  painter.show("Keywords");
  painter.setFont(fonts[1].get(), 10);
  painter.moveTo(143, painter.userY(100)); // 3 points after "Keywords"
  painter.show("JavaScript");
  painter.setFont(fonts[0].get(), 10);
  painter.moveTo(100, painter.userY(200));
  painter.show("alone");
  painter.setFont(fonts[1].get(), 10);
  painter.moveTo(100, painter.userY(300));
  painter.show("below");
  page.endPage();
  page.buildLayout();
  page.writeText(nullptr, nullptr, true);
  ASSERT_EQ(modelPage->texts.size(), 3u);
  const KvPdfText *t = modelPage->texts[0];
  EXPECT_EQ(t->text, "Keywords JavaScript");
  ASSERT_EQ(t->words.size(), 2u);
  EXPECT_FALSE(t->words[0].fontBreak);
  ASSERT_EQ(modelPage->texts[1]->words.size(), 1u);
  EXPECT_FALSE(modelPage->texts[1]->words[0].fontBreak);
}

// Words begun in render mode 3 are marked invisible; the plain text keeps them.
TEST_F(ModelTexts, InvisibleWords) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  KvPdfPage *modelPage = page.modelPage;
  GlyphPainter painter(&page);
  painter.setFont(fonts[0].get(), 10);
  painter.moveTo(100, painter.userY(100));
  painter.show("shown ");
  painter.state.renderMode = 3;
  painter.show("hidden ");
  painter.state.renderMode = 7; // invisible and clipping
  painter.show("clip ");
  painter.state.renderMode = 1;
  painter.show("stroked");
  page.endPage();
  page.buildLayout();
  std::vector<std::string> pieces;
  page.writeText(&pieces, collect, true);
  ASSERT_EQ(modelPage->texts.size(), 1u);
  const KvPdfText *t = modelPage->texts[0];
  EXPECT_EQ(t->text, "shown hidden clip stroked");
  std::vector<bool> invisible;
  for (const KvPdfSubText &w : t->words) {
    invisible.push_back(w.invisible);
  }
  EXPECT_EQ(invisible, (std::vector<bool>{false, true, true, false}));
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces[0], "shown hidden clip stroked");
}

// A line at an angle other than a quarter turn is laid out in its own frame and stands upright
// about its middle in the model: one text, its words horizontal, with the angle its baseline
// runs at. A line turned a quarter keeps the box it covers, its words not horizontal.
TEST_F(ModelTexts, HorizontalWordsAndAngles) {
  struct Case {
    const char *what;
    double a, b, c, d; // text matrix
    bool horizontal;
    double angle; // degrees, counter-clockwise
  } cases[] = {
      {"upright", 1, 0, 0, 1, true, 0},
      {"upside down", -1, 0, 0, -1, true, 180},
      {"tilted by 5 degrees", 0.9962, 0.0872, -0.0872, 0.9962, true, 5},
      {"tilted by 7 degrees", 0.9925, 0.1219, -0.1219, 0.9925, true, 7},
      {"set at 45 degrees", 0.7071, 0.7071, -0.7071, 0.7071, true, 45},
      {"set at -45 degrees", 0.7071, -0.7071, 0.7071, 0.7071, true, -45},
      {"turned a quarter", 0, 1, -1, 0, false, 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvPdf model;
    std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
    LayoutPage &page = *laidOut;
    GlyphPainter painter(&page);
    painter.setFont(fonts[0].get(), 10);
    painter.setTextMatrix(c.a, c.b, c.c, c.d, 300, painter.userY(400));
    painter.show("Category 12");
    page.endPage();
    page.buildLayout();
    page.writeText(nullptr, nullptr, true);
    ASSERT_EQ(page.modelPage->texts.size(), 1u);
    const KvPdfText *t = page.modelPage->texts[0];
    EXPECT_EQ(t->text, "Category 12");
    EXPECT_NEAR(t->angle, c.angle, 0.01);
    ASSERT_FALSE(t->words.empty());
    for (const KvPdfSubText &w : t->words) {
      EXPECT_EQ(w.horizontal, c.horizontal) << w.text;
    }
  }
}

// Each character of a horizontal word of several has its glyph's left and right x, in the
// order of the word's text; a word turned a quarter has none, nor any word of a page whose
// bounds are not kept.
TEST_F(ModelTexts, GlyphBoundsOfWords) {
  struct Case {
    const char *what;
    double a, b, c, d; // text matrix
    bool kept;
    std::vector<std::vector<float>> bounds; // of each word
  } cases[] = {
      {"upright", 1, 0, 0, 1, true, {{300, 305, 305, 310}, {315, 320, 320, 325, 325, 330}}},
      // Drawn leftward from x = 300: "ab" covers 290 to 300, "cde" 270 to 285.
      {"upside down", -1, 0, 0, -1, true,
       {{295, 300, 290, 295}, {280, 285, 275, 280, 270, 275}}},
      {"turned a quarter", 0, 1, -1, 0, true, {{}, {}}},
      {"not kept", 1, 0, 0, 1, false, {{}, {}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvPdf model;
    std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
    LayoutPage &page = *laidOut;
    page.glyphBoundsKept = c.kept;
    GlyphPainter painter(&page);
    painter.setFont(fonts[0].get(), 10);
    painter.setTextMatrix(c.a, c.b, c.c, c.d, 300, painter.userY(400));
    painter.show("ab cde");
    page.endPage();
    page.buildLayout();
    page.writeText(nullptr, nullptr, true);
    ASSERT_EQ(page.modelPage->texts.size(), 1u);
    const KvPdfText *t = page.modelPage->texts[0];
    ASSERT_EQ(t->words.size(), c.bounds.size());
    for (size_t i = 0; i < c.bounds.size(); ++i) {
      const std::vector<float> &got = t->words[i].charBounds;
      ASSERT_EQ(got.size(), c.bounds[i].size()) << i;
      for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k], c.bounds[i][k], 0.01) << i << " " << k;
      }
    }
  }
}

TEST_F(ModelTexts, TextsInTopLeftOrder) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  KvPdfPage *modelPage = page.modelPage;
  GlyphPainter painter(&page);
  paintRuns(&painter, {{"lower", 100, 300}, {"right", 300, 100}, {"left", 100, 100}});
  page.endPage();
  page.buildLayout();
  page.writeText(nullptr, nullptr, true);
  std::vector<std::string> texts;
  std::vector<int> columns;
  for (const KvPdfText *t : modelPage->texts) {
    texts.push_back(t->text);
    columns.push_back(t->column);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"left", "right", "lower"}));
  // "right" lies past both others: 5 cells of "lower" + 3.
  EXPECT_EQ(columns, (std::vector<int>{0, 8, 0}));
}

} // namespace

// A right-to-left line: its words follow in reading order, each in reading order, and a word
// that the reading order splits (".Ab", the full stop reading after the Latin word) gives a
// word per part; a part that no space follows in reading order is glued to the next one.
TEST_F(ModelTexts, WordsInReadingOrder) {
  KvPdf model;
  std::unique_ptr<LayoutPage> laidOut = pageOfModel(&model);
  LayoutPage &page = *laidOut;
  GlyphPainter painter(&page);
  painter.setFont(fonts[0].get(), 10);
  const double y = painter.userY(100);
  // Page order ".Ab" then, after a space, the letters alef to dalet from left to right.
  const std::vector<unsigned int> glyphs = {'.', 'A', 'b', 0x5D0, 0x5D1, 0x5D2, 0x5D3};
  const double xs[] = {100, 105, 110, 120, 125, 130, 135};
  for (size_t i = 0; i < glyphs.size(); ++i) {
    painter.paint(xs[i], y, 5, 0, {glyphs[i]});
  }
  page.endPage();
  page.buildLayout();
  ASSERT_FALSE(page.leftToRight);
  page.writeText(nullptr, nullptr, true);
  ASSERT_EQ(page.modelPage->texts.size(), 1u);
  const KvPdfText *t = page.modelPage->texts[0];
  EXPECT_TRUE(t->rightToLeft);
  EXPECT_EQ(t->wideText, std::wstring(L"\x202B\x5D3\x5D2\x5D1\x5D0 \x202A" L"Ab\x202C.\x202C"));
  struct Expected {
    std::wstring text;
    bool rightToLeft, glued;
    double xMin, xMax;
  };
  const Expected expected[] = {{L"\x5D3\x5D2\x5D1\x5D0", true, false, 120, 140},
                               {L"Ab", false, true, 105, 115},
                               {L".", true, false, 100, 105}};
  ASSERT_EQ(t->words.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const KvPdfSubText &w = t->words[i];
    EXPECT_EQ(w.wideText, expected[i].text);
    EXPECT_EQ(w.rightToLeft, expected[i].rightToLeft);
    EXPECT_EQ(w.fontBreak, expected[i].glued);
    EXPECT_NEAR(w.xMin, expected[i].xMin, 0.01);
    EXPECT_NEAR(w.xMax, expected[i].xMax, 0.01);
  }
  // The glyph bounds of each word's characters, in reading order; a word of one glyph has its
  // box.
  const std::vector<float> bounds[] = {
      {135, 140, 130, 135, 125, 130, 120, 125}, {105, 110, 110, 115}, {}};
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<float> &got = t->words[i].charBounds;
    ASSERT_EQ(got.size(), bounds[i].size()) << i;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k], bounds[i][k], 0.01) << i << " " << k;
    }
  }
}

namespace {

// The lines of each fixture of a listing of tests/data/scripts (words.txt unless named), as
// written; lines "= ..." tell something else.
std::map<std::string, std::vector<std::wstring>> writtenLines(
    const std::string &listing = "words.txt") {
  std::map<std::string, std::vector<std::wstring>> lines;
  std::ifstream in(QUENDRA_TEST_DATA "/scripts/" + listing);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      name = line.substr(2);
    } else if (!line.empty() && !name.empty() && line.rfind("= ", 0) != 0) {
      lines[name].push_back(utf8ToWide(line));
    }
  }
  return lines;
}

// The plain text of page 1 of a fixture as the text target writes it, line by line, without
// its directional marks and alignment spaces; with `glyphBoxes`, the device reads the outline
// boxes of the document's glyphs.
std::vector<std::wstring> fixtureText(const std::string &name, bool glyphBoxes = false) {
  ScopedTextEncoding config("UTF-8");
  PdfDocument doc(new ByteString((QUENDRA_TEST_DATA "/scripts/" + name + ".pdf").c_str()), nullptr,
                  nullptr);
  EXPECT_TRUE(doc.ok()) << name;
  std::string bytes;
  TextOutputDev dev(
      [](void *stream, const char *text, int length) {
        static_cast<std::string *>(stream)->append(text, static_cast<size_t>(length));
      },
      &bytes, true, false);
  if (doc.ok()) {
    if (glyphBoxes) {
      dev.beginDocument(doc.xref());
    }
    doc.renderPage(&dev, 1, 72, 72, 0, false, true, true);
  }
  std::wstring text;
  for (wchar_t c : utf8ToWide(bytes)) {
    if (c < 0x202A || c > 0x202E) {
      text.push_back(c);
    }
  }
  std::vector<std::wstring> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(L"\r\n", start);
    end = end == std::wstring::npos ? text.size() : end;
    std::wstring line = text.substr(start, end - start);
    line.erase(0, line.find_first_not_of(L' '));
    if (!line.empty()) {
      lines.push_back(line);
    }
    start = end + 2;
  }
  return lines;
}

// A line without its combining marks, and its words each with its characters sorted: the
// marks' places are their own tests' business.
std::wstring withoutMarks(const std::wstring &line) {
  std::wstring out;
  for (wchar_t c : line) {
    if (!isCombiningMark(static_cast<Unicode>(c))) {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::wstring> sortedWords(const std::wstring &line) {
  std::vector<std::wstring> words;
  size_t start = 0;
  while ((start = line.find_first_not_of(L' ', start)) != std::wstring::npos) {
    size_t end = std::min(line.find(L' ', start), line.size());
    std::wstring word = line.substr(start, end - start);
    std::sort(word.begin(), word.end());
    words.push_back(word);
    start = end;
  }
  return words;
}

} // namespace

// Sentences of Arabic, Hebrew, Persian and Urdu and the Arabic words drawn with lam-alef, as
// cairo through pango, pango-view and XeTeX write them (tools/make_script_fixtures_words.py):
// each reads whole on its line, no word split by the gaps of shaping and no letter of a
// ligature cut off onto a line of its own.
TEST(ScriptFixtures, RightToLeftAndCursiveWordsWhole) {
  const std::map<std::string, std::vector<std::wstring>> written = writtenLines();
  for (const char *name : {"words_cairo", "words_pango_view", "words_xetex"}) {
    SCOPED_TRACE(name);
    const auto expected = written.find(name);
    ASSERT_NE(expected, written.end());
    const std::vector<std::wstring> lines = fixtureText(name);
    EXPECT_EQ(lines.size(), expected->second.size());
    for (size_t i = 0; i < std::min(lines.size(), expected->second.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(withoutMarks(lines[i]), withoutMarks(expected->second[i]));
      EXPECT_EQ(sortedWords(lines[i]), sortedWords(expected->second[i]));
    }
  }
}

namespace {

// A line in Unicode's compatibility form (presentation forms as their letters), its runs of
// spaces as one.
std::wstring compatible(const std::wstring &line) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::UnicodeString folded = nfkc->normalize(
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32 *>(line.data()),
                                    static_cast<int32_t>(line.size())),
      status);
  std::wstring out;
  for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
    const wchar_t c = static_cast<wchar_t>(folded.char32At(i));
    if (c != L' ' || out.empty() || out.back() != L' ') {
      out.push_back(c);
    }
  }
  return out;
}

} // namespace

// Lines whose glyphs their files leave without a Unicode value (AbiWord's and Inkscape's lam-alef
// and Tamil conjuncts), and right-to-left lines whose word spaces a font's kerning narrows
// (Amiri through LuaLaTeX's two renderers, Scribus and jsPDF), with the document's glyph boxes
// read (tools/make_script_fixtures_gaps.py): each reads as its file holds it, no word parted
// where a glyph was left out, none joined across a word space.
TEST(ScriptFixtures, WordsAroundGlyphsLeftOutAndNarrowSpaces) {
  const std::map<std::string, std::vector<std::wstring>> held = writtenLines("gaps/gaps.txt");
  ASSERT_EQ(held.size(), 6u);
  for (const auto &fixture : held) {
    SCOPED_TRACE(fixture.first);
    std::vector<std::wstring> lines;
    for (const std::wstring &line : fixtureText("gaps/" + fixture.first, true)) {
      lines.push_back(compatible(line));
    }
    std::vector<std::wstring> expected;
    for (const std::wstring &line : fixture.second) {
      expected.push_back(compatible(line));
    }
    EXPECT_EQ(lines, expected);
  }
}
