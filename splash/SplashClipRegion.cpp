/*
 * Holds the pixels that drawing may touch as an inclusive integer rectangle plus a linked list of
 * flattened paths, each with its own scanner. A point passes when it lies in the rectangle and in
 * every path, so the queries try the cheap rectangle first. intersectPath adds a node only when
 * the shape is neither a rectangle, nor empty, nor found among those held. Copied regions share
 * nodes, and new ones go in front, which leaves the lists of other copies as they were.
 */
#include "splash/SplashClipRegion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "splash/SplashMath.h"
#include "splash/SplashVectorPath.h"

// The hash only screens candidates: intersectPath still compares the edges, so a collision cannot
// drop a different path. Slopes are left out because they follow from the end points.
static uint64_t hashEdges(const SplashEdgeList &edges, bool evenOdd) {
  uint64_t h = 1469598103934665603ull ^ (evenOdd ? 1u : 0u);
  for (int i = 0; i < edges.length(); ++i) {
    const SplashEdge &e = edges.edgeAt(i);
    const double v[4] = {e.x0, e.y0, e.x1, e.y1};
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, v, sizeof v);
    for (unsigned char b : bytes) {
      h = (h ^ b) * 1099511628211ull;
    }
    h = (h ^ static_cast<unsigned>(e.flags)) * 1099511628211ull;
  }
  return h;
}

// The scanner gets the address of the member edges, not of the argument, so edges must stay
// declared before scanner and a node must not be moved in memory.
SplashClipRegion::ClipPath::ClipPath(SplashEdgeList *flattened, bool evenOddA, uint64_t hashA)
    : edges(*flattened), evenOdd(evenOddA), hash(hashA), scanner(&edges, evenOddA) {}

// Releases the chain behind this node iteratively, so a long chain cannot exhaust the stack.
SplashClipRegion::ClipPath::~ClipPath() {
  std::shared_ptr<ClipPath> n = std::move(next);
  // A use count above 1 means that another region still holds the rest of the chain, so the walk
  // stops there.
  while (n && n.use_count() == 1) {
    std::shared_ptr<ClipPath> after = std::move(n->next);
    n = std::move(after);
  }
}

SplashClipRegion::SplashClipRegion(double x0, double y0, double x1, double y1) : count(0) {
  setRect(x0, y0, x1, y1);
}

SplashClipRegion::SplashClipRegion(const SplashClipRegion &other)
    : rectXMin(other.rectXMin), rectYMin(other.rectYMin), rectXMax(other.rectXMax),
      rectYMax(other.rectYMax), paths(other.paths), count(other.count) {}

SplashClipRegion::~SplashClipRegion() = default;

void SplashClipRegion::setRect(double x0, double y0, double x1, double y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    rectXMin = rectYMin = 0;
    rectXMax = rectYMax = -1;
    return;
  }
  // Both limits are inclusive: 0.5 to 3.2 gives columns 0 to 3, four pixels.
  rectXMin = splashFloor(std::min(x0, x1));
  rectXMax = splashFloor(std::max(x0, x1));
  rectYMin = splashFloor(std::min(y0, y1));
  rectYMax = splashFloor(std::max(y0, y1));
}

void SplashClipRegion::resetToRect(double x0, double y0, double x1, double y1) {
  paths.reset();
  count = 0;
  setRect(x0, y0, x1, y1);
}

SplashResult SplashClipRegion::intersectRect(double x0, double y0, double x1, double y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
    rectXMax = rectXMin - 1;
    rectYMax = rectYMin - 1;
    return kSplashOk;
  }
  // The minimum can only rise here and the maximum only fall, so an emptied rectangle stays empty:
  // 0 to 9 narrowed by 20 to 30 becomes 20 to 9.
  rectXMin = std::max(rectXMin, splashFloor(std::min(x0, x1)));
  rectXMax = std::min(rectXMax, splashFloor(std::max(x0, x1)));
  rectYMin = std::max(rectYMin, splashFloor(std::min(y0, y1)));
  rectYMax = std::min(rectYMax, splashFloor(std::max(y0, y1)));
  return kSplashOk;
}

bool SplashClipRegion::bounds(int *x0, int *y0, int *x1, int *y1) const {
  *x0 = rectXMin;
  *y0 = rectYMin;
  *x1 = rectXMax;
  *y1 = rectYMax;
  for (const ClipPath *p = paths.get(); p; p = p->next.get()) {
    *x0 = std::max(*x0, p->scanner.xMin());
    *y0 = std::max(*y0, p->scanner.yMin());
    *x1 = std::min(*x1, p->scanner.xMax());
    *y1 = std::min(*y1, p->scanner.yMax());
  }
  return *x0 <= *x1 && *y0 <= *y1;
}

