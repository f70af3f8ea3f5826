// Link pieces: URI link areas cut text lines into linked and plain pieces; the page's texts are
// re-ordered by truncated baseline and xMin without duplicates.
#include "analysis/PageLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/KvPdf.h"

namespace {

constexpr int kGoTo = 0;
constexpr int kUri = 3;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::wstring kAlphabet = L"ABCDEFGHIJKLMNOPQRST"; // 20 characters

struct TextSpec {
  std::wstring text;
  double xMin, xMax, baseline;
};

struct LinkSpec {
  double x0, x1;
  double top = 292, bottom = 302;
  int kind = kUri;
  std::string uri = "https://example.org/a";
};

// One expected piece: 'L' linked, 'P' plain.
struct Piece {
  char kind;
  std::wstring text;
};

std::string narrow(const std::wstring &w) {
  std::string s;
  for (wchar_t c : w) {
    s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return s;
}

KvPdfText *makeText(const TextSpec &spec) {
  KvPdfText *t = new KvPdfText;
  t->wideText = spec.text;
  t->text = narrow(spec.text);
  t->xMin = spec.xMin;
  t->xMax = spec.xMax;
  t->baseline = spec.baseline;
  t->yMin = spec.baseline - 8;
  t->yMax = spec.baseline + 2;
  return t;
}

KvPdfLink makeLink(const LinkSpec &spec) {
  KvPdfLink link;
  link.x0 = spec.x0;
  link.x1 = spec.x1;
  link.top = spec.top;
  link.bottom = spec.bottom;
  link.actionKind = spec.kind;
  link.uri = spec.uri;
  link.target = spec.uri;
  return link;
}

// A model with one page holding the texts and links, after attachUriLinks.
struct LinkedPage {
  LinkedPage(const std::vector<TextSpec> &texts, const std::vector<LinkSpec> &links) {
    page = new KvPdfPage;
    page->owner = &model;
    model.pages.push_back(page);
    for (const TextSpec &t : texts) {
      page->texts.push_back(makeText(t));
    }
    for (const LinkSpec &l : links) {
      page->links.push_back(makeLink(l));
    }
    attachUriLinks(&model, 0);
  }
  KvPdf model;
  KvPdfPage *page;
};

std::string describe(const std::vector<KvPdfLinkRun> &runs) {
  std::string s;
  for (const KvPdfLinkRun &r : runs) {
    s += std::string(r.isLink ? "L\"" : "P\"") + narrow(r.text) + "\" ";
  }
  return s;
}

void expectPieces(const KvPdfText *t, const std::vector<Piece> &expected, const std::string &uri,
                  const std::string &label) {
  SCOPED_TRACE(label + ": " + describe(t->linkRuns));
  EXPECT_EQ(t->hasLinks, !expected.empty());
  ASSERT_EQ(t->linkRuns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const KvPdfLinkRun &run = t->linkRuns[i];
    EXPECT_EQ(run.isLink, expected[i].kind == 'L') << "piece " << i;
    EXPECT_EQ(narrow(run.text), narrow(expected[i].text)) << "piece " << i;
    EXPECT_EQ(run.url, run.isLink ? uri : std::string()) << "piece " << i;
  }
}

// The text "ABCDEFGHIJKLMNOPQRST" on baseline 300 under links from top 292 to bottom 302.
TEST(AttachUriLinks, OneLineCases) {
  struct Case {
    const char *name;
    double xMin, xMax;
    std::vector<LinkSpec> links;
    std::vector<Piece> pieces;
  };
  const std::wstring rest2 = kAlphabet.substr(2), rest3 = kAlphabet.substr(3);
  const Case cases[] = {
      {"link over the whole text", 100, 200, {{100, 200}}, {{'L', kAlphabet}}},
      {"go-to link", 100, 200, {{100, 200, 292, 302, kGoTo}}, {}},
      {"ends 2 points before the end", 100, 140, {{100, 138}}, {{'L', kAlphabet}}},
      {"ends 3 points before the end",
       100,
       140,
       {{100, 137}},
       {{'L', L"ABCDEFGHIJKLMNOPQRS"}, {'P', L"T"}}},
      {"starts 3 points in", 100, 140, {{103, 140}}, {{'L', kAlphabet}}},
      {"starts 4 points in", 100, 140, {{104, 140}}, {{'P', L"AB"}, {'L', L"CDEFGHIJKLMNOPQRST"}}},
      {"starts 30 points in, ends 1 before the end",
       100,
       200,
       {{130, 199}},
       {{'P', L"ABCDEF"}, {'L', L"GHIJKLMNOPQRST"}}},
      {"two links inside the line",
       100,
       200,
       {{110, 130}, {150, 170}},
       {{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJ"}, {'L', L"KLMN"}, {'P', L"OPQRST"}}},
      {"edge at 2.125 characters", 100, 200, {{100, 110.625}}, {{'L', L"AB"}, {'P', rest2}}},
      {"edge at 2.25 characters", 100, 200, {{100, 111.25}}, {{'L', L"ABC"}, {'P', rest3}}},
      {"baseline on the link's top edge", 100, 200, {{100, 200, 300, 310}}, {}},
      {"baseline on the link's bottom edge", 100, 200, {{100, 200, 290, 300}}, {}},
      {"link after the text", 100, 140, {{140, 180}}, {}},
      // The second link starts inside the first one: its piece starts where the first ended.
      {"overlapping links",
       100,
       200,
       {{110, 140}, {130, 160}},
       {{'P', L"AB"}, {'L', L"CDEFGH"}, {'L', L"IJKL"}, {'P', L"MNOPQRST"}}},
      // Adjacent links leave no empty plain piece between them.
      {"adjacent links",
       100,
       200,
       {{110, 130}, {130, 150}},
       {{'P', L"AB"}, {'L', L"CDEF"}, {'L', L"GHIJ"}, {'P', L"KLMNOPQRST"}}},
      // The second link reaches the end: the split finishes with the last characters.
      {"second link reaches the end",
       100,
       200,
       {{110, 130}, {170, 200}},
       {{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJKLMN"}, {'L', L"OPQRST"}}},
      {"link ends before the text starts", 100, 200, {{50, 60}}, {{'P', kAlphabet}}},
      {"link without a usable left edge", 100, 200, {{kNaN, 200}}, {}},
      {"link beyond the int range", 100, 200, {{100, 3e10}}, {}},
  };
  for (const Case &c : cases) {
    LinkedPage p({{kAlphabet, c.xMin, c.xMax, 300}}, c.links);
    ASSERT_EQ(p.page->texts.size(), 1u) << c.name;
    expectPieces(p.page->texts[0], c.pieces, "https://example.org/a", c.name);
  }
}

// Texts that can never be cut: no characters, no width, broken coordinates.
TEST(AttachUriLinks, TextsThatAreNoCandidates) {
  const TextSpec texts[] = {
      {L"", 100, 200, 300},          {kAlphabet, 100, 100, 300}, {kAlphabet, 200, 100, 300},
      {kAlphabet, kNaN, 200, 300},   {kAlphabet, 100, 1e12, 300}, {kAlphabet, 100, 200, kNaN},
      {kAlphabet, -3e9, -1e9, 300},
  };
  for (const TextSpec &t : texts) {
    LinkedPage p({t}, {{-1e9 + 1, 2e9 - 1, 292, 302}, {100, 150}});
    ASSERT_EQ(p.page->texts.size(), 1u);
    EXPECT_FALSE(p.page->texts[0]->hasLinks) << t.xMin << " " << t.xMax << " " << t.baseline;
    EXPECT_TRUE(p.page->texts[0]->linkRuns.empty());
  }
}

// Cases over several texts: each row gives the page's texts, the links and the pieces of every
// text in reading order.
TEST(AttachUriLinks, SeveralTexts) {
  struct Case {
    const char *name;
    std::vector<TextSpec> texts;
    std::vector<LinkSpec> links;
    std::vector<std::vector<Piece>> pieces;
  };
  const std::wstring lower = L"abcdefghij"; // 10 characters
  const Case cases[] = {
      {"a link over two lines takes the first",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 312}},
       {{100, 200, 290, 315}},
       {{{'L', kAlphabet}}, {}}},
      {"the scan moves on: a second link takes the next line",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 312}},
       {{100, 200, 290, 315}, {100, 200, 290, 315}},
       {{{'L', kAlphabet}}, {{'L', kAlphabet}}}},
      {"the scan never goes back",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 312}},
       {{100, 200, 305, 315}, {100, 200, 290, 305}},
       {{}, {{'L', kAlphabet}}}},
      // A link starting at the text while its split is open goes on to the next text.
      {"open split passes a whole-line link on",
       {{kAlphabet, 100, 200, 300}, {lower, 100, 140, 301}},
       {{110, 130}, {90, 199}},
       {{{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJKLMNOPQRST"}}, {{'L', lower}}}},
      // Starting another text closes the open split.
      {"a new split closes the open one",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 301}},
       {{110, 130}, {100, 110.625}},
       {{{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJKLMNOPQRST"}},
        {{'L', L"AB"}, {'P', kAlphabet.substr(2)}}}},
      // Starting inside another text closes the open split as well.
      {"a split inside the next text closes the open one",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 301}},
       {{100, 110.625}, {150, 170, 300.5, 310}},
       {{{'L', L"AB"}, {'P', kAlphabet.substr(2)}},
        {{'P', L"ABCDEFGHIJ"}, {'L', L"KLMN"}, {'P', L"OPQRST"}}}},
      // A tail link on another text leaves the open split alone; it is closed at the end.
      {"a tail link on another text",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 301}},
       {{110, 130}, {150, 200, 300.5, 310}},
       {{{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJKLMNOPQRST"}},
        {{'P', L"ABCDEFGHIJ"}, {'L', L"KLMNOPQRST"}}}},
      // The first link's piece runs one character past the end (positions 1 + 20); the next
      // link on that text stops the walk, so the third link cuts nothing. Nothing is lost.
      {"a boundary past the end stops the walk",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 310}},
       {{101, 197.9}, {150, 160}, {100, 200, 305, 315}},
       {{{'P', L"A"}, {'L', kAlphabet.substr(1)}}, {}}},
  };
  for (const Case &c : cases) {
    LinkedPage p(c.texts, c.links);
    ASSERT_EQ(p.page->texts.size(), c.pieces.size()) << c.name;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      expectPieces(p.page->texts[i], c.pieces[i], "https://example.org/a",
                   std::string(c.name) + ", text " + std::to_string(i));
    }
  }
}

TEST(AttachUriLinks, PieceUrlsComeFromTheirLinks) {
  LinkSpec first{110, 130};
  first.uri = "https://example.org/first";
  LinkSpec second{150, 170};
  second.uri = "mailto:someone@example.org";
  LinkedPage p({{kAlphabet, 100, 200, 300}}, {first, second});
  const std::vector<KvPdfLinkRun> &runs = p.page->texts[0]->linkRuns;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].url, first.uri);
  EXPECT_EQ(runs[3].url, second.uri);
  EXPECT_TRUE(runs[0].url.empty());
  EXPECT_TRUE(runs[4].url.empty());
}

