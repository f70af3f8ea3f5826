// Link pieces: URI link areas cut text lines into linked and plain pieces where the glyphs they
// cover begin and end, and part the words they cover in part; the page's texts are re-ordered
// by truncated baseline and xMin without duplicates.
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

// The text "ABCDEFGHIJKLMNOPQRST" on baseline 300 (boxes from 292 to 302) under links from top
// 292 to bottom 302. Without words, its characters share its box evenly: a link takes those
// whose share has its middle inside the link.
TEST(AttachUriLinks, OneLineCases) {
  struct Case {
    const char *name;
    double xMin, xMax;
    std::vector<LinkSpec> links;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"link over the whole text", 100, 200, {{100, 200}}, {{'L', kAlphabet}}},
      {"go-to link", 100, 200, {{100, 200, 292, 302, kGoTo}}, {}},
      // 2 points a character: the last one's middle is at 139.
      {"ends before the last middle", 100, 140, {{100, 138.9}},
       {{'L', L"ABCDEFGHIJKLMNOPQRS"}, {'P', L"T"}}},
      {"ends at the last middle", 100, 140, {{100, 139}}, {{'L', kAlphabet}}},
      {"starts after the first middle", 100, 140, {{101.1, 140}},
       {{'P', L"A"}, {'L', L"BCDEFGHIJKLMNOPQRST"}}},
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
      {"rectangle above the middles", 100, 200, {{100, 200, 280, 296.9}}, {}},
      {"rectangle below the middles", 100, 200, {{100, 200, 297.1, 310}}, {}},
      {"link after the text", 100, 140, {{140, 180}}, {}},
      // The second link starts inside the first one: the first keeps what both cover.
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
      {"link ends before the text starts", 100, 200, {{50, 60}}, {}},
      {"link without a usable left edge", 100, 200, {{kNaN, 200}}, {}},
      {"link reaching far past the text", 100, 200, {{150, 3e10}},
       {{'P', L"ABCDEFGHIJ"}, {'L', L"KLMNOPQRST"}}},
  };
  for (const Case &c : cases) {
    LinkedPage p({{kAlphabet, c.xMin, c.xMax, 300}}, c.links);
    ASSERT_EQ(p.page->texts.size(), 1u) << c.name;
    expectPieces(p.page->texts[0], c.pieces, "https://example.org/a", c.name);
  }
}

// Texts whose glyphs no link can cover: no characters, or coordinates that are no numbers. A
// text without width lies where its glyphs are.
TEST(AttachUriLinks, TextsThatAreNoCandidates) {
  const TextSpec texts[] = {
      {L"", 100, 200, 300}, {kAlphabet, kNaN, 200, 300}, {kAlphabet, 100, 200, kNaN},
      {kAlphabet, -3e9, -1e9, 300}};
  for (const TextSpec &t : texts) {
    LinkedPage p({t}, {{-1e9 + 1, 2e9 - 1, 292, 302}, {100, 150}});
    ASSERT_EQ(p.page->texts.size(), 1u);
    EXPECT_FALSE(p.page->texts[0]->hasLinks) << t.xMin << " " << t.xMax << " " << t.baseline;
    EXPECT_TRUE(p.page->texts[0]->linkRuns.empty());
  }
  LinkedPage narrow({{kAlphabet, 100, 100, 300}}, {{90, 110}});
  expectPieces(narrow.page->texts[0], {{'L', kAlphabet}}, "https://example.org/a", "no width");
}

