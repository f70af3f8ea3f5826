#include "writers/WordComposer.h"

#include "writers/RtfWriter.h"
#include "writers/support/OfficeTestSupport.h"
#include "writers/support/RtfTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Run texts as the run writer gives them, typed from the run rules.
std::string blank(int twips) {
  return "\\plain\\sl-" + std::to_string(twips) + "\\slmult0 \\ql{\\f0\\fs18\\par}\n";
}

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

// A model built by hand: every text's words share its box, split evenly along x.
class ModelBuilder {
public:
  KvPdfPage *addPage(double width, double height) {
    auto *page = new KvPdfPage;
    page->owner = &model;
    page->width = width;
    page->height = height;
    model.pages.push_back(page);
    return page;
  }

  KvPdfText *addText(KvPdfPage *page, const std::wstring &text, double x0, double x1, double y0,
                     double y1, double fontSize = 10, const char *font = "Arial", int color = 0) {
    auto *t = new KvPdfText;
    t->xMin = x0, t->xMax = x1, t->yMin = y0, t->yMax = y1;
    t->baseline = y1 - 2;
    t->wideText = text;
    t->fontName = font;
    t->fontSize = static_cast<int>(fontSize);
    t->color = color;
    std::vector<std::wstring> words;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(L' ', start);
      if (end == std::wstring::npos) end = text.size();
      if (end > start) words.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    double step = (x1 - x0) / (words.empty() ? 1 : words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      KvPdfSubText w;
      w.xMin = x0 + step * i, w.xMax = x0 + step * (i + 1), w.yMin = y0, w.yMax = y1;
      w.wideText = words[i];
      w.fontName = font;
      w.fontSize = fontSize;
      w.color = color;
      t->words.push_back(w);
    }
    model.addFontName(font);
    model.addColor(color);
    page->texts.push_back(t);
    return t;
  }

  // Composes and returns the document.
  std::unique_ptr<RtfDocument> compose() {
    auto doc = std::make_unique<RtfDocument>();
    composeWordDocument(model, *doc);
    return doc;
  }

  KvPdf model;
};

std::string pageText(const RtfDocument &doc, size_t page) {
  return writeParagraph(*doc.paragraphs.at(page));
}

// The entries of the document's font table, in order.
std::vector<std::string> fontTable(const std::string &rtf) {
  std::vector<std::string> entries;
  const size_t start = rtf.find("{\\fonttbl");
  const size_t end = rtf.find("}{\\colortbl", start);
  for (size_t at = rtf.find("{\\f", start + 1); at < end; at = rtf.find("{\\f", at + 1)) {
    entries.push_back(rtf.substr(at, rtf.find(";}", at) + 2 - at));
  }
  return entries;
}

// Every number of the font words \fN and \afN (the default \deffN too) of the document.
std::vector<int> fontIndices(const std::string &rtf) {
  std::vector<int> out;
  for (size_t at = rtf.find('\\'); at != std::string::npos; at = rtf.find('\\', at + 1)) {
    size_t word = at + 1;
    if (rtf.compare(word, 4, "deff") == 0) {
      word += 4;
    } else if (rtf.compare(word, 2, "af") == 0) {
      word += 2;
    } else if (rtf.compare(word, 1, "f") == 0) {
      word += 1;
    } else {
      continue;
    }
    size_t digits = word;
    while (digits < rtf.size() && rtf[digits] >= '0' && rtf[digits] <= '9') {
      ++digits;
    }
    if (digits > word && (digits == rtf.size() || !std::isalpha(static_cast<unsigned char>(rtf[digits])))) {
      out.push_back(std::stoi(rtf.substr(word, digits - word)));
    }
  }
  return out;
}

} // namespace

TEST(WordComposer, FirstTextOfTheDocument) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *alpha = b.addText(page, L"Alpha", 72, 100, 75, 87);
  auto doc = b.compose();
  EXPECT_EQ(pageText(*doc, 0),
            repeat(blank(200), 6) + blank(300) +
                "\\pard\\plain\\li1440\\sl-240\\slmult0 \\ql{\\f0\\fs20{Alpha }}\n");
  ASSERT_EQ(page->grids.size(), 1u);
  EXPECT_EQ(page->gridCount, 1);
  EXPECT_EQ(page->grids[0].columnCount, 1);
  EXPECT_EQ(page->grids[0].left[0], 72);
  EXPECT_EQ(page->grids[0].right[0], 100);
  EXPECT_EQ(page->grids[0].minX, 72);
  EXPECT_TRUE(alpha->placed && alpha->inGrid && !alpha->outsideGrid && !alpha->columnBreak);
  EXPECT_EQ(alpha->gridIndex, 1);
  EXPECT_EQ(alpha->gridColumn, 0);
  // Paper from page 1, no margins.
  EXPECT_NE(writeRtfHeader(*doc).find("\\paperw12241\\paperh15842\\margl0\\margr0\\margt0\\margb0"),
            std::string::npos);
}

TEST(WordComposer, TwoColumnSection) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  KvPdfText *alpha = b.addText(page, L"Alpha", 50, 250, 100, 112);
  KvPdfText *beta = b.addText(page, L"Beta", 300, 500, 100, 112);
  auto doc = b.compose();
  EXPECT_EQ(pageText(*doc, 0),
            repeat(blank(200), 10) +
                "\\pard\\plain\\sl-1\\slmult0\\sect\\sectd\\sbknone "
                "\\cols2\\marglsxn1000\\colno1\\colw5000\\colno2\\colw5900"
                "\\pard\\plain\\sl-240\\slmult0 \\ql{\\f0\\fs20{Alpha }}\\par\n"
                "\\column\\pard\\plain\\sl-240\\slmult0 \\ql{\\f0\\fs20{Beta }}\n");
  ASSERT_EQ(page->grids.size(), 1u);
  const KvPdfColumnGrid &g = page->grids[0];
  EXPECT_EQ(g.columnCount, 2);
  EXPECT_EQ(g.left[0], 50);
  EXPECT_EQ(g.right[0], 250);
  EXPECT_EQ(g.left[1], 300);
  EXPECT_EQ(g.right[1], 500);
  EXPECT_EQ(g.minX, 50);
  EXPECT_EQ(page->columnLeft[1], 300);
  EXPECT_EQ(page->columnRight[1], 500);
  EXPECT_EQ(alpha->gridColumn, 0);
  EXPECT_EQ(beta->gridColumn, 1);
  EXPECT_TRUE(alpha->inGrid && beta->inGrid && alpha->placed && beta->placed);
  EXPECT_FALSE(alpha->columnBreak);
  EXPECT_TRUE(beta->columnBreak);
}

