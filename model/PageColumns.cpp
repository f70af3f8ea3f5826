#include "model/PageColumns.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// A gutter is at least this part of its lines' font size wide: wider than a word space.
constexpr double kGutterWidth = 0.5;
// Lines on each side of each gutter a section needs.
constexpr int kTwoSidedLines = 3;
// A text joins a band of lines when its height and the band's overlap by this part of it.
constexpr double kBandOverlap = 0.3;
// Texts of a band less than this part of the size apart stand in one stretch.
constexpr double kStretchGap = 0.3;
// A word reaching into a gap by less than this part of the size does not cross it.
constexpr double kEdgeTolerance = 0.1;
// A column of running text is at least this many ems wide, holds at least two lines, at least
// half of them filling this part of its width, and goes down from line to line mostly by no more
// than this many ems (a grid of captions, a form's labels go by larger steps).
constexpr double kColumnEms = 8;
constexpr double kFilledLine = 0.6;
constexpr double kLineStep = 1.6;
// A line above or below a section's lines on one side of its gutters continues a column when
// it is set in the column's size (within this part of it), stands within the column's bounds
// (an em of slack) and lies within this many of its heights of the column's nearest line.
constexpr double kSameSize = 0.15;
constexpr double kContinueGap = 1.5;
// A section whose first line follows a line across its gutters, and whose last line is
// followed by one, each less than this part of a line's height away, is a hole in a paragraph.
constexpr double kHoleGap = 0.5;
// Where no line crosses the gutters below the section, a line of any size within this many of
// its heights of a column's last line goes on in that column (a heading and the paragraph
// under it); the page's number, further down, does not.
constexpr double kFootGap = 3;
// A note in the margin stands in the page's margin, half an em beyond every line of at least 15
// ems, and beside a paragraph: at least three lines within two of its own heights above and
// below it, one of them beside it, the widest at least 15 ems and twice as wide as any line of
// the margin that reaches over the note (the margin's notes), none reaching from the paragraph
// into the margin, and nothing beyond the note.
constexpr double kNoteReach = 2;
// The lines of a margin's notes are on the whole this many ems wide at least; narrower ones
// (the numbers of a listing's lines) are none.
constexpr double kNoteEms = 3;
constexpr int kNoteBodyLines = 3;
constexpr double kNoteBodyEms = 15;

struct Interval {
  double lo, hi;
  double width() const { return hi - lo; }
};

// A text that may stand in a column, with its box and size.
struct Item {
  size_t index;
  double xMin, xMax, yMin, yMax, size;
  bool rightToLeft;
  double height() const { return yMax - yMin; }
  double middle() const { return (xMin + xMax) * 0.5; }
};

// Lines whose heights overlap: one row of the page, its texts in stretches along it.
struct Band {
  double top, bottom, size;
  std::vector<size_t> items;    // into the items
  std::vector<Interval> blocks; // stretches of text, left to right
};

bool finite(double v) { return std::isfinite(v); }

// A horizontal text line with a box of numbers and of some height.
bool isHorizontalLine(const KvPdfText *t) {
  if (!t || t->verticalWriting || !finite(t->xMin) || !finite(t->xMax) || !finite(t->yMin) ||
      !finite(t->yMax) || !(t->yMax > t->yMin) || !(t->xMax >= t->xMin)) {
    return false;
  }
  return std::all_of(t->words.begin(), t->words.end(),
                     [](const KvPdfSubText &w) { return w.horizontal; });
}

