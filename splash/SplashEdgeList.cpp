/*
 * Turns a vector path into a flat array of straight edges. The constructor walks the path segment
 * by segment; curves and arcs are split until flat enough, and each resulting line goes through
 * addEdge, which confines it to the guard box, to pushEdge, which stores it with its slopes and
 * orientation flags. A non-finite coordinate poisons the list: it becomes empty and takes no more
 * edges. Edges stay in drawing order until sortByTop is called, so work that depends on that order
 * must come first.
 */
#include "splash/SplashEdgeList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "pdf/Memory.h"
#include "splash/SplashMath.h"
#include "splash/SplashVectorPath.h"

// Curves and arc pieces are subdivided over the index range 0..kSubdivisionSteps, so one piece
// never yields more than that many edges.
static constexpr int kSubdivisionSteps = 1024;

// Work space indexed by subdivision step. A piece starts at index i and ends at index next[i]; px
// and py hold the points, and c1 and c2 the control points of the piece starting there. It is
// allocated at the first curve or arc of a path and reused for the later ones.
struct SplashEdgeList::Scratch {
  double px[kSubdivisionSteps + 1], py[kSubdivisionSteps + 1];
  double c1x[kSubdivisionSteps + 1], c1y[kSubdivisionSteps + 1];
  double c2x[kSubdivisionSteps + 1], c2y[kSubdivisionSteps + 1];
  int next[kSubdivisionSteps + 1];
};

SplashEdgeList::SplashEdgeList() : edges(nullptr), count(0), capacity(0), poisoned(false) {}

SplashEdgeList::SplashEdgeList(const SplashEdgeList &other)
    : edges(nullptr), count(0), capacity(0), poisoned(other.poisoned) {
  if (other.count > 0) {
    edges = static_cast<SplashEdge *>(memAllocArray(other.count, sizeof(SplashEdge)));
    std::memcpy(edges, other.edges, sizeof(SplashEdge) * other.count);
    count = capacity = other.count;
  }
}

SplashEdgeList::~SplashEdgeList() {
  memFree(edges);
}

static inline double sq(double v) {
  return v * v;
}

SplashEdgeList::SplashEdgeList(const SplashVectorPath *path, double flatness, bool closeSubpaths)
    : edges(nullptr), count(0), capacity(0), poisoned(false) {
  const int n = path->length();
  for (int i = 0; i < n; ++i) {
    const SplashPathPoint &p = path->pointAt(i);
    // One bad point rejects the whole path before any edge is made.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      poisoned = true;
      return;
    }
  }
  // The edges made so far are freed when a failed allocation ends the constructor.
  try {
    const double flat2 = flatness * flatness;
    std::unique_ptr<Scratch> scratch;
    int start = 0;
    int i = 0;
    while (i < n) {
      const unsigned char fl = path->flagsAt(i);
      // A first point only opens a subpath; the edge comes with the point after it. Index 0 is
      // treated the same way whatever its flags, so i - 1 below is always valid.
      if ((fl & kPointFirst) || i == 0) {
        start = i;
        ++i;
        continue;
      }
      const int prev = i - 1;
      const unsigned char pf = path->flagsAt(prev);
      const SplashPathPoint &p = path->pointAt(prev);
      int startFlags = 0;
      if (pf & kPointFirst) {
        startFlags |= kEdgeFirst;
        if (!closeSubpaths && !(pf & kPointClosed)) {
          startFlags |= kEdgeOpenStart;
        }
      }
      int end;
      // The flags of a segment's first point give its kind: a curve takes three points (two
      // controls and the end), an arc two (centre and end), a line one.
      if (fl & kPointCurve) {
        end = i + 2;
      } else if (fl & kPointArcCW) {
        end = i + 1;
      } else {
        end = i;
      }
      // A last curve or arc that lacks some of its points is dropped.
      if (end >= n) {
        break;
      }
      const unsigned char ef = path->flagsAt(end);
      int endFlags = 0;
      if (ef & kPointLast) {
        endFlags |= kEdgeLast;
        if (!closeSubpaths && !(ef & kPointClosed)) {
          endFlags |= kEdgeOpenEnd;
        }
      }
      const SplashPathPoint &e = path->pointAt(end);
      if ((fl & (kPointCurve | kPointArcCW)) && !scratch) {
        scratch = std::make_unique<Scratch>();
      }
      if (fl & kPointCurve) {
        const SplashPathPoint &c1 = path->pointAt(i);
        const SplashPathPoint &c2 = path->pointAt(i + 1);
        flattenCurve(scratch.get(), p.x, p.y, c1.x, c1.y, c2.x, c2.y, e.x, e.y, startFlags,
                     endFlags, flat2);
      } else if (fl & kPointArcCW) {
        const SplashPathPoint &c = path->pointAt(i);
        flattenArc(scratch.get(), p.x, p.y, c.x, c.y, e.x, e.y, startFlags, endFlags, flat2);
      } else {
        addEdge(p.x, p.y, e.x, e.y, startFlags | endFlags);
      }
      const SplashPathPoint &s = path->pointAt(start);
      // An exact comparison decides on the closing edge, so three drawn sides of a rectangle yield
      // four edges, while a subpath that already returns to its start gets none.
      if (closeSubpaths && (ef & kPointLast) && (e.x != s.x || e.y != s.y)) {
        addEdge(e.x, e.y, s.x, s.y, kEdgeLast);
      }
      i = end + 1;
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the array is freed here.
    memFree(edges);
    throw;
  }
}

