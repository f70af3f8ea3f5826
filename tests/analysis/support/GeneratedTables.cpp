/*
 * Holds the expected cells of two generated tables and compares a detected table with them. The
 * comparison first has joinCellPieces fold the pieces of vertically merged cells together, then
 * pairs each truth cell with an unused detected cell by its edges, and only then compares text,
 * spans and fill. Cells may therefore come in another order than the truth lists them, as long as
 * the pieces of a merge run from top to bottom.
 */
#include "analysis/support/GeneratedTables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/KvPdf.h"

// The edge lists have one entry more than there are columns or rows, because a cell's far edge is
// looked up at its index plus its span. "not reported" at {3, 2, 2, 2} thus runs from x 292 to 492
// and from y 164.8 to 208.
const TruthTable &mergedTableTruth() {
  // c2_table_merged.json: column_edges, row_edges, cells, merged and fills (#f2f2f2).
  static const TruthTable truth = {
      {72.0, 192.0, 292.0, 392.0, 492.0},
      {100.0, 121.6, 143.2, 164.8, 186.4, 208.0},
      {
          {0, 0, 2, 1, "Region", true},
          {0, 1, 1, 3, "Sales by quarter", true},
          {1, 1, 1, 1, "Q1", true},
          {1, 2, 1, 1, "Q2", true},
          {1, 3, 1, 1, "Q3", true},
          {2, 0, 1, 1, "Report report castle", false},
          {2, 1, 1, 1, "55,327", false},
          {2, 2, 1, 1, "72,089", false},
          {2, 3, 1, 1, "579.66", false},
          {3, 0, 1, 1, "Gallery planet summary", false},
          {3, 1, 1, 1, "45,940", false},
          {3, 2, 2, 2, "not reported", false},
          {4, 0, 1, 1, "Account careful", false},
          {4, 1, 1, 1, "52,669", false},
      },
      0xF2F2F2,
  };
  return truth;
}

const TruthTable &strokedGridTruth() {
  // c1_table_grid.json: column_edges, row_edges and cells; no merges, no fills.
  static const TruthTable truth = {
      {72.0, 192.0, 312.0, 432.0},
      {100.0, 119.8, 139.6, 159.4},
      {
          {0, 0, 1, 1, "Sample heavy heavy", false},
          {0, 1, 1, 1, "Figure dark modern", false},
          {0, 2, 1, 1, "Invoice window", false},
          {1, 0, 1, 1, "Formal consider", false},
          {1, 1, 1, 1, "Section simple meadow", false},
          {1, 2, 1, 1, "Narrow", false},
          {2, 0, 1, 1, "Signal window copper", false},
          {2, 1, 1, 1, "Rapid signal", false},
          {2, 2, 1, 1, "Castle broad repair", false},
      },
      0,
  };
  return truth;
}

std::vector<JoinedCell> joinCellPieces(const KvPdfTable &table) {
  std::vector<JoinedCell> cells;
  for (const KvPdfTableCell &c : table.cells) {
    if (c.mergeContinue) {
      EXPECT_TRUE(c.texts.empty()) << "a continuation piece repeats texts at " << c.x0 << ", "
                                   << c.y0;
      bool joined = false;
      for (JoinedCell &j : cells) {
        // The comparison is exact, without a tolerance: a piece joins only where the cell so far
        // ends. Pieces at 100-120, 120-140 and 140-160 grow one cell from 100 to 160, which keeps
        // the first piece's text, spans and fill.
        if (j.x0 == c.x0 && j.x1 == c.x1 && j.y1 == c.y0) {
          j.y1 = c.y1;
          joined = true;
          break;
        }
      }
      EXPECT_TRUE(joined) << "a continuation piece without its first piece at " << c.x0 << ", "
                          << c.y0;
      // A piece that found no cell above it goes on below and is listed as a cell of its own.
      if (joined) {
        continue;
      }
    }
    JoinedCell j{c.x0, c.y0, c.x1, c.y1, c.rowSpan, c.columnSpan, "", c.hasFill, c.fillColor};
    for (const KvPdfText *t : c.texts) {
      j.text += (j.text.empty() ? "" : " ") + t->text;
    }
    cells.push_back(j);
  }
  return cells;
}

void expectTableMatchesTruth(const KvPdfTable &table, const TruthTable &truth) {
  std::vector<JoinedCell> cells = joinCellPieces(table);
  // A wrong count does not end the check, so the loop can still name the truth cell that has no
  // partner.
  EXPECT_EQ(cells.size(), truth.cells.size());
  std::vector<bool> used(cells.size(), false);
  auto near = [](double a, double b) { return std::fabs(a - b) <= 2; };
  for (const TruthCell &t : truth.cells) {
    const double x0 = truth.columnEdges[t.column], y0 = truth.rowEdges[t.row];
    const double x1 = truth.columnEdges[t.column + t.columnSpan];
    const double y1 = truth.rowEdges[t.row + t.rowSpan];
    SCOPED_TRACE("truth cell " + std::to_string(t.row) + "," + std::to_string(t.column) + " \"" +
                 t.text + "\"");
    size_t match = cells.size();
    for (size_t i = 0; i < cells.size() && match == cells.size(); ++i) {
      const JoinedCell &c = cells[i];
      if (!used[i] && near(c.x0, x0) && near(c.y0, y0) && near(c.x1, x1) && near(c.y1, y1)) {
        match = i;
      }
    }
    // This has to stop the function, since match would index past the end of cells.
    ASSERT_LT(match, cells.size()) << "no detected cell within 2 points";
    used[match] = true;
    const JoinedCell &c = cells[match];
    EXPECT_EQ(c.text, t.text);
    EXPECT_EQ(c.rowSpan, t.rowSpan);
    EXPECT_EQ(c.columnSpan, t.columnSpan);
    EXPECT_EQ(c.hasFill, t.filled);
    if (t.filled) {
      EXPECT_EQ(c.fillColor, truth.fillColor);
    }
  }
}