// Page 2 starts a section on a new page with its own size. Its one-column grids go on in that
// section; the two-column grid and the one-column grid after it break the section where the
// blank lines above them ended a paragraph, in a paragraph one twip high, and restate a page size
// that is not page 1's.
TEST(WordComposer, LaterPages) {
  struct Case {
    double w1, h1, w2, h2;
    std::string pagePrefix, sizeWords;
  } cases[] = {
      {595, 842, 595, 842,
       "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn11901\\pghsxn16842\\margl0\\margr0\\margt0"
       "\\margb0",
       ""},
      {612, 792, 792, 612,
       "\\sect\\sbkpage\\sectd\\pard\\plain\\pgwsxn15842\\pghsxn12241\\margl0\\margr0\\margt0"
       "\\margb0",
       "\\pgwsxn15842\\pghsxn12241"},
  };
  for (const Case &c : cases) {
    ModelBuilder b;
    b.addText(b.addPage(c.w1, c.h1), L"One", 72, 100, 20, 32);
    KvPdfPage *page2 = b.addPage(c.w2, c.h2);
    b.addText(page2, L"Two", 72, 100, 20, 32);
    b.addText(page2, L"Three", 72, 100, 40, 52);
    b.addText(page2, L"Left", 72, 200, 66, 78); // 14 points below
    b.addText(page2, L"Right", 300, 400, 66, 78);
    b.addText(page2, L"After", 72, 100, 92, 104); // 14 points below
    auto doc = b.compose();
    ASSERT_EQ(doc->paragraphs.size(), 2u);
    EXPECT_EQ(doc->paragraphs[1]->prefix, c.pagePrefix);
    std::string text = pageText(*doc, 1);
    // No blank lines above "Two": its gap is measured from "One" of page 1 (the same grid
    // number).
    EXPECT_EQ(text.rfind(c.pagePrefix +
                             "\\pard\\plain\\li1440\\sl-240\\slmult0 \\ql{\\f0\\fs20{Two }}\\par\n",
                         0),
              0u)
        << text;
    const std::string twoColumns = blank(280) +
                                   "\\pard\\plain\\sl-1\\slmult0\\sect\\sectd\\sbknone" +
                                   c.sizeWords + " \\cols2";
    const std::string oneColumn =
        blank(280) + "\\pard\\plain\\sl-1\\slmult0\\sect\\sectd\\sbknone" + c.sizeWords +
        " \\pard\\plain\\li1440\\sl-240\\slmult0 "
        "\\ql{\\f0\\fs20{After }}\n";
    EXPECT_NE(text.find(twoColumns), std::string::npos) << text;
    EXPECT_NE(text.find(oneColumn), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "\\sect\\sectd\\sbknone"), 2) << text;
    EXPECT_EQ(pageText(*doc, 0).find("\\pgwsxn"), std::string::npos);
  }
}

TEST(WordComposer, GapsBetweenPlacedTexts) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  b.addText(page, L"One", 72, 200, 100, 112);
  b.addText(page, L"Two", 72, 200, 126, 138);   // 14 points below
  b.addText(page, L"Three", 72, 200, 146, 148); // 8 points below, 2 points high
  b.addText(page, L"Four", 72, 200, 145, 157);  // 3 points above the last bottom
  auto doc = b.compose();
  const std::string section = "\\pard\\plain\\li1440";
  EXPECT_EQ(pageText(*doc, 0),
            repeat(blank(200), 10) + section + "\\sl-240\\slmult0 \\ql{\\f0\\fs20{One }}\\par\n" +
                blank(280) + section + "\\sl-240\\slmult0 \\ql{\\f0\\fs20{Two }}\\par\n" +
                section + "\\sl-200\\slmult0 \\ql{\\f0\\fs20{Three }}\\par\n" + section +
                "\\sl-240\\slmult0 \\ql{\\f0\\fs20{Four }}\n");
  EXPECT_EQ(page->grids.size(), 4u);
}

TEST(WordComposer, WordsAndContinuingLines) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *t = b.addText(page, L"Bold Face more", 72, 172, 20, 32);
  t->words[0].fontBreak = true;
  t->words[1].fontName = "Times New Roman";
  t->words[1].bold = true;
  t->words[2].italic = true;
  t->words[2].fontSize = 12.75;
  b.model.addFontName("Times New Roman");
  auto doc = b.compose();
  EXPECT_EQ(pageText(*doc, 0), blank(200) + blank(200) +
                                   "\\pard\\plain\\li1440\\sl-240\\slmult0 "
                                   "\\ql{\\f0\\fs20{Bold}}\n"
                                   "\\plain\\sl-240\\slmult0 \\ql{\\f1\\fs20\\b{Face }}\n"
                                   "\\plain\\sl-240\\slmult0 \\ql{\\f0\\fs26\\i{more }}\n");
}

// Spaces drawn as a run between two words (a listing's columns) follow the word as drawn.
TEST(WordComposer, RunsOfSpacesBetweenWords) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *t = b.addText(page, L"| name   | count", 72, 172, 20, 32, 10, "Courier");
  t->words[1].spacesAfter = 3;
  auto doc = b.compose();
  EXPECT_NE(pageText(*doc, 0).find("{| }}\n\\plain\\sl-240\\slmult0 \\ql{\\f0\\fs20{name   }}"),
            std::string::npos)
      << pageText(*doc, 0);
}

namespace {

// One word of a line for RaisedAndLoweredWords: its text, left and right edges, baseline and
// size; its box reaches 0.75 of its size above the baseline and 0.25 below (upside down, the
// other way round).
struct PlacedWord {
  const wchar_t *text;
  double x0, x1, baseline, size;
  bool fontBreak = false;
};

// The runs of the page's text: each in brackets, a raised one after "^" and a lowered one after
// "_" with its half-points.
std::string runsOf(const RtfDocument &doc) {
  std::string out;
  for (const auto &run : doc.paragraphs.at(0)->runs) {
    if (run->blankLine) {
      continue;
    }
    if (run->script != RtfScript::kBaseline) {
      out += (run->script == RtfScript::kRaised ? "^" : "_") + std::to_string(run->halfPoints);
    }
    out += "[" + std::string(run->text.begin(), run->text.end()) + "]";
  }
  return out;
}

} // namespace

// A smaller word above or below the baseline under most characters of the line's largest words
// is raised or lowered, in the size of the word on the baseline beside it; a word space next to
// it only where its gap is one (TeX leaves half a point after a script), and on the baseline.
TEST(WordComposer, RaisedAndLoweredWords) {
  struct Case {
    const char *name;
    std::vector<PlacedWord> words;
    std::string runs;
    bool upsideDown = false;
  } cases[] = {
      {"TeX's subscript in another font",
       {{L"Water", 50, 80, 100, 10}, {L"H", 84, 91, 100, 10, true}, {L"2", 91, 95, 101.5, 7},
        {L"O", 95.5, 103, 100, 10}},
       "[Water ][H]_20[2][O ]"},
      {"a browser's superscript in its line's font",
       {{L"r", 50, 54, 100, 14}, {L"2", 54, 61, 95, 11.7}, {L"=", 65.5, 73, 100, 14},
        {L"0.98", 77, 100, 100, 14}},
       "[r]^28[2][ = ][0.98 ]"},
      {"a footnote mark opening its line",
       {{L"1", 50, 54, 96.5, 6}, {L"The", 57, 70, 100, 9}, {L"note", 73, 90, 100, 9}},
       "^18[1][ The ][note ]"},
      {"a mark after a word space", {{L"note", 50, 70, 100, 10}, {L"2", 73, 77, 96, 7}},
       "[note ]^20[2 ]"},
      {"a subscript with a superscript over it",
       {{L"x", 50, 56, 100, 10}, {L"1", 56, 60, 101.5, 7}, {L"2", 56, 60, 96, 7}},
       "[x]_20[1]^20[2 ]"},
      {"small capitals on the baseline",
       {{L"Big", 50, 70, 100, 12}, {L"SMALL", 74, 110, 100, 9.6}}, "[Big ][SMALL ]"},
      {"a bullet a little smaller and a little raised",
       {{L"o", 50, 54, 99, 8.9}, {L"item", 57, 80, 100, 10}}, "[o ][item ]"},
      {"a raised word of the same size",
       {{L"up", 50, 60, 100, 10}, {L"high", 62, 80, 96, 10}}, "[up ][high ]"},
      {"a smaller word less than a tenth of the size off the baseline",
       {{L"base", 50, 70, 100, 10}, {L"low", 70, 80, 100.8, 7}}, "[base ][low ]"},
      {"a smaller word further off the baseline than the size",
       {{L"base", 50, 70, 100, 10}, {L"far", 70, 80, 88, 7}}, "[base ][far ]"},
      {"a word without a baseline",
       {{L"base", 50, 70, 100, 10}, {L"nan", 70, 80, std::nan(""), 7}}, "[base ][nan ]"},
      {"upside down", {{L"r", 50, 54, 100, 14}, {L"2", 54, 61, 105, 11.7}}, "[r]^28[2 ]", true},
  };
  for (const Case &c : cases) {
    ModelBuilder b;
    KvPdfPage *page = b.addPage(612, 792);
    KvPdfText *t = b.addText(page, L"x", 50, 200, 80, 110);
    t->baseline = 100;
    t->words.clear();
    for (const PlacedWord &p : c.words) {
      KvPdfSubText w;
      w.wideText = p.text;
      w.xMin = p.x0, w.xMax = p.x1;
      w.yMin = p.baseline - (c.upsideDown ? 0.25 : 0.75) * p.size;
      w.yMax = p.baseline + (c.upsideDown ? 0.75 : 0.25) * p.size;
      w.baseline = p.baseline;
      w.fontSize = p.size;
      w.fontName = "Arial";
      w.fontBreak = p.fontBreak;
      t->words.push_back(w);
    }
    auto doc = b.compose();
    EXPECT_EQ(runsOf(*doc), c.runs) << c.name;
  }
}

