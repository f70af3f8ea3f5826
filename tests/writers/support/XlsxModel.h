// Hand-made models for the workbook tests: pages with texts and with ruled tables.
#ifndef QUENDRA_TESTS_WRITERS_XLSXMODEL_H
#define QUENDRA_TESTS_WRITERS_XLSXMODEL_H

#include <string>

#include "model/KvPdf.h"

class XlsxModel {
public:
  KvPdfPage *addPage(double width = 612, double height = 792);

  // A free text of the page: box, baseline at the bottom edge minus 2, UTF-8 and wide text.
  KvPdfText *addText(KvPdfPage *page, const std::wstring &text, double x0, double y0, double x1,
                     double y1, const char *font = "Arial", int size = 10, int color = 0);

  // A table cell at row and column with the box (x0, y0, x1, y1); with a text when `text` is
  // not empty (the text is owned by the page as a table text).
  KvPdfTableCell &addCell(KvPdfPage *page, KvPdfTable &table, int row, int column,
                          const std::wstring &text, double x0 = 0, double y0 = 0,
                          double x1 = 72, double y1 = 12, const char *font = "Arial",
                          int size = 10, int color = 0);

  KvPdf model;
};

#endif
