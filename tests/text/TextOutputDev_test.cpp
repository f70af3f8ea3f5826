// The text-extraction device: pages into the model, the plain-text file byte for byte, file
// errors, and the forwarded queries.
#include "text/TextOutputDev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/Utf8Codec.h"
#include "fonts/support/MapTestSupport.h"
#include "fonts/support/UnicodeCodedArial.h"
#include "gfx/GfxGraphicsState.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "text/support/LayoutFixtures.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) {
    s.push_back(static_cast<char>(v));
  }
  return s;
}

// Characters given as UTF-32 text painted upright on a 612 x 792 page at 72 dpi.
struct Line {
  std::u32string text;
  double x, y; // device point of the first character
  double size = 12;
};

// One page through the device's interface: openPage, the font change, one paintGlyph per
// character (advance 0.5 x size, a space ends a word), closePage.
void runPage(TextOutputDev *dev, const std::vector<Line> &lines) {
  PageRect box{0, 0, 612, 792};
  GfxGraphicsState state(72, 72, &box, 0, true);
  dev->openPage(1, &state);
  for (const Line &l : lines) {
    state.fontSize = l.size;
    dev->onFontChanged(&state);
    double x = l.x;
    for (char32_t c : l.text) {
      const unsigned int u = c;
      dev->beginTextRun(&state, nullptr);
      dev->paintGlyph(&state, x, 792 - l.y, 0.5 * l.size, 0, 0, 0, u, 1, &u, 1);
      dev->endTextRun(&state);
      x += 0.5 * l.size;
    }
  }
  dev->closePage();
}

class TextOutputDevTest : public testing::Test {
protected:
  TextOutputDevTest() : config("UTF-8") { globalConfig->targetFormat = kTargetText; }

  ScopedTextEncoding config;
  void fontAfterForm(const std::string &page, const std::vector<std::string> &expectedTexts,
                     const std::vector<std::string> &expectedFonts,
                     const std::vector<double> &expectedSizes);
  void spanPageWords(const std::string &content, const std::string &name,
                     std::vector<KvPdfSubText> *words);
  std::vector<std::string> spanPageTexts(const std::string &content, const std::string &name);

  TempDir dir;
  // A path in the folder.
  std::string file(const std::string &name) const { return dir.path + "/" + name; }
};