// The words under a linked piece take the number of its link in the page's list; a go-to link
// (number 0) marks nothing. "For the project page here" is 25 characters of 5 points; the
// second link covers characters 4 to 19, the third the whole second line.
TEST(AttachUriLinks, WordsTakeTheirLinkNumber) {
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  model.pages.push_back(page);
  KvPdfText *first = makeText({L"For the project page here", 100, 225, 300});
  KvPdfText *second = makeText({L"Anchor link", 100, 155, 320});
  for (KvPdfText *t : {first, second}) {
    size_t start = 0;
    while (start < t->wideText.size()) {
      size_t end = t->wideText.find(L' ', start);
      end = end == std::wstring::npos ? t->wideText.size() : end;
      KvPdfSubText w;
      w.wideText = t->wideText.substr(start, end - start);
      t->words.push_back(w);
      start = end + 1;
    }
    page->texts.push_back(t);
  }
  page->links.push_back(makeLink({100, 225, 292, 302, kGoTo}));
  page->links.push_back(makeLink({120, 200}));
  page->links.push_back(makeLink({100, 155, 312, 322}));
  attachUriLinks(&model, 0);

  ASSERT_EQ(page->texts.size(), 2u);
  std::vector<int> numbers;
  for (const KvPdfText *t : page->texts) {
    for (const KvPdfSubText &w : t->words) {
      numbers.push_back(w.linkIndex);
    }
  }
  EXPECT_EQ(numbers, (std::vector<int>{-1, 1, 1, 1, -1, 2, 2}));
}

