/*
 * Turns a sorted edge list into runs of pixels, one row at a time, and tells whether points and
 * spans lie inside the shape. The queries share one cached row: for another row they call scanRow,
 * which collects the crossings from left to right, and then add up winding counts along them. A
 * pixel touched by an edge is inside whatever the winding. A new scan also restarts nextSpan, so a
 * row's runs must be read without queries for other rows in between.
 */
#include "splash/SplashSpanScanner.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "pdf/Memory.h"
#include "splash/SplashEdgeList.h"
#include "splash/SplashMath.h"

SplashSpanScanner::SplashSpanScanner(const SplashEdgeList *edges, bool evenOddA)
    : edgeList(edges), evenOdd(evenOddA), nextCrossing(0), winding(0), firstEdge(0),
      crossings(nullptr), crossingCount(0), crossingCapacity(0) {
  const int n = edges->length();
  if (n == 0) {
    boxXMin = boxYMin = 1;
    boxXMax = boxYMax = 0;
  } else {
    // The list is sorted, so the first edge has the smallest top.
    const SplashEdge &first = edges->edgeAt(0);
    double yMinD = std::min(first.y0, first.y1);
    double xMinD = first.x0, xMaxD = first.x0, yMaxD = std::max(first.y0, first.y1);
    for (int i = 0; i < n; ++i) {
      const SplashEdge &e = edges->edgeAt(i);
      xMinD = std::min(xMinD, std::min(e.x0, e.x1));
      xMaxD = std::max(xMaxD, std::max(e.x0, e.x1));
      yMaxD = std::max(yMaxD, std::max(e.y0, e.y1));
    }
    boxXMin = splashFloor(xMinD);
    boxXMax = splashFloor(xMaxD);
    boxYMin = splashFloor(yMinD);
    boxYMax = splashFloor(yMaxD);
  }
  // No edge reaches this row, so the still empty crossing list is already its right answer.
  cachedRow = boxYMin - 1;
}

SplashSpanScanner::~SplashSpanScanner() {
  memFree(crossings);
}

void SplashSpanScanner::addCrossing(int x0, int x1, int count) {
  if (crossingCount == crossingCapacity) {
    const int newCapacity = crossingCapacity == 0
                                ? 16
                                : (crossingCapacity > INT_MAX / 2 ? INT_MAX : crossingCapacity * 2);
    crossings = static_cast<SplashRowCrossing *>(
        memReallocArray(crossings, newCapacity, sizeof(SplashRowCrossing)));
    crossingCapacity = newCapacity;
  }
  crossings[crossingCount].x0 = x0;
  crossings[crossingCount].x1 = x1;
  crossings[crossingCount].count = count;
  ++crossingCount;
}

// x on the edge's line at height y, kept within the edge's own x range (also when the slope
// overflows).
static double xAtRow(const SplashEdge &e, double y, double lo, double hi) {
  // The row's borders can lie beyond the edge's ends: from (2, 0.5) to (5, 2), slope 2, y = 0
  // gives x = 1, which is raised to 2. The negated tests also catch NaN.
  double x = e.x0 + (y - e.y0) * e.dxdy;
  if (!(x >= lo)) {
    x = lo;
  }
  if (!(x <= hi)) {
    x = hi;
  }
  return x;
}