// A right-to-left line makes a right-to-left paragraph; its right-to-left words make
// right-to-left runs, in the order the model holds them (reading order), and a word of one
// link does not join a hyperlink run of the other direction.
TEST(WordComposer, RightToLeftLines) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *t = b.addText(page, L"\x5D3\x5D5\x5D7 Acme Corp .", 72, 172, 20, 32);
  t->rightToLeft = true;
  t->words[0].rightToLeft = true;
  t->words[2].fontBreak = true;
  t->words[3].rightToLeft = true;
  b.addText(page, L"plain", 72, 172, 60, 72);
  auto doc = b.compose();
  const std::string text = pageText(*doc, 0);
  const std::string rightToLeft =
      "\\pard\\plain\\rtlpar\\li1440\\sl-240\\slmult0 "
      "\\ql{\\rtlch\\af0\\afs20\\f0\\fs20{\\u1491 ?\\u1493 ?\\u1495 ? }}\n"
      "\\plain\\rtlpar\\sl-240\\slmult0 \\ql{\\f0\\fs20{Acme }}\n"
      "\\plain\\rtlpar\\sl-240\\slmult0 \\ql{\\f0\\fs20{Corp}}\n"
      "\\plain\\rtlpar\\sl-240\\slmult0 \\ql{\\rtlch\\af0\\afs20\\f0\\fs20{. }}\\par\n";
  EXPECT_EQ(text.substr(2 * blank(200).size(), rightToLeft.size()), rightToLeft);
  // The next line is a left-to-right paragraph again.
  const std::string plain = "\\pard\\plain\\li1440\\sl-240\\slmult0 \\ql{\\f0\\fs20{plain }}\n";
  ASSERT_GE(text.size(), plain.size());
  EXPECT_EQ(text.substr(text.size() - plain.size()), plain);
}

TEST(WordComposer, Hyperlinks) {
  struct Case {
    int actionKind;
    const char *uri;
    int linkIndex;
    bool linked;
  } cases[] = {
      {3, "https://example.com/a", 0, true},
      {3, "HTTP://example.com/", 0, true},
      {3, "mailto:a@b.c", 0, true},
      {3, "ftp://h/f", 0, true},
      {3, "javascript:alert(1)", 0, false},
      {3, "file:///etc/passwd", 0, false},
      {3, "example.com", 0, false},
      {0, "https://example.com/", 0, false},
      {3, "https://example.com/", 1, false},
      {3, "https://example.com/", -1, false},
  };
  for (const Case &c : cases) {
    ModelBuilder b;
    KvPdfPage *page = b.addPage(612, 792);
    KvPdfText *t = b.addText(page, L"here", 72, 100, 20, 32);
    t->words[0].linkIndex = c.linkIndex;
    KvPdfLink link;
    link.actionKind = c.actionKind;
    link.uri = c.uri;
    page->links.push_back(link);
    auto doc = b.compose();
    const auto &runs = doc->paragraphs[0]->runs;
    const auto word = std::find_if(runs.begin(), runs.end(),
                                   [](const auto &r) { return r->text == L"here" || r->text == L"here "; });
    ASSERT_NE(word, runs.end());
    const RtfRun &run = **word;
    EXPECT_EQ(run.hyperlink, c.linked) << c.uri << " " << c.linkIndex;
    EXPECT_EQ(run.url, c.linked ? c.uri : "") << c.uri;
    std::string text = pageText(*doc, 0);
    EXPECT_EQ(text.find("HYPERLINK") != std::string::npos, c.linked) << text;
  }
}

// Consecutive words of one link in one format make one hyperlink; another link, another
// format or a plain word starts a new run. The space after a link's last word is no part of
// the link.
TEST(WordComposer, WordsOfOneLinkMakeOneHyperlink) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *t = b.addText(page, L"see the project page or this one now", 72, 400, 20, 32);
  const int links[] = {-1, 0, 0, 0, -1, 1, 1, 0};
  for (size_t i = 0; i < t->words.size(); ++i) {
    t->words[i].linkIndex = links[i];
  }
  t->words[6].bold = true;
  for (const char *uri : {"https://example.com/p", "mailto:a@example.com"}) {
    KvPdfLink link;
    link.actionKind = 3;
    link.uri = uri;
    page->links.push_back(link);
  }
  auto doc = b.compose();
  std::vector<std::string> runs;
  for (const auto &run : doc->paragraphs[0]->runs) {
    if (!run->blankLine) {
      runs.push_back(std::string(run->text.begin(), run->text.end()) + "|" + run->url);
    }
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"see |", "the project page|https://example.com/p",
                                            " or |", "this |mailto:a@example.com",
                                            "one|mailto:a@example.com",
                                            " now|https://example.com/p", " |"}));
}

// Words painted invisibly are left out; a line of only such words goes, a mixed line keeps
// the box of its shown words.
TEST(WordComposer, InvisibleWordsAreLeftOut) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *hidden = b.addText(page, L"scanned words", 72, 200, 20, 32);
  for (KvPdfSubText &w : hidden->words) {
    w.invisible = true;
  }
  KvPdfText *mixed = b.addText(page, L"shown secret", 72, 272, 40, 52);
  mixed->words[1].invisible = true;
  auto doc = b.compose();
  ASSERT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(page->texts[0], mixed);
  EXPECT_EQ(mixed->xMax, 172);
  std::string text = pageText(*doc, 0);
  EXPECT_NE(text.find("{shown }"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("scanned"), std::string::npos) << text;
}

