// Transparency groups and soft masks of the raster device. A group is drawn into pixels of its
// own, covering the clip rectangle within the pixmap being drawn (no more than the band of a
// page image), with an opacity plane: isolated groups start transparent, the others from a copy
// of what lies beneath them, whose share they give back when painted (a soft mask's from its
// backdrop colour). A soft mask is the
// luminosity or the opacity of its group's pixels, kept for the box its group painted (in the
// graphics pass, the part of it where it differs from what the backdrop alone gives); outside
// it the mask is what the backdrop alone gives.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/ErrorReport.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxGraphicsState.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashSoftMask.h"

namespace {

// A plane of `count` zero bytes; pages never written cost no memory.
unsigned char *zeroedPlane(long long count) {
  const std::size_t bytes = static_cast<std::size_t>(count < 1 ? 1 : count);
  void *p = memFailureInjected(bytes) ? nullptr : std::calloc(bytes, 1);
  if (!p) {
    throw std::bad_alloc();
  }
  return static_cast<unsigned char *>(p);
}

// The luminosity of a pixel in a format of a byte per component (0.30 R + 0.59 G + 0.11 B).
int luminosity(const unsigned char *p, SplashPixelFormat format) {
  switch (format) {
  case kPixelRgb8:
    return (30 * p[0] + 59 * p[1] + 11 * p[2] + 50) / 100;
  case kPixelBgr8:
    return (30 * p[2] + 59 * p[1] + 11 * p[0] + 50) / 100;
  default:
    return p[0];
  }
}

// A colour in the bytes of a format of a byte per component.
void colorBytes(const GfxRgbValue &rgb, SplashPixelFormat format, unsigned char *out) {
  const unsigned char r = gfxFixedToByte(std::clamp(rgb.red, 0, 65536));
  const unsigned char g = gfxFixedToByte(std::clamp(rgb.green, 0, 65536));
  const unsigned char b = gfxFixedToByte(std::clamp(rgb.blue, 0, 65536));
  if (format == kPixelMono8) {
    out[0] = static_cast<unsigned char>((30 * r + 59 * g + 11 * b + 50) / 100);
  } else if (format == kPixelBgr8) {
    out[0] = b, out[1] = g, out[2] = r;
  } else {
    out[0] = r, out[1] = g, out[2] = b;
  }
}

// v / 255 rounded, for v in 0 .. 255 * 255.
int div255(int v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Narrows the mask's box to its values that differ from the one outside it: a mask whose group
// painted its whole box, most of it what the backdrop alone gives, keeps the part that masks
// (which a paint under it is cut from the page within).
void keepDifferingValues(SplashSoftMask &mask) {
  int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
  for (int y = 0; y < mask.height; ++y) {
    const unsigned char *row = mask.values.data() + static_cast<std::size_t>(y) * mask.width;
    int first = 0;
    while (first < mask.width && row[first] == mask.outside) {
      ++first;
    }
    if (first == mask.width) {
      continue;
    }
    int last = mask.width - 1;
    while (row[last] == mask.outside) {
      --last;
    }
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) {
    mask.width = mask.height = 0;
    mask.values.clear();
    return;
  }
  if (x0 == 0 && y0 == 0 && x1 == mask.width - 1 && y1 == mask.height - 1) {
    return;
  }
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  for (int y = 0; y < h; ++y) {
    std::memmove(mask.values.data() + static_cast<std::size_t>(y) * w,
                 mask.values.data() + static_cast<std::size_t>(y0 + y) * mask.width + x0,
                 static_cast<std::size_t>(w));
  }
  mask.values.resize(static_cast<std::size_t>(w) * h);
  mask.values.shrink_to_fit();
  mask.x0 += x0;
  mask.y0 += y0;
  mask.width = w;
  mask.height = h;
}

} // namespace

bool SplashOutputDev::wantsTransparency() {
  return pixelFormat == kPixelMono8 || pixelFormat == kPixelRgb8 || pixelFormat == kPixelBgr8;
}

bool SplashOutputDev::beginTransparencyGroup(GfxGraphicsState *state, bool isolated, int use,
                                             const GfxRgbValue *backdrop) {
  if (!wantsTransparency() || drawingGlyphSlot() || !pixmap->data()) {
    return false;
  }
  if (use == kGroupShading && glyphFill.open) {
    // A string's pattern is painted whole into its copy, which takes the opacity, blend mode
    // and soft mask when it is laid on the page.
    return false;
  }
  if (groupFrames.size() >= kMaxGroupDepth) {
    if (!groupDepthReported) {
      reportError(-1, "Transparency groups nested too deeply: the deeper ones are drawn as "
                      "their content stands");
      groupDepthReported = true;
    }
    return false;
  }
  // The clip rectangle within the pixmap drawn into.
  const SplashClipRegion *clip = raster->clipRegion();
  const int ox = raster->originX(), oy = raster->originY();
  const int x0 = std::max(clip->xMin(), ox), y0 = std::max(clip->yMin(), oy);
  const int x1 = std::min(clip->xMax(), ox + pixmap->width() - 1);
  const int y1 = std::min(clip->yMax(), oy + pixmap->height() - 1);
  const bool empty = x0 > x1 || y0 > y1;
  if (empty && use != kGroupSoftMask) {
    return false; // nothing of it shows: drawn as it stands, clipped away
  }
  GroupFrame frame;
  frame.use = use;
  frame.isolated = isolated;
  frame.empty = empty;
  frame.x0 = empty ? ox : x0;
  frame.y0 = empty ? oy : y0;
  const int w = empty ? 1 : x1 - x0 + 1, h = empty ? 1 : y1 - y0 + 1;
  frame.pixels = static_cast<long long>(w) * h;
  if (groupPixelsLive + frame.pixels > liveGroupPixelLimit() ||
      groupPixelsSpent + frame.pixels > kGroupPixelBudget) {
    if (!groupBudgetReported) {
      reportError(-1, "Transparency groups take too many pixels on this page: the rest are "
                      "drawn as their content stands");
      groupBudgetReported = true;
    }
    return false;
  }
  frame.colors.reset(new SplashPixmap(w, h, 1, pixelFormat, true, isolated || empty));
  if (!frame.colors->data()) {
    return false;
  }
  frame.alpha.reset(zeroedPlane(frame.pixels));
  const int n = splashPixelBytes[pixelFormat];
  if (!isolated && !empty && use == kGroupSoftMask) {
    // Drawn over its backdrop colour, which the shape plane leaves out.
    frame.shape.reset(zeroedPlane(frame.pixels));
    unsigned char back[4] = {0, 0, 0, 0};
    colorBytes(backdrop ? *backdrop : GfxRgbValue{0, 0, 0}, pixelFormat, back);
    for (int y = 0; y < h; ++y) {
      unsigned char *row = frame.colors->pixelAddress(0, y);
      for (int x = 0; x < w; ++x) {
        std::memcpy(row + static_cast<std::size_t>(x) * n, back, static_cast<std::size_t>(n));
      }
    }
    std::memset(frame.alpha.get(), 255, static_cast<std::size_t>(frame.pixels));
  } else if (!isolated && !empty) {
    // Drawn over a copy of what lies beneath, which the shape plane leaves out.
    frame.shape.reset(zeroedPlane(frame.pixels));
    const unsigned char *beneathAlpha = !groupFrames.empty() && groupFrames.back().raster == raster
                                            ? groupFrames.back().alpha.get()
                                            : nullptr;
    for (int y = 0; y < h; ++y) {
      std::memcpy(frame.colors->pixelAddress(0, y), pixmap->pixelAddress(x0 - ox, y0 + y - oy),
                  static_cast<std::size_t>(w) * n);
      unsigned char *a = frame.alpha.get() + static_cast<std::size_t>(y) * w;
      if (beneathAlpha) {
        std::memcpy(
            a, beneathAlpha + static_cast<std::size_t>(y0 + y - oy) * pixmap->width() + (x0 - ox),
            static_cast<std::size_t>(w));
      } else {
        std::memset(a, 255, static_cast<std::size_t>(w));
      }
    }
  }
  std::unique_ptr<SplashRaster> groupRaster(
      new SplashRaster(frame.colors.get(), frame.x0, frame.y0));
  groupRaster->startFromStateOf(*raster);
  if (empty) {
    groupRaster->intersectClipRect(std::nan(""), 0, 0, 0);
  }
  groupRaster->useAlphaPlanes(frame.alpha.get(), frame.shape.get());
  // A group that shows mixed with what lies beneath (painted at an opacity, in a blend mode or
  // under a soft mask) is captured whole when it is painted, as the region it covers, and a soft
  // mask's group not at all. What an isolated group painted opaquely in Normal blending holds
  // shows as painted but for its own blend modes, whose paintings are marked: it is captured
  // as ever, as are a shading's pieces, unless a soft mask is in force.
  const bool masked = raster->softMaskLayer() != nullptr;
  frame.holdsCapture = use == kGroupSoftMask || masked ||
                       (use == kGroupPainted && (!state || state->mixing().own()));
  frame.raster = groupRaster.get();
  SplashPixmap *target = frame.colors.get();
  const long long pixels = frame.pixels;
  groupPixelsSpent += pixels;
  if (frame.holdsCapture) {
    ++groupsHoldingCapture;
  }
  groupFrames.push_back(std::move(frame));
  pushOffPage(OffPageKind::kGroup, target, groupRaster.release(), pixels);
  return true;
}

void SplashOutputDev::pushOffPage(OffPageKind kind, SplashPixmap *target,
                                  SplashRaster *targetRaster, long long pixels) {
  OffPageFrame frame;
  frame.kind = kind;
  frame.raster = targetRaster;
  frame.savedPixmap = pixmap;
  frame.savedRaster = raster;
  frame.pixels = pixels;
  offPageFrames.push_back(frame);
  pixmap = target;
  raster = targetRaster;
  groupPixelsLive += pixels;
}

void SplashOutputDev::popOffPage() {
  const OffPageFrame frame = offPageFrames.back();
  offPageFrames.pop_back();
  if (raster == frame.raster) {
    raster = frame.savedRaster;
    pixmap = frame.savedPixmap;
  }
  delete frame.raster;
  groupPixelsLive -= frame.pixels;
  switch (frame.kind) {
  case OffPageKind::kGroup:
    if (!groupFrames.empty()) {
      if (groupFrames.back().holdsCapture) {
        --groupsHoldingCapture;
      }
      groupFrames.pop_back();
    }
    break;
  case OffPageKind::kTilePass:
    for (auto it = tileFrames.rbegin(); it != tileFrames.rend(); ++it) {
      if (it->inPass) {
        it->inPass = false;
        break;
      }
    }
    break;
  case OffPageKind::kGlyphFill:
    glyphFill.open = false;
    break;
  }
}

void SplashOutputDev::endTransparencyGroup(GfxGraphicsState *) {
  if (groupFrames.empty() || groupFrames.back().raster != raster) {
    return;
  }
  GroupFrame &frame = groupFrames.back();
  raster->changedRegion(&frame.painted[0], &frame.painted[1], &frame.painted[2], &frame.painted[3]);
  std::unique_ptr<GroupFrame> ended(new GroupFrame(std::move(frame)));
  popOffPage(); // and the group's frame
  ended->raster = nullptr;
  if (endedGroup) {
    groupPixelsLive -= endedGroup->pixels;
  }
  // Its pixels stay held until it is painted or made a soft mask.
  groupPixelsLive += ended->pixels;
  endedGroup = std::move(ended);
}

void SplashOutputDev::paintTransparencyGroup(GfxGraphicsState *state) {
  if (!endedGroup) {
    return;
  }
  const std::unique_ptr<GroupFrame> group = std::move(endedGroup);
  groupPixelsLive -= group->pixels;
  if (group->empty) {
    return;
  }
  int painted[4];
  raster->composeGroup(*group->colors, group->x0, group->y0, group->alpha.get(), group->shape.get(),
                       group->painted[0], group->painted[1], group->painted[2], group->painted[3],
                       state->fillOpacity, painted);
  pagePainted = 1;
  trimToSoftMask(painted);
  if (painted[0] <= painted[2] && group->holdsCapture && capturingImages()) {
    raster->captureRegion(painted[0], painted[1], painted[2] + 1, painted[3] + 1);
  }
}

void SplashOutputDev::trimToSoftMask(int *box) const {
  const SplashSoftMask *mask = raster->softMaskLayer();
  if (!mask || mask->outside != 0) {
    return;
  }
  // Nothing shows where the mask is 0: outside its box it is 0 throughout.
  box[0] = std::max(box[0], mask->x0);
  box[1] = std::max(box[1], mask->y0);
  box[2] = std::min(box[2], mask->x0 + mask->width - 1);
  box[3] = std::min(box[3], mask->y0 + mask->height - 1);
}

void SplashOutputDev::setSoftMask(GfxGraphicsState *, bool alpha, const GfxRgbValue &backdrop,
                                  const unsigned char *transfer) {
  if (!endedGroup) {
    clearSoftMask(nullptr);
    return;
  }
  const std::unique_ptr<GroupFrame> group = std::move(endedGroup);
  groupPixelsLive -= group->pixels;
  // The backdrop colour in the pixmap's byte order, and what it gives alone.
  unsigned char back[4] = {0, 0, 0, 0};
  colorBytes(backdrop, pixelFormat, back);
  auto through = [transfer](int v) { return transfer ? transfer[v] : v; };
  auto mask = std::make_shared<SplashSoftMask>();
  mask->outside = static_cast<unsigned char>(through(alpha ? 0 : luminosity(back, pixelFormat)));
  const int *box = group->painted;
  if (!group->empty && box[0] <= box[2] && box[1] <= box[3]) {
    const SplashPixmap &colors = *group->colors;
    const int w = box[2] - box[0] + 1, h = box[3] - box[1] + 1;
    mask->x0 = box[0];
    mask->y0 = box[1];
    mask->width = w;
    mask->height = h;
    mask->values.resize(static_cast<std::size_t>(w) * h);
    const int n = splashComponentCount[pixelFormat];
    for (int y = 0; y < h; ++y) {
      const int gy = box[1] + y - group->y0;
      const std::size_t plane = static_cast<std::size_t>(gy) * colors.width();
      unsigned char *out = mask->values.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const int gx = box[0] + x - group->x0;
        const int a =
            group->shape ? group->shape.get()[plane + gx] : group->alpha.get()[plane + gx];
        int v;
        if (alpha) {
          v = a;
        } else if (!group->isolated) {
          // Drawn over the backdrop from the start.
          v = luminosity(colors.pixelAddress(gx, gy), pixelFormat);
        } else {
          // The group over the backdrop.
          const unsigned char *c = colors.pixelAddress(gx, gy);
          unsigned char mixed[4] = {0, 0, 0, 0};
          for (int k = 0; k < n; ++k) {
            mixed[k] = static_cast<unsigned char>(div255(a * c[k] + (255 - a) * back[k]));
          }
          v = luminosity(mixed, pixelFormat);
        }
        out[x] = static_cast<unsigned char>(through(v));
      }
    }
    if (capturingImages()) {
      // What paints under it is cut from the page where it lets them show.
      keepDifferingValues(*mask);
    }
  }
  raster->setSoftMaskLayer(std::move(mask));
}

