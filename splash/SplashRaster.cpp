/*
 * Paints paths, glyphs, tiles and groups into a borrowed pixmap under the current clip, opacity,
 * blend function and masks. Shapes are cut into runs or pixels and tested against the clip; most
 * pixels then reach writePixel, which replaces, or blendPixel, which mixes. The flag plain says
 * whether replacing is allowed, so it must be recomputed when a mask or the blend function
 * changes. Settings live in a stack of draw states, while the pixmap mask, the alpha planes and
 * the changed region belong to the raster itself. Coordinates are device pixels, offset from the
 * pixmap's own by the origin.
 */
#include "splash/SplashRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdf/Memory.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashDrawState.h"
#include "splash/SplashEdgeList.h"
#include "splash/SplashFont.h"
#include "splash/SplashMath.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashSoftMask.h"
#include "splash/SplashSpanScanner.h"
#include "splash/SplashTile.h"
#include "splash/SplashVectorPath.h"

// The pixmap stays the caller's and must outlive the raster. xLimit and yLimit lie one past the
// last device pixel.
SplashRaster::SplashRaster(SplashPixmap *pixmap, int originX, int originY)
    : debugMode(0), target(pixmap), xOrigin(originX), yOrigin(originY),
      xLimit(originX + pixmap->width()), yLimit(originY + pixmap->height()),
      state(new SplashDrawState(pixmap->width(), pixmap->height())), softMask(nullptr),
      capturedPixels(0) {
  if (originX != 0 || originY != 0) {
    // The draw state was given just a width and a height, so for another origin its clip is set
    // again. The far edges name the last pixel: origin 10 and width 5 give 10 to 14, while xLimit
    // is 15.
    state->clip->resetToRect(originX, originY, static_cast<double>(originX) + pixmap->width() - 1,
                             static_cast<double>(originY) + pixmap->height() - 1);
  }
  resetChangedRegion();
}

SplashRaster::~SplashRaster() {
  // restoreState refuses to drop the last state, so the loop pops the saved ones and the remaining
  // one is deleted separately. The alpha planes are not deleted, as they were lent by the caller.
  while (state->next) {
    restoreState();
  }
  delete state;
  delete softMask;
}

//------------------------------------------------------------------------ state

void SplashRaster::saveState() {
  // Settings changed from here on go to the copy; the old state waits beneath it until
  // restoreState.
  SplashDrawState *copy = SplashDrawState::copyFrom(state);
  copy->next = state;
  state = copy;
}

SplashResult SplashRaster::restoreState() {
  // The bottom state has to stay, since the other methods use state without a null check.
  if (!state->next) {
    return kSplashNoSavedState;
  }
  SplashDrawState *saved = state->next;
  delete state;
  state = saved;
  // The saved state may have another blend function or mask layer than the one just dropped.
  updatePlain();
  return kSplashOk;
}

// The getters read the current state, so saveState, restoreState and startFromStateOf change which
// object they answer from. A returned pointer should not be kept across those calls.
SplashPattern *SplashRaster::strokePattern() const {
  return state->strokePattern;
}
SplashPattern *SplashRaster::fillPattern() const {
  return state->fillPattern;
}
SplashDitherScreen *SplashRaster::screen() const {
  return state->screen;
}
SplashBlendFunction SplashRaster::blendFunction() const {
  return state->blendFunction;
}
double SplashRaster::strokeAlpha() const {
  return state->strokeAlpha;
}
double SplashRaster::fillAlpha() const {
  return state->fillAlpha;
}
double SplashRaster::lineWidth() const {
  return state->lineWidth;
}
int SplashRaster::lineCap() const {
  return state->lineCap;
}
int SplashRaster::lineJoin() const {
  return state->lineJoin;
}
double SplashRaster::miterLimit() const {
  return state->miterLimit;
}
double SplashRaster::flatness() const {
  return state->flatness;
}
const double *SplashRaster::lineDash() const {
  return state->dashArray;
}
int SplashRaster::lineDashLength() const {
  return state->dashCount;
}
double SplashRaster::lineDashPhase() const {
  return state->dashPhase;
}
SplashClipRegion *SplashRaster::clipRegion() const {
  return state->clip;
}

void SplashRaster::useStrokePattern(SplashPattern *pattern) {
  state->useStrokePattern(pattern);
}
void SplashRaster::useFillPattern(SplashPattern *pattern) {
  state->useFillPattern(pattern);
}
void SplashRaster::useScreen(SplashDitherScreen *screen) {
  state->useScreen(screen);
}
// Null means no blending. plain depends on this setting, hence the update.
void SplashRaster::setBlendFunction(SplashBlendFunction func) {
  state->blendFunction = func;
  updatePlain();
}
// Opacities are stored as given. They do not enter plain, because the paint methods compare them
// with 1.0 themselves, and alphaByte limits them when they are used.
void SplashRaster::setStrokeAlpha(double alpha) {
  state->strokeAlpha = alpha;
}
void SplashRaster::setFillAlpha(double alpha) {
  state->fillAlpha = alpha;
}
void SplashRaster::setLineWidth(double width) {
  state->lineWidth = width;
}
void SplashRaster::setLineCap(int cap) {
  state->lineCap = cap;
}
void SplashRaster::setLineJoin(int join) {
  state->lineJoin = join;
}
void SplashRaster::setMiterLimit(double limit) {
  state->miterLimit = limit;
}
void SplashRaster::setFlatness(double flatness) {
  // Values below 1, and NaN, which fails the comparison, become 1.
  state->flatness = flatness > 1.0 ? flatness : 1.0;
}
void SplashRaster::setLineDash(const double *dash, int count, double phase) {
  state->setLineDash(dash, count, phase);
}