TEST(WordComposer, TableCells) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfTable table;
  table.x = 100, table.y = 200, table.width = 200, table.height = 50;
  KvPdfTableCell cell;
  cell.x0 = 100, cell.y0 = 200, cell.x1 = 300, cell.y1 = 250, cell.width = 200;
  // Texts of cells live outside the page's flowing texts.
  ModelBuilder holder;
  KvPdfPage *scratch = holder.addPage(612, 792);
  KvPdfText *left = holder.addText(scratch, L"Left", 105, 140, 205, 217);
  KvPdfText *right = holder.addText(scratch, L"Right", 150, 190, 205, 217);
  right->baseline = left->baseline + 1.5;
  KvPdfText *next = holder.addText(scratch, L"Next", 105, 140, 220, 232);
  cell.texts = {left, right, next};
  KvPdfTableCell second = cell;
  second.x0 = 300, second.x1 = 400, second.width = 100, second.column = 2;
  second.texts.clear();
  KvPdfTableCell lower = cell;
  lower.row = 2, lower.mergeFirst = true;
  lower.texts.clear();
  table.cells = {cell, second, lower};
  table.valid = false; // written whatever its flag
  page->tables.push_back(table);
  b.model.addFontName("Arial");
  auto doc = b.compose();
  ASSERT_EQ(doc->textBoxes.size(), 1u);
  const RtfTextBox &box = *doc->textBoxes[0];
  EXPECT_EQ(box.left, 2000);
  EXPECT_EQ(box.top, 4000);
  EXPECT_EQ(box.right, 6000);
  EXPECT_EQ(box.bottom, 5000);
  ASSERT_EQ(box.rows.size(), 2u);
  ASSERT_EQ(box.rows[0]->cells.size(), 2u);
  ASSERT_EQ(box.rows[1]->cells.size(), 1u);
  const RtfTableCell &c = *box.rows[0]->cells[0];
  EXPECT_EQ(c.rightEdge, 4000);
  EXPECT_EQ(c.width, 4000);
  EXPECT_EQ(c.widthType, 3);
  EXPECT_EQ(box.rows[0]->cells[1]->rightEdge, 6000);
  EXPECT_TRUE(box.rows[1]->cells[0]->mergeFirst);
  EXPECT_EQ(writeCellContent(c), "\\pard\\plain\\intbl\\li100\\sl-340\\slmult0 "
                                 "\\ql{\\f0\\fs20{Left }}\n"
                                 "\\plain\\intbl\\sl-340\\slmult0 \\ql{\\f0\\fs20{Right }}\\par\n"
                                 "\\pard\\plain\\intbl\\li100\\sl-300\\slmult0 "
                                 "\\ql{\\f0\\fs20{Next }}\n\\cell\n");
  // Body order: page paragraph, then the box.
  ASSERT_EQ(doc->body.size(), 2u);
  EXPECT_EQ(doc->body[1].kind, kRtfTextBox);
}

TEST(WordComposer, CellGaps) {
  ModelBuilder holder;
  KvPdfPage *scratch = holder.addPage(612, 792);
  // 35 points below the cell top: two blank lines of 10 points, 15 points go into the height.
  KvPdfText *first = holder.addText(scratch, L"A", 90, 140, 235, 247);
  KvPdfText *second = holder.addText(scratch, L"B", 90, 140, 261, 273); // 14 below
  KvPdfText *third = holder.addText(scratch, L"C", 100, 140, 270, 282); // 3 above
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfTable table;
  table.x = 100, table.y = 200, table.width = 100, table.height = 100;
  KvPdfTableCell cell;
  cell.x0 = 100, cell.y0 = 200, cell.x1 = 200, cell.y1 = 300, cell.width = 100;
  cell.texts = {first, second, third};
  table.cells = {cell};
  page->tables.push_back(table);
  b.model.addFontName("Arial");
  auto doc = b.compose();
  const std::string inTableBlank10 = "\\plain\\intbl\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n";
  EXPECT_EQ(writeCellContent(*doc->textBoxes[0]->rows[0]->cells[0]),
            inTableBlank10 + inTableBlank10 +
                "\\pard\\plain\\intbl\\sl-540\\slmult0 \\ql{\\f0\\fs20{A }}\\par\n" +
                "\\plain\\intbl\\sl-280\\slmult0 \\ql{\\f0\\fs18\\par}\n" +
                "\\pard\\plain\\intbl\\sl-240\\slmult0 \\ql{\\f0\\fs20{B }}\\par\n" +
                "\\pard\\plain\\intbl\\sl-240\\slmult0 \\ql{\\f0\\fs20{C }}\n\\cell\n");
}

TEST(WordComposer, FreeTextsBecomeFrames) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  // 5 x 20 points: narrow. Its words are placed one frame each, in the text's colour.
  KvPdfText *narrow = b.addText(page, L"a b c", 100, 105, 100, 120, 10, "Arial", 0x0000C0);
  for (KvPdfSubText &w : narrow->words) {
    w.color = 0x7F7F7F;
  }
  b.model.addColor(0x7F7F7F);
  narrow->words[0].xMin = 100, narrow->words[0].xMax = 130;
  auto doc = b.compose();
  EXPECT_TRUE(page->texts.empty());
  ASSERT_EQ(page->freeTexts.size(), 1u);
  ASSERT_EQ(doc->textFrames.size(), 3u);
  const std::vector<std::wstring> words = {L"a", L"b", L"c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(doc->textFrames[i]->run->text, words[i]);
    EXPECT_EQ(doc->textFrames[i]->run->colorIndex, 1); // 0x0000C0, not the word's 0x7F7F7F
  }
  std::string frame = writeTextFrame(*doc->textFrames[0]);
  EXPECT_EQ(frame.rfind("{\\shp{\\*\\shpinst\\shpleft2000\\shptop2000\\shpright2600\\shpbottom2400",
                        0),
            0u)
      << frame;
  EXPECT_NE(frame.find("{\\shptxt\\plain\\sl0\\slmult0 \\ql{\\f0\\fs20\\cf1{a}}\n}}}\n"),
            std::string::npos)
      << frame;
  // Body: page paragraph, then the frames.
  ASSERT_EQ(doc->body.size(), 4u);
  EXPECT_EQ(doc->body[3].kind, kRtfTextFrame);
  EXPECT_EQ(doc->body[3].index, 3);
}

// Axis labels set at 45 degrees and words turned a quarter: a line holding such a word is
// placed word by word in frames and takes no room in the page's flow, whatever its box.
TEST(WordComposer, TurnedAndSlantedWordsStandApart) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  b.addText(page, L"Title", 72, 300, 40, 52);
  KvPdfText *slanted = b.addText(page, L"Cat egory", 100, 160, 300, 330);
  slanted->words[1].horizontal = false;
  KvPdfText *turned = b.addText(page, L"W", 200, 220, 600, 620);
  turned->words[0].horizontal = false;
  auto doc = b.compose();
  EXPECT_EQ(page->texts.size(), 1u);
  EXPECT_EQ(page->freeTexts, (std::vector<KvPdfText *>{turned, slanted}));
  ASSERT_EQ(doc->textFrames.size(), 3u);
  EXPECT_EQ(doc->textFrames[0]->run->text, L"W");
  EXPECT_EQ(doc->textFrames[2]->run->text, L"egory");
  // The flow: the blank lines down to the title, and the title.
  EXPECT_EQ(pageText(*doc, 0),
            repeat(blank(200), 4) +
                "\\pard\\plain\\li1440\\sl-240\\slmult0 \\ql{\\f0\\fs20{Title }}\n");
}

// Lines at an angle: a row of axis labels whose boxes overlap one another stands a text box per
// label, each label whole, out of the flow; a few overlapping lines, and a line alone, stay in
// the flow as lines of text.
TEST(WordComposer, RowsOfLabelsAtAnAngleStandInTextBoxes) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  std::vector<KvPdfText *> labels;
  for (int i = 0; i < 6; ++i) {
    KvPdfText *t = b.addText(page, L"Station " + std::to_wstring(i + 1), 100 + 20.0 * i,
                             160 + 20.0 * i, 400, 410);
    t->angle = 45;
    labels.push_back(t);
  }
  for (int i = 0; i < 4; ++i) {
    b.addText(page, L"Fan " + std::to_wstring(i), 100 + 30.0 * i, 160 + 30.0 * i, 200, 210)
        ->angle = 30;
  }
  b.addText(page, L"Turned a little", 300, 400, 100, 110)->angle = 5;
  auto doc = b.compose();
  EXPECT_EQ(page->freeTexts.size(), 6u);
  EXPECT_EQ(page->texts.size(), 5u);
  ASSERT_EQ(doc->textFrames.size(), 6u);
  for (const auto &frame : doc->textFrames) {
    ASSERT_EQ(frame->more.size(), 1u);
    EXPECT_EQ(frame->run->text, L"Station ");
    const std::string written = writeTextFrame(*frame);
    EXPECT_NE(written.find("{Station }}\n\\plain"), std::string::npos) << written;
  }
  std::vector<std::wstring> numbers;
  for (const auto &frame : doc->textFrames) {
    numbers.push_back(frame->more[0]->text);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5", L"6"}));
  EXPECT_TRUE(labels[0]->crowdedAtAngle);
  const std::string text = pageText(*doc, 0);
  EXPECT_NE(text.find("{Turned "), std::string::npos) << text;
  EXPECT_NE(text.find("{Fan "), std::string::npos) << text;
}

