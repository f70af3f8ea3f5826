// Conversions of the viewer core's pixel arithmetic into ints (doubles: saturatedTrunc).
#ifndef QUENDRA_VIEWER_PIXELMATH_H
#define QUENDRA_VIEWER_PIXELMATH_H

#include <algorithm>
#include <climits>

#include "gfx/SaturatedTrunc.h"

// A 64-bit value clamped into the int range.
inline int clampToInt(long long v) {
  return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

// A double truncated toward zero into 64 bits, within +-2^62; not a number gives 0.
inline long long truncToLong(double v) {
  if (!(v == v)) {
    return 0;
  }
  const double limit = 4611686018427387904.0; // 2^62
  return static_cast<long long>(std::max(-limit, std::min(limit, v)));
}

#endif