double sizeOf(const KvPdfText *t) {
  if (!t->words.empty() && finite(t->words.front().fontSize) &&
      std::fabs(t->words.front().fontSize) > 0) {
    return std::fabs(t->words.front().fontSize);
  }
  return t->fontSize > 0 ? t->fontSize : t->yMax - t->yMin;
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// The widest piece of the gap that no stretch of the band covers.
Interval narrowed(const Interval &gap, const std::vector<Interval> &blocks, double tolerance) {
  Interval best{gap.lo, gap.lo};
  double from = gap.lo;
  for (const Interval &b : blocks) {
    if (b.hi <= gap.lo + tolerance || b.lo >= gap.hi - tolerance) {
      continue;
    }
    if (b.lo - from > best.width()) {
      best = {from, b.lo};
    }
    from = std::max(from, b.hi);
  }
  if (gap.hi - from > best.width()) {
    best = {from, gap.hi};
  }
  return best;
}


class ColumnFinder {
public:
  explicit ColumnFinder(const std::vector<const KvPdfText *> &texts) : texts_(texts) {
    layout_.section.assign(texts.size(), -1);
    layout_.column.assign(texts.size(), 0);
    layout_.marginNote.assign(texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      const KvPdfText *t = texts[i];
      if (isHorizontalLine(t)) {
        all_.push_back({i, t->xMin, t->xMax, t->yMin, t->yMax, sizeOf(t), t->rightToLeft});
      }
    }
    std::stable_sort(all_.begin(), all_.end(),
                     [](const Item &a, const Item &b) { return a.yMin < b.yMin; });
    for (const Item &item : all_) {
      maxHeight_ = std::max(maxHeight_, item.height());
      if (item.xMax - item.xMin >= kNoteBodyEms * item.size) {
        wideLeft_ = std::min(wideLeft_, item.xMin);
        wideRight_ = std::max(wideRight_, item.xMax);
      }
    }
  }

  PageColumnLayout run() {
    findMarginNotes();
    for (const Item &item : all_) {
      if (!layout_.marginNote[item.index]) {
        items_.push_back(item);
      }
    }
    makeBands();
    findSections();
    return std::move(layout_);
  }

private:
  struct Gutter {
    Interval at;
    int left, right; // lines beside it on its left and on its right
    int lines() const { return std::min(left, right); }
  };

  void findMarginNotes();
  bool isMarginNote(const Item &note, bool right) const;
  void makeBands();
  void findSections();
  // Tries a section opening at band `first`; returns the band after it, or `first` when there
  // is none there; `skip` is set when the bands from `first` on hold no section at all.
  size_t trySection(size_t first, size_t floor, size_t *skip);

  const std::vector<const KvPdfText *> &texts_;
  PageColumnLayout layout_;
  std::vector<Item> all_;   // usable texts by top
  std::vector<Item> items_; // those that are no margin notes, by top
  std::vector<Band> bands_;
  double maxHeight_ = 0;
  // Where the page's lines of at least 15 ems begin and end: its margins lie beyond.
  double wideLeft_ = HUGE_VAL, wideRight_ = -HUGE_VAL;
};

bool ColumnFinder::isMarginNote(const Item &note, bool right) const {
  // The margin begins where the page's wide lines end, a half em from the note at least.
  const double gap = kGutterWidth * note.size;
  const double margin = right ? wideRight_ : wideLeft_;
  if (right ? !(note.xMin >= margin + gap) : !(note.xMax <= margin - gap)) {
    return false;
  }
  const double tolerance = kEdgeTolerance * note.size;
  const double h = note.height();
  const double top = note.yMin - kNoteReach * h, bottom = note.yMax + kNoteReach * h;
  int bodyLines = 0;
  bool beside = false;
  double widest = 0;
  // Texts by top from the first that may reach the window.
  auto from = std::lower_bound(all_.begin(), all_.end(), top - maxHeight_,
                               [](const Item &a, double v) { return a.yMin < v; });
  for (auto it = from; it != all_.end() && it->yMin <= bottom; ++it) {
    const Item &other = *it;
    if (other.index == note.index || other.yMax < top) {
      continue;
    }
    const bool level = other.yMin < note.yMax && other.yMax > note.yMin;
    const bool inBody = right ? other.xMax <= margin + tolerance : other.xMin >= margin - tolerance;
    const bool inMargin = right ? other.xMin >= margin : other.xMax <= margin;
    if (inBody) {
      ++bodyLines;
      widest = std::max(widest, other.xMax - other.xMin);
      beside = beside || level;
    } else if (!inMargin) {
      return false; // a line reaching from the paragraph into the margin
    } else if (level && (right ? other.xMin > note.xMax : other.xMax < note.xMin)) {
      return false; // text beyond the note
    }
  }
  if (!beside || bodyLines < kNoteBodyLines || widest < kNoteBodyEms * note.size) {
    return false;
  }
  double ems = 0;
  int lines = 0;
  for (const Item &other : all_) {
    const bool inMargin = right ? other.xMin >= margin : other.xMax <= margin;
    if (inMargin && other.xMin < note.xMax && other.xMax > note.xMin) {
      if (2 * (other.xMax - other.xMin) > widest) {
        return false; // a column of lines as wide as the paragraph's
      }
      ems += (other.xMax - other.xMin) / other.size;
      ++lines;
    }
  }
  return ems >= kNoteEms * lines; // line numbers are narrower
}

void ColumnFinder::findMarginNotes() {
  for (const Item &item : all_) {
    if (isMarginNote(item, true) || isMarginNote(item, false)) {
      layout_.marginNote[item.index] = 1;
    }
  }
}

void ColumnFinder::makeBands() {
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item &item = items_[i];
    if (!bands_.empty()) {
      Band &band = bands_.back();
      const double overlap = std::min(item.yMax, band.bottom) - std::max(item.yMin, band.top);
      if (overlap > kBandOverlap * item.height()) {
        band.items.push_back(i);
        band.bottom = std::max(band.bottom, item.yMax);
        continue;
      }
    }
    bands_.push_back({item.yMin, item.yMax, 0, {i}, {}});
  }
  for (Band &band : bands_) {
    std::vector<size_t> order = band.items;
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return items_[a].xMin < items_[b].xMin; });
    std::vector<double> sizes;
    for (size_t i : band.items) {
      sizes.push_back(items_[i].size);
    }
    band.size = median(sizes);
    for (size_t i : order) {
      const Item &item = items_[i];
      if (!band.blocks.empty() && item.xMin < band.blocks.back().hi + kStretchGap * item.size) {
        band.blocks.back().hi = std::max(band.blocks.back().hi, item.xMax);
      } else {
        band.blocks.push_back({item.xMin, item.xMax});
      }
    }
  }
}