// Columns of vertical writing are paragraphs of the page's flow, right to left, each in a frame
// of vertical text flow where the column stands: its right edge kept, at least a line and a
// half of the font wide and a glyph longer than the column. No frame per word. The columns
// stand in the flow where they stand on the page: after the heading above them, before the line
// below them, whose blank lines start paragraphs of their own, without the frames' position.
TEST(WordComposer, VerticalColumnsAreFramedParagraphs) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(300, 400);
  b.addText(page, L"Heading", 20, 100, 8, 20);
  b.addText(page, L"Title", 20, 80, 350, 362);
  KvPdfText *left = b.addText(page, L"\u65E5\u672C\u8A9E", 218, 234, 30, 78, 16);
  KvPdfText *right = b.addText(page, L"\u3042\u3044\u3046\u3048\u304A", 242, 258, 30, 110, 16);
  for (KvPdfText *t : {left, right}) {
    t->verticalWriting = true;
    t->baseline = (t->xMin + t->xMax) / 2;
    t->words[0].horizontal = false;
  }
  auto doc = b.compose();
  EXPECT_TRUE(doc->textFrames.empty());
  const std::string text = pageText(*doc, 0);
  const size_t heading = text.find("{Heading }}\\par\n");
  const size_t first = text.find("\\pard\\plain\\pvpg\\phpg\\posx4680\\posy600\\absw480\\absh-1920"
                                 "\\frmtxtbrl\\sl0\\slmult0 \\ql{");
  const size_t second = text.find("\\pard\\plain\\pvpg\\phpg\\posx4200\\posy600\\absw480\\absh-1280"
                                  "\\frmtxtbrl\\sl0\\slmult0 \\ql{");
  const size_t title = text.find("{Title }}");
  ASSERT_NE(heading, std::string::npos) << text;
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  ASSERT_NE(title, std::string::npos) << text;
  EXPECT_LT(heading, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, title);
  const size_t secondEnd = text.find("{\\u26085 ?\\u26412 ?\\u-30050 ? }}\\par\n", second);
  ASSERT_NE(secondEnd, std::string::npos) << text;
  EXPECT_NE(text.find("{\\u12354 ?\\u12356 ?\\u12358 ?\\u12360 ?\\u12362 ? }}\\par\n", first),
            std::string::npos);
  // The blank lines above the title: the first one resets the paragraph.
  const size_t afterFrames = text.find('\n', secondEnd) + 1;
  const std::string blankLine = "\\pard\\plain\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n";
  EXPECT_EQ(text.substr(afterFrames, blankLine.size()), blankLine);
  EXPECT_EQ(countOf(text, "\\pvpg"), 2);
}

// Texts that reach the flow out of their order down the page, each a grid of its own, do not
// pile blank lines up: the blank lines of a page never carry its flow past the page's bottom,
// less the lines still to come.
TEST(WordComposer, FlowStaysWithinThePage) {
  const double tops[] = {100, 1900, 100, 1900, 100, 1900};
  ModelBuilder b;
  KvPdfPage *page = b.addPage(1247, 1984);
  for (int i = 0; i < 6; ++i) {
    b.addText(page, L"label", 100 + 100 * i, 160 + 100 * i, tops[i], tops[i] + 12);
  }
  auto doc = b.compose();
  ASSERT_EQ(page->grids.size(), 6u);
  double blankLines = 0, lines = 0;
  for (const auto &run : doc->paragraphs.at(0)->runs) {
    const double points = -run->lineSpacing * 28.346;
    if (run->blankLine) {
      blankLines += points;
    } else if (run->newParagraph) {
      lines += points;
    }
  }
  EXPECT_LE(blankLines, 1984);
  EXPECT_LE(blankLines + lines, 1984 + 1e-3);
  EXPECT_GE(blankLines, 1900 - 100 - 12) << "the first jump down the page is kept";
  // One section: the grids are all of one column.
  EXPECT_EQ(countOf(pageText(*doc, 0), "\\sect"), 0);
}

// A page without flowing text (blank, or only pictures) and a document without pages still have
// a paragraph: readers refuse a document without one.
TEST(WordComposer, PagesWithoutTextHaveAnEmptyParagraph) {
  const std::string empty = "\\pard\\plain\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n";
  ModelBuilder b;
  b.addPage(612, 792);
  KvPdfPage *second = b.addPage(612, 792);
  addImage(*second, "/nonexistent.png", 10, 10, 100, 100);
  auto doc = b.compose();
  ASSERT_EQ(doc->paragraphs.size(), 2u);
  EXPECT_EQ(pageText(*doc, 0), empty);
  EXPECT_EQ(pageText(*doc, 1), doc->paragraphs[1]->prefix + empty);
  ASSERT_EQ(doc->body.size(), 3u);
  EXPECT_EQ(doc->body[1].kind, kRtfParagraph);
  EXPECT_EQ(doc->body[2].kind, kRtfPicture);

  KvPdf none;
  RtfDocument noPages;
  composeWordDocument(none, noPages);
  ASSERT_EQ(noPages.paragraphs.size(), 1u);
  EXPECT_EQ(writeParagraph(*noPages.paragraphs[0]), empty);
}

TEST(WordComposer, PicturesAndShapes) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  auto *image = new KvPdfImage;
  image->x = 28.346, image->y = 56.692, image->width = 85.038, image->height = 113.384;
  image->path = "/tmp/pic.png";
  page->images.push_back(image);
  KvPdfPathShape shape;
  shape.paintKind = 0;
  shape.red = 1;
  shape.lineWidth = 0.5;
  KvPdfPathSegment seg;
  seg.x0 = 10, seg.y0 = 20, seg.x1 = 110, seg.y1 = 20;
  seg.red = 255, seg.green = 0, seg.blue = 0;
  seg.type = kSegmentLine;
  seg.c2y = 7;
  shape.segments.push_back(seg);
  page->shapes.push_back(shape);
  auto doc = b.compose();
  ASSERT_EQ(doc->pictures.size(), 1u);
  const RtfPicture &p = *doc->pictures[0];
  EXPECT_EQ(p.path, "/tmp/pic.png");
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  EXPECT_NEAR(p.width, 3, 1e-12);
  EXPECT_NEAR(p.height, 4, 1e-12);
  ASSERT_EQ(doc->shapes.size(), 1u);
  const RtfShape &s = *doc->shapes[0];
  EXPECT_EQ(s.paintKind, 0);
  EXPECT_EQ(s.red, 1);
  EXPECT_EQ(s.lineWidth, 0.5);
  ASSERT_EQ(s.segments.size(), 1u);
  EXPECT_EQ(s.segments[0].x1, 110);
  EXPECT_EQ(s.segments[0].control2Y, 7);
  EXPECT_EQ(s.segments[0].type, 0);
  EXPECT_EQ(s.segments[0].red, 255);
  std::string line = writeShape(s);
  EXPECT_NE(line.find("\\shpleft200\\shptop400\\shpright2200\\shpbottom400"), std::string::npos);
  EXPECT_NE(line.find("{\\sp{\\sn lineWidth}{\\sv 6350}}\n{\\sp{\\sn lineColor}{\\sv 255}}"),
            std::string::npos);
  // Body: page paragraph, picture, shape.
  ASSERT_EQ(doc->body.size(), 3u);
  EXPECT_EQ(doc->body[1].kind, kRtfPicture);
  EXPECT_EQ(doc->body[2].kind, kRtfShape);
}