// Splits the cubic at its middle until both control points lie within the flatness of the chord's
// midpoint. That measures length as well as bend: a straight curve from (0,0) to (30,0) with
// controls at (10,0) and (20,0) has a squared distance of 25, so with flatness 1 it is halved
// three times, into 8 edges.
void SplashEdgeList::flattenCurve(Scratch *s, double x0, double y0, double x1, double y1, double x2,
                                  double y2, double x3, double y3, int startFlags, int endFlags,
                                  double flat2) {
  s->px[0] = x0;
  s->py[0] = y0;
  s->c1x[0] = x1;
  s->c1y[0] = y1;
  s->c2x[0] = x2;
  s->c2y[0] = y2;
  s->px[kSubdivisionSteps] = x3;
  s->py[kSubdivisionSteps] = y3;
  s->next[0] = kSubdivisionSteps;
  int p1 = 0;
  while (p1 < kSubdivisionSteps) {
    const int p2 = s->next[p1];
    const double ax = s->px[p1], ay = s->py[p1];
    const double bx = s->px[p2], by = s->py[p2];
    const double cx1 = s->c1x[p1], cy1 = s->c1y[p1];
    const double cx2 = s->c2x[p1], cy2 = s->c2y[p1];
    const double mx = (ax + bx) * 0.5, my = (ay + by) * 0.5;
    const double d1 = sq(cx1 - mx) + sq(cy1 - my);
    const double d2 = sq(cx2 - mx) + sq(cy2 - my);
    // The range of 1024 steps can be halved ten times, after which neighbouring indices force an
    // edge. This ends the loop even with flatness 0.
    if (p2 - p1 == 1 || (d1 <= flat2 && d2 <= flat2)) {
      addEdge(ax, ay, bx, by,
              (p1 == 0 ? startFlags : 0) | (p2 == kSubdivisionSteps ? endFlags : 0));
      p1 = p2;
    } else {
      const double l1x = (ax + cx1) * 0.5, l1y = (ay + cy1) * 0.5;
      const double hx = (cx1 + cx2) * 0.5, hy = (cy1 + cy2) * 0.5;
      const double r2x = (cx2 + bx) * 0.5, r2y = (cy2 + by) * 0.5;
      const double l2x = (l1x + hx) * 0.5, l2y = (l1y + hy) * 0.5;
      const double r1x = (hx + r2x) * 0.5, r1y = (hy + r2y) * 0.5;
      const double r0x = (l2x + r1x) * 0.5, r0y = (l2y + r1y) * 0.5;
      const int pm = (p1 + p2) / 2;
      // The left half keeps index p1 and the right half starts at pm. As p1 does not advance, the
      // left half is handled next and the edges come out in order along the curve.
      s->c1x[p1] = l1x;
      s->c1y[p1] = l1y;
      s->c2x[p1] = l2x;
      s->c2y[p1] = l2y;
      s->px[pm] = r0x;
      s->py[pm] = r0y;
      s->c1x[pm] = r1x;
      s->c1y[pm] = r1y;
      s->c2x[pm] = r2x;
      s->c2y[pm] = r2y;
      s->next[pm] = p2;
      s->next[p1] = pm;
    }
  }
}

