// The clips captured paths were painted under: where a painting lies against its clip, the box
// the clip leaves of it, and the clip laid on a picture.
#include "analysis/PagePictures.h"

#include "model/CaptureClip.h"
#include "model/PathCaptureRecord.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Points closer than this, in points, are one; a corner this close to an edge is on it.
constexpr double kTolerance = 0.01;

// A clip polygon of more corners is not looked into: it counts as cutting what it overlaps.
constexpr std::size_t kMaxPolygonCorners = 256;

struct Point {
  double x, y;
};

// The corners of a clip made of one closed polygon of lines, without a repeated last corner;
// false for anything else (curves, several subpaths, fewer than three corners).
bool singlePolygon(const CaptureClip &clip, std::vector<Point> *corners) {
  corners->clear();
  if (clip.elements.size() > kMaxPolygonCorners + 2) {
    return false;
  }
  for (std::size_t i = 0; i < clip.elements.size(); ++i) {
    const ClipPathElement &e = clip.elements[i];
    switch (e.kind) {
    case ClipPathElement::kMove:
      if (i != 0) {
        return false;
      }
      corners->push_back({e.x[0], e.y[0]});
      break;
    case ClipPathElement::kLine:
      if (i == 0) {
        return false;
      }
      corners->push_back({e.x[0], e.y[0]});
      break;
    case ClipPathElement::kClose:
      if (i + 1 != clip.elements.size()) {
        return false;
      }
      break;
    case ClipPathElement::kCurve:
      return false;
    }
  }
  // A clip path is filled, which closes it: the last corner may repeat the first.
  while (corners->size() > 1 && std::fabs(corners->back().x - corners->front().x) <= kTolerance &&
         std::fabs(corners->back().y - corners->front().y) <= kTolerance) {
    corners->pop_back();
  }
  return corners->size() >= 3;
}