void SplashRaster::resetClipRect(double x0, double y0, double x1, double y1) {
  state->clip->resetToRect(x0, y0, x1, y1);
}

void SplashRaster::intersectClipRect(double x0, double y0, double x1, double y1) {
  state->clip->intersectRect(x0, y0, x1, y1);
}

void SplashRaster::intersectClipPath(const SplashVectorPath *path, bool evenOdd) {
  // The path is flattened with the flatness in force now; a later setFlatness does not change a
  // clip already made.
  state->clip->intersectPath(path, state->flatness, evenOdd);
}

// Takes ownership of the mask; null removes the current one. This mask belongs to the raster and
// is not saved with the state, unlike the shared layer of setSoftMaskLayer, and both can apply to
// the same pixel.
void SplashRaster::useSoftMask(SplashPixmap *mask) {
  // Without this test, setting the same mask again would delete it and keep a dangling pointer.
  if (mask == softMask) {
    return;
  }
  delete softMask;
  softMask = mask;
  updatePlain();
}

// Hands the mask to the caller, who must delete it. The member is cleared so that the destructor
// does not delete it too.
SplashPixmap *SplashRaster::releaseSoftMask() {
  SplashPixmap *mask = softMask;
  softMask = nullptr;
  updatePlain();
  return mask;
}

void SplashRaster::changedRegion(int *xMin, int *yMin, int *xMax, int *yMax) const {
  *xMin = modXMin;
  *yMin = modYMin;
  *xMax = modXMax;
  *yMax = modYMax;
}

// Makes the region empty by setting each minimum past the far edge and each maximum before the
// near one, so the first merge takes over its values. With origin 0 and width 100, x runs from 100
// to -1, and merging 5 to 7 gives 5 to 7.
void SplashRaster::resetChangedRegion() {
  modXMin = xOrigin + target->width();
  modYMin = yOrigin + target->height();
  modXMax = xOrigin - 1;
  modYMax = yOrigin - 1;
}

// An empty rectangle is ignored. Merging the top and bottom rows is enough to take in everything
// between, and nothing is cut to the pixmap here.
void SplashRaster::includeInChangedRegion(int xMin, int yMin, int xMax, int yMax) {
  if (xMin <= xMax && yMin <= yMax) {
    mergeRegion(xMin, xMax, yMin);
    mergeRegion(xMin, xMax, yMax);
  }
}

// Intersects the pixmap with the clip's bounding box, edges inclusive. The clip may be smaller
// than its box, so a pixel inside still needs its own clip test. The four values are written even
// when the result is false.
bool SplashRaster::visibleRect(int *x0, int *y0, int *x1, int *y1) const {
  const SplashClipRegion *clip = state->clip;
  *x0 = std::max(xOrigin, clip->xMin());
  *y0 = std::max(yOrigin, clip->yMin());
  *x1 = std::min(xOrigin + target->width() - 1, clip->xMax());
  *y1 = std::min(yOrigin + target->height() - 1, clip->yMax());
  return *x0 <= *x1 && *y0 <= *y1;
}

// Takes device coordinates that must already be inside the pixmap. It does not suit kPixelMono1,
// whose pixels have no address of their own.
unsigned char *SplashRaster::pixelPointer(int x, int y) const {
  return target->pixelAddress(x - xOrigin, y - yOrigin);
}

// Has to run after each change to one of these three. A stale true would let writePixel paint past
// a mask or a blend function.
void SplashRaster::updatePlain() {
  plain = !softMask && !state->blendFunction && !state->softMask;
}

//------------------------------------------------------------------------ writing pixels

void SplashRaster::markOpaque(int x, int y) {
  // x and y are pixmap coordinates here, with the origin already taken off. The planes have one
  // byte per pixel and no row padding, so the pixmap's row size must not be used.
  const std::size_t i = static_cast<std::size_t>(y) * target->width() + x;
  alphaPlane[i] = 255;
  if (shapePlane) {
    shapePlane[i] = 255;
  }
}

// The direct path: the colour replaces the pixel, which becomes opaque.
// Inlined into the painting loops: it runs for every pixel painted.
[[gnu::always_inline]] inline void SplashRaster::writePixel(int x, int y,
                                                          const unsigned char *color) {
  // No bounds or clip test is made: the callers have done both.
  const SplashPixelFormat f = target->format();
  x -= xOrigin;
  y -= yOrigin;
  if (alphaPlane) {
    markOpaque(x, y);
  }
  unsigned char *row = target->data() + static_cast<long>(y) * target->rowSize();
  if (f == kPixelMono1) {
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x & 7));
    // Any nonzero colour byte sets the bit; the other seven pixels in the byte are kept.
    if (color[0]) {
      row[x >> 3] |= bit;
    } else {
      row[x >> 3] &= static_cast<unsigned char>(~bit);
    }
    return;
  }
  std::memcpy(target->pixelAddress(x, y), color, splashComponentCount[f]);
}

//------------------------------------------------------------------------ transparency

void SplashRaster::setSoftMaskLayer(std::shared_ptr<const SplashSoftMask> mask) {
  // The layer is shared and belongs to the draw state, so restoreState brings back the earlier
  // one.
  state->softMask = std::move(mask);
  updatePlain();
}

const SplashSoftMask *SplashRaster::softMaskLayer() const {
  return state->softMask.get();
}

std::shared_ptr<const SplashSoftMask> SplashRaster::sharedSoftMaskLayer() const {
  return state->softMask;
}

