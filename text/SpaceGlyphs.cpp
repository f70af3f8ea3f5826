#include "text/SpaceGlyphs.h"

#include <algorithm>
#include <cmath>

#include "text/LayoutWord.h"

namespace {

// How far off the baseline a space's origin may lie, and how far the middle of a space may
// reach over the words on either side of the gap, in parts of the font size.
constexpr double kAcross = 0.2;
constexpr double kOver = 0.1;
// Width of the bands across the axis, in points; and at most this many bands, and this many
// glyphs of a band within the gap, are looked at: a page that draws its spaces by the thousand
// at one place costs no more than a line of text.
constexpr double kBand = 4;
constexpr int kMaxBands = 8;
constexpr int kMaxInGap = 64;
// Coordinates beyond this lie on no page.
constexpr double kFar = 1e12;

long long bandOf(double across) {
  return static_cast<long long>(std::floor(across / kBand));
}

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
  std::vector<Placed> &placed = alongX ? byY : byX;
  size_t &from = alongX ? byYFrom : byXFrom;
  if (from != glyphs.size()) {
    placed.clear();
    for (const Glyph &g : glyphs) {
      const double across = alongX ? g.y : g.x;
      const double middle = alongX ? g.x + g.dx / 2 : g.y + g.dy / 2;
      if (std::fabs(across) < kFar && std::fabs(middle) < kFar) {
        placed.push_back({bandOf(across), middle, across});
      }
    }
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
      return a.band != b.band ? a.band < b.band : a.middle < b.middle;
    });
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
  if (!(std::fabs(baseLo) < kFar && std::fabs(baseHi) < kFar && lo <= hi)) {
    return false;
  }
  auto before = [](const Placed &p, const std::pair<long long, double> &key) {
    return p.band != key.first ? p.band < key.first : p.middle < key.second;
  };
  const long long lastBand = bandOf(baseHi);
  auto band =
      std::lower_bound(placed.begin(), placed.end(), std::make_pair(bandOf(baseLo), -kFar), before);
  for (int bands = 0; band != placed.end() && band->band <= lastBand && bands < kMaxBands;
       ++bands) {
    const long long b = band->band;
    auto g = std::lower_bound(band, placed.end(), std::make_pair(b, lo), before);
    for (int n = 0; g != placed.end() && g->band == b && g->middle <= hi && n < kMaxInGap;
         ++g, ++n) {
      if (g->across >= baseLo && g->across <= baseHi) {
        return true;
      }
    }
    band = std::lower_bound(band, placed.end(), std::make_pair(b + 1, -kFar), before);
  }
  return false;
}
