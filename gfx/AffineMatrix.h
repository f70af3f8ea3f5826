// Affine matrices of six numbers [a b c d e f] applied to row vectors: the point (x, y) goes
// to (a x + c y + e, b x + d y + f).
#ifndef QUENDRA_GFX_AFFINEMATRIX_H
#define QUENDRA_GFX_AFFINEMATRIX_H

#include <cmath>
#include <cstring>

// The inverse of m into out; false, with out unchanged, when m has none or it is not finite.
inline bool invertMatrix(const double *m, double *out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (det == 0 || !std::isfinite(det)) {
    return false;
  }
  const double r[6] = {m[3] / det,
                       -m[1] / det,
                       -m[2] / det,
                       m[0] / det,
                       (m[2] * m[5] - m[3] * m[4]) / det,
                       (m[1] * m[4] - m[0] * m[5]) / det};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(r[i])) {
      return false;
    }
  }
  std::memcpy(out, r, sizeof(r));
  return true;
}

// a, then b; out may be either of them.
inline void concatMatrices(const double *a, const double *b, double *out) {
  const double r[6] = {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
                       a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
                       a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
  std::memcpy(out, r, sizeof(r));
}

inline void transformPoint(const double *m, double x, double y, double *tx, double *ty) {
  *tx = m[0] * x + m[2] * y + m[4];
  *ty = m[1] * x + m[3] * y + m[5];
}

#endif