TEST(WordComposer, ColourAndFontTables) {
  ModelBuilder b;
  b.model.addColor(0x0000C0);
  b.model.addColor(0x7F7F7F);
  b.model.addFontName("Times New Roman");
  b.model.addFontName("Arial");
  EXPECT_EQ(buildColorTable(b.model),
            "\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red127\\green127\\blue127;"
            "\\red0\\green0\\blue255;");
  EXPECT_EQ(buildFontList(b.model), "Arial;Times New Roman;");
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *t = b.addText(page, L"x", 72, 100, 20, 32, 10, "Arial", 0x7F7F7F);
  t->words[0].color = 0x123456;    // not registered: the blue entry
  t->words[0].fontName = "Symbol"; // not registered: the first font, which the table holds
  auto doc = b.compose();
  EXPECT_NE(pageText(*doc, 0).find("\\ql{\\f0\\fs20\\cf3{x }}"), std::string::npos)
      << pageText(*doc, 0);
  EXPECT_EQ(doc->getFontList(), "Arial;Times New Roman;");
}

// Runs holding Chinese, Japanese or Korean characters name a font of their script (the PDF
// font's own name when it is such a family) as their font and their East Asian font, with the
// script's character set in the font table; every font number the document uses is one the
// table defines.
TEST(WordComposer, CjkRunsNameAFontOfTheirScript) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  b.addText(page, L"Latin \x4E2D\x6587", 72, 300, 100, 112, 10, "Times New Roman");
  b.addText(page, L"\x3072\x3089\x304C\x306A \x65E5\x672C", 72, 300, 120, 132, 10,
            "Times New Roman");
  b.addText(page, L"\xD55C\xAD6D\xC5B4", 72, 300, 140, 152, 10, "Helvetica");
  b.addText(page, L"\x5B8B\x4F53", 72, 300, 160, 172, 10, "SimSun");
  KvPdfText *stray = b.addText(page, L"\x4E0A\x6D77 x", 72, 300, 180, 192, 10, "Arial");
  stray->words[1].fontName = "Symbol"; // not registered
  ScratchDir dir;
  b.model.outputPath = dir.file("cjk.doc");
  ASSERT_EQ(b.model.writeWordDocument(), 0);
  const std::string rtf = readWholeFile(b.model.outputPath);
  const std::vector<std::string> table = fontTable(rtf);
  const std::vector<std::string> expected = {
      "{\\f0 Arial;}",
      "{\\f1 Helvetica;}",
      "{\\f2\\fnil\\fcharset134 SimSun;}",
      "{\\f3 Times New Roman;}",
      "{\\f4\\fnil\\fcharset128 MS Mincho;}",
      "{\\f5\\fnil\\fcharset129 Malgun Gothic;}",
  };
  EXPECT_EQ(table, expected) << rtf.substr(0, 400);
  const std::string run = "\\hich\\af%\\dbch\\af%\\loch\\f%\\fs20";
  auto cjkRun = [&](int font) {
    std::string r;
    for (char c : run) {
      r += c == '%' ? std::to_string(font) : std::string(1, c);
    }
    return r;
  };
  // Chinese in Times New Roman and the SimSun word take SimSun; the kana word and the Han word
  // of the Japanese line take MS Mincho and SimSun; Hangul takes Malgun Gothic.
  EXPECT_NE(rtf.find(cjkRun(2) + "{\\u20013 ?\\u25991 ? }"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find(cjkRun(4) + "{\\u12402 ?"), std::string::npos);
  EXPECT_NE(rtf.find(cjkRun(2) + "{\\u26085 ?"), std::string::npos);
  EXPECT_NE(rtf.find(cjkRun(5) + "{\\u-10916 ?"), std::string::npos);
  EXPECT_NE(rtf.find(cjkRun(2) + "{\\u23435 ?"), std::string::npos);
  EXPECT_NE(rtf.find("\\f3\\fs20{Latin }"), std::string::npos);
  for (int index : fontIndices(rtf)) {
    EXPECT_LT(index, static_cast<int>(table.size())) << rtf;
  }
  // The style sheet's East Asian font is the first one of the table.
  EXPECT_NE(rtf.find("\\loch\\f0\\hich\\af0\\dbch\\af2\\cgrid\\langnp1033"), std::string::npos);
}

// A document without Chinese, Japanese or Korean text keeps its font table as the model gives
// it, and every font number it uses is one of them.
TEST(WordComposer, EveryFontNumberIsInTheTable) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  b.addText(page, L"one two", 72, 300, 100, 112, 10, "Arial");
  b.addText(page, L"three", 72, 300, 120, 132, 10, "Times New Roman");
  ScratchDir dir;
  b.model.outputPath = dir.file("latin.doc");
  ASSERT_EQ(b.model.writeWordDocument(), 0);
  const std::string rtf = readWholeFile(b.model.outputPath);
  const std::vector<std::string> table = fontTable(rtf);
  EXPECT_EQ(table, (std::vector<std::string>{"{\\f0 Arial;}", "{\\f1 Times New Roman;}"}));
  for (int index : fontIndices(rtf)) {
    EXPECT_LT(index, static_cast<int>(table.size())) << rtf;
  }
}

// Freeing what a page held, after its analysis (line text forms) and after its emission (words,
// grids, shapes), and writing each page as it is composed leave the file as it is with the whole
// model kept: the last text of a page still joins the first grid of the next.
TEST(WordComposer, FreedPagesWriteTheSameDocument) {
  auto build = [](ModelBuilder &b) {
    for (int p = 0; p < 3; ++p) {
      KvPdfPage *page = b.addPage(612, 792);
      b.addText(page, L"Heading of the page", 72, 400, 60, 74, 14, "Helvetica-BoldOblique");
      b.addText(page, L"left column words", 72, 250, 100, 112);
      b.addText(page, L"right column words", 320, 520, 100, 112, 10, "Times New Roman");
      b.addText(page, L"left again", 72, 200, 114, 126);
      b.addText(page, L"right again", 320, 480, 114, 126, 12, "Arial", 0x0000FF);
      b.addText(page, L"closing line", 72, 300, 700 + p * 10, 712 + p * 10);
      KvPdfPathShape shape;
      KvPdfPathSegment segment;
      segment.type = kSegmentLine;
      segment.x0 = 72, segment.y0 = 90, segment.x1 = 540, segment.y1 = 90;
      shape.paintKind = 0;
      shape.segments.push_back(segment);
      page->shapes.push_back(shape);
    }
  };
  ScratchDir dir;
  // 0: whole model kept; 1: pages freed once composed; 2: line text forms freed first as well;
  // 3: the Word writer, which writes each page as it is composed.
  std::string written[4];
  for (int mode = 0; mode < 4; ++mode) {
    ModelBuilder b;
    build(b);
    const std::string path = dir.file("out" + std::to_string(mode) + ".doc");
    if (mode == 2) {
      for (KvPdfPage *page : b.model.pages) {
        releaseUnwrittenText(*page);
        for (KvPdfText *t : page->texts) {
          EXPECT_TRUE(t->wideText.empty());
          EXPECT_FALSE(t->words.empty());
        }
      }
    }
    if (mode == 3) {
      b.model.outputPath = path;
      ASSERT_EQ(b.model.writeWordDocument(), 0);
    } else {
      RtfDocument doc;
      composeWordDocument(b.model, doc, [mode](KvPdfPage &page) {
        if (mode > 0) {
          releaseComposedPage(page);
        }
      });
      ASSERT_TRUE(writeRtfDocument(doc, path));
    }
    written[mode] = readWholeFile(path);
    for (KvPdfPage *page : b.model.pages) {
      ASSERT_EQ(page->texts.size(), 6u);
      EXPECT_EQ(page->grids.empty(), mode > 0);
      EXPECT_EQ(page->shapes.empty(), mode > 0);
      for (KvPdfText *t : page->texts) {
        EXPECT_EQ(t->words.empty(), mode > 0);
      }
    }
  }
  EXPECT_NE(written[0].find("{again }"), std::string::npos);
  EXPECT_NE(written[0].find("\\cols2"), std::string::npos);
  for (int mode = 1; mode < 4; ++mode) {
    EXPECT_EQ(written[mode], written[0]) << "mode " << mode;
  }
}

