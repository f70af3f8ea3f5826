// Scan conversion: golden fills computed from the geometry, runs, point and run tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "splash/SplashEdgeList.h"
#include "splash/SplashSpanScanner.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::convexFill;
using splashtest::gridText;
using splashtest::polyline;
using splashtest::Pt;
using splashtest::scanFill;

namespace {

constexpr int kW = 80, kH = 80;

TEST(SplashSpanScannerTest, ConvexShapesPaintFloorOfTheirExtentPerRow) {
  struct Case {
    const char *name;
    std::vector<Pt> poly;
  } cases[] = {
      {"rectangle", {{10.3, 20.6}, {30.2, 20.6}, {30.2, 40.1}, {10.3, 40.1}}},
      {"rectangle drawn the other way", {{10.3, 20.6}, {10.3, 40.1}, {30.2, 40.1}, {30.2, 20.6}}},
      {"triangle", {{10.5, 10.5}, {60.5, 30.5}, {20.5, 70.5}}},
      {"thin sliver", {{2.25, 3.5}, {77.75, 5.25}, {2.5, 6.75}}},
      {"diamond", {{40.5, 1.5}, {70.25, 40.5}, {40.5, 78.75}, {9.75, 40.5}}},
      {"steep needle", {{30.1, 2.2}, {30.9, 2.2}, {31.4, 77.7}}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<SplashVectorPath> path(polyline(c.poly, true));
    for (bool eo : {false, true}) {
      std::vector<char> got = scanFill(path.get(), eo, kW, kH);
      std::vector<char> want = convexFill(c.poly, kW, kH);
      EXPECT_EQ(got, want) << c.name << (eo ? " (even-odd)" : "") << "\ngot\n"
                           << gridText(got, kW, kH) << "want\n"
                           << gridText(want, kW, kH);
    }
  }
  // The rectangle as the issue states it: columns 10..30 of rows 20..40.
  std::unique_ptr<SplashVectorPath> rect(
      polyline({{10.3, 20.6}, {30.2, 20.6}, {30.2, 40.1}, {10.3, 40.1}}, true));
  std::vector<char> got = scanFill(rect.get(), false, kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(got[y * kW + x], x >= 10 && x <= 30 && y >= 20 && y <= 40) << x << "," << y;
    }
  }
}

TEST(SplashSpanScannerTest, NestedSquaresUnderBothRules) {
  SplashVectorPath path;
  for (double lo : {10.5, 20.5}) {
    const double hi = lo == 10.5 ? 50.5 : 40.5;
    path.startSubpath(lo, lo);
    path.appendLine(hi, lo);
    path.appendLine(hi, hi);
    path.appendLine(lo, hi);
    path.closeSubpath();
  }
  std::vector<char> nonZero = scanFill(&path, false, kW, kH);
  std::vector<char> evenOdd = scanFill(&path, true, kW, kH);
  int holes = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool outer = x >= 10 && x <= 50 && y >= 10 && y <= 50;
      const bool hole = x >= 21 && x <= 39 && y >= 21 && y <= 39;
      holes += hole;
      EXPECT_EQ(nonZero[y * kW + x], outer) << x << "," << y;
      EXPECT_EQ(evenOdd[y * kW + x], outer && !hole) << x << "," << y;
    }
  }
  EXPECT_EQ(holes, 19 * 19);
}

TEST(SplashSpanScannerTest, RunsPointsAndSpans) {
  // Two triangles side by side and a ring, even-odd.
  SplashVectorPath path;
  path.startSubpath(2.5, 2.5);
  path.appendLine(12.5, 2.5);
  path.appendLine(7.5, 12.5);
  path.closeSubpath();
  path.startSubpath(20.5, 2.5);
  path.appendLine(30.5, 2.5);
  path.appendLine(25.5, 12.5);
  path.closeSubpath();
  SplashEdgeList el(&path, 1.0, true);
  el.sortByTop();
  SplashSpanScanner sc(&el, true);
  EXPECT_EQ(sc.xMin(), 2);
  EXPECT_EQ(sc.yMin(), 2);
  EXPECT_EQ(sc.xMax(), 30);
  EXPECT_EQ(sc.yMax(), 12);

  int x0, x1;
  ASSERT_TRUE(sc.nextSpan(5, &x0, &x1));
  EXPECT_EQ(x0, 3);
  EXPECT_EQ(x1, 11);
  ASSERT_TRUE(sc.nextSpan(5, &x0, &x1));
  EXPECT_EQ(x0, 21);
  EXPECT_EQ(x1, 29);
  EXPECT_FALSE(sc.nextSpan(5, &x0, &x1));

  struct PointCase {
    int x, y;
    bool inside;
  } points[] = {{3, 5, true},    {7, 2, true},   {2, 2, true},   {12, 2, true},
                {13, 2, false},  {16, 5, false}, {25, 11, true}, {25, 12, true},
                {25, 13, false}, {1, 5, false},  {31, 5, false}, {7, 1, false}};
  for (const PointCase &p : points) {
    EXPECT_EQ(sc.containsPoint(p.x, p.y), p.inside) << p.x << "," << p.y;
  }
  struct SpanCase {
    int x0, x1, y;
    bool inside;
  } spans[] = {{3, 11, 5, true},  {3, 12, 5, false}, {4, 10, 5, true},   {21, 29, 5, true},
               {3, 29, 5, false}, {5, 5, 5, true},   {14, 16, 5, false}, {7, 7, 12, true},
               {2, 12, 2, true},  {2, 13, 2, false}};
  for (const SpanCase &s : spans) {
    EXPECT_EQ(sc.containsSpan(s.x0, s.x1, s.y), s.inside) << s.x0 << ".." << s.x1 << " @" << s.y;
  }
  int lo, hi;
  sc.rowBounds(5, &lo, &hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 29);
  sc.rowBounds(40, &lo, &hi);
  EXPECT_EQ(lo, 31);
  EXPECT_EQ(hi, 30);
}

