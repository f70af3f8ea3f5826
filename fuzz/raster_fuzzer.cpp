// Turns bytes into rasteriser operations on a small pixmap of any format: paths with arbitrary
// doubles, clips, dashes, draw-state changes, fills, strokes, XOR fills, glyphs, stencil masks
// and images, with image-region capture on.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "fuzz/FuzzScratch.h"
#include "pdf/Memory.h"
#include "splash/SplashDitherScreen.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashVectorPath.h"

namespace {

// Hands out the input front to back. Reading past the end yields zeros instead of failing, so an
// operation that has begun can always complete its arguments; callers that need to stop ask
// empty().
class Input {
public:
  Input(const uint8_t *d, size_t n) : data(d), size(n) {}
  bool empty() const { return pos >= size; }
  int byte() { return pos < size ? data[pos++] : 0; }
  int u16() { return byte() | (byte() << 8); }
  // Mostly coordinates near a small pixmap, sometimes any bit pattern or an extreme value.
  double number() {
    // Only the low four bits choose, and tags 6 to 15 fall to the default, so 10 of the 16 values
    // give an ordinary coordinate.
    const int tag = byte() & 15;
    switch (tag) {
    case 0: {
      uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(byte()) << (8 * i);
      }
      double v;
      // Copying the bits is the defined way to reinterpret them as a double; any pattern can
      // result, including subnormals and NaNs with payloads.
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case 1:
      return std::numeric_limits<double>::quiet_NaN();
    case 2:
      return std::numeric_limits<double>::infinity();
    case 3:
      return -std::numeric_limits<double>::infinity();
    case 4:
      return (byte() & 1) ? 1e300 : -1e300;
    case 5:
      // Spans about -3.28e9 to 3.28e9, so it reaches past the 32-bit int range on both sides.
      return (u16() - 32768) * 1e5;
    default:
      // Steps of 1/64 from -128 to just under 896: a raw 8256 gives 1.0.
      return (u16() - 8192) / 64.0;
    }
  }
  // The result has n elements even when the input runs short; the rest stay zero.
  std::vector<unsigned char> bytes(size_t n) {
    std::vector<unsigned char> out(n, 0);
    for (size_t i = 0; i < n && pos < size; ++i) {
      out[i] = data[pos++];
    }
    return out;
  }

private:
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
};

// Rows from the input: at most `limit` rows, then the data ends.
struct Rows {
  // Borrowed from the main loop, so rows use up the same bytes that later operations would read.
  Input *in;
  size_t rowBytes;
  int delivered = 0;
  int limit;
  // Static, so that it can be passed as a plain callback with the Rows as its context. It writes
  // rowBytes bytes to row, so that count must agree with the width and format given to the raster.
  static bool read(void *p, unsigned char *row) {
    auto *r = static_cast<Rows *>(p);
    // Returning false ends the image early, whatever height was announced. A row that starts with
    // too few bytes left is padded with zeros.
    if (r->delivered >= r->limit || r->in->empty()) {
      return false;
    }
    std::vector<unsigned char> b = r->in->bytes(r->rowBytes);
    std::memcpy(row, b.data(), r->rowBytes);
    r->delivered++;
    return true;
  }
};

class FuzzFont : public SplashFont {
public:
  FuzzFont(SplashFontFile *file, const double *mat, bool aa, int box) : SplashFont(file, mat, aa) {
    // The bounds are set before initGlyphCache() is called; keep that order.
    xMin = yMin = -box;
    xMax = yMax = box;
    initGlyphCache();
  }
  bool renderGlyph(int code, int xFrac, int yFrac, SplashGlyphImage *g) override {
    // One code in seven, 0 included, has no glyph, which exercises the failure path.
    if (code % 7 == 0) {
      return false;
    }
    // Everything derives from the code, so a code repeats its shape. Code 30 gives width 8 and
    // height 2. Sizes reach 23 by 19 and are not limited to the font's box.
    g->x = xFrac + code % 5;
    g->y = yFrac + code % 3;
    g->w = 1 + code % 23;
    g->h = 1 + (code / 23) % 19;
    g->aa = antialiased();
    // Antialiased glyphs take a byte per pixel, others a bit per pixel in rows of whole bytes: 8
    // by 2 needs 16 bytes or 2.
    const int n = g->aa ? g->w * g->h : ((g->w + 7) / 8) * g->h;
    g->data = static_cast<unsigned char *>(memAlloc(n));
    for (int i = 0; i < n; ++i) {
      g->data[i] = static_cast<unsigned char>(code * 31 + i * 17);
    }
    g->freeData = true;
    return true;
  }
  SplashVectorPath *glyphOutline(int) override { return nullptr; }
};

class FuzzFontFile : public SplashFontFile {
public:
  FuzzFontFile(bool aaA, int boxA) : SplashFontFile(nullptr, nullptr, false), aa(aaA), box(boxA) {}
  // Each call allocates a new font that the caller owns. The font refers back to this file, so it
  // must go first.
  SplashFont *makeFont(const double *mat) override { return new FuzzFont(this, mat, aa, box); }
  bool aa;
  int box;
};

// Appends up to 23 steps in any order, so a line, curve or close may come with no subpath started.
void buildPath(Input &in, SplashVectorPath *path) {
  const int n = in.byte() % 24;
  for (int i = 0; i < n; ++i) {
    switch (in.byte() % 6) {
    case 0:
      path->startSubpath(in.number(), in.number());
      break;
    case 1:
    case 2: {
      const double x = in.number(), y = in.number();
      path->appendLine(x, y);
      break;
    }
    case 3: {
      double c[6];
      for (double &v : c) {
        v = in.number();
      }
      path->appendCurve(c[0], c[1], c[2], c[3], c[4], c[5]);
      break;
    }
    case 4: {
      const double x = in.number(), y = in.number(), cx = in.number(), cy = in.number();
      path->appendArcCW(x, y, cx, cy);
      break;
    }
    default:
      path->closeSubpath();
      break;
    }
  }
}

void blendAverage(const unsigned char *src, const unsigned char *dest, unsigned char *result,
                  int format) {
  for (int i = 0; i < splashComponentCount[format]; ++i) {
    // The sum is computed as int, so 255 + 255 does not wrap before it is halved.
    result[i] = static_cast<unsigned char>((src[i] + dest[i]) / 2);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static GlobalConfig *config = fuzzScratchConfig("");
  globalConfig = config;
  // The configuration is shared by all inputs, so captured regions and the paint counter are reset
  // for each one.
  config->maskedImageList.clear();
  config->paintSequence = 0;

  Input in(data, size);
  const SplashPixelFormat format = static_cast<SplashPixelFormat>(in.byte() % 7);
  const int width = 1 + in.byte() % 64, height = 1 + in.byte() % 64;
  const int flags = in.byte();
  // The flag bits are shared out: bit 0 and bits 1 to 2 (giving 1, 2, 4 or 8) go to the pixmap,
  // bit 4 to glyph antialiasing and bits 5 to 7 to the font box, 4 to 11.
  SplashPixmap pixmap(width, height, 1 << ((flags >> 1) & 3), format, flags & 1);
  auto raster = std::make_unique<SplashRaster>(&pixmap);
  const unsigned char paper[4] = {static_cast<unsigned char>(in.byte()), 200, 100, 50};
  raster->clearTo(paper);
  SplashVectorPath path;
  FuzzFontFile *fontFile = new FuzzFontFile(flags & 16, 4 + (flags >> 5));
  // Holds a reference for the whole run, given back by release() at the end.
  fontFile->retain();
  const double identity[4] = {1, 0, 0, 1};
  std::unique_ptr<SplashFont> font(fontFile->makeFont(identity));
  int depth = 0;

  for (int ops = 0; ops < 48 && !in.empty(); ++ops) {
    switch (in.byte() % 20) {
    case 0: {
      SplashVectorPath fresh;
      buildPath(in, &fresh);
      // The path grows across operations; later fills, strokes, clips and translations all work on
      // what has gathered.
      path.appendPath(&fresh);
      break;
    }
    case 1:
      raster->fillVectorPath(&path, in.byte() & 1);
      break;
    case 2:
      raster->strokeVectorPath(&path);
      break;
    case 3:
      raster->fillXor(&path, in.byte() & 1);
      break;
    case 4:
      raster->intersectClipPath(&path, in.byte() & 1);
      break;
    case 5: {
      const double x0 = in.number(), y0 = in.number(), x1 = in.number(), y1 = in.number();
      if (in.byte() & 1) {
        raster->resetClipRect(x0, y0, x1, y1);
      } else {
        raster->intersectClipRect(x0, y0, x1, y1);
      }
      break;
    }
    case 6: {
      const int count = in.byte() % 9;
      // One spare element keeps data() pointing at real storage when count is 0.
      std::vector<double> dash(static_cast<size_t>(count) + 1);
      for (int i = 0; i < count; ++i) {
        dash[i] = in.number();
      }
      raster->setLineDash(dash.data(), count, in.number());
      break;
    }
    case 7:
      switch (in.byte() % 8) {
      case 0:
        raster->setLineWidth(in.number());
        break;
      case 1:
        raster->setLineCap(in.byte() % 3);
        break;
      case 2:
        raster->setLineJoin(in.byte() % 3);
        break;
      case 3:
        raster->setMiterLimit(in.number());
        break;
      case 4:
        raster->setFlatness(in.number());
        break;
      case 5:
        raster->setFillAlpha(in.number());
        break;
      case 6:
        raster->setStrokeAlpha(in.number());
        break;
      default:
        raster->setBlendFunction((in.byte() & 1) ? &blendAverage : nullptr);
        break;
      }
      break;
    case 8:
      if ((in.byte() & 1) && depth < 64) {
        raster->saveState();
        // A restore is also tried with nothing saved; depth drops only when it succeeds.
        ++depth;
      } else if (raster->restoreState() == kSplashOk) {
        --depth;
      }
      break;
    case 9: {
      std::vector<unsigned char> c0 = in.bytes(4), c1 = in.bytes(4);
      SplashPattern *p;
      if (in.byte() & 1) {
        p = new SplashHalftone(c0.data(), c1.data(), new SplashDitherScreen(in.byte() % 17),
                               in.number());
      } else {
        p = new SplashSolidColor(c0.data());
      }
      // Nothing here deletes p after it is handed to the raster.
      if (in.byte() & 1) {
        raster->useFillPattern(p);
      } else {
        raster->useStrokePattern(p);
      }
      break;
    }
    case 10: {
      SplashGlyphImage g;
      g.x = in.byte() - 128;
      g.y = in.byte() - 128;
      g.w = in.byte() % 24;
      g.h = in.byte() % 24;
      g.aa = in.byte() & 1;
      // The size follows the same rule as renderGlyph(), and zero width or height gives an empty
      // buffer.
      std::vector<unsigned char> bits =
          in.bytes(static_cast<size_t>(g.aa ? g.w * g.h : ((g.w + 7) / 8) * g.h));
      g.data = bits.data();
      const double x = in.number(), y = in.number();
      raster->paintGlyphImage(x, y, &g);
      break;
    }
    case 11: {
      const double x = in.number(), y = in.number();
      raster->paintChar(x, y, in.u16(), font.get());
      break;
    }
    case 12:
    case 13: {
      const bool stencil = in.byte() & 1;
      const SplashPixelFormat src = static_cast<SplashPixelFormat>(in.byte() % 7);
      const int selector = in.byte();
      int w = 1 + in.byte() % 32;
      int h = 1 + in.byte() % 32;
      if (selector == 255) {
        // The source still stops after 64 rows or at the end of the input.
        h = 0x7fffffff; // data ends long before
      } else if (selector == 254) {
        w = 4096;
      } else if (selector == 253) {
        w = -3;
      }
      double mat[6];
      for (double &v : mat) {
        v = in.number();
      }
      // A negative width would become a huge size_t, so it counts as 1 here. Stencil rows take one
      // byte per pixel, image rows the pixel size of src.
      Rows rows{&in,
                static_cast<size_t>(w > 0 ? w : 1) *
                    static_cast<size_t>(stencil ? 1 : splashPixelBytes[src]),
                0, 64};
      if (stencil) {
        raster->fillStencil(&Rows::read, &rows, w, h, mat, true);
      } else {
        raster->blitImage(&Rows::read, &rows, src, w, h, mat, true);
      }
      break;
    }
    case 14:
      if (in.byte() & 1) {
        auto *mask = new SplashPixmap(width, height, 1, kPixelMono8, true);
        std::vector<unsigned char> fill = in.bytes(1);
        // The pixmap may have no storage. Otherwise one byte per pixel without row padding makes
        // the size width times height.
        if (mask->data()) {
          std::memset(mask->data(), fill[0], static_cast<size_t>(width) * height);
        }
        raster->useSoftMask(mask);
      } else {
        raster->useSoftMask(nullptr);
      }
      break;
    case 15: {
      std::vector<unsigned char> c = in.bytes(4);
      raster->clearTo(c.data());
      break;
    }
    case 16:
      path.translate(in.number(), in.number());
      break;
    case 17: {
      // The copy dies at the end of this case while path lives on, so the two must not share
      // storage.
      SplashVectorPath copy(path);
      raster->strokeVectorPath(&copy);
      break;
    }
    case 18: {
      // A fresh path of one shape.
      SplashVectorPath fresh;
      buildPath(in, &fresh);
      raster->fillVectorPath(&fresh, false);
      break;
    }
    default:
      raster->resetChangedRegion();
      break;
    }
  }
  // Tear down in order of use: the raster, which drew with the font, then the font, then the file
  // it was made from. The pixmap, a local declared before the raster, outlives them all.
  raster.reset();
  font.reset();
  fontFile->release();
  config->maskedImageList.clear();
  return 0;
}
