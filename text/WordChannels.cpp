#include "text/WordChannels.h"

#include <algorithm>
#include <cmath>

#include "text/LayoutGeometry.h"
#include "text/LayoutWord.h"

namespace {

// Lines with words on both sides of a gap that make it a gutter.
constexpr int kBorderedLines = 2;
// Lines are looked at this many font sizes above and below (four lines of one and a half).
constexpr double kGutterReach = 6.0;
// Words whose baselines lie within this part of the size of each other stand on one line; a
// line within half the size of the gap's own is that line.
constexpr double kSameLine = 0.25;
constexpr double kOwnLine = 0.5;
// A word reaching into the gap by less than this part of the size does not cross it.
constexpr double kEdgeTolerance = 0.1;

} // namespace

WordChannels::WordChannels(const LayoutWordPool *pool, int rotation) {
  if (!pool) {
    return;
  }
  const bool alongX = onXAxis(rotation);
  for (int b = pool->minBucket; b <= pool->maxBucket; ++b) {
    for (const LayoutWord *w = pool->first(b); w; w = w->next) {
      boxes.push_back(
          {w->base, alongX ? w->xMin : w->yMin, alongX ? w->xMax : w->yMax});
    }
  }
  std::sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.base < b.base; });
}

bool WordChannels::isGutter(double base, double lo, double hi, double size,
                            double width) const {
  size = std::fabs(size);
  if (!(hi - lo >= width) || !(size > 0)) {
    return false;
  }
  const double tolerance = kEdgeTolerance * size;
  const double reach = kGutterReach * size;
  // What one line holds beside and across the gap.
  struct Line {
    bool left = false, right = false, across = false;
  };
  // Walks the lines from the gap's own outward (step -1: up, +1: down) to the first with a word
  // across; gives the number of lines with words on both sides before it.
  auto walk = [&](int step) {
    int bordered = 0;
    auto first = std::lower_bound(boxes.begin(), boxes.end(), base,
                                  [](const Box &b, double v) { return b.base < v; });
    long i = static_cast<long>(first - boxes.begin());
    if (step < 0) {
      --i;
    }
    const long n = static_cast<long>(boxes.size());
    Line line;
    double lineBase = 0;
    bool open = false;
    for (; i >= 0 && i < n; i += step) {
      const Box &b = boxes[static_cast<size_t>(i)];
      if (std::fabs(b.base - base) > reach) {
        break;
      }
      if (std::fabs(b.base - base) <= kOwnLine * size) {
        continue;
      }
      if (open && std::fabs(b.base - lineBase) > kSameLine * size) {
        if (line.across) {
          return bordered;
        }
        bordered += line.left && line.right ? 1 : 0;
        line = Line();
        open = false;
      }
      if (!open) {
        lineBase = b.base;
        open = true;
      }
      line.left = line.left || b.hi <= lo + tolerance;
      line.right = line.right || b.lo >= hi - tolerance;
      line.across = line.across || (b.lo < hi - tolerance && b.hi > lo + tolerance);
    }
    return bordered + (open && !line.across && line.left && line.right ? 1 : 0);
  };
  return walk(-1) + walk(1) >= kBorderedLines;
}