double cross(const Point &a, const Point &b, const Point &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The polygon is convex and holds every point (its edges included).
bool convexHolds(const std::vector<Point> &polygon, const Point *points, int count) {
  const std::size_t n = polygon.size();
  int turn = 0; // sign of the polygon's turns
  for (std::size_t i = 0; i < n; ++i) {
    const double c = cross(polygon[i], polygon[(i + 1) % n], polygon[(i + 2) % n]);
    const int sign = c > kTolerance ? 1 : c < -kTolerance ? -1 : 0;
    if (sign != 0 && turn != 0 && sign != turn) {
      return false;
    }
    turn = sign != 0 ? sign : turn;
  }
  if (turn == 0) {
    return false; // no area
  }
  for (int k = 0; k < count; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      const Point &a = polygon[i], &b = polygon[(i + 1) % n];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      // The signed distance of the point from the edge's line, inside positive.
      const double d = length > 0 ? turn * cross(a, b, points[k]) / length : 0;
      if (d < -kTolerance) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

ClipFit clipFit(const CaptureClip *clip, double left, double top, double right, double bottom) {
  ClipFit fit = ClipFit::kInside;
  std::vector<Point> polygon;
  for (; clip; clip = clip->outer.get()) {
    if (clip->elements.empty() || clip->right < left || clip->left > right || clip->bottom < top ||
        clip->top > bottom) {
      return ClipFit::kOutside;
    }
    const Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (!singlePolygon(*clip, &polygon) || !convexHolds(polygon, corners, 4)) {
      fit = ClipFit::kCut;
    }
  }
  return fit;
}

bool recordBox(const PathCaptureRecord &record, double *left, double *top, double *right,
               double *bottom) {
  bool any = false;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return;
    }
    *left = any ? std::min(*left, x) : x;
    *right = any ? std::max(*right, x) : x;
    *top = any ? std::min(*top, y) : y;
    *bottom = any ? std::max(*bottom, y) : y;
    any = true;
  };
  for (const PathCaptureSegment &s : record.segments) {
    if (s.kind == kSegmentLine) {
      add(s.x0, s.y0);
      add(s.x1, s.y1);
    } else if (s.kind == kSegmentCurve) {
      add(s.p0x, s.p0y);
      add(s.c1x, s.c1y);
      add(s.c2x, s.c2y);
      add(s.p3x, s.p3y);
    }
  }
  return any;
}

ClipFit recordClipFit(const PathCaptureRecord &record) {
  if (!record.clip) {
    return ClipFit::kInside;
  }
  double left, top, right, bottom;
  if (!recordBox(record, &left, &top, &right, &bottom)) {
    return ClipFit::kInside; // nothing to place
  }
  return clipFit(record.clip.get(), left, top, right, bottom);
}

bool narrowToClip(const CaptureClip *clip, double *left, double *top, double *right,
                  double *bottom) {
  for (; clip; clip = clip->outer.get()) {
    if (clip->elements.empty()) {
      return false;
    }
    *left = std::max(*left, clip->left);
    *top = std::max(*top, clip->top);
    *right = std::min(*right, clip->right);
    *bottom = std::min(*bottom, clip->bottom);
  }
  return *left <= *right && *top <= *bottom;
}

namespace {

// The canvas in page points, its lower-left corner at (originX, baseY).
void canvasCorners(const Canvas &canvas, double originX, double baseY, Point *corners) {
  corners[0] = {originX, baseY - canvas.height()};
  corners[1] = {originX + canvas.width(), baseY - canvas.height()};
  corners[2] = {originX + canvas.width(), baseY};
  corners[3] = {originX, baseY};
}

// A clip path holding all of the canvas cuts nothing of it.
bool holdsCanvas(const CaptureClip &clip, const Point *corners, std::vector<Point> *polygon) {
  return singlePolygon(clip, polygon) && convexHolds(*polygon, corners, 4);
}

} // namespace

void applyCaptureClip(Canvas &canvas, const CaptureClip *clip, double originX, double baseY) {
  // Clip paths holding the whole canvas are left out: clipping costs every later fill and
  // stroke, also where it cuts nothing.
  Point corners[4];
  canvasCorners(canvas, originX, baseY, corners);
  std::vector<Point> polygon;
  for (; clip; clip = clip->outer.get()) {
    if (holdsCanvas(*clip, corners, &polygon)) {
      continue;
    }
    canvas.beginPath();
    for (const ClipPathElement &e : clip->elements) {
      switch (e.kind) {
      case ClipPathElement::kMove:
        canvas.moveTo(e.x[0] - originX, baseY - e.y[0]);
        break;
      case ClipPathElement::kLine:
        canvas.lineTo(e.x[0] - originX, baseY - e.y[0]);
        break;
      case ClipPathElement::kCurve:
        canvas.curveTo(e.x[0] - originX, baseY - e.y[0], e.x[1] - originX, baseY - e.y[1],
                       e.x[2] - originX, baseY - e.y[2]);
        break;
      case ClipPathElement::kClose:
        canvas.closePath();
        break;
      }
    }
    // An empty path clips everything away.
    canvas.clip(clip->evenOdd);
  }
}

void drawWithinClip(Canvas &canvas, const CaptureClip *clip, double originX, double baseY,
                    const std::function<void()> &draw) {
  canvas.resetClip();
  Point corners[4];
  canvasCorners(canvas, originX, baseY, corners);
  std::vector<Point> polygon;
  bool cuts = false;
  for (const CaptureClip *c = clip; c && !cuts; c = c->outer.get()) {
    cuts = !holdsCanvas(*c, corners, &polygon);
  }
  if (!cuts) {
    draw();
    return;
  }
  // Drawn whole into a layer, which is laid on the canvas through the clip once. The layer
  // covers the box of the clip's paths alone, which holds all that can show: a canvas of many
  // small clipped paintings (the strokes of a map in a pattern) is not cleared at each.
  double left = originX, right = originX + canvas.width();
  double top = baseY - canvas.height(), bottom = baseY;
  if (narrowToClip(clip, &left, &top, &right, &bottom)) {
    // In whole pixels, so that the box's edges shade no pixel.
    canvas.pushLayer(std::floor(left - originX), std::floor(baseY - bottom),
                     std::ceil(right - originX), std::ceil(baseY - top));
  } else {
    canvas.pushLayer();
  }
  draw();
  canvas.popLayer();
  applyCaptureClip(canvas, clip, originX, baseY);
  canvas.paintLayer();
  canvas.resetClip();
}