// Takes over the other raster's settings but starts without mask layer or blend function and at
// full opacity. The raster's own pixmap mask stays and is counted by updatePlain.
void SplashRaster::startFromStateOf(const SplashRaster &other) {
  // Copied before the own states are dropped, so the source still exists even if other is this
  // raster.
  SplashDrawState *copy = SplashDrawState::copyFrom(other.state);
  copy->softMask.reset();
  copy->blendFunction = nullptr;
  copy->fillAlpha = copy->strokeAlpha = 1;
  while (state->next) {
    restoreState();
  }
  delete state;
  state = copy;
  updatePlain();
}

// The planes are borrowed and need width * height bytes each. A shape plane without an alpha plane
// is dropped, since shape is updated just where alpha is.
void SplashRaster::useAlphaPlanes(unsigned char *alpha, unsigned char *shape) {
  alphaPlane = alpha;
  shapePlane = alpha ? shape : nullptr;
}

namespace {

// v / 255 rounded, for v in 0 .. 255 * 255.
inline int div255(int v) {
  // Replaces a division: 127 gives 0, 128 gives 1, and 255 * 255 gives exactly 255.
  v += 128;
  return (v + (v >> 8)) >> 8;
}

} // namespace

// Composes onto a target that has its own opacity, with a as the source's opacity from 0 to 255.
// alphaPlane must be set, which blendPixel checks before calling.
void SplashRaster::composePixel(int x, int y, const unsigned char *color, int a) {
  const SplashPixelFormat f = target->format();
  const std::size_t i = static_cast<std::size_t>(y - yOrigin) * target->width() + (x - xOrigin);
  unsigned char *p = pixelPointer(x, y);
  const int n = splashComponentCount[f];
  const int ab = alphaPlane[i];
  // The blend function is skipped too, as there is no backdrop colour to blend with.
  if (ab == 0) {
    // Nothing beneath: the source as it is.
    std::memcpy(p, color, n);
    alphaPlane[i] = static_cast<unsigned char>(a);
  } else {
    unsigned char result[4] = {0, 0, 0, 0};
    if (state->blendFunction) {
      state->blendFunction(color, p, result, f);
    } else {
      std::memcpy(result, color, n);
    }
    // The blend counts as far as there is something beneath; the result goes over the
    // backdrop by the source's share of the new opacity.
    const int ar = ab + a - div255(ab * a);
    // With ab and a both 128, ar is 192, and without a blend a channel of 240 over 0 becomes (0 +
    // 128 * 240 + 96) / 192 = 160. ar is at least ab, which is above 0 here, so the division is
    // defined.
    for (int k = 0; k < n; ++k) {
      const int mixed = div255((255 - ab) * color[k] + ab * result[k]);
      p[k] = static_cast<unsigned char>(((ar - a) * p[k] + a * mixed + ar / 2) / ar);
    }
    alphaPlane[i] = static_cast<unsigned char>(ar);
  }
  if (shapePlane) {
    const int g = shapePlane[i];
    // Shape grows by the same union rule as opacity, so painting again can raise it but not lower
    // it.
    shapePlane[i] = static_cast<unsigned char>(g + a - div255(g * a));
  }
}

// Lays a group whose top left pixel is at (gx, gy) over the target. The clip region and the pixmap
// mask are not consulted: the given rectangle is the limit, while the mask layer and the blend
// function act in blendPixel. Another format, kPixelMono1 or a null alpha paints nothing. painted
// returns the box touched, as x0, y0, x1, y1, and is empty when x1 is less than x0.
void SplashRaster::composeGroup(const SplashPixmap &colors, int gx, int gy,
                                const unsigned char *alpha, const unsigned char *shape, int x0,
                                int y0, int x1, int y1, double opacity, int *painted) {
  painted[0] = painted[1] = 0;
  painted[2] = painted[3] = -1;
  const SplashPixelFormat f = target->format();
  if (colors.format() != f || f == kPixelMono1 || !colors.data() || !alpha) {
    return;
  }
  x0 = std::max({x0, gx, xOrigin});
  y0 = std::max({y0, gy, yOrigin});
  x1 = std::min({x1, gx + colors.width() - 1, xOrigin + target->width() - 1});
  y1 = std::min({y1, gy + colors.height() - 1, yOrigin + target->height() - 1});
  // The negated test turns NaN into 0. An opacity of 0.5 gives 128.
  const int op = !(opacity > 0) ? 0 : opacity >= 1 ? 255 : static_cast<int>(opacity * 255 + 0.5);
  if (x0 > x1 || y0 > y1 || op == 0) {
    return;
  }
  const int n = splashComponentCount[f];
  const bool direct = plain;
  for (int y = y0; y <= y1; ++y) {
    // alpha and shape are packed by the group's width, whatever the row padding of its pixmap.
    const std::size_t row = static_cast<std::size_t>(y - gy) * colors.width();
    int rx0 = x1 + 1, rx1 = x0 - 1;
    for (int x = x0; x <= x1; ++x) {
      const std::size_t gi = row + (x - gx);
      // Given a shape plane, the coverage comes from it and alpha is not read.
      const int ag = shape ? shape[gi] : alpha[gi];
      if (ag == 0) {
        continue;
      }
      const unsigned char *c = colors.pixelAddress(x - gx, y - gy);
      unsigned char color[4] = {0, 0, 0, 0};
      std::memcpy(color, c, n);
      if (shape && ag < 255) {
        // Drawn over a copy of what lies beneath: take that back out, in the share the group
        // did not cover.
        const int a0 = alphaPlane
                           ? alphaPlane[static_cast<std::size_t>(y - yOrigin) * target->width() +
                                        (x - xOrigin)]
                           : 255;
        if (a0 > 0) {
          const unsigned char *backdrop = pixelPointer(x, y);
          // Solves the mix for the group's own colour. Over an opaque backdrop of 200 with ag =
          // 128, a stored 150 gives 150 - 50 * 127 / 128, about 100. The target pixel must still
          // hold the backdrop the group was copied from, so this comes before the write.
          const double k = a0 / 255.0 * (255 - ag) / ag;
          for (int i = 0; i < n; ++i) {
            const double v = c[i] + (c[i] - backdrop[i]) * k;
            color[i] = static_cast<unsigned char>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5);
          }
        }
      }
      const int a = div255(ag * op);
      if (a <= 0) {
        continue;
      }
      // Replacing needs full opacity as well as plain; anything less has to mix with the pixel
      // beneath.
      if (a >= 255 && direct) {
        writePixel(x, y, color);
      } else {
        blendPixel(x, y, color, a);
      }
      rx0 = std::min(rx0, x);
      rx1 = x;
    }
    notePaintedRow(rx0, rx1, y, painted);
  }
}

