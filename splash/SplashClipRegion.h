// The clip of a draw state: an integer rectangle intersected with any number of paths.
#ifndef QUENDRA_SPLASH_SPLASHCLIPREGION_H
#define QUENDRA_SPLASH_SPLASHCLIPREGION_H

#include <cstdint>
#include <memory>

#include "splash/SplashEdgeList.h"
#include "splash/SplashSpanScanner.h"
#include "splash/SplashTypes.h"

class SplashVectorPath;

// Clip paths never change once added, so copies of a region (the saved draw states) share them;
// a path equal to one the region already holds adds nothing.
class SplashClipRegion {
public:
  // Pixels floor(min(x0, x1)) .. floor(max(x0, x1)) and likewise in y.
  SplashClipRegion(double x0, double y0, double x1, double y1);
  SplashClipRegion(const SplashClipRegion &other);
  ~SplashClipRegion();
  SplashClipRegion &operator=(const SplashClipRegion &) = delete;

  // Drops every path and sets the rectangle as the constructor does.
  void resetToRect(double x0, double y0, double x1, double y1);
  // Narrows the rectangle; a NaN coordinate empties it.
  SplashResult intersectRect(double x0, double y0, double x1, double y1);
  // An axis-parallel rectangle path is folded into the rectangle; a path without edges empties
  // the clip.
  SplashResult intersectPath(const SplashVectorPath *path, double flatness, bool evenOdd);

  bool containsPoint(int x, int y);
  SplashClipTest classifyRect(int x0, int y0, int x1, int y1);
  SplashClipTest classifySpan(int x0, int x1, int y);

  int xMin() const { return rectXMin; }
  int yMin() const { return rectYMin; }
  int xMax() const { return rectXMax; }
  int yMax() const { return rectYMax; }
  bool isEmpty() const { return rectXMax < rectXMin || rectYMax < rectYMin; }
  // The box (inclusive) of every pixel the clip may let through: the rectangle narrowed to the
  // box of each path. False when that box is empty.
  bool bounds(int *x0, int *y0, int *x1, int *y1) const;
  int pathCount() const { return count; }
  // The paths clipped to, shared by the copies of this region: equal keys, equal paths.
  std::shared_ptr<const void> pathsKey() const { return paths; }

private:
  struct ClipPath {
    ClipPath(SplashEdgeList *flattened, bool evenOddA, uint64_t hashA);
    ~ClipPath();
    SplashEdgeList edges;
    bool evenOdd;
    uint64_t hash;
    SplashSpanScanner scanner; // its row cache is the only state that changes
    std::shared_ptr<ClipPath> next;
  };

  void setRect(double x0, double y0, double x1, double y1);

  int rectXMin, rectYMin, rectXMax, rectYMax; // inclusive; empty when max < min
  std::shared_ptr<ClipPath> paths;            // newest first
  int count;
};

#endif
