#include "analysis/TableDetect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/TableDetectMath.h"

using namespace tabledetect;

namespace {

// Every coordinate a ruling yields (its corners) truncates to an int.
bool usableRuling(const RulingRecord &r) {
  return inIntRange(r.x) && inIntRange(r.y) && inIntRange(r.width) && inIntRange(r.height) &&
         inIntRange(r.x + r.width) && inIntRange(r.y + r.height);
}

KvPdfGridPoint makePoint(double x, double y, bool left, bool right, bool up, bool down) {
  KvPdfGridPoint p;
  p.x = x;
  p.y = y;
  p.leftArm = left;
  p.rightArm = right;
  p.upArm = up;
  p.downArm = down;
  return p;
}

// Box corners, found by integer x bucket and y, for the bars that start on one.
class CornerIndex {
public:
  // A corner of a box whose longer side is `side` long.
  void add(double x, double y, double side) { entries.push_back({std::floor(x), y, x, side}); }
  void finish() {
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
      return a.bucket != b.bucket ? a.bucket < b.bucket : a.y < b.y;
    });
  }
  // The longest side of the boxes with a corner whose x and y are each within 1 of (x, y)
  // (that is closer than 2); negative when there is none.
  double longestSideAt(double x, double y) const {
    double longest = -1;
    double base = std::floor(x);
    for (double bucket = base - 2; bucket <= base + 2; bucket += 1) {
      auto it = std::lower_bound(entries.begin(), entries.end(), Entry{bucket, y - 2, 0, 0},
                                 [](const Entry &a, const Entry &b) {
                                   return a.bucket != b.bucket ? a.bucket < b.bucket : a.y < b.y;
                                 });
      for (; it != entries.end() && it->bucket == bucket && it->y < y + 2; ++it) {
        if (within(x, it->x, 1) && within(y, it->y, 1)) {
          longest = std::fmax(longest, it->side);
        }
      }
    }
    return longest;
  }

private:
  struct Entry {
    double bucket, y, x, side;
  };
  std::vector<Entry> entries;
};

// A ruling's edge to a millionth of a point: a side added to its corner (80 - 20) may land a
// hair below the whole point the page gives (59.99999999), which would truncate to the point
// before it.
double settle(double v, TableWork &work) {
  const double settled = std::round(v * 1e6) / 1e6;
  if (!std::isfinite(settled)) {
    return v;
  }
  // Only a whole point crossed makes a difference to the steps.
  if (std::trunc(settled) != std::trunc(v)) {
    work.rulesMended = true;
  }
  return work.mendRules ? settled : v;
}

// How far past the sides of the box it starts on a bar may reach and still be one of them.
constexpr double kBeyondBox = 4;

} // namespace

//----- rulings to lines and points

void prepareRulings(TableWork &work) {
  std::vector<RulingRecord> *list = pageRulings();
  if (!list) {
    return;
  }
  // Coordinates that do not truncate to whole points cannot take part.
  for (RulingRecord &r : *list) {
    if (r.kind != kRulingDiscarded && !usableRuling(r)) {
      r.kind = kRulingDiscarded;
    }
  }
  CornerIndex boxCorners;
  for (const RulingRecord &r : *list) {
    if (r.kind == kRulingBox) {
      const double side = std::fmax(std::fabs(r.width), std::fabs(r.height));
      boxCorners.add(r.x, r.y, side);
      boxCorners.add(r.x + r.width, r.y, side);
      boxCorners.add(r.x, r.y + r.height, side);
      boxCorners.add(r.x + r.width, r.y + r.height, side);
    }
  }
  boxCorners.finish();
  for (RulingRecord &r : *list) {
    if (r.kind == kRulingBar) {
      // A bar from a box's corner is one of its sides; one that runs on past every box it
      // starts on is a rule of the grid the box lies in (a cell outlined on its own as well).
      const double side = boxCorners.longestSideAt(r.x, r.y);
      if (side >= 0) {
        const bool past = std::fmax(std::fabs(r.width), std::fabs(r.height)) > side + kBeyondBox;
        if (!past || !work.mendRules) {
          r.kind = kRulingDiscarded;
        }
        work.rulesMended = work.rulesMended || past;
      }
    } else if (tr(std::fabs(r.height)) < 5 || tr(std::fabs(r.width)) < 5) {
      r.kind = kRulingDiscarded;
    }
  }
  for (const RulingRecord &r : *list) {
    if (r.kind == kRulingDiscarded) {
      continue;
    }
    TableRuling c;
    c.record = r;
    if (r.kind == kRulingBar) {
      double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
      if (within(x0, x1, 2)) {
        x0 = x1;
      }
      if (within(y0, y1, 2)) {
        y0 = y1;
      }
      c.x0() = settle(std::min(x0, x1), work);
      c.x1() = settle(std::max(x0, x1), work);
      c.y0() = settle(std::min(y0, y1), work);
      c.y1() = settle(std::max(y0, y1), work);
    } else if (r.kind == kRulingBox) {
      c.left() = settle(std::min(r.x, r.x + r.width), work);
      c.right() = settle(std::max(r.x, r.x + r.width), work);
      c.top() = settle(std::min(r.y, r.y + r.height), work);
      c.bottom() = settle(std::max(r.y, r.y + r.height), work);
    }
    work.rulings.push_back(c);
  }
}

