// Cells of one table that lie inside another of its cells, and the groups of cells left.
#include "analysis/TableDetect.h"

#include <algorithm>
#include <cmath>

namespace {

// The part of a table's box its cells may leave bare and still tile it.
constexpr double kHoles = 0.02;

// How far a rule may lie from a cell's side, and how wide a gap along the side it may leave,
// and still draw that side, in points.
constexpr double kSideTolerance = 2;

// The rules of the page's grid along one direction: the live lines and the sides of the box
// outlines.
class RuledSides {
public:
  explicit RuledSides(const TableWork &work) {
    for (const TableLine &l : work.horizontalLines) {
      if (l.kind == kTableLineAlive && l.y0 == l.y1) {
        across.push_back({l.y0, l.x0, l.x1});
      }
    }
    for (const TableLine &l : work.verticalLines) {
      if (l.kind == kTableLineAlive && l.x0 == l.x1) {
        down.push_back({l.x0, l.y0, l.y1});
      }
    }
    for (const TableRuling &r : work.rulings) {
      if (r.record.kind == kRulingBox) {
        const double *w = r.record.work; // left, right, top, bottom
        across.push_back({w[2], w[0], w[1]});
        across.push_back({w[3], w[0], w[1]});
        down.push_back({w[0], w[2], w[3]});
        down.push_back({w[1], w[2], w[3]});
      }
    }
    std::sort(across.begin(), across.end());
    std::sort(down.begin(), down.end());
  }

  // Whether rules run along all four sides of the cell, from end to end.
  bool drawn(const KvPdfTableCell &c) const {
    return covered(across, c.y0, c.x0, c.x1) && covered(across, c.y1, c.x0, c.x1) &&
           covered(down, c.x0, c.y0, c.y1) && covered(down, c.x1, c.y0, c.y1);
  }

private:
  struct Rule {
    double at, from, to;
    bool operator<(const Rule &o) const { return at < o.at; }
  };

  // Whether the rules at `at` cover [from, to] but for gaps of the tolerance.
  static bool covered(const std::vector<Rule> &rules, double at, double from, double to) {
    std::vector<std::pair<double, double>> pieces;
    auto it = std::lower_bound(rules.begin(), rules.end(), Rule{at - kSideTolerance, 0, 0});
    for (; it != rules.end() && it->at <= at + kSideTolerance; ++it) {
      pieces.push_back({it->from, it->to});
    }
    std::sort(pieces.begin(), pieces.end());
    double reached = from + kSideTolerance;
    for (const auto &p : pieces) {
      if (p.first > reached + kSideTolerance) {
        break;
      }
      reached = std::max(reached, p.second);
    }
    return reached >= to - kSideTolerance;
  }

  std::vector<Rule> across, down;
};

double area(const KvPdfTableCell &c) {
  return (c.x1 - c.x0) * (c.y1 - c.y0);
}

// Whether `inner` lies within `outer` (a point of tolerance) and is the smaller.
bool liesInside(const KvPdfTableCell &inner, const KvPdfTableCell &outer) {
  return inner.x0 >= outer.x0 - 1 && inner.x1 <= outer.x1 + 1 && inner.y0 >= outer.y0 - 1 &&
         inner.y1 <= outer.y1 + 1 && area(inner) < area(outer);
}

// Whether two cells share a piece of a side.
bool touch(const KvPdfTableCell &a, const KvPdfTableCell &b) {
  const double t = kSideTolerance;
  const bool acrossOverlap = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > t;
  const bool downOverlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > t;
  const bool sideBySide = std::fabs(a.x1 - b.x0) <= t || std::fabs(b.x1 - a.x0) <= t;
  const bool stacked = std::fabs(a.y1 - b.y0) <= t || std::fabs(b.y1 - a.y0) <= t;
  return (sideBySide && downOverlap) || (stacked && acrossOverlap);
}

} // namespace