TEST(SplashSpanScannerTest, RowsInAnyOrderGiveTheSameRuns) {
  std::unique_ptr<SplashVectorPath> path(
      polyline({{10.5, 10.5}, {60.5, 30.5}, {20.5, 70.5}, {5.25, 40.75}}, true));
  SplashEdgeList el(path.get(), 1.0, true);
  el.sortByTop();
  SplashSpanScanner down(&el, false);
  std::vector<std::pair<int, int>> first(kH, {0, -1});
  for (int y = 0; y < kH; ++y) {
    int x0, x1;
    if (down.nextSpan(y, &x0, &x1)) {
      first[y] = {x0, x1};
    }
  }
  SplashSpanScanner mixed(&el, false);
  for (int y : {70, 10, 40, 39, 11, 75, 0, 30, 31, 69}) {
    int x0 = 0, x1 = -1;
    mixed.nextSpan(y, &x0, &x1);
    EXPECT_EQ(std::make_pair(x0, x1), first[y]) << y;
    EXPECT_EQ(mixed.containsPoint(first[y].first, y), first[y].second >= first[y].first) << y;
  }
}

TEST(SplashSpanScannerTest, HorizontalEdgesGiveCrossingsWithoutWinding) {
  // A degenerate path along one row: its pixels are touched but nothing beside them is inside.
  std::unique_ptr<SplashVectorPath> path(polyline({{2.5, 5.5}, {12.5, 5.5}}, false));
  SplashEdgeList el(path.get(), 1.0, true);
  el.sortByTop();
  SplashSpanScanner sc(&el, false);
  int x0, x1;
  ASSERT_TRUE(sc.nextSpan(5, &x0, &x1));
  EXPECT_EQ(x0, 2);
  EXPECT_EQ(x1, 12);
  EXPECT_FALSE(sc.nextSpan(5, &x0, &x1));
  EXPECT_TRUE(sc.containsSpan(2, 12, 5));
  EXPECT_FALSE(sc.containsPoint(13, 5));
  EXPECT_FALSE(sc.containsPoint(5, 6));

  SplashEdgeList empty;
  SplashSpanScanner none(&empty, false);
  EXPECT_EQ(none.xMin(), 1);
  EXPECT_EQ(none.yMin(), 1);
  EXPECT_EQ(none.xMax(), 0);
  EXPECT_EQ(none.yMax(), 0);
  EXPECT_FALSE(none.nextSpan(0, &x0, &x1));
  EXPECT_FALSE(none.containsPoint(0, 0));
}

TEST(SplashSpanScannerTest, FarEdgesKeepTheWindingInside) {
  // A rectangle reaching 1e30 pixels to the left and 1e300 to the right: inside the pixmap
  // every pixel of rows 10..30 is covered.
  for (bool eo : {false, true}) {
    std::unique_ptr<SplashVectorPath> path(
        polyline({{-1e30, 10.5}, {1e300, 10.5}, {1e300, 30.5}, {-1e30, 30.5}}, true));
    std::vector<char> got = scanFill(path.get(), eo, kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(got[y * kW + x], y >= 10 && y <= 30) << x << "," << y;
      }
    }
    // A triangle whose far corner lies 1e20 pixels up and left: inside the pixmap its two
    // long sides are the parallel lines y = x - 50 and y = x + 50, cut by x + y = 91.
    std::unique_ptr<SplashVectorPath> tri(
        polyline({{-1e20, -1e20}, {70.5, 20.5}, {20.5, 70.5}}, true));
    std::vector<char> t = scanFill(tri.get(), eo, kW, kH);
    std::vector<char> want =
        convexFill({{-250, -200}, {-200, -250}, {70.5, 20.5}, {20.5, 70.5}}, kW, kH);
    EXPECT_EQ(t, want) << "got\n" << gridText(t, kW, kH) << "want\n" << gridText(want, kW, kH);
  }
}

} // namespace