size_t ColumnFinder::trySection(size_t first, size_t floor, size_t *skip) {
  const Band &opening = bands_[first];
  const double size = opening.size;
  const double tolerance = kEdgeTolerance * size;
  // The lines of a band on each side of a gap.
  auto beside = [&](const Band &band, const Interval &gap, Gutter *g) {
    int left = 0, right = 0;
    for (size_t i : band.items) {
      left += items_[i].xMax <= gap.lo + tolerance ? 1 : 0;
      right += items_[i].xMin >= gap.hi - tolerance ? 1 : 0;
    }
    g->left += left;
    g->right += right;
    return left > 0 && right > 0;
  };
  std::vector<Gutter> gutters;
  for (size_t k = 1; k < opening.blocks.size(); ++k) {
    const Interval gap{opening.blocks[k - 1].hi, opening.blocks[k].lo};
    if (gap.width() >= kGutterWidth * size) {
      Gutter g{gap, 0, 0};
      beside(opening, gap, &g);
      gutters.push_back(g);
    }
  }
  if (gutters.empty()) {
    return first;
  }
  // Down the page while every gutter that has shown itself goes on; one that closes before it
  // had enough lines on both of its sides was a wide space.
  size_t lastTwoSided = first;
  size_t end = first + 1;
  for (; end < bands_.size(); ++end) {
    const Band &band = bands_[end];
    std::vector<Gutter> kept;
    bool closed = false, sides = false;
    for (const Gutter &g : gutters) {
      const Interval n = narrowed(g.at, band.blocks, tolerance);
      if (n.width() >= kGutterWidth * size) {
        Gutter next{n, g.left, g.right};
        sides = beside(band, n, &next) || sides;
        kept.push_back(next);
      } else if (g.lines() >= kTwoSidedLines) {
        closed = true;
        break;
      }
    }
    if (closed || kept.empty()) {
      break;
    }
    gutters = std::move(kept);
    if (sides) {
      lastTwoSided = end;
    }
  }
  // Gaps that had text on both sides on too few lines were wide spaces.
  gutters.erase(std::remove_if(gutters.begin(), gutters.end(),
                               [](const Gutter &g) { return g.lines() < kTwoSidedLines; }),
                gutters.end());
  if (gutters.empty()) {
    return first;
  }

  // The columns between the gutters, and where each text of the bands goes.
  std::sort(gutters.begin(), gutters.end(),
            [](const Gutter &a, const Gutter &b) { return a.at.lo < b.at.lo; });
  const size_t n = gutters.size() + 1;
  auto columnOf = [&gutters](double x) {
    size_t c = 0;
    while (c < gutters.size() && x > (gutters[c].at.lo + gutters[c].at.hi) * 0.5) {
      ++c;
    }
    return c;
  };
  std::vector<std::vector<size_t>> members(n);
  for (size_t b = first; b <= lastTwoSided; ++b) {
    for (size_t i : bands_[b].items) {
      members[columnOf(items_[i].middle())].push_back(i);
    }
  }
  auto bounds = [&](size_t c) {
    Interval x{HUGE_VAL, -HUGE_VAL}, y{HUGE_VAL, -HUGE_VAL};
    std::vector<double> sizes;
    for (size_t i : members[c]) {
      x = {std::min(x.lo, items_[i].xMin), std::max(x.hi, items_[i].xMax)};
      y = {std::min(y.lo, items_[i].yMin), std::max(y.hi, items_[i].yMax)};
      sizes.push_back(items_[i].size);
    }
    return std::make_tuple(x, y, median(sizes));
  };
  // A line above or below the section on one side of the gutters, continuing its column.
  // Below the section's last lines on both sides, down to the foot of the page (no line across
  // the gutters), a column goes on past a heading in another size and the space about it.
  const bool toTheFoot = end == bands_.size();
  auto continues = [&](const Band &band, bool below) {
    for (size_t i : band.items) {
      const Item &item = items_[i];
      const size_t c = columnOf(item.middle());
      if (members[c].empty()) {
        return false;
      }
      const auto [x, y, columnSize] = bounds(c);
      const double slack = item.size;
      const double distance = below ? item.yMin - y.hi : y.lo - item.yMax;
      const bool freely = below && toTheFoot;
      if (item.xMin < x.lo - slack || item.xMax > x.hi + slack ||
          (!freely && std::fabs(item.size - columnSize) > kSameSize * columnSize) ||
          distance > (freely ? kFootGap : kContinueGap) * item.height()) {
        return false;
      }
    }
    return true;
  };
  size_t last = lastTwoSided;
  while (last + 1 < end && continues(bands_[last + 1], true)) {
    ++last;
    for (size_t i : bands_[last].items) {
      members[columnOf(items_[i].middle())].push_back(i);
    }
  }
  // A line across the gutters and the line under it, a line's step apart.
  auto across = [&](const Band &band) {
    return std::any_of(band.blocks.begin(), band.blocks.end(), [&](const Interval &b) {
      return std::any_of(gutters.begin(), gutters.end(), [&](const Gutter &g) {
        return b.lo < g.at.lo && b.hi > g.at.hi;
      });
    });
  };
  auto touching = [&](const Band &upper, const Band &lower) {
    return lower.top - upper.bottom < kHoleGap * (lower.bottom - lower.top);
  };
  // Above the section's first line on both sides, a column begins with the lines on one side
  // of the gutters that go on down to it, but not with the last line of a paragraph across.
  size_t top = first;
  while (top > floor && continues(bands_[top - 1], false) &&
         !(top - 1 > 0 && across(bands_[top - 2]) && touching(bands_[top - 2], bands_[top - 1]))) {
    --top;
    for (size_t i : bands_[top].items) {
      members[columnOf(items_[i].middle())].push_back(i);
    }
  }

  // Lines across the gutters just above and just below, a line's step away: a hole in a
  // paragraph (a picture over its middle), no section.
  if (top > 0 && last + 1 < bands_.size() && across(bands_[top - 1]) &&
      across(bands_[last + 1]) && touching(bands_[top - 1], bands_[top]) &&
      touching(bands_[last], bands_[last + 1])) {
    *skip = last + 1;
    return first;
  }

  // Every column holds running text.
  PageColumnSection section;
  size_t rightToLeft = 0, count = 0;
  for (size_t c = 0; c < n; ++c) {
    const auto [x, y, columnSize] = bounds(c);
    (void)y;
    const double width = x.width();
    size_t filled = 0;
    for (size_t i : members[c]) {
      filled += items_[i].xMax - items_[i].xMin >= kFilledLine * width ? 1 : 0;
      rightToLeft += items_[i].rightToLeft ? 1 : 0;
    }
    count += members[c].size();
    // The steps from line to line down the column (pieces of one line count once).
    std::vector<double> tops, steps;
    for (size_t i : members[c]) {
      tops.push_back(items_[i].yMin);
    }
    std::sort(tops.begin(), tops.end());
    for (size_t k = 1; k < tops.size(); ++k) {
      if (tops[k] - tops[k - 1] > 0.5 * columnSize) {
        steps.push_back(tops[k] - tops[k - 1]);
      }
    }
    if (members[c].size() < 2 || !(width >= kColumnEms * columnSize) ||
        2 * filled < members[c].size() || steps.empty() ||
        median(steps) > kLineStep * columnSize) {
      *skip = last + 1;
      return first;
    }
    section.left.push_back(x.lo);
    section.right.push_back(x.hi);
  }
  section.rightToLeft = 2 * rightToLeft > count;
  const int number = static_cast<int>(layout_.sections.size());
  layout_.sections.push_back(std::move(section));
  for (size_t c = 0; c < n; ++c) {
    for (size_t i : members[c]) {
      layout_.section[items_[i].index] = number;
      layout_.column[items_[i].index] = static_cast<int>(c);
    }
  }
  return last + 1;
}