void SplashOutputDev::clearSoftMask(GfxGraphicsState *) {
  raster->setSoftMaskLayer(nullptr);
}

void SplashOutputDev::hideUnderSoftMask(GfxGraphicsState *) {
  raster->setSoftMaskLayer(std::make_shared<SplashSoftMask>()); // 0 inside and out
}

SplashOutputDev::KeptMask SplashOutputDev::maskPlace(const std::string &key) const {
  KeptMask place;
  place.key = key;
  const SplashClipRegion *clip = raster->clipRegion();
  place.clip[0] = clip->xMin();
  place.clip[1] = clip->yMin();
  place.clip[2] = clip->xMax();
  place.clip[3] = clip->yMax();
  place.clipPaths = clip->pathsKey();
  place.target[0] = raster->originX();
  place.target[1] = raster->originY();
  place.target[2] = pixmap->width();
  place.target[3] = pixmap->height();
  place.capture = capturingImages();
  return place;
}

bool SplashOutputDev::KeptMask::drawnFor(const KeptMask &other) const {
  return key == other.key && std::equal(clip, clip + 4, other.clip) &&
         clipPaths.get() == other.clipPaths.get() && std::equal(target, target + 4, other.target) &&
         capture == other.capture;
}

bool SplashOutputDev::reuseSoftMask(GfxGraphicsState *, const std::string &key) {
  if (keptMasks.empty() || !wantsTransparency() || drawingGlyphSlot()) {
    return false;
  }
  const KeptMask place = maskPlace(key);
  for (auto it = keptMasks.rbegin(); it != keptMasks.rend(); ++it) {
    if (it->drawnFor(place)) {
      raster->setSoftMaskLayer(it->mask);
      return true;
    }
  }
  return false;
}

