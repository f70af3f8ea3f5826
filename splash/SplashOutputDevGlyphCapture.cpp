// The capture of the glyphs the text leaves out, for the targets that place what the page
// shows: a page's few outlines, and a picture of them all.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "pdf/Memory.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashFont.h"
#include "splash/SplashMath.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

namespace {

// Coverage of one glyph: a byte (or, not anti-aliased, a bit) per pixel, its top-left pixel
// at device pixel (left, top).
struct GlyphCoverage {
  const unsigned char *data = nullptr;
  int w = 0, h = 0, rowBytes = 0;
  bool aa = true;
  long long left = 0, top = 0;
};

// Largest glyph, in pixels, drawn from its outline.
constexpr long long kMaxOutlineGlyphPixels = 1LL << 24;

} // namespace

void SplashOutputDev::listGlyphOutline(const SplashVectorPath &outline) {
  if (globalConfig->glyphOutlinesCut) {
    return;
  }
  const int n = outline.length();
  if (n == 0) {
    return;
  }
  // A glyph the clip hides wholly is not shown.
  double xMin = outline.pointAt(0).x, xMax = xMin, yMin = outline.pointAt(0).y, yMax = yMin;
  for (int i = 1; i < n; ++i) {
    const SplashPathPoint &p = outline.pointAt(i);
    xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
  }
  const double limit = 1e9;
  if (!(xMin > -limit && xMax < limit && yMin > -limit && yMax < limit)) {
    return;
  }
  SplashClipRegion *clip = raster->clipRegion();
  if (clip && clip->classifyRect(static_cast<int>(std::floor(xMin)),
                                 static_cast<int>(std::floor(yMin)),
                                 static_cast<int>(std::floor(xMax)),
                                 static_cast<int>(std::floor(yMax))) == kClipAllOutside) {
    return;
  }
  // Points per device pixel, whatever the page's rotation.
  const double s = std::sqrt(baseMatrixInverse[0] * baseMatrixInverse[0] +
                             baseMatrixInverse[1] * baseMatrixInverse[1]);
  unsigned char colour[4] = {0, 0, 0, 0};
  raster->fillPattern()->colorAt(0, 0, colour);
  KvPdfGlyphOutline glyph;
  glyph.red = colour[0];
  glyph.green = colour[1];
  glyph.blue = colour[2];
  glyph.opacity = std::clamp(raster->fillAlpha(), 0.0, 1.0);
  glyph.steps.reserve(static_cast<size_t>(n) + 1);
  glyph.points.reserve(2 * static_cast<size_t>(n));
  auto point = [&](const SplashPathPoint &p) {
    glyph.points.push_back(static_cast<float>(p.x * s));
    glyph.points.push_back(static_cast<float>(p.y * s));
  };
  // Every contour is closed: the glyph is filled.
  bool open = false;
  size_t moves = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char flags = outline.flagsAt(i);
    if ((flags & kPointFirst) || !open) {
      if (open) {
        glyph.steps.push_back(KvPdfGlyphOutline::kClose);
      }
      glyph.steps.push_back(KvPdfGlyphOutline::kMove);
      point(outline.pointAt(i));
      open = true;
      ++moves;
    } else if ((flags & kPointCurve) && i + 2 < n) {
      glyph.steps.push_back(KvPdfGlyphOutline::kCurve);
      point(outline.pointAt(i));
      point(outline.pointAt(i + 1));
      point(outline.pointAt(i + 2));
      i += 2;
    } else {
      glyph.steps.push_back(KvPdfGlyphOutline::kLine);
      point(outline.pointAt(i));
    }
  }
  glyph.steps.push_back(KvPdfGlyphOutline::kClose);
  // Contours of a lone point draw nothing.
  if (glyph.steps.size() == 2 * moves) {
    return;
  }
  // A page of many such glyphs (a font without Unicode values) shows them as their picture.
  const long long count = static_cast<long long>(glyph.steps.size());
  if (globalConfig->glyphOutlineList.size() >= GlobalConfig::kFewGlyphOutlines ||
      globalConfig->glyphOutlineSteps > GlobalConfig::kMaxGlyphOutlineSteps - count) {
    std::vector<KvPdfGlyphOutline>().swap(globalConfig->glyphOutlineList);
    globalConfig->glyphOutlineSteps = 0;
    globalConfig->glyphOutlinesCut = true;
    return;
  }
  globalConfig->glyphOutlineSteps += count;
  globalConfig->glyphOutlineList.push_back(std::move(glyph));
}

