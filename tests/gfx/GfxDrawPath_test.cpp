/*
 * Checks how drawing paths collect points into subpaths, close them, grow their storage and copy
 * themselves. A moveto is only held as a pending point; the next line, curve or close turns it
 * into a subpath. The describe() helpers turn the finished subpaths into text, so that one
 * comparison covers points, curve flags and the closed state.
 */
#include "gfx/GfxDrawPath.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// "(x,y)" per point, a "*" after control points, and "closed" at the end when closed.
std::string describe(const GfxDrawSubpath *sub) {
  std::string out;
  for (int i = 0; i < sub->pointCount(); ++i) {
    // %g prints six significant digits, at most 13 characters per number, so 64 bytes hold any
    // point.
    char buf[64];
    snprintf(buf, sizeof(buf), "(%g,%g)%s", sub->pointX(i), sub->pointY(i),
             sub->isCurvePoint(i) ? "*" : "");
    out += buf;
  }
  return out + (sub->isClosed() ? " closed" : "");
}

// A pending moveto does not show up here, because it is not yet counted as a subpath.
std::vector<std::string> describe(const GfxDrawPath &path) {
  std::vector<std::string> out;
  for (int i = 0; i < path.subpathCount(); ++i) {
    out.push_back(describe(path.subpath(i)));
  }
  return out;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(GfxDrawPath, PendingMovetoAndSubpaths) {
  GfxDrawPath path;
  EXPECT_FALSE(path.hasCurrentPoint());
  EXPECT_EQ(path.subpathCapacity(), 16);
  path.beginSubpath(0, 0);
  EXPECT_TRUE(path.hasCurrentPoint());
  EXPECT_FALSE(path.hasSubpaths());
  // Replaces the pending (0,0), which leaves no subpath behind.
  path.beginSubpath(5, 5);
  path.addLine(6, 6);
  EXPECT_EQ(describe(path), Strings{"(5,5)(6,6)"});
  EXPECT_FALSE(path.isJustMoved());

  path.beginSubpath(1, 2);
  path.addCurve(3, 4, 5, 6, 7, 8);
  path.addLine(9, 9);
  EXPECT_EQ(describe(path), (Strings{"(5,5)(6,6)", "(1,2)(3,4)*(5,6)*(7,8)(9,9)"}));
  EXPECT_EQ(path.lastX(), 9);
}

TEST(GfxDrawPath, Closing) {
  GfxDrawPath moveClose;
  moveClose.beginSubpath(1, 1);
  moveClose.closeSubpath();
  EXPECT_EQ(describe(moveClose), Strings{"(1,1) closed"});

  struct Case {
    std::vector<double> points; // x, y pairs after the first point (0, 0)
    // Closing appends the first point unless the last one equals it exactly. 1e-9 is already
    // different, and NaN equals nothing, so both get a closing point.
    std::string closed;
  } cases[] = {
      {{10, 0, 0, 0}, "(0,0)(10,0)(0,0) closed"},
      {{10, 0}, "(0,0)(10,0)(0,0) closed"},
      {{10, 0, 0, 1e-9}, "(0,0)(10,0)(0,1e-09)(0,0) closed"},
      {{10, 0, 0, NAN}, "(0,0)(10,0)(0,nan)(0,0) closed"},
  };
  for (const Case &c : cases) {
    GfxDrawSubpath sub(0, 0);
    for (size_t i = 0; i < c.points.size(); i += 2) {
      sub.addLine(c.points[i], c.points[i + 1]);
    }
    sub.closeSubpath();
    EXPECT_EQ(describe(&sub), c.closed);
    // The last point now equals the first, so a second close adds nothing.
    sub.closeSubpath();
    EXPECT_EQ(describe(&sub), c.closed) << "closing twice";
  }
}

TEST(GfxDrawPath, CapacityGrowsBySixteen) {
  struct Case {
    int lines;    // lines added after the first point
    bool curve;   // then a curve
    // The first point counts too: 15 lines make 16 points and fit, 16 lines need 32 slots. A curve
    // takes three more, so 12 lines and a curve fill 16 exactly.
    int capacity; // afterwards
  } cases[] = {
      {15, false, 16}, {16, false, 32}, {12, true, 16}, {13, true, 32}, {31, false, 32},
  };
  for (const Case &c : cases) {
    GfxDrawSubpath sub(0, 0);
    for (int i = 0; i < c.lines; ++i) {
      sub.addLine(i, i);
    }
    if (c.curve) {
      sub.addCurve(1, 1, 2, 2, 3, 3);
      EXPECT_TRUE(sub.isCurvePoint(sub.pointCount() - 3));
      EXPECT_TRUE(sub.isCurvePoint(sub.pointCount() - 2));
      EXPECT_FALSE(sub.isCurvePoint(sub.pointCount() - 1));
      EXPECT_FALSE(sub.isCurvePoint(sub.pointCount() - 4));
    }
    EXPECT_EQ(sub.pointCapacity(), c.capacity) << c.lines << (c.curve ? " + curve" : "");
  }

  GfxDrawPath path;
  for (int i = 0; i < 17; ++i) {
    path.beginSubpath(i, 0);
    path.addLine(i, 1);
  }
  EXPECT_EQ(path.subpathCount(), 17);
  EXPECT_EQ(path.subpathCapacity(), 32);
}

TEST(GfxDrawPath, CloneAppendAndOffset) {
  GfxDrawPath path;
  for (int i = 0; i < 20; ++i) {
    path.beginSubpath(i, 0);
    path.addLine(i, 1);
  }
  // Left pending, so that the clone has to carry it over as well as the 20 subpaths.
  path.beginSubpath(7, 7);
  std::unique_ptr<GfxDrawPath> copy(path.clone());
  EXPECT_EQ(describe(*copy), describe(path));
  EXPECT_EQ(copy->subpathCapacity(), path.subpathCapacity());
  EXPECT_TRUE(copy->isJustMoved());
  EXPECT_EQ(copy->pendingX(), 7);
  // The copy is independent.
  path.addLine(8, 8);
  path.offsetBy(100, 0);
  EXPECT_EQ(copy->subpathCount(), 20);
  EXPECT_EQ(copy->subpath(0)->pointX(0), 0);
  EXPECT_EQ(path.subpath(20)->pointX(1), 108);

  GfxDrawPath target;
  target.beginSubpath(0, 0);
  target.addLine(1, 1);
  target.beginSubpath(5, 5);
  // Both pending points are dropped: 1 + 20 subpaths result. Here the capacity becomes exactly the
  // 21 needed, not a multiple of 16.
  target.appendPath(copy.get());
  EXPECT_EQ(target.subpathCount(), 21);
  EXPECT_EQ(target.subpathCapacity(), 21);
  EXPECT_FALSE(target.isJustMoved());
  EXPECT_EQ(describe(target.subpath(20)), "(19,0)(19,1)");

  GfxDrawSubpath sub(1, 1);
  sub.addCurve(2, 2, 3, 3, 4, 4);
  std::unique_ptr<GfxDrawSubpath> subCopy(sub.clone());
  sub.closeSubpath();
  EXPECT_EQ(describe(subCopy.get()), "(1,1)(2,2)*(3,3)*(4,4)");
  EXPECT_EQ(subCopy->pointCapacity(), 16);
}
