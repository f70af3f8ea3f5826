// The workbook with one worksheet per page: texts at about the same height form a row, the
// distinct left edges of the texts (at least 20 points apart) bound the columns, and the texts
// of a row that fall into one column run join one shared-string cell, merged over the columns
// it reaches.
#ifndef QUENDRA_WRITERS_XLSXPAGESHEETS_H
#define QUENDRA_WRITERS_XLSXPAGESHEETS_H

#include <string>
#include <vector>

#include "writers/XlsxParts.h"

class KvPdf;
class KvPdfPage;
class KvPdfText;

// One cell of a page grid: columns and row from 1, the written (escaped) text, and the text
// that started it, whose font styles the cell.
struct XlsxPageCell {
  int firstColumn = 1;
  int lastColumn = 1;
  int row = 1;
  std::string text;
  const KvPdfText *first = nullptr;
};

// The grid of one page.
struct XlsxPageGrid {
  // Ascending column boundaries in points; column j is [boundaries[j-1], boundaries[j]).
  std::vector<double> boundaries;
  int rowCount = 0;
  std::vector<XlsxPageCell> cells; // row order, left to right
  // Columns of the grid: boundaries - 1.
  int columnCount() const {
    return boundaries.size() < 2 ? 0 : static_cast<int>(boundaries.size()) - 1;
  }
};

// Lays the page's texts out into rows, columns and cells; a section of columns of running text
// takes the rows of one column to its end, then those of the next (model/PageColumns.h). A page
// with texts always gets a column.
XlsxPageGrid layoutPage(const KvPdfPage &page);

// The worksheet of a laid-out page, with the export's fonts and strings numbered.
std::string pageSheetXml(const XlsxPageGrid &grid, const XlsxFontTable &fonts,
                         const XlsxStringTable &strings);

// Every part of the sheet-per-page workbook of the document; one sheet per page.
XlsxBook pageBook(const KvPdf &document);

#endif