void SplashOutputDev::keepSoftMask(GfxGraphicsState *, const std::string &key) {
  std::shared_ptr<const SplashSoftMask> mask = raster->sharedSoftMaskLayer();
  if (!mask || drawingGlyphSlot()) {
    return;
  }
  KeptMask entry = maskPlace(key);
  entry.mask = std::move(mask);
  keptMasks.push_back(std::move(entry));
  std::size_t bytes = 0;
  for (const KeptMask &kept : keptMasks) {
    bytes += kept.mask->values.size() + kept.key.size();
  }
  while (keptMasks.size() > kMaxKeptMasks || (keptMasks.size() > 1 && bytes > kMaxKeptMaskBytes)) {
    bytes -= keptMasks.front().mask->values.size() + keptMasks.front().key.size();
    keptMasks.erase(keptMasks.begin());
  }
}

void SplashOutputDev::captureMaskedPaint(const int *before) {
  int box[4];
  raster->changedRegion(&box[0], &box[1], &box[2], &box[3]);
  raster->includeInChangedRegion(before[0], before[1], before[2], before[3]);
  trimToSoftMask(box);
  if (box[0] <= box[2] && box[1] <= box[3] && capturingImages()) {
    raster->captureRegion(box[0], box[1], box[2] + 1, box[3] + 1);
  }
}

bool SplashOutputDev::popOffPageThrough(OffPageKind kind) {
  if (std::none_of(offPageFrames.begin(), offPageFrames.end(),
                   [kind](const OffPageFrame &f) { return f.kind == kind; })) {
    return false;
  }
  for (;;) {
    const OffPageKind top = offPageFrames.back().kind;
    popOffPage();
    if (top == kind) {
      return true;
    }
  }
}

void SplashOutputDev::unwindOffPageDrawing() {
  // A Type 3 glyph drawn into its slot stands above the target it was shown in.
  for (;;) {
    const bool targetDrawing = !offPageFrames.empty() && offPageFrames.back().raster == raster;
    if (!targetDrawing && type3Stack) {
      popType3Frame(nullptr);
    } else if (!offPageFrames.empty()) {
      popOffPage();
    } else {
      break;
    }
  }
  tileFrames.clear(); // between passes they draw into nothing
  if (endedGroup) {
    groupPixelsLive -= endedGroup->pixels;
    endedGroup.reset();
  }
}
