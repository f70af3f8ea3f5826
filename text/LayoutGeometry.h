// Geometry shared by the boxes of the text layout (words, lines, fragments, blocks, flows):
// unions, gaps and orders along a rotation, and the keys of the top-left and left-top orders.
#ifndef QUENDRA_TEXT_LAYOUTGEOMETRY_H
#define QUENDRA_TEXT_LAYOUTGEOMETRY_H

#include <climits>
#include <cmath>

inline int layoutSign(double d) {
  return (d > 0) - (d < 0);
}

// Rotations 0 and 2 run along the x axis, 1 and 3 along the y axis.
inline bool onXAxis(int rotation) {
  return rotation == 0 || rotation == 2;
}

// a + b for counts and columns, held within the int range.
inline int layoutAddCount(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// Widens dst's box to hold src's.
template <typename Dst, typename Src> void uniteBox(Dst *dst, const Src &src) {
  if (src.xMin < dst->xMin) {
    dst->xMin = src.xMin;
  }
  if (src.xMax > dst->xMax) {
    dst->xMax = src.xMax;
  }
  if (src.yMin < dst->yMin) {
    dst->yMin = src.yMin;
  }
  if (src.yMax > dst->yMax) {
    dst->yMax = src.yMax;
  }
}

// The same, except that an empty dst (xMin > xMax) takes src's box.
template <typename Dst, typename Src> void uniteOrTakeBox(Dst *dst, const Src &src) {
  if (dst->xMin > dst->xMax) {
    dst->xMin = src.xMin;
    dst->xMax = src.xMax;
    dst->yMin = src.yMin;
    dst->yMax = src.yMax;
  } else {
    uniteBox(dst, src);
  }
}

// The box's extent along rotation r as coordinates that grow in its direction (negated for
// rotations 2 and 3): its near and far ends.
template <typename Box> void extentAlong(const Box &b, int r, double *nearEnd, double *farEnd) {
  switch (r & 3) {
  case 1:
    *nearEnd = b.yMin, *farEnd = b.yMax;
    break;
  case 2:
    *nearEnd = -b.xMax, *farEnd = -b.xMin;
    break;
  case 3:
    *nearEnd = -b.yMax, *farEnd = -b.yMin;
    break;
  default:
    *nearEnd = b.xMin, *farEnd = b.xMax;
    break;
  }
}

// Distance along rotation r from the end of a to the start of b; positive when b starts after
// a ends.
template <typename A, typename B> double gapAlong(const A &a, const B &b, int r) {
  double aNear, aFar, bNear, bFar;
  extentAlong(a, r, &aNear, &aFar);
  extentAlong(b, r, &bNear, &bFar);
  return bNear - aFar;
}

// -1 when a starts first along rotation r, 1 when b does, 0 when level.
template <typename A, typename B> int orderAlong(const A &a, const B &b, int r) {
  double aNear, aFar, bNear, bFar;
  extentAlong(a, r, &aNear, &aFar);
  extentAlong(b, r, &bNear, &bFar);
  return layoutSign(aNear - bNear);
}

// Top-left: 0 yMin, xMin; 1 xMax descending, yMin; 2 yMin descending, xMax descending;
// 3 xMax, yMax descending. Keys are returned so that each one ascends.
template <typename Box> void topLeftKeys(const Box &b, int rotation, double *k1, double *k2) {
  switch (rotation & 3) {
  case 1:
    *k1 = -b.xMax;
    *k2 = b.yMin;
    break;
  case 2:
    *k1 = -b.yMin;
    *k2 = -b.xMax;
    break;
  case 3:
    *k1 = b.xMax;
    *k2 = -b.yMax;
    break;
  default:
    *k1 = b.yMin;
    *k2 = b.xMin;
    break;
  }
}

// Left-top: 0 xMin, yMin; 1 yMin, xMax descending; 2 xMax descending, yMin descending;
// 3 yMax descending, xMax.
template <typename Box> void leftTopKeys(const Box &b, int rotation, double *k1, double *k2) {
  switch (rotation & 3) {
  case 1:
    *k1 = b.yMin;
    *k2 = -b.xMax;
    break;
  case 2:
    *k1 = -b.xMax;
    *k2 = -b.yMin;
    break;
  case 3:
    *k1 = -b.yMax;
    *k2 = b.xMax;
    break;
  default:
    *k1 = b.xMin;
    *k2 = b.yMin;
    break;
  }
}

// -1, 0 or 1 from the first keys, or from the second ones when the first differ by less than
// `tolerance` (exactly equal when the tolerance is 0).
inline int compareKeyPairs(double a1, double a2, double b1, double b2, double tolerance) {
  double d = a1 - b1;
  if (tolerance > 0 ? std::fabs(d) >= tolerance : d != 0) {
    return layoutSign(d);
  }
  return layoutSign(a2 - b2);
}

template <typename Box> int compareTopLeft(const Box &a, const Box &b, int rotation,
                                           double tolerance) {
  double a1, a2, b1, b2;
  topLeftKeys(a, rotation, &a1, &a2);
  topLeftKeys(b, rotation, &b1, &b2);
  return compareKeyPairs(a1, a2, b1, b2, tolerance);
}

template <typename Box> int compareLeftTop(const Box &a, const Box &b, int rotation) {
  double a1, a2, b1, b2;
  leftTopKeys(a, rotation, &a1, &a2);
  leftTopKeys(b, rotation, &b1, &b2);
  return compareKeyPairs(a1, a2, b1, b2, 0);
}

#endif
