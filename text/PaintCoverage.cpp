#include "text/PaintCoverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gfx/GfxColorSpace.h"
#include "gfx/GfxDrawPath.h"
#include "gfx/GfxGraphicsState.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
// Clips beyond this many convex polygons are taken as unknown.
constexpr size_t kMaxClipPolygons = 8;
// The grid of the cover index, per side; a cover over more cells is tried for every box.
constexpr int kGridSide = 64;
constexpr int kMaxCellsPerCover = 256;
// Bounds of the work for one page, so that a page of millions of fills neither exhausts memory
// nor takes long: covers kept, entries of the grid, and box tests over all queries. Past them
// further covers are not kept, covers go to the list tried for every box, and boxes are taken
// as not covered.
constexpr size_t kMaxCovers = 100000;
constexpr size_t kMaxCellEntries = 4000000;
constexpr long long kMaxTests = 20000000;

// A colour of the space paints: a separation or DeviceN colourant may be None, and patterns
// are not vouched for.
bool paintsOpaquely(const GfxColorSpace *space) {
  if (!space) {
    return false;
  }
  switch (space->kind()) {
  case kColorSpaceDeviceGray:
  case kColorSpaceCalGray:
  case kColorSpaceDeviceRGB:
  case kColorSpaceCalRGB:
  case kColorSpaceDeviceCMYK:
  case kColorSpaceLab:
  case kColorSpaceICCBased:
    return true;
  case kColorSpaceIndexed:
    return paintsOpaquely(static_cast<const GfxIndexedColorSpace *>(space)->base);
  default:
    return false;
  }
}

// The polygon of the buffer's points, when it is convex with an area and turns once around.
bool makeConvex(PaintCoverage::PointBuffer &points, PaintCoverage::Polygon *out) {
  std::vector<double> &px = points.x, &py = points.y;
  // The closing point counts once.
  while (px.size() > 1 && px.front() == px.back() && py.front() == py.back()) {
    px.pop_back();
    py.pop_back();
  }
  const size_t n = px.size();
  if (n < 3) {
    return false;
  }
  double sign = 0, turning = 0, area = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n, k = (i + 2) % n;
    const double ax = px[j] - px[i], ay = py[j] - py[i];
    const double bx = px[k] - px[j], by = py[k] - py[j];
    const double cross = ax * by - ay * bx;
    if (cross != 0) {
      const double s = cross > 0 ? 1 : -1;
      if (sign != 0 && s != sign) {
        return false;
      }
      sign = s;
    }
    if (n > 4) {
      turning += std::atan2(cross, ax * bx + ay * by);
    }
    area += px[i] * py[j] - px[j] * py[i];
  }
  // A star turns twice around, a convex polygon once (four corners turning alike cannot turn
  // twice).
  if (sign == 0 || area == 0 || !std::isfinite(area) || std::fabs(turning) > 2 * kPi + 1e-6) {
    return false;
  }
  out->orientation = sign;
  out->xMin = *std::min_element(px.begin(), px.end());
  out->xMax = *std::max_element(px.begin(), px.end());
  out->yMin = *std::min_element(py.begin(), py.end());
  out->yMax = *std::max_element(py.begin(), py.end());
  out->axisRect = false;
  if (n == 4) {
    out->axisRect = true;
    for (size_t i = 0; i < 4; ++i) {
      const size_t j = (i + 1) % 4;
      if (px[i] != px[j] && py[i] != py[j]) {
        out->axisRect = false;
      }
    }
  }
  // An axis-aligned rectangle keeps its box alone.
  out->xs.clear();
  out->ys.clear();
  if (!out->axisRect) {
    out->xs = px;
    out->ys = py;
  }
  return true;
}

// The subpath in device space, as a convex polygon: false for a curve or another shape.
bool convexSubpath(const GfxGraphicsState &state, const GfxDrawSubpath &subpath,
                   PaintCoverage::PointBuffer &points, PaintCoverage::Polygon *out) {
  points.clear();
  for (int i = 0; i < subpath.pointCount(); ++i) {
    double x, y;
    state.transform(subpath.pointX(i), subpath.pointY(i), &x, &y);
    if (subpath.isCurvePoint(i) || !points.add(x, y)) {
      return false;
    }
  }
  return makeConvex(points, out);
}

// The grid cell of a coordinate, clamped to the grid.
int cellOf(double v, double origin, double size) {
  const double c = std::floor((v - origin) / size);
  return static_cast<int>(std::min(std::max(c, 0.0), double(kGridSide - 1)));
}

