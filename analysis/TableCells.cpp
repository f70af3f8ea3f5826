#include "analysis/TableDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "analysis/TableDetectMath.h"

using namespace tabledetect;

namespace {

// A colour kept as three components 0 to 255, as 0x00BBGGRR.
int packColor(int red, int green, int blue) {
  return static_cast<int>((static_cast<unsigned>(red) & 0xFFu) |
                          ((static_cast<unsigned>(green) & 0xFFu) << 8) |
                          ((static_cast<unsigned>(blue) & 0xFFu) << 16));
}

enum CornerKind { kNotCorner, kTopLeft, kTopRight, kBottomRight, kBottomLeft };

CornerKind cornerKind(const KvPdfGridPoint &p) {
  if (armCount(p) != 2) {
    return kNotCorner;
  }
  if (p.rightArm && p.downArm) {
    return kTopLeft;
  }
  if (p.leftArm && p.downArm) {
    return kTopRight;
  }
  if (p.leftArm && p.upArm) {
    return kBottomRight;
  }
  if (p.rightArm && p.upArm) {
    return kBottomLeft;
  }
  return kNotCorner;
}

// For each kind of corner: the kind on its row, on its column and opposite it.
constexpr CornerKind kRowPartner[] = {kNotCorner, kTopRight, kTopLeft, kBottomLeft, kBottomRight};
constexpr CornerKind kColumnPartner[] = {kNotCorner, kBottomLeft, kBottomRight, kTopRight,
                                         kTopLeft};
constexpr CornerKind kOppositePartner[] = {kNotCorner, kBottomRight, kBottomLeft, kTopLeft,
                                           kTopRight};

} // namespace

//----- tables from corners

void buildTablesFromCorners(TableWork &work, KvPdf *model, int pageIndex) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  std::vector<KvPdfGridPoint> &corners = work.corners;
  size_t firstFree = 0; // corners before it have all been used
  for (size_t si = 0; si < corners.size(); ++si) {
    if (!corners[si].isCorner) {
      continue;
    }
    corners[si].isCorner = false;
    const KvPdfGridPoint s = corners[si];
    const CornerKind sk = cornerKind(s);
    if (sk == kNotCorner) {
      continue;
    }
    // The kinds on S's row, on S's column and opposite it.
    const CornerKind rowKind = kRowPartner[sk], columnKind = kColumnPartner[sk],
                     oppositeKind = kOppositePartner[sk];
    KvPdfTable table;
    KvPdfGridPoint first = s;
    first.isCorner = false;
    table.corners.push_back(first);
    if (sk == kTopLeft) {
      table.x = s.x;
      table.y = s.y;
    }
    std::vector<size_t> collected;
    bool seen[5] = {false, false, false, false, false};
    KvPdfGridPoint last = s;
    bool done = false;
    while (firstFree < corners.size() && !corners[firstFree].isCorner) {
      ++firstFree;
    }
    for (size_t pi = firstFree; pi < corners.size() && !done; ++pi) {
      const KvPdfGridPoint &p = corners[pi];
      if (!p.isCorner) {
        continue;
      }
      const CornerKind pk = cornerKind(p);
      bool take = false;
      if (pk == rowKind) {
        take = within(p.y, s.y, 1);
      } else if (pk == columnKind) {
        take = within(p.x, s.x, 1);
      } else if (pk == oppositeKind) {
        take = (within(p.x, last.x, 1) || within(p.y, last.y, 1)) &&
               (sk != kBottomLeft || table.corners.size() >= 2);
      }
      if (!take) {
        continue;
      }
      KvPdfGridPoint copy = p;
      copy.isCorner = false;
      table.corners.push_back(copy);
      collected.push_back(pi);
      seen[pk] = true;
      last = p;
      if (pk == kTopLeft) {
        table.x = p.x;
        table.y = p.y;
      }
      if (pk == oppositeKind) {
        switch (sk) {
        case kTopLeft:
          table.width = p.x - s.x;
          table.height = p.y - s.y;
          break;
        case kTopRight:
          table.width = std::fabs(tr(p.x - s.x));
          table.height = std::fabs(tr(p.y - s.y));
          break;
        case kBottomRight:
          table.width = s.x - p.x;
          table.height = s.y - p.y;
          break;
        default:
          table.width = p.x - s.x;
          table.height = s.y - p.y;
          break;
        }
      }
      const size_t count = table.corners.size();
      if ((count == 4 && seen[rowKind] && seen[columnKind] && seen[oppositeKind]) || count == 5) {
        done = true;
      }
    }
    if (done) {
      for (size_t c : collected) {
        corners[c].isCorner = false;
      }
      page->tables.push_back(std::move(table));
    }
  }
}

