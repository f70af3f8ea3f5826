// Queries of a laid-out page: search, text in a rectangle and character range boxes, on the
// page "Alpha beta alpha" (baseline 100) and "ALPHA gamma" (baseline 130) in Helvetica 12 pt
// from x = 72, with a word "xy" of two-byte codes below. Expected boxes come from the
// Helvetica character widths of the Adobe metrics.
#include "text/LayoutPage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/support/FontDocSupport.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "pdf/support/PdfTestFiles.h"
#include "text/TextOutputDev.h"
#include "text/support/GlyphPainter.h"
#include "text/support/LayoutFixtures.h"

namespace {

const char *const kLine1 = "Alpha beta alpha";
const char *const kLine2 = "ALPHA gamma";

// Helvetica advance widths (1/1000 of the size).
const std::map<char, int> kHelveticaWidths = {
    {'A', 667}, {'L', 556}, {'P', 667}, {'H', 722}, {'l', 222}, {'p', 556}, {'h', 556},
    {'a', 556}, {'b', 556}, {'e', 556}, {'t', 278}, {'g', 556}, {'m', 833}, {' ', 278}};

// Left edges of each character of a line from x = 72, and its end.
std::vector<double> edgesOf(const std::string &line) {
  std::vector<double> edges{72};
  for (char c : line) {
    edges.push_back(edges.back() + kHelveticaWidths.at(c) * 12 / 1000.0);
  }
  return edges;
}

struct Box {
  double xMin, yMin, xMax, yMax;
};

// A laid-out page of the two lines, with the font's ascent and descent (per unit of size) for
// the vertical extent.
struct QueryPage {
  std::unique_ptr<LayoutPage> page;
  double ascent = 0, descent = 0;
  std::function<void()> release; // frees what the source keeps alive