// A piece of text as big-endian UTF-16, with no byte-order mark of its own.
TEST(Utf16Chunk, Bytes) {
  struct Case {
    const char *what;
    std::string utf8;
    std::string chunk;
    int result;
  };
  const Case cases[] = {
      {"two letters", "ab", bytes({0, 'a', 0, 'b'}), 0},
      {"one two-byte character", "\xC3\xA9", bytes({0, 0xE9}), 0},
      {"a line end", "\r\n", bytes({0, 0x0D, 0, 0x0A}), 0},
      {"a three-byte character", "\xE2\x82\xAC", bytes({0x20, 0xAC}), 0},
      {"beyond U+FFFF: a surrogate pair", "\xF0\x9F\x98\x80",
       bytes({0xD8, 0x3D, 0xDE, 0x00}), 0},
      {"a NUL character", std::string("a\0b", 3), bytes({0, 'a', 0, 0, 0, 'b'}), 0},
      {"nothing", "", "", 0},
      {"stops at an invalid byte", "a\xFF" "b", bytes({0, 'a'}), -1},
      {"an incomplete sequence alone", "\xC3", "", -1},
      {"an encoded surrogate", "\xED\xA0\x80", "", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(utf8ToUtf16Chunk(c.utf8.data(), static_cast<int>(c.utf8.size()), &out), c.result);
    EXPECT_EQ(out, c.chunk);
  }
}

// The file is one UTF-16 text: a single byte-order mark at its start, then every piece of every
// page as big-endian units, lines ending in CR LF.
TEST_F(TextOutputDevTest, FileBytes) {
  const std::string bom = bytes({0xFE, 0xFF});
  const std::string crlf = bytes({0, 0x0D, 0, 0x0A});
  const std::string space = bytes({0, 0x20});
  struct Case {
    const char *what;
    std::vector<std::vector<Line>> pages;
    std::string file;
  };
  const Case cases[] = {
      {"a line ab", {{{U"ab", 100, 100}}}, bom + bytes({0, 'a', 0, 'b'}) + crlf},
      {"a line of one accented letter", {{{U"\u00e9", 100, 100}}}, bom + bytes({0, 0xE9}) + crlf},
      {"alignment spaces before a block to the right",
       {{{U"ab", 100, 100}, {U"cd", 300, 100}}},
       bom + bytes({0, 'a', 0, 'b'}) + space + space + space + bytes({0, 'c', 0, 'd'}) + crlf},
      {"adjacent baselines", {{{U"ab", 100, 100}, {U"cd", 100, 113}}},
       bom + bytes({0, 'a', 0, 'b'}) + crlf + bytes({0, 'c', 0, 'd'}) + crlf},
      {"baselines three sizes apart", {{{U"ab", 100, 100}, {U"cd", 100, 136}}},
       bom + bytes({0, 'a', 0, 'b'}) + crlf + crlf + crlf + bytes({0, 'c', 0, 'd'}) + crlf},
      {"two words", {{{U"ab cd", 100, 100}}},
       bom + bytes({0, 'a', 0, 'b', 0, ' ', 0, 'c', 0, 'd'}) + crlf},
      {"two pages follow each other", {{{U"ab", 100, 100}}, {{U"cd", 100, 100}}},
       bom + bytes({0, 'a', 0, 'b'}) + crlf + bytes({0, 'c', 0, 'd'}) + crlf},
      {"a page without text before one with text", {{}, {{U"ab", 100, 100}}},
       bom + bytes({0, 'a', 0, 'b'}) + crlf},
      {"a page without text: the mark alone", {{}}, bom},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = file("out" + std::to_string(n++) + ".txt");
    {
      TextOutputDev dev(path.c_str(), true, false, false);
      ASSERT_TRUE(dev.isReady());
      for (const std::vector<Line> &page : c.pages) {
        runPage(&dev, page);
      }
      EXPECT_TRUE(dev.closeOutput());
    }
    EXPECT_EQ(readFile(path), c.file);
  }
}

// Big-endian UTF-16 of characters of the basic plane.
std::string utf16(const std::u32string &text) {
  std::string s;
  for (char32_t c : text) {
    s.push_back(static_cast<char>(c >> 8));
    s.push_back(static_cast<char>(c & 0xFF));
  }
  return s;
}

// Control characters that a font maps its codes to (C0, DEL and C1: glyphs without a real
// character) are no Unicode values: the glyphs are left out of the file and of the model's texts
// and words, with no U+FFFD in their place; a tab stays, and the only CR and LF of the file are
// its own line ends. (Whether the place of a glyph left out parts its word is the business of
// the glyphs' ink, which a page without a font does not tell.)
TEST_F(TextOutputDevTest, ControlCharactersAreLeftOut) {
  const std::string bom = bytes({0xFE, 0xFF});
  const std::string crlf = bytes({0, 0x0D, 0, 0x0A});
  struct Case {
    const char *what;
    char32_t first, last; // the range painted between "Ab" and "yZ"
    bool kept;
  };
  const Case cases[] = {
      {"NUL", 0x00, 0x00, false},
      {"C0 before the tab", 0x01, 0x08, false},
      {"tab", 0x09, 0x09, true},
      {"line feed", 0x0A, 0x0A, false},
      {"vertical tab and form feed", 0x0B, 0x0C, false},
      {"carriage return", 0x0D, 0x0D, false},
      {"the rest of C0", 0x0E, 0x1F, false},
      {"DEL", 0x7F, 0x7F, false},
      {"C1", 0x80, 0x9F, false},
      {"after the space", 0x21, 0x21, true},
      {"before DEL", 0x7E, 0x7E, true},
      {"after C1", 0xA0, 0xA1, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::u32string painted = U"Ab", expected = U"Ab";
    for (char32_t u = c.first; u <= c.last; ++u) {
      painted += u;
      if (c.kept) {
        expected += u;
      }
    }
    painted += U"yZ";
    expected += U"yZ";
    const std::string path = file("control" + std::to_string(n++) + ".txt");
    {
      TextOutputDev dev(path.c_str(), true, false, false);
      ASSERT_TRUE(dev.isReady());
      runPage(&dev, {{painted, 100, 100}});
      EXPECT_TRUE(dev.closeOutput());
      ASSERT_EQ(dev.contentModel.pages.size(), 1u);
      const KvPdfPage *page = dev.contentModel.pages[0];
      const std::wstring wide(expected.begin(), expected.end());
      std::wstring text, words;
      for (const KvPdfText *t : page->texts) {
        text += t->wideText;
        for (const KvPdfSubText &w : t->words) {
          words += w.wideText;
        }
      }
      text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
      EXPECT_EQ(text, wide);
      EXPECT_EQ(words, wide);
    }
    // The file without its spaces and line ends.
    std::string file = readFile(path);
    for (const std::string &blank : {std::string("\0 ", 2), crlf}) {
      for (size_t at; (at = file.find(blank, 2)) != std::string::npos;) {
        file.erase(at, blank.size());
      }
    }
    EXPECT_EQ(file, bom + utf16(expected));
  }

  // A glyph of several values: the controls among them are left out.
  const std::string path = file("control-glyph.txt");
  {
    TextOutputDev dev(path.c_str(), true, false, false);
    PageRect box{0, 0, 612, 792};
    GfxGraphicsState state(72, 72, &box, 0, true);
    state.fontSize = 12;
    dev.openPage(1, &state);
    dev.onFontChanged(&state);
    const unsigned int values[] = {'A', 0x0D, 0x0A, 0x85, 'B'};
    dev.paintGlyph(&state, 100, 692, 12, 0, 0, 0, 7, 1, values, 5);
    dev.closePage();
    EXPECT_TRUE(dev.closeOutput());
  }
  EXPECT_EQ(readFile(path), bom + utf16(U"AB") + crlf);
}

// Each word of the model keeps its own baseline: a raised word's lies above its line's.
TEST_F(TextOutputDevTest, WordBaselines) {
  TextOutputDev dev(file("baselines.txt").c_str(), true, false, false);
  runPage(&dev, {{U"r", 100, 100}, {U"2", 106, 96, 8}, {U"next", 100, 140}});
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  std::vector<std::pair<std::wstring, double>> words;
  for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
    for (const KvPdfSubText &w : t->words) {
      words.emplace_back(w.wideText, w.baseline);
    }
  }
  const std::vector<std::pair<std::wstring, double>> expected = {
      {L"r", 100}, {L"2", 96}, {L"next", 140}};
  EXPECT_EQ(words, expected);
}

TEST_F(TextOutputDevTest, ModelPagesAndSize) {
  const std::string path = file("model.txt");
  TextOutputDev dev(path.c_str(), true, false, false);
  dev.setOutputPath("/somewhere/out.doc");
  dev.setReservedValue(0);
  runPage(&dev, {{U"ab", 100, 100}, {U"cd", 100, 136}});
  runPage(&dev, {});
  EXPECT_EQ(dev.contentModel.textFilePath, path);
  EXPECT_EQ(dev.contentModel.outputPath, "/somewhere/out.doc");
  ASSERT_EQ(dev.contentModel.pages.size(), 2u);
  const KvPdfPage *page = dev.contentModel.pages[0];
  EXPECT_EQ(page->owner, &dev.contentModel);
  ASSERT_EQ(page->texts.size(), 2u);
  EXPECT_EQ(page->texts[0]->text, "ab");
  EXPECT_EQ(page->texts[1]->text, "cd");
  EXPECT_EQ(page->width, 612);
  EXPECT_EQ(page->height, 792);
  EXPECT_TRUE(dev.contentModel.pages[1]->texts.empty());
  EXPECT_EQ(dev.contentModel.pages[1]->width, 612);
  EXPECT_EQ(dev.pageWidth, 612);
  EXPECT_EQ(dev.pageHeight, 792);
  EXPECT_TRUE(dev.isTopDown());
  EXPECT_TRUE(dev.wantsCharCalls());
  EXPECT_FALSE(dev.wantsType3Procs());
  EXPECT_TRUE(dev.wantsNonText());
  EXPECT_EQ(dev.captureGraphics, 0);
}

TEST_F(TextOutputDevTest, OtherTargetsLeaveTheFileEmpty) {
  const int targets[] = {kTargetWord, kTargetExcel, kTargetPowerPoint, kTargetHtml, kTargetImage};
  for (int target : targets) {
    SCOPED_TRACE(target);
    globalConfig->targetFormat = target;
    const std::string path = file("target" + std::to_string(target) + ".txt");
    {
      std::ofstream(path) << "old contents";
      TextOutputDev dev(path.c_str(), true, false, false);
      ASSERT_TRUE(dev.isReady());
      runPage(&dev, {{U"ab", 100, 100}});
      // The model is filled whatever the target.
      ASSERT_EQ(dev.contentModel.pages.size(), 1u);
      EXPECT_EQ(dev.contentModel.pages[0]->texts.size(), 1u);
    }
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(path), "");
  }
}

