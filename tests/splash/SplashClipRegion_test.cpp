// Clip regions: rectangles, folded rectangle paths, clip paths, classification and copies.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "splash/SplashClipRegion.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::polyline;
using splashtest::Pt;
using splashtest::scanFill;

namespace {

// Pixel bounds with both ends included: {0, 0, 10, 10} is 11 pixels wide and high.
struct Box {
  int xMin, yMin, xMax, yMax;
};

void expectBox(const SplashClipRegion &c, Box b, const char *name) {
  EXPECT_EQ(c.xMin(), b.xMin) << name;
  EXPECT_EQ(c.yMin(), b.yMin) << name;
  EXPECT_EQ(c.xMax(), b.xMax) << name;
  EXPECT_EQ(c.yMax(), b.yMax) << name;
}

// Corners are sorted, then each is rounded down, so -3.2 becomes -4 and -0.1 becomes -1; cutting
// off the fraction would give -3 and 0. Infinite sides end at 2^30 either way, which keeps them
// within int range.
TEST(SplashClipRegionTest, RectanglesAreFlooredAndNarrowed) {
  struct Case {
    const char *name;
    double r[4];
    std::vector<std::vector<double>> narrow;
    Box want;
  } cases[] = {
      {"half-pixel rectangle", {0.5, 0.5, 10.5, 10.5}, {}, {0, 0, 10, 10}},
      {"corners in any order", {10.5, 10.5, 0.5, 0.5}, {}, {0, 0, 10, 10}},
      {"negative coordinates", {-3.2, -0.1, 4.9, 2.0}, {}, {-4, -1, 4, 2}},
      {"narrowed", {0, 0, 99, 99}, {{20.7, 30.2, 5.5, 60.9}}, {5, 30, 20, 60}},
      {"widening ignored", {10, 10, 20, 20}, {{0, 0, 50, 50}}, {10, 10, 20, 20}},
      {"two narrowings", {0, 0, 99, 99}, {{10, 0, 99, 99}, {0, 0, 50, 40.5}}, {10, 0, 50, 40}},
      {"infinite sides saturate",
       {-std::numeric_limits<double>::infinity(), 0, 5, std::numeric_limits<double>::infinity()},
       {},
       {-(1 << 30), 0, 5, 1 << 30}},
  };
  for (const Case &c : cases) {
    SplashClipRegion clip(c.r[0], c.r[1], c.r[2], c.r[3]);
    // Each rectangle can only shrink what is left: x 10..99 and then 0..50 leaves 10..50.
    for (const auto &n : c.narrow) {
      EXPECT_EQ(clip.intersectRect(n[0], n[1], n[2], n[3]), kSplashOk);
    }
    expectBox(clip, c.want, c.name);
    // Rectangles change only the bounds and are never kept as paths.
    EXPECT_EQ(clip.pathCount(), 0);
  }
  // NaN compares false with everything, so ordinary minimum and maximum tests would not reliably
  // notice it. One NaN corner must empty the region, both at construction and when narrowing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SplashClipRegion clip(nan, 0, 10, 10);
  EXPECT_TRUE(clip.isEmpty());
  SplashClipRegion clip2(0, 0, 10, 10);
  clip2.intersectRect(0, nan, 5, 5);
  EXPECT_TRUE(clip2.isEmpty());
  EXPECT_EQ(clip2.classifyRect(0, 0, 1, 1), kClipAllOutside);
}

// A closed path with four axis-parallel sides is absorbed into the bounds, whichever way it turns
// and wherever it starts. The half-pixel square follows the same rounding as a rectangle:
// 2.5..12.5 becomes 2..12.
TEST(SplashClipRegionTest, RectanglePathsFoldIntoTheRectangle) {
  struct Case {
    const char *name;
    std::vector<Pt> pts;
    bool folds;
    Box want;
  } cases[] = {
      {"across first", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, {0, 0, 10, 10}},
      {"down first", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true, {0, 0, 10, 10}},
      {"half-pixel square",
       {{2.5, 3.5}, {12.5, 3.5}, {12.5, 8.5}, {2.5, 8.5}},
       true,
       {2, 3, 12, 8}},
      {"starting at another corner", {{10, 10}, {0, 10}, {0, 0}, {10, 0}}, true, {0, 0, 10, 10}},
      {"slanted quadrilateral", {{0, 0}, {10, 1}, {10, 10}, {0, 10}}, false, {0, 0, 99, 99}},
      {"triangle", {{0, 0}, {10, 0}, {0, 10}}, false, {0, 0, 99, 99}},
  };
  for (const Case &c : cases) {
    SplashClipRegion clip(0, 0, 99, 99);
    std::unique_ptr<SplashVectorPath> path(polyline(c.pts, true));
    EXPECT_EQ(clip.intersectPath(path.get(), 1.0, false), kSplashOk);
    EXPECT_EQ(clip.pathCount(), c.folds ? 0 : 1) << c.name;
    // A path that does not fold leaves the rectangle at 0..99, even though it lets less through;
    // bounds() is what takes its box into account.
    expectBox(clip, c.want, c.name);
    // Being wholly inside can be checked only for folded shapes, since a region holding a path
    // reports any overlapping rectangle as partial.
    if (c.folds) {
      EXPECT_EQ(clip.classifyRect(c.want.xMin, c.want.yMin, c.want.xMax, c.want.yMax),
                kClipAllInside)
          << c.name;
    }
  }
}

// The bounds of what a clip may let through: its rectangle narrowed to the box of every path
// (the pixels floor(min) .. floor(max) of the path's points); false when nothing is left.
TEST(SplashClipRegionTest, BoundsNarrowTheRectangleToEachPath) {
  // For the two paths, the boxes 10..60 by 10..60 and 30..90 by 0..50 meet in 30..60 by 10..50.
  // The paths apart each fit the rectangle, but 0..10 and 50..60 share nothing, hence false.
  struct Case {
    const char *name;
    std::vector<std::vector<Pt>> paths;
    bool any;
    Box want;
  } cases[] = {
      {"the rectangle alone", {}, true, {0, 0, 99, 99}},
      {"a triangle", {{{10.5, 20}, {40, 20}, {25, 60.2}}}, true, {10, 20, 40, 60}},
      {"a triangle past the rectangle", {{{-50, 50}, {150, 50}, {50, 150}}}, true, {0, 50, 99, 99}},
      {"two paths", {{{10, 10}, {60, 10}, {10, 60}}, {{30, 0}, {90, 50}, {30, 50}}}, true,
       {30, 10, 60, 50}},
      {"paths apart", {{{0, 0}, {10, 0}, {0, 10}}, {{50, 50}, {60, 50}, {50, 60}}}, false, {}},
  };
  for (const Case &c : cases) {
    SplashClipRegion clip(0, 0, 99, 99);
    for (const std::vector<Pt> &pts : c.paths) {
      std::unique_ptr<SplashVectorPath> path(polyline(pts, true));
      clip.intersectPath(path.get(), 1.0, false);
    }
    Box got{};
    EXPECT_EQ(clip.bounds(&got.xMin, &got.yMin, &got.xMax, &got.yMax), c.any) << c.name;
    // The coordinates have meaning only when bounds() returns true.
    if (c.any) {
      EXPECT_EQ(got.xMin, c.want.xMin) << c.name;
      EXPECT_EQ(got.yMin, c.want.yMin) << c.name;
      EXPECT_EQ(got.xMax, c.want.xMax) << c.name;
      EXPECT_EQ(got.yMax, c.want.yMax) << c.name;
    }
  }
}

// A path that encloses nothing lets nothing through; treating it as no restriction would instead
// leave the whole rectangle open.
TEST(SplashClipRegionTest, PathWithoutEdgesEmptiesTheClip) {
  SplashClipRegion clip(0, 0, 99, 99);
  SplashVectorPath point;
  point.startSubpath(50, 50);
  clip.intersectPath(&point, 1.0, false);
  EXPECT_TRUE(clip.isEmpty());
  // The boxes probe the full rectangle, the lone point itself, a surrounding area and one wholly
  // outside.
  for (const Box &b :
       {Box{0, 0, 99, 99}, Box{50, 50, 50, 50}, Box{-10, -10, 200, 200}, Box{-10, -10, -1, -1}}) {
    EXPECT_EQ(clip.classifyRect(b.xMin, b.yMin, b.xMax, b.yMax), kClipAllOutside);
    EXPECT_EQ(clip.classifySpan(b.xMin, b.xMax, b.yMin), kClipAllOutside);
    EXPECT_FALSE(clip.containsPoint(b.xMin, b.yMin));
  }
  // A path with a non-finite point has no edges either.
  SplashClipRegion clip2(0, 0, 99, 99);
  std::unique_ptr<SplashVectorPath> bad(
      polyline({{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 5}, {5, 5}}, true));
  clip2.intersectPath(bad.get(), 1.0, true);
  EXPECT_EQ(clip2.classifySpan(0, 99, 50), kClipAllOutside);
}

TEST(SplashClipRegionTest, ClipPathTests) {
  const int w = 40, h = 40;
  SplashClipRegion clip(0, 0, w - 1, h - 1);
  // A wide triangle that covers the whole clip width in the rows near the top.
  std::unique_ptr<SplashVectorPath> tri(
      polyline({{-100.5, -100.5}, {200.5, -100.5}, {20.5, 30.5}}, true));
  clip.intersectPath(tri.get(), 1.0, false);
  ASSERT_EQ(clip.pathCount(), 1);
  // An independent fill of the same triangle under the same rule serves as the reference, one
  // entry per pixel in row order.
  std::vector<char> want = scanFill(tri.get(), false, w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(clip.containsPoint(x, y), want[y * w + x] != 0) << x << "," << y;
    }
  }
  // In row 2 the triangle reaches left to about x = -6, so it is the rectangle that shuts out this
  // point.
  EXPECT_FALSE(clip.containsPoint(-1, 2));
  EXPECT_FALSE(clip.containsPoint(5, h));