void ColumnFinder::findSections() {
  size_t floor = 0;
  size_t b = 0;
  while (b < bands_.size()) {
    if (bands_[b].blocks.size() < 2) {
      ++b;
      continue;
    }
    size_t skip = 0;
    const size_t next = trySection(b, floor, &skip);
    if (next > b) {
      floor = b = next;
    } else {
      b = std::max(b + 1, skip);
    }
  }
}

} // namespace

PageColumnLayout findPageColumns(const std::vector<const KvPdfText *> &texts) {
  return ColumnFinder(texts).run();
}

std::vector<size_t> columnReadingOrder(const std::vector<const KvPdfText *> &texts,
                                       const PageColumnLayout &layout) {
  std::vector<size_t> order;
  order.reserve(texts.size());
  std::vector<char> placed(layout.sections.size(), 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    const int s = i < layout.section.size() ? layout.section[i] : -1;
    if (s < 0) {
      order.push_back(i);
      continue;
    }
    if (placed[static_cast<size_t>(s)]) {
      continue;
    }
    placed[static_cast<size_t>(s)] = 1;
    const PageColumnSection &section = layout.sections[static_cast<size_t>(s)];
    const int n = static_cast<int>(section.left.size());
    for (int k = 0; k < n; ++k) {
      const int c = section.rightToLeft ? n - 1 - k : k;
      for (size_t j = i; j < texts.size(); ++j) {
        if (layout.section[j] == s && layout.column[j] == c) {
          order.push_back(j);
        }
      }
    }
  }
  return order;
}