// Text added to a file that holds something already takes no byte-order mark; added to an
// empty file it starts with one.
TEST_F(TextOutputDevTest, AppendKeepsTheFile) {
  const std::string path = file("append.txt");
  std::ofstream(path) << "x";
  {
    TextOutputDev dev(path.c_str(), true, false, true);
    runPage(&dev, {{U"a", 100, 100}});
  }
  EXPECT_EQ(readFile(path), "x" + bytes({0, 'a', 0, 0x0D, 0, 0x0A}));
  const std::string empty = file("empty.txt");
  std::ofstream(empty).close();
  {
    TextOutputDev dev(empty.c_str(), true, false, true);
    runPage(&dev, {{U"a", 100, 100}});
  }
  EXPECT_EQ(readFile(empty), bytes({0xFE, 0xFF, 0, 'a', 0, 0x0D, 0, 0x0A}));
}

TEST_F(TextOutputDevTest, FileThatCannotBeOpened) {
  const std::string path = dir.path + "/missing/out.txt";
  testing::internal::CaptureStderr();
  TextOutputDev dev(path.c_str(), true, false, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(dev.isReady());
  EXPECT_EQ(err, "Error: Couldn't open text file '" + path + "'\n");
  EXPECT_EQ(dev.layoutPage, nullptr);
  EXPECT_TRUE(dev.closeOutput());
}

TEST_F(TextOutputDevTest, WriteErrorsAreReported) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  TextOutputDev dev("/dev/full", true, false, false);
  ASSERT_TRUE(dev.isReady());
  runPage(&dev, {{U"ab", 100, 100}});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dev.closeOutput());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Couldn't write text file '/dev/full'\n");
  EXPECT_TRUE(dev.outputFailed());
  // Reported once; nothing is written after closing.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dev.closeOutput());
  runPage(&dev, {{U"cd", 100, 100}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TextOutputDevTest, StandardOutput) {
  testing::internal::CaptureStdout();
  {
    TextOutputDev dev("-", true, false, false);
    ASSERT_TRUE(dev.isReady());
    runPage(&dev, {{U"a", 100, 100}});
    EXPECT_TRUE(dev.closeOutput());
  }
  // Standard output stays open.
  std::fputs("after", stdout);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            bytes({0xFE, 0xFF, 0, 'a', 0, 0x0D, 0, 0x0A}) + "after");
}

TEST_F(TextOutputDevTest, WithoutAFile) {
  TextOutputDev dev(static_cast<const char *>(nullptr), true, false, false);
  ASSERT_TRUE(dev.isReady());
  runPage(&dev, {{U"ab", 100, 100}});
  EXPECT_EQ(dev.contentModel.textFilePath, "");
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  EXPECT_TRUE(dev.contentModel.pages[0]->texts.empty());
  EXPECT_EQ(dev.contentModel.pages[0]->width, 0);
  EXPECT_EQ(dev.contentModel.pages[0]->height, 0);
  EXPECT_TRUE(dev.closeOutput());
}

void collect(void *stream, const char *text, int length) {
  static_cast<std::vector<std::string> *>(stream)->push_back(
      std::string(text, static_cast<size_t>(length)));
}

TEST_F(TextOutputDevTest, OutputFunctionAndQueries) {
  std::vector<std::string> pieces;
  TextOutputDev dev(collect, &pieces, true, false);
  ASSERT_TRUE(dev.isReady());
  runPage(&dev, {{U"find me", 100, 100}});
  EXPECT_EQ(pieces, (std::vector<std::string>{"find me", "\r\n"}));

  const Unicode me[] = {'m', 'e'};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(dev.searchText(me, 2, true, true, false, false, true, false, &x0, &y0, &x1, &y1));
  EXPECT_DOUBLE_EQ(x0, 100 + 5 * 6);
  EXPECT_DOUBLE_EQ(x1, 100 + 7 * 6);
  std::unique_ptr<ByteString> text(dev.textInRect(90, 90, 200, 110));
  EXPECT_STREQ(text->chars(), "find me");
  ASSERT_TRUE(dev.charRangeBox(0, 1, &x0, &y0, &x1, &y1));
  EXPECT_DOUBLE_EQ(x0, 100);
  EXPECT_DOUBLE_EQ(x1, 106);
  std::unique_ptr<LayoutWordList> words(dev.collectWords());
  ASSERT_EQ(words->count(), 2);
  EXPECT_EQ(words->at(1)->charCount, 2);

  std::unique_ptr<LayoutPage> detached(dev.detachLayoutPage());
  ASSERT_NE(dev.layoutPage, nullptr);
  EXPECT_NE(dev.layoutPage, detached.get());
  EXPECT_EQ(dev.layoutPage->rawOrder, false);
  EXPECT_EQ(detached->blocks.size(), 1u);
  EXPECT_FALSE(dev.charRangeBox(0, 1, &x0, &y0, &x1, &y1));
  std::unique_ptr<ByteString> none(dev.textInRect(90, 90, 200, 110));
  EXPECT_EQ(none->length(), 0);
}

// Text after a form with fonts of its own uses the page's font again (the form's font objects
// are gone once the form has run), also when the form is drawn inside a text object.
TEST_F(TextOutputDevTest, FontAfterAFormWithItsOwnFonts) {
  // Text lines top to bottom: "before" (700), "after" (650), "form" (500).
  fontAfterForm("BT /F1 12 Tf 72 700 Td (before) Tj ET q /Fm1 Do Q BT 72 650 Td (after) Tj ET",
                {"before", "after", "form"}, {"Helvetica", "Helvetica", "Courier"}, {12, 12, 10});
  // The text matrix stays the form's: "after" comes 50 points below "form" (450).
  fontAfterForm("BT /F1 12 Tf 72 700 Td (before) Tj q /Fm1 Do Q 0 -50 Td (after) Tj ET",
                {"before", "form", "after"}, {"Helvetica", "Courier", "Helvetica"}, {12, 10, 12});
}

