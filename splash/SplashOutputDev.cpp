// The raster device's set-up, page start, state forwarding, colours, link borders and the
// viewer's operations. Path conversion and capture live in SplashOutputDevPath.cpp.
#include "splash/SplashOutputDev.h"

#include <cmath>
#include <cstring>

#include "base/ErrorReport.h"
#include "fonts/GlobalConfig.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "pdf/Link.h"
#include "splash/SplashBlend.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"
#include "splash/Type3GlyphCache.h"

namespace {

// Black in each pixel format's byte order.
void blackInFormat(SplashPixelFormat format, unsigned char *color) {
  // Zero is black for every colour byte. The formats with alpha also need an opaque alpha byte,
  // which comes first in AlphaMono8 and Argb8 but fourth in Bgra8.
  std::memset(color, 0, 4);
  if (format == kPixelAlphaMono8 || format == kPixelArgb8) {
    color[0] = 255;
  } else if (format == kPixelBgra8) {
    color[3] = 255;
  }
}

int clampFixed(int v) {
  return v < 0 ? 0 : v > 65536 ? 65536 : v;
}

// A 16.16 colour value as a byte.
unsigned char fixedToByte(int v) {
  // Adding 32768 rounds to the nearest byte: 65536 gives 255, 32768 gives 128 and 257 gives 1.
  // Clamping first keeps the product well inside an int.
  return static_cast<unsigned char>((clampFixed(v) * 255 + 32768) >> 16);
}

} // namespace

SplashOutputDev::SplashOutputDev(SplashPixelFormat format, int rowPadA, bool reverseVideo,
                                 const unsigned char *paperColor, bool topDownA,
                                 bool allowAntialias)
    : pagePainted(0), pixelFormat(format), rowPad(rowPadA), topDown(topDownA),
      antialiasAllowed(allowAntialias), invertColors(reverseVideo), xref(nullptr),
      fontManager(nullptr), type3Caches(), type3CacheCount(0), type3Stack(nullptr),
      slotFrames(0), softMaskPixmap(nullptr), maskDirty{0, 0, -1, -1},
      currentFont(nullptr), fontDirty(0), textClip(nullptr) {
  // Four bytes are read whatever the pixel format, so the caller's array must hold four even for a
  // one-byte format.
  std::memcpy(clearColor, paperColor, 4);
  pixmap = nullptr;
  raster = nullptr;
  // A 1 x 1 pixmap stands in until the first page, so the size queries and the state calls have
  // objects to work on. The destructor does not run when a constructor throws, hence the explicit
  // delete.
  try {
    pixmap = new SplashPixmap(1, 1, rowPad, pixelFormat, topDown);
    raster = new SplashRaster(pixmap);
  } catch (...) {
    delete pixmap;
    throw;
  }
  raster->clearTo(clearColor);
}

SplashOutputDev::~SplashOutputDev() {
  // Unfinished off-page drawing is unwound while the raster and the caches still exist. Further
  // down, the raster goes before the pixmap it was built on.
  unwindOffPageDrawing();
  delete glyphMaskRaster;
  delete glyphMask;
  delete glyphBackdrop;
  freeType3Caches();
  delete softMaskPixmap;
  delete textClip;
  delete patternGlyphs;
  delete fontManager;
  delete raster;
  delete pixmap;
}

void SplashOutputDev::freeType3Caches() {
  for (int i = 0; i < type3CacheCount; ++i) {
    delete type3Caches[i];
    type3Caches[i] = nullptr;
  }
  type3CacheCount = 0;
}

void SplashOutputDev::beginDocument(XrefTable *xrefA) {
  xref = xrefA;
  while (type3Stack) {
    popType3Frame(nullptr);
  }
  // Without a global configuration, anti-aliasing counts as switched on.
  const bool configured = globalConfig ? globalConfig->antialias() : true;
  delete fontManager;
  // Nulled before the new manager is allocated, so that an exception there does not leave the
  // destructor a dangling pointer. The current font is forgotten too, because the old manager
  // deleted its cached fonts.
  fontManager = nullptr;
  currentFont = nullptr;
  failedFonts.clear();
  substitutedFonts.clear();
  // One-bit pixels cannot hold partial coverage, so Mono1 turns anti-aliasing off whatever the
  // configuration says. The glyph back end is requested only when text is painted or used for
  // clipping.
  fontManager = new SplashFontManager(antialiasAllowed && configured && pixelFormat != kPixelMono1,
                                      textRendering || textClipsOnly);
  freeType3Caches();
}

//------------------------------------------------------------------------ pages

