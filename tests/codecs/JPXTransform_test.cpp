// Inverse wavelet and component transforms against forward transforms written here from the
// analysis equations of ISO/IEC 15444-1 Annex F and G (with periodic symmetric extension):
// the reversible ones must give back their input exactly at every start parity and length,
// the irreversible ones within a small fraction.
#include "codecs/JPXTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using JPXTransform::inverse53;
using JPXTransform::inverse97;

int floorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Periodic symmetric extension of positions i0 .. i1-1.
int pse(int i, int i0, int i1) {
  if (i1 - i0 == 1) return i0;
  const int span = 2 * (i1 - i0 - 1);
  int m = (i - i0) % span;
  if (m < 0) m += span;
  return i0 + std::min(m, span - m);
}

// Forward 5/3 of samples at absolute positions i0 .. i0+n-1, interleaved result.
std::vector<int> forward53(const std::vector<int> &x, int i0) {
  const int n = static_cast<int>(x.size()), i1 = i0 + n;
  if (n == 1) return {(i0 & 1) ? 2 * x[0] : x[0]};
  auto X = [&](int i) { return x[static_cast<size_t>(pse(i, i0, i1) - i0)]; };
  // Odd positions from i0 - 1 to i1 (the even ones need their neighbours).
  std::vector<int> odd(static_cast<size_t>(n + 2));
  auto oddAt = [&](int i) -> int & { return odd[static_cast<size_t>(i - i0 + 1)]; };
  for (int i = i0 - 1; i <= i1; ++i)
    if (i & 1) oddAt(i) = X(i) - floorDiv(X(i - 1) + X(i + 1), 2);
  std::vector<int> y(static_cast<size_t>(n));
  for (int i = i0; i < i1; ++i)
    y[static_cast<size_t>(i - i0)] =
        (i & 1) ? oddAt(i) : X(i) + floorDiv(oddAt(i - 1) + oddAt(i + 1) + 2, 4);
  return y;
}

// Forward 9/7 in double precision.
std::vector<double> forward97(const std::vector<double> &x, int i0) {
  const int n = static_cast<int>(x.size()), i1 = i0 + n;
  if (n == 1) return {(i0 & 1) ? 2 * x[0] : x[0]};
  const int margin = 8;
  std::vector<double> e(static_cast<size_t>(n + 2 * margin));
  for (int i = i0 - margin; i < i1 + margin; ++i)
    e[static_cast<size_t>(i - i0 + margin)] = x[static_cast<size_t>(pse(i, i0, i1) - i0)];
  auto step = [&](int parity, double coef) {
    for (int i = i0 - margin + 1; i < i1 + margin - 1; ++i)
      if ((i & 1) == parity) {
        const size_t k = static_cast<size_t>(i - i0 + margin);
        e[k] += coef * (e[k - 1] + e[k + 1]);
      }
  };
  step(1, -1.586134342059924);
  step(0, -0.052980118572961);
  step(1, 0.882911075530934);
  step(0, 0.443506852043971);
  std::vector<double> y(static_cast<size_t>(n));
  for (int i = i0; i < i1; ++i) {
    const double v = e[static_cast<size_t>(i - i0 + margin)];
    y[static_cast<size_t>(i - i0)] = (i & 1) ? v * 1.230174104914001 : v / 1.230174104914001;
  }
  return y;
}

// Runs a 1-D inverse on a copy with a writable sample on each side.
std::vector<int> inverse(const std::vector<int> &y, int parity, bool reversible) {
  std::vector<int> buf(y.size() + 2, 0x5A5A5A5A);
  std::copy(y.begin(), y.end(), buf.begin() + 1);
  if (reversible)
    inverse53(buf.data() + 1, static_cast<int>(y.size()), parity);
  else
    inverse97(buf.data() + 1, static_cast<int>(y.size()), parity);
  return std::vector<int>(buf.begin() + 1, buf.end() - 1);
}

TEST(JPXTransform, OneDimensionalCases) {
  struct Case {
    const char *name;
    std::vector<int> in;
    int parity;
    bool reversible;
    std::vector<int> out;
  };
  const Case cases[] = {
      // High-pass samples all 0: the low-pass values at the even positions, the mean of the
      // two neighbours (shifted right by one) at the odd ones, the last mirrored.
      {"5/3 with zero high-pass", {10, 0, 20, 0, 30, 0}, 0, true, {10, 15, 20, 25, 30, 30}},
      {"5/3 starting at an odd position", {0, 10, 0, 20}, 1, true, {10, 10, 15, 20}},
      {"lone sample at an odd position is halved", {7}, 1, true, {3}},
      {"lone negative sample at an odd position", {-7}, 1, true, {-4}},
      {"lone sample at an even position stays", {7}, 0, true, {7}},
      {"9/7 lone sample at an odd position", {1 << 16}, 1, false, {1 << 15}},
      {"9/7 lone sample at an even position", {-5 * 65536}, 0, false, {-5 * 65536}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inverse(c.in, c.parity, c.reversible), c.out);
  }
}

TEST(JPXTransform, Reversible53GivesBackItsInput) {
  std::mt19937 rng(5);
  for (int n = 1; n <= 40; ++n)
    for (int i0 : {0, 1, 6, 13}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " at " << i0);
      std::vector<int> x(static_cast<size_t>(n));
      for (int &v : x)
        v = static_cast<int>(rng() % 511) - 255;
      EXPECT_EQ(inverse(forward53(x, i0), i0 & 1, true), x);
    }
}