// Quadrants of a clockwise arc in device space (y downward): 0 from the left point to the top,
// 1 from the top to the right, 2 from the right to the bottom, 3 from the bottom to the left.
void SplashEdgeList::flattenArc(Scratch *s, double px, double py, double cx, double cy, double ex,
                                double ey, int startFlags, int endFlags, double flat2) {
  // The radius comes from the end point alone; the distance of the start from the centre is not
  // checked.
  const double r = std::sqrt(sq(ex - cx) + sq(ey - cy));
  // A start on an axis belongs to the quadrant that begins there, while an end on an axis, below,
  // belongs to the one that finishes there. A quarter from the left point to the top is therefore
  // 0 to 0, a single piece.
  int q0;
  if (px < cx && py <= cy) {
    q0 = 0;
  } else if (px >= cx && py < cy) {
    q0 = 1;
  } else if (px > cx && py >= cy) {
    q0 = 2;
  } else {
    q0 = 3;
  }
  int q1;
  if (ex <= cx && ey < cy) {
    q1 = 0;
  } else if (ex > cx && ey <= cy) {
    q1 = 1;
  } else if (ex >= cx && ey > cy) {
    q1 = 2;
  } else {
    q1 = 3;
  }
  // Counts the axis points to pass before the final piece. In the same quadrant, x shows whether
  // the end lies ahead of the start; if not, the arc goes right round. A full circle from the left
  // point has q0 = 0 and q1 = 3, so three quarters and a final piece.
  int quarters;
  if (q0 == q1) {
    quarters = (((q0 == 0 || q0 == 1) && px < ex) || ((q0 == 2 || q0 == 3) && px > ex)) ? 0 : 4;
  } else {
    quarters = (q1 - q0 + 4) % 4;
  }
  double ax = px, ay = py;
  int q = q0;
  for (int k = 0; k < quarters; ++k) {
    double bx, by;
    switch (q) {
    case 0:
      bx = cx, by = cy - r;
      break;
    case 1:
      bx = cx + r, by = cy;
      break;
    case 2:
      bx = cx, by = cy + r;
      break;
    default:
      bx = cx - r, by = cy;
      break;
    }
    flattenArcPiece(s, ax, ay, bx, by, cx, cy, r, q, k == 0 ? startFlags : 0, 0, flat2);
    ax = bx;
    ay = by;
    q = (q + 1) % 4;
  }
  flattenArcPiece(s, ax, ay, ex, ey, cx, cy, r, q, quarters == 0 ? startFlags : 0, endFlags, flat2);
}

// The piece must lie within one quadrant, because the square roots lose the signs of the
// midpoint's offsets and the quadrant restores them. With radius 10 about (0,0), the piece from
// (-10,0) to (0,-10) has t = 0 and midpoint (-7.07,-7.07). That is about 2.93 from the chord's
// middle, so flatness 1 splits it once, into two edges.
void SplashEdgeList::flattenArcPiece(Scratch *s, double ax, double ay, double bx, double by,
                                     double cx, double cy, double r, int quadrant, int startFlags,
                                     int endFlags, double flat2) {
  static const double signX[4] = {-1, 1, 1, -1};
  static const double signY[4] = {-1, -1, 1, 1};
  const double r2 = r * r;
  s->px[0] = ax;
  s->py[0] = ay;
  s->px[kSubdivisionSteps] = bx;
  s->py[kSubdivisionSteps] = by;
  s->next[0] = kSubdivisionSteps;
  int p1 = 0;
  while (p1 < kSubdivisionSteps) {
    const int p2 = s->next[p1];
    const double x1 = s->px[p1], y1 = s->py[p1];
    const double x2 = s->px[p2], y2 = s->py[p2];
    // The arc midpoint of the piece; its distances from the centre follow from the angle sum
    // of the two ends (rounding can make the radicands slightly negative).
    const double t = (x1 - cx) * (x2 - cx) - (y1 - cy) * (y2 - cy);
    const double mx = cx + signX[quadrant] * std::sqrt(std::max(0.0, (r2 + t) * 0.5));
    const double my = cy + signY[quadrant] * std::sqrt(std::max(0.0, (r2 - t) * 0.5));
    const double d = sq((x1 + x2) * 0.5 - mx) + sq((y1 + y2) * 0.5 - my);
    if (p2 - p1 == 1 || d <= flat2) {
      addEdge(x1, y1, x2, y2,
              (p1 == 0 ? startFlags : 0) | (p2 == kSubdivisionSteps ? endFlags : 0));
      p1 = p2;
    } else {
      const int pm = (p1 + p2) / 2;
      s->px[pm] = mx;
      s->py[pm] = my;
      s->next[pm] = p2;
      s->next[p1] = pm;
    }
  }
}

