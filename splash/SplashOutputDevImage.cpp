// The raster device's image slots: stencil masks, images (with colour key), explicit-mask
// images and soft-mask images. In the graphics pass the rasteriser records the painted stencil
// masks and images as image regions.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ErrorReport.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/GfxPixelColorMap.h"
#include "pdf/PdfObject.h"
#include "pdf/RowPredictor.h"
#include "pdf/Stream.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashSoftMask.h"

namespace {

// The widest row a reader is opened for, in samples.
constexpr long long kMaxRowSamples = 1LL << 24;

unsigned char fixedByte(int v) {
  v = v < 0 ? 0 : v > 65536 ? 65536 : v;
  return static_cast<unsigned char>((v * 255 + 32768) >> 16);
}

// What the row sources read from: the sample reader over the stream and the conversion to the
// source format.
struct RowFeed {
  // Over the reader's stream; with a colour map, in the source format (its table built for
  // one-component images).
  RowFeed(ImageSampleReader *readerA, Stream *streamA, int widthA, GfxPixelColorMap *map,
          SplashPixelFormat formatA);

  ImageSampleReader *reader = nullptr;
  Stream *stream = nullptr;
  int width = 0;
  int components = 1;
  GfxPixelColorMap *colorMap = nullptr;
  // One-component images: the bytes of every sample value (one, or three in the format's order).
  std::vector<unsigned char> table;
  // DeviceRGB images in a colour format: the byte of every sample value per component (256
  // each), as the colour map gives it.
  std::vector<unsigned char> channels;
  SplashPixelFormat format = kPixelMono8; // the source format handed to the rasteriser
  const int *maskColors = nullptr;        // colour key, min and max per component
  unsigned char stencilXor = 1;
  int rowsPulled = 0;
  bool ended = false;
  // The decoder refused the image (reported): it is left out, not drawn from no data.
  bool refused = false;
  std::vector<unsigned char> pixel;