TEST(JPXTransform, Irreversible97WithinAFraction) {
  std::mt19937 rng(6);
  for (int n = 1; n <= 33; ++n)
    for (int i0 : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " at " << i0);
      std::vector<double> x(static_cast<size_t>(n));
      for (double &v : x)
        v = static_cast<int>(rng() % 256) - 128;
      std::vector<double> y = forward97(x, i0);
      std::vector<int> fixed(y.size());
      for (size_t i = 0; i < y.size(); ++i)
        fixed[i] = static_cast<int>(std::lround(y[i] * 65536.0));
      std::vector<int> back = inverse(fixed, i0 & 1, false);
      for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(back[i] / 65536.0, x[i], 0.002) << i;
    }
}

// One level in two dimensions: columns then rows forward, the subbands laid out as the tile
// decoder keeps them (low-pass first along each axis), inverse in place.
TEST(JPXTransform, LevelReconstructionAtEveryOriginParity) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {1, 5}, {6, 1}, {7, 4}, {9, 11}, {16, 16}, {33, 18}};
  for (const auto &size : sizes)
    for (int x0 : {0, 1})
      for (int y0 : {2, 5}) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << w << "x" << h << " at " << x0 << "," << y0);
        std::vector<int> image(static_cast<size_t>(w * h));
        for (int &v : image)
          v = static_cast<int>(rng() % 1024) - 512;
        std::vector<int> t = image;
        auto at = [&](int x, int y) -> int & { return t[static_cast<size_t>(y * w + x)]; };
        for (int x = 0; x < w; ++x) {
          std::vector<int> col(static_cast<size_t>(h));
          for (int y = 0; y < h; ++y)
            col[static_cast<size_t>(y)] = at(x, y);
          col = forward53(col, y0);
          // Low-pass (even absolute rows) to the top.
          int k = 0;
          for (int y = 0; y < h; ++y)
            if (((y0 + y) & 1) == 0) at(x, k++) = col[static_cast<size_t>(y)];
          for (int y = 0; y < h; ++y)
            if ((y0 + y) & 1) at(x, k++) = col[static_cast<size_t>(y)];
        }
        for (int y = 0; y < h; ++y) {
          std::vector<int> row(t.begin() + y * w, t.begin() + (y + 1) * w);
          row = forward53(row, x0);
          int k = 0;
          for (int x = 0; x < w; ++x)
            if (((x0 + x) & 1) == 0) at(k++, y) = row[static_cast<size_t>(x)];
          for (int x = 0; x < w; ++x)
            if ((x0 + x) & 1) at(k++, y) = row[static_cast<size_t>(x)];
        }
        JPXTransform::Workspace ws;
        JPXTransform::inverseLevel(t.data(), static_cast<size_t>(w), w, h, x0, y0, true, ws);
        EXPECT_EQ(t, image);
      }
}

TEST(JPXTransform, ComponentTransforms) {
  // Reversible: forward Y0 = floor((R + 2G + B) / 4), Y1 = B - G, Y2 = R - G.
  std::vector<int> r, g, b, y0, y1, y2;
  for (int R : {0, 1, 77, 128, 255})
    for (int G : {0, 5, 200, 255})
      for (int B : {0, 99, 254, 255}) {
        r.push_back(R);
        g.push_back(G);
        b.push_back(B);
        y0.push_back(floorDiv(R + 2 * G + B, 4) - 128);
        y1.push_back(B - G);
        y2.push_back(R - G);
      }
  JPXTransform::inverseRct(y0.data(), y1.data(), y2.data(), y0.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(y0[i], r[i] - 128);
    EXPECT_EQ(y1[i], g[i] - 128);
    EXPECT_EQ(y2[i], b[i] - 128);
  }
  // Irreversible on 16.16 values: forward with the usual luminance and colour differences.
  std::vector<int> c0, c1, c2;
  for (size_t i = 0; i < r.size(); ++i) {
    const double R = r[i] - 128, G = g[i] - 128, B = b[i] - 128;
    c0.push_back(static_cast<int>(std::lround((0.299 * R + 0.587 * G + 0.114 * B) * 65536)));
    c1.push_back(static_cast<int>(std::lround((-0.16875 * R - 0.33126 * G + 0.5 * B) * 65536)));
    c2.push_back(static_cast<int>(std::lround((0.5 * R - 0.41869 * G - 0.08131 * B) * 65536)));
  }
  JPXTransform::inverseIct(c0.data(), c1.data(), c2.data(), c0.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(c0[i] / 65536.0, r[i] - 128, 0.05);
    EXPECT_NEAR(c1[i] / 65536.0, g[i] - 128, 0.05);
    EXPECT_NEAR(c2[i] / 65536.0, b[i] - 128, 0.05);
  }
}

TEST(JPXTransform, HugeValuesWrapOrClampWithoutOverflow) {
  // Damaged coefficients reach the int limits; the transforms must stay defined.
  std::vector<int> v = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
  inverse(v, 0, true);
  inverse(v, 1, false);
  std::vector<int> a(4, INT32_MAX), b(4, INT32_MIN), c(4, INT32_MAX);
  JPXTransform::inverseRct(a.data(), b.data(), c.data(), a.size());
  JPXTransform::inverseIct(a.data(), b.data(), c.data(), a.size());
  SUCCEED();
}

} // namespace