void snapRulings(TableWork &work) {
  std::vector<TableRuling> &rulings = work.rulings;
  for (size_t i = 0; i < rulings.size(); ++i) {
    TableRuling &p = rulings[i];
    if (p.record.kind == kRulingBar) {
      continue;
    }
    for (size_t j = i + 1; j < rulings.size(); ++j) {
      TableRuling &q = rulings[j];
      if (q.record.kind == kRulingBar) {
        if (q.x0() == q.x1()) {
          if (q.y0() > p.top() && p.bottom() > q.y1() &&
              (within(q.x0(), p.left(), 2) || within(q.x0(), p.right(), 2))) {
            q.record.kind = kRulingDiscarded;
          }
        } else if (q.y0() == q.y1()) {
          if (q.x0() > p.left() && p.right() > q.x1() &&
              (within(q.y0(), p.top(), 2) || within(q.y0(), p.bottom(), 2))) {
            q.record.kind = kRulingDiscarded;
          }
        }
        continue;
      }
      if (q.record.kind != kRulingBox) {
        continue;
      }
      // Both overlaps are taken afresh for each rule: earlier rules move q's edges.
      auto vertical = [&] { return !(q.top() > p.bottom()) && !(p.top() > q.bottom()); };
      auto horizontal = [&] { return !(q.left() > p.right()) && !(p.left() > q.right()); };
      // Moves q's edge (0 left, 1 right, 2 top, 3 bottom) onto `target` when it lies within 3
      // of it, the boxes overlap across it and the edge has not moved yet.
      auto snap = [&q](double target, int edge, bool overlap, double *origin) {
        if (within(target, q.record.work[edge], 3) && overlap && !q.snapped[edge]) {
          q.record.work[edge] = target;
          if (origin) {
            *origin = target;
          }
          q.snapped[edge] = true;
        }
      };
      snap(p.left(), 0, vertical(), &q.record.x);
      snap(p.right(), 1, vertical(), nullptr);
      snap(p.left(), 1, vertical(), nullptr);
      snap(p.right(), 0, vertical(), &q.record.x);
      snap(p.top(), 2, horizontal(), &q.record.y);
      snap(p.top(), 3, horizontal(), nullptr);
      snap(p.bottom(), 3, horizontal(), nullptr);
      snap(p.bottom(), 2, horizontal(), nullptr);
    }
  }
}

namespace {

// Bars whose lines lie this close across (in points) are one line of the grid: a rule stroked
// twice a hair apart, or the two sides of a border doubled (a frame around cells framed apart,
// the gap between them narrower than this).
constexpr double kOneLine = 3.5;
// Bars of one line whose ends are this much further apart than the line is thick still join.
constexpr double kJoinGap = 0.25;

// The thickness of a bar across its line.
double barThickness(const TableRuling &r, bool horizontal) {
  return std::fabs(horizontal ? r.record.height : r.record.width);
}

// A border doubled around the cells (a frame outside cells framed apart) is as long as its
// outer side: its ends stand out past the line that closes it across by the thickness of the
// pair. Each end of such a line that reaches less than kOneLine past the last line across it
// (a live bar of the other direction that spans its position) ends on that line.
void trimDoubledEnds(TableWork &work, const std::vector<char> &doubled) {
  auto isLine = [](TableRuling &r, bool horizontal) {
    return r.record.kind == kRulingBar && (horizontal ? r.y0() == r.y1() : r.x0() == r.x1()) &&
           (horizontal ? r.x0() != r.x1() : r.y0() != r.y1());
  };
  for (size_t i = 0; i < work.rulings.size(); ++i) {
    TableRuling &line = work.rulings[i];
    const bool horizontal = line.y0() == line.y1();
    if (!doubled[i] || !isLine(line, horizontal)) {
      continue;
    }
    const double at = horizontal ? line.y0() : line.x0();
    double &low = horizontal ? line.x0() : line.y0();
    double &high = horizontal ? line.x1() : line.y1();
    double newLow = low, newHigh = high;
    for (size_t j = 0; j < work.rulings.size(); ++j) {
      TableRuling &other = work.rulings[j];
      if (j == i || !isLine(other, !horizontal)) {
        continue;
      }
      const double position = horizontal ? other.x0() : other.y0();
      const double from = horizontal ? other.y0() : other.x0();
      const double to = horizontal ? other.y1() : other.x1();
      if (from > at + kOneLine || to < at - kOneLine) {
        continue;
      }
      if (position > low && position - low < kOneLine) {
        newLow = std::fmax(newLow, position);
      }
      if (position < high && high - position < kOneLine) {
        newHigh = std::fmin(newHigh, position);
      }
    }
    if (newLow < newHigh && (newLow != low || newHigh != high)) {
      low = newLow;
      high = newHigh;
      work.rulesMended = true;
    }
  }
}

} // namespace

