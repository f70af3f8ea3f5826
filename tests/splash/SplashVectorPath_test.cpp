// Device paths and their flattening into edge lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "splash/SplashEdgeList.h"
#include "splash/SplashMath.h"
#include "splash/SplashVectorPath.h"
#include "splash/support/SplashTestSupport.h"

using splashtest::polyline;

namespace {

enum Op { kStart, kLine, kCurve, kArc, kClose };
// Each operation reads just the leading values of a that it needs: two for a start or a line, four
// for an arc (end, then centre), six for a curve, none for a close. Values left out of an
// initializer are zero. expected is the result code of this one step, so a case can mix steps that
// succeed with steps that are refused.
struct Step {
  Op op;
  double a[6];
  int expected;
};

// Steps of one case share a path, because a result depends on what came before: a line is refused
// with kSplashNoCurrentPoint once a close has ended the subpath, and works again after a new
// start. A start is refused while the current subpath has a single point, yet closing that subpath
// first makes the next start legal.
TEST(SplashVectorPathTest, ResultCodesOfEachOperation) {
  struct Case {
    const char *name;
    std::vector<Step> steps;
  } cases[] = {
      {"line on an empty path", {{kLine, {1, 1}, kSplashNoCurrentPoint}}},
      {"curve on an empty path", {{kCurve, {1, 1, 2, 2, 3, 3}, kSplashNoCurrentPoint}}},
      {"arc on an empty path", {{kArc, {1, 1, 0, 0}, kSplashNoCurrentPoint}}},
      {"close on an empty path", {{kClose, {}, kSplashNoCurrentPoint}}},
      {"second start after a one-point subpath",
       {{kStart, {0, 0}, kSplashOk}, {kStart, {5, 5}, kSplashBogusPath}}},
      {"start after a two-point subpath",
       {{kStart, {0, 0}, kSplashOk}, {kLine, {1, 0}, kSplashOk}, {kStart, {5, 5}, kSplashOk}}},
      {"line after close",
       {{kStart, {0, 0}, kSplashOk},
        {kLine, {1, 0}, kSplashOk},
        {kClose, {}, kSplashOk},
        {kLine, {2, 2}, kSplashNoCurrentPoint},
        {kClose, {}, kSplashNoCurrentPoint},
        {kStart, {3, 3}, kSplashOk}}},
      {"close of a one-point subpath",
       {{kStart, {0, 0}, kSplashOk}, {kClose, {}, kSplashOk}, {kStart, {1, 1}, kSplashOk}}},
  };
  for (const Case &c : cases) {
    SplashVectorPath path;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step &s = c.steps[i];
      int r = -1;
      switch (s.op) {
      case kStart:
        r = path.startSubpath(s.a[0], s.a[1]);
        break;
      case kLine:
        r = path.appendLine(s.a[0], s.a[1]);
        break;
      case kCurve:
        r = path.appendCurve(s.a[0], s.a[1], s.a[2], s.a[3], s.a[4], s.a[5]);
        break;
      case kArc:
        r = path.appendArcCW(s.a[0], s.a[1], s.a[2], s.a[3]);
        break;
      case kClose:
        r = path.closeSubpath();
        break;
      }
      // A mismatch does not stop the loop, so the later steps still run and one run reports every
      // wrong code in the sequence.
      EXPECT_EQ(r, s.expected) << c.name << ", step " << i;
    }
  }
}

std::vector<int> flagsOf(const SplashVectorPath &p) {
  std::vector<int> f;
  for (int i = 0; i < p.length(); ++i) {
    f.push_back(p.flagsAt(i));
  }
  return f;
}

