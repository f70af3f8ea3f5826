// Helpers of the raster tests: paths from point lists, fills through the scanner, and the
// expected pixels of convex polygons computed from their geometry.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "splash/SplashTypes.h"

class SplashVectorPath;
class SplashPixmap;
class SplashRaster;

namespace splashtest {

struct Pt {
  double x, y;
};

// A path of one subpath through the points; closed when `close` is set.
SplashVectorPath *polyline(const std::vector<Pt> &pts, bool close);

// Pixels set by scanning the closed, sorted edge list of `path` row by row with nextSpan,
// restricted to a width x height grid: grid[y * width + x].
std::vector<char> scanFill(const SplashVectorPath *path, bool evenOdd, int width, int height);

// Expected pixels of a convex polygon: in each row strip [y, y + 1) the pixels from the floor
// of the least x to the floor of the greatest x of the polygon's part in that strip (its x at
// the strip's lower boundary y + 1 included).
std::vector<char> convexFill(const std::vector<Pt> &poly, int width, int height);

// Row by row picture of a grid ('#' set, '.' clear), for failure messages.
std::string gridText(const std::vector<char> &grid, int width, int height);

// Pixels covered by each convex piece, summed: how often each pixel is painted when every
// piece is filled on its own.
std::vector<int> coverageCounts(const std::vector<std::vector<Pt>> &pieces, int width, int height);

// A pixmap with a raster on it, cleared to the paper colour (white by default).
struct Canvas {
  Canvas(int width, int height, SplashPixelFormat format = kPixelRgb8, int paper = 255);
  ~Canvas();
  // The first three bytes of a pixel (Mono1: the bit as 0 or 1 in byte 0).
  std::array<int, 3> rgb(int x, int y) const;
  int byte(int x, int y, int i) const;
  void setFill(int r, int g, int b);
  void setStroke(int r, int g, int b);
  std::unique_ptr<SplashPixmap> pixmap;
  std::unique_ptr<SplashRaster> raster;
  int width, height;
};

// The byte a white pixel becomes after `times` paints of black at an opacity, by the blend
// arithmetic (a = 255 * opacity truncated; (a * 0 + (255 - a) * dest) >> 8).
int blackOver(int dest, int times, double opacity);

// A file in a fresh scratch folder that is removed when the process ends.
std::string scratchPath(const std::string &name);

} // namespace splashtest