void SplashEdgeList::addEdge(double x0, double y0, double x1, double y1, int flags) {
  if (poisoned) {
    return;
  }
  // Finite path points can still overflow while a curve or arc is being split, so each edge is
  // checked again. Resetting count also discards the edges stored before.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    poisoned = true;
    count = 0;
    return;
  }
  // Callers supply only the end flags; pushEdge works out the orientation flags itself.
  flags &= kEdgeEndFlags;
  if (std::fabs(x0) <= kSplashGuard && std::fabs(y0) <= kSplashGuard &&
      std::fabs(x1) <= kSplashGuard && std::fabs(y1) <= kSplashGuard) {
    pushEdge(x0, y0, x1, y1, flags);
  } else {
    clipToGuard(x0, y0, x1, y1, flags);
  }
}

// Rows beyond the guard box are never asked about, so the parts of an edge above or below it
// are dropped. Parts left or right of it are moved onto its side as vertical edges over the
// same rows, which keeps the winding of every pixel inside. Cut points are interpolated from the
// nearer end, so a far end does not cost the precision of the part inside.
void SplashEdgeList::clipToGuard(double x0, double y0, double x1, double y1, int flags) {
  const double g = kSplashGuard;
  const double dx = x1 - x0, dy = y1 - y0;
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    // The ends lie near opposite ends of the double range: the halves have finite extents.
    const double mx = x0 * 0.5 + x1 * 0.5, my = y0 * 0.5 + y1 * 0.5;
    // The start flags go with the first half and the end flags with the second, so neither is set
    // twice.
    clipToGuard(x0, y0, mx, my, flags & (kEdgeFirst | kEdgeOpenStart));
    clipToGuard(mx, my, x1, y1, flags & (kEdgeLast | kEdgeOpenEnd));
    return;
  }
  if ((y0 < -g && y1 < -g) || (y0 > g && y1 > g)) {
    return;
  }
  // Called only for an end above or below the box. Edges with both ends beyond the same limit have
  // returned by now, so dy is not zero.
  auto xAtY = [&](double yl) {
    return std::fabs(yl - y0) <= std::fabs(yl - y1) ? x0 + (yl - y0) * (dx / dy)
                                                    : x1 + (yl - y1) * (dx / dy);
  };
  auto yAtX = [&](double xl) {
    return std::fabs(xl - x0) <= std::fabs(xl - x1) ? y0 + (xl - x0) * (dy / dx)
                                                    : y1 + (xl - x1) * (dy / dx);
  };
  double ax = x0, ay = y0, bx = x1, by = y1;
  if (ay < -g || ay > g) {
    ay = ay < -g ? -g : g;
    ax = xAtY(ay);
  }
  if (by < -g || by > g) {
    by = by < -g ? -g : g;
    bx = xAtY(by);
  }
  const double yLo = std::min(ay, by), yHi = std::max(ay, by);
  // The segment A-B, cut where it crosses the two sides, in order from A.
  double px[4], py[4];
  int n = 0;
  px[n] = ax, py[n++] = ay;
  // The sides are listed in the order met from A to B, which keeps the cut points in sequence. Two
  // cuts at most give four points and three pieces.
  const double sides[2] = {ax <= bx ? -g : g, ax <= bx ? g : -g};
  for (double xl : sides) {
    if ((ax < xl && xl < bx) || (bx < xl && xl < ax)) {
      px[n] = xl;
      py[n++] = std::min(yHi, std::max(yLo, yAtX(xl)));
    }
  }
  px[n] = bx, py[n++] = by;
  double piece[3][4];
  int np = 0;
  // The midpoint tells which zone a piece is in. An edge from (-2g,0) to (2g,4) is cut at y = 1
  // and y = 3: it becomes a vertical on the left side over rows 0 to 1, the slanted middle, and a
  // vertical on the right side over 3 to 4.
  for (int k = 0; k + 1 < n; ++k) {
    double sx = px[k], sy = py[k], ex = px[k + 1], ey = py[k + 1];
    const double midX = (sx + ex) * 0.5;
    if (midX < -g) {
      sx = ex = -g;
    } else if (midX > g) {
      sx = ex = g;
    } else {
      sx = std::min(g, std::max(-g, sx));
      ex = std::min(g, std::max(-g, ex));
    }
    // A horizontal piece moved onto a side shrinks to a point and covers no rows.
    if (sx == ex && sy == ey) {
      continue;
    }
    piece[np][0] = sx;
    piece[np][1] = sy;
    piece[np][2] = ex;
    piece[np][3] = ey;
    ++np;
  }
  // The pieces are gathered before any is stored because the end flags belong on the last one that
  // survives, which is known only now.
  for (int k = 0; k < np; ++k) {
    int f = 0;
    if (k == 0) {
      f |= flags & (kEdgeFirst | kEdgeOpenStart);
    }
    if (k == np - 1) {
      f |= flags & (kEdgeLast | kEdgeOpenEnd);
    }
    pushEdge(piece[k][0], piece[k][1], piece[k][2], piece[k][3], f);
  }
}