// Four edges forming an axis-parallel rectangle, compared exactly, in either drawing order.
static bool isRectangle(const SplashEdgeList &el) {
  if (el.length() != 4) {
    return false;
  }
  const SplashEdge &e0 = el.edgeAt(0), &e1 = el.edgeAt(1), &e2 = el.edgeAt(2), &e3 = el.edgeAt(3);
  const bool shapeA = e0.x0 == e0.x1 && e0.x0 == e1.x0 && e0.x0 == e3.x1 && e2.x0 == e2.x1 &&
                      e2.x0 == e1.x1 && e2.x0 == e3.x0 && e1.y0 == e1.y1 && e1.y0 == e0.y1 &&
                      e1.y0 == e2.y0 && e3.y0 == e3.y1 && e3.y0 == e0.y0 && e3.y0 == e2.y1;
  const bool shapeB = e0.y0 == e0.y1 && e0.y0 == e1.y0 && e0.y0 == e3.y1 && e2.y0 == e2.y1 &&
                      e2.y0 == e1.y1 && e2.y0 == e3.y0 && e1.x0 == e1.x1 && e1.x0 == e0.x1 &&
                      e1.x0 == e2.x0 && e3.x0 == e3.x1 && e3.x0 == e0.x0 && e3.x0 == e2.x1;
  return shapeA || shapeB;
}

SplashResult SplashClipRegion::intersectPath(const SplashVectorPath *path, double flatness,
                                             bool evenOdd) {
  SplashEdgeList edges(path, flatness, true);
  // The test needs the edges in drawing order, so it must come before sortByTop. For the corners
  // (0,0), (0,5), (8,5), (8,0), edges 0 and 2 start at (0,0) and (8,5), opposite corners that give
  // the whole rectangle.
  if (isRectangle(edges)) {
    const SplashEdge &e0 = edges.edgeAt(0), &e2 = edges.edgeAt(2);
    return intersectRect(e0.x0, e0.y0, e2.x0, e2.y0);
  }
  // A path with a NaN or infinite coordinate also arrives here, since its edge list is left empty.
  if (edges.length() == 0) {
    rectXMax = rectXMin - 1;
    rectYMax = rectYMin - 1;
    return kSplashOk;
  }
  edges.sortByTop();
  const uint64_t h = hashEdges(edges, evenOdd);
  for (const ClipPath *p = paths.get(); p; p = p->next.get()) {
    if (p->hash == h && p->evenOdd == evenOdd && p->edges.sameEdges(edges)) {
      return kSplashOk;
    }
  }
  // The node is complete before the region changes, so a failed allocation leaves the clip as it
  // was.
  auto node = std::make_shared<ClipPath>(&edges, evenOdd, h);
  node->next = std::move(paths);
  paths = std::move(node);
  ++count;
  return kSplashOk;
}

bool SplashClipRegion::containsPoint(int x, int y) {
  if (x < rectXMin || x > rectXMax || y < rectYMin || y > rectYMax) {
    return false;
  }
  for (ClipPath *p = paths.get(); p; p = p->next.get()) {
    if (!p->scanner.containsPoint(x, y)) {
      return false;
    }
  }
  return true;
}

// Paths are not examined: as soon as one is held, a box inside the rectangle is reported as
// partial, even if the path covers it entirely.
SplashClipTest SplashClipRegion::classifyRect(int x0, int y0, int x1, int y1) {
  if (isEmpty() || x1 < rectXMin || x0 > rectXMax || y1 < rectYMin || y0 > rectYMax) {
    return kClipAllOutside;
  }
  if (x0 >= rectXMin && x1 <= rectXMax && y0 >= rectYMin && y1 <= rectYMax && count == 0) {
    return kClipAllInside;
  }
  return kClipPartial;
}

SplashClipTest SplashClipRegion::classifySpan(int x0, int x1, int y) {
  if (isEmpty() || x1 < rectXMin || x0 > rectXMax || y < rectYMin || y > rectYMax) {
    return kClipAllOutside;
  }
  if (x0 < rectXMin || x1 > rectXMax) {
    return kClipPartial;
  }
  for (ClipPath *p = paths.get(); p; p = p->next.get()) {
    if (!p->scanner.containsSpan(rectXMin, rectXMax, y)) {
      return kClipPartial;
    }
  }
  return kClipAllInside;
}
