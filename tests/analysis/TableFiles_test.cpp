// Ruled tables of the generated documents, read through the conversion's passes and page
// analysis. Skipped without ../shared/corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/PageAnalysis.h"
#include "analysis/support/GeneratedTables.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace {

std::vector<const KvPdfTable *> validTables(const KvPdfPage &page) {
  std::vector<const KvPdfTable *> found;
  for (const KvPdfTable &t : page.tables) {
    if (t.valid) {
      found.push_back(&t);
    }
  }
  return found;
}

// The configuration the driver makes: the bundle's character-set file, UTF-8 text.
class GeneratedDocument : public ::testing::Test {
protected:
  GeneratedDocument()
      : config((std::string(QUENDRA_SOURCE_DIR) + "/resources/textencode.bundle/charset.config")
                   .c_str()) {
    config.assignTextEncoding("UTF-8");
    config.assignErrQuiet(true);
    globalConfig = &config;
  }
  ~GeneratedDocument() override { globalConfig = nullptr; }

  // Analyses the document into `model`; false (the test skips) without the file.
  bool analyse(const std::string &name) {
    return analysePath(std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/" + name);
  }
  bool analysePath(const std::string &path) {
    if (!std::ifstream(path).good()) {
      skipReason = "no " + path;
      return false;
    }
    std::string message;
    DocumentAnalysis result = analyseDocument(path, "", "", &model, &message);
    EXPECT_EQ(result, DocumentAnalysis::kDone) << message;
    return result == DocumentAnalysis::kDone && !model.pages.empty();
  }

  GlobalConfig config;
  KvPdf model;
  std::string skipReason;
};

TEST_F(GeneratedDocument, MergedCellsTable) {
  if (!analyse("c2_table_merged.pdf")) {
    GTEST_SKIP() << skipReason;
  }
  const KvPdfPage *page = model.pages[0];
  const std::vector<const KvPdfTable *> valid = validTables(*page);
  ASSERT_EQ(valid.size(), 1u);
  const KvPdfTable *table = valid[0];
  EXPECT_EQ(table->rowCount, 5);
  EXPECT_EQ(table->columnCount, 4);
  expectTableMatchesTruth(*table, mergedTableTruth());
}

// A table ruled with stroked lines is found as one ruled with bars is: the sidecar's 3 x 3
// cells with their texts, and its eight rules leave the page's shapes, the table draws them.
TEST_F(GeneratedDocument, StrokedGridTable) {
  if (!analyse("c1_table_grid.pdf")) {
    GTEST_SKIP() << skipReason;
  }
  const KvPdfPage *page = model.pages[0];
  const std::vector<const KvPdfTable *> valid = validTables(*page);
  ASSERT_EQ(valid.size(), 1u);
  const KvPdfTable *table = valid[0];
  EXPECT_EQ(table->rowCount, 3);
  EXPECT_EQ(table->columnCount, 3);
  expectTableMatchesTruth(*table, strokedGridTruth());
  EXPECT_TRUE(page->shapes.empty());
}

TEST_F(GeneratedDocument, BarChartIsNoTable) {
  if (!analyse("f2_chart_not_table.pdf")) {
    GTEST_SKIP() << skipReason;
  }
  for (const KvPdfTable &t : model.pages[0]->tables) {
    EXPECT_FALSE(t.valid);
  }
}

// A table knows when the page starts painting it: the page of tests/data/decks rules an unfilled
// table first and paints two pictures into its cells; the second page paints a picture, then a
// table of filled cells, then a logo on one of them.
TEST_F(GeneratedDocument, TablesKeepThePaintOrderOfTheirRulings) {
  ASSERT_TRUE(analysePath(std::string(QUENDRA_TEST_DATA) + "/decks/pictures_in_table.pdf"));
  ASSERT_EQ(model.pages.size(), 2u);
  auto onlyTable = [](const KvPdfPage *page) -> const KvPdfTable * {
    const KvPdfTable *found = nullptr;
    for (const KvPdfTable &t : page->tables) {
      if (!t.cells.empty()) {
        EXPECT_EQ(found, nullptr);
        found = &t;
      }
    }
    return found;
  };
  // A picture by the top-left corner of its box (points from the page's top-left corner).
  auto pictureAt = [](const KvPdfPage *page, double x, double y) -> const KvPdfImage * {
    for (const KvPdfImage *image : page->images) {
      if (std::fabs(image->x - x) < 1.5 && std::fabs(image->y - y) < 1.5) {
        return image;
      }
    }
    return nullptr;
  };

  const KvPdfPage *one = model.pages[0];
  const KvPdfTable *ruled = onlyTable(one);
  ASSERT_NE(ruled, nullptr);
  EXPECT_EQ(ruled->cells.size(), 6u);
  ASSERT_FALSE(ruled->paintSequences.empty());
  for (const KvPdfTableCell &c : ruled->cells) {
    EXPECT_FALSE(c.hasFill) << c.row << "," << c.column;
  }
  // Red logo at (92, 792 - 690), blue screenshot at (92, 792 - 590).
  for (double y : {102.0, 202.0}) {
    const KvPdfImage *picture = pictureAt(one, 92, y);
    ASSERT_NE(picture, nullptr) << y;
    EXPECT_GT(picture->sequence, ruled->paintSequences.back()) << y;
  }

  const KvPdfPage *two = model.pages[1];
  const KvPdfTable *filled = onlyTable(two);
  ASSERT_NE(filled, nullptr);
  ASSERT_FALSE(filled->paintSequences.empty());
  for (const KvPdfTableCell &c : filled->cells) {
    EXPECT_TRUE(c.hasFill) << c.row << "," << c.column;
    EXPECT_EQ(c.fillColor, 0xCCFFFF) << c.row << "," << c.column;
  }
  const KvPdfImage *under = pictureAt(two, 72, 792 - 640.0);
  const KvPdfImage *over = pictureAt(two, 330, 792 - 680.0);
  ASSERT_NE(under, nullptr);
  ASSERT_NE(over, nullptr);
  EXPECT_LT(under->sequence, filled->paintSequences.front());
  EXPECT_GT(over->sequence, filled->paintSequences.front());
  // The pictures of the cell fills carry the order of the table's own rulings.
  int fills = 0;
  for (const KvPdfImage *image : two->images) {
    fills += std::binary_search(filled->paintSequences.begin(), filled->paintSequences.end(),
                                image->sequence);
  }
  EXPECT_EQ(fills, 4);
}

// Chromium's tables of tests/data/tables/browser_tables.html, ruled with 1-px filled bars, their
// figures on the right of their cells, padded 4 px, 1 px and not at all (a word across a border
// there): each cell holds its own text, as the HTML gives it, and the page's paragraph stays
// out of the table. The words' glyph bounds are freed once the page is analysed.
TEST_F(GeneratedDocument, BrowserTablesOneTextToACell) {
  ASSERT_TRUE(analysePath(std::string(QUENDRA_TEST_DATA) + "/tables/browser_tables.pdf"));
  const std::vector<std::vector<std::vector<std::string>>> tables = {
      {{"Region", "Q1", "Q2", "Q3", "Q4"},
       {"North", "1,200", "1,350", "1,420", "1,510"},
       {"South", "980", "1,010", "995", "1,040"}},
      {{"Item", "2023", "2024"}, {"Costs", "9,870", "10,420"}, {"Sales", "14,250", "15,980"}},
      {{"Code", "Name", "Stock"},
       {"AB12", "Widget", "340"},
       {"CD345", "Gadget", "1,205"},
       {"EF6", "Sprocket", "87"}}};
  const char *paragraphs[] = {"Quarterly sales by region, in units.",
                              "Sales by year with the browser's own cell padding.",
                              "Stock by part code in cells without padding."};
  ASSERT_EQ(model.pages.size(), tables.size());
  for (size_t n = 0; n < tables.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    const KvPdfPage *page = model.pages[n];
    std::vector<std::vector<std::string>> rows;
    for (const KvPdfTable &t : page->tables) {
      for (const KvPdfTableCell &c : t.cells) {
        if (static_cast<size_t>(c.row) > rows.size()) {
          rows.resize(static_cast<size_t>(c.row));
        }
        std::string text;
        for (const KvPdfText *piece : c.texts) {
          text += (text.empty() ? "" : " ") + piece->text;
        }
        rows[static_cast<size_t>(c.row) - 1].push_back(text);
      }
    }
    EXPECT_EQ(rows, tables[n]);
    ASSERT_FALSE(page->texts.empty());
    EXPECT_EQ(page->texts[0]->text, paragraphs[n]);
    for (const auto *list : {&page->texts, &page->tableTexts}) {
      for (const KvPdfText *t : *list) {
        for (const KvPdfSubText &w : t->words) {
          EXPECT_TRUE(w.charBounds.empty()) << t->text;
        }
      }
    }
  }
}

} // namespace
