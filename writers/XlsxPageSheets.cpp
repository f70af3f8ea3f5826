#include "writers/XlsxPageSheets.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "model/KvPdf.h"
#include "model/PageColumns.h"
#include "writers/XlsxTableSheets.h"
#include "writers/XmlText.h"

namespace {

// Columns at least this far apart, in points.
constexpr double kColumnGap = 20.0;

// Truncated baseline, then xMin; a column of vertical writing, whose baseline runs down its
// middle, stands in the rows by its top.
struct TextOrder {
  static double rowKey(const KvPdfText *t) {
    return std::trunc(t->verticalWriting ? t->yMin : t->baseline);
  }
  bool operator()(const KvPdfText *a, const KvPdfText *b) const {
    const double ka = rowKey(a), kb = rowKey(b);
    return ka != kb ? ka < kb : a->xMin < b->xMin;
  }
};

bool isPlaced(const KvPdfText &t) {
  return std::isfinite(t.xMin) && std::isfinite(t.xMax) && std::isfinite(t.yMin) &&
         std::isfinite(t.yMax) && std::isfinite(t.baseline);
}

// Whether `next` joins the row of `previous`, the text before it in reading order.
bool sameRow(const KvPdfText &previous, const KvPdfText &next) {
  // A column of vertical writing has its baseline across the page.
  if (previous.baseline == next.baseline && !previous.verticalWriting && !next.verticalWriting) {
    return true;
  }
  const double topA = std::trunc(previous.yMin);
  const double topB = std::trunc(next.yMin);
  if (topA == topB) {
    return true;
  }
  const KvPdfText &upper = topA < topB ? previous : next;
  const KvPdfText &lower = topA < topB ? next : previous;
  return lower.yMin < upper.yMin + (upper.yMax - upper.yMin) * 0.5 + 2.0;
}

// The column j (from 1) whose interval [b(j), b(j+1)) holds x; 0 when none does.
int columnAt(const std::vector<double> &boundaries, double x) {
  const auto it = std::upper_bound(boundaries.begin(), boundaries.end(), x);
  const long index = it - boundaries.begin();
  if (index < 1 || index >= static_cast<long>(boundaries.size())) {
    return 0;
  }
  return static_cast<int>(index);
}

std::string widthText(double from, double to) {
  const long w = static_cast<long>(
      std::min(std::trunc(std::trunc(to - from) * 0.1425925925925926), double(kXlsxMaxColumnWidth)));
  return w < 9 ? std::string("8.680000") : std::to_string(w) + ".000000";
}

} // namespace

XlsxPageGrid layoutPage(const KvPdfPage &page) {
  XlsxPageGrid grid;
  std::set<const KvPdfText *, TextOrder> ordered;
  std::set<double> lefts;
  for (const KvPdfText *text : page.texts) {
    if (text && isPlaced(*text)) {
      ordered.insert(text);
      lefts.insert(text->xMin);
    }
  }
  if (ordered.empty()) {
    return grid;
  }
  // A section of columns of running text goes down the sheet a column to its end, then the next.
  std::vector<const KvPdfText *> sequence(ordered.begin(), ordered.end());
  const PageColumnLayout layout = findPageColumns(sequence);
  if (!layout.sections.empty()) {
    std::vector<const KvPdfText *> read;
    read.reserve(sequence.size());
    for (size_t i : columnReadingOrder(sequence, layout)) {
      read.push_back(sequence[i]);
    }
    sequence = std::move(read);
  }

  std::vector<std::vector<const KvPdfText *>> rows;
  const KvPdfText *previous = nullptr;
  double largestRight = -HUGE_VAL;
  for (const KvPdfText *text : sequence) {
    if (!previous || !sameRow(*previous, *text)) {
      rows.emplace_back();
    }
    rows.back().push_back(text);
    previous = text;
    largestRight = std::max(largestRight, text->xMax);
  }
  for (auto &row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const KvPdfText *a, const KvPdfText *b) {
      return a->xMin < b->xMin;
    });
  }

  const double pageWidth = std::isfinite(page.width) ? page.width : 0.0;
  const double rightBound = std::max(pageWidth, largestRight + 0.1);
  lefts.insert(rightBound);
  for (double x : lefts) {
    if (grid.boundaries.empty() || x - grid.boundaries.back() >= kColumnGap) {
      grid.boundaries.push_back(x);
    }
  }
  if (grid.boundaries.size() == 1) {
    // Every edge within one gap of the first: one column up to the right bound.
    const double first = grid.boundaries.front();
    grid.boundaries.push_back(rightBound > first ? rightBound : first + kColumnGap);
  }

  grid.rowCount = static_cast<int>(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int rowNumber = static_cast<int>(r) + 1;
    XlsxPageCell cell;
    std::vector<const KvPdfText *> members; // the cell's texts
    int start = 1;
    int end = 1;
    int runningEnd = 0;
    auto finish = [&]() {
      std::string raw;
      for (const KvPdfText *member : inReadingOrder(members)) {
        appendCellPiece(raw, cellText(xmlLegalUtf8(member->wideText)));
      }
      cell.text = escapeCellText(raw);
      grid.cells.push_back(cell);
    };
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const KvPdfText *text = rows[r][i];
      if (i < 2) {
        start = end = 1;
      }
      if (int j = columnAt(grid.boundaries, text->xMin)) {
        start = j;
      }
      if (int j = columnAt(grid.boundaries, text->xMax)) {
        end = j;
      }
      const int textEnd = std::max(start, end);
      if (i == 0 || start > runningEnd) {
        if (i != 0) {
          finish();
        }
        cell = XlsxPageCell{start, textEnd, rowNumber, std::string(), text};
        members.assign(1, text);
      } else {
        members.push_back(text);
        cell.lastColumn = textEnd;
      }
      runningEnd = textEnd;
    }
    finish();
  }
  return grid;
}

