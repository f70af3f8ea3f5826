// Paint sources, the dither screen and the draw state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "splash/SplashClipRegion.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashDrawState.h"
#include "splash/SplashPattern.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

namespace {

// The thresholds follow a power curve, not even steps, so a value of 0.5 does not set half of the
// cells. A threshold t is passed when the value is at least t: (1 - i/51)^1.33 <= 0.5 holds from i
// = 21 to 50, which is 30 thresholds in two cells each, or 60 ones.
TEST(SplashDitherScreenTest, SizeTenThresholds) {
  SplashDitherScreen screen(10);
  ASSERT_EQ(screen.size(), 10);
  const double lo = std::pow(1 - 50.0 / 51, 1.33), hi = std::pow(1 - 1.0 / 51, 1.33);
  EXPECT_NEAR(lo, 0.0053571, 1e-7);
  EXPECT_NEAR(hi, 0.974006, 1e-6);
  EXPECT_DOUBLE_EQ(screen.minThreshold(), lo);
  EXPECT_DOUBLE_EQ(screen.maxThreshold(), hi);
  EXPECT_DOUBLE_EQ(screen.threshold(0, 0), hi);
  EXPECT_DOUBLE_EQ(screen.threshold(5, 5), hi);
  // 50 distinct thresholds (1 - i/51)^1.33, each in exactly two cells.
  std::map<double, int> seen;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      seen[screen.threshold(x, y)]++;
    }
  }
  ASSERT_EQ(seen.size(), 50u);
  // The map runs from the smallest key up, and the smallest threshold belongs to i = 50, so i
  // counts down.
  int i = 50;
  for (const auto &entry : seen) {
    EXPECT_DOUBLE_EQ(entry.first, std::pow(1.0 - static_cast<double>(i) / 51, 1.33));
    EXPECT_EQ(entry.second, 2);
    --i;
  }
  int ones = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      ones += screen.test(x, y, 0.5);
    }
  }
  EXPECT_EQ(ones, 60);
}

TEST(SplashDitherScreenTest, SizesTestsAndStaticValues) {
  // Requests below 2, negative ones included, give size 2, and the odd 11 comes down to 10.
  struct Case {
    int requested, size;
  } sizes[] = {{0, 2}, {1, 2}, {-7, 2}, {2, 2}, {10, 10}, {11, 10}, {16, 16}};
  for (const Case &c : sizes) {
    EXPECT_EQ(SplashDitherScreen(c.requested).size(), c.size) << c.requested;
  }
  SplashDitherScreen screen(10);
  for (double v : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    for (int y = -12; y < 12; ++y) {
      // Remainders in C++ take the sign of the dividend, so the absolute value mirrors the screen
      // at zero instead of repeating it: x = -3 reads column 3, not column 7.
      for (int x = -12; x < 12; ++x) {
        ASSERT_EQ(screen.test(x, y, v), screen.test(std::abs(x % 10), std::abs(y % 10), v));
        ASSERT_EQ(screen.test(x, y, v), v >= screen.threshold(std::abs(x % 10), std::abs(y % 10)));
      }
    }
  }
  EXPECT_EQ(screen.test(-3, 4, 0.5), screen.test(3, 4, 0.5));
  // A value is static if it lies below the smallest threshold, about 0.005357, or reaches the
  // largest, about 0.974006. 0.0054 and 0.974 fall just inside that range, so they depend on
  // position. A result of -1 means there is no single answer to check.
  struct StaticCase {
    double value;
    bool isStatic;
    int result;
  } values[] = {{0.0, true, 0},     {0.005, true, 0}, {0.0054, false, -1}, {0.5, false, -1},
                {0.974, false, -1}, {0.975, true, 1}, {1.0, true, 1}};
  for (const StaticCase &c : values) {
    EXPECT_EQ(screen.isStatic(c.value), c.isStatic) << c.value;
    if (c.result >= 0) {
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
          ASSERT_EQ(screen.test(x, y, c.value), c.result) << c.value;
        }
      }
    }
  }
  SplashDitherScreen copy(screen);
  EXPECT_EQ(copy.size(), 10);
  EXPECT_EQ(copy.threshold(4, 4), screen.threshold(4, 4));
}

