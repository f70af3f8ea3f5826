/*
 * Owns the paint sources, screen, dash array and clip of one drawing state, and makes independent
 * copies for saving. Both constructors null the owned pointers first and then build the parts, so
 * that release() can clean up after a failure at any step; the destructor uses the same function.
 * The soft mask looks after itself through its shared pointer, and next is left to whoever keeps
 * the stack.
 */
#include "splash/SplashDrawState.h"

#include <cstring>

#include "pdf/Memory.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashPattern.h"
#include "splash/SplashSoftMask.h"

static const int kDefaultScreenSize = 10;

SplashDrawState::SplashDrawState(int width, int height)
    : strokePattern(nullptr), fillPattern(nullptr), screen(nullptr), blendFunction(nullptr),
      strokeAlpha(1), fillAlpha(1), lineWidth(0), lineCap(kCapButt), lineJoin(kJoinMiter),
      miterLimit(10), flatness(1), dashArray(nullptr), dashCount(0), dashPhase(0), clip(nullptr),
      next(nullptr) {
  // A failed allocation frees the parts made before it.
  try {
    const unsigned char black[4] = {0, 0, 0, 0};
    strokePattern = new SplashSolidColor(black);
    fillPattern = new SplashSolidColor(black);
    screen = new SplashDitherScreen(kDefaultScreenSize);
    // The clip limits are inclusive, hence the - 1: a width of 100 gives columns 0 to 99.
    clip =
        new SplashClipRegion(0, 0, static_cast<double>(width) - 1, static_cast<double>(height) - 1);
  } catch (...) {
    release();
    throw;
  }
}

SplashDrawState::SplashDrawState(const SplashDrawState &source)
    : strokePattern(nullptr), fillPattern(nullptr), screen(nullptr),
      blendFunction(source.blendFunction), strokeAlpha(source.strokeAlpha),
      fillAlpha(source.fillAlpha), lineWidth(source.lineWidth), lineCap(source.lineCap),
      lineJoin(source.lineJoin), miterLimit(source.miterLimit), flatness(source.flatness),
      dashArray(nullptr), dashCount(0), dashPhase(source.dashPhase), clip(nullptr),
      softMask(source.softMask), next(nullptr) {
  try {
    strokePattern = source.strokePattern->copy();
    fillPattern = source.fillPattern->copy();
    screen = new SplashDitherScreen(*source.screen);
    clip = new SplashClipRegion(*source.clip);
    // dashCount is set only once the values are copied, so a copy never has a count without an
    // array.
    if (source.dashArray && source.dashCount > 0) {
      dashArray = static_cast<double *>(memAllocArray(source.dashCount, sizeof(double)));
      std::memcpy(dashArray, source.dashArray, sizeof(double) * source.dashCount);
      dashCount = source.dashCount;
    }
  } catch (...) {
    release();
    throw;
  }
}

SplashDrawState::~SplashDrawState() {
  release();
}

void SplashDrawState::release() {
  delete strokePattern;
  delete fillPattern;
  delete screen;
  memFree(dashArray);
  delete clip;
}

// After the call the state owns the pattern and will delete it. It must not be null, since the
// copy constructor calls copy() on it. Passing the current pattern has to be a no-op, or it would
// be deleted and then kept.
void SplashDrawState::useStrokePattern(SplashPattern *pattern) {
  if (pattern == strokePattern) {
    return;
  }
  delete strokePattern;
  strokePattern = pattern;
}

void SplashDrawState::useFillPattern(SplashPattern *pattern) {
  if (pattern == fillPattern) {
    return;
  }
  delete fillPattern;
  fillPattern = pattern;
}

void SplashDrawState::useScreen(SplashDitherScreen *newScreen) {
  if (newScreen == screen) {
    return;
  }
  delete screen;
  screen = newScreen;
}

void SplashDrawState::setLineDash(const double *dash, int count, double phase) {
  // The old array goes first, so dash must not point into it. Pointer and count are cleared before
  // the allocation, because if that throws, the destructor would otherwise free the same array
  // again.
  memFree(dashArray);
  dashArray = nullptr;
  dashCount = 0;
  if (count > 0) {
    dashArray = static_cast<double *>(memAllocArray(count, sizeof(double)));
    std::memcpy(dashArray, dash, sizeof(double) * count);
    dashCount = count;
  }
  dashPhase = phase;
}
