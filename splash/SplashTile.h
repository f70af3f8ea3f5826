// A tile of pixels repeated over device space: how the raster device draws a tiling pattern of
// many small cells, one period of the pattern drawn once and its pixels repeated.
#ifndef QUENDRA_SPLASH_SPLASHTILE_H
#define QUENDRA_SPLASH_SPLASHTILE_H

#include <cmath>
#include <cstddef>
#include <vector>

struct SplashTile {
  int width = 0, height = 0;
  // Device space to tile space, where the tile's pixels repeat every `width` columns and
  // `height` rows.
  double toTile[6] = {1, 0, 0, 1, 0, 0};
  // Per tile pixel, rows from the top: 4 colour bytes in the pixmap's order (not premultiplied)
  // and an opacity byte.
  std::vector<unsigned char> colors;
  std::vector<unsigned char> alphas;

  bool usable() const {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return width > 0 && height > 0 && colors.size() >= 4 * n && alphas.size() >= n;
  }
  // The index of the tile pixel at the tile-space point (tx, ty).
  std::size_t indexAt(double tx, double ty) const {
    return static_cast<std::size_t>(wrap(ty, height)) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(wrap(tx, width));
  }

private:
  // floor(v) modulo n, in 0 .. n - 1 (0 for a value too large to tell).
  static int wrap(double v, int n) {
    const double f = std::floor(v);
    if (!(std::fabs(f) < 4e18)) {
      return 0;
    }
    long long k = static_cast<long long>(f) % n;
    return static_cast<int>(k < 0 ? k + n : k);
  }
};

#endif
