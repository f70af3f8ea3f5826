/*
 * Builds pages, free texts and table cells by hand for the workbook tests; cells go only into the
 * given table, which the caller then appends to the page.
 */
#include "writers/support/XlsxModel.h"

#include "base/Utf8Codec.h"

namespace {

KvPdfText *makeText(const std::wstring &text, double x0, double y0, double x1, double y1,
                    const char *font, int size, int color) {
  auto *t = new KvPdfText;
  t->xMin = x0, t->yMin = y0, t->xMax = x1, t->yMax = y1;
  t->baseline = y1 - 2;
  t->wideText = text;
  t->text = wideToUtf8(text);
  t->fontName = font;
  t->fontSize = size;
  t->color = color;
  return t;
}

} // namespace

KvPdfPage *XlsxModel::addPage(double width, double height) {
  auto *page = new KvPdfPage;
  page->owner = &model;
  page->width = width;
  page->height = height;
  model.pages.push_back(page);
  return page;
}

KvPdfText *XlsxModel::addText(KvPdfPage *page, const std::wstring &text, double x0, double y0,
                              double x1, double y1, const char *font, int size, int color) {
  KvPdfText *t = makeText(text, x0, y0, x1, y1, font, size, color);
  page->texts.push_back(t);
  return t;
}

KvPdfTableCell &XlsxModel::addCell(KvPdfPage *page, KvPdfTable &table, int row, int column,
                                   const std::wstring &text, double x0, double y0, double x1,
                                   double y1, const char *font, int size, int color) {
  KvPdfTableCell cell;
  cell.row = row;
  cell.column = column;
  cell.x0 = x0, cell.y0 = y0, cell.x1 = x1, cell.y1 = y1;
  cell.width = x1 - x0;
  cell.height = y1 - y0;
  if (!text.empty()) {
    // The text sits one unit inside the cell: box 0, 0, 72, 12 gives text 1, 1, 71, 11 with
    // baseline 9.
    KvPdfText *t = makeText(text, x0 + 1, y0 + 1, x1 - 1, y1 - 1, font, size, color);
    page->tableTexts.push_back(t);
    // Same pointer as in the page's list, added before the cell is copied into the table.
    cell.texts.push_back(t);
  }
  table.cells.push_back(cell);
  // Set spans or fill through this reference before adding another cell, which may move the stored
  // ones.
  return table.cells.back();
}