void validateTables(KvPdf *model, int pageIndex, const TableWork &work) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  const std::vector<KvPdfGridPoint> &grid = work.gridPoints;
  for (KvPdfTable &t : page->tables) {
    if (tr(t.height) < 30 || tr(t.width) < 30) {
      t.valid = false;
      continue; // the counts below could not make it valid again
    }
    const double tx = t.x, ty = t.y, w = t.width, h = t.height;
    // Grid points are in ascending y: only a window around the box can count.
    auto it = std::lower_bound(grid.begin(), grid.end(), ty - 4,
                               [](const KvPdfGridPoint &g, double y) { return g.y < y; });
    size_t inside = 0, junctions = 0;
    for (; it != grid.end() && it->y <= ty + h + 5; ++it) {
      const double gx = it->x, gy = it->y;
      if (tr(tx) - 1 <= tr(gx) && tr(gx) <= tr(tx) + tr(w) + 1 && tr(ty) - 1 <= tr(gy) &&
          tr(gy) <= tr(ty) + tr(h) + 1) {
        ++inside;
      }
      bool onTopOrBottom =
          gx > tx + 4 && gx < tx + w - 4 && (tr(gy - ty) == 0 || tr(gy - (ty + h)) == 0);
      bool onLeftOrRight =
          gy > ty + 4 && gy < ty + h - 4 && (tr(gx - tx) == 0 || tr(gx - (tx + w)) == 0);
      if (onTopOrBottom || onLeftOrRight) {
        ++junctions;
      }
    }
    if (inside < 6 || junctions <= 1) {
      t.valid = false;
    }
  }
}

//----- cells

namespace {

// The number of keys k (ascending) with k - 1 > low and high > k + 1.
int keysBetween(const std::vector<int> &keys, double low, double high) {
  auto first =
      std::partition_point(keys.begin(), keys.end(), [&](int k) { return !(k - 1.0 > low); });
  auto last = std::partition_point(first, keys.end(), [&](int k) { return high > k + 1.0; });
  return static_cast<int>(last - first);
}

// Of a line's glyph heights this part above its baseline is the body of its letters and
// figures (about the middle of the lower-case letters).
constexpr double kGlyphBody = 0.25;

// How far down the page a text's glyphs stand: for a line across the page, a quarter of its
// font size from the baseline toward the side its font's ascent lies on (above it for upright
// text), whatever its font's ascent and descent; for other lines, the top of its box.
double glyphBody(const KvPdfText &t) {
  const bool across =
      !t.words.empty() && std::all_of(t.words.begin(), t.words.end(),
                                      [](const KvPdfSubText &w) { return w.horizontal; });
  if (!across || !(t.yMin <= t.baseline && t.baseline <= t.yMax)) {
    return t.yMin;
  }
  const double size = std::fabs(t.words.front().fontSize);
  const bool upright = t.baseline - t.yMin >= t.yMax - t.baseline;
  return upright ? t.baseline - kGlyphBody * size : t.baseline + kGlyphBody * size;
}

// Builds the cells of the valid tables of one page from the grid.
class CellBuilder {
public:
  CellBuilder(const TableWork &work, KvPdfPage *page);
  void buildTable(KvPdfTable &table);
  bool placedAnyText() const { return placedText; }
  // The tables that frames dropped from the tables built so far held, built, each with a cell
  // with text; taken once.
  std::vector<KvPdfTable> takeFramedTables() { return std::move(framedTables); }

private:
  // A grid point of this column key lies inside the table's rows.
  bool columnInTable(int key, const KvPdfTable &t) const;
  bool completeCell(int rowKey, const KvPdfGridPoint &right, KvPdfTableCell &cell,
                    const KvPdfTable &t, int row);
  void finishCell(KvPdfTableCell &cell);
  void storeCell(KvPdfTableCell &cell, KvPdfTable &t);
  // Places the page's texts in the cells; false, placing nothing, when the cells are panels of
  // free text rather than cells of a table (see kPanelLines).
  bool placeTexts(std::vector<KvPdfTableCell> &cells);
  // The cells of the table, side by side from `home` on, that hold a glyph body at `body` and
  // start before `reach`; home first, the others by their left edge.
  void rowFrom(const std::vector<KvPdfTableCell> &cells, size_t home, double body, double reach,
               std::vector<size_t> *row) const;
  void takeColors(KvPdfTableCell &cell);
  // Places the texts in the cells of `whole` and stores them in the table.
  void finishTable(KvPdfTable &t);
  // The groups of cells a frame held, each of two cells at least a table of its own in its
  // box, numbered in it.
  void splitFramed(KvPdfTable &t, const std::vector<std::vector<size_t>> &groups);
  // Numbers the cells' rows, columns and spans by the cells' own edges, and cuts cells over
  // several rows at them (cutKeys).
  void numberByEdges(std::vector<KvPdfTableCell> &cells);