void SplashEdgeList::pushEdge(double x0, double y0, double x1, double y1, int flags) {
  if (count == capacity) {
    // Capacity starts at 32 and doubles; the test against INT_MAX / 2 keeps the doubling from
    // overflowing.
    const int newCapacity = capacity == 0 ? 32 : (capacity > INT_MAX / 2 ? INT_MAX : capacity * 2);
    edges = static_cast<SplashEdge *>(memReallocArray(edges, newCapacity, sizeof(SplashEdge)));
    capacity = newCapacity;
  }
  SplashEdge &e = edges[count++];
  e.x0 = x0;
  e.y0 = y0;
  e.x1 = x1;
  e.y1 = y1;
  e.flags = flags;
  // Both slopes are 0 for horizontal and for vertical edges, so readers must use the flags to tell
  // them apart. A zero-length edge carries both flags. An edge from (0,0) to (2,4) has dxdy 0.5
  // and dydx 2.
  if (y0 == y1) {
    e.flags |= kEdgeHorizontal;
    if (x0 == x1) {
      e.flags |= kEdgeVertical;
    }
    e.dxdy = e.dydx = 0;
  } else if (x0 == x1) {
    e.flags |= kEdgeVertical;
    e.dxdy = e.dydx = 0;
  } else {
    e.dxdy = (x1 - x0) / (y1 - y0);
    e.dydx = 1 / e.dxdy;
  }
  // The ends stay as drawn, which preserves the direction; with this flag set the top of the edge
  // is (x1, y1).
  if (y0 > y1) {
    e.flags |= kEdgeFlipped;
  }
}

// Orders by the y of the upper end, then by its x. The comparison needs finite numbers to be a
// valid ordering, which addEdge guarantees. For a horizontal edge the x used is that of its start,
// not necessarily its left end.
void SplashEdgeList::sortByTop() {
  std::sort(edges, edges + count, [](const SplashEdge &a, const SplashEdge &b) {
    const double ay = (a.flags & kEdgeFlipped) ? a.y1 : a.y0;
    const double by = (b.flags & kEdgeFlipped) ? b.y1 : b.y0;
    if (ay != by) {
      return ay < by;
    }
    const double ax = (a.flags & kEdgeFlipped) ? a.x1 : a.x0;
    const double bx = (b.flags & kEdgeFlipped) ? b.x1 : b.x0;
    return ax < bx;
  });
}

// Compares position by position, so both lists must be in the same order, as intersectPath ensures
// by sorting first. The slopes need no check, as they are computed from the ends.
bool SplashEdgeList::sameEdges(const SplashEdgeList &other) const {
  if (count != other.count) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const SplashEdge &a = edges[i], &b = other.edges[i];
    if (a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1 || a.flags != b.flags) {
      return false;
    }
  }
  return true;
}
