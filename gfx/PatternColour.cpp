/*
 * Finds the single colour a pattern paints at a device point. A tiling pattern is answered from
 * the colour passed in; for a shading pattern the point is carried back through the pattern's
 * matrix and the base CTM into shading space, the shading type picks the search made there, and
 * the value found becomes RGB through the shading's own colour space. The type numbers choose the
 * class an object is cast to, so the two must agree. A function that returns false leaves its
 * output unwritten.
 */
#include "gfx/PatternColour.h"

#include "gfx/AffineMatrix.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"

#include <algorithm>
#include <cmath>

namespace {

// Meshes are searched for the nearest vertex over at most this many of their vertices (spread
// evenly over larger meshes).
constexpr int kMaxMeshProbes = 1 << 16;

double clamp01(double v) {
  // fmax prefers 0 to a NaN, so a value that is not a number comes out as 0.
  return std::fmin(1.0, std::fmax(0.0, v));
}

// With functions a mesh colour holds the parameter, which the functions turn into the colour.
GfxColorValue meshColour(const GfxColorValue &c, Function *const *functions, int count) {
  if (count == 0) {
    return c;
  }
  // Components are fixed point with 65536 as 1, so 32768 becomes 0.5. The parameter is the first;
  // the second input stays 0.
  const double in[2] = {c.c[0] / 65536.0, 0};
  return GfxShading::evaluateFunctions(functions, count, in);
}

// The place s (0 at the first circle, 1 at the last) of the circle through the point, of the
// larger radius where two pass; within the range when one of them is.
bool radialPlace(const GfxRadialShading &r, double x, double y, double *s) {
  const double cdx = r.x1 - r.x0, cdy = r.y1 - r.y0, dr = r.r1 - r.r0;
  const double pdx = x - r.x0, pdy = y - r.y0;
  // Setting the point's distance from the moving centre equal to the moving radius gives a*s*s -
  // 2*b*s + c = 0. For circles of radius 0 and 10 about the origin and the point (5, 0), a = -100,
  // b = 0 and c = 25, so the roots are -0.5 and 0.5; the first would need radius -5 and is dropped
  // below.
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = pdx * cdx + pdy * cdy + r.r0 * dr;
  const double c = pdx * pdx + pdy * pdy - r.r0 * r.r0;
  double roots[2];
  int n = 0;
  // The equation is linear when the centres are as far apart as the radii differ; with b also 0
  // there is no single root to take.
  if (a == 0) {
    if (b != 0) {
      roots[n++] = c / (2 * b);
    }
  } else {
    const double disc = b * b - a * c;
    if (disc >= 0) {
      const double root = std::sqrt(disc);
      roots[n++] = (b + root) / a;
      roots[n++] = (b - root) / a;
    }
  }
  bool found = false, inRange = false;
  for (int i = 0; i < n; ++i) {
    const double v = roots[i];
    if (!std::isfinite(v) || r.r0 + v * dr < 0) {
      continue;
    }
    const bool within = v >= 0 && v <= 1;
    // A place within the range wins over one beyond it; then the larger.
    if (!found || (within && !inRange) || (within == inRange && v > *s)) {
      *s = v;
      inRange = within;
      found = true;
    }
  }
  return found;
}

} // namespace

