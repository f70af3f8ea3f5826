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

// What the sheet lays out: a text of the page, or a cell of one of its ruled tables with the
// texts it holds (the first piece of a cell over several rows).
struct PageItem {
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, baseline = 0;
  bool verticalWriting = false;
  bool tableCell = false;
  // Where the item starts for the columns: its left edge, or the left edge of the column of
  // right-aligned values it ends.
  double start = 0;
  std::vector<const KvPdfText *> texts; // the text, or the cell's texts
};

// Truncated baseline (a cell's bottom), then xMin; a column of vertical writing, whose
// baseline runs down its middle, stands in the rows by its top.
struct ItemOrder {
  static double rowKey(const PageItem *t) {
    return std::trunc(t->verticalWriting ? t->yMin : t->baseline);
  }
  bool operator()(const PageItem *a, const PageItem *b) const {
    const double ka = rowKey(a), kb = rowKey(b);
    return ka != kb ? ka < kb : a->xMin < b->xMin;
  }
};

bool isPlaced(const KvPdfText &t) {
  return std::isfinite(t.xMin) && std::isfinite(t.xMax) && std::isfinite(t.yMin) &&
         std::isfinite(t.yMax) && std::isfinite(t.baseline);
}

// Whether `next` stands at the height of `previous`, the item before it in reading order.
bool sameRow(const PageItem &previous, const PageItem &next) {
  // A column of vertical writing has its baseline across the page.
  if (previous.baseline == next.baseline && !previous.verticalWriting && !next.verticalWriting) {
    return true;
  }
  const double topA = std::trunc(previous.yMin);
  const double topB = std::trunc(next.yMin);
  if (topA == topB) {
    return true;
  }
  const PageItem &upper = topA < topB ? previous : next;
  const PageItem &lower = topA < topB ? next : previous;
  return lower.yMin < upper.yMin + (upper.yMax - upper.yMin) * 0.5 + 2.0;
}

