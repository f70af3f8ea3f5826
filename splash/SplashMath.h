// Conversions from device-space doubles to ints that stay defined for any input.
#ifndef QUENDRA_SPLASH_SPLASHMATH_H
#define QUENDRA_SPLASH_SPLASHMATH_H

#include <cmath>

// Edges are clipped to [-kSplashGuard, kSplashGuard] in both directions: far outside any pixmap
// (whose sides are at most 32768), yet small enough that every floored coordinate fits an int.
constexpr double kSplashGuard = 16777216.0; // 2^24

// Integer rectangles (clip bounds, image boxes) are kept within +-kSplashIntLimit.
constexpr int kSplashIntLimit = 1 << 30;

// floor(v) as an int, saturated to +-kSplashIntLimit; NaN gives -kSplashIntLimit.
inline int splashFloor(double v) {
  if (!(v > -kSplashIntLimit)) {
    return -kSplashIntLimit;
  }
  if (v >= kSplashIntLimit) {
    return kSplashIntLimit;
  }
  return static_cast<int>(std::floor(v));
}

// (int)v truncated toward zero, saturated the same way; NaN gives 0.
inline int splashTrunc(double v) {
  if (std::isnan(v)) {
    return 0;
  }
  if (v <= -kSplashIntLimit) {
    return -kSplashIntLimit;
  }
  if (v >= kSplashIntLimit) {
    return kSplashIntLimit;
  }
  return static_cast<int>(v);
}

// Nearest integer as floor(v + 0.5), saturated like splashFloor.
inline int splashRound(double v) {
  return splashFloor(v + 0.5);
}

#endif