//------------------------------------------------------------------------ pixels

void SplashRaster::blendSource(const unsigned char *src, const unsigned char *,
                               unsigned char *result, int format) {
  // Stands in when no blend function is set, so blendPixel can call one in either case. An invalid
  // format is treated as entry 0 of the table.
  std::memcpy(result, src, splashComponentCount[splashValidFormat(format) ? format : 0]);
}

void SplashRaster::mergeRegion(int x0, int x1, int y) {
  modXMin = std::min(modXMin, x0);
  modXMax = std::max(modXMax, x1);
  modYMin = std::min(modYMin, y);
  modYMax = std::max(modYMax, y);
}

// Adds a painted run to the changed region and to the caller's box. Callers start a row with x0
// past x1, so a row with nothing painted is ignored.
void SplashRaster::notePaintedRow(int x0, int x1, int y, int *painted) {
  if (x0 > x1) {
    return;
  }
  mergeRegion(x0, x1, y);
  // The box is still empty while its right edge lies left of its left edge.
  if (painted[2] < painted[0]) {
    painted[0] = x0;
    painted[1] = y;
    painted[2] = x1;
  } else {
    painted[0] = std::min(painted[0], x0);
    painted[2] = std::max(painted[2], x1);
  }
  // Rows arrive from top to bottom, so the latest one is the bottom edge. Another order would need
  // a minimum and a maximum here.
  painted[3] = y;
}

// The mask is aligned with the pixmap, so the same origin is taken off. Pixels outside the mask
// count as 0 and are not painted: pixelAt leaves b untouched there, which is why it starts as
// zeros.
int SplashRaster::maskByte(int x, int y) const {
  unsigned char b[4] = {0, 0, 0, 0};
  x -= xOrigin;
  y -= yOrigin;
  if (softMask->format() == kPixelMono8) {
    if (x >= 0 && y >= 0 && x < softMask->width() && y < softMask->height()) {
      return softMask->pixelAddress(x, y)[0];
    }
    return 0;
  }
  softMask->pixelAt(x, y, b);
  return b[0];
}

// Mixes one pixel at opacity a, 0 to 255. The state's mask layer is applied here, but the raster's
// pixmap mask is not: callers multiply it into a beforehand. Position and clip must already be
// checked.
void SplashRaster::blendPixel(int x, int y, const unsigned char *color, int a) {
  if (state->softMask) {
    a = (a * state->softMask->at(x, y) + 127) / 255;
    if (a <= 0) {
      return;
    }
  }
  // With an alpha plane the pixel beneath may be partly transparent, which the mix below does not
  // allow for.
  if (alphaPlane) {
    composePixel(x, y, color, a);
    return;
  }
  const SplashPixelFormat f = target->format();
  const int ia = 255 - a;
  unsigned char dest[4] = {0, 0, 0, 0};
  unsigned char result[4] = {0, 0, 0, 0};
  SplashBlendFunction blend = state->blendFunction ? state->blendFunction : &blendSource;
  if (f == kPixelMono1) {
    const int px = x - xOrigin;
    unsigned char *row = target->data() + static_cast<long>(y - yOrigin) * target->rowSize();
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (px & 7));
    dest[0] = (row[px >> 3] & bit) ? 1 : 0;
    blend(color, dest, result, f);
    if (((a * result[0] + ia * dest[0]) >> 8) & 0xff) {
      row[px >> 3] |= bit;
    } else {
      row[px >> 3] &= static_cast<unsigned char>(~bit);
    }
    return;
  }
  unsigned char *p = pixelPointer(x, y);
  const int n = splashComponentCount[f];
  // The old bytes are kept in dest, so the blend function and the mix read the backdrop while the
  // pixel is being overwritten.
  std::memcpy(dest, p, n);
  blend(color, dest, result, f);
  for (int i = 0; i < n; ++i) {
    p[i] = static_cast<unsigned char>((a * result[i] + ia * dest[i]) >> 8);
  }
}

// 255 * opacity truncated, kept within a byte (an opacity outside 0..1 or NaN is clamped).
static int alphaByte(double v) {
  if (!(v > 0)) {
    return 0;
  }
  return v >= 255 ? 255 : static_cast<int>(v);
}

// noClip says that the clip need not be tested; the pixmap's edges are checked in either case.
void SplashRaster::paintColorPixel(int x, int y, const unsigned char *color, double alpha,
                                   bool noClip) {
  if (x < xOrigin || y < yOrigin || x >= xLimit || y >= yLimit) {
    return;
  }
  if (!noClip && !state->clip->containsPoint(x, y)) {
    return;
  }
  // Noted before the opacity is known, so the region may include a pixel that a mask then leaves
  // unchanged.
  mergeRegion(x, x, y);
  if (alpha == 1.0 && plain) {
    writePixel(x, y, color);
    return;
  }
  // An alpha of 0.5 gives 127 without a mask and 64 where the mask is 128.
  const int a = softMask ? alphaByte(maskByte(x, y) * alpha) : alphaByte(255 * alpha);
  blendPixel(x, y, color, a);
}

