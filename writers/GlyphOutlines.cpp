/*
 * Unpacks a glyph outline's step kinds and flat coordinate list into steps that carry their own
 * points, and finds the box of the ink from them. outlineSteps reads the points with one running
 * index, so each step's points depend on the steps before it. outlineBox walks the result and
 * carries the current point along, because a line or curve stores only where it goes;
 * cubicExtremes then widens the box where a curve bulges past its ends.
 */
#include "writers/GlyphOutlines.h"

#include <algorithm>
#include <cmath>

namespace {

// Widens [lo, hi] to the extremes of the cubic with the coordinates a, b, c, d between its ends.
void cubicExtremes(double a, double b, double c, double d, double *lo, double *hi) {
  // The derivative's roots: 3((b - a)(1 - t)^2 + 2(c - b)t(1 - t) + (d - c)t^2) = 0.
  const double p = b - a, q = c - b, r = d - c;
  // The derivative as qa t^2 + qb t + qc, without its factor 3, which does not move the roots. For
  // a, b, c, d = 0, 1, 1, 0 it is -2t + 1: t = 0.5 gives the extreme 0.75, short of the control
  // points' 1.
  const double qa = p - 2 * q + r, qb = 2 * (q - p), qc = p;
  auto at = [&](double t) {
    if (t > 0 && t < 1) {
      const double u = 1 - t;
      const double v = u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
      *lo = std::min(*lo, v);
      *hi = std::max(*hi, v);
    }
  };
  if (std::fabs(qa) < 1e-12) {
    if (std::fabs(qb) > 1e-12) {
      at(-qc / qb);
    }
    return;
  }
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) {
    return;
  }
  const double root = std::sqrt(disc);
  at((-qb + root) / (2 * qa));
  at((-qb - root) / (2 * qa));
}

} // namespace

std::vector<OutlineStep> outlineSteps(const KvPdfGlyphOutline &outline) {
  std::vector<OutlineStep> steps;
  steps.reserve(outline.steps.size());
  size_t next = 0; // the next point's x in outline.points
  for (unsigned char kind : outline.steps) {
    OutlineStep step{OutlineStep::kClose, {}, {}};
    int count = 0;
    switch (kind) {
    case KvPdfGlyphOutline::kMove:
      step.kind = OutlineStep::kMove;
      count = 1;
      break;
    case KvPdfGlyphOutline::kLine:
      step.kind = OutlineStep::kLine;
      count = 1;
      break;
    case KvPdfGlyphOutline::kCurve:
      step.kind = OutlineStep::kCurve;
      count = 3;
      break;
    case KvPdfGlyphOutline::kClose:
      break;
    default:
      return steps;
    }
    // next moves only after this check and so stays within the size: the unsigned difference
    // cannot wrap.
    if (outline.points.size() - next < static_cast<size_t>(2 * count)) {
      return steps;
    }
    for (int i = 0; i < count; ++i, next += 2) {
      step.x[i] = outline.points[next];
      step.y[i] = outline.points[next + 1];
    }
    steps.push_back(step);
  }
  return steps;
}

bool outlineBox(const KvPdfGlyphOutline &outline, OutlineBox *box) {
  bool any = false;
  OutlineBox b;
  double x = 0, y = 0; // the current point
  auto add = [&](double px, double py) {
    if (!any) {
      b = {px, py, px, py};
      any = true;
    }
    b.xMin = std::min(b.xMin, px);
    b.xMax = std::max(b.xMax, px);
    b.yMin = std::min(b.yMin, py);
    b.yMax = std::max(b.yMax, py);
  };
  for (const OutlineStep &step : outlineSteps(outline)) {
    switch (step.kind) {
    case OutlineStep::kMove:
      // A move adds no ink; its point enters the box once a line or curve leaves it.
      x = step.x[0], y = step.y[0];
      break;
    case OutlineStep::kLine:
      add(x, y);
      x = step.x[0], y = step.y[0];
      add(x, y);
      break;
    case OutlineStep::kCurve:
      // Both ends go in first, which gives b the values that cubicExtremes can only widen.
      add(x, y);
      add(step.x[2], step.y[2]);
      cubicExtremes(x, step.x[0], step.x[1], step.x[2], &b.xMin, &b.xMax);
      cubicExtremes(y, step.y[0], step.y[1], step.y[2], &b.yMin, &b.yMax);
      x = step.x[2], y = step.y[2];
      break;
    case OutlineStep::kClose:
      break;
    }
  }
  if (!any || !std::isfinite(b.xMin) || !std::isfinite(b.xMax) || !std::isfinite(b.yMin) ||
      !std::isfinite(b.yMax)) {
    return false;
  }
  *box = b;
  return true;
}
