// Ruled tables of the generated documents, read through the conversion's passes and page
// analysis. Skipped without ../shared/corpus.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "analysis/PageAnalysis.h"
#include "analysis/support/GeneratedTables.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"

namespace {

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
    std::string path = std::string(QUENDRA_SHARED_DIR) + "/corpus/generated/" + name;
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
  int valid = 0;
  const KvPdfTable *table = nullptr;
  for (const KvPdfTable &t : page->tables) {
    if (t.valid) {
      ++valid;
      table = &t;
    }
  }
  ASSERT_EQ(valid, 1);
  EXPECT_EQ(table->rowCount, 5);
  EXPECT_EQ(table->columnCount, 4);
  expectTableMatchesTruth(*table, mergedTableTruth());
}

// Stroked lines are no rectangles: no rulings, no table; the eight rules stay as shapes.
TEST_F(GeneratedDocument, StrokedGridIsNoTable) {
  if (!analyse("c1_table_grid.pdf")) {
    GTEST_SKIP() << skipReason;
  }
  const KvPdfPage *page = model.pages[0];
  EXPECT_TRUE(page->tables.empty());
  // Sidecar: column edges 72, 192, 312, 432; row edges 100, 119.8, 139.6, 159.4.
  const double columns[] = {72, 192, 312, 432};
  const double rows[] = {100, 119.8, 139.6, 159.4};
  int horizontal = 0, vertical = 0;
  for (const KvPdfPathShape &shape : page->shapes) {
    ASSERT_EQ(shape.segments.size(), 1u);
    const KvPdfPathSegment &s = shape.segments[0];
    for (double y : rows) {
      if (std::fabs(s.y0 - y) < 0.05 && std::fabs(s.y1 - y) < 0.05) {
        ++horizontal;
      }
    }
    for (double x : columns) {
      if (std::fabs(s.x0 - x) < 0.05 && std::fabs(s.x1 - x) < 0.05) {
        ++vertical;
      }
    }
  }
  EXPECT_EQ(page->shapes.size(), 8u);
  EXPECT_EQ(horizontal, 4);
  EXPECT_EQ(vertical, 4);
}

TEST_F(GeneratedDocument, BarChartIsNoTable) {
  if (!analyse("f2_chart_not_table.pdf")) {
    GTEST_SKIP() << skipReason;
  }
  for (const KvPdfTable &t : model.pages[0]->tables) {
    EXPECT_FALSE(t.valid);
  }
}

} // namespace
