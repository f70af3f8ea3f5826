// The web pages' text order and link pieces: web links cut the texts whose glyphs they cover
// into linked and plain pieces that always join to the whole text.
#include "writers/HtmlLinks.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGoTo = 0;
constexpr int kUri = 3;
const std::wstring kLine = L"one two three four"; // 18 characters, x 100-190: 5 pt each

struct LinkSpec {
  double x0, x1;
  std::string uri = "https://example.org/a";
  int kind = kUri;
  double top = 290, bottom = 305;
};

// A text without words: its characters share its box, from 8 points above the baseline to 2
// below it.
std::unique_ptr<KvPdfText> makeText(const std::wstring &text, double xMin, double xMax,
                                    double baseline = 300) {
  auto t = std::make_unique<KvPdfText>();
  t->wideText = text;
  t->xMin = xMin;
  t->xMax = xMax;
  t->baseline = baseline;
  t->yMin = baseline - 8;
  t->yMax = baseline + 2;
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
  return link;
}

// The pieces as "P'text'" and "L'text'" joined with spaces; "whole" for a text left alone.
std::string describe(const HtmlLinkedContent &content) {
  if (!content) {
    return "whole";
  }
  std::string out;
  for (const KvPdfLinkRun &run : *content) {
    out += out.empty() ? "" : " ";
    out += run.isLink ? "L'" : "P'";
    for (wchar_t c : run.text) {
      out += static_cast<char>(c);
    }
    out += "'";
  }
  return out;
}

std::string stepOnLine(const std::vector<LinkSpec> &links, double xMin = 100,
                       double xMax = 190, const std::wstring &text = kLine) {
  auto t = makeText(text, xMin, xMax);
  std::vector<KvPdfLink> records;
  for (const LinkSpec &spec : links) {
    records.push_back(makeLink(spec));
  }
  std::vector<HtmlLinkedContent> out = htmlLinkStep({t.get()}, records);
  EXPECT_EQ(out.size(), 1u);
  return out.empty() ? "" : describe(out[0]);
}

// "one two three four", 5 points a character from x 100: a link takes the characters whose
// share of the box has its middle inside it; only links to web pages count.
TEST(HtmlLinkStep, PiecesOfOneLine) {
  struct Case {
    const char *name;
    std::vector<LinkSpec> links;
    const char *pieces;
  };
  const Case cases[] = {
      {"the middle words", {{120, 165}}, "P'one ' L'two three' P' four'"},
      {"to the end", {{140, 190}}, "P'one two ' L'three four'"},
      {"from the start", {{100, 130}}, "L'one tw' P'o three four'"},
      {"around the text", {{90, 200}}, "L'one two three four'"},
      {"two links", {{100, 115}, {135, 165}}, "L'one' P' two ' L'three' P' four'"},
      {"javascript link", {{120, 165, "javascript:alert(1)"}}, "whole"},
      {"go-to link", {{120, 165, "https://example.org/", kGoTo}}, "whole"},
      {"above the line", {{120, 165, "http://a.b/", kUri, 280, 296.9}}, "whole"},
      {"past the text", {{190, 230}}, "whole"},
      {"given backwards", {{165, 120}}, "P'one ' L'two three' P' four'"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(stepOnLine(c.links), c.pieces) << c.name;
  }
}

// Each text takes the links over its own glyphs, the URL of each piece its link's.
TEST(HtmlLinkStep, EveryTextTakesItsOwnLinks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto first = makeText(L"abcd", 100, 140);
  auto second = makeText(L"ghijkl", 100, 130, 320);
  std::vector<KvPdfLink> links = {makeLink({120, 140}),
                                  makeLink({100, 115, "mailto:x@y.z", kUri, 310, 330})};
  std::vector<HtmlLinkedContent> out = htmlLinkStep({first.get(), second.get()}, links);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(describe(out[0]), "P'ab' L'cd'");
  EXPECT_EQ(describe(out[1]), "L'ghi' P'jkl'");
  EXPECT_EQ(out[1]->front().url, "mailto:x@y.z");
  EXPECT_EQ(stepOnLine({{100, 130}}, 100, 190, L""), "whole");
  EXPECT_EQ(stepOnLine({{100, 130}}, nan, 190), "whole");
  EXPECT_EQ(stepOnLine({{nan, 130}}), "whole");
}

TEST(HtmlTextOrder, SortsByTruncatedBaselineThenLeftEdgeAndDropsEquivalents) {
  KvPdfPage page;
  auto add = [&](const wchar_t *text, double xMin, double baseline) {
    page.texts.push_back(makeText(text, xMin, xMin + 10, baseline).release());
  };
  add(L"c", 50, 200.9);
  add(L"a", 80, 100.2);
  add(L"b", 20, 200.1);
  add(L"dup", 80, 100.7); // same truncated baseline and xMin as "a"
  add(L"nan", std::numeric_limits<double>::quiet_NaN(), 150);
  std::wstring order;
  for (const KvPdfText *t : htmlTextOrder(page)) {
    order += t->wideText + L",";
  }
  EXPECT_EQ(order, L"a,nan,b,c,");
}

// A section of two columns of running text is written a column after the other, in the place
// of its first line; the lines above and below it stand where they are.
TEST(HtmlTextOrder, ColumnsOfRunningTextAColumnAfterTheOther) {
  KvPdfPage page;
  auto add = [&](const std::wstring &text, double xMin, double xMax, double baseline) {
    page.texts.push_back(makeText(text, xMin, xMax, baseline).release());
  };
  add(L"below", 72, 540, 200);
  for (int k = 0; k < 4; ++k) {
    add(L"R" + std::to_wstring(k + 1), 312, 540, 106 + 12 * k);
    add(L"L" + std::to_wstring(k + 1), 72, 300, 100 + 12 * k);
  }
  add(L"above", 72, 540, 80);
  std::wstring order;
  for (const KvPdfText *t : htmlTextOrder(page)) {
    order += t->wideText + L",";
  }
  EXPECT_EQ(order, L"above,L1,L2,L3,L4,R1,R2,R3,R4,below,");
}

// Columns of vertical writing, right to left, stand between the heading above them and the
// page number below them; a column that repeats another's right edge and top is written once.
TEST(HtmlTextOrder, ColumnsOfVerticalWritingStandWhereTheyStand) {
  KvPdfPage page;
  auto add = [&](const wchar_t *text, double xMin, double xMax, double yMin, double yMax,
                 bool column) {
    std::unique_ptr<KvPdfText> t =
        makeText(text, xMin, xMax, column ? (xMin + xMax) / 2 : yMax - 2);
    t->yMin = yMin;
    t->yMax = yMax;
    t->verticalWriting = column;
    page.texts.push_back(t.release());
  };
  add(L"folio", 150, 156, 370, 382, false);
  add(L"left", 220, 236, 75, 300, true);
  add(L"heading", 60, 260, 8, 22, false);
  add(L"right", 244, 260, 75, 345, true);
  add(L"right again", 246, 260, 75, 200, true);
  std::wstring order;
  for (const KvPdfText *t : htmlTextOrder(page)) {
    order += t->wideText + L",";
  }
  EXPECT_EQ(order, L"heading,right,left,folio,");
}

} // namespace