std::string pageSheetXml(const XlsxPageGrid &grid, const XlsxFontTable &fonts,
                         const XlsxStringTable &strings) {
  const int columns = grid.columnCount();
  const int rows = grid.rowCount;
  std::string dimension = "A1";
  if (!grid.boundaries.empty() && !(columns == 1 && rows == 1)) {
    dimension = columns == 1 ? "A1:A" + std::to_string(rows) : "A1:" + cellRef(columns, rows);
  }
  std::string out = xlsxSheetStart(dimension);
  if (columns > 0) {
    out += "<cols>";
    for (int j = 1; j <= columns; ++j) {
      const std::string n = std::to_string(j);
      out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" +
             widthText(grid.boundaries[static_cast<std::size_t>(j - 1)],
                       grid.boundaries[static_cast<std::size_t>(j)]) +
             "\" customWidth=\"1\"/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
  const std::string spans = "1:" + std::to_string(columns);
  std::vector<std::string> ranges;
  int openRow = 0;
  for (const XlsxPageCell &cell : grid.cells) {
    if (cell.row != openRow) {
      if (openRow != 0) {
        out += "</row>";
      }
      openRow = cell.row;
      out += "<row r=\"" + std::to_string(openRow) + "\" spans=\"" + spans + "\">";
    }
    out += "<c r=\"" + cellRef(cell.firstColumn, cell.row) + "\" s=\"" +
           std::to_string(fonts.styleOf(cell.first)) + "\" t=\"s\"><v>" +
           std::to_string(strings.indexOf(cell.text)) + "</v></c>";
    if (cell.firstColumn != cell.lastColumn) {
      ranges.push_back(cellRef(cell.firstColumn, cell.row) + ":" +
                       cellRef(cell.lastColumn, cell.row));
    }
  }
  if (openRow != 0) {
    out += "</row>";
  }
  out += "</sheetData>";
  out += xlsxMergeCells(ranges);
  out += kXlsxWorksheetEnd;
  return out;
}

XlsxBook pageBook(const KvPdf &document) {
  std::vector<XlsxPageGrid> grids;
  XlsxFontTable fonts;
  XlsxStringTable strings;
  long cellCount = 0;
  for (const KvPdfPage *page : document.pages) {
    grids.push_back(layoutPage(*page));
    for (const XlsxPageCell &cell : grids.back().cells) {
      fonts.registerText(*cell.first);
      strings.add(cell.text);
      ++cellCount;
    }
  }
  fonts.number();
  strings.number();
  XlsxBook book;
  book.stylesBeforeSheets = false;
  for (const XlsxPageGrid &grid : grids) {
    book.worksheets.push_back(pageSheetXml(grid, fonts, strings));
  }
  if (book.worksheets.empty()) {
    book.worksheets.push_back(emptySheetXml());
  }
  std::vector<std::string> texts;
  texts.reserve(strings.size());
  for (const auto &entry : strings.strings()) {
    texts.push_back(entry.first);
  }
  book.sharedStrings = xlsxSharedStrings(cellCount, texts);
  book.styles = xlsxStyles(fonts, true);
  return book;
}