bool shadingColourAt(const GfxShading &shading, double x, double y, GfxColorValue *colour) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return false;
  }
  switch (shading.shadingType) {
  case 1: {
    const auto &f = static_cast<const GfxFunctionShading &>(shading);
    // The matrix leads from the domain to shading space, hence the inverse; when there is none,
    // the point itself is used as the domain point.
    double inverse[6], u = x, v = y;
    if (invertMatrix(f.matrix, inverse)) {
      transformPoint(inverse, x, y, &u, &v);
    }
    // Ordering the ends first lets a domain given backwards, such as 1 to 0, still clamp properly.
    u = std::fmin(std::fmax(u, std::fmin(f.x0, f.x1)), std::fmax(f.x0, f.x1));
    v = std::fmin(std::fmax(v, std::fmin(f.y0, f.y1)), std::fmax(f.y0, f.y1));
    *colour = f.colorAt(u, v);
    return true;
  }
  case 2: {
    const auto &a = static_cast<const GfxAxialShading &>(shading);
    const double dx = a.x1 - a.x0, dy = a.y1 - a.y0;
    const double length = dx * dx + dy * dy;
    // Projects the point on the axis: from (0, 0) to (10, 0), the point (4, 7) gives 40 / 100 =
    // 0.4. An axis of no length takes the colour at t0.
    const double s = length > 0 ? clamp01(((x - a.x0) * dx + (y - a.y0) * dy) / length) : 0;
    *colour = a.colorAt(a.t0 + s * (a.t1 - a.t0));
    return true;
  }
  case 3: {
    const auto &r = static_cast<const GfxRadialShading &>(shading);
    double s = 0;
    if (!radialPlace(r, x, y, &s)) {
      return false;
    }
    *colour = r.colorAt(r.t0 + clamp01(s) * (r.t1 - r.t0));
    return true;
  }
  case 4:
  case 5: {
    const auto &g = static_cast<const GfxGouraudTriangleShading &>(shading);
    if (g.vertexCount <= 0) {
      return false;
    }
    // With 200000 vertices the step is 3, and the nearest is sought among vertices 0, 3, 6 and so
    // on.
    const int step = std::max(1, g.vertexCount / kMaxMeshProbes);
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < g.vertexCount; i += step) {
      const double d = std::hypot(g.vertices[i].x - x, g.vertices[i].y - y);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    *colour = meshColour(g.vertices[best].color, g.functions, g.functionCount);
    return true;
  }
  case 6:
  case 7: {
    const auto &p = static_cast<const GfxPatchMeshShading &>(shading);
    if (p.patchCount <= 0) {
      return false;
    }
    // Each patch costs four probes, one a corner, so the limit is divided by 4.
    const int step = std::max(1, p.patchCount / (kMaxMeshProbes / 4));
    const GfxColorValue *best = nullptr;
    double bestDistance = INFINITY;
    for (int i = 0; i < p.patchCount; i += step) {
      const MeshPatch &patch = p.patches[i];
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          // Indices 0 and 3 of the control point grid are the patch's corners, matching
          // color[a][b].
          const double d = std::hypot(patch.x[3 * a][3 * b] - x, patch.y[3 * a][3 * b] - y);
          if (d < bestDistance) {
            bestDistance = d;
            best = &patch.color[a][b];
          }
        }
      }
    }
    if (!best) {
      return false;
    }
    *colour = meshColour(*best, p.functions, p.functionCount);
    return true;
  }
  default:
    return false;
  }
}

bool patternColourAt(const GfxPattern &pattern, const GfxColorSpace *space,
                     const GfxColorValue &colour, const double *patternBase, double x, double y,
                     GfxRgbValue *rgb) {
  if (pattern.patternType == 1) {
    const auto &tiling = static_cast<const GfxTilingPattern &>(pattern);
    const GfxColorSpace *underlying =
        space && space->kind() == kColorSpacePattern
            ? static_cast<const GfxPatternColorSpace *>(space)->underlying
            : nullptr;
    if (tiling.paintType != 2 || !underlying) {
      return false;
    }
    *rgb = underlying->toRgb(colour);
    return true;
  }
  if (pattern.patternType != 2) {
    return false;
  }
  const auto &shaded = static_cast<const GfxShadingPattern &>(pattern);
  if (!shaded.shading || !shaded.shading->colorSpace) {
    return false;
  }
  // Pattern space to device space: the pattern's matrix, then the base CTM.
  double toDevice[6], fromDevice[6], sx, sy;
  concatMatrices(shaded.matrix, patternBase, toDevice);
  // A matrix that cannot be inverted gives the device point no single place in shading space.
  if (!invertMatrix(toDevice, fromDevice)) {
    return false;
  }
  transformPoint(fromDevice, x, y, &sx, &sy);
  GfxColorValue value;
  if (!shadingColourAt(*shaded.shading, sx, sy, &value)) {
    return false;
  }
  *rgb = shaded.shading->colorSpace->toRgb(value);
  return true;
}