void joinCollinearBars(TableWork &work) {
  if (!work.mendRules) {
    return;
  }
  // The bars joined from a doubled border (bars a hair apart across).
  std::vector<char> doubled(work.rulings.size(), 0);
  for (bool horizontal : {true, false}) {
    // The live bars of this direction.
    std::vector<size_t> bars;
    for (size_t i = 0; i < work.rulings.size(); ++i) {
      TableRuling &r = work.rulings[i];
      if (r.record.kind == kRulingBar && (horizontal ? r.y0() == r.y1() : r.x0() == r.x1()) &&
          (horizontal ? r.x0() != r.x1() : r.y0() != r.y1())) {
        bars.push_back(i);
      }
    }
    auto across = [&](size_t i) {
      return horizontal ? work.rulings[i].y0() : work.rulings[i].x0();
    };
    auto from = [&](size_t i) { return horizontal ? work.rulings[i].x0() : work.rulings[i].y0(); };
    auto to = [&](size_t i) { return horizontal ? work.rulings[i].x1() : work.rulings[i].y1(); };
    // Each group of joined bars becomes its earliest bar (its colour and place in the list),
    // stretched over the group and moved to the middle of the group's positions across.
    auto finish = [&](const std::vector<size_t> &group, double low, double high) {
      if (group.size() < 2) {
        return;
      }
      const size_t keep = *std::min_element(group.begin(), group.end());
      double first = across(keep), last = first;
      for (size_t i : group) {
        first = std::fmin(first, across(i));
        last = std::fmax(last, across(i));
        if (i != keep) {
          work.rulings[i].record.kind = kRulingDiscarded;
        }
      }
      work.rulesMended = true;
      TableRuling &r = work.rulings[keep];
      const double middle = first == last ? first : (first + last) / 2;
      doubled[keep] = first != last;
      if (horizontal) {
        r.x0() = low, r.x1() = high, r.y0() = r.y1() = middle;
      } else {
        r.y0() = low, r.y1() = high, r.x0() = r.x1() = middle;
      }
    };
    std::stable_sort(bars.begin(), bars.end(),
                     [&](size_t a, size_t b) { return across(a) < across(b); });
    // Bands of bars within kOneLine of the band's first; inside a band, bars are joined along
    // the line while each overlaps or touches the piece before it (the gap no wider than the
    // band is thick).
    for (size_t begin = 0; begin < bars.size();) {
      size_t end = begin + 1;
      while (end < bars.size() && across(bars[end]) - across(bars[begin]) <= kOneLine) {
        ++end;
      }
      std::vector<size_t> band(bars.begin() + static_cast<std::ptrdiff_t>(begin),
                               bars.begin() + static_cast<std::ptrdiff_t>(end));
      double thickness = 0;
      for (size_t i : band) {
        thickness = std::fmax(thickness, barThickness(work.rulings[i], horizontal));
      }
      thickness += across(band.back()) - across(band.front());
      std::stable_sort(band.begin(), band.end(), [&](size_t a, size_t b) { return from(a) < from(b); });
      std::vector<size_t> group(1, band[0]);
      double low = from(band[0]), high = to(band[0]);
      for (size_t k = 1; k < band.size(); ++k) {
        const size_t next = band[k];
        if (from(next) - high <= thickness + kJoinGap) {
          group.push_back(next);
          high = std::fmax(high, to(next));
        } else {
          finish(group, low, high);
          group.assign(1, next);
          low = from(next);
          high = to(next);
        }
      }
      finish(group, low, high);
      begin = end;
    }
  }
  trimDoubledEnds(work, doubled);
}