  // The next row's samples, or null once the stream's data has ended.
  const unsigned char *nextSamples() {
    ++rowsPulled;
    if (ended || stream->peekByte() < 0) {
      ended = true;
      return nullptr;
    }
    const unsigned char *line = reader->nextLine();
    ended = line == nullptr;
    return line;
  }
};

bool stencilRow(void *data, unsigned char *row) {
  RowFeed *feed = static_cast<RowFeed *>(data);
  const unsigned char *s = feed->nextSamples();
  if (!s) {
    return false;
  }
  for (int x = 0; x < feed->width; ++x) {
    row[x] = static_cast<unsigned char>(s[x] ^ feed->stencilXor);
  }
  return true;
}

// An explicit mask's row as soft-mask coverage: 255 where the image shows, 0 elsewhere.
bool maskCoverageRow(void *data, unsigned char *row) {
  RowFeed *feed = static_cast<RowFeed *>(data);
  const unsigned char *s = feed->nextSamples();
  if (!s) {
    return false;
  }
  for (int x = 0; x < feed->width; ++x) {
    row[x] = (s[x] ^ feed->stencilXor) ? 255 : 0;
  }
  return true;
}

// The colour of one pixel in the format: from the table for one-component images, else
// through the colour map.
inline unsigned char *putColor(const RowFeed *feed, const unsigned char *sample,
                               unsigned char *out, bool rgbOrder) {
  const bool gray = feed->format == kPixelMono8 || feed->format == kPixelAlphaMono8;
  if (!feed->table.empty()) {
    if (gray) {
      *out++ = feed->table[sample[0]];
    } else {
      const unsigned char *t = &feed->table[static_cast<size_t>(sample[0]) * 3];
      *out++ = t[0], *out++ = t[1], *out++ = t[2];
    }
    return out;
  }
  if (gray) {
    *out++ = fixedByte(feed->colorMap->pixelToGray(sample));
    return out;
  }
  if (!feed->channels.empty()) {
    const unsigned char *c = feed->channels.data();
    const unsigned char r = c[sample[0]], g = c[256 + sample[1]], b = c[512 + sample[2]];
    if (rgbOrder) {
      *out++ = r, *out++ = g, *out++ = b;
    } else {
      *out++ = b, *out++ = g, *out++ = r;
    }
    return out;
  }
  const GfxRgbValue rgb = feed->colorMap->pixelToRgb(sample);
  const unsigned char r = fixedByte(rgb.red), g = fixedByte(rgb.green), b = fixedByte(rgb.blue);
  if (rgbOrder) {
    *out++ = r, *out++ = g, *out++ = b;
  } else {
    *out++ = b, *out++ = g, *out++ = r;
  }
  return out;
}

bool imageRow(void *data, unsigned char *row) {
  RowFeed *feed = static_cast<RowFeed *>(data);
  const unsigned char *s = feed->nextSamples();
  if (!s) {
    return false;
  }
  if (!feed->table.empty() && feed->format == kPixelMono8) {
    const unsigned char *t = feed->table.data();
    if (feed->table.size() == 2) {
      // One-bit samples (0 or 1) select between the two bytes without a lookup.
      const unsigned char t0 = t[0], flip = static_cast<unsigned char>(t[0] ^ t[1]);
      const int width = feed->width; // held: the row bytes may alias the feed
      for (int x = 0; x < width; ++x) {
        row[x] = static_cast<unsigned char>(t0 ^ (flip & -(s[x] & 1)));
      }
      return true;
    }
    const int width = feed->width;
    for (int x = 0; x < width; ++x) {
      row[x] = t[s[x]];
    }
    return true;
  }
  const bool rgbOrder = feed->format != kPixelBgr8;
  for (int x = 0; x < feed->width; ++x, s += feed->components) {
    row = putColor(feed, s, row, rgbOrder);
  }
  return true;
}

bool colorKeyRow(void *data, unsigned char *row) {
  RowFeed *feed = static_cast<RowFeed *>(data);
  const unsigned char *s = feed->nextSamples();
  if (!s) {
    return false;
  }
  for (int x = 0; x < feed->width; ++x, s += feed->components) {
    bool inside = true;
    for (int i = 0; i < feed->components && inside; ++i) {
      inside = s[i] >= feed->maskColors[2 * i] && s[i] <= feed->maskColors[2 * i + 1];
    }
    const unsigned char alpha = inside ? 0 : 255;
    if (feed->format == kPixelBgra8) {
      row = putColor(feed, s, row, false);
      *row++ = alpha;
    } else {
      *row++ = alpha;
      row = putColor(feed, s, row, true);
    }
  }
  return true;
}

// The image's first row at the top: (a, b, -c, -d, c + e, d + f).
void imageMatrix(const GfxGraphicsState *state, double *mat) {
  const double *m = state->ctm;
  mat[0] = m[0];
  mat[1] = m[1];
  mat[2] = -m[2];
  mat[3] = -m[3];
  mat[4] = m[2] + m[4];
  mat[5] = m[3] + m[5];
}

// The sample bytes of every value of a one-component image (colour bytes in the table order
// of the format: gray, R G B, or B G R); empty for the other images.
void buildTable(RowFeed *feed) {
  GfxPixelColorMap *map = feed->colorMap;
  if (map->componentCount != 1) {
    return;
  }
  // The reader delivers one byte per sample, so at most 256 values occur.
  const int bits = map->bitsPerComponent > 8 ? 8 : map->bitsPerComponent;
  const int entries = 1 << bits;
  const bool gray = feed->format == kPixelMono8 || feed->format == kPixelAlphaMono8;
  const bool rgbOrder = feed->format != kPixelBgr8 && feed->format != kPixelBgra8;
  feed->table.resize(static_cast<size_t>(entries) * (gray ? 1 : 3));
  for (int i = 0; i < entries; ++i) {
    const unsigned char sample = static_cast<unsigned char>(i);
    if (gray) {
      feed->table[i] = fixedByte(map->pixelToGray(&sample));
    } else {
      const GfxRgbValue rgb = map->pixelToRgb(&sample);
      unsigned char *t = &feed->table[static_cast<size_t>(i) * 3];
      t[rgbOrder ? 0 : 2] = fixedByte(rgb.red);
      t[1] = fixedByte(rgb.green);
      t[rgbOrder ? 2 : 0] = fixedByte(rgb.blue);
    }
  }
}

RowFeed::RowFeed(ImageSampleReader *readerA, Stream *streamA, int widthA, GfxPixelColorMap *map,
                 SplashPixelFormat formatA)
    : reader(readerA), stream(streamA), width(widthA), colorMap(map), format(formatA) {
  reader->rewind();
  refused = stream->refusedImage();
  if (map) {
    components = map->componentCount;
    buildTable(this);
    const bool gray = format == kPixelMono8 || format == kPixelAlphaMono8;
    if (!gray && map->componentCount == 3 && !map->baseSpace &&
        map->colorSpace->kind() == kColorSpaceDeviceRGB) {
      const int maxPixel = (1 << (map->bitsPerComponent > 8 ? 8 : map->bitsPerComponent)) - 1;
      channels.resize(3 * 256);
      for (int k = 0; k < 3; ++k) {
        for (int v = 0; v < 256; ++v) {
          channels[static_cast<size_t>(k * 256 + v)] =
              fixedByte(map->lookupTables[k][v > maxPixel ? maxPixel : v]);
        }
      }
    }
  }
}

// Rows held in memory, one after the other.
struct MemoryRows {
  const unsigned char *data;
  size_t rowBytes;
  int rows;
  int next = 0;
};

bool memoryRow(void *data, unsigned char *row) {
  MemoryRows *m = static_cast<MemoryRows *>(data);
  if (m->next >= m->rows) {
    return false;
  }
  std::memcpy(row, m->data + static_cast<size_t>(m->next++) * m->rowBytes, m->rowBytes);
  return true;
}

// Images are averaged ahead when the source has this many times the drawn pixels.
constexpr long long kShrinkFactor = 4;
// The most bytes of averaged images a page keeps.
constexpr size_t kMaxShrunkBytes = 64u << 20;

// Rows that fit a reader; a wider one is reported.
bool rowFits(int width, int components) {
  if (static_cast<long long>(width) * components > kMaxRowSamples) {
    reportError(-1, "Image rows too wide (%d x %d samples)", width, components);
    return false;
  }
  return true;
}

// Reads and drops the rows of an inline image the rasteriser did not take, up to the height
// or the end of the data.
void discardRows(RowFeed *feed, int height) {
  for (int y = feed->rowsPulled; y < height && !feed->ended; ++y) {
    if (feed->stream->peekByte() < 0) {
      break;
    }
    feed->reader->dropLine();
  }
}

} // namespace

