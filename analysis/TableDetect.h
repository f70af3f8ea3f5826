// Ruled tables from the rectangles the graphics pass recorded (GlobalConfig::rulingList): the
// rulings become table lines, the lines junction points with arms, the points a grid of column
// and row keys; rectangles of four matching corners become the page's tables, and the valid ones
// get cells with spans, vertical merges, colours and the texts lying in them.
//
// Coordinates are points with y growing downward. Most rules truncate toward zero: "within n"
// of two values compares the absolute truncated difference with n, other rules compare truncated
// values; each rule below keeps the form it has.
#ifndef QUENDRA_ANALYSIS_TABLEDETECT_H
#define QUENDRA_ANALYSIS_TABLEDETECT_H

#include <set>
#include <utility>
#include <vector>

#include "model/KvPdf.h"
#include "model/KvPdfRecords.h"
#include "model/RulingRecord.h"

class KvPdf;

// Kind of a ruling copy or table line that table detection discarded.
constexpr int kRulingDiscarded = 0;
// Kind of a table line still in use.
constexpr int kTableLineAlive = 2;

// No detection on pages beyond these: the steps are quadratic in the rulings and the points.
constexpr size_t kMaxTableRulings = 5000;
constexpr size_t kMaxJunctionPoints = 10000;

// A normalised copy of a ruling. A box outline keeps its left, right, top and bottom edges in
// work[0..3]; a bar its segment x0, y0, x1, y1 in work[4..7]; a filled box has all four edges 0.
struct TableRuling {
  RulingRecord record;
  // The box edge has been moved onto another box's edge: left, right, top, bottom.
  bool snapped[4] = {false, false, false, false};

  double &left() { return record.work[0]; }
  double &right() { return record.work[1]; }
  double &top() { return record.work[2]; }
  double &bottom() { return record.work[3]; }
  double &x0() { return record.work[4]; }
  double &y0() { return record.work[5]; }
  double &x1() { return record.work[6]; }
  double &y1() { return record.work[7]; }
};

// A straight table line made from a bar; x0 <= x1 and y0 <= y1.
struct TableLine {
  int kind = kTableLineAlive;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int red = 0, green = 0, blue = 0; // the bar's border colour (allLines only)
};

// The working record of one detectTables call.
struct TableWork {
  std::vector<KvPdfGridPoint> points; // merged junction points
  std::vector<TableRuling> rulings;
  std::vector<TableLine> allLines;
  std::vector<TableLine> horizontalLines;
  std::vector<TableLine> verticalLines;
  std::vector<KvPdfGridPoint> rawPoints;  // box corners and line junctions
  std::vector<KvPdfGridPoint> corners;    // points with exactly two arms
  std::vector<KvPdfGridPoint> gridPoints; // snapped onto key pairs, row-major
  std::set<int> columnKeys;
  std::set<int> rowKeys;
  // Whether the steps mend rules split, repeated or doubled, and frames left open (the bars
  // from a box's corner that run on past it, edges settled to a millionth of a point,
  // joinCollinearBars, closeOuterFrames); and whether that mending changed anything.
  bool mendRules = true;
  bool rulesMended = false;
};

// The steps, in the order detectTables runs them. The first reads and marks
// globalConfig->rulingList (nothing when there is no configuration).
void prepareRulings(TableWork &work);
void snapRulings(TableWork &work);
// Joins the bars along one line that overlap or touch (within their thickness) into one bar,
// as producers stroke a rule in pieces, cell by cell, or more than once.
void joinCollinearBars(TableWork &work);
void buildTableLines(TableWork &work);
// filterTableLines, then addLineJunctions.
bool findLineJunctions(TableWork &work);
// Closes the outer frames (closeOuterFrames), then drops the lines that meet too few others
// and the shorter of two collinear ones.
void filterTableLines(TableWork &work);
// A grid whose frame lacks the sides of one cell at its edge (a blank corner cell drawn without
// its top and left rules, a cell over the grid's width open at the page's edge) is still the
// grid: a frame line that stops on a line across, short of the frame line across beyond it,
// reaches on to it when no line rules that piece yet and a parallel line spans it.
void closeOuterFrames(TableWork &work);
// Appends the junction points of every live horizontal and vertical line pair to rawPoints.
// False when rawPoints passes kMaxJunctionPoints.
bool addLineJunctions(TableWork &work);
void mergeGridPoints(TableWork &work);
void collectGridKeys(TableWork &work);
void collectGridPointsAndCorners(TableWork &work);

bool isHorizontalLineConnected(const TableWork &work, const TableLine &line);
bool isVerticalLineConnected(const TableWork &work, const TableLine &line);
// True for a point with exactly two arms; marks it isCorner.
bool isTwoArmCorner(KvPdfGridPoint &point);

void buildTablesFromCorners(TableWork &work, KvPdf *model, int pageIndex);
void validateTables(KvPdf *model, int pageIndex, const TableWork &work);
void sortTableCells(KvPdf *model, int pageIndex, const TableWork &work);
void countTableRowsColumns(KvPdf *model, int pageIndex);
void dropTableShapes(KvPdf *model, int pageIndex);
// Gives every table with cells the paint order of the rulings lying in its box (2 points of
// tolerance), from globalConfig->rulingList.
void collectTablePaintSequences(KvPdf *model, int pageIndex);

// Parts a text line among cells side by side: `lefts` holds their left edges in ascending
// order, and a glyph goes to the last cell whose left edge lies at or before its middle (the
// first cell for a glyph before them all). Words go whole where their glyphs go to one cell,
// in parts where they go to several (by their middle where their glyphs are not known). Gives
// each cell the text reaches, in the order it reaches them, with the text's words it holds; a
// text that stays in one cell comes back whole.
std::vector<std::pair<size_t, KvPdfText>> partTextAtBorders(const KvPdfText &text,
                                                            const std::vector<double> &lefts);

// What dropFramesAndCovered did to the cells of a table.
struct FramedCells {
  bool dropped = false; // a cell was dropped
  // When a frame was dropped: the cells left in groups that touch one another (indices into
  // the cells, ascending), the tables the frame held.
  std::vector<std::vector<size_t>> groups;
};

// Resolves the frames among the cells of one table, and the cells that lie inside another. A
// cell is no cell but a frame when it takes more than half of the table's box and the cells
// leave part of the box bare or it holds a cell ruled on all four sides (a drawing's border
// around the drawing, its title block in a corner), or when the cells it holds touch one
// another, one of them ruled all round (a table in a frame): frames are dropped. The cells
// inside a cell that is no frame (rules that stop inside a merged cell, a box drawn around a
// label) are dropped: the merged cell holds what lies there.
FramedCells dropFramesAndCovered(const TableWork &work, std::vector<KvPdfTableCell> &cells);

// Frees the glyph bounds of the words of page `pageIndex`, which only table detection reads.
void releaseGlyphBounds(KvPdf *model, int pageIndex);

// Table detection on page `pageIndex` from globalConfig->rulingList: appends the page's
// tables, fills the cells of the valid ones (with the paint order of their rulings), moves the
// texts lying in cells from the page's texts to its tableTexts and drops the shapes that only
// repeat a table's rulings. An index outside the model's pages changes nothing.
void detectTables(KvPdf *model, int pageIndex);

#endif