// Texts B (baseline 300.9, xMin 50), A (300.2, 10), C (300.5, 10): A and C are equal under the
// order, and A comes first in the page, so A and B remain. Also on a page with links.
TEST(AttachUriLinks, ReadingOrderWithoutDuplicates) {
  for (bool withLink : {false, true}) {
    std::vector<LinkSpec> links;
    if (withLink) {
      links.push_back({500, 600});
    }
    LinkedPage p({{L"B", 50, 60, 300.9}, {L"A", 10, 20, 300.2}, {L"C", 10, 30, 300.5}}, links);
    ASSERT_EQ(p.page->texts.size(), 2u);
    EXPECT_EQ(p.page->texts[0]->wideText, L"A");
    EXPECT_EQ(p.page->texts[1]->wideText, L"B");
  }
  // Truncation goes toward zero: -0.5 and 0.5 share a key; 100.9 and 101.0 do not.
  LinkedPage q({{L"D", 5, 9, 101.0},
                {L"E", 10, 20, 100.9},
                {L"F", 1, 2, -0.5},
                {L"G", 1, 2, 0.5},
                {L"H", 0, 2, 0.5},
                {L"I", 3, 4, -1.5}},
               {});
  std::wstring order;
  for (const KvPdfText *t : q.page->texts) {
    order += t->wideText;
  }
  EXPECT_EQ(order, L"IHFED");
}

