/*
 * Turns the tables of a document into worksheet XML plus the style and shared-string parts that
 * the sheets refer to. tableBook drives two passes over the same tables: prepareTableState gathers
 * fonts and joined cell texts in an XlsxWriterState and numbers them, then tableSheetXml writes
 * each sheet by looking those numbers up. The first pass has to cover every table before a sheet
 * is written, because a number depends on the sorted position among all entries. Cells carry only
 * indexes; the texts themselves go into the shared-string part at the end.
 */
#include "writers/XlsxTableSheets.h"

#include <algorithm>
#include <map>

#include "model/KvPdf.h"

namespace {

// Row and column numbers as references need them: 1 or more.
int rowOf(const KvPdfTableCell &cell) {
  return std::max(1, cell.row);
}

int columnOf(const KvPdfTableCell &cell) {
  return std::max(1, cell.column);
}

int lastColumnOf(const KvPdfTableCell &cell) {
  return columnOf(cell) + std::max(1, cell.columnSpan) - 1;
}

// The merged ranges of a sheet. A range that overlaps one already taken is dropped: readers
// refuse overlapping merges, and cells of a damaged grid can claim the same place.
struct MergeRanges {
  struct Box {
    int firstColumn, firstRow, lastColumn, lastRow;
  };
  void add(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    for (const Box &b : boxes) {
      // Two boxes overlap when both their column and their row intervals meet, bounds included:
      // A1:B2 and B2:C3 share B2, so whichever comes second is dropped.
      if (firstColumn <= b.lastColumn && b.firstColumn <= lastColumn && firstRow <= b.lastRow &&
          b.firstRow <= lastRow) {
        return;
      }
    }
    boxes.push_back({firstColumn, firstRow, lastColumn, lastRow});
    refs.push_back(cellRef(firstColumn, firstRow) + ":" + cellRef(lastColumn, lastRow));
  }
  std::vector<Box> boxes;
  std::vector<std::string> refs;
};

// The merged range a cell makes, if any. A vertical run starts at a mergeFirst cell (its
// column's record is replaced) and is made at the continuation cell that reaches the run's
// row span; the record then closes.
void addMergeRange(const KvPdfTableCell &cell, std::map<int, std::string> &open,
                   MergeRanges &ranges) {
  const int column = columnOf(cell);
  const int row = rowOf(cell);
  if (cell.mergeFirst) {
    // Only the start reference is kept, so a second mergeFirst cell in the column discards a run
    // that never reached its span.
    open[column] = cellRef(column, row);
  } else if (cell.mergeContinue) {
    auto it = open.find(column);
    if (it == open.end()) {
      return;
    }
    const int startRow = rowFromCellRef(it->second);
    // For a run opened at B3 with rowSpan 3, the continuation at row 4 gives 4 - 3 + 1 = 2 and
    // leaves it open; row 5 gives 3 and makes B3:B5. The right edge comes from this closing cell,
    // not from the cell that opened the run.
    if (row - startRow + 1 >= cell.rowSpan) {
      ranges.add(column, startRow, lastColumnOf(cell), row);
      open.erase(it);
    }
  } else if (cell.columnSpan >= 2 && cell.rowSpan == 1) {
    ranges.add(column, row, lastColumnOf(cell), row);
  }
}

// `cols` from the cells of the first row: width (x1 - x0) at 8.38 characters per 72 points,
// at least 8.38, written as its integer part.
std::string columnsXml(const KvPdfTable &table) {
  std::string out = "<cols>";
  // front() needs a table with at least one cell, which sheetTables ensures for the tables of
  // tableBook.
  const int firstRow = table.cells.front().row;
  int lastMax = 0;
  for (const KvPdfTableCell &cell : table.cells) {
    if (cell.row != firstRow) {
      break;
    }
    const int min = columnOf(cell);
    const int max = lastColumnOf(cell);
    // Keeps the column intervals ascending and disjoint: after a cell over columns 1 to 2, another
    // cell starting at column 2 adds no entry.
    if (min <= lastMax) {
      continue;
    }
    lastMax = max;
    // Written as its integer part, at most the format's widest column.
    const double width = std::min(std::max(8.38, (cell.x1 - cell.x0) * 0.1163888888888889),
                                  double(kXlsxMaxColumnWidth));
    out += "<col min=\"" + std::to_string(min) + "\" max=\"" + std::to_string(max) +
           "\" width=\"" + std::to_string(static_cast<long>(width)) + "\" customWidth=\"1\"/>";
  }
  out += "</cols>";
  return out;
}

} // namespace

std::string joinCellText(const KvPdfTableCell &cell) {
  std::string out;
  const std::vector<const KvPdfText *> texts(cell.texts.begin(), cell.texts.end());
  for (const KvPdfText *text : inReadingOrder(texts)) {
    if (text) {
      appendCellPiece(out, cellText(text->text));
    }
  }
  return out;
}

void collectSharedStrings(const KvPdfTable &table, XlsxWriterState &state) {
  long empty = 0;
  long merged = 0;
  for (const KvPdfTableCell &cell : table.cells) {
    // Must be the same joined text that tableSheetXml looks up later, since indexOf finds a string
    // only by its exact bytes.
    std::string text = joinCellText(cell);
    if (text.empty()) {
      ++empty;
      continue;
    }
    if (cell.mergeFirst || cell.mergeContinue) {
      ++merged;
    }
    state.sharedStrings.add(text);
  }
  // The total counts references, not distinct strings: a text repeated in three unmerged cells
  // adds three here but one entry to the table.
  state.sharedStringTotal += static_cast<long>(table.cells.size()) - empty - merged / 2;
}