void TextOutputDevTest::fontAfterForm(const std::string &page,
                                      const std::vector<std::string> &expectedTexts,
                                      const std::vector<std::string> &expectedFonts,
                                      const std::vector<double> &expectedSizes) {
  SCOPED_TRACE(page);
  const std::string form = "BT /F2 10 Tf 100 500 Td (form) Tj ET";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
          ">> /XObject << /Fm1 5 0 R >> >> /Contents 6 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F2 7 0 R "
          ">> >> /Length " + std::to_string(form.size()) + " >>\nstream\n" + form +
              "\nendstream"},
      {6, "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream"},
      {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}};
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened->doc->ok());
  TextOutputDev dev(file("form.txt").c_str(), true, false, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  std::vector<std::string> texts, fonts;
  std::vector<double> sizes;
  for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
    texts.push_back(t->text);
    fonts.push_back(t->fontName);
    sizes.push_back(t->words[0].fontSize);
  }
  EXPECT_EQ(texts, expectedTexts);
  EXPECT_EQ(fonts, expectedFonts);
  EXPECT_EQ(sizes, expectedSizes);
}

// Text painted with a pattern takes a colour of it: a shading pattern's at the middle of each
// word (on the page, and in a moved form whose own pattern lies on the form's space), the
// stroke's pattern in render mode 1, an uncoloured tiling pattern the colour given with it. A
// coloured tiling pattern's colours are its cells' drawing: its text stays black.
TEST_F(TextOutputDevTest, TextPaintedWithAPatternTakesItsColour) {
  // Red at x 0 to blue at x 600, in the space of the stream that paints with it.
  const std::string axial = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
                            "/DeviceRGB /Coords [0 0 600 0] /Function << /FunctionType 2 "
                            "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
  const std::string tiling = "/PatternType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                             "/YStep 10 /Resources << >>";
  const std::string cells = "0 0 5 5 re f";
  const std::string form = "BT /F1 12 Tf 72 500 Td /Pattern cs /Q scn (formed) Tj ET";
  const std::string page =
      "BT /F1 12 Tf /Pattern cs /P scn 72 700 Td (leftmost) Tj 380 0 Td (rightmost) Tj ET "
      "BT /F1 12 Tf 1 Tr /Pattern CS /P SCN 72 650 Td (stroked) Tj ET "
      "BT /F1 12 Tf 0 Tr /Cs cs 0 0.5 0 /U scn 72 600 Td (uncoloured) Tj ET "
      "BT /F1 12 Tf /Pattern cs /C scn 72 550 Td (coloured) Tj ET q /Fm1 Do Q";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
          ">> /XObject << /Fm1 5 0 R >> /Pattern << /P " + axial + " /U 7 0 R /C 8 0 R >> "
          "/ColorSpace << /Cs [/Pattern /DeviceRGB] >> >> /Contents 6 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0] "
          "/Resources << /Font << /F1 4 0 R >> /Pattern << /Q " + axial + " >> >> /Length " +
              std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"},
      {6, "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream"},
      {7, "<< /PaintType 2 " + tiling + " /Length " + std::to_string(cells.size()) +
              " >>\nstream\n" + cells + "\nendstream"},
      {8, "<< /PaintType 1 " + tiling + " /Length " + std::to_string(cells.size()) +
              " >>\nstream\n" + cells + "\nendstream"}};
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened->doc->ok());
  TextOutputDev dev(file("patterns.txt").c_str(), true, false, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  // The axial pattern's colour (0x00BBGGRR) at a page x, its space moved by `shift`.
  auto ramp = [](double x, double shift) {
    const double t = std::min(1.0, std::max(0.0, (x - shift) / 600));
    return static_cast<int>(std::lround(255 * (1 - t))) |
           (static_cast<int>(std::lround(255 * t)) << 16);
  };
  int found = 0;
  for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
    for (const KvPdfSubText &w : t->words) {
      SCOPED_TRACE(w.text);
      const double middle = (w.xMin + w.xMax) / 2;
      int want = -1;
      if (w.text == "leftmost" || w.text == "rightmost" || w.text == "stroked") {
        want = ramp(middle, 0);
      } else if (w.text == "formed") {
        want = ramp(middle, 100);
      } else if (w.text == "uncoloured") {
        want = 128 << 8;
      } else if (w.text == "coloured") {
        want = 0;
      }
      ASSERT_NE(want, -1);
      ++found;
      for (int shift : {0, 8, 16}) {
        EXPECT_NEAR((w.color >> shift) & 0xFF, (want >> shift) & 0xFF, 2) << std::hex << w.color;
      }
    }
  }
  EXPECT_EQ(found, 6);
}

// Text in a font whose encoding CMap gives the CIDs of Unicode codes with bfchar or bfrange
// entries: each word's box spans the advances "/W" gives the CIDs of its characters, so the
// line stays on the page, whole.
TEST_F(TextOutputDevTest, WordBoxesFollowTheWidthsOfTheMappedCids) {
  using namespace unicodecoded;
  // The words of the line and where each starts, from the widths of the fixture's "/W".
  std::vector<std::string> words;
  std::vector<double> starts, ends;
  double x = kLineX;
  for (const char *p = kText;; ++p) {
    if (*p == ' ' || *p == '\0') {
      ends.push_back(x);
      if (*p == '\0') {
        break;
      }
    } else if (p == kText || p[-1] == ' ') {
      words.emplace_back();
      starts.push_back(x);
    }
    if (*p != ' ') {
      words.back() += *p;
    }
    x += arialGlyph(*p).width * 0.001 * kFontSize;
  }
  ASSERT_LT(x, kPageWidth);
  ASSERT_GT(std::string(kText).size() * kNotdefWidth * 0.001 * kFontSize + kLineX, kPageWidth);

  for (CMapForm form : {CMapForm::kBfChar, CMapForm::kBfRange}) {
    SCOPED_TRACE(form == CMapForm::kBfChar ? "bfchar" : "bfrange");
    std::unique_ptr<OpenedDocument> opened = openFromBytes(pagePdf(form));
    ASSERT_TRUE(opened->doc->ok());
    TextOutputDev dev(file("coded.txt").c_str(), true, false, false);
    testing::internal::CaptureStderr();
    opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(dev.contentModel.pages.size(), 1u);
    const KvPdfPage *page = dev.contentModel.pages[0];
    ASSERT_EQ(page->texts.size(), 1u);
    EXPECT_EQ(page->texts[0]->text, kText);
    const std::vector<KvPdfSubText> &got = page->texts[0]->words;
    ASSERT_EQ(got.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      SCOPED_TRACE(words[i]);
      EXPECT_EQ(got[i].text, words[i]);
      EXPECT_NEAR(got[i].xMin, starts[i], 0.01);
      EXPECT_NEAR(got[i].xMax, ends[i], 0.01);
    }
  }
}