void SplashSpanScanner::scanRow(int y) {
  const int n = edgeList->length();
  const double row = y;
  // firstEdge holds only for rows further down; going up starts over.
  int i = y < cachedRow ? 0 : firstEdge;
  while (i < n) {
    const SplashEdge &e = edgeList->edgeAt(i);
    if (!(e.y0 < row && e.y1 < row)) {
      break;
    }
    ++i;
  }
  firstEdge = i;
  crossingCount = 0;
  for (; i < n; ++i) {
    const SplashEdge &e = edgeList->edgeAt(i);
    const double top = std::min(e.y0, e.y1), bottom = std::max(e.y0, e.y1);
    if (top >= row + 1) {
      break;
    }
    // The list is sorted by top, not bottom, so edges that ended above can still follow firstEdge.
    if (bottom < row) {
      continue;
    }
    const double lo = std::min(e.x0, e.x1), hi = std::max(e.x0, e.x1);
    double xa, xb;
    if (e.flags & kEdgeHorizontal) {
      xa = e.x0;
      xb = e.x1;
    } else if (e.flags & kEdgeVertical) {
      xa = xb = e.x0;
    } else {
      xa = xAtRow(e, row, lo, hi);
      xb = xAtRow(e, row + 1, lo, hi);
    }
    int count = 0;
    // Half-open in y, so an edge that ends on a row border and the one going on down from it count
    // once: 2.5 to 4 counts in row 3 and only touches rows 2 and 4.
    if (!(e.flags & kEdgeHorizontal) && row >= top && row < bottom) {
      count = ((e.flags & kEdgeFlipped) || evenOdd) ? 1 : -1;
    }
    addCrossing(splashFloor(std::min(xa, xb)), splashFloor(std::max(xa, xb)), count);
  }
  std::sort(crossings, crossings + crossingCount,
            [](const SplashRowCrossing &a, const SplashRowCrossing &b) { return a.x0 < b.x0; });
  cachedRow = y;
  nextCrossing = 0;
  winding = 0;
}

bool SplashSpanScanner::nextSpan(int y, int *x0, int *x1) {
  if (y != cachedRow) {
    scanRow(y);
  }
  if (nextCrossing >= crossingCount) {
    return false;
  }
  int start = crossings[nextCrossing].x0;
  int end = crossings[nextCrossing].x1;
  winding += crossings[nextCrossing].count;
  ++nextCrossing;
  // With the non-zero rule, crossings 2..3 (+1), 7..8 (-1) and 9..9 (+1) give the run 2..8: the
  // winding is 1 across the gap and 0 after 8. Adjoining runs stay separate.
  while (nextCrossing < crossingCount && (crossings[nextCrossing].x0 <= end || inside(winding))) {
    end = std::max(end, crossings[nextCrossing].x1);
    winding += crossings[nextCrossing].count;
    ++nextCrossing;
  }
  *x0 = start;
  *x1 = end;
  return true;
}

bool SplashSpanScanner::containsPoint(int x, int y) {
  if (y != cachedRow) {
    scanRow(y);
  }
  int w = 0;
  // Crossings wholly left of x make up its winding; one that covers x settles the answer.
  for (int i = 0; i < crossingCount && crossings[i].x0 <= x; ++i) {
    if (x <= crossings[i].x1) {
      return true;
    }
    w += crossings[i].count;
  }
  return inside(w);
}

bool SplashSpanScanner::containsSpan(int x0, int x1, int y) {
  if (y != cachedRow) {
    scanRow(y);
  }
  int w = 0;
  int i = 0;
  while (i < crossingCount && crossings[i].x1 < x0) {
    w += crossings[i].count;
    ++i;
  }
  // covered is kept in 64 bits: x0 may be INT_MIN.
  long long covered = static_cast<long long>(x0) - 1;
  // Everything from x0 to covered is inside. A gap before the next crossing passes only while the
  // winding is inside; an empty span (x1 < x0) is contained.
  while (covered < x1) {
    if (i >= crossingCount) {
      return false;
    }
    if (crossings[i].x0 > covered + 1 && !inside(w)) {
      return false;
    }
    covered = std::max<long long>(covered, crossings[i].x1);
    w += crossings[i].count;
    ++i;
  }
  return true;
}

void SplashSpanScanner::rowBounds(int y, int *xMinOut, int *xMaxOut) {
  if (y != cachedRow) {
    scanRow(y);
  }
  if (crossingCount == 0) {
    *xMinOut = boxXMax + 1;
    *xMaxOut = boxXMax;
  } else {
    *xMinOut = crossings[0].x0;
    *xMaxOut = crossings[crossingCount - 1].x1;
  }
}