void SplashRaster::paintPixel(int x, int y, const SplashPattern *pattern, double alpha,
                              bool noClip) {
  unsigned char color[4];
  pattern->colorAt(x, y, color);
  paintColorPixel(x, y, color, alpha, noClip);
}

// Cuts a run to the pixmap (and, when it is to be clip-tested, to the clip rectangle, outside
// which every point test fails); a run painted without tests is merged into the modified
// region at once. False when nothing is left.
bool SplashRaster::clampSpan(int *x0, int *x1, int y, bool noClip) {
  if (y < yOrigin || y >= yLimit) {
    return false;
  }
  *x0 = std::max(*x0, xOrigin);
  *x1 = std::min(*x1, xLimit - 1);
  if (!noClip) {
    *x0 = std::max(*x0, state->clip->xMin());
    *x1 = std::min(*x1, state->clip->xMax());
  }
  if (*x0 > *x1) {
    return false;
  }
  if (noClip) {
    // A run that still needs tests is not merged here; its callers merge the pixels that pass, one
    // by one.
    mergeRegion(*x0, *x1, y);
  }
  return true;
}

// Paints the inclusive run x0 to x1 of row y. Opacity and plain are settled once, ahead of the
// loop, so nothing called for a pixel may change the state.
void SplashRaster::paintSpan(int x0, int x1, int y, const SplashPattern *pattern, double alpha,
                             bool noClip) {
  if (!clampSpan(&x0, &x1, y, noClip)) {
    return;
  }
  const bool isStatic = pattern->isStatic();
  unsigned char color[4];
  // A static pattern gives the same colour everywhere, so any position will do and one call serves
  // the whole run.
  if (isStatic) {
    pattern->colorAt(0, 0, color);
  }
  const bool direct = alpha == 1.0 && plain;
  const SplashPixelFormat f = target->format();
  // This loop bypasses writePixel, so it must exclude what that handles: marking the alpha plane
  // and the packed bits of kPixelMono1.
  if (direct && noClip && isStatic && !alphaPlane && f != kPixelMono1) {
    // One colour over the whole run.
    const int n = splashComponentCount[f], step = splashPixelBytes[f];
    unsigned char *p = pixelPointer(x0, y);
    for (int x = x0; x <= x1; ++x, p += step) {
      std::memcpy(p, color, n);
    }
    return;
  }
  const int a = alphaByte(255 * alpha);
  for (int x = x0; x <= x1; ++x) {
    if (!noClip) {
      if (!state->clip->containsPoint(x, y)) {
        continue;
      }
      mergeRegion(x, x, y);
    }
    if (!isStatic) {
      pattern->colorAt(x, y, color);
    }
    if (direct) {
      writePixel(x, y, color);
    } else {
      // The pixmap mask varies from pixel to pixel, so the value computed ahead of the loop serves
      // just when there is none.
      blendPixel(x, y, color, softMask ? alphaByte(maskByte(x, y) * alpha) : a);
    }
  }
}

// Inverts the target by the pattern's colour bits, so painting the same run twice restores it.
// Opacity, masks, blend function and alpha planes play no part.
void SplashRaster::xorSpan(int x0, int x1, int y, const SplashPattern *pattern, bool noClip) {
  if (!clampSpan(&x0, &x1, y, noClip)) {
    return;
  }
  const SplashPixelFormat f = target->format();
  unsigned char *row = target->data() + static_cast<long>(y - yOrigin) * target->rowSize();
  for (int x = x0; x <= x1; ++x) {
    if (!noClip) {
      if (!state->clip->containsPoint(x, y)) {
        continue;
      }
      mergeRegion(x, x, y);
    }
    unsigned char color[4];
    pattern->colorAt(x, y, color);
    if (f == kPixelMono1) {
      const int px = x - xOrigin;
      if (color[0]) {
        // A colour of 1 flips the pixel and 0 leaves it.
        row[px >> 3] ^= static_cast<unsigned char>(0x80 >> (px & 7));
      }
    } else {
      unsigned char *p = pixelPointer(x, y);
      for (int i = 0; i < splashComponentCount[f]; ++i) {
        p[i] ^= color[i];
      }
    }
  }
}

// Sets the whole pixmap whatever the clip, masks and opacity say. The alpha planes are left as
// they are.
void SplashRaster::clearTo(const unsigned char *color) {
  const int w = target->width(), h = target->height();
  unsigned char *data = target->data();
  if (!data || w <= 0 || h <= 0) {
    return;
  }
  const SplashPixelFormat f = target->format();
  const long rowBytes = std::labs(static_cast<long>(target->rowSize()));
  // memset needs the lowest address, which in a bottom-up pixmap is that of the last row and not
  // data().
  unsigned char *lowest =
      target->rowSize() < 0 ? data + (h - 1) * static_cast<long>(target->rowSize()) : data;
  const int n = splashComponentCount[f];
  bool uniform = true;
  for (int i = 1; i < n; ++i) {
    uniform = uniform && color[i] == color[0];
  }
  if (f == kPixelMono1) {
    std::memset(lowest, color[0] ? 0xff : 0x00, static_cast<size_t>(rowBytes * h));
  } else if (uniform) {
    // Equal components let one memset cover all rows, padding included.
    std::memset(lowest, color[0], static_cast<size_t>(rowBytes * h));
  } else {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::memcpy(target->pixelAddress(x, y), color, n);
      }
    }
  }
  // The first and last rows are enough to stretch the region over the full height.
  mergeRegion(xOrigin, xOrigin + w - 1, yOrigin);
  mergeRegion(xOrigin, xOrigin + w - 1, yOrigin + h - 1);
}

