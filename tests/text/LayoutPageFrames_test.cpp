// Text whose baseline runs at an angle other than a quarter turn: laid out in the frame of its
// angle, each line reads whole and stands upright about its middle in the model, with its angle.
#include "text/LayoutPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/KvPdf.h"
#include "text/support/GlyphPainter.h"
#include "text/support/LayoutFixtures.h"

namespace {

constexpr double kSize = 10;
// Without a font a glyph advances half its size and stands from 0.35 of it under its baseline to
// 0.95 over it.
constexpr double kAdvance = 0.5 * kSize;
constexpr double kAscent = 0.95 * kSize;
constexpr double kDescent = 0.35 * kSize;

// Shows `text` from the device point (x, y) along `degrees` (counter-clockwise on the page).
void showAt(GlyphPainter *painter, double x, double y, double degrees, const std::string &text) {
  const double a = degrees * M_PI / 180;
  painter->setTextMatrix(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), x, painter->userY(y));
  painter->show(text);
}

std::vector<const KvPdfText *> modelTexts(LayoutPage *page) {
  page->endPage();
  page->buildLayout();
  page->writeText(nullptr, nullptr, true);
  return std::vector<const KvPdfText *>(page->modelPage->texts.begin(),
                                        page->modelPage->texts.end());
}

} // namespace

// One line at each angle: the line reads whole, once, with its angle; its box is the line's own
// (as long as its glyphs advance, as tall as they stand), its middle where the line's middle is
// on the page.
TEST(LayoutFrames, LinesAtAnglesReadWholeAndStandUprightAboutTheirMiddle) {
  const std::string line = "Rotated N degrees: the quick brown fox";
  const double length = kAdvance * static_cast<double>(line.size());
  for (double degrees : {5.0, 10.0, 30.0, -60.0, 45.0, 85.0, 100.0, 150.0, -120.0, 0.7, -0.2}) {
    SCOPED_TRACE(degrees);
    ScopedTextEncoding config("UTF-8");
    KvPdf model;
    std::unique_ptr<LayoutPage> page = pageOfModel(&model);
    GlyphPainter painter(page.get());
    painter.setFont(nullptr, kSize);
    const double x = 300, y = 400;
    showAt(&painter, x, y, degrees, line);
    const std::vector<const KvPdfText *> texts = modelTexts(page.get());
    ASSERT_EQ(texts.size(), 1u);
    const KvPdfText &t = *texts[0];
    EXPECT_EQ(t.text, line);
    EXPECT_NEAR(t.angle, degrees, 1e-6);
    EXPECT_NEAR(t.xMax - t.xMin, length, 1e-6);
    EXPECT_NEAR(t.yMax - t.yMin, kAscent + kDescent, 1e-6);
    // The line's middle on the page: half its length along the baseline, and between its top
    // and bottom across it (device y runs down).
    const double a = degrees * M_PI / 180;
    const double across = (kDescent - kAscent) / 2;
    EXPECT_NEAR((t.xMin + t.xMax) / 2, x + length / 2 * std::cos(a) + across * std::sin(a), 1e-6);
    EXPECT_NEAR((t.yMin + t.yMax) / 2, y - length / 2 * std::sin(a) + across * std::cos(a), 1e-6);
    for (const KvPdfSubText &w : t.words) {
      EXPECT_TRUE(w.horizontal) << w.text;
      EXPECT_GE(w.xMin, t.xMin - 1e-6);
      EXPECT_LE(w.xMax, t.xMax + 1e-6);
    }
  }
}

// Four lines of the page at 0, 5, 10 and 30 degrees, as a slide sets them: four texts, each
// whole, top to bottom.
TEST(LayoutFrames, LinesAtSeveralAnglesOnOnePage) {
  ScopedTextEncoding config("UTF-8");
  KvPdf model;
  std::unique_ptr<LayoutPage> page = pageOfModel(&model);
  GlyphPainter painter(page.get());
  painter.setFont(nullptr, 20);
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    const int degrees = i == 0 ? 0 : i == 1 ? 5 : i == 2 ? 10 : 30;
    lines.push_back("Rotated " + std::to_string(degrees) + " degrees: the quick brown fox jumps");
    showAt(&painter, 40, 92 + 150 * i, degrees, lines.back());
  }
  std::vector<std::string> read;
  std::vector<double> angles;
  for (const KvPdfText *t : modelTexts(page.get())) {
    read.push_back(t->text);
    angles.push_back(std::round(t->angle));
  }
  EXPECT_EQ(read, lines);
  EXPECT_EQ(angles, (std::vector<double>{0, 5, 10, 30}));
}

