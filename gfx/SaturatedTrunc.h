// Double to int conversion for values that come from files.
#ifndef QUENDRA_GFX_SATURATEDTRUNC_H
#define QUENDRA_GFX_SATURATEDTRUNC_H

#include <climits>

// v truncated toward zero; values beyond the int range give INT_MAX or INT_MIN, and a value
// that is not a number gives 0 (a plain cast would be undefined for all of these).
inline int saturatedTrunc(double v) {
  if (!(v == v)) {
    return 0;
  }
  if (v >= 2147483647.0) {
    return INT_MAX;
  }
  if (v <= -2147483648.0) {
    return INT_MIN;
  }
  return static_cast<int>(v);
}

#endif