// Whether two items stand one above the other: their spans across overlap by more than a
// point (pieces of one column of vertical writing stand so in one line).
bool stacked(const PageItem &a, const PageItem &b) {
  return !a.verticalWriting && !b.verticalWriting &&
         std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > 1.0;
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

// The page's texts and the cells with text of its ruled tables.
std::vector<PageItem> pageItems(const KvPdfPage &page) {
  std::vector<PageItem> items;
  for (const KvPdfText *text : page.texts) {
    if (text && isPlaced(*text)) {
      PageItem item;
      item.xMin = item.start = text->xMin;
      item.xMax = text->xMax;
      item.yMin = text->yMin;
      item.yMax = text->yMax;
      item.baseline = text->baseline;
      item.verticalWriting = text->verticalWriting;
      item.texts.push_back(text);
      items.push_back(std::move(item));
    }
  }
  for (const KvPdfTable &table : page.tables) {
    for (const KvPdfTableCell &cell : table.cells) {
      PageItem item;
      for (const KvPdfText *text : cell.texts) {
        if (text) {
          item.texts.push_back(text);
        }
      }
      if (item.texts.empty() || !std::isfinite(cell.x0) || !std::isfinite(cell.x1) ||
          !std::isfinite(cell.y0) || !std::isfinite(cell.y1) || !(cell.x0 < cell.x1)) {
        continue;
      }
      item.tableCell = true;
      item.xMin = item.start = cell.x0;
      // The cell ends before the left edge of the cell beside it.
      item.xMax = std::max(cell.x0, cell.x1 - 0.5);
      item.yMin = cell.y0;
      item.yMax = cell.y1;
      item.baseline = cell.y1;
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Right-aligned values stand in the column of the widest of them: texts of rows of several
// items that end within a point of one another, in three rows at least, start for the columns
// at the left edge of the widest of them (of those no more than twice as wide as their
// middle one, a label that runs on to the left being no value of theirs).
void alignRightEdges(const std::vector<std::vector<PageItem *>> &rows) {
  std::vector<std::pair<double, PageItem *>> ends;
  for (const std::vector<PageItem *> &row : rows) {
    if (row.size() < 2) {
      continue;
    }
    for (PageItem *item : row) {
      if (!item->tableCell && !item->verticalWriting) {
        ends.push_back({item->xMax, item});
      }
    }
  }
  std::sort(ends.begin(), ends.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t begin = 0; begin < ends.size();) {
    size_t end = begin + 1;
    while (end < ends.size() && ends[end].first - ends[begin].first <= 1.0) {
      ++end;
    }
    if (end - begin >= 3) {
      std::vector<double> widths;
      for (size_t i = begin; i < end; ++i) {
        widths.push_back(ends[i].second->xMax - ends[i].second->xMin);
      }
      std::nth_element(widths.begin(), widths.begin() + static_cast<long>(widths.size() / 2),
                       widths.end());
      const double limit = 2 * widths[widths.size() / 2];
      double left = HUGE_VAL;
      for (size_t i = begin; i < end; ++i) {
        const PageItem *item = ends[i].second;
        if (item->xMax - item->xMin <= limit) {
          left = std::min(left, item->xMin);
        }
      }
      for (size_t i = begin; i < end; ++i) {
        PageItem *item = ends[i].second;
        if (item->xMax - item->xMin <= limit) {
          item->start = left;
        }
      }
    }
    begin = end;
  }
}

} // namespace

XlsxPageGrid layoutPage(const KvPdfPage &page) {
  XlsxPageGrid grid;
  std::vector<PageItem> items = pageItems(page);
  std::set<PageItem *, ItemOrder> ordered;
  for (PageItem &item : items) {
    ordered.insert(&item);
  }
  if (ordered.empty()) {
    return grid;
  }
  // A section of columns of running text goes down the sheet a column to its end, then the next.
  std::vector<PageItem *> sequence(ordered.begin(), ordered.end());
  std::vector<const KvPdfText *> texts;
  texts.reserve(sequence.size());
  for (const PageItem *item : sequence) {
    texts.push_back(item->tableCell ? nullptr : item->texts.front());
  }
  const PageColumnLayout layout = findPageColumns(texts);
  if (!layout.sections.empty()) {
    std::vector<PageItem *> read;
    read.reserve(sequence.size());
    for (size_t i : columnReadingOrder(texts, layout)) {
      read.push_back(sequence[i]);
    }
    sequence = std::move(read);
  }

  // Rows: items at about the same height, side by side; an item that stands under one of the
  // row's items is on a line of its own.
  std::vector<std::vector<PageItem *>> rows;
  const PageItem *previous = nullptr;
  double largestRight = -HUGE_VAL;
  for (PageItem *item : sequence) {
    bool joins = previous && sameRow(*previous, *item);
    if (joins) {
      for (const PageItem *other : rows.back()) {
        if (stacked(*other, *item)) {
          joins = false;
          break;
        }
      }
    }
    if (!joins) {
      rows.emplace_back();
    }
    rows.back().push_back(item);
    previous = item;
    largestRight = std::max(largestRight, item->xMax);
  }
  for (auto &row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const PageItem *a, const PageItem *b) {
      return a->xMin < b->xMin;
    });
  }
  alignRightEdges(rows);

  // Columns: the left edges of the items, each at least a gap past the one kept before it;
  // the left edge of a table's cell is kept whatever its distance, and an item's edge kept less
  // than a gap before it gives way to it.
  const double pageWidth = std::isfinite(page.width) ? page.width : 0.0;
  const double rightBound = std::max(pageWidth, largestRight + 0.1);
  std::set<std::pair<double, bool>> edges; // (x, a cell's edge)
  for (const PageItem &item : items) {
    edges.insert({item.start, item.tableCell});
  }
  edges.insert({rightBound, false});
  std::vector<bool> ruled;
  for (const auto &[x, cellEdge] : edges) {
    std::vector<double> &kept = grid.boundaries;
    if (cellEdge) {
      while (!kept.empty() && !ruled.back() && x - kept.back() < kColumnGap) {
        kept.pop_back();
        ruled.pop_back();
      }
      if (kept.empty() || x - kept.back() >= 1.0) {
        kept.push_back(x);
        ruled.push_back(true);
      }
    } else if (kept.empty() || x - kept.back() >= kColumnGap) {
      kept.push_back(x);
      ruled.push_back(false);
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
      const PageItem *item = rows[r][i];
      if (i < 2) {
        start = end = 1;
      }
      if (int j = columnAt(grid.boundaries, item->start)) {
        start = j;
      }
      if (int j = columnAt(grid.boundaries, item->xMax)) {
        end = j;
      }
      const int itemEnd = std::max(start, end);
      if (i == 0 || start > runningEnd) {
        if (i != 0) {
          finish();
        }
        cell = XlsxPageCell{start, itemEnd, rowNumber, std::string(), item->texts.front()};
        members = item->texts;
      } else {
        members.insert(members.end(), item->texts.begin(), item->texts.end());
        cell.lastColumn = itemEnd;
      }
      runningEnd = itemEnd;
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
