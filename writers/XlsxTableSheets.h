// The workbook with one worksheet per detected table: each cell with text is a shared-string
// cell at its row and column, styled by the font of its first text; cells over several columns
// or rows become merged ranges; the first table row gives the column widths.
#ifndef QUENDRA_WRITERS_XLSXTABLESHEETS_H
#define QUENDRA_WRITERS_XLSXTABLESHEETS_H

#include <string>
#include <vector>

#include "writers/XlsxParts.h"

class KvPdf;
struct KvPdfTable;
struct KvPdfTableCell;

// The state of one sheet-per-table export. Nothing of it outlives the export.
struct XlsxWriterState {
  // Joined cell texts (joinCellText); written through escapeCellText.
  XlsxStringTable sharedStrings;
  // The `count` of the shared-string part.
  long sharedStringTotal = 0;
  XlsxFontTable fonts;
};

// The cell's texts (cellText of each) joined by appendCellPiece; "" without texts or when
// they hold only white space.
std::string joinCellText(const KvPdfTableCell &cell);

// Adds the table's non-empty joined cell texts to the strings and raises the total by
// cells - empty cells - (merged texts / 2).
void collectSharedStrings(const KvPdfTable &table, XlsxWriterState &state);

// The tables that become worksheets: those with at least one cell, in page order.
std::vector<const KvPdfTable *> sheetTables(const KvPdf &document);

// Fills the state from the tables (fonts of every cell text, shared strings) and numbers both.
void prepareTableState(const std::vector<const KvPdfTable *> &tables, XlsxWriterState &state);

// The worksheet of one table; the state must be prepared.
std::string tableSheetXml(const KvPdfTable &table, const XlsxWriterState &state);

// The worksheet of a workbook without tables: "A1" and no rows.
std::string emptySheetXml();

// Every part of the sheet-per-table workbook of the document. Without tables the workbook
// holds one empty sheet.
XlsxBook tableBook(const KvPdf &document);

#endif
