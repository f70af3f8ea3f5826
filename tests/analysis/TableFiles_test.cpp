// Ruled tables of the generated documents, read through the conversion's passes and page
// analysis. Skipped without ../shared/corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The rows of a page's tables that have cells, as the texts of their cells (joined with one
// space), the empty cells left out, and rows without text left out: one list per table.
std::vector<std::vector<std::vector<std::string>>> tableRows(const KvPdfPage &page) {
  std::vector<std::vector<std::vector<std::string>>> out;
  for (const KvPdfTable &t : page.tables) {
    if (t.cells.empty()) {
      continue;
    }
    std::vector<std::vector<std::string>> rows;
    for (const KvPdfTableCell &c : t.cells) {
      if (c.row < 1) {
        continue;
      }
      if (static_cast<size_t>(c.row) > rows.size()) {
        rows.resize(static_cast<size_t>(c.row));
      }
      std::string text;
      for (const KvPdfText *piece : c.texts) {
        text += (text.empty() ? "" : " ") + piece->text;
      }
      if (!text.empty()) {
        rows[static_cast<size_t>(c.row) - 1].push_back(text);
      }
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const std::vector<std::string> &r) { return r.empty(); }),
               rows.end());
    out.push_back(rows);
  }
  return out;
}

// The page's text lines, free and in tables, each once.
std::vector<std::string> allTexts(const KvPdfPage &page) {
  std::vector<std::string> out;
  for (const auto *list : {&page.texts, &page.tableTexts}) {
    for (const KvPdfText *t : *list) {
      out.push_back(t->text);
    }
  }
  return out;
}

// The rows of the Gnumeric sheets of tests/data/tables/gnumeric_tables.gnumeric from the
// columns `first` to `last`: the header, then ten areas.
std::vector<std::vector<std::string>> sheetRows(int first, int last) {
  const char *heads[] = {"Region", "Units", "Revenue", "Orders", "Share", "Cost", "Margin",
                         "Stock"};
  std::vector<std::vector<std::string>> rows(11);
  for (int c = first; c <= last; ++c) {
    rows[0].push_back(heads[c]);
    for (int r = 0; r < 10; ++r) {
      char figure[32];
      std::snprintf(figure, sizeof figure, "%d.%02d", 100 + 37 * r + 11 * c, (r * 7 + c) % 100);
      rows[static_cast<size_t>(r) + 1].push_back(c == 0 ? "Area " + std::to_string(r + 1)
                                                         : std::string(figure));
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> withTitle(std::vector<std::vector<std::string>> rows) {
  rows.insert(rows.begin(), {"Quarterly orders by region"});
  return rows;
}

// Tables ruled with stroked lines the way office programs and browsers stroke them (see
// tools/make_table_fixtures.py): every value of the page's table stands in its own cell, as
// the source of the page gives it.
TEST_F(GeneratedDocument, StrokedRulesOfOfficeProgramsAndBrowsers) {
  struct Case {
    const char *file;
    size_t page;
    std::vector<std::vector<std::string>> rows;
  };
  const std::vector<Case> cases = {
      // Gnumeric strokes each cell's rule on its own, a point longer than the cell; the sheet
      // of eight columns runs over two pages, its title's row open at the page's edge.
      {"gnumeric_tables.pdf", 0, withTitle(sheetRows(0, 4))},
      {"gnumeric_tables.pdf", 1, withTitle(sheetRows(0, 5))},
      {"gnumeric_tables.pdf", 2, sheetRows(6, 7)},
      // The "Revenue" cell's outline is stroked once on its own before the grid.
      {"twice_stroked_tables.pdf", 0,
       {{"Region", "Revenue", "Orders", "Share"},
        {"North", "310.20", "41", "22%"},
        {"South", "287.65", "37", "19%"},
        {"East", "402.10", "55", "28%"},
        {"West", "198.90", "26", "13%"}}},
      // Chromium's "<table border=2>": a bevelled frame 2 px thick around cells framed apart.
      {"bordered_tables.pdf", 0,
       {{"Item", "Qty", "Unit", "Tax", "Amount"},
        {"Design", "12", "45.00", "20%", "540.00"},
        {"Delivery", "1", "38.70", "20%", "38.70"},
        {"Support", "8", "51.60", "20%", "412.80"},
        {"Total", "1,198.44"}}},
      {"bordered_tables.pdf", 1, {{"Service", "Amount"}, {"Design", "540.00"},
                                  {"Delivery", "540.00"}}},
      // AbiWord strokes no side of the blank top-left cell.
      {"abiword_tables.pdf", 0,
       {{"Parcels", "Returns", "Claims"},
        {"January", "1,240", "36", "4"},
        {"February", "1,180", "41", "7"},
        {"March", "1,395", "29", "2"}}},
  };
  std::string loaded;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page + 1));
    if (loaded != c.file) {
      for (KvPdfPage *page : model.pages) {
        delete page;
      }
      model.pages.clear();
      ASSERT_TRUE(analysePath(std::string(QUENDRA_TEST_DATA) + "/tables/" + c.file));
      loaded = c.file;
    }
    ASSERT_LT(c.page, model.pages.size());
    const std::vector<std::vector<std::vector<std::string>>> tables = tableRows(*model.pages[c.page]);
    EXPECT_EQ(tables.size(), 1u);
    if (!tables.empty()) {
      EXPECT_EQ(tables[0], c.rows);
    }
  }
}

// Grids that hold no text are no tables: squared paper under handwriting, a site plan's rooms,
// bays and beds. Their rules stay the page's lines.
TEST_F(GeneratedDocument, GridsWithoutTextAreNoTables) {
  for (const char *file : {"squared_paper.pdf", "site_plan.pdf"}) {
    SCOPED_TRACE(file);
    for (KvPdfPage *page : model.pages) {
      delete page;
    }
    model.pages.clear();
    ASSERT_TRUE(analysePath(std::string(QUENDRA_TEST_DATA) + "/tables/" + file));
    const KvPdfPage *page = model.pages[0];
    for (const KvPdfTable &t : page->tables) {
      EXPECT_TRUE(t.cells.empty());
      EXPECT_FALSE(t.valid);
    }
    EXPECT_FALSE(page->shapes.empty());
  }
}

// An infographic's panels of free text, framed with stroked rules, and the long footer below
// them are no table, and every line of the page is kept once.
TEST_F(GeneratedDocument, PanelFramesAreNoTable) {
  ASSERT_TRUE(analysePath(std::string(QUENDRA_TEST_DATA) + "/tables/panel_infographic.pdf"));
  const KvPdfPage *page = model.pages[0];
  for (const KvPdfTable &t : page->tables) {
    EXPECT_TRUE(t.cells.empty());
  }
  std::vector<std::string> texts = allTexts(*page);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
  std::string all;
  for (const std::string &t : texts) {
    all += t + "\n";
  }
  EXPECT_NE(all.find("About these figures."), std::string::npos) << all;
}

} // namespace