//------------------------------------------------------------------------ fills

SplashResult SplashRaster::fillPathWith(const SplashVectorPath *path, bool evenOdd,
                                        const SplashPattern *pattern, double alpha, bool xorMode) {
  // An empty path is reported to the caller, whereas a path that is merely clipped away counts as
  // success.
  if (path->length() == 0) {
    return kSplashEmptyPath;
  }
  SplashEdgeList edges(path, state->flatness, true);
  // The edges are sorted before the scanner is built on them. The scanner is given their address,
  // so edges has to live as long as it does.
  edges.sortByTop();
  SplashSpanScanner scanner(&edges, evenOdd);
  SplashClipRegion *clip = state->clip;
  // One test of the path's box can drop the fill or spare the clip tests for all its runs.
  const SplashClipTest boxTest =
      clip->classifyRect(scanner.xMin(), scanner.yMin(), scanner.xMax(), scanner.yMax());
  if (boxTest == kClipAllOutside) {
    return kSplashOk;
  }
  int vx0, vy0, vx1, vy1;
  if (!visibleRect(&vx0, &vy0, &vx1, &vy1)) {
    return kSplashOk;
  }
  // Only rows that can show are scanned; the runs themselves are cut to the pixmap later, in
  // clampSpan.
  const int yStart = std::max(scanner.yMin(), vy0);
  const int yEnd = std::min(scanner.yMax(), vy1);
  for (int y = yStart; y <= yEnd; ++y) {
    int x0, x1;
    while (scanner.nextSpan(y, &x0, &x1)) {
      bool noClip = boxTest == kClipAllInside;
      if (!noClip) {
        // Cut to the clip's box first, so that parts which cannot show do not keep the run from
        // counting as wholly inside.
        x0 = std::max(x0, clip->xMin());
        x1 = std::min(x1, clip->xMax());
        if (x0 > x1) {
          continue;
        }
        // A run wholly inside skips the test for each pixel, which also opens the fast path of
        // paintSpan.
        noClip = clip->classifySpan(x0, x1, y) == kClipAllInside;
      }
      if (xorMode) {
        xorSpan(x0, x1, y, pattern, noClip);
      } else {
        paintSpan(x0, x1, y, pattern, alpha, noClip);
      }
    }
  }
  return kSplashOk;
}

SplashResult SplashRaster::fillVectorPath(const SplashVectorPath *path, bool evenOdd) {
  if (debugMode) {
    std::printf("fill [eo:%d]:\n", evenOdd ? 1 : 0);
    printPath(path);
  }
  return fillPathWith(path, evenOdd, state->fillPattern, state->fillAlpha, false);
}

SplashResult SplashRaster::fillXor(const SplashVectorPath *path, bool evenOdd) {
  // The opacity passed is not used in xor mode, and the state's fill opacity has no effect.
  return fillPathWith(path, evenOdd, state->fillPattern, 1.0, true);
}

namespace {

// The tile pixels under the centres of a row's pixels, stepped along the row.
struct RepeatedTileRow {
  const SplashTile &tile;
  const double *m;
  double tx, ty;
  std::size_t index() const { return tile.indexAt(tx, ty); }
  void advance() {
    // One pixel to the right moves the tile position by the first column of the matrix, which
    // saves the full product for each pixel.
    tx += m[0];
    ty += m[1];
  }
};

// The pixels of a row of a tile laid once.
struct PlacedTileRow {
  // Index into the tile's pixels, which follow each other along a row.
  std::size_t i;
  std::size_t index() const { return i; }
  void advance() { ++i; }
};

} // namespace

void SplashRaster::fillBoxWithTile(int x0, int y0, int x1, int y1, const SplashTile &tile,
                                   int *painted) {
  const double *m = tile.toTile;
  // The centre of the pixel is mapped, hence the 0.5. If m halves both axes without a shift, pixel
  // (3, 1) lands at (1.75, 0.75) and the next one at (2.25, 0.75).
  paintFromTile(x0, y0, x1, y1, tile, painted, [&](int x, int y) {
    return RepeatedTileRow{tile, m, m[0] * (x + 0.5) + m[2] * (y + 0.5) + m[4],
                           m[1] * (x + 0.5) + m[3] * (y + 0.5) + m[5]};
  });
}

// Lays the tile once with its top left pixel at (x0, y0), one tile pixel per device pixel and
// without using toTile.
void SplashRaster::paintTileAt(int x0, int y0, const SplashTile &tile, int *painted) {
  painted[0] = painted[1] = 0;
  painted[2] = painted[3] = -1;
  if (!tile.usable()) {
    return;
  }
  // Computed in 64 bits, since a position near INT_MAX plus the size would overflow an int. Such a
  // tile is not painted.
  const long long x1 = static_cast<long long>(x0) + tile.width - 1;
  const long long y1 = static_cast<long long>(y0) + tile.height - 1;
  if (x1 > INT_MAX || y1 > INT_MAX) {
    return;
  }
  paintFromTile(x0, y0, static_cast<int>(x1), static_cast<int>(y1), tile, painted,
                [&](int x, int y) {
                  // x0 and y0 are the uncut corner, because paintFromTile trims copies of its own.
                  // A tile 4 wide laid at (-2, 0) and first painted at (0, 1) therefore starts at
                  // index 4 + 2 = 6.
                  return PlacedTileRow{static_cast<std::size_t>(y - y0) * tile.width + (x - x0)};
                });
}