TEST(SplashPatternTest, SolidAndHalftoneColours) {
  // The fourth byte is not 0, so the comparisons show that all four bytes are carried, whatever
  // the format would use.
  const unsigned char red[4] = {255, 0, 0, 7};
  SplashSolidColor solid(red);
  EXPECT_TRUE(solid.isStatic());
  unsigned char out[4];
  solid.colorAt(123, -4, out);
  EXPECT_EQ(std::memcmp(out, red, 4), 0);
  std::unique_ptr<SplashPattern> solidCopy(solid.copy());
  solidCopy->colorAt(0, 0, out);
  EXPECT_EQ(std::memcmp(out, red, 4), 0);

  // Each color repeats its own bit in all bytes, so out[0] can be compared with the screen's
  // answer and summed directly.
  const unsigned char c0[4] = {0, 0, 0, 0}, c1[4] = {1, 1, 1, 1};
  struct Case {
    double value;
    bool isStatic;
  } cases[] = {{0.0, true}, {1.0, true}, {0.5, false}};
  for (const Case &c : cases) {
    SplashHalftone ht(c0, c1, new SplashDitherScreen(10), c.value);
    EXPECT_EQ(ht.isStatic(), c.isStatic) << c.value;
    std::unique_ptr<SplashPattern> copy(ht.copy());
    SplashDitherScreen ref(10);
    int ones = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        ht.colorAt(x, y, out);
        EXPECT_EQ(out[0], ref.test(x, y, c.value));
        ones += out[0];
        unsigned char out2[4];
        copy->colorAt(x, y, out2);
        EXPECT_EQ(std::memcmp(out, out2, 4), 0);
      }
    }
    EXPECT_EQ(ones, c.value == 0.0 ? 0 : c.value == 1.0 ? 100 : 60);
  }
}

TEST(SplashDrawStateTest, DefaultsCopiesAndDashes) {
  SplashDrawState st(200, 100);
  unsigned char out[4] = {9, 9, 9, 9};
  st.strokePattern->colorAt(0, 0, out);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0);
  st.fillPattern->colorAt(0, 0, out);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0);
  EXPECT_EQ(st.screen->size(), 10);
  EXPECT_EQ(st.blendFunction, nullptr);
  EXPECT_EQ(st.strokeAlpha, 1.0);
  EXPECT_EQ(st.fillAlpha, 1.0);
  EXPECT_EQ(st.lineWidth, 0.0);
  EXPECT_EQ(st.lineCap, kCapButt);
  EXPECT_EQ(st.lineJoin, kJoinMiter);
  EXPECT_EQ(st.miterLimit, 10.0);
  EXPECT_EQ(st.flatness, 1.0);
  EXPECT_EQ(st.dashArray, nullptr);
  EXPECT_EQ(st.dashCount, 0);
  EXPECT_EQ(st.dashPhase, 0.0);
  EXPECT_EQ(st.clip->xMin(), 0);
  EXPECT_EQ(st.clip->yMin(), 0);
  EXPECT_EQ(st.clip->xMax(), 199);
  EXPECT_EQ(st.clip->yMax(), 99);
  EXPECT_EQ(st.next, nullptr);

  const double dash[3] = {3, 2, 1};
  // The lengths are copied into an array owned by the state, so the caller's may be const or
  // short-lived.
  st.setLineDash(dash, 3, 7);
  ASSERT_NE(st.dashArray, nullptr);
  EXPECT_NE(st.dashArray, dash);
  EXPECT_EQ(st.dashCount, 3);
  EXPECT_EQ(st.dashArray[2], 1.0);
  EXPECT_EQ(st.dashPhase, 7.0);
  st.lineWidth = 2.5;
  // Pointing the state at itself gives a non-null link, which the copy must drop: a copy starts
  // outside the stack.
  st.next = &st; // not copied

  std::unique_ptr<SplashDrawState> copy(SplashDrawState::copyFrom(&st));
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->lineWidth, 2.5);
  ASSERT_EQ(copy->dashCount, 3);
  EXPECT_NE(copy->dashArray, st.dashArray);
  EXPECT_NE(copy->fillPattern, st.fillPattern);
  EXPECT_NE(copy->clip, st.clip);
  // Changing the copy leaves the original alone.
  const unsigned char white[4] = {255, 255, 255, 0};
  // From here each change hits an object the state reaches through a pointer. A shallow copy would
  // let the new color, dash length or clip appear in st as well.
  copy->useFillPattern(new SplashSolidColor(white));
  copy->dashArray[0] = 99;
  copy->clip->intersectRect(10, 10, 20, 20);
  std::unique_ptr<SplashVectorPath> tri(
      splashtest::polyline({{0.5, 0.5}, {50.5, 0.5}, {0.5, 50.5}}, true));
  copy->clip->intersectPath(tri.get(), 1.0, false);
  st.fillPattern->colorAt(0, 0, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(st.dashArray[0], 3.0);
  EXPECT_EQ(st.clip->xMax(), 199);
  EXPECT_EQ(st.clip->pathCount(), 0);
  st.next = nullptr;

  // A null array with count 0 removes the dash but still stores the phase.
  st.setLineDash(nullptr, 0, 1.5);
  EXPECT_EQ(st.dashArray, nullptr);
  EXPECT_EQ(st.dashCount, 0);
  EXPECT_EQ(st.dashPhase, 1.5);
  std::unique_ptr<SplashDrawState> undashed(new SplashDrawState(st));
  EXPECT_EQ(undashed->dashArray, nullptr);
  EXPECT_EQ(undashed->dashCount, 0);

  // Replacing an object by itself keeps it.
  st.useScreen(st.screen);
  // Reading the size touches the screen again. Had useScreen deleted the old object without
  // comparing pointers, st.screen would dangle here.
  EXPECT_EQ(st.screen->size(), 10);
  st.useScreen(new SplashDitherScreen(4));
  EXPECT_EQ(st.screen->size(), 4);
}

} // namespace