void SplashOutputDev::openPage(int, GfxGraphicsState *state) {
  int width = 1, height = 1;
  if (state) {
    // Rounds half up while still in double, so that huge or non-finite sizes can be rejected
    // before the casts to int: 612.5 becomes 613, and 0.3 becomes 0 and is then raised to 1.
    double w = std::trunc(state->devicePageWidth + 0.5);
    double h = std::trunc(state->devicePageHeight + 0.5);
    // Sides below one pixel count as one.
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    // A NaN side passes through the minimum above unchanged and is caught here. The area is
    // multiplied in double, so it cannot overflow. A rejected page still opens, as a single pixel.
    if (!std::isfinite(w) || !std::isfinite(h) || w > SplashPixmap::kMaxSide ||
        h > SplashPixmap::kMaxSide || w * h > static_cast<double>(SplashPixmap::kMaxPixels)) {
      reportError(-1, "Page too large to render (%g x %g pixels)", state->devicePageWidth,
                  state->devicePageHeight);
    } else {
      width = static_cast<int>(w);
      height = static_cast<int>(h);
    }
  }

  shrunkImages.clear();
  shrunkBytes = 0;
  unwindOffPageDrawing(); // what the last page left open, a string's pattern fill too
  groupPixelsSpent = 0;
  groupDepthReported = groupBudgetReported = false;
  keptTiles.clear();
  keptMasks.clear();
  tileCellsAsked.clear();
  dropTextClip(); // of a text object the last page left open
  currentCaptureClip.reset();
  savedCaptureClips.clear();
  // The raster refers to the pixmap, so it goes first. Both pointers are nulled before anything is
  // allocated, which keeps the destructor correct if an allocation throws.
  delete raster;
  raster = nullptr;
  if (!pixmap || pixmap->width() != width || pixmap->height() != height) {
    // The old one goes first: a page's pixels are not held twice.
    delete pixmap;
    pixmap = nullptr;
    pixmap = new SplashPixmap(width, height, rowPad, pixelFormat, topDown);
  }
  raster = new SplashRaster(pixmap);
  pagePixels = static_cast<long long>(width) * height;
  pagePixelWidth = width;
  pagePixelHeight = height;
  if (splashValidFormat(pixelFormat)) {
    SplashColor black;
    blackInFormat(pixelFormat, black);
    raster->useStrokePattern(new SplashSolidColor(black));
    raster->useFillPattern(new SplashSolidColor(black));
  }
  // These are the starting values of a PDF page's graphics state: butt caps, miter joins, a solid
  // line and a miter limit of 10.
  raster->setLineCap(kCapButt);
  raster->setLineJoin(kJoinMiter);
  raster->setLineDash(nullptr, 0, 0);
  raster->setMiterLimit(10.0);
  raster->setFlatness(1.0);
  // A pixmap of the right size is reused with its old contents, so this clear is also what wipes
  // the previous page.
  raster->clearTo(clearColor);
}

void SplashOutputDev::closePage() {}

//------------------------------------------------------------------------ state

void SplashOutputDev::onSaveState(GfxGraphicsState *) {
  raster->saveState();
  savedCaptureClips.push_back(currentCaptureClip);
}

void SplashOutputDev::onRestoreState(GfxGraphicsState *) {
  raster->restoreState();
  // A restore without a matching save finds the list empty and keeps the current capture clip.
  if (!savedCaptureClips.empty()) {
    currentCaptureClip = std::move(savedCaptureClips.back());
    savedCaptureClips.pop_back();
  }
  fontDirty = 1;
}

void SplashOutputDev::syncAllState(GfxGraphicsState *state) {
  onDashChanged(state);
  onJoinChanged(state);
  onCapChanged(state);
  onLineWidthChanged(state);
  onFlatnessChanged(state);
  onMiterChanged(state);
  onFillColorChanged(state);
  onStrokeColorChanged(state);
  fontDirty = 1;
}

void SplashOutputDev::onCtmChanged(GfxGraphicsState *state, double, double, double, double,
                                   double, double) {
  // Dash lengths and line width are converted through the state's matrix when they are forwarded,
  // so a new matrix makes the raster's copies stale. The matrix arguments go unused because the
  // handlers read the state.
  onDashChanged(state);
  onJoinChanged(state);
  onCapChanged(state);
  onLineWidthChanged(state);
}

