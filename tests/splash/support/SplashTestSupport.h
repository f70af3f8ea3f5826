// Helpers of the raster tests: paths from point lists, fills through the scanner, and the
// expected pixels of convex polygons computed from their geometry.
#pragma once

#include <string>
#include <utility>
#include <vector>

class SplashVectorPath;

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
// of the least x to the floor of the greatest x of the polygon's part in that strip (vertices
// must not lie on integer y).
std::vector<char> convexFill(const std::vector<Pt> &poly, int width, int height);

// Row by row picture of a grid ('#' set, '.' clear), for failure messages.
std::string gridText(const std::vector<char> &grid, int width, int height);

// A file in a fresh scratch folder that is removed when the process ends.
std::string scratchPath(const std::string &name);

} // namespace splashtest