// A scan's words each set at the slope found for its own line (0.6 to 0.8 degrees), lines long
// enough that their ends lie more than half a size apart across the page: each line reads whole
// and in order, the lines one under the other. Words 10 degrees apart (a map's street names
// crossing) stay apart.
TEST(LayoutFrames, WordsOfNearlyOneAngleJoinTheirLines) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(false);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, kSize);
  const std::vector<std::vector<std::string>> lines = {
      {"Page", "text", "1.2.1", "tells", "of", "the", "market", "beside", "the", "miller,", "as",
       "the", "carts", "came", "down", "from", "the", "hills"},
      {"before", "dawn", "and", "the", "traders", "set", "out", "their", "goods", "along", "the",
       "quay", "by", "the", "water"}};
  for (size_t l = 0; l < lines.size(); ++l) {
    const double slope = 0.6 + 0.2 * static_cast<double>(l); // degrees
    const double a = slope * M_PI / 180;
    double along = 0;
    for (size_t i = 0; i < lines[l].size(); ++i) {
      // Each word at its own slope, a few hundredths of a degree off the line's.
      const double own = (slope + 0.03 * static_cast<double>(i % 3)) * M_PI / 180;
      const double x = 40 + along * std::cos(a);
      const double y = 100 + 16 * static_cast<double>(l) - along * std::sin(a);
      painter.setTextMatrix(std::cos(own), std::sin(own), -std::sin(own), std::cos(own), x,
                            painter.userY(y));
      painter.show(lines[l][i] + " ");
      along += kAdvance * static_cast<double>(lines[l][i].size() + 1);
    }
  }
  page.endPage();
  page.buildLayout();
  std::vector<std::vector<std::string>> read;
  for (const std::u32string &line : pageLines(page)) {
    std::vector<std::string> words(1);
    for (char32_t u : line) {
      if (u == ' ') {
        words.emplace_back();
      } else {
        words.back() += static_cast<char>(u);
      }
    }
    read.push_back(words);
  }
  EXPECT_EQ(read, lines);

  // Street names crossing at 10 degrees apart.
  KvPdf model;
  std::unique_ptr<LayoutPage> map = pageOfModel(&model);
  GlyphPainter mapPainter(map.get());
  mapPainter.setFont(nullptr, kSize);
  showAt(&mapPainter, 100, 300, 10, "Quarry Lane");
  showAt(&mapPainter, 100, 300, 20, "Mill Road");
  std::vector<std::string> names;
  for (const KvPdfText *t : modelTexts(map.get())) {
    names.push_back(t->text);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Mill Road", "Quarry Lane"}));
}

// Raw order lays nothing out: a word at an angle stands upright from its first character's
// origin, in stream order.
TEST(LayoutFrames, RawOrderWordsStandFromTheirOrigins) {
  ScopedTextEncoding config("UTF-8");
  LayoutPage page(true);
  GlyphPainter painter(&page);
  painter.setFont(nullptr, kSize);
  showAt(&painter, 100, 300, 30, "turned words");
  page.endPage();
  std::vector<std::u32string> words;
  for (const LayoutWord *w = page.rawWords; w; w = w->next) {
    words.push_back(wordText(w));
  }
  ASSERT_EQ(words, (std::vector<std::u32string>{U"turned", U"words"}));
  const LayoutWord *first = page.rawWords;
  EXPECT_EQ(first->frame, 0);
  EXPECT_NEAR(first->xMin, 100, 1e-6);
  EXPECT_NEAR(first->base, 300, 1e-6);
  EXPECT_NEAR(first->xMax - first->xMin, 6 * kAdvance, 1e-6);
}