  struct SpanCase {
    int x0, x1, y;
    SplashClipTest want;
  } spans[] = {
      {5, 10, 2, kClipAllInside},   // the triangle covers the clip's whole row 2
      {5, 10, 25, kClipPartial},    // row 25 is only partly covered
      {-5, 10, 2, kClipPartial},    // sticks out on the left
      {5, 45, 2, kClipPartial},     // and on the right
      {41, 45, 2, kClipAllOutside}, // beyond the rectangle
      {-9, -1, 2, kClipAllOutside}, {5, 10, -1, kClipAllOutside}, {5, 10, h, kClipAllOutside},
  };
  // Partial does not promise that anything is covered. In row 25 the triangle runs from about x =
  // 15 to 28, so the span 5..10 misses it and is still partial; pixels of a partial span need
  // containsPoint.
  for (const SpanCase &s : spans) {
    EXPECT_EQ(clip.classifySpan(s.x0, s.x1, s.y), s.want) << s.x0 << ".." << s.x1 << " @" << s.y;
  }
  EXPECT_EQ(clip.classifyRect(5, 2, 10, 3), kClipPartial); // paths make any overlap partial
  EXPECT_EQ(clip.classifyRect(50, 2, 60, 3), kClipAllOutside);
  EXPECT_EQ(clip.classifyRect(5, -9, 10, -1), kClipAllOutside);