TEST(WordComposer, WriteWordDocument) {
  ScratchDir dir;
  KvPdf model;
  model.outputPath = dir.file("out.doc");
  EXPECT_EQ(model.writeWordDocument(), 0);
  std::string text = readWholeFile(model.outputPath);
  // A document without pages still has a body: one empty paragraph.
  EXPECT_EQ(text.size(), 1315u);
  const std::string end = "\\nogrowautofit \\pard\\plain\\sl-200\\slmult0 \\ql{\\f0\\fs18\\par}\n}";
  EXPECT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << text;
  model.outputPath = dir.file("missing/out.doc");
  EXPECT_EQ(model.writeWordDocument(), -1);
  EXPECT_FALSE(fileExists(model.outputPath));
}

TEST(ColumnGrids, JoinHeadingAndColumns) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  KvPdfText *heading = b.addText(page, L"Heading", 50, 500, 70, 82);
  KvPdfText *a = b.addText(page, L"A", 50, 250, 100, 112);
  KvPdfText *bb = b.addText(page, L"B", 300, 500, 100, 112);
  KvPdfText *c = b.addText(page, L"C", 50, 240, 126, 138);
  KvPdfText *d = b.addText(page, L"D", 310, 520, 126, 138);
  analyseColumnGrids(*page);
  ASSERT_EQ(page->grids.size(), 2u);
  EXPECT_EQ(page->gridCount, 2);
  EXPECT_EQ(page->grids[0].columnCount, 1);
  EXPECT_EQ(page->grids[1].columnCount, 2);
  // The joined band widens the grid's columns to the union of both bands.
  EXPECT_EQ(page->grids[1].left[1], 300);
  EXPECT_EQ(page->grids[1].right[1], 520);
  EXPECT_EQ(page->grids[1].right[0], 250);
  EXPECT_EQ(page->columnRight[1], 520);
  EXPECT_EQ((std::vector<KvPdfText *>{heading, a, c, bb, d}), page->texts);
  for (KvPdfText *t : {a, bb, c, d}) {
    EXPECT_EQ(t->gridIndex, 2);
    EXPECT_TRUE(t->placed);
  }
  EXPECT_EQ(heading->gridIndex, 1);
  // Only the texts that made the grid are inGrid.
  EXPECT_TRUE(heading->inGrid && a->inGrid && bb->inGrid);
  EXPECT_FALSE(c->inGrid || d->inGrid);
  EXPECT_EQ(c->gridColumn, 0);
  EXPECT_EQ(d->gridColumn, 1);
  EXPECT_TRUE(bb->columnBreak);
  EXPECT_FALSE(heading->columnBreak || a->columnBreak || c->columnBreak || d->columnBreak);
  EXPECT_EQ(page->grids[1].minX, 50);
  EXPECT_TRUE(page->freeTexts.empty());
}

TEST(ColumnGrids, NoJoinAcrossOverlappingGaps) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  b.addText(page, L"A", 50, 250, 100, 112);
  b.addText(page, L"B", 300, 500, 100, 112);
  // The second band's first column reaches past the first band's second column start.
  b.addText(page, L"C", 50, 320, 126, 138);
  b.addText(page, L"D", 330, 500, 126, 138);
  analyseColumnGrids(*page);
  EXPECT_EQ(page->grids.size(), 2u);
}

TEST(ColumnGrids, Ratios) {
  struct Case {
    double width, height;
    bool free;
  } cases[] = {{5, 20, true}, {10, 20, false}, {9.99, 20, true}, {10, 0, false},
               {0, 0, false}, {-5, 20, true},  {10, -20, true}};
  for (const Case &c : cases) {
    ModelBuilder b;
    KvPdfPage *page = b.addPage(595, 842);
    KvPdfText *t = b.addText(page, L"x", 100, 100 + c.width, 100, 100 + c.height);
    analyseColumnGrids(*page);
    EXPECT_EQ(t->outsideGrid, c.free) << c.width << " x " << c.height;
    EXPECT_EQ(page->freeTexts.size(), c.free ? 1u : 0u);
    EXPECT_EQ(page->texts.size(), c.free ? 0u : 1u);
  }
}

TEST(ColumnGrids, BandEndsAfter61Boxes) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  std::vector<KvPdfText *> texts;
  for (int k = 0; k < 62; ++k) {
    // Every box straddles its neighbours' right edges: one column.
    texts.push_back(b.addText(page, L"w", k, k + 100, 100, 112));
  }
  analyseColumnGrids(*page);
  ASSERT_EQ(page->grids.size(), 2u);
  EXPECT_EQ(page->grids[0].columnCount, 1);
  for (int k = 0; k < 61; ++k) {
    EXPECT_EQ(texts[k]->gridIndex, 1) << k;
  }
  EXPECT_EQ(texts[61]->gridIndex, 2);
}

TEST(ColumnGrids, FiftyColumnsAtMost) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  std::vector<KvPdfText *> texts;
  for (int k = 0; k < 55; ++k) {
    texts.push_back(b.addText(page, L"w", 10 * k, 10 * k + 8, 100, 112));
  }
  auto doc = b.compose();
  ASSERT_EQ(page->grids.size(), 1u);
  EXPECT_EQ(page->grids[0].columnCount, 50);
  EXPECT_EQ(page->grids[0].left[49], 490);
  EXPECT_EQ(page->texts.size(), 50u);
  EXPECT_EQ((std::vector<KvPdfText *>{texts[54], texts[53], texts[52], texts[51], texts[50]}),
            page->freeTexts);
  EXPECT_EQ(doc->textFrames.size(), 5u);
  EXPECT_NE(pageText(*doc, 0).find("\\cols50\\marglsxn0\\colno1\\colw200\\colno2\\colw200"),
            std::string::npos);
  EXPECT_NE(pageText(*doc, 0).find("\\colno50\\colw2100\\pard"), std::string::npos);
}

TEST(ColumnGrids, SharedCornerKeepsBothTexts) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *same = b.addText(page, L"Same", 72, 150, 100, 112);
  KvPdfText *other = b.addText(page, L"Other", 72, 200, 100, 112);
  auto doc = b.compose();
  EXPECT_EQ(page->texts, std::vector<KvPdfText *>{same});
  EXPECT_EQ(page->freeTexts, std::vector<KvPdfText *>{other});
  EXPECT_NE(pageText(*doc, 0).find("{Same }"), std::string::npos);
  ASSERT_EQ(doc->textFrames.size(), 1u);
  EXPECT_EQ(doc->textFrames[0]->run->text, L"Other");
}