bool insideAll(const std::vector<PaintCoverage::Polygon> &polygons, const double *x,
               const double *y) {
  for (const PaintCoverage::Polygon &p : polygons) {
    for (int c = 0; c < 4; ++c) {
      if (!p.contains(x[c], y[c])) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

bool PaintCoverage::PointBuffer::add(double px, double py) {
  if (!std::isfinite(px) || !std::isfinite(py)) {
    return false;
  }
  if (x.empty() || x.back() != px || y.back() != py) {
    x.push_back(px);
    y.push_back(py);
  }
  return true;
}

bool PaintCoverage::Polygon::contains(double x, double y) const {
  if (!(x >= xMin && x <= xMax && y >= yMin && y <= yMax)) {
    return false;
  }
  if (axisRect) {
    return true;
  }
  const size_t n = xs.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double ex = xs[j] - xs[i], ey = ys[j] - ys[i];
    const double cross = ex * (y - ys[i]) - ey * (x - xs[i]);
    // A point on an edge, within rounding, is inside.
    if (cross * orientation < -1e-9 * (std::fabs(ex) + std::fabs(ey))) {
      return false;
    }
  }
  return true;
}

PaintCoverage::PaintCoverage() {
  reset();
}

void PaintCoverage::reset() {
  clips.assign(1, Clip{false, -kInfinity, -kInfinity, kInfinity, kInfinity, nullptr});
  painted.clear();
  tests = 0;
  indexed = false;
  cellStart.clear();
  cellItems.clear();
  large.clear();
}

void PaintCoverage::save() {
  clips.push_back(clips.back());
}

void PaintCoverage::restore() {
  if (clips.size() > 1) {
    clips.pop_back();
  }
}

void PaintCoverage::clipToUnknown() {
  clips.back().unknown = true;
}

void PaintCoverage::clipToPath(const GfxGraphicsState &state, bool) {
  Clip &clip = clips.back();
  if (clip.unknown || !state.path) {
    return;
  }
  const GfxDrawPath &path = *state.path;
  if (path.subpathCount() == 0) {
    clip.xMin = clip.yMin = kInfinity; // nothing is left to paint in
    clip.xMax = clip.yMax = -kInfinity;
    return;
  }
  Polygon area;
  // One convex subpath is the same area under either rule.
  if (path.subpathCount() > 1 || !convexSubpath(state, *path.subpath(0), points, &area)) {
    clip.unknown = true;
    return;
  }
  if (area.axisRect) {
    clip.xMin = std::max(clip.xMin, area.xMin);
    clip.yMin = std::max(clip.yMin, area.yMin);
    clip.xMax = std::min(clip.xMax, area.xMax);
    clip.yMax = std::min(clip.yMax, area.yMax);
    return;
  }
  const size_t held = clip.polygons ? clip.polygons->size() : 0;
  if (held >= kMaxClipPolygons) {
    clip.unknown = true;
    return;
  }
  auto polygons = std::make_shared<std::vector<Polygon>>();
  if (clip.polygons) {
    *polygons = *clip.polygons;
  }
  polygons->push_back(std::move(area));
  clip.polygons = std::move(polygons);
}

bool PaintCoverage::opaqueState(const GfxGraphicsState &state) const {
  return !clips.back().unknown && !state.mixing().any() && state.inShading == 0 &&
         state.inTilingCell == 0;
}

void PaintCoverage::addFill(const GfxGraphicsState &state, bool evenOdd) {
  if (!state.path || !opaqueState(state) || !paintsOpaquely(state.fillSpace)) {
    return;
  }
  const GfxDrawPath &path = *state.path;
  const int n = path.subpathCount();
  if (n == 1) {
    Polygon area;
    if (convexSubpath(state, *path.subpath(0), points, &area)) {
      addCover(std::move(area));
    }
    return;
  }
  // Several subpaths fill each of their areas when they turn the same way under the non-zero
  // rule; otherwise overlaps could leave holes.
  if (n < 2 || evenOdd) {
    return;
  }
  std::vector<Polygon> areas(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Polygon &area = areas[static_cast<size_t>(i)];
    if (!convexSubpath(state, *path.subpath(i), points, &area) ||
        area.orientation != areas[0].orientation) {
      return;
    }
  }
  for (Polygon &area : areas) {
    addCover(std::move(area));
  }
}

void PaintCoverage::addImage(const GfxGraphicsState &state, const GfxColorSpace *space) {
  if (!opaqueState(state) || !paintsOpaquely(space)) {
    return;
  }
  points.clear();
  const double ux[4] = {0, 1, 1, 0}, uy[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    state.transform(ux[i], uy[i], &x, &y);
    if (!points.add(x, y)) {
      return;
    }
  }
  Polygon area;
  if (makeConvex(points, &area)) {
    addCover(std::move(area));
  }
}

void PaintCoverage::addCover(Polygon &&area) {
  const Clip &clip = clips.back();
  Cover cover;
  cover.xMin = std::max(area.xMin, clip.xMin);
  cover.yMin = std::max(area.yMin, clip.yMin);
  cover.xMax = std::min(area.xMax, clip.xMax);
  cover.yMax = std::min(area.yMax, clip.yMax);
  if (!(cover.xMin < cover.xMax && cover.yMin < cover.yMax) || painted.size() >= kMaxCovers) {
    return;
  }
  cover.area = std::move(area);
  cover.clipPolygons = clip.polygons;
  painted.push_back(std::move(cover));
  indexed = false;
}

void PaintCoverage::buildIndex() const {
  cellStart.clear();
  cellItems.clear();
  large.clear();
  double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
  for (const Cover &c : painted) {
    x0 = std::min(x0, c.xMin);
    y0 = std::min(y0, c.yMin);
    x1 = std::max(x1, c.xMax);
    y1 = std::max(y1, c.yMax);
  }
  // Covers reaching far off (an unclipped page of a huge CTM) are all tried for every box.
  const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                      std::isfinite(y1) && x1 - x0 < 1e9 && y1 - y0 < 1e9;
  gridX0 = x0;
  gridY0 = y0;
  cellW = finite ? std::max((x1 - x0) / kGridSide, 1e-9) : 1;
  cellH = finite ? std::max((y1 - y0) / kGridSide, 1e-9) : 1;
  // The cells of each cover (cx0, cy0, cx1, cy1), none for a cover of the large list; then the
  // cells' lists, one after the other, counted first.
  std::vector<int> spans(painted.size() * 4, -1);
  std::vector<int> counts(static_cast<size_t>(kGridSide * kGridSide), 0);
  size_t entries = 0;
  for (size_t i = 0; i < painted.size(); ++i) {
    const Cover &c = painted[i];
    const int cx0 = cellOf(c.xMin, gridX0, cellW), cx1 = cellOf(c.xMax, gridX0, cellW);
    const int cy0 = cellOf(c.yMin, gridY0, cellH), cy1 = cellOf(c.yMax, gridY0, cellH);
    const int spanned = (cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (!finite || spanned > kMaxCellsPerCover ||
        entries + static_cast<size_t>(spanned) > kMaxCellEntries) {
      large.push_back(static_cast<int>(i));
      continue;
    }
    entries += static_cast<size_t>(spanned);
    int *span = &spans[i * 4];
    span[0] = cx0, span[1] = cy0, span[2] = cx1, span[3] = cy1;
    for (int cy = cy0; cy <= cy1; ++cy) {
      for (int cx = cx0; cx <= cx1; ++cx) {
        ++counts[static_cast<size_t>(cy * kGridSide + cx)];
      }
    }
  }
  cellStart.assign(counts.size() + 1, 0);
  for (size_t k = 0; k < counts.size(); ++k) {
    cellStart[k + 1] = cellStart[k] + counts[k];
  }
  cellItems.resize(entries);
  std::vector<int> filled(cellStart.begin(), cellStart.end() - 1);
  for (size_t i = 0; i < painted.size(); ++i) {
    const int *span = &spans[i * 4];
    if (span[0] < 0) {
      continue;
    }
    for (int cy = span[1]; cy <= span[3]; ++cy) {
      for (int cx = span[0]; cx <= span[2]; ++cx) {
        cellItems[static_cast<size_t>(filled[static_cast<size_t>(cy * kGridSide + cx)]++)] =
            static_cast<int>(i);
      }
    }
  }
  indexed = true;
}

bool PaintCoverage::covers(double xMin, double yMin, double xMax, double yMax, int from) const {
  if (from < 0 || from >= count() || !(xMin <= xMax && yMin <= yMax)) {
    return false;
  }
  if (!indexed) {
    buildIndex();
  }
  const double x[4] = {xMin, xMax, xMax, xMin}, y[4] = {yMin, yMin, yMax, yMax};
  // Lists hold ascending cover numbers.
  auto coveredBy = [&](const int *first, const int *last) {
    for (const int *it = std::lower_bound(first, last, from); it != last; ++it) {
      if (++tests > kMaxTests) {
        return false;
      }
      const Cover &c = painted[static_cast<size_t>(*it)];
      if (!(xMin >= c.xMin && xMax <= c.xMax && yMin >= c.yMin && yMax <= c.yMax)) {
        continue;
      }
      bool inside = true;
      for (int k = 0; k < 4 && inside && !c.area.axisRect; ++k) {
        inside = c.area.contains(x[k], y[k]);
      }
      if (inside && (!c.clipPolygons || insideAll(*c.clipPolygons, x, y))) {
        return true;
      }
    }
    return false;
  };
  if (coveredBy(large.data(), large.data() + large.size())) {
    return true;
  }
  if (cellItems.empty()) {
    return false;
  }
  // A cover holding the box holds its centre, so the centre's cell lists every candidate (a
  // centre off the grid meets only covers that fail the box test).
  const int cx = cellOf((xMin + xMax) * 0.5, gridX0, cellW);
  const int cy = cellOf((yMin + yMax) * 0.5, gridY0, cellH);
  const size_t cell = static_cast<size_t>(cy * kGridSide + cx);
  return coveredBy(cellItems.data() + cellStart[cell], cellItems.data() + cellStart[cell + 1]);
}