SplashPixelFormat SplashOutputDev::imageSourceFormat(bool colorKey) const {
  switch (pixelFormat) {
  case kPixelMono1:
  case kPixelMono8:
    return colorKey ? kPixelAlphaMono8 : kPixelMono8;
  case kPixelRgb8:
    return colorKey ? kPixelArgb8 : kPixelRgb8;
  case kPixelBgr8:
    return colorKey ? kPixelBgra8 : kPixelBgr8;
  default:
    return kPixelRgb8; // refused by the rasteriser
  }
}

bool SplashOutputDev::blitShrunkImage(SplashRaster *r, PdfObject *ref, int role, Stream *stream,
                                      int width, int height, GfxPixelColorMap *colorMap,
                                      SplashPixelFormat format, const double *mat,
                                      bool capture) {
  long long sw = 0, sh = 0;
  if (!ref || !ref->isRef() || r->pixmap()->format() == kPixelMono1 ||
      format == kPixelAlphaMono8 || format == kPixelArgb8 ||
      format == kPixelBgra8 || !SplashRaster::imageTargetSize(mat, &sw, &sh) || sw > width ||
      sh > height || static_cast<long long>(width) * height < kShrinkFactor * sw * sh) {
    return false;
  }
  const int bpp = splashPixelBytes[format];
  const std::array<long long, 8> key = {ref->refNumber(), ref->refGeneration(), role,  width,
                                        height,           sw,                   sh,    format};
  auto it = shrunkImages.find(key);
  if (it == shrunkImages.end()) {
    const size_t bytes = static_cast<size_t>(sw) * static_cast<size_t>(sh) * bpp;
    if (bytes > kMaxShrunkBytes) {
      return false;
    }
    if (shrunkBytes + bytes > kMaxShrunkBytes) {
      shrunkImages.clear();
      shrunkBytes = 0;
    }
    ImageSampleReader reader(stream, width, colorMap->componentCount,
                             colorMap->bitsPerComponent);
    RowFeed feed(&reader, stream, width, colorMap, format);
    std::vector<unsigned char> rows; // none for an image the decoder refused
    if (!feed.refused &&
        !SplashRaster::shrinkImage(imageRow, &feed, format, width, height, static_cast<int>(sw),
                                   static_cast<int>(sh), &rows)) {
      return false; // not reached: the checks above match the shrinker's
    }
    shrunkBytes += rows.size();
    it = shrunkImages.emplace(key, std::move(rows)).first;
  }
  if (it->second.empty()) {
    return true; // left out
  }
  MemoryRows source{it->second.data(), static_cast<size_t>(sw) * bpp, static_cast<int>(sh)};
  r->blitImage(memoryRow, &source, format, static_cast<int>(sw), static_cast<int>(sh), mat,
               capture);
  return true;
}