namespace {

// How far from a box's side a bar may end and still meet it, in points.
constexpr double kMeetsBox = 2;

// The bars of the rulings by their position across (y of a horizontal bar, x of a vertical
// one), for the bars that meet a box.
class BarIndex {
public:
  explicit BarIndex(std::vector<TableRuling> &rulings) {
    for (TableRuling &r : rulings) {
      if (r.record.kind != kRulingBar) {
        continue;
      }
      if (r.y0() == r.y1() && r.x0() != r.x1()) {
        horizontal.push_back({r.y0(), r.x0(), r.x1()});
      } else if (r.x0() == r.x1() && r.y0() != r.y1()) {
        vertical.push_back({r.x0(), r.y0(), r.y1()});
      }
    }
    std::sort(horizontal.begin(), horizontal.end());
    std::sort(vertical.begin(), vertical.end());
  }
  // Whether a bar ends on a side of the box (left, right, top, bottom) or crosses it: a
  // horizontal one beside the box's height that reaches one of its upright sides, a vertical
  // one beside its width that reaches its top or bottom.
  bool meets(double left, double right, double top, double bottom) const {
    return reaches(horizontal, top, bottom, left, right) ||
           reaches(vertical, left, right, top, bottom);
  }

private:
  struct Bar {
    double at, from, to;
    bool operator<(const Bar &o) const { return at < o.at; }
  };
  static bool reaches(const std::vector<Bar> &bars, double low, double high, double sideA,
                      double sideB) {
    auto it = std::lower_bound(bars.begin(), bars.end(), Bar{low - kMeetsBox, 0, 0});
    for (; it != bars.end() && it->at <= high + kMeetsBox; ++it) {
      for (double side : {sideA, sideB}) {
        if (it->from <= side + kMeetsBox && it->to >= side - kMeetsBox) {
          return true;
        }
      }
    }
    return false;
  }
  std::vector<Bar> horizontal, vertical;
};

} // namespace

void buildTableLines(TableWork &work) {
  // A box outline that a bar meets is ruled as they are: its sides are lines of the grid (a
  // title block outlined with "re" and ruled inside with stroked lines).
  const BarIndex bars(work.rulings);
  for (TableRuling &r : work.rulings) {
    if (r.record.kind == kRulingBox && bars.meets(r.left(), r.right(), r.top(), r.bottom())) {
      TableLine side;
      side.x0 = r.left(), side.x1 = r.right();
      side.y0 = side.y1 = r.top();
      work.horizontalLines.push_back(side);
      side.y0 = side.y1 = r.bottom();
      work.horizontalLines.push_back(side);
      side.y0 = r.top(), side.y1 = r.bottom();
      side.x0 = side.x1 = r.left();
      work.verticalLines.push_back(side);
      side.x0 = side.x1 = r.right();
      work.verticalLines.push_back(side);
    }
  }
  for (TableRuling &r : work.rulings) {
    if (r.record.kind == kRulingBar) {
      TableLine line;
      line.x0 = r.x0();
      line.x1 = r.x1();
      line.y0 = r.y0();
      line.y1 = r.y1();
      line.red = r.record.borderRed;
      line.green = r.record.borderGreen;
      line.blue = r.record.borderBlue;
      work.allLines.push_back(line);
      line.red = line.green = line.blue = 0;
      if (line.x0 == line.x1) {
        work.verticalLines.push_back(line);
      } else if (line.y0 == line.y1) {
        work.horizontalLines.push_back(line);
      }
    } else if (r.record.kind == kRulingBox) {
      work.rawPoints.push_back(makePoint(r.left(), r.top(), false, true, false, true));
      work.rawPoints.push_back(makePoint(r.right(), r.top(), true, false, false, true));
      work.rawPoints.push_back(makePoint(r.right(), r.bottom(), true, false, true, false));
      work.rawPoints.push_back(makePoint(r.left(), r.bottom(), false, true, true, false));
    }
  }
}

namespace {

// A vertical line crosses or touches a horizontal one within 4 points.
bool linesMeet(const TableLine &h, const TableLine &v) {
  return h.y0 > v.y0 - 4 && h.y0 < v.y1 + 4 && v.x0 > h.x0 - 4 && v.x0 < h.x1 + 4;
}

// The lines of one direction ordered by their position (y of a horizontal line, x of a
// vertical one), for the lines near a position.
class LineAxis {
public:
  LineAxis(const std::vector<TableLine> &l, bool h) : lines(l), horizontal(h) {
    order.resize(lines.size());
    for (size_t i = 0; i < order.size(); ++i) {
      order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return position(a) < position(b); });
  }
  const std::vector<TableLine> &all() const { return lines; }
  // The indices, ascending, of the lines whose position lies in [low, high].
  void near(double low, double high, std::vector<size_t> &out) const {
    out.clear();
    auto it = std::lower_bound(order.begin(), order.end(), low,
                               [this](size_t i, double v) { return position(i) < v; });
    for (; it != order.end() && position(*it) <= high; ++it) {
      out.push_back(*it);
    }
    std::sort(out.begin(), out.end());
  }

private:
  double position(size_t i) const { return horizontal ? lines[i].y0 : lines[i].x0; }