  const TableWork &work;
  KvPdfPage *page;
  std::vector<int> rowKeys;
  std::vector<int> tableColumns; // column keys of the current table
  // The grid points of each column key (indices, ascending) and the range of each row key.
  std::vector<std::pair<int, std::vector<size_t>>> byColumn;
  std::vector<std::pair<int, std::pair<size_t, size_t>>> byRow;
  // Texts with a finite glyph body (glyphBody) in ascending order of it, with their position in
  // the page's list.
  std::vector<std::pair<double, size_t>> textsByBody;
  int fillColor = 0, borderColor = 0; // carried from cell to cell of a table
  // The cells of the table being built, whole, and those of each of its rows (spans in all
  // the rows they cover).
  std::vector<KvPdfTableCell> whole;
  std::vector<std::vector<size_t>> cellsOfRow;
  std::vector<int> scratchKeys;
  // The page's filled boxes (their places in the ruling list, in its order) and the place of
  // its first other record (the list's size when there is none).
  std::vector<size_t> filledBoxes;
  size_t firstLine = 0;
  bool placedText = false;
  std::vector<KvPdfTable> framedTables;
  // The row keys at which cells over several rows are stored in pieces: the grid's, or the
  // cells' own edges (numberByEdges).
  std::vector<int> edgeRows;
  const std::vector<int> *cutKeys = &rowKeys;
};

CellBuilder::CellBuilder(const TableWork &w, KvPdfPage *p) : work(w), page(p) {
  rowKeys.assign(work.rowKeys.begin(), work.rowKeys.end());
  const std::vector<KvPdfGridPoint> &grid = work.gridPoints;
  std::vector<std::pair<int, size_t>> columns;
  for (size_t i = 0; i < grid.size(); ++i) {
    columns.push_back({toInt(grid[i].x), i});
    int row = toInt(grid[i].y);
    if (byRow.empty() || byRow.back().first != row) {
      byRow.push_back({row, {i, i}});
    }
    byRow.back().second.second = i + 1;
  }
  std::sort(columns.begin(), columns.end());
  for (const auto &c : columns) {
    if (byColumn.empty() || byColumn.back().first != c.first) {
      byColumn.push_back({c.first, {}});
    }
    byColumn.back().second.push_back(c.second);
  }
  for (size_t i = 0; i < page->texts.size(); ++i) {
    const KvPdfText *t = page->texts[i];
    if (t) {
      const double body = glyphBody(*t);
      if (std::isfinite(body)) {
        textsByBody.push_back({body, i});
      }
    }
  }
  std::sort(textsByBody.begin(), textsByBody.end());
  if (const std::vector<RulingRecord> *list = pageRulings()) {
    firstLine = list->size();
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*list)[i].kind == kRulingFilledBox) {
        filledBoxes.push_back(i);
      } else if (firstLine == list->size()) {
        firstLine = i;
      }
    }
  }
}

bool CellBuilder::columnInTable(int key, const KvPdfTable &t) const {
  auto it = std::lower_bound(byColumn.begin(), byColumn.end(), key,
                             [](const auto &e, int k) { return e.first < k; });
  if (it == byColumn.end() || it->first != key) {
    return false;
  }
  const double low = tr(t.y) - 2, high = tr(t.y + t.height) + 2;
  for (size_t i : it->second) {
    const double y = tr(work.gridPoints[i].y);
    if (y > low && y < high) {
      return true;
    }
  }
  return false;
}

bool CellBuilder::completeCell(int rowKey, const KvPdfGridPoint &right, KvPdfTableCell &cell,
                               const KvPdfTable &t, int row) {
  const double tx = t.x, ty = t.y, tw = t.width, th = t.height;
  const double x0 = cell.x0, y0 = cell.y0, x1 = right.x;
  const int columnSpan = 1 + keysBetween(tableColumns, x0, x1);
  // The bottom edge: the first grid point below with an up arm on the cell's left or right side.
  // Keys lie at least 2 apart: at most two are within 1 of each side.
  const std::vector<size_t> *lists[4];
  size_t cursor[4];
  size_t listCount = 0;
  for (double side : {x0, x1}) {
    const int key = toInt(side);
    auto it = std::lower_bound(byColumn.begin(), byColumn.end(), key, [](const auto &e, int k) {
      return static_cast<int64_t>(e.first) < static_cast<int64_t>(k) - 2;
    });
    for (; it != byColumn.end() && static_cast<int64_t>(it->first) <= static_cast<int64_t>(key) + 2;
         ++it) {
      if (listCount < 4 && within(it->first, side, 1) &&
          std::find(lists, lists + listCount, &it->second) == lists + listCount) {
        lists[listCount++] = &it->second;
      }
    }
  }
  for (size_t l = 0; l < listCount; ++l) {
    const std::vector<size_t> &list = *lists[l];
    cursor[l] = static_cast<size_t>(
        std::lower_bound(list.begin(), list.end(), static_cast<double>(rowKey),
                         [&](size_t i, double y) { return work.gridPoints[i].y < y; }) -
        list.begin());
  }
  const KvPdfGridPoint *bottom = nullptr;
  while (!bottom) {
    size_t best = SIZE_MAX, bestList = 0;
    for (size_t l = 0; l < listCount; ++l) {
      if (cursor[l] < lists[l]->size() && (*lists[l])[cursor[l]] < best) {
        best = (*lists[l])[cursor[l]];
        bestList = l;
      }
    }
    if (best == SIZE_MAX) {
      return false;
    }
    ++cursor[bestList];
    const KvPdfGridPoint &p = work.gridPoints[best];
    if (tx <= p.x + 1 && ty <= p.y + 1 && p.x - 1 <= tx + tw && p.y - 1 <= ty + th &&
        p.y >= rowKey && p.y > y0 + 1 && p.upArm &&
        ((within(p.x, x0, 1) && p.rightArm) || (within(p.x, x1, 1) && p.leftArm))) {
      bottom = &p;
    }
  }
  const double y1 = bottom->y;
  const int rowSpan = 1 + keysBetween(rowKeys, y0, y1);
  const double width = x1 - x0, height = y1 - y0;
  if (tr(width) < 6 || tr(height) < 6) {
    return false;
  }
  cell.x1 = x1;
  cell.y1 = y1;
  cell.width = width;
  cell.height = height;
  cell.row = row;
  cell.columnSpan = columnSpan;
  cell.rowSpan = rowSpan;
  return true;
}