void SplashOutputDev::onDashChanged(GfxGraphicsState *state) {
  // Dash entries beyond kMaxDashLengths are dropped, which keeps the writes inside the local
  // array.
  const int count = state->dashCount < kMaxDashLengths ? state->dashCount : kMaxDashLengths;
  double lengths[kMaxDashLengths];
  for (int i = 0; i < count; ++i) {
    const double d = state->deviceLineWidth(state->dashArray[i]);
    // Each dash or gap covers at least one device pixel, so converted lengths of 0.4 and 6 become
    // 1 and 6. The phase is converted but not raised.
    lengths[i] = d < 1.0 ? 1.0 : d;
  }
  raster->setLineDash(lengths, count, state->deviceLineWidth(state->dashPhase));
}

void SplashOutputDev::onFlatnessChanged(GfxGraphicsState *state) {
  raster->setFlatness(state->flatness);
}

void SplashOutputDev::onJoinChanged(GfxGraphicsState *state) {
  raster->setLineJoin(state->lineJoin);
}

void SplashOutputDev::onCapChanged(GfxGraphicsState *state) {
  raster->setLineCap(state->lineCap);
}

void SplashOutputDev::onMiterChanged(GfxGraphicsState *state) {
  raster->setMiterLimit(state->miterLimit);
}

void SplashOutputDev::onLineWidthChanged(GfxGraphicsState *state) {
  raster->setLineWidth(state->deviceLineWidth(state->lineWidth));
}

void SplashOutputDev::installColor(GfxGraphicsState *state, bool stroke) {
  const GfxColorSpace *space = stroke ? state->strokeSpace : state->fillSpace;
  if (!space || drawingGlyphSlot()) {
    // A glyph drawn into a cache slot paints coverage whatever its colour operators say.
    return;
  }
  const GfxColorValue &color = stroke ? state->strokeColor : state->fillColor;
  // Both forms are computed because makeSolidPattern uses the gray for the mono formats and the
  // RGB for the others.
  SplashPattern *pattern = makeSolidPattern(space->toGray(color), space->toRgb(color));
  if (!pattern) {
    return; // an unknown format keeps the previous source
  }
  if (stroke) {
    raster->useStrokePattern(pattern);
  } else {
    raster->useFillPattern(pattern);
  }
}

void SplashOutputDev::onFillColorChanged(GfxGraphicsState *state) {
  installColor(state, false);
}

void SplashOutputDev::onStrokeColorChanged(GfxGraphicsState *state) {
  installColor(state, true);
}

void SplashOutputDev::onBlendChanged(GfxGraphicsState *state) {
  const int mode = state->blendMode;
  // The mode indexes a table, so a value outside it passes null instead of reading past the end.
  raster->setBlendFunction(mode >= 0 && mode < kSplashBlendModes ? splashBlendFunctions[mode]
                                                                 : nullptr);
}

void SplashOutputDev::onFillAlphaChanged(GfxGraphicsState *state) {
  raster->setFillAlpha(state->fillOpacity);
}

void SplashOutputDev::onStrokeAlphaChanged(GfxGraphicsState *state) {
  raster->setStrokeAlpha(state->strokeOpacity);
}

//------------------------------------------------------------------------ colours

SplashPattern *SplashOutputDev::makeSolidPattern(int gray, const GfxRgbValue &rgb) const {
  int g = clampFixed(gray), r = clampFixed(rgb.red), gr = clampFixed(rgb.green),
      b = clampFixed(rgb.blue);
  // The components are already clamped, so their complements stay within 0 to 65536: 16384 becomes
  // 49152.
  if (invertColors) {
    g = 65536 - g, r = 65536 - r, gr = 65536 - gr, b = 65536 - b;
  }
  const unsigned char grayByte = fixedToByte(g);
  const unsigned char red = fixedToByte(r), green = fixedToByte(gr), blue = fixedToByte(b);
  SplashColor color = {0, 0, 0, 0};
  switch (pixelFormat) {
  case kPixelMono1: {
    const unsigned char color0[4] = {0, 0, 0, 0};
    const unsigned char color1[4] = {1, 0, 0, 0};
    // One-bit pixels show gray by dithering, so the pattern takes the unrounded fraction: 16384
    // gives 0.25. It gets its own copy of the screen because the raster is replaced at each page.
    return new SplashHalftone(color0, color1, new SplashDitherScreen(*raster->screen()),
                              g / 65536.0);
  }
  case kPixelMono8:
    color[0] = grayByte;
    break;
  case kPixelAlphaMono8:
    color[0] = 255, color[1] = grayByte;
    break;
  case kPixelRgb8:
    color[0] = red, color[1] = green, color[2] = blue;
    break;
  case kPixelBgr8:
    color[0] = blue, color[1] = green, color[2] = red;
    break;
  case kPixelArgb8:
    color[0] = 255, color[1] = red, color[2] = green, color[3] = blue;
    break;
  case kPixelBgra8:
    color[0] = blue, color[1] = green, color[2] = red, color[3] = 255;
    break;
  default:
    // Callers must check for null and leave the raster's current pattern in place.
    return nullptr;
  }
  return new SplashSolidColor(color);
}