  // Without paths the rectangle alone decides, so a full fit is inside and one column too many
  // makes it partial.
  SplashClipRegion plain(0, 0, w - 1, h - 1);
  EXPECT_EQ(plain.classifyRect(0, 0, w - 1, h - 1), kClipAllInside);
  EXPECT_EQ(plain.classifyRect(-1, 0, 5, 5), kClipPartial);
  EXPECT_EQ(plain.classifySpan(0, w - 1, 7), kClipAllInside);
}

TEST(SplashClipRegionTest, CopiesAreIndependentAndShareEqualPaths) {
  SplashClipRegion base(0, 0, 99, 99);
  std::unique_ptr<SplashVectorPath> tri(polyline({{0.5, 0.5}, {90.5, 0.5}, {0.5, 90.5}}, true));
  base.intersectPath(tri.get(), 1.0, false);
  // The copy starts with the base's path and then goes its own way: the later path and rectangle
  // must not show in the base.
  SplashClipRegion copy(base);
  std::unique_ptr<SplashVectorPath> tri2(
      polyline({{30.5, 30.5}, {99.5, 30.5}, {30.5, 99.5}}, true));
  copy.intersectPath(tri2.get(), 1.0, false);
  copy.intersectRect(0, 0, 50, 50);
  EXPECT_EQ(copy.pathCount(), 2);
  EXPECT_EQ(base.pathCount(), 1);
  EXPECT_EQ(base.xMax(), 99);
  EXPECT_TRUE(base.containsPoint(5, 5));
  EXPECT_FALSE(copy.containsPoint(5, 5)); // outside the second triangle
  // This point passes every test: 40 + 40 is short of 91, where the first triangle's slanted side
  // lies, 40 is past the second's corner at 30.5, and it is within the narrowed 50.
  EXPECT_TRUE(copy.containsPoint(40, 40));
  EXPECT_FALSE(copy.containsPoint(60, 35)); // outside the narrowed rectangle

  // Adding a path the region already holds changes nothing; the even-odd flag makes it new.
  copy.intersectPath(tri.get(), 1.0, false);
  EXPECT_EQ(copy.pathCount(), 2);
  copy.intersectPath(tri.get(), 1.0, true);
  EXPECT_EQ(copy.pathCount(), 3);

  // Resetting drops the paths too, which is why the full rectangle can be inside again, and must
  // leave the base's path usable.
  copy.resetToRect(0, 0, 9, 9);
  EXPECT_EQ(copy.pathCount(), 0);
  EXPECT_EQ(copy.classifyRect(0, 0, 9, 9), kClipAllInside);
  EXPECT_EQ(base.pathCount(), 1);
  EXPECT_TRUE(base.containsPoint(5, 5));
}