void CellBuilder::rowFrom(const std::vector<KvPdfTableCell> &cells, size_t home, double body,
                          double reach, std::vector<size_t> *row) const {
  row->assign(1, home);
  const KvPdfTableCell &h = cells[home];
  for (int r = std::max(h.row, 1); r < h.row + h.rowSpan && size_t(r) < cellsOfRow.size(); ++r) {
    for (size_t c : cellsOfRow[size_t(r)]) {
      const KvPdfTableCell &cell = cells[c];
      if (cell.x0 > h.x0 && cell.x0 < reach && cell.y0 < body && body < cell.y1) {
        row->push_back(c);
      }
    }
  }
  // A cell over several of home's rows is in each of their lists.
  if (h.rowSpan > 1) {
    std::sort(row->begin() + 1, row->end());
    row->erase(std::unique(row->begin() + 1, row->end()), row->end());
  }
  std::stable_sort(row->begin() + 1, row->end(),
                   [&](size_t a, size_t b) { return cells[a].x0 < cells[b].x0; });
}

// Lines of text a cell holds from which it is a panel of free text rather than a cell.
constexpr size_t kPanelLines = 3;

bool CellBuilder::placeTexts(std::vector<KvPdfTableCell> &cells) {
  cellsOfRow.clear();
  for (size_t c = 0; c < cells.size(); ++c) {
    const KvPdfTableCell &cell = cells[c];
    for (int r = std::max(cell.row, 1); r < cell.row + cell.rowSpan; ++r) {
      if (size_t(r) >= cellsOfRow.size()) {
        cellsOfRow.resize(size_t(r) + 1);
      }
      cellsOfRow[size_t(r)].push_back(c);
    }
  }
  // A text goes to the cells that hold its left edge and its glyphs' body, strictly inside:
  // (text, cell, body) in the page's order of the texts.
  struct Found {
    size_t text, cell;
    double body;
  };
  std::vector<Found> found;
  for (size_t c = 0; c < cells.size(); ++c) {
    const KvPdfTableCell &cell = cells[c];
    auto it =
        std::upper_bound(textsByBody.begin(), textsByBody.end(), cell.y0,
                         [](double y, const std::pair<double, size_t> &e) { return y < e.first; });
    for (; it != textsByBody.end() && it->first < cell.y1; ++it) {
      const KvPdfText *t = page->texts[it->second];
      // A text another table holds already stays there: a line is written once.
      if (!t->inTable && t->xMin > cell.x0 && cell.x1 > t->xMin) {
        found.push_back({it->second, c, it->first});
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
    return a.text != b.text ? a.text < b.text : a.cell < b.cell;
  });
  // A text in several overlapping cells goes to the smallest of them only.
  auto area = [&](size_t c) { return (cells[c].x1 - cells[c].x0) * (cells[c].y1 - cells[c].y0); };
  std::vector<Found> once;
  for (const Found &f : found) {
    if (!once.empty() && once.back().text == f.text) {
      if (area(f.cell) < area(once.back().cell)) {
        once.back() = f;
      }
    } else {
      once.push_back(f);
    }
  }
  found = std::move(once);
  // Panels of free text framed by rules: every cell that holds text holds a block of several
  // lines (a paragraph, a heading over one), none a value of its own on one or two lines.
  if (!found.empty()) {
    std::vector<std::vector<double>> baselines(cells.size());
    for (const Found &f : found) {
      baselines[f.cell].push_back(page->texts[f.text]->baseline);
    }
    bool panels = true;
    for (std::vector<double> &b : baselines) {
      if (b.empty()) {
        continue;
      }
      std::sort(b.begin(), b.end());
      size_t lines = 1;
      for (size_t k = 1; k < b.size(); ++k) {
        lines += b[k] - b[k - 1] > 1 ? 1 : 0;
      }
      if (lines < kPanelLines) {
        panels = false;
        break;
      }
    }
    if (panels) {
      return false;
    }
  }
  // What each cell holds: (text's place in the page, part, text).
  struct Held {
    size_t text, part;
    KvPdfText *piece;
  };
  std::vector<std::vector<Held>> held(cells.size());
  std::vector<size_t> row;
  std::vector<double> lefts;
  for (size_t i = 0; i < found.size();) {
    size_t j = i + 1;
    while (j < found.size() && found[j].text == found[i].text) {
      ++j;
    }
    KvPdfText *t = page->texts[found[i].text];
    const size_t home = found[i].cell;
    // A text in one cell that runs past its right border is parted among the cells of its
    // row.
    if (j == i + 1 && t->xMax > cells[home].x1) {
      rowFrom(cells, home, found[i].body, t->xMax, &row);
    } else {
      row.clear();
    }
    if (row.size() > 1) {
      lefts.clear();
      for (size_t c : row) {
        lefts.push_back(cells[c].x0);
      }
      std::vector<std::pair<size_t, KvPdfText>> pieces = partTextAtBorders(*t, lefts);
      for (size_t k = 0; k < pieces.size(); ++k) {
        KvPdfText *piece = t;
        if (k == 0) {
          *t = std::move(pieces[k].second);
        } else {
          piece = new KvPdfText(std::move(pieces[k].second));
          page->tableTexts.push_back(piece);
        }
        held[row[pieces[k].first]].push_back({found[i].text, k, piece});
      }
    } else {
      for (size_t k = i; k < j; ++k) {
        held[found[k].cell].push_back({found[k].text, 0, t});
      }
    }
    i = j;
  }
  for (size_t c = 0; c < cells.size(); ++c) {
    std::vector<Held> &h = held[c];
    std::sort(h.begin(), h.end(), [](const Held &a, const Held &b) {
      return a.text != b.text ? a.text < b.text : a.part < b.part;
    });
    for (const Held &e : h) {
      cells[c].texts.push_back(e.piece);
      e.piece->inTable = true;
      placedText = true;
    }
  }
  return true;
}

void CellBuilder::takeColors(KvPdfTableCell &cell) {
  std::vector<RulingRecord> *list = pageRulings();
  if (!list) {
    return;
  }
  // The first filled box over the cell gives its fill. Before the first record that is not a
  // filled box (which gives the border colour, unless the cell's fill comes before it), any box
  // over the cell's middle; after it, only a box as wide as the cell, as producers fill and
  // outline each cell in turn (a field's box inside a cell of a form is not the cell's fill).
  const double middle = (cell.y0 + cell.y1) / 2;
  for (size_t i : filledBoxes) {
    const RulingRecord &r = (*list)[i];
    // Across within the cell, up to 2 points beyond either side, and over the cell's middle
    // down: the page shows the box's colour there, whichever corner it was drawn from.
    const double left = std::min(r.x, r.x + r.width), right = std::max(r.x, r.x + r.width);
    const double top = std::min(r.y, r.y + r.height), bottom = std::max(r.y, r.y + r.height);
    const bool across = i < firstLine || (left < cell.x0 + 2 && right > cell.x1 - 2);
    if (left > cell.x0 - 2 && right < cell.x1 + 2 && top < middle && middle < bottom && across) {
      if (i > firstLine) {
        const RulingRecord &line = (*list)[firstLine];
        borderColor = packColor(line.borderRed, line.borderGreen, line.borderBlue);
      }
      fillColor = packColor(r.fillRed, r.fillGreen, r.fillBlue);
      cell.hasFill = true;
      return;
    }
  }
  if (firstLine < list->size()) {
    const RulingRecord &line = (*list)[firstLine];
    borderColor = packColor(line.borderRed, line.borderGreen, line.borderBlue);
    cell.hasFill = false;
  }
}

void CellBuilder::finishCell(KvPdfTableCell &cell) {
  takeColors(cell);
  cell.fillColor = fillColor;
  cell.borderColor = borderColor;
  whole.push_back(std::move(cell));
}

void CellBuilder::storeCell(KvPdfTableCell &cell, KvPdfTable &t) {
  std::vector<int> &cuts = scratchKeys;
  cuts.clear();
  if (cell.rowSpan >= 2) {
    for (int k : *cutKeys) {
      if (tr(cell.y0) < k - 2.0 && k <= tr(cell.y1)) {
        cuts.push_back(k);
      }
    }
  }
  if (cuts.empty()) {
    t.cells.push_back(std::move(cell));
    return;
  }
  // A cell over several rows is stored as one piece per row; its texts go into the first piece
  // only, so that writers show them once.
  double top = cell.y0;
  int row = cell.row;
  for (size_t i = 0; i < cuts.size(); ++i) {
    KvPdfTableCell piece = cell;
    piece.y0 = top;
    piece.y1 = cuts[i];
    piece.height = piece.y1 - top;
    piece.row = row;
    piece.mergeFirst = i == 0;
    piece.mergeContinue = i != 0;
    if (i != 0) {
      piece.texts.clear();
    }
    t.cells.push_back(std::move(piece));
    top = cuts[i];
    ++row;
  }
}

void CellBuilder::buildTable(KvPdfTable &t) {
  const double tx = t.x, ty = t.y, tw = t.width, th = t.height;
  fillColor = borderColor = 0;
  whole.clear();
  tableColumns.clear();
  for (int k : work.columnKeys) {
    if (tx <= k + 2.0 && k - 2.0 <= tx + tw && columnInTable(k, t)) {
      tableColumns.push_back(k);
    }
  }
  const std::vector<KvPdfGridPoint> &grid = work.gridPoints;
  KvPdfTableCell cell;
  int row = 0;
  for (int yk : rowKeys) {
    if (!(yk + 2.0 >= tr(ty) && yk - 2.0 <= tr(ty + th))) {
      continue;
    }
    ++row;
    bool open = false;
    // Grid points have their row key as y: the row's points are one range of the list.
    auto range = std::lower_bound(byRow.begin(), byRow.end(), yk,
                                  [](const auto &e, int k) { return e.first < k; });
    size_t rowBegin = 0, rowEnd = 0;
    if (range != byRow.end() && range->first == yk) {
      rowBegin = range->second.first;
      rowEnd = range->second.second;
    }
    int column = 0;
    for (int xk : tableColumns) {
      ++column;
      // Points of the row are in ascending x: start at the first with x >= xk - 2.
      size_t i = static_cast<size_t>(
          std::lower_bound(grid.begin() + rowBegin, grid.begin() + rowEnd, xk - 2.0,
                           [](const KvPdfGridPoint &g, double x) { return g.x < x; }) -
          grid.begin());
      for (; i < rowEnd; ++i) {
        const KvPdfGridPoint &r = grid[i];
        if (!(tr(r.x) + 2 >= tr(tx) && tr(r.y) + 1 >= ty && tx + tw >= r.x - 1 &&
              ty + th >= r.y - 1 && tr(r.x) + 2 >= xk && std::fabs(tr(r.y) - yk) <= 1)) {
          continue;
        }
        if (!open) {
          if (within(r.x, xk, 1) && r.rightArm && r.downArm) {
            open = true;
            cell.x0 = r.x;
            cell.y0 = r.y;
          }
          continue;
        }
        if (r.leftArm && r.downArm && completeCell(yk, r, cell, t, row)) {
          cell.column = column;
          finishCell(cell);
          cell = KvPdfTableCell();
          cell.row = cell.column = 0;
          open = false;
          break;
        }
      }
    }
  }
  const FramedCells framed = dropFramesAndCovered(work, whole);
  if (!framed.groups.empty()) {
    splitFramed(t, framed.groups);
    return;
  }
  if (framed.dropped) {
    // The rules of the cells dropped make no rows or columns of the table.
    numberByEdges(whole);
  }
  finishTable(t);
  cutKeys = &rowKeys;
}

void CellBuilder::numberByEdges(std::vector<KvPdfTableCell> &cells) {
  auto edges = [&](bool across) {
    std::set<int> keys;
    for (const KvPdfTableCell &c : cells) {
      keys.insert(toInt(across ? c.x0 : c.y0));
      keys.insert(toInt(across ? c.x1 : c.y1));
    }
    std::vector<int> out;
    for (int k : keys) {
      if (out.empty() || static_cast<int64_t>(k) - out.back() > 1) {
        out.push_back(k);
      }
    }
    return out;
  };
  const std::vector<int> columns = edges(true);
  edgeRows = edges(false);
  // The number of the edge within a point of v, from 1.
  auto ordinal = [](const std::vector<int> &keys, double v) {
    return static_cast<int>(std::upper_bound(keys.begin(), keys.end(), v + 1.0,
                                             [](double x, int k) { return x < double(k); }) -
                            keys.begin());
  };
  for (KvPdfTableCell &c : cells) {
    c.row = ordinal(edgeRows, c.y0);
    c.column = ordinal(columns, c.x0);
    c.columnSpan = 1 + keysBetween(columns, c.x0, c.x1);
    c.rowSpan = 1 + keysBetween(edgeRows, c.y0, c.y1);
  }
  cutKeys = &edgeRows;
}

void CellBuilder::finishTable(KvPdfTable &t) {
  if (!placeTexts(whole)) {
    whole.clear();
  }
  for (KvPdfTableCell &c : whole) {
    storeCell(c, t);
  }
}

void CellBuilder::splitFramed(KvPdfTable &t, const std::vector<std::vector<size_t>> &groups) {
  std::vector<KvPdfTableCell> cells = std::move(whole);
  whole.clear();
  t.cells.clear();
  t.valid = false;
  for (const std::vector<size_t> &group : groups) {
    if (group.size() < 2) {
      continue; // a lone cell is no table
    }
    KvPdfTable sub;
    double x0 = cells[group[0]].x0, y0 = cells[group[0]].y0;
    double x1 = cells[group[0]].x1, y1 = cells[group[0]].y1;
    for (size_t i : group) {
      x0 = std::min(x0, cells[i].x0), y0 = std::min(y0, cells[i].y0);
      x1 = std::max(x1, cells[i].x1), y1 = std::max(y1, cells[i].y1);
    }
    sub.x = x0, sub.y = y0, sub.width = x1 - x0, sub.height = y1 - y0;
    for (size_t i : group) {
      whole.push_back(cells[i]);
    }
    numberByEdges(whole);
    finishTable(sub);
    whole.clear();
    cutKeys = &rowKeys;
    // The rule of detectOnPage for a grid without texts applies to these tables too.
    framedTables.push_back(std::move(sub));
  }
}

} // namespace