TEST(SplashVectorPathTest, PointFlagsAndCloseRules) {
  const int F = kPointFirst, L = kPointLast, C = kPointClosed, Q = kPointCurve, A = kPointArcCW;
  {
    SplashVectorPath p;
    p.startSubpath(0, 0);
    p.appendLine(10, 0);
    p.appendCurve(12, 2, 12, 8, 10, 10);
    p.appendArcCW(0, 10, 5, 10);
    // A curve stores three points, two controls marked Q and a plain end. An arc stores two, one
    // marked A and then its end. With the start and the line that makes 1 + 1 + 3 + 2 = 7 points,
    // and L sits on the newest one.
    EXPECT_EQ(flagsOf(p), (std::vector<int>{F, 0, Q, Q, 0, A, L}));
    p.closeSubpath(); // last point (0, 10) differs from (0, 0): a line is added
    // Closing moves L from point 6 to the added point 7 and sets C on the first and last points
    // alone; the points between them do not show that the subpath is closed.
    EXPECT_EQ(flagsOf(p), (std::vector<int>{F | C, 0, Q, Q, 0, A, 0, L | C}));
    EXPECT_EQ(p.pointAt(7).x, 0);
    EXPECT_EQ(p.pointAt(7).y, 0);
    double x, y;
    EXPECT_FALSE(p.currentPoint(&x, &y));
  }
  {
    SplashVectorPath p; // last point equals the first: nothing added
    p.startSubpath(1, 1);
    p.appendLine(5, 1);
    p.appendLine(1, 1);
    p.closeSubpath();
    // The count stays at three: the existing last point takes C in place of a duplicate of (1, 1).
    EXPECT_EQ(flagsOf(p), (std::vector<int>{F | C, 0, L | C}));
  }
  {
    SplashVectorPath p; // one point: a zero-length line is added
    p.startSubpath(3, 4);
    p.closeSubpath();
    EXPECT_EQ(flagsOf(p), (std::vector<int>{F | C, L | C}));
    EXPECT_EQ(p.pointAt(1).x, 3);
    EXPECT_EQ(p.pointAt(1).y, 4);
  }
}

TEST(SplashVectorPathTest, AppendPathTranslateCopyAndGrowth) {
  SplashVectorPath a;
  a.startSubpath(0, 0);
  a.appendLine(1, 0);
  std::unique_ptr<SplashVectorPath> b(polyline({{5, 5}, {6, 5}, {6, 6}}, false));
  // b stays owned by its unique_ptr, since appendPath receives a plain pointer and the points are
  // read through a afterwards. The total is 2 + 3 = 5 points.
  a.appendPath(b.get());
  ASSERT_EQ(a.length(), 5);
  double x, y;
  ASSERT_TRUE(a.currentPoint(&x, &y));
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 6);
  // The appended path's subpath is current: a line continues it.
  EXPECT_EQ(a.appendLine(7, 7), kSplashOk);
  // Point 4 was the end of the appended path, (6, 6). Continuing from it has to clear its L, or
  // the subpath would seem to end twice.
  EXPECT_EQ(a.flagsAt(4), 0);
  EXPECT_EQ(a.flagsAt(5), kPointLast);

  // Appending a closed path leaves no current point.
  std::unique_ptr<SplashVectorPath> closed(polyline({{0, 0}, {1, 0}, {1, 1}}, true));
  SplashVectorPath c;
  c.startSubpath(9, 9);
  c.appendLine(9, 8);
  c.appendPath(closed.get());
  EXPECT_FALSE(c.currentPoint(&x, &y));
  EXPECT_EQ(c.appendLine(1, 1), kSplashNoCurrentPoint);

  // The copy is taken before the translation, so its first x staying 0 while that of a becomes 10
  // shows that the two do not share point storage.
  SplashVectorPath copy(a);
  a.translate(10, -2);
  EXPECT_EQ(a.pointAt(0).x, 10);
  EXPECT_EQ(a.pointAt(0).y, -2);
  EXPECT_EQ(copy.pointAt(0).x, 0);
  EXPECT_EQ(copy.length(), a.length());
  EXPECT_EQ(copy.appendLine(8, 8), kSplashOk); // the copy keeps the current subpath

  // A thousand points make the storage grow well past a small path. The last point is checked by
  // value, (999, 5) as 999 % 7 is 5, so that growth which kept the count but lost coordinates
  // would fail.
  SplashVectorPath big;
  big.startSubpath(0, 0);
  for (int i = 1; i < 1000; ++i) {
    big.appendLine(i, i % 7);
  }
  ASSERT_EQ(big.length(), 1000);
  EXPECT_EQ(big.pointAt(999).x, 999);
  EXPECT_EQ(big.pointAt(999).y, 999 % 7);
}

// Ends are listed in path order, even for an edge that runs upwards: the direction shows in
// kEdgeFlipped, and the coordinates are not swapped.
struct EdgeExpect {
  double x0, y0, x1, y1;
  int flags;
};

