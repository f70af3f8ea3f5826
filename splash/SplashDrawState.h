// All parameters of drawing; the rasteriser keeps a stack of them for save and restore.
#ifndef QUENDRA_SPLASH_SPLASHDRAWSTATE_H
#define QUENDRA_SPLASH_SPLASHDRAWSTATE_H

#include <memory>

#include "splash/SplashTypes.h"

struct SplashSoftMask;
class SplashPattern;
class SplashDitherScreen;
class SplashClipRegion;

// The rasteriser reads and writes the fields directly; the owned objects are replaced through
// the use* operations.
class SplashDrawState {
public:
  // Black solid paint sources, a size-10 screen, opacities 1, width 0, butt caps, miter joins
  // with limit 10, flatness 1, no dash, and the clip rectangle (0, 0) - (width - 1, height - 1).
  SplashDrawState(int width, int height);
  // Deep copy: paint sources through copy(), the screen, the dash array and the clip (the soft
  // mask is shared); next is null.
  SplashDrawState(const SplashDrawState &source);
  static SplashDrawState *copyFrom(const SplashDrawState *source) {
    return new SplashDrawState(*source);
  }
  // Deletes the paint sources, the screen, the dash array and the clip, not the next state.
  ~SplashDrawState();
  SplashDrawState &operator=(const SplashDrawState &) = delete;

  // Each deletes the current object and takes over the new one.
  void useStrokePattern(SplashPattern *pattern);
  void useFillPattern(SplashPattern *pattern);
  void useScreen(SplashDitherScreen *newScreen);
  // Copies count doubles (none when count <= 0).
  void setLineDash(const double *dash, int count, double phase);

  SplashPattern *strokePattern;
  SplashPattern *fillPattern;
  SplashDitherScreen *screen;
  SplashBlendFunction blendFunction; // null: the source replaces the destination
  double strokeAlpha;
  double fillAlpha;
  double lineWidth; // device pixels
  int lineCap;      // SplashLineCap
  int lineJoin;     // SplashLineJoin
  double miterLimit;
  double flatness;
  double *dashArray; // null when there is no dash
  int dashCount;
  double dashPhase;
  SplashClipRegion *clip;
  // The soft mask in force (null: none); shared with the states saved and copied.
  std::shared_ptr<const SplashSoftMask> softMask;
  SplashDrawState *next; // the state saved before this one

private:
  // Deletes what the state owns (the destructor, and a constructor that throws).
  void release();
};

#endif