void sortTableCells(KvPdf *model, int pageIndex, const TableWork &work) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  auto isKey = [](const std::set<int> &keys, double v) {
    return inIntRange(v) && v == std::trunc(v) && keys.count(static_cast<int>(v)) != 0;
  };
  auto before = [](const KvPdfTableCell &a, const KvPdfTableCell &b) {
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  };
  for (KvPdfTable &t : page->tables) {
    bool onKeys = true;
    for (const KvPdfTableCell &c : t.cells) {
      onKeys = onKeys && isKey(work.rowKeys, c.y0) && isKey(work.columnKeys, c.x0);
    }
    // Cells are made row by row: only the later pieces of merged cells are out of place.
    if (onKeys && std::is_sorted(t.cells.begin(), t.cells.end(), before)) {
      continue;
    }
    std::vector<KvPdfTableCell> kept;
    kept.reserve(t.cells.size());
    for (KvPdfTableCell &c : t.cells) {
      if (isKey(work.rowKeys, c.y0) && isKey(work.columnKeys, c.x0)) {
        kept.push_back(std::move(c));
      }
    }
    std::stable_sort(kept.begin(), kept.end(), before);
    t.cells = std::move(kept);
  }
}

void countTableRowsColumns(KvPdf *model, int pageIndex) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  for (KvPdfTable &t : page->tables) {
    if (!t.valid) {
      continue;
    }
    const double rightEdge = tr(t.x) + tr(t.width);
    int rows = 0, columns = 0, inRow = 0;
    for (const KvPdfTableCell &c : t.cells) {
      rows = std::max(rows, c.row);
      ++inRow;
      if (within(c.x1, rightEdge, 1)) {
        columns = std::max(columns, inRow);
        inRow = 0;
      }
    }
    t.rowCount = rows;
    t.columnCount = columns;
  }
}

