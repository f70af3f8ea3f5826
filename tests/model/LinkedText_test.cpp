// The characters a link covers: those whose glyph box has its middle inside the link's
// rectangle, found from the glyphs' bounds, whatever the widths of the other glyphs of the line.
#include "model/LinkedText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kUri = 3;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A word by its glyphs' advances from x: one width per character.
struct WordSpec {
  std::wstring text;
  std::vector<double> widths;
  bool rightToLeft = false;
  bool bounds = true; // charBounds given
};

// A line on baseline 300 (glyph boxes from 291 to 303) of words one space of 3 points apart.
KvPdfText makeLine(const std::vector<WordSpec> &words, double x = 100) {
  KvPdfText t;
  t.xMin = x;
  t.yMin = 291;
  t.yMax = 303;
  t.baseline = 300;
  for (const WordSpec &spec : words) {
    KvPdfSubText w;
    w.wideText = spec.text;
    w.rightToLeft = spec.rightToLeft;
    w.xMin = x;
    w.yMin = 291;
    w.yMax = 303;
    std::vector<float> bounds;
    for (double width : spec.widths) {
      bounds.push_back(static_cast<float>(x));
      x += width;
      bounds.push_back(static_cast<float>(x));
    }
    w.xMax = x;
    if (spec.rightToLeft) {
      // Reading order runs from the right: the first character's glyph is the rightmost.
      std::vector<float> reversed;
      for (size_t i = bounds.size(); i >= 2; i -= 2) {
        reversed.push_back(bounds[i - 2]);
        reversed.push_back(bounds[i - 1]);
      }
      bounds = reversed;
    }
    if (spec.bounds && spec.text.size() > 1) {
      w.charBounds = bounds;
    }
    if (!t.wideText.empty()) {
      t.wideText += L' ';
    }
    t.wideText += spec.text;
    t.words.push_back(w);
    x += 3;
  }
  t.xMax = x - 3;
  return t;
}

KvPdfLink makeLink(double x0, double x1, double top = 290, double bottom = 304,
                   int kind = kUri) {
  KvPdfLink link;
  link.x0 = x0, link.x1 = x1, link.top = top, link.bottom = bottom;
  link.actionKind = kind;
  link.uri = "https://example.org/" + std::to_string(static_cast<int>(x0));
  return link;
}

bool anyUri(const KvPdfLink &link) { return link.actionKind == kUri; }

// The pieces as "P'text'" and "L0'text'" (with the link's number) joined with spaces.
std::string describe(const KvPdfText &t, const std::vector<KvPdfLink> &links) {
  const std::vector<KvPdfLinkedRange> ranges = linkedRanges(t, links, anyUri);
  std::string out;
  size_t at = 0;
  auto piece = [&](const char *kind, size_t from, size_t to) {
    out += out.empty() ? "" : " ";
    out += kind;
    out += "'";
    for (size_t i = from; i < to; ++i) {
      out += static_cast<char>(t.wideText[i] < 0x80 ? t.wideText[i] : '?');
    }
    out += "'";
  };
  for (const KvPdfLinkedRange &r : ranges) {
    if (r.from > at) {
      piece("P", at, r.from);
    }
    piece(("L" + std::to_string(r.linkIndex)).c_str(), r.from, r.to);
    at = r.to;
  }
  if (at < t.wideText.size() && !ranges.empty()) {
    piece("P", at, t.wideText.size());
  }
  return out.empty() ? "none" : out;
}

// Glyphs of Helvetica's widths at 12 points: W 11.3, M 10, i and l 2.7, the others about 6.
const std::vector<double> kWide = {11.3, 10, 11.3, 10};
const std::vector<double> kNarrow = {2.7, 2.7, 2.7, 2.7};
const std::vector<double> kLink = {2.7, 2.7, 6.7, 6};
const std::vector<double> kAlpha = {6.7, 2.7, 6.7, 6.7, 6.7};