// Shared painter of both tile methods. rowIndexes is called once for each painted row, with its
// first visible pixel, and returns an object giving the tile index of the current pixel. The
// state's fill opacity is not applied; the tile's own alphas and the masks decide.
template <typename RowIndexes>
void SplashRaster::paintFromTile(int x0, int y0, int x1, int y1, const SplashTile &tile,
                                 int *painted, RowIndexes rowIndexes) {
  painted[0] = painted[1] = 0;
  painted[2] = painted[3] = -1;
  int vx0, vy0, vx1, vy1;
  if (!tile.usable() || !visibleRect(&vx0, &vy0, &vx1, &vy1)) {
    return;
  }
  x0 = std::max(x0, vx0);
  y0 = std::max(y0, vy0);
  x1 = std::min(x1, vx1);
  y1 = std::min(y1, vy1);
  if (x0 > x1 || y0 > y1) {
    return;
  }
  SplashClipRegion *clip = state->clip;
  const SplashClipTest boxTest = clip->classifyRect(x0, y0, x1, y1);
  if (boxTest == kClipAllOutside) {
    return;
  }
  const bool direct = plain;
  for (int y = y0; y <= y1; ++y) {
    bool noClip = boxTest == kClipAllInside;
    if (!noClip) {
      const SplashClipTest rowTest = clip->classifySpan(x0, x1, y);
      if (rowTest == kClipAllOutside) {
        continue;
      }
      // A row wholly inside needs no test for each pixel, even when the box as a whole is partly
      // clipped.
      noClip = rowTest == kClipAllInside;
    }
    auto row = rowIndexes(x0, y);
    // The first and last pixels of the row painted.
    int rx0 = x1 + 1, rx1 = x0 - 1;
    // Advancing in the loop header keeps the index in step with x when a pixel is skipped by
    // continue.
    for (int x = x0; x <= x1; ++x, row.advance()) {
      if (!noClip && !clip->containsPoint(x, y)) {
        continue;
      }
      const std::size_t i = row.index();
      int a = tile.alphas[i];
      if (softMask) {
        // The pixmap mask is multiplied in here, because blendPixel applies just the state's mask
        // layer.
        a = a * maskByte(x, y) / 255;
      }
      if (a <= 0) {
        continue;
      }
      // Tile colours take 4 bytes per pixel whatever the target's format.
      const unsigned char *color = &tile.colors[4 * i];
      if (a >= 255 && direct) {
        writePixel(x, y, color);
      } else {
        blendPixel(x, y, color, a);
      }
      rx0 = std::min(rx0, x);
      rx1 = x;
    }
    notePaintedRow(rx0, rx1, y, painted);
  }
}

//------------------------------------------------------------------------ glyphs

SplashResult SplashRaster::paintChar(double x, double y, int code, SplashFont *font) {
  if (debugMode) {
    std::printf("fillChar: x=%.2f y=%.2f c=%3d=0x%02x='%c'\n", x, y, code, code, code);
  }
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return kSplashOk; // nowhere to paint
  }
  // A glyph far outside the clip (its font's box, widened by its own size each way, lies
  // wholly outside) is not rendered.
  int bx0, by0, bx1, by1;
  font->glyphBox(&bx0, &by0, &bx1, &by1);
  if (bx0 < bx1 && by0 < by1) {
    // For a box from 0 to 10 at x = 100 the range tested is 90 to 120. The sums are made in 64
    // bits and clamped before they become ints, as the position may be far away.
    const long long w = static_cast<long long>(bx1) - bx0, h = static_cast<long long>(by1) - by0;
    const long long ox = splashFloor(x), oy = splashFloor(y);
    auto clampInt = [](long long v) {
      return static_cast<int>(
          std::max<long long>(-kSplashIntLimit, std::min<long long>(kSplashIntLimit, v)));
    };
    if (state->clip->classifyRect(clampInt(ox + bx0 - w), clampInt(oy + by0 - h),
                                  clampInt(ox + bx1 + w),
                                  clampInt(oy + by1 + h)) == kClipAllOutside) {
      return kSplashOk;
    }
  }
  if (font->fillsFromOutline()) {
    SplashVectorPath *outline = font->glyphOutline(code);
    if (!outline) {
      return kSplashNoGlyph;
    }
    outline->translate(x, y);
    // The result is ignored on purpose of the return below: an outline without points still counts
    // as painted. The outline belongs to this method and is deleted after the fill.
    fillVectorPath(outline, false);
    delete outline;
    return kSplashOk;
  }
  // The position within the pixel is passed in quarters, rounded down: x = 12.6 gives 2, and so
  // does x = -0.3, whose floor is -1.
  const int xFrac = splashFloor((x - std::floor(x)) * 4);
  const int yFrac = splashFloor((y - std::floor(y)) * 4);
  SplashGlyphImage glyph;
  if (!font->glyphFor(code, xFrac, yFrac, &glyph)) {
    return kSplashNoGlyph;
  }
  paintGlyphImage(x, y, &glyph);
  // The bitmap is released just when the glyph is flagged for it, and after painting, which reads
  // it.
  if (glyph.freeData) {
    memFree(glyph.data);
  }
  return kSplashOk;
}

