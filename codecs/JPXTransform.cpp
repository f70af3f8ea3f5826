#include "codecs/JPXTransform.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace JPXTransform {

namespace {

// 9/7 lifting constants.
constexpr double kK = 1.230174104914001;
constexpr double kInvK = 0.8128930661159609;
constexpr double kDelta = 0.443506852043971;
constexpr double kGamma = 0.882911075530934;
constexpr double kBeta = -0.052980118572961;
constexpr double kAlpha = -1.586134342059924;

// Columns reconstructed together by the vertical pass.
constexpr int kStripLanes = 16;

inline int wrapAdd(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int wrapSub(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Truncation toward zero, kept inside the int range (branch-free, so loops vectorise).
inline int toInt(double v) {
  return static_cast<int>(std::min(std::max(v, -2147483648.0), 2147483647.0));
}

inline int wrapInt(int64_t v) {
  return static_cast<int>(static_cast<uint32_t>(v));
}

// The signals are `lanes` columns side by side: sample k of lane j is x[k * L + j]. Rows -1
// and n receive the symmetric extension (row 1 and row n - 2) before each lifting step,
// which keeps every step's result equal to that of the fully extended signal.
template <int L> inline int laneCount(int lanes) {
  return L == 1 ? 1 : lanes;
}

template <int L> void mirror(int *x, int n, int lanes) {
  const int m = laneCount<L>(lanes);
  for (int j = 0; j < m; ++j) {
    x[-L + j] = x[L + j];
    x[n * L + j] = x[(n - 2) * L + j];
  }
}

template <int L> bool singleSample(int *x, int n, int parity, int lanes) {
  if (n != 1) return false;
  // A lone sample at an odd position is the high-pass one: halved.
  if (parity) {
    const int m = laneCount<L>(lanes);
    for (int j = 0; j < m; ++j)
      x[j] >>= 1;
  }
  return true;
}

template <int L> void lift53(int *x, int n, int parity, int lanes) {
  if (n <= 0 || singleSample<L>(x, n, parity, lanes)) return;
  const int m = laneCount<L>(lanes);
  mirror<L>(x, n, lanes);
  for (int i = parity; i < n; i += 2) {
    int *c = x + i * L;
    const int *a = c - L;
    const int *b = c + L;
    for (int j = 0; j < m; ++j)
      c[j] = wrapSub(c[j], wrapAdd(wrapAdd(a[j], b[j]), 2) >> 2);
  }
  mirror<L>(x, n, lanes);
  for (int i = 1 - parity; i < n; i += 2) {
    int *c = x + i * L;
    const int *a = c - L;
    const int *b = c + L;
    for (int j = 0; j < m; ++j)
      c[j] = wrapAdd(c[j], wrapAdd(a[j], b[j]) >> 1);
  }
}

template <int L> void liftStep97(int *x, int n, int start, double coef, int lanes) {
  const int m = laneCount<L>(lanes);
  mirror<L>(x, n, lanes);
  for (int i = start; i < n; i += 2) {
    int *c = x + i * L;
    const int *a = c - L;
    const int *b = c + L;
    for (int j = 0; j < m; ++j)
      c[j] = toInt(static_cast<double>(c[j]) -
                   coef * (static_cast<double>(a[j]) + static_cast<double>(b[j])));
  }
}

template <int L> void lift97(int *x, int n, int parity, int lanes) {
  if (n <= 0 || singleSample<L>(x, n, parity, lanes)) return;
  const int m = laneCount<L>(lanes);
  for (int i = 0; i < n; ++i) {
    const double scale = ((i + parity) & 1) ? kInvK : kK;
    int *c = x + i * L;
    for (int j = 0; j < m; ++j)
      c[j] = toInt(scale * static_cast<double>(c[j]));
  }
  liftStep97<L>(x, n, parity, kDelta, lanes);
  liftStep97<L>(x, n, 1 - parity, kGamma, lanes);
  liftStep97<L>(x, n, parity, kBeta, lanes);
  liftStep97<L>(x, n, 1 - parity, kAlpha, lanes);
}

} // namespace

void inverse53(int *x, int n, int parity) {
  lift53<1>(x, n, parity & 1, 1);
}

void inverse97(int *x, int n, int parity) {
  lift97<1>(x, n, parity & 1, 1);
}

void inverseLevel(int *data, size_t stride, int w, int h, int64_t x0, int64_t y0, bool reversible,
                  Workspace &ws) {
  if (w <= 0 || h <= 0) return;
  const int px = static_cast<int>(x0 & 1);
  const int py = static_cast<int>(y0 & 1);

  // Rows: the low half (left) goes to the even absolute positions, the high half (right)
  // to the odd ones.
  ws.line.resize(static_cast<size_t>(w) + 2);
  int *buf = ws.line.data() + 1;
  for (int y = 0; y < h; ++y) {
    int *row = data + static_cast<size_t>(y) * stride;
    int k = 0;
    for (int i = px; i < w; i += 2)
      buf[i] = row[k++];
    for (int i = 1 - px; i < w; i += 2)
      buf[i] = row[k++];
    if (reversible)
      lift53<1>(buf, w, px, 1);
    else
      lift97<1>(buf, w, px, 1);
    std::memcpy(row, buf, sizeof(int) * static_cast<size_t>(w));
  }

  // Columns, kStripLanes at a time: the upper half goes to the even rows.
  const int evenRows = py ? h / 2 : (h + 1) / 2;
  ws.strip.resize((static_cast<size_t>(h) + 2) * kStripLanes);
  int *sb = ws.strip.data() + kStripLanes;
  for (int x = 0; x < w; x += kStripLanes) {
    const int lanes = std::min(kStripLanes, w - x);
    const size_t bytes = sizeof(int) * static_cast<size_t>(lanes);
    int r = 0;
    for (int k = py; k < h; k += 2, ++r)
      std::memcpy(sb + k * kStripLanes, data + static_cast<size_t>(r) * stride + x, bytes);
    r = evenRows;
    for (int k = 1 - py; k < h; k += 2, ++r)
      std::memcpy(sb + k * kStripLanes, data + static_cast<size_t>(r) * stride + x, bytes);
    if (reversible)
      lift53<kStripLanes>(sb, h, py, lanes);
    else
      lift97<kStripLanes>(sb, h, py, lanes);
    for (int k = 0; k < h; ++k)
      std::memcpy(data + static_cast<size_t>(k) * stride + x, sb + k * kStripLanes, bytes);
  }
}

void inverseRct(int *c0, int *c1, int *c2, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int64_t y0 = c0[i], y1 = c1[i], y2 = c2[i];
    const int64_t g = y0 - ((y1 + y2) >> 2);
    c0[i] = wrapInt(y2 + g);
    c1[i] = wrapInt(g);
    c2[i] = wrapInt(y1 + g);
  }
}

void inverseIct(int *c0, int *c1, int *c2, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const double y0 = c0[i], y1 = c1[i], y2 = c2[i];
    c0[i] = toInt(y0 + 1.402 * y2 + 0.5);
    c1[i] = toInt(y0 - 0.34413 * y1 - 0.71414 * y2 + 0.5);
    c2[i] = toInt(y0 + 1.772 * y1 + 0.5);
  }
}

} // namespace JPXTransform