  const std::vector<TableLine> &lines;
  bool horizontal;
  std::vector<size_t> order;
};

// The number that decides whether a line is connected: the lines of the other direction that
// meet it, plus, once for every such line, the lines of its own direction that continue it end
// to end. The continuations are counted once and multiplied, which gives the same number. Only
// lines near the line can count, so both are looked up by position.
size_t connectionCount(const TableLine &line, const LineAxis &same, const LineAxis &other,
                       bool horizontal, std::vector<size_t> &scratch) {
  size_t meeting = 0;
  if (horizontal) {
    other.near(line.x0 - 4, line.x1 + 4, scratch);
  } else {
    other.near(line.y0 - 4, line.y1 + 4, scratch);
  }
  for (size_t i : scratch) {
    const TableLine &o = other.all()[i];
    if (horizontal ? linesMeet(line, o) : linesMeet(o, line)) {
      ++meeting;
    }
  }
  size_t continuing = 0;
  const double pos = horizontal ? line.y0 : line.x0;
  same.near(pos - 2, pos + 2, scratch);
  for (size_t i : scratch) {
    const TableLine &q = same.all()[i];
    if (horizontal) {
      if ((within(q.x0, line.x1, 1) || within(q.x1, line.x0, 1)) && within(line.y0, q.y0, 1)) {
        ++continuing;
      }
    } else if ((within(q.y0, line.y1, 1) || within(q.y1, line.y0, 1)) && within(line.x0, q.x0, 1)) {
      ++continuing;
    }
  }
  return meeting + other.all().size() * continuing;
}

void filterLines(std::vector<TableLine> &lines, const std::vector<TableLine> &otherLines,
                 bool horizontal) {
  const LineAxis same(lines, horizontal), other(otherLines, !horizontal);
  std::vector<size_t> scratch;
  for (size_t i = 0; i < lines.size(); ++i) {
    TableLine &h = lines[i];
    if (h.kind != kTableLineAlive) {
      continue;
    }
    if (connectionCount(h, same, other, horizontal, scratch) <= 1) {
      h.kind = kRulingDiscarded;
      continue;
    }
    // Of two collinear lines the shorter goes when the first ends after the second starts.
    const double pos = horizontal ? h.y0 : h.x0;
    const double w = tr(horizontal ? h.x1 : h.y1);
    const double v = tr(horizontal ? h.x0 : h.y0);
    same.near(pos - 3, pos + 3, scratch);
    for (size_t j : scratch) {
      TableLine &q = lines[j];
      if (j <= i || q.kind != kTableLineAlive || !within(horizontal ? q.y0 : q.x0, pos, 2)) {
        continue;
      }
      const double a = tr(horizontal ? q.x0 : q.y0);
      const double qEnd = tr(horizontal ? q.x1 : q.y1);
      if (w - 2 >= a && w - 2 >= v) {
        if (w - v < qEnd - a) {
          h.kind = kRulingDiscarded;
          break;
        }
        q.kind = kRulingDiscarded;
      }
    }
  }
}

} // namespace

bool isHorizontalLineConnected(const TableWork &work, const TableLine &line) {
  std::vector<size_t> scratch;
  return line.kind == kTableLineAlive &&
         connectionCount(line, LineAxis(work.horizontalLines, true),
                         LineAxis(work.verticalLines, false), true, scratch) > 1;
}

bool isVerticalLineConnected(const TableWork &work, const TableLine &line) {
  std::vector<size_t> scratch;
  return line.kind == kTableLineAlive &&
         connectionCount(line, LineAxis(work.verticalLines, false),
                         LineAxis(work.horizontalLines, true), false, scratch) > 1;
}

void filterTableLines(TableWork &work) {
  closeOuterFrames(work);
  filterLines(work.horizontalLines, work.verticalLines, true);
  filterLines(work.verticalLines, work.horizontalLines, false);
}