  ~QueryPage() {
    page.reset();
    if (release) {
      release();
    }
  }
  // Vertical extent of a line of Helvetica 12 on the baseline.
  double top(double baseline) const { return baseline - ascent * 12; }
  double bottom(double baseline) const { return baseline - descent * 12; }
  // The box of characters i .. j - 1 of a line.
  Box box(const std::string &line, double baseline, int i, int j) const {
    const std::vector<double> e = edgesOf(line);
    return {e[static_cast<size_t>(i)], top(baseline), e[static_cast<size_t>(j)], bottom(baseline)};
  }
};

// The characters fed directly, as the text operators would.
std::unique_ptr<QueryPage> paintedPage(bool rawOrder) {
  std::unique_ptr<QueryPage> q(new QueryPage());
  auto doc = std::make_shared<FontDocument>(
      PdfObjects{{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  std::shared_ptr<GfxFont> font = doc->font(10);
  q->page.reset(new LayoutPage(rawOrder));
  {
    GlyphPainter painter(q->page.get());
    painter.setFont(font.get(), 12);
    painter.moveTo(72, 792 - 100);
    painter.show(kLine1);
    painter.moveTo(72, 792 - 130);
    painter.show(kLine2);
    // A word of two characters with two-byte codes, in a font without a name.
    painter.setFont(nullptr, 12);
    painter.paint(72, 792 - 160, 6, 0, {'x'}, 1, 2);
    painter.paint(78, 792 - 160, 6, 0, {'y'}, 2, 2);
    q->page->endPage();
    q->page->buildLayout();
  }
  q->ascent = font->ascent();
  q->descent = font->descent();
  q->release = [doc, font]() mutable {
    font.reset();
    doc.reset();
  };
  return q;
}

// The same page written as a PDF file and rendered through the text device: Helvetica for the
// two lines, and a composite font with two-byte codes (Identity-H) for "xy".
std::unique_ptr<QueryPage> renderedPage(bool rawOrder) {
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /XY def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0001> <0078> <0002> <0079> endbfchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string content = std::string("BT /F1 12 Tf 72 692 Td (") + kLine1 +
                              ") Tj ET BT /F1 12 Tf 72 662 Td (" + kLine2 +
                              ") Tj ET BT /F2 12 Tf 72 632 Td <00010002> Tj ET";
  const PdfObjects objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
          "/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, "<< /Type /Font /Subtype /Type0 /BaseFont /TwoByte /Encoding /Identity-H "
          "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>"},
      {6, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
              "\nendstream"},
      {7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TwoByte /CIDSystemInfo "
          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R "
          "/DW 1000 /W [1 [500 500]] >>"},
      {8, "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
              "\nendstream"},
      {9, "<< /Type /FontDescriptor /FontName /TwoByte /Flags 4 /FontBBox [0 0 1000 1000] "
          "/ItalicAngle 0 /Ascent 950 /Descent -350 /CapHeight 700 /StemV 80 >>"}};
  std::shared_ptr<OpenedDocument> opened = openFromBytes(buildClassicPdf(objects));
  EXPECT_TRUE(opened->doc->ok());
  std::unique_ptr<QueryPage> q(new QueryPage());
  TextOutputDev dev(static_cast<const char *>(nullptr), true, rawOrder, false);
  opened->doc->renderPage(&dev, 1, 72, 72, 0, false, true, true);
  q->page.reset(dev.detachLayoutPage());

  auto doc = std::make_shared<FontDocument>(
      PdfObjects{{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  std::unique_ptr<GfxFont> helvetica = doc->font(10);
  q->ascent = helvetica->ascent();
  q->descent = helvetica->descent();
  q->release = [opened]() mutable { opened.reset(); };
  return q;
}

using PageSource = std::unique_ptr<QueryPage> (*)(bool rawOrder);

class LayoutQueries : public testing::TestWithParam<PageSource> {
protected:
  LayoutQueries() : config("UTF-8") {}
  std::unique_ptr<QueryPage> make(bool rawOrder = false) { return GetParam()(rawOrder); }

  ScopedTextEncoding config;
};

void expectBox(bool found, const double *got, const Box &want) {
  ASSERT_TRUE(found);
  EXPECT_NEAR(got[0], want.xMin, 1e-6);
  EXPECT_NEAR(got[1], want.yMin, 1e-6);
  EXPECT_NEAR(got[2], want.xMax, 1e-6);
  EXPECT_NEAR(got[3], want.yMax, 1e-6);
}

const std::vector<Unicode> kAlpha = {'a', 'l', 'p', 'h', 'a'};

TEST_P(LayoutQueries, SearchCaseSensitive) {
  std::unique_ptr<QueryPage> q = make();
  double b[4] = {0, 0, 0, 0};
  expectBox(q->page->searchText(kAlpha.data(), 5, true, true, false, false, true, false, &b[0],
                                &b[1], &b[2], &b[3]),
            b, q->box(kLine1, 100, 11, 16));
  EXPECT_FALSE(q->page->searchText(kAlpha.data(), 5, false, true, true, false, true, false, &b[0],
                                   &b[1], &b[2], &b[3]));
}

TEST_P(LayoutQueries, SearchSequences) {
  struct Step {
    bool startAtTop, startAtLast;
    bool found;
    const char *line;
    double baseline;
    int from, to;
  };
  struct Case {
    const char *what;
    bool backward;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"forward without case",
       false,
       {{true, false, true, kLine1, 100, 0, 5},
        {false, true, true, kLine1, 100, 11, 16},
        {false, true, true, kLine2, 130, 0, 5},
        {false, true, false, nullptr, 0, 0, 0}}},
      {"backward without case",
       true,
       {{true, false, true, kLine2, 130, 0, 5},
        {false, true, true, kLine1, 100, 11, 16},
        {false, true, true, kLine1, 100, 0, 5},
        {false, true, false, nullptr, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QueryPage> q = make();
    int n = 0;
    for (const Step &s : c.steps) {
      SCOPED_TRACE(n++);
      double b[4] = {0, 0, 0, 0};
      const bool found = q->page->searchText(kAlpha.data(), 5, s.startAtTop, true, s.startAtLast,
                                             false, false, c.backward, &b[0], &b[1], &b[2], &b[3]);
      if (s.found) {
        expectBox(found, b, q->box(s.line, s.baseline, s.from, s.to));
      } else {
        EXPECT_FALSE(found);
      }
    }
  }
}

TEST_P(LayoutQueries, SearchFromGivenPoints) {
  std::unique_ptr<QueryPage> q = make();
  const std::vector<Unicode> upper = {'A', 'L', 'P', 'H', 'A'};
  // From a point on line 1 right of the first "Alpha", to the bottom.
  double b[4] = {100, q->top(100), 0, 0};
  expectBox(q->page->searchText(upper.data(), 5, false, true, false, false, false, false, &b[0],
                                &b[1], &b[2], &b[3]),
            b, q->box(kLine1, 100, 11, 16));
  // From the top to a point on line 2 left of "ALPHA": only line 1 counts.
  double c[4] = {0, 0, 50, q->top(130)};
  const std::vector<Unicode> gamma = {'g', 'a', 'm', 'm', 'a'};
  EXPECT_FALSE(q->page->searchText(gamma.data(), 5, true, false, false, false, true, false, &c[0],
                                   &c[1], &c[2], &c[3]));
  // The stop point on line 2 right of "ALPHA".
  double d[4] = {0, 0, 100, q->top(130)};
  expectBox(q->page->searchText(upper.data(), 5, true, false, false, false, true, false, &d[0],
                                &d[1], &d[2], &d[3]),
            d, q->box(kLine2, 130, 0, 5));
}

TEST_P(LayoutQueries, RawOrderAnswersNothing) {
  std::unique_ptr<QueryPage> q = make(true);
  double b[4] = {0, 0, 0, 0};
  EXPECT_FALSE(q->page->searchText(kAlpha.data(), 5, true, true, false, false, false, false,
                                   &b[0], &b[1], &b[2], &b[3]));
  std::unique_ptr<ByteString> text(q->page->textInRect(0, 0, 612, 792));
  EXPECT_EQ(text->length(), 0);
  EXPECT_FALSE(q->page->charRangeBox(0, 100, &b[0], &b[1], &b[2], &b[3]));
}

TEST_P(LayoutQueries, TextInRect) {
  std::unique_ptr<QueryPage> q = make();
  const std::vector<double> e1 = edgesOf(kLine1);
  // Midpoint of the "p" (character 13) of the second "alpha": inside when the rectangle ends
  // just after it, and the "h" after it is outside.
  const double pEnd = (e1[13] + e1[14]) / 2 + 0.5;
  struct Case {
    const char *what;
    Box rect;
    const char *eol;
    std::string text;
  };
  const Case cases[] = {
      {"touching line 1 along its bottom edge",
       {60, q->bottom(100), 200, q->bottom(100) + 5}, "unix", ""},
      {"touching line 1 along its right edge", {e1[16], 80, 300, 110}, "unix", ""},
      {"beta and half of the next word", {e1[5] + 0.5 * (e1[6] - e1[5]) + 0.01, 90, pEnd, 110},
       "unix", "beta alp"},
      {"both lines", {60, 80, 200, 140}, "unix", "Alpha beta alpha\nALPHA gamma\n"},
      {"both lines, dos line ends", {60, 80, 200, 140}, "dos",
       "Alpha beta alpha\r\nALPHA gamma\r\n"},
      {"both lines, mac line ends", {60, 80, 200, 140}, "mac", "Alpha beta alpha\rALPHA gamma\r"},
      {"one line alone", {60, 90, 200, 110}, "unix", "Alpha beta alpha"},
      {"the line's middle outside", {60, q->top(100), 200, 96}, "unix", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(globalConfig->assignTextEol(c.eol));
    std::unique_ptr<ByteString> text(
        q->page->textInRect(c.rect.xMin, c.rect.yMin, c.rect.xMax, c.rect.yMax));
    EXPECT_EQ(std::string(text->chars(), static_cast<size_t>(text->length())), c.text);
  }
}

TEST_P(LayoutQueries, CharRangeBox) {
  std::unique_ptr<QueryPage> q = make();
  const std::vector<double> e1 = edgesOf(kLine1);
  const double xyTop = 160 - 0.95 * 12, xyBottom = 160 + 0.35 * 12;
  struct Case {
    const char *what;
    int pos, length;
    bool found;
    Box box;
  };
  // Stream bytes: line 1 at 0 .. 15, line 2 at 16 .. 26; the font change ends "gamma" with
  // one byte more and moves on by the two bytes of "x", so "xy" covers 29 .. 32. Positions
  // inside a word index its characters.
  const Case cases[] = {
      {"the end of Alpha and the start of beta", 3, 5, true,
       {e1[3], q->top(100), e1[8], q->bottom(100)}},
      {"one character", 0, 1, true, {e1[0], q->top(100), e1[1], q->bottom(100)}},
      {"the space after Alpha alone", 5, 1, false, {}},
      {"both lines", 14, 4, true, {72, q->top(100), e1[16], q->bottom(130)}},
      {"the second byte of the two-byte word", 30, 1, true, {78, xyTop, 84, xyBottom}},
      {"past the characters of the two-byte word", 31, 2, false, {}},
      {"the whole two-byte word and beyond", 29, 100, true, {72, xyTop, 84, xyBottom}},
      {"beyond every word", 33, 10, false, {}},
      {"an empty range", 3, 0, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    double b[4] = {0, 0, 0, 0};
    const bool found = q->page->charRangeBox(c.pos, c.length, &b[0], &b[1], &b[2], &b[3]);
    if (c.found) {
      expectBox(found, b, c.box);
    } else {
      EXPECT_FALSE(found);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Painted, LayoutQueries, testing::Values(&paintedPage));
INSTANTIATE_TEST_SUITE_P(Rendered, LayoutQueries, testing::Values(&renderedPage));

} // namespace
