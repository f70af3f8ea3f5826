// Ground truth of the generated table documents (copied from their JSON sidecars in
// ../shared/corpus/generated/) and checks of detected tables against it.
#ifndef QUENDRA_TESTS_ANALYSIS_GENERATEDTABLES_H
#define QUENDRA_TESTS_ANALYSIS_GENERATEDTABLES_H

#include <string>
#include <vector>

struct KvPdfTable;

// One cell of a sidecar table: 0-based row and column of its top-left grid cell.
struct TruthCell {
  int row, column, rowSpan, columnSpan;
  std::string text;
  bool filled;
};

// A sidecar table: edges in points with y down from the top of the page.
struct TruthTable {
  std::vector<double> columnEdges, rowEdges;
  std::vector<TruthCell> cells; // every cell that is not covered by a merge
  int fillColor;                // 0x00BBGGRR of the filled cells
};

// c2_table_merged.pdf: a 5 x 4 table with three merges and five filled header cells.
const TruthTable &mergedTableTruth();
// c1_table_grid.pdf: a 3 x 3 table ruled with stroked lines.
const TruthTable &strokedGridTruth();

// A detected cell with the pieces of a vertical merge joined into one.
struct JoinedCell {
  double x0, y0, x1, y1;
  int rowSpan, columnSpan;
  std::string text; // the cell's texts joined with one space
  bool hasFill;
  int fillColor;
};
std::vector<JoinedCell> joinCellPieces(const KvPdfTable &table);

// Checks with EXPECTs that the joined cells of `table` match the truth one to one: edges within
// 2 points, the same text, spans and fill.
void expectTableMatchesTruth(const KvPdfTable &table, const TruthTable &truth);

#endif