namespace {

// How far a side of a grid's frame may stop short of the frame line across it and still be
// taken to meet it: the side of one cell of the frame left unruled.
constexpr double kMaxFrameGap = 200;

// Lines of one direction seen along a common frame: `along` the coordinate the line runs
// along, `at` its position across.
struct LineView {
  TableLine *line;
  bool horizontal;
  double at() const { return horizontal ? line->y0 : line->x0; }
  double &low() const { return horizontal ? line->x0 : line->y0; }
  double &high() const { return horizontal ? line->x1 : line->y1; }
};

// Whether a live line of `lines` covers the position `at` from `low` to `high` along it (each
// within 2 points).
bool covered(const std::vector<TableLine> &lines, bool horizontal, double at, double low,
             double high) {
  for (const TableLine &l : lines) {
    if (l.kind != kTableLineAlive) {
      continue;
    }
    const double lat = horizontal ? l.y0 : l.x0;
    const double lLow = horizontal ? l.x0 : l.y0, lHigh = horizontal ? l.x1 : l.y1;
    if (std::fabs(lat - at) <= 2 && lLow <= low + 2 && lHigh >= high - 2) {
      return true;
    }
  }
  return false;
}

// Whether line l ends (its low or high end, `atHigh`) within 2 points of position p.
bool endsAt(const TableLine &l, bool horizontal, bool atHigh, double p) {
  const double end = horizontal ? (atHigh ? l.x1 : l.x0) : (atHigh ? l.y1 : l.y0);
  return std::fabs(end - p) <= 2;
}

// Whether line l passes position p along it, or ends there (within 2 points).
bool reaches(const TableLine &l, bool horizontal, double p) {
  const double low = horizontal ? l.x0 : l.y0, high = horizontal ? l.x1 : l.y1;
  return low <= p + 2 && high >= p - 2;
}

} // namespace

void closeOuterFrames(TableWork &work) {
  if (!work.mendRules) {
    return;
  }
  std::vector<TableLine> &hs = work.horizontalLines;
  std::vector<TableLine> &vs = work.verticalLines;
  // One side of an edge cell left out: a frame line F (a side of the grid: the lines across
  // it on both sides of the gap end on it) stops at a line across, B, short of the frame line
  // across beyond it, A; another line parallel to F spans the gap. F reaches on to A.
  for (bool horizontal : {true, false}) {
    std::vector<TableLine> &same = horizontal ? hs : vs;
    const std::vector<TableLine> &other = horizontal ? vs : hs;
    for (TableLine &f : same) {
      if (f.kind != kTableLineAlive) {
        continue;
      }
      const double at = horizontal ? f.y0 : f.x0;
      for (bool atHigh : {false, true}) {
        const double end = horizontal ? (atHigh ? f.x1 : f.x0) : (atHigh ? f.y1 : f.y0);
        // B: a line across on which F ends, ending on F itself.
        bool onB = false;
        for (const TableLine &b : other) {
          const double bat = horizontal ? b.x0 : b.y0;
          if (b.kind == kTableLineAlive && std::fabs(bat - end) <= 2 &&
              (endsAt(b, !horizontal, false, at) || endsAt(b, !horizontal, true, at))) {
            onB = true;
            break;
          }
        }
        if (!onB) {
          continue;
        }
        // A: the nearest line across beyond F's end that ends on F's position too.
        double target = end;
        bool found = false;
        for (const TableLine &a : other) {
          const double aat = horizontal ? a.x0 : a.y0;
          const double gap = atHigh ? aat - end : end - aat;
          if (a.kind != kTableLineAlive || gap <= 2 || gap > kMaxFrameGap ||
              !(endsAt(a, !horizontal, false, at) || endsAt(a, !horizontal, true, at))) {
            continue;
          }
          if (!found || (atHigh ? aat < target : aat > target)) {
            target = aat;
            found = true;
          }
        }
        if (!found) {
          continue;
        }
        const double low = std::fmin(end, target), high = std::fmax(end, target);
        // Nothing rules F's position over the gap yet, and a parallel line spans it.
        if (covered(same, horizontal, at, low, high)) {
          continue;
        }
        bool spanned = false;
        for (const TableLine &p : same) {
          const double pat = horizontal ? p.y0 : p.x0;
          const double pLow = horizontal ? p.x0 : p.y0, pHigh = horizontal ? p.x1 : p.y1;
          if (&p != &f && p.kind == kTableLineAlive && std::fabs(pat - at) > 2 &&
              pLow <= low + 2 && pHigh >= high - 2) {
            spanned = true;
            break;
          }
        }
        if (spanned) {
          (horizontal ? (atHigh ? f.x1 : f.x0) : (atHigh ? f.y1 : f.y0)) = target;
          work.rulesMended = true;
        }
      }
    }
  }
  // A corner cell left without both its outer sides: the frame's line H along one edge stops
  // at a line across, V2, that starts on it, and the frame's line V along the other edge stops
  // at a line H2 that starts on it; H2 passes V2 and V2 passes H2. H and V reach on to their
  // corner.
  for (TableLine &h : hs) {
    if (h.kind != kTableLineAlive) {
      continue;
    }
    for (TableLine &v : vs) {
      if (v.kind != kTableLineAlive) {
        continue;
      }
      for (bool hHigh : {false, true}) {
        for (bool vHigh : {false, true}) {
          const double hEnd = hHigh ? h.x1 : h.x0, vEnd = vHigh ? v.y1 : v.y0;
          const double hGap = hHigh ? v.x0 - hEnd : hEnd - v.x0;
          const double vGap = vHigh ? h.y0 - vEnd : vEnd - h.y0;
          if (hGap <= 2 || hGap > kMaxFrameGap || vGap <= 2 || vGap > kMaxFrameGap) {
            continue;
          }
          bool v2 = false, h2 = false;
          for (const TableLine &c : vs) {
            if (c.kind == kTableLineAlive && std::fabs(c.x0 - hEnd) <= 2 &&
                endsAt(c, false, vHigh, h.y0) && reaches(c, false, vEnd)) {
              v2 = true;
              break;
            }
          }
          for (const TableLine &c : hs) {
            if (c.kind == kTableLineAlive && std::fabs(c.y0 - vEnd) <= 2 &&
                endsAt(c, true, hHigh, v.x0) && reaches(c, true, hEnd)) {
              h2 = true;
              break;
            }
          }
          if (!v2 || !h2) {
            continue;
          }
          (hHigh ? h.x1 : h.x0) = v.x0;
          (vHigh ? v.y1 : v.y0) = h.y0;
          work.rulesMended = true;
        }
      }
    }
  }
}