// A page of two columns in a font of vertical writing (Identity-V) and a line of the same codes
// in its horizontal form (Identity-H), with the given page entries.
PdfObjects verticalColumnsPage(const std::string &pageEntries) {
  const std::string content = "BT /F1 16 Tf 1 0 0 1 250 370 Tm <000100020003> Tj ET "
                              "BT /F1 16 Tf 1 0 0 1 226 370 Tm -2 Tc <00040005> Tj ET "
                              "BT /F2 16 Tf 0 Tc 1 0 0 1 20 100 Tm <000100020003> Tj ET";
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                "5 beginbfchar <0001> <7E26> <0002> <66F8> <0003> <304D> "
                                "<0004> <306E> <0005> <6587> endbfchar endcmap end end";
  auto type0 = [](const char *name, const char *cmap) {
    return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + name + " /Encoding /" +
           cmap + " /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>";
  };
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 4 0 R "
          "/F2 5 0 R >> >> /Contents 8 0 R" + pageEntries + " >>"},
      {4, type0("Columns", "Identity-V")},
      {5, type0("Upright", "Identity-H")},
      {6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Columns /CIDSystemInfo << /Registry "
          "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>"},
      {7, "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
              "\nendstream"},
      {8, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
              "\nendstream"}};
}

// Japanese in a font of vertical writing (Identity-V): each column is one line, read top to
// bottom, the columns right to left; its glyphs' cells are the font size square below each
// origin, centred on it. Character spacing in vertical writing runs along the column: a
// negative "Tc" of 2 spreads 16-point glyphs 18 points apart. The same codes in the font's
// horizontal form stay an upright line.
TEST_F(TextOutputDevTest, VerticalWritingReadsColumnsRightToLeft) {
  const PdfObjects objects = verticalColumnsPage("");
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened->doc->ok());
  TextOutputDev dev(file("columns.txt").c_str(), true, false, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  struct Expected {
    const char *text;
    double xMin, xMax, yMin, yMax;
    bool vertical;
  };
  const Expected expected[] = {
      {"\u7E26\u66F8\u304D", 242, 258, 30, 78, true},
      {"\u306E\u6587", 218, 234, 30, 64, true},
      {"\u7E26\u66F8\u304D", 20, 68, -1, -1, false},
  };
  const std::vector<KvPdfText *> &texts = dev.contentModel.pages[0]->texts;
  ASSERT_EQ(texts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Expected &e = expected[i];
    const KvPdfText &t = *texts[i];
    EXPECT_EQ(t.text, e.text);
    EXPECT_EQ(t.verticalWriting, e.vertical);
    EXPECT_NEAR(t.xMin, e.xMin, 1e-6);
    EXPECT_NEAR(t.xMax, e.xMax, 1e-6);
    if (e.vertical) {
      EXPECT_NEAR(t.yMin, e.yMin, 1e-6);
      EXPECT_NEAR(t.yMax, e.yMax, 1e-6);
      EXPECT_NEAR(t.baseline, (e.xMin + e.xMax) / 2, 1e-6);
      ASSERT_EQ(t.words.size(), 1u);
      EXPECT_FALSE(t.words[0].horizontal);
    } else {
      EXPECT_NEAR(t.baseline, 300, 1e-6);
    }
  }
}

// On a page turned a quarter by its rotation the columns run across the page, right to left:
// each is still a line in its order, of sideways glyphs, and no column of vertical writing.
TEST_F(TextOutputDevTest, VerticalWritingOnATurnedPage) {
  std::unique_ptr<OpenedDocument> opened =
      openFromBytes(buildClassicPdf(verticalColumnsPage(" /Rotate 90")));
  ASSERT_TRUE(opened->doc->ok());
  TextOutputDev dev(file("turned.txt").c_str(), true, false, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  std::vector<std::string> texts;
  for (const KvPdfText *t : dev.contentModel.pages[0]->texts) {
    texts.push_back(t->text);
    EXPECT_FALSE(t->verticalWriting) << t->text;
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"\u306E\u6587", "\u7E26\u66F8\u304D",
                                             "\u7E26\u66F8\u304D"}));
}

//------------------------------------------------------------------------ ActualText

// UTF-8 text in canonical form (NFC), without directional formatting marks, runs of white space
// as one blank.
std::string readingForm(const std::string &utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  icu::UnicodeString kept;
  bool blank = false;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069)) {
      continue;
    }
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (space && !blank && kept.length() > 0) {
      kept.append(static_cast<UChar>(' '));
    }
    if (!space) {
      kept.append(c);
    }
    blank = space;
  }
  kept.trim();
  std::string out;
  nfc->normalize(kept, status).toUTF8String(out);
  return U_SUCCESS(status) ? out : std::string("(normalizer failed)");
}

