// The soft mask of a draw state: a value per device pixel (0 to 255) that scales the opacity of
// everything painted there, kept for the box where it differs from its value elsewhere.
#ifndef QUENDRA_SPLASH_SPLASHSOFTMASK_H
#define QUENDRA_SPLASH_SPLASHSOFTMASK_H

#include <vector>

struct SplashSoftMask {
  // Device box of `values` (row by row, width × height), and the value outside it.
  int x0 = 0, y0 = 0, width = 0, height = 0;
  std::vector<unsigned char> values;
  unsigned char outside = 0;

  int at(int x, int y) const {
    const unsigned dx = static_cast<unsigned>(x - x0), dy = static_cast<unsigned>(y - y0);
    if (dx < static_cast<unsigned>(width) && dy < static_cast<unsigned>(height)) {
      return values[static_cast<size_t>(dy) * static_cast<unsigned>(width) + dx];
    }
    return outside;
  }
};

#endif