// Columns of vertical writing, whose baseline runs down their middle, are read right to left
// in bands that stand among the other texts where they stand: two tiers of columns below a
// heading, a line between the tiers and one below. Columns of the two tiers at the same place
// across are both kept; a column that repeats another's right edge and top is not.
TEST(AttachUriLinks, ColumnsOfVerticalWritingStandWhereTheyStand) {
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  model.pages.push_back(page);
  auto add = [page](const wchar_t *text, double xMin, double xMax, double yMin, double yMax,
                    bool column) {
    KvPdfText *t = new KvPdfText;
    t->wideText = text;
    t->xMin = xMin, t->xMax = xMax, t->yMin = yMin, t->yMax = yMax;
    t->baseline = column ? (xMin + xMax) / 2 : yMax - 2;
    t->verticalWriting = column;
    page->texts.push_back(t);
  };
  add(L"below", 20, 200, 380, 392, false);
  add(L"b1", 250, 266, 220, 370, true);
  add(L"a2", 226, 242, 30, 190, true);
  add(L"heading", 20, 200, 5, 17, false);
  add(L"a1", 250, 266, 30, 200, true);
  add(L"a1 again", 248, 266, 30, 180, true);
  add(L"between", 20, 200, 202, 214, false);
  add(L"b2", 226, 242, 220, 350, true);
  attachUriLinks(&model, 0);
  std::vector<std::wstring> order;
  for (const KvPdfText *t : page->texts) {
    order.push_back(t->wideText);
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"heading", L"a1", L"a2", L"between", L"b1", L"b2",
                                              L"below"}));
}

// The page's texts become full copies: every field, words included, and earlier pieces.
TEST(AttachUriLinks, CopiesKeepEveryField) {
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  model.pages.push_back(page);
  KvPdfText *t = new KvPdfText;
  t->xMin = 10;
  t->xMax = 90;
  t->yMin = 92;
  t->yMax = 102;
  t->baseline = 100;
  t->column = 3;
  t->text = "word";
  t->wideText = L"word";
  t->fontName = "Helvetica";
  t->fontSize = 12;
  t->color = 0x112233;
  t->bold = true;
  t->italic = true;
  KvPdfSubText w;
  w.wideText = L"word";
  w.text = "word";
  w.xMin = 10;
  w.xMax = 90;
  w.fontName = "Helvetica";
  w.fontSize = 12.5;
  w.linkIndex = 4;
  t->words.push_back(w);
  t->linkRuns.push_back({true, L"word", "u"});
  t->hasLinks = true;
  page->texts.push_back(t);
  attachUriLinks(&model, 0);
  ASSERT_EQ(page->texts.size(), 1u);
  const KvPdfText *c = page->texts[0];
  EXPECT_EQ(c->column, 3);
  EXPECT_EQ(c->text, "word");
  EXPECT_EQ(c->wideText, L"word");
  EXPECT_EQ(c->fontName, "Helvetica");
  EXPECT_EQ(c->fontSize, 12);
  EXPECT_EQ(c->color, 0x112233);
  EXPECT_TRUE(c->bold && c->italic && c->hasLinks);
  EXPECT_EQ(c->yMin, 92);
  EXPECT_EQ(c->yMax, 102);
  ASSERT_EQ(c->words.size(), 1u);
  EXPECT_EQ(c->words[0].fontSize, 12.5);
  EXPECT_EQ(c->words[0].linkIndex, 4);
  ASSERT_EQ(c->linkRuns.size(), 1u);
  EXPECT_EQ(c->linkRuns[0].url, "u");
}

TEST(AttachUriLinks, PageIndexOutsideTheModel) {
  KvPdf model;
  attachUriLinks(&model, 0);
  attachUriLinks(&model, -1);
  attachUriLinks(nullptr, 0);
  model.pages.push_back(new KvPdfPage);
  attachUriLinks(&model, 1);
  attachUriLinks(&model, 0);
  EXPECT_TRUE(model.pages[0]->texts.empty());
}

} // namespace
