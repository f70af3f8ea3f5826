#include "text/SpaceGlyphs.h"

#include <algorithm>
#include <cmath>

#include "text/LayoutWord.h"

namespace {

// How far off the baseline a space's origin may lie, and how far the middle of a space may
// reach over the words on either side of the gap, in parts of the font size.
constexpr double kAcross = 0.2;
constexpr double kOver = 0.1;

} // namespace

void SpaceGlyphs::clear() {
  glyphs.clear();
  byY.clear();
  byX.clear();
  byYFrom = byXFrom = 0;
}

bool SpaceGlyphs::between(const LayoutWord &w, const LayoutWord &v) const {
  if (glyphs.empty()) {
    return false;
  }
  const bool alongX = w.rotation == 0 || w.rotation == 2;
  std::vector<Glyph> &sorted = alongX ? byY : byX;
  size_t &from = alongX ? byYFrom : byXFrom;
  if (from != glyphs.size()) {
    sorted.clear();
    for (const Glyph &g : glyphs) {
      if (std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.dx) && std::isfinite(g.dy)) {
        sorted.push_back(g);
      }
    }
    std::sort(sorted.begin(), sorted.end(),
              [alongX](const Glyph &a, const Glyph &b) { return alongX ? a.y < b.y : a.x < b.x; });
    from = glyphs.size();
  }
  const double size = std::fabs(w.fontSize);
  // The gap along the axis, from w's far edge to v's near edge.
  double far, near;
  switch (w.rotation) {
  case 1:
    far = w.yMax, near = v.yMin;
    break;
  case 2:
    far = w.xMin, near = v.xMax;
    break;
  case 3:
    far = w.yMin, near = v.yMax;
    break;
  default:
    far = w.xMax, near = v.xMin;
    break;
  }
  const double lo = std::min(far, near) - kOver * size;
  const double hi = std::max(far, near) + kOver * size;
  const double baseLo = w.base - kAcross * size;
  const double baseHi = w.base + kAcross * size;
  auto first = std::lower_bound(
      sorted.begin(), sorted.end(), baseLo,
      [alongX](const Glyph &g, double value) { return (alongX ? g.y : g.x) < value; });
  for (auto g = first; g != sorted.end() && (alongX ? g->y : g->x) <= baseHi; ++g) {
    const double middle = alongX ? g->x + g->dx / 2 : g->y + g->dy / 2;
    if (middle >= lo && middle <= hi) {
      return true;
    }
  }
  return false;
}