// Cases over several texts: each row gives the page's texts, the links and the pieces of every
// text in reading order. A link covers the glyphs under it on every line it reaches, in
// whatever order the links come.
TEST(AttachUriLinks, SeveralTexts) {
  struct Case {
    const char *name;
    std::vector<TextSpec> texts;
    std::vector<LinkSpec> links;
    std::vector<std::vector<Piece>> pieces;
  };
  const std::wstring lower = L"abcdefghij"; // 10 characters
  const Case cases[] = {
      {"a link over two lines takes both",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 312}},
       {{100, 200, 290, 315}},
       {{{'L', kAlphabet}}, {{'L', kAlphabet}}}},
      {"links in any order",
       {{kAlphabet, 100, 200, 300}, {kAlphabet, 100, 200, 312}},
       {{100, 200, 305, 315}, {100, 200, 290, 304}},
       {{{'L', kAlphabet}}, {{'L', kAlphabet}}}},
      {"a link per line",
       {{kAlphabet, 100, 200, 300}, {lower, 100, 140, 312}},
       {{110, 130}, {90, 199, 304, 314}},
       {{{'P', L"AB"}, {'L', L"CDEF"}, {'P', L"GHIJKLMNOPQRST"}}, {{'L', lower}}}},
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

// The words under a link take the number of its link in the page's list; a go-to link (number
// 0) marks nothing. A word a link covers in part is parted where its glyphs under the link end:
// the parts follow one another without a space and keep the bounds of their glyphs.
TEST(AttachUriLinks, WordsTakeTheirLinkNumber) {
  KvPdf model;
  KvPdfPage *page = new KvPdfPage;
  page->owner = &model;
  model.pages.push_back(page);
  // "For the project page here." and "Anchor link", 5 points a character.
  KvPdfText *first = makeText({L"For the project page here.", 100, 230, 300});
  KvPdfText *second = makeText({L"Anchor link", 100, 155, 320});
  for (KvPdfText *t : {first, second}) {
    size_t start = 0;
    while (start < t->wideText.size()) {
      size_t end = t->wideText.find(L' ', start);
      end = end == std::wstring::npos ? t->wideText.size() : end;
      KvPdfSubText w;
      w.wideText = t->wideText.substr(start, end - start);
      w.xMin = t->xMin + 5.0 * static_cast<double>(start);
      w.xMax = t->xMin + 5.0 * static_cast<double>(end);
      w.yMin = t->yMin, w.yMax = t->yMax;
      w.spacesAfter = 1;
      for (size_t i = start; i < end && end - start > 1; ++i) {
        w.charBounds.push_back(static_cast<float>(t->xMin + 5.0 * static_cast<double>(i)));
        w.charBounds.push_back(static_cast<float>(t->xMin + 5.0 * static_cast<double>(i + 1)));
      }
      t->words.push_back(w);
      start = end + 1;
    }
    page->texts.push_back(t);
  }
  page->links.push_back(makeLink({100, 230, 292, 302, kGoTo}));
  page->links.push_back(makeLink({120, 200}));     // "the project page"
  page->links.push_back(makeLink({100, 155, 312, 322}));
  page->links.push_back(makeLink({205, 225}));     // "here" without the full stop
  attachUriLinks(&model, 0);

  ASSERT_EQ(page->texts.size(), 2u);
  std::vector<std::string> words;
  for (const KvPdfText *t : page->texts) {
    for (const KvPdfSubText &w : t->words) {
      words.push_back(narrow(w.wideText) + ":" + std::to_string(w.linkIndex) +
                      (w.fontBreak ? "+" : ""));
    }
  }
  EXPECT_EQ(words, (std::vector<std::string>{"For:-1", "the:1", "project:1", "page:1", "here:3+",
                                             ".:-1", "Anchor:2", "link:2"}));
  const KvPdfSubText &here = page->texts[0]->words[4];
  EXPECT_EQ(here.xMin, 205);
  EXPECT_EQ(here.xMax, 225);
  EXPECT_EQ(here.charBounds.size(), 8u);
  EXPECT_EQ(page->texts[0]->words[5].xMin, 225);
  expectPieces(page->texts[0], {{'P', L"For "}, {'L', L"the project page"}, {'P', L" "},
                                {'L', L"here"}, {'P', L"."}},
               "https://example.org/a", "pieces of the first line");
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