FramedCells dropFramesAndCovered(const TableWork &work, std::vector<KvPdfTableCell> &cells) {
  const size_t n = cells.size();
  FramedCells result;
  std::vector<std::vector<size_t>> &groups = result.groups;
  if (n < 2) {
    return result;
  }
  // Cells are few beside the rules: a pair test is cheap next to the grid's steps. The cells
  // in ascending area, so that an outer cell comes after every cell inside it.
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return area(cells[a]) < area(cells[b]); });
  std::vector<std::vector<size_t>> inside(n);
  bool any = false;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      if (liesInside(cells[order[a]], cells[order[b]])) {
        inside[order[b]].push_back(order[a]);
        any = true;
      }
    }
  }
  // The table's box, and the part of it its outermost cells leave uncovered.
  double tableArea = 0, covered = 0;
  {
    double x0 = cells[0].x0, y0 = cells[0].y0, x1 = cells[0].x1, y1 = cells[0].y1;
    for (const KvPdfTableCell &c : cells) {
      x0 = std::min(x0, c.x0), y0 = std::min(y0, c.y0);
      x1 = std::max(x1, c.x1), y1 = std::max(y1, c.y1);
    }
    tableArea = (x1 - x0) * (y1 - y0);
    std::vector<char> inner(n, 0);
    for (size_t c = 0; c < n; ++c) {
      for (size_t d : inside[c]) {
        inner[d] = 1;
      }
    }
    for (size_t c = 0; c < n; ++c) {
      covered += inner[c] ? 0 : area(cells[c]);
    }
  }
  const bool holed = covered < tableArea * (1 - kHoles);
  if (!any && !holed) {
    return result;
  }
  const RuledSides sides(work);
  std::vector<char> drawn(n, 0), frame(n, 0), dropped(n, 0);
  for (size_t i = 0; i < n; ++i) {
    drawn[i] = sides.drawn(cells[i]) ? 1 : 0;
  }
  // A cell that takes more than half its table's box is a border around a drawing, no cell,
  // when the table's cells leave part of its box bare (the drawing's title block in a corner
  // of it) or it holds a cell ruled all round (a box of the drawing). A cell with a cell ruled
  // all round inside it frames a table, and is no cell, when the cells inside it touch one
  // another. A box in a smaller cell is the cell's (a box around a label, a check box).
  for (size_t c = 0; c < n; ++c) {
    const std::vector<size_t> &held = inside[c];
    const bool large = area(cells[c]) * 2 > tableArea;
    const bool holdsDrawn =
        std::any_of(held.begin(), held.end(), [&](size_t d) { return drawn[d] != 0; });
    bool holdsTable = false;
    for (size_t i = 0; holdsDrawn && i < held.size() && !holdsTable; ++i) {
      for (size_t j = i + 1; j < held.size() && !holdsTable; ++j) {
        holdsTable = touch(cells[held[i]], cells[held[j]]);
      }
    }
    frame[c] = (large && (holed || holdsDrawn)) || holdsTable;
  }
  bool framed = false;
  for (size_t c = 0; c < n; ++c) {
    framed = framed || frame[c];
    dropped[c] = frame[c];
  }
  // A cell that a cell, no frame, holds (rules that stop inside a merged cell, a box drawn in
  // it) is no cell of its own: the merged cell holds what lies there.
  for (size_t c = 0; c < n; ++c) {
    if (!frame[c]) {
      for (size_t d : inside[c]) {
        dropped[d] = 1;
      }
    }
  }
  std::vector<KvPdfTableCell> kept;
  for (size_t i = 0; i < n; ++i) {
    if (!dropped[i]) {
      kept.push_back(std::move(cells[i]));
    }
  }
  result.dropped = kept.size() != n;
  cells = std::move(kept);
  if (!framed) {
    return result;
  }
  // The cells left, in groups that touch one another.
  const size_t m = cells.size();
  std::vector<size_t> group(m, SIZE_MAX);
  for (size_t s = 0; s < m; ++s) {
    if (group[s] != SIZE_MAX) {
      continue;
    }
    group[s] = groups.size();
    groups.push_back({s});
    for (size_t k = 0; k < groups.back().size(); ++k) {
      const size_t a = groups.back()[k];
      for (size_t b = 0; b < m; ++b) {
        if (group[b] == SIZE_MAX && touch(cells[a], cells[b])) {
          group[b] = group[s];
          groups.back().push_back(b);
        }
      }
    }
    std::sort(groups.back().begin(), groups.back().end());
  }
  return result;
}
