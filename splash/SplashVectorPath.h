// Device-space path of lines, cubic Bezier curves and clockwise circular arcs.
#ifndef QUENDRA_SPLASH_SPLASHVECTORPATH_H
#define QUENDRA_SPLASH_SPLASHVECTORPATH_H

#include "splash/SplashTypes.h"

// Flags of a path point.
enum SplashPointFlag {
  kPointFirst = 1,  // starts a subpath
  kPointLast = 2,   // currently ends a subpath
  kPointClosed = 4, // first and last point of a closed subpath
  kPointCurve = 8,  // a control point of a cubic Bezier
  kPointArcCW = 16  // the centre of a clockwise arc
};

struct SplashPathPoint {
  double x, y;
};

// A cubic is stored as two curve points and its end point, an arc as its centre and its end
// point; the start of either is the point before.
class SplashVectorPath {
public:
  SplashVectorPath();
  SplashVectorPath(const SplashVectorPath &other); // deep copy
  ~SplashVectorPath();
  SplashVectorPath &operator=(const SplashVectorPath &) = delete;

  // kSplashBogusPath when the current subpath has exactly one point.
  SplashResult startSubpath(double x, double y);
  // These give kSplashNoCurrentPoint without a current point.
  SplashResult appendLine(double x, double y);
  SplashResult appendCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  SplashResult appendArcCW(double x1, double y1, double xc, double yc);
  // Adds a line back to the first point when the subpath has one point or its last point
  // differs from its first; afterwards there is no current point.
  SplashResult closeSubpath();

  // Appends every point of `other`; its current subpath becomes this path's.
  void appendPath(const SplashVectorPath *other);
  void translate(double dx, double dy);
  // False without a current point, else the last point.
  bool currentPoint(double *x, double *y) const;

  int length() const { return count; }
  const SplashPathPoint &pointAt(int i) const { return points[i]; }
  unsigned char flagsAt(int i) const { return flags[i]; }
  bool hasCurrentPoint() const { return curSubpath < count; }

  // Grows the arrays to hold at least `needed` points: 32 first, then doubling.
  void reserve(int needed);

private:
  void append(double x, double y, unsigned char flag);

  SplashPathPoint *points;
  unsigned char *flags;
  int count;
  int capacity;
  int curSubpath; // first point of the current subpath; count when there is no current point
};

#endif
