/*
 * Builds paths, fills them through the scanner under test, and computes the expected pixels
 * separately from the polygon's geometry, so that the two grids can be compared. Grids are
 * row-major, width x height, with row 0 at the top. Canvas pairs a pixmap with a raster drawing on
 * it, and blackOver predicts the bytes that repeated translucent paints leave there.
 */
#include "splash/support/SplashTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "splash/SplashEdgeList.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashSpanScanner.h"
#include "splash/SplashVectorPath.h"

namespace splashtest {

// The caller owns the returned path. An empty point list gives a path without a subpath, so
// `close` should then be false.
SplashVectorPath *polyline(const std::vector<Pt> &pts, bool close) {
  auto *path = new SplashVectorPath();
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i == 0) {
      path->startSubpath(pts[i].x, pts[i].y);
    } else {
      path->appendLine(pts[i].x, pts[i].y);
    }
  }
  if (close) {
    path->closeSubpath();
  }
  return path;
}

std::vector<char> scanFill(const SplashVectorPath *path, bool evenOdd, int width, int height) {
  std::vector<char> grid(static_cast<size_t>(width) * height, 0);
  SplashEdgeList edges(path, 1.0, true);
  // The scanner is built on this edge list, so the sort comes first.
  edges.sortByTop();
  SplashSpanScanner scanner(&edges, evenOdd);
  for (int y = std::max(0, scanner.yMin()); y <= std::min(height - 1, scanner.yMax()); ++y) {
    int x0, x1;
    while (scanner.nextSpan(y, &x0, &x1)) {
      // Spans include both ends, hence <= x1. Clamping to the grid lets a path reach outside it
      // without writing out of bounds.
      for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) {
        grid[static_cast<size_t>(y) * width + x] = 1;
      }
    }
  }
  return grid;
}

// The polygon cut to the band lo <= y <= hi (Sutherland-Hodgman against two lines).
static std::vector<Pt> clipBand(const std::vector<Pt> &poly, double lo, double hi) {
  auto clipLine = [](const std::vector<Pt> &in, double yLine, bool keepBelow) {
    std::vector<Pt> out;
    // y grows downward, so keeping what is below the line means keeping the larger y. Points on
    // the line count as inside for both cuts.
    auto inside = [&](const Pt &p) { return keepBelow ? p.y >= yLine : p.y <= yLine; };
    for (size_t i = 0; i < in.size(); ++i) {
      const Pt &a = in[i], &b = in[(i + 1) % in.size()];
      if (inside(a)) {
        out.push_back(a);
      }
      if (inside(a) != inside(b)) {
        // The division cannot be by zero, since a and b lie on different sides. From (0, 0) to (4,
        // 8) with the line at 2, t = 0.25 and the new point is (1, 2).
        const double t = (yLine - a.y) / (b.y - a.y);
        out.push_back({a.x + t * (b.x - a.x), yLine});
      }
    }
    return out;
  };
  return clipLine(clipLine(poly, lo, true), hi, false);
}

std::vector<char> convexFill(const std::vector<Pt> &poly, int width, int height) {
  std::vector<char> grid(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    std::vector<Pt> part = clipBand(poly, y, y + 1);
    if (part.empty()) {
      continue;
    }
    double lo = part[0].x, hi = part[0].x, top = part[0].y;
    for (const Pt &p : part) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
      top = std::min(top, p.y);
    }
    // A polygon whose top edge is at y = 3 leaves only that edge in the strip of row 2; without
    // this test row 2 would be painted.
    if (top >= y + 1) {
      continue; // only touches the strip's lower boundary: the strip is [y, y + 1)
    }
    // A right edge exactly on a pixel boundary includes the pixel that starts there: lo = 1.2 and
    // hi = 3.0 set pixels 1 to 3.
    for (int x = std::max(0, static_cast<int>(std::floor(lo)));
         x <= std::min(width - 1, static_cast<int>(std::floor(hi))); ++x) {
      grid[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  return grid;
}

std::string gridText(const std::vector<char> &grid, int width, int height) {
  std::string s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      s += grid[static_cast<size_t>(y) * width + x] ? '#' : '.';
    }
    s += '\n';
  }
  return s;
}

// Pieces that meet on a pixel boundary overlap here: squares from x = 0 to 5 and from 5 to 10 both
// count pixel 5, giving 2.
std::vector<int> coverageCounts(const std::vector<std::vector<Pt>> &pieces, int width, int height) {
  std::vector<int> counts(static_cast<size_t>(width) * height, 0);
  for (const auto &piece : pieces) {
    std::vector<char> grid = convexFill(piece, width, height);
    for (size_t i = 0; i < grid.size(); ++i) {
      counts[i] += grid[i];
    }
  }
  return counts;
}

Canvas::Canvas(int w, int h, SplashPixelFormat format, int paper)
    : pixmap(new SplashPixmap(w, h, 1, format, true)), raster(new SplashRaster(pixmap.get())),
      width(w), height(h) {
  const unsigned char c[4] = {static_cast<unsigned char>(paper), static_cast<unsigned char>(paper),
                              static_cast<unsigned char>(paper), static_cast<unsigned char>(paper)};
  raster->clearTo(c);
  setFill(0, 0, 0);
  setStroke(0, 0, 0);
}

Canvas::~Canvas() {
  // The raster was built on the pixmap's raw pointer, so it is destroyed first.
  raster.reset();
  pixmap.reset();
}

std::array<int, 3> Canvas::rgb(int x, int y) const {
  // Starting from zero gives a defined value to bytes that pixelAt leaves unwritten.
  unsigned char b[4] = {0, 0, 0, 0};
  pixmap->pixelAt(x, y, b);
  return {b[0], b[1], b[2]};
}

int Canvas::byte(int x, int y, int i) const {
  unsigned char b[4] = {0, 0, 0, 0};
  pixmap->pixelAt(x, y, b);
  return b[i];
}

void Canvas::setFill(int r, int g, int b) {
  const unsigned char c[4] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b), 0};
  raster->useFillPattern(new SplashSolidColor(c));
}

void Canvas::setStroke(int r, int g, int b) {
  const unsigned char c[4] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b), 0};
  raster->useStrokePattern(new SplashSolidColor(c));
}

int blackOver(int dest, int times, double opacity) {
  const int a = static_cast<int>(255 * opacity);
  for (int i = 0; i < times; ++i) {
    // The shift divides by 256, not 255, so rounding is downward: at opacity 0.5, a = 127 and 255
    // becomes 127, then 63. Even at opacity 0 a white byte drops to 254.
    dest = ((255 - a) * dest) >> 8;
  }
  return dest;
}

// The folder is made on the first call and shared by later ones, so equal names give the same
// path. Only the path is built; no file is created.
std::string scratchPath(const std::string &name) {
  struct Dir {
    std::string path;
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Dir dir{[] {
    char templ[] = "/tmp/quendra-splash-XXXXXX";
    const char *d = mkdtemp(templ);
    return std::string(d ? d : "/tmp");
  }()};
  return dir.path + "/" + name;
}

} // namespace splashtest