void SplashOutputDev::drawGlyphPixels(double x, double y, int code) {
  GlyphPixels &layer = globalConfig->glyphPixels;
  const int width = pagePixelWidth, height = pagePixelHeight;
  if (!currentFont || !std::isfinite(x) || !std::isfinite(y) || width < 1 || height < 1 ||
      !raster->clipRegion()) {
    return;
  }
  // The glyph's coverage: the font's rendering of it, or its outline filled where the font
  // does not render glyphs so large.
  GlyphCoverage coverage;
  SplashGlyphImage image;
  std::unique_ptr<SplashPixmap> filled;
  if (!currentFont->fillsFromOutline()) {
    // Placed to a quarter pixel across, to the nearest pixel down: a line's glyphs share
    // their renderings.
    y = std::floor(y + 0.5);
    const int xFrac = splashFloor((x - std::floor(x)) * 4);
    if (!currentFont->glyphFor(code, xFrac, 0, &image) || !image.data) {
      return;
    }
    coverage.data = image.data;
    coverage.w = image.w;
    coverage.h = image.h;
    coverage.aa = image.aa;
    coverage.rowBytes = image.aa ? image.w : (image.w + 7) / 8;
    coverage.left = static_cast<long long>(splashFloor(x)) - image.x;
    coverage.top = static_cast<long long>(splashFloor(y)) - image.y;
  } else {
    std::unique_ptr<SplashVectorPath> outline(currentFont->glyphOutline(code));
    if (!outline || outline->length() == 0) {
      return;
    }
    outline->translate(x, y);
    // Its box within the page.
    double xMin = outline->pointAt(0).x, xMax = xMin, yMin = outline->pointAt(0).y, yMax = yMin;
    for (int i = 1; i < outline->length(); ++i) {
      const SplashPathPoint &p = outline->pointAt(i);
      xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
      yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
    }
    xMin = std::max(std::floor(xMin), 0.0), yMin = std::max(std::floor(yMin), 0.0);
    xMax = std::min(std::ceil(xMax), width - 1.0), yMax = std::min(std::ceil(yMax), height - 1.0);
    if (!(xMin <= xMax && yMin <= yMax) ||
        (xMax - xMin + 1) * (yMax - yMin + 1) > static_cast<double>(kMaxOutlineGlyphPixels)) {
      return;
    }
    coverage.left = static_cast<long long>(xMin);
    coverage.top = static_cast<long long>(yMin);
    coverage.w = static_cast<int>(xMax - xMin) + 1;
    coverage.h = static_cast<int>(yMax - yMin) + 1;
    filled = std::make_unique<SplashPixmap>(coverage.w, coverage.h, 1, kPixelMono8, true);
    SplashRaster fill(filled.get(), static_cast<int>(coverage.left),
                      static_cast<int>(coverage.top));
    const unsigned char clear[4] = {0, 0, 0, 0}, full[4] = {255, 0, 0, 0};
    fill.clearTo(clear);
    fill.useFillPattern(new SplashSolidColor(full));
    fill.fillVectorPath(outline.get(), false);
    coverage.data = filled->data();
    coverage.rowBytes = static_cast<int>(filled->rowSize());
  }
  // The pixels on the page, and how the clip meets them.
  const long long c0 = std::max<long long>(coverage.left, 0);
  const long long c1 = std::min<long long>(coverage.left + coverage.w - 1, width - 1);
  const long long r0 = std::max<long long>(coverage.top, 0);
  const long long r1 = std::min<long long>(coverage.top + coverage.h - 1, height - 1);
  SplashClipRegion *clip = raster->clipRegion();
  const SplashClipTest test =
      c0 <= c1 && r0 <= r1
          ? clip->classifyRect(static_cast<int>(c0), static_cast<int>(r0), static_cast<int>(c1),
                               static_cast<int>(r1))
          : kClipAllOutside;
  if (test != kClipAllOutside) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (layer.width != width || layer.height != height) {
      layer.clear();
      layer.width = width;
      layer.height = height;
      layer.alpha.assign(size, 0);
    }
    unsigned char fill[4] = {0, 0, 0, 0};
    raster->fillPattern()->colorAt(0, 0, fill);
    const std::array<unsigned char, 3> rgb = {fill[0], fill[1], fill[2]};
    // The colour's index: a colour not told apart from the others takes the nearest.
    std::size_t index = std::find(layer.colours.begin(), layer.colours.end(), rgb) -
                        layer.colours.begin();
    if (index == layer.colours.size()) {
      if (index < GlyphPixels::kMaxColours) {
        layer.colours.push_back(rgb);
      } else {
        int nearest = INT_MAX;
        for (std::size_t c = 0; c < layer.colours.size(); ++c) {
          int distance = 0;
          for (int k = 0; k < 3; ++k) {
            distance += (rgb[k] - layer.colours[c][k]) * (rgb[k] - layer.colours[c][k]);
          }
          if (distance < nearest) {
            nearest = distance;
            index = c;
          }
        }
      }
    }
    if (index > 0 && layer.colour.size() != size) {
      layer.colour.assign(size, 0);
    }
    const int opacity =
        static_cast<int>(std::lround(std::clamp(raster->fillAlpha(), 0.0, 1.0) * 255));
    const bool inside = test == kClipAllInside;
    const long long left = coverage.left;
    const unsigned char colourIndex = static_cast<unsigned char>(index);
    int x0 = width, y0 = height, x1 = -1, y1 = -1; // the pixels this glyph paints
    std::vector<unsigned char> bits; // a row of a glyph drawn without anti-aliasing
    for (long long py = r0; py <= r1; ++py) {
      const int yy = static_cast<int>(py);
      const std::size_t rowStart = static_cast<std::size_t>(yy) * width;
      const unsigned char *source = coverage.data + (py - coverage.top) * coverage.rowBytes;
      if (!coverage.aa) {
        bits.resize(static_cast<std::size_t>(coverage.w));
        for (int gx = 0; gx < coverage.w; ++gx) {
          bits[gx] = (source[gx >> 3] & (0x80 >> (gx & 7))) ? 255 : 0;
        }
        source = bits.data();
      }
      unsigned char *const alpha = layer.alpha.data() + rowStart;
      unsigned char *const colour = layer.colour.empty() ? nullptr : layer.colour.data() + rowStart;
      int first = -1, last = -1;
      for (int xx = static_cast<int>(c0), end = static_cast<int>(c1); xx <= end; ++xx) {
        const int covered = source[xx - left];
        const int a = opacity == 255 ? covered : (covered * opacity + 127) / 255;
        if (a == 0 || (!inside && !clip->containsPoint(xx, yy))) {
          continue;
        }
        // The glyph over what the layer holds there; the pixel takes the colour that gives
        // the more of it.
        const int held = alpha[xx];
        const int below = held == 0 ? 0 : held * (255 - a) / 255;
        if (colour && a >= below) {
          colour[xx] = colourIndex;
        }
        alpha[xx] = static_cast<unsigned char>(a + below);
        first = first < 0 ? xx : first;
        last = xx;
      }
      if (last >= 0) {
        x0 = std::min(x0, first), x1 = std::max(x1, last);
        y0 = std::min(y0, yy), y1 = std::max(y1, yy);
      }
    }
    if (x1 >= x0) {
      const bool first = !layer.drawn();
      layer.x0 = first ? x0 : std::min(layer.x0, x0);
      layer.y0 = first ? y0 : std::min(layer.y0, y0);
      layer.x1 = first ? x1 : std::max(layer.x1, x1);
      layer.y1 = first ? y1 : std::max(layer.y1, y1);
    }
  }
  if (image.freeData) {
    memFree(image.data);
  }
}
