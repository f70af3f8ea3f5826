/*
 * Builds a path as two parallel arrays, points and flags, that grow together. A subpath is
 * started, extended by lines, curves and arcs, and may be closed; curSubpath tells which of these
 * calls are allowed, and equals count while there is no current point. The last-point flag moves
 * along to the newest end point with each segment.
 */
#include "splash/SplashVectorPath.h"

#include <climits>
#include <cstring>

#include "pdf/Memory.h"

SplashVectorPath::SplashVectorPath()
    : points(nullptr), flags(nullptr), count(0), capacity(0), curSubpath(0) {}

SplashVectorPath::SplashVectorPath(const SplashVectorPath &other)
    : points(nullptr), flags(nullptr), count(0), capacity(0), curSubpath(0) {
  reserve(other.count);
  if (other.count > 0) {
    std::memcpy(points, other.points, sizeof(SplashPathPoint) * other.count);
    std::memcpy(flags, other.flags, other.count);
  }
  count = other.count;
  curSubpath = other.curSubpath;
}

SplashVectorPath::~SplashVectorPath() {
  memFree(points);
  memFree(flags);
}

// One capacity serves both arrays: 100 points from empty go 32, 64, 128. Growing may move them, so
// references from pointAt do not outlive it.
void SplashVectorPath::reserve(int needed) {
  if (needed <= capacity) {
    return;
  }
  int newCapacity = capacity > 0 ? capacity : 32;
  while (newCapacity < needed) {
    // Past INT_MAX / 2 the array helpers fail as for any impossible size.
    newCapacity = newCapacity > INT_MAX / 2 ? INT_MAX : newCapacity * 2;
  }
  points =
      static_cast<SplashPathPoint *>(memReallocArray(points, newCapacity, sizeof(SplashPathPoint)));
  flags = static_cast<unsigned char *>(memReallocArray(flags, newCapacity, 1));
  capacity = newCapacity;
}

void SplashVectorPath::append(double x, double y, unsigned char flag) {
  reserve(count + 1);
  points[count].x = x;
  points[count].y = y;
  flags[count] = flag;
  ++count;
}

SplashResult SplashVectorPath::startSubpath(double x, double y) {
  // True only for a one-point subpath: an empty path compares 0 with -1, and after a close
  // curSubpath is count.
  if (curSubpath == count - 1) {
    return kSplashBogusPath;
  }
  curSubpath = count;
  append(x, y, kPointFirst | kPointLast);
  return kSplashOk;
}

SplashResult SplashVectorPath::appendLine(double x, double y) {
  if (!hasCurrentPoint()) {
    return kSplashNoCurrentPoint;
  }
  // The old end becomes an inner point; the first point keeps kPointFirst.
  flags[count - 1] &= ~kPointLast;
  append(x, y, kPointLast);
  return kSplashOk;
}

SplashResult SplashVectorPath::appendCurve(double x1, double y1, double x2, double y2, double x3,
                                           double y3) {
  if (!hasCurrentPoint()) {
    return kSplashNoCurrentPoint;
  }
  flags[count - 1] &= ~kPointLast;
  append(x1, y1, kPointCurve);
  append(x2, y2, kPointCurve);
  append(x3, y3, kPointLast);
  return kSplashOk;
}

SplashResult SplashVectorPath::appendArcCW(double x1, double y1, double xc, double yc) {
  if (!hasCurrentPoint()) {
    return kSplashNoCurrentPoint;
  }
  flags[count - 1] &= ~kPointLast;
  // The centre is stored before the end point, the reverse of the parameter order.
  append(xc, yc, kPointArcCW);
  append(x1, y1, kPointLast);
  return kSplashOk;
}

SplashResult SplashVectorPath::closeSubpath() {
  if (!hasCurrentPoint()) {
    return kSplashNoCurrentPoint;
  }
  const SplashPathPoint first = points[curSubpath];
  // The comparison is exact. A lone point gets a second, equal one, so the closed flags below land
  // on two different points.
  if (curSubpath == count - 1 || points[count - 1].x != first.x || points[count - 1].y != first.y) {
    appendLine(first.x, first.y);
  }
  flags[curSubpath] |= kPointClosed;
  flags[count - 1] |= kPointClosed;
  // Drops the current point, so the next segment needs startSubpath first.
  curSubpath = count;
  return kSplashOk;
}

void SplashVectorPath::appendPath(const SplashVectorPath *other) {
  const int oldCount = count;
  // Compared by subtraction, since the sum itself could overflow.
  if (other->count > INT_MAX - oldCount) {
    memBogusSize(); // an impossible size, failed like any other
  }
  reserve(oldCount + other->count);
  if (other->count > 0) {
    std::memcpy(points + oldCount, other->points, sizeof(SplashPathPoint) * other->count);
    std::memcpy(flags + oldCount, other->flags, other->count);
  }
  count = oldCount + other->count;
  // A closed `other` has curSubpath equal to its count, so this path is then left without a
  // current point too: 4 points plus 5 give 9 for both.
  curSubpath = other->curSubpath + oldCount;
}

void SplashVectorPath::translate(double dx, double dy) {
  for (int i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
}

bool SplashVectorPath::currentPoint(double *x, double *y) const {
  if (!hasCurrentPoint()) {
    return false;
  }
  *x = points[count - 1].x;
  *y = points[count - 1].y;
  return true;
}