std::vector<const KvPdfTable *> sheetTables(const KvPdf &document) {
  std::vector<const KvPdfTable *> tables;
  for (const KvPdfPage *page : document.pages) {
    for (const KvPdfTable &table : page->tables) {
      if (!table.cells.empty()) {
        // The pointers refer to tables inside the document, so the document must outlive the list
        // and stay unchanged while it is used.
        tables.push_back(&table);
      }
    }
  }
  return tables;
}

void prepareTableState(const std::vector<const KvPdfTable *> &tables, XlsxWriterState &state) {
  for (const KvPdfTable *table : tables) {
    for (const KvPdfTableCell &cell : table->cells) {
      for (const KvPdfText *text : cell.texts) {
        if (text) {
          state.fonts.registerText(*text);
        }
      }
    }
  }
  // Numbering waits until the last table is registered, because a font added later could sort
  // before earlier ones and shift their numbers. The strings follow the same rule below.
  state.fonts.number();
  for (const KvPdfTable *table : tables) {
    collectSharedStrings(*table, state);
  }
  state.sharedStrings.number();
}

std::string tableSheetXml(const KvPdfTable &table, const XlsxWriterState &state) {
  int maxRow = 1;
  int maxColumn = 1;
  std::map<int, std::string> openMerges; // column -> start reference, per sheet
  MergeRanges ranges;
  // A separate pass comes first because the dimension and the row spans are written ahead of the
  // cells they describe.
  for (const KvPdfTableCell &cell : table.cells) {
    maxColumn = std::max(maxColumn, columnOf(cell));
    maxRow = std::max(maxRow, rowOf(cell));
    addMergeRange(cell, openMerges, ranges);
  }
  const std::string spans = "1:" + std::to_string(maxColumn);
  std::string out = xlsxSheetStart(maxColumn == 1 && maxRow == 1 ? std::string("A1")
                                                                 : "A1:" + cellRef(maxColumn, maxRow));
  out += columnsXml(table);
  out += "<sheetData>";
  int currentRow = 0;
  for (const KvPdfTableCell &cell : table.cells) {
    const std::string text = joinCellText(cell);
    if (text.empty()) {
      continue;
    }
    // A row opens at its first cell with text, so rows without text leave no element. The cells
    // are expected in ascending row order, as a row is closed once a higher number appears.
    if (rowOf(cell) > currentRow) {
      if (currentRow > 0) {
        out += "</row>";
      }
      currentRow = rowOf(cell);
      out += "<row r=\"" + std::to_string(currentRow) + "\" spans=\"" + spans + "\"";
      const double height = cell.y1 - cell.y0;
      // The height comes from the cell that opens the row. A height of 20.9 points is written as
      // 20 and one of 500 as 409; at 13.75 or less no height is written.
      if (height > 13.75) {
        const double written = std::min(height, double(kXlsxMaxRowHeight));
        out += " ht=\"" + std::to_string(static_cast<long>(written)) + "\" customHeight=\"1\"";
      }
      out += ">";
    }
    out += "<c r=\"" + cellRef(columnOf(cell), currentRow) + "\"";
    // The whole cell takes the style of its first text in stored order, which need not be the
    // first in reading order. Style 0 is the default format, so the attribute is left out.
    const int style = state.fonts.styleOf(cell.texts.empty() ? nullptr : cell.texts.front());
    if (style != 0) {
      out += " s=\"" + std::to_string(style) + "\"";
    }
    out += " t=\"s\"><v>" + std::to_string(state.sharedStrings.indexOf(text)) + "</v></c>";
  }
  if (currentRow > 0) {
    out += "</row>";
  }
  out += "</sheetData>";
  // The merge list has to follow the sheet data, as the worksheet format fixes the order of its
  // elements.
  out += xlsxMergeCells(ranges.refs);
  out += kXlsxWorksheetEnd;
  return out;
}

std::string emptySheetXml() {
  return xlsxSheetStart("A1") + "<sheetData/>" + kXlsxWorksheetEnd;
}

XlsxBook tableBook(const KvPdf &document) {
  XlsxWriterState state;
  const std::vector<const KvPdfTable *> tables = sheetTables(document);
  prepareTableState(tables, state);
  XlsxBook book;
  book.stylesBeforeSheets = true;
  book.styles = xlsxStyles(state.fonts, false);
  for (const KvPdfTable *table : tables) {
    book.worksheets.push_back(tableSheetXml(*table, state));
  }
  // A workbook must hold at least one sheet, so a document without usable tables still gets an
  // empty one.
  if (book.worksheets.empty()) {
    book.worksheets.push_back(emptySheetXml());
  }
  std::vector<std::string> texts;
  texts.reserve(state.sharedStrings.size());
  // The map iterates in the byte order by which the strings were numbered, so each text lands at
  // the position its cells refer to. Escaping happens only here, leaving the lookup keys
  // unescaped.
  for (const auto &entry : state.sharedStrings.strings()) {
    texts.push_back(escapeCellText(entry.first));
  }
  book.sharedStrings = xlsxSharedStrings(state.sharedStringTotal, texts);
  return book;
}