// Models deeply nested saves. Without sharing, 10,000 copies of 1,000 paths would mean ten million
// stored entries; without recognising repeats, the last region would hold 11,000 paths.
TEST(SplashClipRegionTest, DeepSaveChainsOverManyPathsStaySmall) {
  // 1,000 distinct clip paths, then 10,000 nested copies that each clip by one of them again.
  std::vector<std::unique_ptr<SplashVectorPath>> paths;
  for (int i = 0; i < 1000; ++i) {
    // Shifts of a thousandth, up to 0.999, make the paths distinct while the triangles stay nearly
    // the same.
    const double d = i * 0.001;
    paths.emplace_back(polyline({{0.5 + d, 0.5}, {90.5, 1.5 + d}, {2.5, 95.5}}, true));
  }
  std::vector<std::unique_ptr<SplashClipRegion>> stack;
  stack.emplace_back(new SplashClipRegion(0, 0, 99, 99));
  for (const auto &p : paths) {
    stack.back()->intersectPath(p.get(), 1.0, false);
  }
  // Paths that differ this little must still count as different, or the chain below would test far
  // fewer.
  ASSERT_EQ(stack.back()->pathCount(), 1000);
  for (int i = 0; i < 10000; ++i) {
    stack.emplace_back(new SplashClipRegion(*stack.back()));
    stack.back()->intersectPath(paths[i % 1000].get(), 1.0, false);
  }
  EXPECT_EQ(stack.back()->pathCount(), 1000);
  // Near the corner the point is inside all the triangles, while (95, 95) lies beyond their
  // slanted sides.
  EXPECT_TRUE(stack.back()->containsPoint(10, 10));
  EXPECT_FALSE(stack.back()->containsPoint(95, 95));
  // Removes the newest region first, so a copy goes before the one it was made from; the vector's
  // own destructor promises no such order.
  while (!stack.empty()) {
    stack.pop_back();
  }
}

} // namespace