void dropTableShapes(KvPdf *model, int pageIndex) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  auto inside = [](const KvPdfPathSegment &s, const KvPdfTable &t) {
    return tr(s.x0) >= tr(t.x) - 2 && tr(t.x) + tr(t.width) + 2 >= tr(s.x1) &&
           tr(s.y0) >= tr(t.y) - 2 && tr(t.y) + tr(t.height) + 2 >= tr(s.y1);
  };
  std::vector<KvPdfPathShape> kept;
  kept.reserve(page->shapes.size());
  for (KvPdfPathShape &shape : page->shapes) {
    const size_t segments = shape.segments.size();
    size_t pairs = 0;
    if (segments == 1 || segments == 4) {
      for (const KvPdfPathSegment &s : shape.segments) {
        for (const KvPdfTable &t : page->tables) {
          if (t.valid && inside(s, t)) {
            ++pairs;
          }
        }
      }
    }
    const bool repeatsRulings = (segments == 1 && pairs == 1) || (segments == 4 && pairs == 4);
    if (!repeatsRulings) {
      kept.push_back(std::move(shape));
    }
  }
  page->shapes = std::move(kept);
}

void collectTablePaintSequences(KvPdf *model, int pageIndex) {
  KvPdfPage *page = pageAt(model, pageIndex);
  const std::vector<RulingRecord> *rulings = pageRulings();
  if (!page || !rulings) {
    return;
  }
  for (KvPdfTable &t : page->tables) {
    if (!t.valid || t.cells.empty()) {
      continue;
    }
    std::set<int> sequences;
    for (const RulingRecord &r : *rulings) {
      const double left = std::min(r.x, r.x + r.width), right = std::max(r.x, r.x + r.width);
      const double top = std::min(r.y, r.y + r.height), bottom = std::max(r.y, r.y + r.height);
      if (r.sequence >= 0 && left >= t.x - 2 && right <= t.x + t.width + 2 && top >= t.y - 2 &&
          bottom <= t.y + t.height + 2) {
        sequences.insert(r.sequence);
      }
    }
    t.paintSequences.assign(sequences.begin(), sequences.end());
  }
}

