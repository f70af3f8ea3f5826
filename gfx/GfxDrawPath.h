// The current path of a graphics state: subpaths of points in user space, where a cubic
// segment is stored as three points flagged 1, 1, 0 (two control points and the end point).
#ifndef QUENDRA_GFX_GFXDRAWPATH_H
#define QUENDRA_GFX_GFXDRAWPATH_H

class GfxDrawSubpath {
public:
  // One point (x, y), not closed, room for 16 points.
  GfxDrawSubpath(double x, double y);
  ~GfxDrawSubpath();
  GfxDrawSubpath(const GfxDrawSubpath &) = delete;
  GfxDrawSubpath &operator=(const GfxDrawSubpath &) = delete;

  void addLine(double x, double y);
  void addCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  // Adds a line back to the first point unless the last point equals it; sets closed.
  void closeSubpath();
  void offsetBy(double dx, double dy);
  GfxDrawSubpath *clone() const;

  int pointCount() const { return count; }
  int pointCapacity() const { return capacity; }
  double pointX(int i) const { return xs[i]; }
  double pointY(int i) const { return ys[i]; }
  // Point i is a control point of a curve.
  bool isCurvePoint(int i) const { return curveFlags[i] != 0; }
  bool isClosed() const { return closed != 0; }
  double lastX() const { return xs[count - 1]; }
  double lastY() const { return ys[count - 1]; }

private:
  GfxDrawSubpath() {}
  // Room for `needed` points, growing by 16.
  void reserve(int needed);

  double *xs = nullptr;
  double *ys = nullptr;
  int *curveFlags = nullptr;
  int count = 0;
  int capacity = 0;
  int closed = 0;
};

class GfxDrawPath {
public:
  GfxDrawPath();
  ~GfxDrawPath();
  GfxDrawPath(const GfxDrawPath &) = delete;
  GfxDrawPath &operator=(const GfxDrawPath &) = delete;

  // Remembers a pending first point; a subpath is opened for it by the next segment.
  void beginSubpath(double x, double y);
  // The segment operations require a current point (hasCurrentPoint()).
  void addLine(double x, double y);
  void addCurve(double x1, double y1, double x2, double y2, double x3, double y3);
  void closeSubpath();
  // Appends copies of the other path's subpaths.
  void appendPath(const GfxDrawPath *other);
  void offsetBy(double dx, double dy);
  GfxDrawPath *clone() const;

  bool hasCurrentPoint() const { return count > 0 || justMoved; }
  bool hasSubpaths() const { return count > 0; }
  int subpathCount() const { return count; }
  int subpathCapacity() const { return capacity; }
  GfxDrawSubpath *subpath(int i) const { return subpaths[i]; }
  // A moveto is pending at (firstX, firstY).
  bool isJustMoved() const { return justMoved != 0; }
  double pendingX() const { return firstX; }
  double pendingY() const { return firstY; }
  // The last point of the last subpath (hasSubpaths() must hold).
  double lastX() const { return subpaths[count - 1]->lastX(); }
  double lastY() const { return subpaths[count - 1]->lastY(); }

private:
  // Opens a subpath at the pending first point when a moveto is pending.
  void openPending();
  void reserve(int needed, int growth);

  int justMoved = 0;
  double firstX = 0;
  double firstY = 0;
  GfxDrawSubpath **subpaths = nullptr;
  int count = 0;
  int capacity = 0;
};

#endif