bool SplashOutputDev::capturingImages() const {
  return captureGraphics != 0 && !captureHeld();
}

namespace {

// Each coverage byte of mask scaled by the one of outer (pixmaps of one size).
void limitMask(SplashPixmap *mask, const SplashPixmap *outer) {
  if (outer->width() != mask->width() || outer->height() != mask->height() ||
      outer->format() != kPixelMono8) {
    return;
  }
  for (int y = 0; y < mask->height(); ++y) {
    unsigned char *m = mask->pixelAddress(0, y);
    const unsigned char *o = outer->pixelAddress(0, y);
    for (int x = 0; x < mask->width(); ++x) {
      m[x] = static_cast<unsigned char>(m[x] * o[x] / 255);
    }
  }
}

} // namespace

SplashPixmap *SplashOutputDev::beginImageMask(SplashPixmap *mask) {
  SplashPixmap *outer = raster->releaseSoftMask();
  if (outer) {
    limitMask(mask, outer);
  }
  raster->useSoftMask(mask);
  return outer;
}

void SplashOutputDev::endImageMask(SplashPixmap *outer) {
  softMaskPixmap = raster->releaseSoftMask();
  raster->useSoftMask(outer);
}

bool SplashOutputDev::beginPatternStencil(GfxGraphicsState *state, PdfObject *, Stream *stream,
                                          int width, int height, bool invert,
                                          bool inlineImage) {
  if ((!captureGraphics && !drawAllImages) || !rowFits(width, 1)) {
    return false;
  }
  PatternStencil frame;
  imageMatrix(state, frame.mat);
  // The mask's coverage in a pixmap of the page's size (the soft mask of the image masks
  // stays theirs: an image the pattern draws may need it).
  SplashPixmap *mask = new SplashPixmap(pixmap->width(), pixmap->height(), 1, kPixelMono8, true);
  {
    SplashRaster maskRaster(mask, raster->originX(), raster->originY());
    const unsigned char zero[4] = {0, 0, 0, 0};
    maskRaster.clearTo(zero);
    ImageSampleReader reader(stream, width, 1, 1);
    RowFeed feed(&reader, stream, width, nullptr, kPixelMono8);
    feed.stencilXor = invert ? 0 : 1;
    maskRaster.blitImage(maskCoverageRow, &feed, kPixelMono8, width, height, frame.mat, false);
    if (inlineImage) {
      discardRows(&feed, height);
    }
  }
  stream->finish();
  frame.outerMask = beginImageMask(mask);
  patternStencils.push_back(frame);
  return true;
}

void SplashOutputDev::endPatternStencil(GfxGraphicsState *) {
  if (patternStencils.empty()) {
    return;
  }
  const PatternStencil frame = patternStencils.back();
  patternStencils.pop_back();
  delete raster->releaseSoftMask();
  raster->useSoftMask(frame.outerMask);
  if (capturingImages()) {
    raster->captureImageRegion(frame.mat);
  }
  pagePainted = 1;
}