// The lines of a document's first page as the device writes them, in reading form; what the
// device reports of characters without Unicode values afterwards goes to *report, and what is
// reported while the page is read to *pageReport when given.
std::vector<std::string> writtenLines(PdfDocument *doc, std::string *report,
                                      std::string *pageReport = nullptr) {
  std::string text;
  TextOutputDev dev(
      [](void *stream, const char *bytes, int n) {
        static_cast<std::string *>(stream)->append(bytes, static_cast<size_t>(n));
      },
      &text, true, false);
  if (pageReport) {
    testing::internal::CaptureStderr();
  }
  doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  if (pageReport) {
    *pageReport = testing::internal::GetCapturedStderr();
  }
  testing::internal::CaptureStderr();
  dev.reportCharsWithoutUnicode();
  *report = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = readingForm(text.substr(start, end - start));
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The fixtures of tools/make_actualtext_fixtures.py read as written: cairo's Hindi conjuncts
// and vowel signs i, Arabic and Thai clusters, whose glyphs it maps to U+FFFD, come from the
// spans' ActualText, and are not reported; the hand-written edge cases read as their .txt
// says, and the one glyph mapped to U+FFFD outside a span is reported. Spans that hold little
// lose nothing: the Arabic paragraph whose glyphs stand in empty or one-letter spans reads
// every letter, "Mitarbeiterinnen" with a soft hyphen's span at each hyphenation point reads
// whole, and Gnumeric's ligatures in spans of another font join their words.
TEST_F(TextOutputDevTest, ActualTextFixtures) {
  const struct {
    const char *name;
    const char *report;
  } fixtures[] = {
      {"actualtext_cairo", ""},
      {"actualtext_edges",
       "Error: No Unicode value for 1 character of font 'Helvetica': it is left out\n"},
      {"actualtext_editor", ""},
      {"actualtext_hyphens", ""},
      {"actualtext_gnumeric", ""},
  };
  for (const auto &f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string base = std::string(QUENDRA_SOURCE_DIR "/tests/data/text/") + f.name;
    std::vector<std::string> expected;
    std::ifstream in(base + ".txt");
    for (std::string line; std::getline(in, line);) {
      expected.push_back(readingForm(line));
    }
    PdfDocument doc(new ByteString((base + ".pdf").c_str()), nullptr, nullptr);
    ASSERT_TRUE(doc.ok());
    std::string report;
    EXPECT_EQ(writtenLines(&doc, &report), expected);
    EXPECT_EQ(report, f.report);
  }
}

// A one-page document (612 x 792) with the content: F1 is Helvetica, F2 Helvetica whose
// ToUnicode maps A to A, B to U+FFFD and C to C with U+FFFD, F3 Helvetica whose "x" and "y"
// have no advance, "x" standing for U+05B0 (a Hebrew point).
PdfObjects actualTextPage(const std::string &content) {
  const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                "1 begincodespacerange <00> <FF> endcodespacerange "
                                "3 beginbfchar <41> <0041> <42> <FFFD> <43> <0043FFFD> endbfchar "
                                "endcmap end end";
  const std::string pointMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                               "1 begincodespacerange <00> <FF> endcodespacerange "
                               "1 beginbfchar <78> <05B0> endbfchar endcmap end end";
  // Helvetica's widths of W (87) to y (121), but none for x and y.
  const std::string widths = "944 667 667 611 278 278 469 556 333 556 556 500 556 556 278 556 "
                             "556 222 222 500 222 833 556 556 556 556 333 500 278 556 500 722 "
                             "0 0";
  return {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 "
              "0 R /F2 5 0 R /F3 8 0 R >> >> /Contents 6 0 R >>"},
          {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
          {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>"},
          {6, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                  "\nendstream"},
          {7, "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
                  "\nendstream"},
          {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 87 /LastChar 121 "
              "/Widths [" +
                  widths + "] /ToUnicode 9 0 R >>"},
          {9, "<< /Length " + std::to_string(pointMap.size()) + " >>\nstream\n" + pointMap +
                  "\nendstream"}};
}

// A text string of UTF-16 for the characters.
std::string utf16String(const std::u32string &text) {
  std::string hex = "<FEFF";
  char buf[8];
  for (char32_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned int>(c));
    hex += buf;
  }
  return hex + ">";
}

// Advance of Helvetica's text at 12 points (widths of its metrics; letters h, e and o 556).
double helvetica12(const std::string &text) {
  double w = 0;
  for (char c : text) {
    w += c == 'T' ? 611 : c == ' ' ? 278 : c == 'c' ? 500 : c == 'X' || c == 'Y' ? 667 : 556;
  }
  return w * 12 / 1000;
}

// The words of a page of actualTextPage(content), whose text the device gathers in one block,
// through a device writing the file `name`.
void TextOutputDevTest::spanPageWords(const std::string &content, const std::string &name,
                                      std::vector<KvPdfSubText> *words) {
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(actualTextPage(content)));
  ASSERT_TRUE(opened->doc->ok());
  TextOutputDev dev(file(name).c_str(), true, false, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  ASSERT_EQ(dev.contentModel.pages.size(), 1u);
  const std::vector<KvPdfText *> &texts = dev.contentModel.pages[0]->texts;
  ASSERT_EQ(texts.size(), 1u);
  *words = texts[0]->words;
}

// The texts of those words, in reading form.
std::vector<std::string> TextOutputDevTest::spanPageTexts(const std::string &content,
                                                          const std::string &name) {
  std::vector<KvPdfSubText> boxes;
  spanPageWords(content, name, &boxes);
  std::vector<std::string> words;
  for (const KvPdfSubText &w : boxes) {
    words.push_back(readingForm(w.text));
  }
  return words;
}

// The text of a span joins the words its glyphs stand among and reads in their place; white
// space in it parts words; right-to-left text and marks in it read as written, in a line of any
// direction and on text turned upside down. Spans without a string keep their glyphs' text; a
// span left open ends with the page's content.
TEST_F(TextOutputDevTest, ActualTextInTheLine) {
  const std::string hebrew = utf16String(U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
  const std::string arabic = utf16String(U"\u0627\u0644\u0644\u0651\u064E\u0647\u0650");
  const struct {
    const char *what;
    std::string content;
    std::vector<std::string> words; // of the page's one text, in reading form
  } cases[] = {
      {"in a word",
       "(The o) Tj /Span << /ActualText (ffi) >> BDC (XY) Tj EMC (ce) Tj",
       {"The", "office"}},
      {"white space parts words",
       "/Span << /ActualText (two\\twords) >> BDC (abcdefghi) Tj EMC",
       {"two", "words"}},
      {"right to left, alone on its line",
       "/Span << /ActualText " + hebrew + " >> BDC (xxxx xxxx) Tj EMC",
       {"\u05E9\u05DC\u05D5\u05DD", "\u05E2\u05D5\u05DC\u05DD"}},
      {"right to left among left-to-right words",
       "(quoted from ) Tj /Span << /ActualText " + hebrew +
           " >> BDC (xxxx xxxx) Tj EMC "
           "( today) Tj",
       {"quoted", "from", "\u05E9\u05DC\u05D5\u05DD", "\u05E2\u05D5\u05DC\u05DD", "today"}},
      {"marks",
       "/Span << /ActualText " + arabic + " >> BDC (xyz) Tj EMC",
       {readingForm("\u0627\u0644\u0644\u0651\u064E\u0647\u0650")}},
      {"upside down",
       "-1 0 0 -1 300 500 Tm /Span << /ActualText (abc) >> BDC (XYZ) Tj EMC",
       {"abc"}},
      {"not a string", "/Span << /ActualText 5 >> BDC (plain) Tj EMC", {"plain"}},
      {"a sequence without properties", "/Tag BMC (plain) Tj EMC", {"plain"}},
      {"left open", "/Span << /ActualText (open) >> BDC (xx) Tj", {"open"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KvPdfSubText> boxes;
    spanPageWords("BT /F1 12 Tf 72 700 Td " + c.content + " ET",
                  "span" + std::to_string(n++) + ".txt", &boxes);
    std::vector<std::string> words;
    for (const KvPdfSubText &w : boxes) {
      words.push_back(readingForm(w.text));
    }
    EXPECT_EQ(words, c.words);
    if (c.words[0] == "The") {
      // The word spans the glyphs from its first to its last.
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_NEAR(boxes[1].xMin, 72 + helvetica12("The "), 0.01);
      EXPECT_NEAR(boxes[1].xMax, 72 + helvetica12("The oXYce"), 0.01);
    }
  }
}

// Spans that hold little read as their glyphs do. An empty text replaces nothing (nor does it
// hide a span inside it); a span of one letter over one glyph reads as the glyph would; format
// characters (soft hyphens, zero-width spaces) are not written, and a span left with nothing to
// read parts no word, even where the next glyphs are drawn over its own. A span's text joins
// the words it touches, whatever font its glyphs come from (as Gnumeric writes each ligature
// glyph in a second font, after a small offset), unless the page shows a word space between.
TEST_F(TextOutputDevTest, ActualTextThatHoldsLittle) {
  const struct {
    const char *what;
    std::string content;
    std::vector<std::string> words;
  } cases[] = {
      {"an empty text", "/Span << /ActualText () >> BDC (plain) Tj EMC", {"plain"}},
      {"an empty text string of UTF-16", "/Span << /ActualText <FEFF> >> BDC (plain) Tj EMC",
       {"plain"}},
      {"a span inside an empty one",
       "/Span << /ActualText () >> BDC (a) Tj /Span << /ActualText (b) >> BDC (X) Tj EMC (c) Tj "
       "EMC",
       {"abc"}},
      {"one letter in a word", "(wo) Tj /Span << /ActualText (r) >> BDC (X) Tj EMC (d) Tj",
       {"word"}},
      {"a soft hyphen over a space glyph, the next letters drawn over it",
       "(Mit) Tj /Span << /ActualText <FEFF00AD> >> BDC ( ) Tj EMC [278 (arbei)] TJ "
       "/Span << /ActualText <FEFF00AD> >> BDC ( ) Tj EMC [278 (ter)] TJ",
       {"Mitarbeiter"}},
      {"a zero-width space added to a bullet",
       "/Span << /ActualText <FEFF2022200B> >> BDC (o) Tj EMC ( Item) Tj",
       {"\u2022", "Item"}},
      {"a zero-width space over a space glyph",
       "(a) Tj /Span << /ActualText <FEFF200B> >> BDC ( ) Tj EMC (b) Tj", {"a", "b"}},
      {"another font inside a word",
       "(fire) Tj /Span << /ActualText (fl) >> BDC /F2 12 Tf [-36 (A)] TJ EMC /F1 12 Tf (y) Tj",
       {"firefly"}},
      {"another font at a word's start",
       "(to ) Tj /Span << /ActualText (fi) >> BDC /F2 12 Tf (A) Tj EMC /F1 12 Tf [-40 (nd)] TJ",
       {"to", "find"}},
      {"another font, a word space on either side",
       "(fire) Tj /Span << /ActualText (fl) >> BDC /F2 12 Tf [-300 (A)] TJ EMC /F1 12 Tf "
       "[-300 (y)] TJ",
       {"fire", "fl", "y"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spanPageTexts("BT /F1 12 Tf 72 700 Td " + c.content + " ET",
                            "little" + std::to_string(n++) + ".txt"),
              c.words);
  }
}

// Marks in and after spans. A span whose text is marks alone, over glyphs that advance no
// further than marks do (two, drawn apart), is one mark on the letter it is drawn on, as its
// glyphs' values would be. A mark painted right after a span, over its glyphs, follows the
// span's text (as cairo paints a mark after the cluster of its letter), not the character whose
// share of the span's extent it falls in.
TEST_F(TextOutputDevTest, ActualTextMarks) {
  const struct {
    const char *what;
    std::string content;
    std::vector<std::string> words;
  } cases[] = {
      {"a span of marks over a letter",
       "[(ab) 300] TJ /Span << /ActualText <FEFF03030301> >> BDC (y) Tj [100] TJ (y) Tj EMC "
       "[-400 (c)] TJ",
       {"ab\u0303\u0301c"}},
      {"a mark after a span",
       "/Span << /ActualText <FEFF05D005D105D2> >> BDC (Wi) Tj EMC [600] TJ (x) Tj",
       {readingForm("\u05D0\u05D1\u05D2\u05B0")}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spanPageTexts("BT /F3 12 Tf 72 700 Td " + c.content + " ET",
                            "marks" + std::to_string(n++) + ".txt"),
              c.words);
  }
}

// In a ReversedChars sequence a span gives its text only in place of its glyphs without Unicode
// values; those with values read as they are (a producer's word over all of its glyphs but one,
// that one in an empty span, reads each letter once); a span with nothing to read still keeps
// its glyphs silent. A span opened outside the sequence, or after it, replaces its glyphs as
// anywhere.
TEST_F(TextOutputDevTest, ActualTextInReversedChars) {
  const struct {
    const char *what;
    std::string content;
    std::vector<std::string> words;
  } cases[] = {
      {"a word over all of its glyphs but one",
       "/ReversedChars BMC /Span << /ActualText (word) >> BDC (dro) Tj EMC "
       "/Span << /ActualText () >> BDC (w) Tj EMC EMC",
       {"drow"}},
      {"a glyph without a value in a span",
       "/ReversedChars BMC (A) Tj /Span << /ActualText (d) >> BDC (B) Tj EMC (A) Tj EMC",
       {"AdA"}},
      {"a soft hyphen's span over a space glyph, the next letters drawn over it",
       "/ReversedChars BMC (Mit) Tj /Span << /ActualText <FEFF00AD> >> BDC ( ) Tj EMC "
       "[278 (arbei)] TJ EMC",
       {"Mitarbei"}},
      {"the sequence's own text", "/ReversedChars << /ActualText (xyz) >> BDC (abc) Tj EMC",
       {"abc"}},
      {"a span around the sequence",
       "/Span << /ActualText (xyz) >> BDC /ReversedChars BMC (abc) Tj EMC EMC", {"xyz"}},
      {"a span after the sequence",
       "/ReversedChars BMC (ab) Tj EMC /Span << /ActualText (cd) >> BDC (XY) Tj EMC", {"abcd"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(spanPageTexts("BT /F2 12 Tf 72 700 Td " + c.content + " ET",
                            "reversed" + std::to_string(n++) + ".txt"),
              c.words);
  }
}

// A glyph mapped to U+FFFD alone has no Unicode value: left out, and counted for its font. A
// glyph of another value besides keeps that one and is not counted; inside a span the glyphs
// give their place to its text and are not counted.
TEST_F(TextOutputDevTest, ReplacementCharacterIsNoUnicodeValue) {
  const std::string content = "BT /F2 12 Tf 72 700 Td (AB) Tj 100 0 Td (C) Tj "
                              "/Span << /ActualText (d) >> BDC (B) Tj EMC ET "
                              "BT /F2 12 Tf 72 600 Td (BBA) Tj ET";
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(actualTextPage(content)));
  ASSERT_TRUE(opened->doc->ok());
  std::string report;
  EXPECT_EQ(writtenLines(opened->doc.get(), &report), (std::vector<std::string>{"A Cd", "A"}));
  EXPECT_EQ(report, "Error: No Unicode value for 3 characters of font 'Helvetica': they are "
                    "left out\n");
}

// Glyphs without a Unicode value are left out and counted in a font of any kind: a Type 1 font
// without a ToUnicode map whose names no list holds (TeX's /summationtext) or whose numbers are
// control characters (/a27 of a TeX font of the T1 encoding), its ligatures by name read as
// their letters. A CID font that gives no Unicode value at all is reported once when it is read,
// its glyphs not counted.
TEST_F(TextOutputDevTest, GlyphsWithoutValueCountedInAnyFont) {
  const std::string content = "BT /F1 12 Tf 72 700 Td (A\\001B) Tj 100 0 Td (o\\002ce) Tj 100 0 Td "
                              "(\\003le) Tj 0 -20 Td /F2 12 Tf <00410042> Tj ET";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 "
          "R /F2 5 0 R >> >> /Contents 6 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [1 "
          "/summationtext /a27 /fi] >> >>"},
      {5, "<< /Type /Font /Subtype /Type0 /BaseFont /Bare /Encoding /Identity-H /DescendantFonts "
          "[7 0 R] >>"},
      {6, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
              "\nendstream"},
      {7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bare /CIDSystemInfo << /Registry "
          "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 >>"}};
  std::unique_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  ASSERT_TRUE(opened->doc->ok());
  std::string report, reading;
  EXPECT_EQ(writtenLines(opened->doc.get(), &report, &reading),
            (std::vector<std::string>{"AB oce file"}));
  EXPECT_EQ(report, "Error: No Unicode value for 2 characters of font 'Times-Roman': they are "
                    "left out\n");
  EXPECT_NE(reading.find("No Unicode mapping for font 'Bare'"), std::string::npos) << reading;
}

// Text that would be huge on the page: 5000 words of ActualText over one glyph all go to the
// page with their spaces (too many for the glyph's extent to part them: one word holds them),
// and so do 100 words over a line of glyphs (parted into words).
TEST_F(TextOutputDevTest, LongActualText) {
  const struct {
    int words;
    const char *glyphs;
    size_t modelWords;
  } cases[] = {{5000, "x", 1},
               {100, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 100}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.words);
    std::string text;
    for (int i = 0; i < c.words; ++i) {
      char word[16];
      std::snprintf(word, sizeof word, "%sw%05d", i ? " " : "", i);
      text += word;
    }
    const std::string content = "BT /F1 12 Tf 20 700 Td /Span << /ActualText (" + text +
                                ") >> BDC (" + c.glyphs + ") Tj EMC ET";
    std::unique_ptr<OpenedDocument> opened =
        openFromBytes(buildClassicPdf(actualTextPage(content)));
    ASSERT_TRUE(opened->doc->ok());
    TextOutputDev dev(file("long.txt").c_str(), true, false, false);
    opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
    ASSERT_EQ(dev.contentModel.pages.size(), 1u);
    const std::vector<KvPdfText *> &texts = dev.contentModel.pages[0]->texts;
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, text);
    EXPECT_EQ(texts[0]->words.size(), c.modelWords);
  }
}

// A horizontal heading above three columns of vertical writing and a page number below them
// (XeTeX, tools/make_vertical_fixtures.py), the columns at the right margin on page 1 and at the
// left one on page 2: the columns take their place where they stand, so each page reads the
// heading, the columns right to left, then the page number, in the model and in the text file.
TEST_F(TextOutputDevTest, VerticalColumnsStandBetweenTheTextAboveAndBelow) {
  PdfDocument doc(new ByteString(QUENDRA_SOURCE_DIR "/tests/data/text/vertical_heading.pdf"),
                  nullptr, nullptr);
  ASSERT_TRUE(doc.ok());
  const std::string heading = "\u6A2A\u66F8\u304D\u306E\u898B\u51FA\u3057\uFF1A\u7E26\u66F8"
                              "\u304D\u306E\u8A66\u9A13";
  const std::vector<std::string> columns = {
      "\u6625\u306F\u3042\u3051\u307C\u306E\u3002\u3084\u3046\u3084\u3046\u767D\u304F"
      "\u306A\u308A\u3086\u304F\u5C71\u304E\u306F\u3001",
      "\u5C11\u3057\u3042\u304B\u308A\u3066\u3001\u7D2B\u3060\u3061\u305F\u308B\u96F2"
      "\u306E\u7D30\u304F\u305F\u306A\u3073\u304D\u305F\u308B\u3002",
      "\u4EE4\u548C6\u5E744\u67081\u65E5\u3000\u6E05\u5C11\u7D0D\u8A00"};
  const std::string path = file("heading.txt");
  TextOutputDev dev(path.c_str(), true, false, false);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    doc.renderPage(&dev, n, 72, 72, 0, false, true, true);
    ASSERT_EQ(dev.contentModel.pages.size(), static_cast<size_t>(n));
    std::vector<std::string> expected = {heading};
    expected.insert(expected.end(), columns.begin(), columns.end());
    expected.push_back(std::to_string(n));
    std::vector<std::string> texts;
    for (const KvPdfText *t : dev.contentModel.pages[n - 1]->texts) {
      texts.push_back(t->text);
    }
    EXPECT_EQ(texts, expected);
  }
  ASSERT_TRUE(dev.closeOutput());
  // The lines of the file, in the same order, whatever their indents and blank lines.
  std::string file = readFile(path);
  ASSERT_GE(file.size(), 2u);
  std::u32string text;
  for (size_t i = 2; i + 1 < file.size(); i += 2) {
    text += static_cast<char32_t>((static_cast<unsigned char>(file[i]) << 8) |
                                  static_cast<unsigned char>(file[i + 1]));
  }
  std::vector<std::string> lines;
  std::string line;
  for (char32_t c : text + U"\n") {
    if (c == U'\r' || c == U'\n') {
      if (!line.empty()) {
        lines.push_back(line);
      }
      line.clear();
    } else if (c != U' ') {
      line += wideToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
    }
  }
  std::vector<std::string> expectedLines;
  for (int n = 1; n <= 2; ++n) {
    expectedLines.push_back(heading);
    expectedLines.insert(expectedLines.end(), columns.begin(), columns.end());
    expectedLines.push_back(std::to_string(n));
  }
  EXPECT_EQ(lines, expectedLines);
}

} // namespace