bool findLineJunctions(TableWork &work) {
  filterTableLines(work);
  return addLineJunctions(work);
}

bool addLineJunctions(TableWork &work) {
  std::vector<KvPdfGridPoint> &out = work.rawPoints;
  if (out.size() > kMaxJunctionPoints) {
    return false;
  }
  // A vertical line more than 4 points beyond a horizontal line's ends meets it by no rule.
  const LineAxis verticals(work.verticalLines, false);
  std::vector<size_t> near;
  for (const TableLine &h : work.horizontalLines) {
    if (h.kind != kTableLineAlive || h.y0 != h.y1) {
      continue;
    }
    const double hy = h.y0;
    const bool longH = tr(h.x1 - h.x0) >= 6;
    verticals.near(h.x0 - 5, h.x1 + 5, near);
    for (size_t vi : near) {
      const TableLine &v = work.verticalLines[vi];
      if (v.kind != kTableLineAlive || v.x0 != v.x1) {
        continue;
      }
      const double vx = v.x0;
      const size_t before = out.size();
      if (vx > h.x0 + 4 && vx < h.x1 - 4 && hy > v.y0 + 4 && hy < v.y1 - 4) {
        out.push_back(makePoint(vx, hy, true, true, true, true));
      }
      const bool besideV = hy > v.y0 + 2 && hy < v.y1 - 2;
      if (std::fabs(tr(h.x1) - tr(vx)) <= 2 && besideV) {
        out.push_back(makePoint(vx, hy, true, false, true, true));
      }
      if (std::fabs(tr(h.x0) - tr(vx)) <= 2 && besideV) {
        out.push_back(makePoint(vx, hy, false, true, true, true));
      }
      const bool insideH = vx > h.x0 + 2 && vx < h.x1 - 2;
      if (within(v.y0, hy, 2) && insideH) {
        out.push_back(makePoint(vx, hy, true, true, false, true));
      }
      if (within(v.y1, hy, 2) && insideH) {
        out.push_back(makePoint(vx, hy, true, true, true, false));
      }
      if (longH && tr(v.y1 - v.y0) >= 6) {
        if (within(h.x0, vx, 2) && within(hy, v.y0, 2)) {
          out.push_back(makePoint((h.x0 + vx) * 0.5, (hy + v.y0) * 0.5, false, true, false, true));
        }
        if (within(h.x1, vx, 2) && within(hy, v.y0, 2)) {
          out.push_back(makePoint((vx + h.x1) * 0.5, (v.y0 + hy) * 0.5, true, false, false, true));
        }
        if (within(h.x0, vx, 2) && within(hy, v.y1, 2)) {
          out.push_back(makePoint((h.x0 + vx) * 0.5, (hy + v.y1) * 0.5, false, true, true, false));
        }
        if (within(h.x1, vx, 2) && within(hy, v.y1, 2)) {
          out.push_back(makePoint((vx + h.x1) * 0.5, (v.y1 + hy) * 0.5, true, false, true, false));
        }
      }
      if (out.size() != before && out.size() > kMaxJunctionPoints) {
        return false;
      }
    }
  }
  return true;
}