TEST(ColumnGrids, FreeTextsInReverseOrder) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  KvPdfText *n1 = b.addText(page, L"1", 10, 15, 100, 120);
  KvPdfText *wide = b.addText(page, L"wide", 100, 300, 130, 142);
  KvPdfText *n2 = b.addText(page, L"2", 10, 15, 150, 170);
  KvPdfText *n3 = b.addText(page, L"3", 20, 25, 150, 170);
  analyseColumnGrids(*page);
  EXPECT_EQ((std::vector<KvPdfText *>{n3, n2, n1}), page->freeTexts);
  EXPECT_EQ(page->texts, std::vector<KvPdfText *>{wide});
}

TEST(ColumnGrids, TopOfGridIsHighestColumnStart) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  KvPdfText *a = b.addText(page, L"A", 50, 250, 100, 112);
  b.addText(page, L"B", 300, 500, 95, 110);
  analyseColumnGrids(*page);
  EXPECT_EQ(a->yMin, 95);
  EXPECT_EQ(page->grids.size(), 1u);
}

TEST(ColumnGrids, TouchingBoxesMakeSeparateColumns) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(595, 842);
  KvPdfText *a = b.addText(page, L"A", 50, 200, 100, 112);
  KvPdfText *c = b.addText(page, L"C", 200, 400, 100, 112);
  auto doc = b.compose();
  ASSERT_EQ(page->grids.size(), 1u);
  EXPECT_EQ(page->grids[0].columnCount, 2);
  EXPECT_EQ(page->grids[0].right[0], 200);
  // C's xMin lies on the first column's right edge: it is found there. The second column
  // keeps its bounds all the same, so its section width is not negative.
  EXPECT_EQ(a->gridColumn, 0);
  EXPECT_EQ(c->gridColumn, 0);
  EXPECT_EQ(page->grids[0].left[1], 200);
  EXPECT_EQ(page->grids[0].right[1], 400);
  EXPECT_NE(pageText(*doc, 0).find("\\cols2\\marglsxn1000\\colno1\\colw3000\\colno2\\colw7900"),
            std::string::npos);
}

namespace {

// Lines of a column: `count` lines of 10 points from x0 to x1, one every 12 points from y.
std::vector<KvPdfText *> addColumn(ModelBuilder &b, KvPdfPage *page, const std::wstring &prefix,
                                   double x0, double x1, double y, int count,
                                   bool rightToLeft = false) {
  std::vector<KvPdfText *> out;
  for (int k = 0; k < count; ++k) {
    KvPdfText *t = b.addText(page, prefix + std::to_wstring(k + 1) + L" runs on", x0, x1,
                             y + 12 * k, y + 12 * k + 10);
    t->rightToLeft = rightToLeft;
    out.push_back(t);
  }
  return out;
}

// The page's texts in page order (truncated baseline, then xMin), as the model gives them.
void pageOrder(KvPdfPage *page) {
  std::stable_sort(page->texts.begin(), page->texts.end(),
                   [](const KvPdfText *a, const KvPdfText *b) { return *a < *b; });
}

} // namespace

// A section of columns of running text is one grid read a column to its end, then the next,
// whatever the heights of the lines beside each other; a line parted at a wide space goes on in
// its line's paragraph.
TEST(ColumnGrids, SectionsOfRunningText) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  KvPdfText *top = b.addText(page, L"across the page", 72, 540, 70, 80);
  std::vector<KvPdfText *> left = addColumn(b, page, L"L", 72, 300, 100, 5);
  KvPdfText *piece = b.addText(page, L"after a wide space", 200, 300, 148, 158);
  left[4]->xMax = 170;
  std::vector<KvPdfText *> right = addColumn(b, page, L"R", 312, 540, 106, 4);
  KvPdfText *end = b.addText(page, L"across again", 72, 540, 200, 210);
  pageOrder(page);
  auto doc = b.compose();
  std::vector<KvPdfText *> expected = {top};
  expected.insert(expected.end(), left.begin(), left.end());
  expected.push_back(piece);
  expected.insert(expected.end(), right.begin(), right.end());
  expected.push_back(end);
  EXPECT_EQ(page->texts, expected);
  ASSERT_EQ(page->grids.size(), 3u);
  const KvPdfColumnGrid &grid = page->grids[1];
  EXPECT_EQ(grid.columnCount, 2);
  EXPECT_FALSE(grid.rightToLeft);
  EXPECT_EQ(grid.left[1], 312);
  EXPECT_TRUE(right[0]->columnBreak);
  EXPECT_FALSE(piece->placed);
  EXPECT_TRUE(left[4]->placed && right[0]->placed);
  const std::string text = pageText(*doc, 0);
  EXPECT_NE(text.find("\\cols2\\marglsxn1440\\colno1\\colw4800\\colno2\\colw6000"),
            std::string::npos)
      << text;
  // The piece goes on in the paragraph of its line: no paragraph ends between them.
  const size_t l5 = text.find("{L5 "), after = text.find("{after ");
  ASSERT_NE(l5, std::string::npos);
  EXPECT_EQ(text.substr(l5, after - l5).find("}\\par\n"), std::string::npos) << text.substr(l5, after - l5);
}

// A section whose lines read right to left is written from its right column: a section of
// right-to-left columns, each as wide as from its right edge to the next one's, the last
// reaching the page's left edge.
TEST(ColumnGrids, RightToLeftSections) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  std::vector<KvPdfText *> left = addColumn(b, page, L"L", 72, 300, 100, 4, true);
  std::vector<KvPdfText *> right = addColumn(b, page, L"R", 312, 540, 100, 4, true);
  pageOrder(page);
  auto doc = b.compose();
  std::vector<KvPdfText *> expected = right;
  expected.insert(expected.end(), left.begin(), left.end());
  EXPECT_EQ(page->texts, expected);
  ASSERT_EQ(page->grids.size(), 1u);
  EXPECT_TRUE(page->grids[0].rightToLeft);
  EXPECT_EQ(page->grids[0].left[0], 312);
  EXPECT_EQ(right[0]->gridColumn, 0);
  EXPECT_EQ(left[0]->gridColumn, 1);
  EXPECT_TRUE(left[0]->columnBreak);
  const std::string text = pageText(*doc, 0);
  EXPECT_NE(text.find("\\rtlsect \\cols2\\margrsxn1440\\colno1\\colw4800\\colno2\\colw6000"),
            std::string::npos)
      << text;
}

// A note in the margin beside a paragraph is a framed paragraph where it stands, in the flow
// after the line beside it; the paragraph's lines stay one grid after the other.
TEST(ColumnGrids, NotesInTheMarginAreFramedParagraphs) {
  ModelBuilder b;
  KvPdfPage *page = b.addPage(612, 792);
  std::vector<KvPdfText *> body = addColumn(b, page, L"P", 72, 360, 100, 5);
  KvPdfText *note = b.addText(page, L"a note", 367, 420, 112, 121, 9);
  pageOrder(page);
  auto doc = b.compose();
  EXPECT_TRUE(note->marginNote);
  EXPECT_EQ(page->freeTexts, std::vector<KvPdfText *>{note});
  EXPECT_TRUE(doc->textFrames.empty());
  const std::string text = pageText(*doc, 0);
  const size_t p2 = text.find("{P2 "), frame = text.find("\\pvpg\\phpg\\posx7340\\posy2240"),
               p3 = text.find("{P3 ");
  EXPECT_LT(p2, frame) << text;
  EXPECT_LT(frame, p3);
  EXPECT_NE(text.find("\\absw1240\\absh180", frame), std::string::npos);
  EXPECT_NE(text.find("{a }", frame), std::string::npos);
}