void SplashOutputDev::useFillRgb(unsigned char red, unsigned char green, unsigned char blue) {
  GfxRgbValue rgb;
  // Widens a byte so that 255 reaches exactly 65536: 255 * 257 is 65535, and the shift adds 1 for
  // bytes from 128 up. Zero stays 0 and 127 becomes 32639.
  rgb.red = red * 257 + (red >> 7);
  rgb.green = green * 257 + (green >> 7);
  rgb.blue = blue * 257 + (blue >> 7);
  const double gray = 0.299 * rgb.red + 0.587 * rgb.green + 0.114 * rgb.blue + 0.5;
  // The 0.5 added for rounding takes white to 65536.5, so the gray is capped at full scale.
  SplashPattern *pattern = makeSolidPattern(gray >= 65536 ? 65536 : static_cast<int>(gray), rgb);
  if (pattern) {
    raster->useFillPattern(pattern);
  }
}

void SplashOutputDev::changePaperColor(const unsigned char *paperColor) {
  // Only the stored colour changes; pixels already painted keep the old paper until openPage next
  // clears the pixmap.
  std::memcpy(clearColor, paperColor, 4);
}

//------------------------------------------------------------------------ link borders

void SplashOutputDev::paintLinkBorder(PageLink *link, DocCatalog *) {
  const PageLinkBorder *border = link ? link->border : nullptr;
  // Written as a negated comparison so that a NaN width is rejected along with zero and negative
  // ones.
  if (!border || !(border->width > 0)) {
    return;
  }
  GfxRgbValue rgb;
  rgb.red = gfxFixedFromDouble(border->red);
  rgb.green = gfxFixedFromDouble(border->green);
  rgb.blue = gfxFixedFromDouble(border->blue);
  const int gray =
      gfxFixedFromDouble(0.299 * border->red + 0.587 * border->green + 0.114 * border->blue);
  SplashPattern *pattern = makeSolidPattern(gray > 65536 ? 65536 : gray, rgb);
  if (pattern) {
    raster->useStrokePattern(pattern);
  }
  raster->setLineWidth(border->width);
  if (border->style == 1 && border->dashes && border->dashCount > 0) {
    raster->setLineDash(border->dashes,
                        border->dashCount < kMaxDashLengths ? border->dashCount : kMaxDashLengths,
                        0);
  }
  int x0, y0, x1, y1;
  SplashVectorPath path;
  userToDevice(link->x1, link->y1, &x0, &y0);
  userToDevice(link->x2, link->y1, &x1, &y1);
  path.startSubpath(x0, y0);
  path.appendLine(x1, y1);
  // Style 4 stops after the edge from (x1, y1) to (x2, y1), which leaves an open line. Other
  // styles add the remaining two corners, reusing the same two ints for each, and close the
  // rectangle.
  if (border->style != 4) {
    userToDevice(link->x2, link->y2, &x1, &y1);
    path.appendLine(x1, y1);
    userToDevice(link->x1, link->y2, &x1, &y1);
    path.appendLine(x1, y1);
    path.closeSubpath();
  }
  raster->strokeVectorPath(&path);
}

//------------------------------------------------------------------------ viewer operations

int SplashOutputDev::pixmapWidth() const {
  return pixmap->width();
}

int SplashOutputDev::pixmapHeight() const {
  return pixmap->height();
}

SplashPixmap *SplashOutputDev::detachPixmap() {
  SplashPixmap *detached = pixmap;
  // The caller now owns the old pixmap, and the small replacement keeps the size queries working.
  // The raster is not rebuilt here and stays tied to the detached pixmap, so openPage must come
  // before further drawing.
  pixmap = new SplashPixmap(1, 1, rowPad, pixelFormat, topDown);
  return detached;
}

void SplashOutputDev::changedRegion(int *xMin, int *yMin, int *xMax, int *yMax) const {
  // The region is kept by the raster, so the new raster made in openPage does not inherit the last
  // page's region.
  raster->changedRegion(xMin, yMin, xMax, yMax);
}

void SplashOutputDev::resetChangedRegion() {
  raster->resetChangedRegion();
}