namespace {

// Whether two cells of the table hold text.
bool holdsTexts(const KvPdfTable &t) {
  return std::count_if(t.cells.begin(), t.cells.end(),
                       [](const KvPdfTableCell &c) { return !c.texts.empty(); }) >= 2;
}

// The table is no table: its cells go, their texts are the page's again.
void releaseCells(KvPdfTable &t) {
  for (KvPdfTableCell &c : t.cells) {
    for (KvPdfText *text : c.texts) {
      text->inTable = false;
    }
  }
  t.cells.clear();
  t.valid = false;
}

// Table detection on the page with the rules mended or as they are; false when the mending
// changed nothing (or no step ran), so that both ways give the same tables.
bool detectOnPage(KvPdf *model, int pageIndex, bool mendRules) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return false;
  }
  TableWork work;
  work.mendRules = mendRules;
  prepareRulings(work);
  if (work.rulings.size() > kMaxTableRulings) {
    return false;
  }
  snapRulings(work);
  joinCollinearBars(work);
  buildTableLines(work);
  if (!findLineJunctions(work)) {
    return false;
  }
  mergeGridPoints(work);
  collectGridKeys(work);
  collectGridPointsAndCorners(work);
  buildTablesFromCorners(work, model, pageIndex);
  validateTables(model, pageIndex, work);
  CellBuilder cells(work, page);
  for (KvPdfTable &t : page->tables) {
    if (t.valid) {
      cells.buildTable(t);
      // A grid none of whose cells holds text (squared paper, a plan's rooms), or only one (a
      // panel under its caption), or whose cells are panels of free text, is no table: its
      // rules stay the page's lines, its text the page's.
      if (!holdsTexts(t)) {
        releaseCells(t);
      }
    }
  }
  // The tables that frames held follow the tables found on the page.
  for (KvPdfTable &t : cells.takeFramedTables()) {
    if (holdsTexts(t)) {
      page->tables.push_back(std::move(t));
    } else {
      releaseCells(t);
    }
  }
  sortTableCells(model, pageIndex, work);
  countTableRowsColumns(model, pageIndex);
  collectTablePaintSequences(model, pageIndex);
  if (cells.placedAnyText()) {
    std::vector<KvPdfText *> free;
    free.reserve(page->texts.size());
    for (KvPdfText *t : page->texts) {
      if (t && t->inTable) {
        page->tableTexts.push_back(t);
      } else {
        free.push_back(t);
      }
    }
    page->texts = std::move(free);
  }
  dropTableShapes(model, pageIndex);
  return work.rulesMended;
}