TEST(LinkedText, CoversTheGlyphsUnderTheRectangle) {
  // "WMWM alpha link and" and "illi then link now": links exactly over "alpha link" and "then
  // link", after wide and after narrow letters.
  const KvPdfText wide = makeLine({{L"WMWM", kWide}, {L"alpha", kAlpha}, {L"link", kLink},
                                   {L"and", {6.7, 6.7, 6.7}}});
  const KvPdfText narrow = makeLine(
      {{L"illi", kNarrow}, {L"then", {3.3, 6.7, 6.7, 6.7}}, {L"link", kLink}, {L"now", kAlpha}});
  // "manual." (x 100 to 139.3): the link covers "manual" (to 136.7), not the full stop, whose
  // glyph's middle is at 138.0.
  const KvPdfText stop = makeLine({{L"manual.", {10, 6.7, 6.7, 6.7, 2.7, 3.9, 2.6}}});
  const double alpha = wide.words[1].xMin, link = wide.words[2].xMax;
  const double then = narrow.words[1].xMin, link2 = narrow.words[2].xMax;
  struct Case {
    const char *name;
    const KvPdfText *text;
    std::vector<KvPdfLink> links;
    const char *pieces;
  };
  const Case cases[] = {
      {"after wide letters", &wide, {makeLink(alpha, link)}, "P'WMWM ' L0'alpha link' P' and'"},
      {"after narrow letters", &narrow, {makeLink(then, link2)}, "P'illi ' L0'then link' P' now'"},
      {"a link ending inside a word", &stop, {makeLink(100, 136.7)}, "L0'manual' P'.'"},
      {"a glyph covered past its middle", &stop, {makeLink(100, 138.05)}, "L0'manual.'"},
      {"a glyph covered short of its middle", &stop, {makeLink(100, 137.95)}, "L0'manual' P'.'"},
      {"two links, the space between them plain", &wide,
       {makeLink(alpha, link), makeLink(link + 3, link + 23)},
       "P'WMWM ' L0'alpha link' P' ' L1'and'"},
      {"overlapping links: the first in the list wins", &wide,
       {makeLink(alpha, alpha + 30), makeLink(alpha, 300)}, "P'WMWM ' L0'alpha' P' ' L1'link and'"},
      {"rectangle above the glyphs' middles", &wide, {makeLink(100, 300, 280, 296.9)}, "none"},
      {"rectangle below them", &wide, {makeLink(100, 300, 297.1, 310)}, "none"},
      {"rectangle given upside down", &wide, {makeLink(link, alpha, 304, 290)},
       "P'WMWM ' L0'alpha link' P' and'"},
      {"a go-to link", &wide, {makeLink(100, 300, 290, 304, 0)}, "none"},
      {"a rectangle with no number", &wide, {makeLink(kNaN, 300)}, "none"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(describe(*c.text, c.links), c.pieces) << c.name;
  }
}

// Without glyph bounds a word's characters share its box; a right-to-left word's first
// character is its rightmost. A text whose words are not known shares its own box.
TEST(LinkedText, SharesOfBoxesWhereGlyphsAreNotKnown) {
  KvPdfText plain = makeLine({{L"abcd", {5, 5, 5, 5}, false, false}});
  EXPECT_EQ(describe(plain, {makeLink(100, 110)}), "L0'ab' P'cd'");
  KvPdfText rtl = makeLine({{L"abcd", {5, 5, 5, 5}, true, false}});
  EXPECT_EQ(describe(rtl, {makeLink(100, 110)}), "P'ab' L0'cd'");
  KvPdfText bounded = makeLine({{L"abcd", {5, 5, 5, 5}, true, true}});
  EXPECT_EQ(describe(bounded, {makeLink(100, 110)}), "P'ab' L0'cd'");

  KvPdfText bare;
  bare.wideText = L"ABCDEFGHIJ";
  bare.xMin = 100, bare.xMax = 150, bare.yMin = 291, bare.yMax = 303;
  EXPECT_EQ(describe(bare, {makeLink(110, 125)}), "P'AB' L0'CDE' P'FGHIJ'");
  // Words that are not in the text's characters: the text's box is shared.
  bare.words.push_back(KvPdfSubText());
  bare.words.back().wideText = L"XYZ";
  EXPECT_EQ(describe(bare, {makeLink(110, 125)}), "P'AB' L0'CDE' P'FGHIJ'");
}

TEST(LinkedText, PiecesJoinToTheText) {
  const KvPdfText line = makeLine({{L"see", {6, 6, 6}}, {L"here", {6, 6, 6, 6}}, {L"now", {6, 6, 6}}});
  const std::vector<KvPdfLink> links = {makeLink(121, 145)};
  const std::vector<KvPdfLinkRun> pieces = linkPieces(line, linkedRanges(line, links, anyUri), links);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FALSE(pieces[0].isLink);
  EXPECT_EQ(pieces[1].text, L"here");
  EXPECT_EQ(pieces[1].url, links[0].uri);
  std::wstring joined;
  for (const KvPdfLinkRun &p : pieces) {
    joined += p.text;
  }
  EXPECT_EQ(joined, line.wideText);
  // No range: the whole text is one plain piece.
  EXPECT_EQ(linkPieces(line, {}, links).size(), 1u);
  EXPECT_EQ(wordPositions(line), (std::vector<size_t>{0, 4, 9}));
}

} // namespace