// Paints the fill pattern through the glyph's coverage. The glyph's x and y say where its origin
// lies in the bitmap: at x = 20.7 with glyph x = 3 the left column is 17. An empty bitmap or a
// position that is not finite paints nothing and is still a success.
SplashResult SplashRaster::paintGlyphImage(double x, double y, const SplashGlyphImage *glyph) {
  if (!glyph->data || glyph->w <= 0 || glyph->h <= 0 || !std::isfinite(x) || !std::isfinite(y)) {
    return kSplashOk;
  }
  // Kept in 64 bits: the position may lie anywhere.
  const long long left = static_cast<long long>(splashFloor(x)) - glyph->x;
  const long long top = static_cast<long long>(splashFloor(y)) - glyph->y;
  const long long right = left + glyph->w - 1, bottom = top + glyph->h - 1;
  auto clampInt = [](long long v) {
    return static_cast<int>(
        std::max<long long>(-kSplashIntLimit, std::min<long long>(kSplashIntLimit, v)));
  };
  SplashClipRegion *clip = state->clip;
  const SplashClipTest test =
      clip->classifyRect(clampInt(left), clampInt(top), clampInt(right), clampInt(bottom));
  if (test == kClipAllOutside) {
    return kSplashOk;
  }
  const bool noClip = test == kClipAllInside;
  // Only the rows and columns inside the pixmap are visited.
  const long long c0 = std::max<long long>(left, xOrigin);
  const long long c1 =
      std::min<long long>(right, static_cast<long long>(xOrigin) + target->width() - 1);
  const long long r0 = std::max<long long>(top, yOrigin);
  const long long r1 =
      std::min<long long>(bottom, static_cast<long long>(yOrigin) + target->height() - 1);
  // A glyph wholly inside the clip is noted once by its first and last rows, blank pixels
  // included. Otherwise the loop notes each pixel that passes the clip.
  if (noClip && c0 <= c1 && r0 <= r1) {
    mergeRegion(static_cast<int>(c0), static_cast<int>(c1), static_cast<int>(r0));
    mergeRegion(static_cast<int>(c0), static_cast<int>(c1), static_cast<int>(r1));
  }
  const SplashPattern *pattern = state->fillPattern;
  const double alpha = state->fillAlpha;
  // Coverage mixes with the pixel only where it is opaque.
  const bool direct = alpha == 1.0 && plain && !alphaPlane;
  const SplashPixelFormat f = target->format();
  const int n = splashComponentCount[f];
  // An antialiased glyph has one coverage byte per pixel; the other kind packs eight pixels to a
  // byte, highest bit first, with rows rounded up to whole bytes.
  const int rowBytes = glyph->aa ? glyph->w : (glyph->w + 7) / 8;
  for (long long py = r0; py <= r1; ++py) {
    const int yy = static_cast<int>(py);
    // Counted from the uncut top, so rows above the pixmap are skipped in the bitmap as well.
    const unsigned char *src = glyph->data + (py - top) * rowBytes;
    for (long long px = c0; px <= c1; ++px) {
      const int xx = static_cast<int>(px);
      const long long gx = px - left;
      int coverage;
      if (glyph->aa) {
        coverage = src[gx];
      } else {
        coverage = (src[gx >> 3] & (0x80 >> (gx & 7))) ? 255 : 0;
      }
      if (coverage == 0) {
        continue;
      }
      if (!noClip) {
        if (!clip->containsPoint(xx, yy)) {
          continue;
        }
        mergeRegion(xx, xx, yy);
      }
      unsigned char color[4];
      pattern->colorAt(xx, yy, color);
      if (direct) {
        if (!glyph->aa) {
          writePixel(xx, yy, color);
        } else if (f == kPixelMono1) {
          // One bit cannot hold partial coverage, so the pixel is painted from about half coverage
          // up.
          if (coverage >= 128) {
            writePixel(xx, yy, color);
          }
        } else {
          unsigned char *p = pixelPointer(xx, yy);
          for (int i = 0; i < n; ++i) {
            p[i] = static_cast<unsigned char>((coverage * color[i] + (255 - coverage) * p[i]) >> 8);
          }
        }
        continue;
      }
      int a;
      if (glyph->aa) {
        // Coverage, opacity and pixmap mask are multiplied before the one truncation to a byte.
        a = softMask ? alphaByte(coverage * alpha * maskByte(xx, yy) / 255)
                     : alphaByte(coverage * alpha);
        if (a <= 0) {
          continue;
        }
      } else {
        // Here the coverage is 255, since uncovered pixels were skipped above, so opacity and mask
        // alone decide.
        a = softMask ? alphaByte(alpha * maskByte(xx, yy)) : alphaByte(alpha * 255);
      }
      blendPixel(xx, yy, color, a);
    }
  }
  return kSplashOk;
}

//------------------------------------------------------------------------ debug output

void SplashRaster::printPath(const SplashVectorPath *path) {
  // Flags are appended as words, so a point without flags ends after its coordinates.
  for (int i = 0; i < path->length(); ++i) {
    const unsigned char f = path->flagsAt(i);
    std::printf("  %3d: x=%8.2f y=%8.2f%s%s%s%s%s\n", i, path->pointAt(i).x, path->pointAt(i).y,
                (f & kPointFirst) ? " first" : "", (f & kPointLast) ? " last" : "",
                (f & kPointClosed) ? " closed" : "", (f & kPointCurve) ? " curve" : "",
                (f & kPointArcCW) ? " arcCW" : "");
  }
}

void SplashRaster::printEdgeList(const SplashEdgeList *edges) {
  // Each flag has its own column, blank when unset, which keeps the edges aligned for comparison.
  for (int i = 0; i < edges->length(); ++i) {
    const SplashEdge &e = edges->edgeAt(i);
    std::printf("  %4d: x0=%8.2f y0=%8.2f x1=%8.2f y1=%8.2f %s%s%s%s%s%s%s\n", i, e.x0, e.y0, e.x1,
                e.y1, (e.flags & kEdgeFirst) ? "F" : " ", (e.flags & kEdgeLast) ? "L" : " ",
                (e.flags & kEdgeOpenStart) ? "0" : " ", (e.flags & kEdgeOpenEnd) ? "1" : " ",
                (e.flags & kEdgeHorizontal) ? "H" : " ", (e.flags & kEdgeVertical) ? "V" : " ",
                (e.flags & kEdgeFlipped) ? "P" : " ");
  }
}