// The cells with text of the page's tables that hold texts in two cells at least: each value
// in a cell of its own counts, a lone text framed by rules does not.
size_t cellsWithText(const KvPdfPage &page) {
  size_t count = 0;
  for (const KvPdfTable &t : page.tables) {
    size_t cells = 0;
    for (const KvPdfTableCell &c : t.cells) {
      cells += t.valid && !c.texts.empty() ? 1 : 0;
    }
    count += cells >= 2 ? cells : 0;
  }
  return count;
}

// Detection with the rules mended or not on a copy of the page (its texts copied, its
// rulings restored after); the cells with text it gives.
size_t trialCellsWithText(const KvPdfPage &page, bool mendRules, bool *mended) {
  std::vector<RulingRecord> *list = pageRulings();
  const std::vector<RulingRecord> saved = *list;
  KvPdf scratch;
  KvPdfPage *copy = new KvPdfPage;
  copy->owner = &scratch;
  copy->width = page.width;
  copy->height = page.height;
  copy->shapes = page.shapes;
  for (const KvPdfText *t : page.texts) {
    copy->texts.push_back(t ? new KvPdfText(*t) : nullptr);
  }
  scratch.pages.push_back(copy);
  const bool changed = detectOnPage(&scratch, 0, mendRules);
  if (mended) {
    *mended = changed;
  }
  *list = saved;
  return cellsWithText(*copy);
}

} // namespace

void detectTables(KvPdf *model, int pageIndex) {
  KvPdfPage *page = pageAt(model, pageIndex);
  if (!page) {
    return;
  }
  // Rules mended (split, repeated or doubled rules joined, open frames closed) find what the
  // page shows where producers draw so; where they give fewer cells with text than the rules
  // as they are, the tables found so stay.
  bool mendRules = false;
  const std::vector<RulingRecord> *list = pageRulings();
  if (list && !list->empty()) {
    bool mended = false;
    const size_t withMending = trialCellsWithText(*page, true, &mended);
    mendRules = mended && withMending > trialCellsWithText(*page, false, nullptr);
  }
  detectOnPage(model, pageIndex, mendRules);
}
