/*
 * Builds and copies paths in growable arrays. A subpath keeps parallel x, y and flag arrays, and
 * the path keeps an array of subpath pointers that it owns and deletes. A moveto is only noted,
 * and openPending turns it into a real subpath once a segment or a close arrives; segments then go
 * to the last subpath. Copying is deep, so a clone shares no storage with its source.
 */
#include "gfx/GfxDrawPath.h"

#include <cstring>
#include <memory>

#include "pdf/Memory.h"

namespace {

constexpr int kGrowth = 16;

template <typename T> void copyArray(T *dst, const T *src, int n) {
  if (n > 0) {
    std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(T));
  }
}

} // namespace

//------------------------------------------------------------------------
// GfxDrawSubpath

GfxDrawSubpath::GfxDrawSubpath(double x, double y) {
  // A destructor does not run for an object whose constructor throws, so arrays already allocated
  // are freed here.
  try {
    reserve(1);
  } catch (...) {
    memFree(xs);
    memFree(ys);
    memFree(curveFlags);
    throw;
  }
  xs[0] = x;
  ys[0] = y;
  curveFlags[0] = 0;
  count = 1;
}

GfxDrawSubpath::~GfxDrawSubpath() {
  memFree(xs);
  memFree(ys);
  memFree(curveFlags);
}

// One step of 16 is enough only because callers ask for at most 3 points beyond count: 16 stored
// points plus a curve need 19 and get 32.
void GfxDrawSubpath::reserve(int needed) {
  if (capacity >= needed) {
    return;
  }
  // The capacity counts once all three arrays have grown (a failed allocation leaves it).
  const int grown = capacity + kGrowth;
  xs = static_cast<double *>(memReallocArray(xs, grown, sizeof(double)));
  ys = static_cast<double *>(memReallocArray(ys, grown, sizeof(double)));
  curveFlags = static_cast<int *>(memReallocArray(curveFlags, grown, sizeof(int)));
  capacity = grown;
}

void GfxDrawSubpath::addLine(double x, double y) {
  reserve(count + 1);
  xs[count] = x;
  ys[count] = y;
  curveFlags[count] = 0;
  ++count;
}

void GfxDrawSubpath::addCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
  reserve(count + 3);
  const double px[3] = {x1, x2, x3}, py[3] = {y1, y2, y3};
  for (int i = 0; i < 3; ++i) {
    xs[count + i] = px[i];
    ys[count + i] = py[i];
    curveFlags[count + i] = i < 2 ? 1 : 0;
  }
  count += 3;
}

void GfxDrawSubpath::closeSubpath() {
  // Written so that a coordinate that is not a number counts as unequal.
  if (!(xs[count - 1] == xs[0]) || !(ys[count - 1] == ys[0])) {
    addLine(xs[0], ys[0]);
  }
  closed = 1;
}

void GfxDrawSubpath::offsetBy(double dx, double dy) {
  for (int i = 0; i < count; ++i) {
    xs[i] += dx;
    ys[i] += dy;
  }
}

GfxDrawSubpath *GfxDrawSubpath::clone() const {
  // The unique_ptr deletes a half-built copy when a later allocation throws.
  std::unique_ptr<GfxDrawSubpath> copy(new GfxDrawSubpath());
  copy->xs = static_cast<double *>(memAllocArray(capacity, sizeof(double)));
  copy->ys = static_cast<double *>(memAllocArray(capacity, sizeof(double)));
  copy->curveFlags = static_cast<int *>(memAllocArray(capacity, sizeof(int)));
  copy->capacity = capacity;
  copyArray(copy->xs, xs, count);
  copyArray(copy->ys, ys, count);
  copyArray(copy->curveFlags, curveFlags, count);
  copy->count = count;
  copy->closed = closed;
  return copy.release();
}

//------------------------------------------------------------------------
// GfxDrawPath

GfxDrawPath::GfxDrawPath() {
  reserve(1, kGrowth);
}

GfxDrawPath::~GfxDrawPath() {
  for (int i = 0; i < count; ++i) {
    delete subpaths[i];
  }
  memFree(subpaths);
}

// Grows once by growth, without a loop, so the caller must pass a growth that covers needed.
void GfxDrawPath::reserve(int needed, int growth) {
  if (capacity >= needed) {
    return;
  }
  subpaths = static_cast<GfxDrawSubpath **>(
      memReallocArray(subpaths, capacity + growth, sizeof(GfxDrawSubpath *)));
  capacity += growth;
}

// A second moveto in a row replaces the first, which leaves no subpath behind.
void GfxDrawPath::beginSubpath(double x, double y) {
  justMoved = 1;
  firstX = x;
  firstY = y;
}

// Without a pending moveto this does nothing and the segment extends the last subpath, so count
// must then be above 0.
void GfxDrawPath::openPending() {
  if (!justMoved) {
    return;
  }
  reserve(count + 1, kGrowth);
  subpaths[count++] = new GfxDrawSubpath(firstX, firstY);
  justMoved = 0;
}

void GfxDrawPath::addLine(double x, double y) {
  openPending();
  subpaths[count - 1]->addLine(x, y);
}

void GfxDrawPath::addCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
  openPending();
  subpaths[count - 1]->addCurve(x1, y1, x2, y2, x3, y3);
}

void GfxDrawPath::closeSubpath() {
  openPending();
  subpaths[count - 1]->closeSubpath();
}

void GfxDrawPath::appendPath(const GfxDrawPath *other) {
  // The array grows to exactly the size needed.
  reserve(count + other->count, count + other->count - capacity);
  for (int i = 0; i < other->count; ++i) {
    subpaths[count++] = other->subpaths[i]->clone();
  }
  // A moveto pending before the append is dropped, so the next segment continues the last subpath.
  justMoved = 0;
}

void GfxDrawPath::offsetBy(double dx, double dy) {
  for (int i = 0; i < count; ++i) {
    subpaths[i]->offsetBy(dx, dy);
  }
}

GfxDrawPath *GfxDrawPath::clone() const {
  std::unique_ptr<GfxDrawPath> copy(new GfxDrawPath());
  // The constructor already made room for 16, so only the rest is added: a capacity of 40 grows
  // the copy by 24, and 16 returns at once.
  copy->reserve(capacity, capacity - copy->capacity);
  copy->justMoved = justMoved;
  copy->firstX = firstX;
  copy->firstY = firstY;
  for (int i = 0; i < count; ++i) {
    copy->subpaths[i] = subpaths[i]->clone();
    copy->count = i + 1; // the copies so far are freed with it when the next one fails
  }
  copy->count = count;
  return copy.release();
}
