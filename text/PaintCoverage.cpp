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

// The polygon of device points, when it is convex with an area and turns once around.
bool makeConvex(std::vector<double> xs, std::vector<double> ys, PaintCoverage::Polygon *out) {
  // Points repeated in a row (the closing point among them) count once.
  std::vector<double> px, py;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
      return false;
    }
    if (!px.empty() && px.back() == xs[i] && py.back() == ys[i]) {
      continue;
    }
    px.push_back(xs[i]);
    py.push_back(ys[i]);
  }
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
    turning += std::atan2(cross, ax * bx + ay * by);
    area += px[i] * py[j] - px[j] * py[i];
  }
  // A star turns twice around; a convex polygon once.
  if (sign == 0 || area == 0 || !std::isfinite(area) || std::fabs(turning) > 2 * kPi + 1e-6) {
    return false;
  }
  out->xs = std::move(px);
  out->ys = std::move(py);
  out->orientation = sign;
  out->xMin = *std::min_element(out->xs.begin(), out->xs.end());
  out->xMax = *std::max_element(out->xs.begin(), out->xs.end());
  out->yMin = *std::min_element(out->ys.begin(), out->ys.end());
  out->yMax = *std::max_element(out->ys.begin(), out->ys.end());
  out->axisRect = false;
  if (n == 4) {
    out->axisRect = true;
    for (size_t i = 0; i < 4; ++i) {
      const size_t j = (i + 1) % 4;
      if (out->xs[i] != out->xs[j] && out->ys[i] != out->ys[j]) {
        out->axisRect = false;
      }
    }
  }
  if (out->axisRect) {
    // The box says it all.
    out->xs = std::vector<double>();
    out->ys = std::vector<double>();
  }
  return true;
}

// The subpath in device space, as a convex polygon: false for a curve or another shape.
bool convexSubpath(const GfxGraphicsState &state, const GfxDrawSubpath &subpath,
                   PaintCoverage::Polygon *out) {
  std::vector<double> xs, ys;
  for (int i = 0; i < subpath.pointCount(); ++i) {
    if (subpath.isCurvePoint(i)) {
      return false;
    }
    double x, y;
    state.transform(subpath.pointX(i), subpath.pointY(i), &x, &y);
    xs.push_back(x);
    ys.push_back(y);
  }
  return makeConvex(std::move(xs), std::move(ys), out);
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
  cells.clear();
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
  if (path.subpathCount() > 1 || !convexSubpath(state, *path.subpath(0), &area)) {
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
  return !clips.back().unknown && !state.softMasked && state.blendMode == kBlendNormal &&
         state.fillOpacity >= 1 && state.inShading == 0;
}

void PaintCoverage::addFill(const GfxGraphicsState &state, bool evenOdd) {
  if (!state.path || !opaqueState(state) || !paintsOpaquely(state.fillSpace)) {
    return;
  }
  const GfxDrawPath &path = *state.path;
  const int n = path.subpathCount();
  std::vector<Polygon> areas(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    if (!convexSubpath(state, *path.subpath(i), &areas[static_cast<size_t>(i)])) {
      return;
    }
  }
  // Several subpaths fill each of their areas when they turn the same way under the non-zero
  // rule; otherwise overlaps could leave holes.
  if (n > 1) {
    if (evenOdd) {
      return;
    }
    for (const Polygon &area : areas) {
      if (area.orientation != areas[0].orientation) {
        return;
      }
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
  std::vector<double> xs(4), ys(4);
  const double ux[4] = {0, 1, 1, 0}, uy[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    state.transform(ux[i], uy[i], &xs[static_cast<size_t>(i)], &ys[static_cast<size_t>(i)]);
  }
  Polygon area;
  if (makeConvex(std::move(xs), std::move(ys), &area)) {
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
  cells.assign(static_cast<size_t>(kGridSide * kGridSide), std::vector<int>());
  large.clear();
  double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
  for (const Cover &c : painted) {
    x0 = std::min(x0, c.xMin);
    y0 = std::min(y0, c.yMin);
    x1 = std::max(x1, c.xMax);
    y1 = std::max(y1, c.yMax);
  }
  // Covers reaching far off (an unclipped page of a huge CTM) keep the grid to finite bounds.
  const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                      std::isfinite(y1) && x1 - x0 < 1e9 && y1 - y0 < 1e9;
  gridX0 = x0;
  gridY0 = y0;
  cellW = finite ? std::max((x1 - x0) / kGridSide, 1e-9) : 1;
  cellH = finite ? std::max((y1 - y0) / kGridSide, 1e-9) : 1;
  size_t entries = 0;
  for (size_t i = 0; i < painted.size(); ++i) {
    const Cover &c = painted[i];
    if (!finite) {
      large.push_back(static_cast<int>(i));
      continue;
    }
    const int cx0 = cellOf(c.xMin, gridX0, cellW), cx1 = cellOf(c.xMax, gridX0, cellW);
    const int cy0 = cellOf(c.yMin, gridY0, cellH), cy1 = cellOf(c.yMax, gridY0, cellH);
    const int spanned = (cx1 - cx0 + 1) * (cy1 - cy0 + 1);
    if (spanned > kMaxCellsPerCover || entries + static_cast<size_t>(spanned) > kMaxCellEntries) {
      large.push_back(static_cast<int>(i));
      continue;
    }
    entries += static_cast<size_t>(spanned);
    for (int cy = cy0; cy <= cy1; ++cy) {
      for (int cx = cx0; cx <= cx1; ++cx) {
        cells[static_cast<size_t>(cy * kGridSide + cx)].push_back(static_cast<int>(i));
      }
    }
  }
  if (!finite) {
    cells.clear();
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
  auto coveredBy = [&](const std::vector<int> &list) {
    for (auto it = std::lower_bound(list.begin(), list.end(), from); it != list.end(); ++it) {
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
  if (coveredBy(large)) {
    return true;
  }
  if (cells.empty()) {
    return false;
  }
  // A cover holding the box holds its centre, so the centre's cell lists every candidate (a
  // centre off the grid meets only covers that fail the box test).
  const int cx = cellOf((xMin + xMax) * 0.5, gridX0, cellW);
  const int cy = cellOf((yMin + yMax) * 0.5, gridY0, cellH);
  return coveredBy(cells[static_cast<size_t>(cy * kGridSide + cx)]);
}