void mergeGridPoints(TableWork &work) {
  std::vector<KvPdfGridPoint> &raw = work.rawPoints;
  const size_t n = raw.size();
  // Only points close in y can absorb a point or confirm a left or right arm, only points close
  // in x an up or down arm: both are searched in sorted orders.
  std::vector<size_t> byY(n), byX(n);
  for (size_t i = 0; i < n; ++i) {
    byY[i] = byX[i] = i;
  }
  std::sort(byY.begin(), byY.end(), [&](size_t a, size_t b) { return raw[a].y < raw[b].y; });
  std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return raw[a].x < raw[b].x; });
  for (size_t pi = 0; pi < n; ++pi) {
    KvPdfGridPoint &p = raw[pi];
    if (p.absorbed) {
      continue;
    }
    bool gained[4] = {false, false, false, false};    // left, right, up, down
    bool confirmed[4] = {false, false, false, false}; // likewise
    auto fromY = std::lower_bound(byY.begin(), byY.end(), p.y - 5,
                                  [&](size_t a, double y) { return raw[a].y < y; });
    for (auto it = fromY; it != byY.end() && raw[*it].y <= p.y + 5; ++it) {
      if (*it == pi) {
        continue;
      }
      KvPdfGridPoint &q = raw[*it];
      if (std::fabs(tr(q.x) - tr(p.x)) <= 3 && std::fabs(tr(q.y) - tr(p.y)) <= 3) {
        q.absorbed = true;
        gained[0] |= q.leftArm;
        gained[1] |= q.rightArm;
        gained[2] |= q.upArm;
        gained[3] |= q.downArm;
      }
      if (within(q.y, p.y, 1)) {
        confirmed[0] |= q.rightArm && p.x > q.x;
        confirmed[1] |= q.leftArm && q.x > p.x;
      }
    }
    auto fromX = std::lower_bound(byX.begin(), byX.end(), p.x - 2,
                                  [&](size_t a, double x) { return raw[a].x < x; });
    for (auto it = fromX; it != byX.end() && raw[*it].x <= p.x + 2; ++it) {
      if (*it == pi) {
        continue;
      }
      const KvPdfGridPoint &q = raw[*it];
      if (within(q.x, p.x, 1)) {
        confirmed[2] |= q.downArm && p.y > q.y;
        confirmed[3] |= q.upArm && q.y > p.y;
      }
    }
    p.leftArm = (p.leftArm && confirmed[0]) || gained[0];
    p.rightArm = (p.rightArm && confirmed[1]) || gained[1];
    p.upArm = (p.upArm && confirmed[2]) || gained[2];
    p.downArm = (p.downArm && confirmed[3]) || gained[3];
  }
  for (const KvPdfGridPoint &p : raw) {
    if (!p.absorbed) {
      work.points.push_back(p);
    }
  }
}

namespace {

// Adds trunc(v) to the keys unless a key within 1 of it is there.
void addKey(std::set<int> &keys, double v) {
  int k = toInt(v);
  auto it = keys.lower_bound(k == INT32_MIN ? k : k - 1);
  if (it != keys.end() && static_cast<int64_t>(*it) <= static_cast<int64_t>(k) + 1) {
    return;
  }
  keys.insert(k);
}

// The keys within 1 of trunc(v).
std::vector<int> keysNear(const std::set<int> &keys, double v) {
  std::vector<int> out;
  int k = toInt(v);
  for (auto it = keys.lower_bound(k == INT32_MIN ? k : k - 1);
       it != keys.end() && static_cast<int64_t>(*it) <= static_cast<int64_t>(k) + 1; ++it) {
    out.push_back(*it);
  }
  return out;
}

} // namespace

void collectGridKeys(TableWork &work) {
  for (const KvPdfGridPoint &p : work.points) {
    addKey(work.columnKeys, p.x);
    addKey(work.rowKeys, p.y);
  }
}

bool isTwoArmCorner(KvPdfGridPoint &point) {
  point.isCorner = armCount(point) == 2;
  return point.isCorner;
}

void collectGridPointsAndCorners(TableWork &work) {
  // Row key, column key, point: the order of the walk over row keys, column keys and points.
  struct Entry {
    int row, column;
    size_t point;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < work.points.size(); ++i) {
    const KvPdfGridPoint &p = work.points[i];
    std::vector<int> columns = keysNear(work.columnKeys, p.x);
    for (int row : keysNear(work.rowKeys, p.y)) {
      for (int column : columns) {
        entries.push_back({row, column, i});
      }
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (a.row != b.row) {
      return a.row < b.row;
    }
    return a.column != b.column ? a.column < b.column : a.point < b.point;
  });
  for (const Entry &e : entries) {
    KvPdfGridPoint g = work.points[e.point];
    g.x = e.column;
    g.y = e.row;
    work.gridPoints.push_back(g);
  }
  for (const KvPdfGridPoint &p : work.points) {
    KvPdfGridPoint c = p;
    if (isTwoArmCorner(c)) {
      work.corners.push_back(c);
    }
  }
}