// The open-end flags S and E appear just where a subpath is open and not closed for filling.
// Closing for a fill adds the edge back to the start, and both that edge and the one before it
// carry L; when the path itself was closed, only its closing edge does. P marks an edge whose y
// decreases, such as (2, 8) to (6, 3). A zero-length edge counts as both horizontal and vertical.
TEST(SplashEdgeListTest, LineFlagsByCloseMode) {
  const int F = kEdgeFirst, L = kEdgeLast, S = kEdgeOpenStart, E = kEdgeOpenEnd,
            H = kEdgeHorizontal, V = kEdgeVertical, P = kEdgeFlipped;
  struct Case {
    const char *name;
    std::vector<splashtest::Pt> pts;
    bool closePath;  // closeSubpath on the path
    bool closeEdges; // flatten with the close flag
    std::vector<EdgeExpect> edges;
  } cases[] = {
      {"open path, stroked",
       {{0, 0}, {10, 0}, {10, 10}},
       false,
       false,
       {{0, 0, 10, 0, F | S | H}, {10, 0, 10, 10, L | E | V}}},
      {"open path, filled: an edge back to the start",
       {{0, 0}, {10, 0}, {10, 10}},
       false,
       true,
       {{0, 0, 10, 0, F | H}, {10, 0, 10, 10, L | V}, {10, 10, 0, 0, L | P}}},
      {"closed path, stroked: no caps",
       {{0, 0}, {10, 0}, {10, 10}},
       true,
       false,
       {{0, 0, 10, 0, F | H}, {10, 0, 10, 10, V}, {10, 10, 0, 0, L | P}}},
      {"single segment", {{2, 8}, {6, 3}}, false, false, {{2, 8, 6, 3, F | L | S | E | P}}},
      {"zero-length segment",
       {{4, 4}, {4, 4}},
       false,
       false,
       {{4, 4, 4, 4, F | L | S | E | H | V}}},
      {"one-point subpath yields nothing", {{4, 4}}, false, true, {}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<SplashVectorPath> path(polyline(c.pts, c.closePath));
    SplashEdgeList el(path.get(), 1.0, c.closeEdges);
    // This must stop the test on a mismatch, because the loop below indexes c.edges by the length
    // of the edge list.
    ASSERT_EQ(el.length(), static_cast<int>(c.edges.size())) << c.name;
    for (int i = 0; i < el.length(); ++i) {
      const SplashEdge &e = el.edgeAt(i);
      const EdgeExpect &x = c.edges[i];
      EXPECT_EQ(e.x0, x.x0) << c.name << " edge " << i;
      EXPECT_EQ(e.y0, x.y0) << c.name << " edge " << i;
      EXPECT_EQ(e.x1, x.x1) << c.name << " edge " << i;
      EXPECT_EQ(e.y1, x.y1) << c.name << " edge " << i;
      EXPECT_EQ(e.flags, x.flags) << c.name << " edge " << i;
      // Slopes exist only for slanted edges: (2, 8) to (6, 3) gives dxdy = 4 / -5 = -0.8 and dydx
      // = -1.25. For horizontal or vertical edges one of the divisions would be by zero, so both
      // fields are expected to be 0.
      if (!(e.flags & (kEdgeHorizontal | kEdgeVertical))) {
        EXPECT_DOUBLE_EQ(e.dxdy, (x.x1 - x.x0) / (x.y1 - x.y0)) << c.name;
        EXPECT_DOUBLE_EQ(e.dydx, (x.y1 - x.y0) / (x.x1 - x.x0)) << c.name;
      } else {
        EXPECT_EQ(e.dxdy, 0);
        EXPECT_EQ(e.dydx, 0);
      }
    }
  }
}

// Checks that the edges form one connected chain from (sx, sy) to (ex, ey).
void expectChain(const SplashEdgeList &el, double sx, double sy, double ex, double ey) {
  // A failure here leaves this helper only, and the calling test goes on. It guards the accesses
  // to the first and last edge below.
  ASSERT_GT(el.length(), 0);
  EXPECT_EQ(el.edgeAt(0).x0, sx);
  EXPECT_EQ(el.edgeAt(0).y0, sy);
  for (int i = 1; i < el.length(); ++i) {
    // The comparison is exact on purpose: neighbouring edges must share the very same point, as
    // even a rounding difference would leave a gap in the outline.
    EXPECT_EQ(el.edgeAt(i).x0, el.edgeAt(i - 1).x1) << i;
    EXPECT_EQ(el.edgeAt(i).y0, el.edgeAt(i - 1).y1) << i;
  }
  EXPECT_EQ(el.edgeAt(el.length() - 1).x1, ex);
  EXPECT_EQ(el.edgeAt(el.length() - 1).y1, ey);
}

TEST(SplashEdgeListTest, CubicSubdivision) {
  SplashVectorPath path;
  path.startSubpath(0, 0);
  path.appendCurve(30, 90, 70, -90, 100, 0);
  {
    SplashEdgeList el(&path, 0.0, false); // never flat enough: one edge per index step
    ASSERT_EQ(el.length(), 1024);
    expectChain(el, 0, 0, 100, 0);
    // The mask drops the horizontal, vertical and flipped bits, which depend on the direction of
    // each small piece, and leaves the flags that tell the ends of the subpath.
    EXPECT_EQ(el.edgeAt(0).flags & kEdgeEndFlags, kEdgeFirst | kEdgeOpenStart);
    EXPECT_EQ(el.edgeAt(1023).flags & kEdgeEndFlags, kEdgeLast | kEdgeOpenEnd);
    for (int i = 1; i < 1023; ++i) {
      ASSERT_EQ(el.edgeAt(i).flags & kEdgeEndFlags, 0) << i;
    }
    // Equal parameter steps: the point at index 512 is the curve at t = 1/2.
    EXPECT_DOUBLE_EQ(el.edgeAt(512).x0, 50);
    EXPECT_DOUBLE_EQ(el.edgeAt(512).y0, 0);
    // Index 256 of 1024 is t = 1/4. The factors are the cubic weights 3(3/4)²(1/4), 3(3/4)(1/4)²
    // and (1/4)³, applied to x = 30, 70 and 100; the start contributes nothing as its x is 0. The
    // result is 24.0625.
    EXPECT_DOUBLE_EQ(el.edgeAt(256).x0, 0.421875 * 30 + 0.140625 * 70 + 0.015625 * 100);
  }
  {
    // A coarse flatness stops early; every point lies on the curve.
    SplashEdgeList el(&path, 10.0, false);
    EXPECT_GT(el.length(), 1);
    EXPECT_LT(el.length(), 64);
    expectChain(el, 0, 0, 100, 0);
  }
  {
    // A straight cubic whose controls sit on the chord midpoint is one edge.
    SplashVectorPath straight;
    straight.startSubpath(0, 0);
    straight.appendCurve(5, 5, 5, 5, 10, 10);
    SplashEdgeList el(&straight, 0.0, false);
    ASSERT_EQ(el.length(), 1);
    EXPECT_EQ(el.edgeAt(0).flags & kEdgeEndFlags,
              kEdgeFirst | kEdgeLast | kEdgeOpenStart | kEdgeOpenEnd);
  }
}

TEST(SplashEdgeListTest, ClockwiseArcs) {
  struct Case {
    const char *name;
    double px, py, ex, ey;
    // Expected count at radius 100 and flatness 1. A piece of 11.25 degrees strays 100 × (1 - cos
    // 5.625°), about 0.48, from the arc, while one of 22.5 degrees would stray about 1.92. So a
    // full turn takes 32 pieces and a quarter 8. Equal start and end points mean a full turn, not
    // an empty arc.
    int edges;
  } cases[] = {
      // Quadrant 0 from the left point to the top: 11.25-degree pieces are within 1 pixel.
      {"quarter in quadrant 0", -100, 0, 0, -100, 8},
      {"quarter in quadrant 2", 100, 0, 0, 100, 8},
      {"half turn from the top", 0, -100, 0, 100, 16},
      {"full turn from the right", 100, 0, 100, 0, 32},
      {"three quarters", -100, 0, -0.0, 100, 24},
  };
  for (const Case &c : cases) {
    SplashVectorPath path;
    path.startSubpath(c.px, c.py);
    path.appendArcCW(c.ex, c.ey, 0, 0);
    SplashEdgeList el(&path, 1.0, false);
    EXPECT_EQ(el.length(), c.edges) << c.name;
    expectChain(el, c.px, c.py, c.ex, c.ey);
    double turned = 0;
    for (int i = 0; i < el.length(); ++i) {
      const SplashEdge &e = el.edgeAt(i);
      EXPECT_NEAR(std::hypot(e.x1, e.y1), 100, 1e-9) << c.name << " edge " << i;
      // Clockwise on the screen (y down): the cross product of the ends is positive.
      EXPECT_GT(e.x0 * e.y1 - e.y0 * e.x1, 0) << c.name << " edge " << i;
      // atan2 of the cross and dot products is the signed angle the edge spans at the centre. The
      // sum tells a short arc from a long one between the same ends, which the end points alone
      // cannot; 8 edges must add up to a quarter turn.
      turned += std::atan2(e.x0 * e.y1 - e.y0 * e.x1, e.x0 * e.x1 + e.y0 * e.y1);
    }
    EXPECT_NEAR(turned, c.edges / 32.0 * 2 * M_PI, 1e-9) << c.name;
    EXPECT_EQ(el.edgeAt(0).flags & kEdgeEndFlags, kEdgeFirst | kEdgeOpenStart) << c.name;
    EXPECT_EQ(el.edgeAt(el.length() - 1).flags & kEdgeEndFlags, kEdgeLast | kEdgeOpenEnd) << c.name;
  }
  // A start that is on the same side but past the end goes all the way round.
  SplashVectorPath path;
  // The start lies 30 degrees left of the top and the end 60 degrees left of it. Going clockwise
  // from start to end therefore takes 330 degrees, more than the 24 pieces of three quarters,
  // whereas the short way back would need only a few.
  path.startSubpath(-50, -86.60254037844386);
  path.appendArcCW(-86.60254037844386, -50, 0, 0);
  SplashEdgeList el(&path, 1.0, true);
  EXPECT_GT(el.length(), 24);
}

// Edges are ordered by the y of their upper end and then by its x, so (3, 2) comes before (5, 2).
// They are added with flags 0, and addEdge itself marks the one that runs upwards.
TEST(SplashEdgeListTest, SortByTop) {
  SplashEdgeList el;
  el.addEdge(5, 9, 5, 2, 0);  // flipped: top is (5, 2)
  el.addEdge(3, 2, 8, 7, 0);  // top (3, 2)
  el.addEdge(0, 1, 9, 1, 0);  // horizontal at 1
  el.addEdge(7, 4, 1, 12, 0); // top (7, 4)
  el.sortByTop();
  const double tops[4][2] = {{0, 1}, {3, 2}, {5, 2}, {7, 4}};
  for (int i = 0; i < 4; ++i) {
    const SplashEdge &e = el.edgeAt(i);
    // Sorting leaves the ends of an edge in place, so the upper end of a flipped edge is its
    // second point.
    const bool flipped = e.flags & kEdgeFlipped;
    EXPECT_EQ(flipped ? e.x1 : e.x0, tops[i][0]) << i;
    EXPECT_EQ(flipped ? e.y1 : e.y0, tops[i][1]) << i;
  }
}

TEST(SplashEdgeListTest, NonFiniteAndFarPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, inf, -inf}) {
    SplashVectorPath path;
    path.startSubpath(0, 0);
    path.appendLine(10, 0);
    path.appendLine(bad, 5);
    // One bad coordinate empties the whole list, including the sound edge from (0, 0) to (10, 0),
    // whether or not the subpath is closed for filling.
    EXPECT_EQ(SplashEdgeList(&path, 1.0, true).length(), 0) << bad;
    EXPECT_EQ(SplashEdgeList(&path, 1.0, false).length(), 0) << bad;
  }
  {
    // Curve points that overflow while subdividing poison the list as well.
    SplashVectorPath path;
    // Every coordinate is finite, but the distance from -1.7e308 to 1.7e308 is beyond the range of
    // a double. The loop accepts an empty list too: it requires that any edge which remains has
    // finite x values.
    path.startSubpath(-1.7e308, 0);
    path.appendCurve(1.7e308, 1.7e308, -1.7e308, 1.7e308, 1.7e308, 0);
    SplashEdgeList el(&path, 1.0, true);
    for (int i = 0; i < el.length(); ++i) {
      ASSERT_TRUE(std::isfinite(el.edgeAt(i).x0) && std::isfinite(el.edgeAt(i).x1));
    }
  }
  // Far coordinates are clipped to the guard box; the part inside keeps its geometry.
  for (double far : {1e9, 1e300, 1.7e308}) {
    SplashVectorPath path;
    path.startSubpath(-far, 5.5);
    path.appendLine(far, 5.7);
    SplashEdgeList el(&path, 1.0, false);
    ASSERT_GT(el.length(), 0) << far;
    for (int i = 0; i < el.length(); ++i) {
      const SplashEdge &e = el.edgeAt(i);
      EXPECT_LE(std::fabs(e.x0), kSplashGuard);
      EXPECT_LE(std::fabs(e.x1), kSplashGuard);
      // y rises along the line from 5.5 to 5.7, so clipping in x must keep both ends of each edge
      // within that band. At 1.7e308 the width of the line itself overflows a double, which
      // clipping has to survive.
      EXPECT_GE(e.y0, 5.5);
      EXPECT_LE(e.y1, 5.7);
    }
    // Clipping moves the ends of the line, yet the outermost edges that remain must still carry
    // the open-end flags.
    EXPECT_EQ(el.edgeAt(0).flags & kEdgeEndFlags, kEdgeFirst | kEdgeOpenStart);
    EXPECT_EQ(el.edgeAt(el.length() - 1).flags & kEdgeEndFlags, kEdgeLast | kEdgeOpenEnd);
  }
  {
    SplashVectorPath path; // wholly below the guard box: nothing
    path.startSubpath(0, 1e12);
    path.appendLine(50, 2e12);
    // Nothing may be left along the border of the box in place of the far line, even with the
    // subpath closed.
    EXPECT_EQ(SplashEdgeList(&path, 1.0, true).length(), 0);
  }
}

} // namespace