SplashPixmap *SplashOutputDev::cleanSoftMask(const double *mat) {
  const int w = pixmap->width(), h = pixmap->height();
  const int ox = raster->originX(), oy = raster->originY();
  if (softMaskPixmap && (softMaskPixmap->width() != w || softMaskPixmap->height() != h ||
                         softMaskOrigin[0] != ox || softMaskOrigin[1] != oy)) {
    delete softMaskPixmap;
    softMaskPixmap = nullptr;
  }
  if (!softMaskPixmap) {
    softMaskPixmap = new SplashPixmap(w, h, 1, kPixelMono8, true);
    softMaskOrigin[0] = ox;
    softMaskOrigin[1] = oy;
    SplashRaster clearing(softMaskPixmap);
    const unsigned char zero[4] = {0, 0, 0, 0};
    clearing.clearTo(zero);
  } else if (maskDirty[2] >= maskDirty[0] && maskDirty[3] >= maskDirty[1]) {
    const size_t bytes = static_cast<size_t>(maskDirty[2] - maskDirty[0] + 1);
    for (int y = maskDirty[1]; y <= maskDirty[3]; ++y) {
      std::memset(softMaskPixmap->pixelAddress(maskDirty[0], y), 0, bytes);
    }
  }
  // The device box of the unit square, with a margin for the rasteriser's rounding, in the
  // pixmap's pixels.
  double xMin = HUGE_VAL, yMin = HUGE_VAL, xMax = -HUGE_VAL, yMax = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    const double u = corner & 1, v = corner >> 1;
    const double x = mat[0] * u + mat[2] * v + mat[4] - ox;
    const double y = mat[1] * u + mat[3] * v + mat[5] - oy;
    xMin = std::fmin(xMin, x), xMax = std::fmax(xMax, x);
    yMin = std::fmin(yMin, y), yMax = std::fmax(yMax, y);
  }
  auto clampTo = [](double v, int limit) {
    return !(v > 0) ? 0 : v >= limit ? limit : static_cast<int>(v);
  };
  if (std::isfinite(xMin) && std::isfinite(yMin) && std::isfinite(xMax) && std::isfinite(yMax)) {
    maskDirty[0] = clampTo(std::floor(xMin) - 2, w - 1);
    maskDirty[1] = clampTo(std::floor(yMin) - 2, h - 1);
    maskDirty[2] = clampTo(std::ceil(xMax) + 2, w - 1);
    maskDirty[3] = clampTo(std::ceil(yMax) + 2, h - 1);
  } else {
    maskDirty[0] = maskDirty[1] = 0; // anything may be drawn: clear it all
    maskDirty[2] = w - 1;
    maskDirty[3] = h - 1;
  }
  return softMaskPixmap;
}

void SplashOutputDev::paintStencilMask(GfxGraphicsState *state, PdfObject *, Stream *stream,
                                       int width, int height, bool invert, bool inlineImage) {
  if (!captureGraphics && !drawAllImages) {
    return;
  }
  if (rowFits(width, 1)) {
    double mat[6];
    imageMatrix(state, mat);
    ImageSampleReader reader(stream, width, 1, 1);
    RowFeed feed(&reader, stream, width, nullptr, kPixelMono8);
    feed.stencilXor = invert ? 0 : 1;
    if (!feed.refused) {
      raster->fillStencil(stencilRow, &feed, width, height, mat, capturingImages());
    }
    if (inlineImage) {
      discardRows(&feed, height);
    }
  }
  stream->finish();
  pagePainted = 1;
}

void SplashOutputDev::paintImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream, int width,
                                 int height, GfxPixelColorMap *colorMap, const int *maskColors,
                                 bool inlineImage) {
  if (!captureGraphics && !drawAllImages) {
    return;
  }
  if (rowFits(width, colorMap->componentCount)) {
    double mat[6];
    imageMatrix(state, mat);
    if (inlineImage || maskColors ||
        !blitShrunkImage(raster, ref, 0, stream, width, height, colorMap,
                         imageSourceFormat(false), mat, capturingImages())) {
      ImageSampleReader reader(stream, width, colorMap->componentCount,
                               colorMap->bitsPerComponent);
      RowFeed feed(&reader, stream, width, colorMap, imageSourceFormat(maskColors != nullptr));
      feed.maskColors = maskColors;
      if (!feed.refused) {
        raster->blitImage(maskColors ? colorKeyRow : imageRow, &feed, feed.format, width, height,
                          mat, capturingImages());
      }
      if (inlineImage) {
        discardRows(&feed, height);
      }
    }
  }
  stream->finish();
  pagePainted = 1;
}

void SplashOutputDev::paintMaskedImage(GfxGraphicsState *state, PdfObject *, Stream *stream,
                                       int width, int height, GfxPixelColorMap *colorMap,
                                       Stream *maskStream, int maskWidth, int maskHeight,
                                       bool maskInvert) {
  if (captureGraphics || drawAllImages) {
    drawMaskedImage(state, stream, width, height, colorMap, maskStream, maskWidth, maskHeight,
                    maskInvert, capturingImages());
    pagePainted = 1;
    return;
  }
  // Neither the image nor its mask is drawn or recorded.
  {
    ImageSampleReader maskReader(maskStream, maskWidth, 1, 1);
    maskReader.rewind();
  }
  maskStream->finish();
  {
    ImageSampleReader reader(stream, width, colorMap->componentCount,
                             colorMap->bitsPerComponent);
    reader.rewind();
  }
  stream->finish();
  pagePainted = 1;
}

void SplashOutputDev::drawMaskedImage(GfxGraphicsState *state, Stream *stream, int width,
                                      int height, GfxPixelColorMap *colorMap, Stream *maskStream,
                                      int maskWidth, int maskHeight, bool maskInvert,
                                      bool capture) {
  double mat[6];
  imageMatrix(state, mat);
  if (rowFits(maskWidth, 1) && rowFits(width, colorMap->componentCount)) {
    // The mask's painted samples become full coverage in a page-size soft mask.
    SplashPixmap *outer;
    {
      ImageSampleReader maskReader(maskStream, maskWidth, 1, 1);
      RowFeed maskFeed(&maskReader, maskStream, maskWidth, nullptr, kPixelMono8);
      maskFeed.stencilXor = maskInvert ? 0 : 1;
      SplashPixmap *mask = cleanSoftMask(mat);
      {
        SplashRaster maskRaster(mask, softMaskOrigin[0], softMaskOrigin[1]);
        maskRaster.blitImage(maskCoverageRow, &maskFeed, kPixelMono8, maskWidth, maskHeight, mat,
                             false);
      }
      maskStream->finish();
      outer = beginImageMask(mask);
    }
    ImageSampleReader reader(stream, width, colorMap->componentCount,
                             colorMap->bitsPerComponent);
    RowFeed feed(&reader, stream, width, colorMap, imageSourceFormat(false));
    if (!feed.refused) {
      raster->blitImage(imageRow, &feed, feed.format, width, height, mat, capture);
    }
    endImageMask(outer);
  } else {
    maskStream->finish();
  }
  stream->finish();
}

void SplashOutputDev::paintSoftMaskedImage(GfxGraphicsState *state, PdfObject *ref, Stream *stream,
                                           int width, int height, GfxPixelColorMap *colorMap,
                                           Stream *maskStream, int maskWidth, int maskHeight,
                                           GfxPixelColorMap *maskColorMap) {
  double mat[6];
  imageMatrix(state, mat);
  if (rowFits(maskWidth, maskColorMap->componentCount) &&
      rowFits(width, colorMap->componentCount)) {
    // The mask: gray coverage in a page-size pixmap, installed as the raster's soft mask.
    SplashPixmap *outer;
    {
      SplashPixmap *mask = cleanSoftMask(mat);
      {
        SplashRaster maskRaster(mask, softMaskOrigin[0], softMaskOrigin[1]);
        if (!blitShrunkImage(&maskRaster, ref, 1, maskStream, maskWidth, maskHeight,
                             maskColorMap, kPixelMono8, mat, false)) {
          ImageSampleReader maskReader(maskStream, maskWidth, maskColorMap->componentCount,
                                       maskColorMap->bitsPerComponent);
          RowFeed maskFeed(&maskReader, maskStream, maskWidth, maskColorMap, kPixelMono8);
          maskRaster.blitImage(imageRow, &maskFeed, kPixelMono8, maskWidth, maskHeight, mat,
                               false);
        }
      }
      maskStream->finish();
      outer = beginImageMask(mask);
    }

    // The image's own soft mask stands in for the graphics state's; its opacity and blend
    // mode stay.
    const std::shared_ptr<const SplashSoftMask> stateMask = raster->sharedSoftMaskLayer();
    raster->setSoftMaskLayer(nullptr);
    if (!blitShrunkImage(raster, ref, 0, stream, width, height, colorMap,
                         imageSourceFormat(false), mat, capturingImages())) {
      ImageSampleReader reader(stream, width, colorMap->componentCount,
                               colorMap->bitsPerComponent);
      RowFeed feed(&reader, stream, width, colorMap, imageSourceFormat(false));
      if (!feed.refused) {
        raster->blitImage(imageRow, &feed, feed.format, width, height, mat, capturingImages());
      }
    }
    raster->setSoftMaskLayer(stateMask);
    // The mask pixmap stays for the next soft-masked image.
    endImageMask(outer);
  } else {
    maskStream->finish();
  }
  stream->finish();
  pagePainted = 1;
}
