// Page pictures: the input is a small capture list (paths with lines, curves and segment sets,
// some of them blended, image regions), with coordinates that are NaN, infinite, beyond the int range or simply large,
// run through the picture steps of one page against a small rendered page. Every picture left
// on the page must have its file, and the list must be in strictly ascending paint order.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <vector>

#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "model/KvPdf.h"
#include "platform/FileOps.h"
#include "splash/SplashPixmap.h"

#include "fuzz/FuzzScratch.h"

namespace {

class Reader {
public:
  Reader(const uint8_t *d, size_t n) : data(d), size(n) {}
  unsigned byte() { return pos < size ? data[pos++] : 0; }
  int i16() {
    unsigned hi = byte();
    return static_cast<int16_t>((hi << 8) | byte());
  }
  // A coordinate in points: mostly within 128 points of the origin, sometimes not usable at all.
  double coord() {
    switch (byte()) {
    case 248:
      return std::numeric_limits<double>::quiet_NaN();
    case 249:
      return std::numeric_limits<double>::infinity();
    case 250:
      return -std::numeric_limits<double>::infinity();
    case 251:
      return 1e12;
    case 252:
      return 3e9;
    case 253:
      return 2147483647.0;
    case 254:
      return -20000.0; // a canvas too large to make
    case 247:
      return 900.5; // a large picture
    default:
      return i16() / 256.0;
    }
  }

private:
  const uint8_t *data;
  size_t size;
  size_t pos = 0;
};

constexpr int kPageWidth = 85, kPageHeight = 110;

// The rendered page: a small pixmap of the raster device's kind, served by the device's source.
PagePixelSource smallPage() {
  static const SplashPixmap *const page = [] {
    auto *pixmap = new SplashPixmap(kPageWidth, kPageHeight, 1, kPixelRgb8, true);
    for (int y = 0; y < kPageHeight; ++y) {
      for (int x = 0; x < kPageWidth; ++x) {
        unsigned char *p = pixmap->pixelAddress(x, y);
        p[0] = static_cast<unsigned char>(x * 3);
        p[1] = static_cast<unsigned char>(y * 2);
        p[2] = 7;
      }
    }
    return pixmap;
  }();
  return pixmapSource([] { return page; });
}

PathCaptureSegment readSegment(Reader &in) {
  PathCaptureSegment s;
  s.kind = static_cast<int>(in.byte() % 3) - 1;
  s.x0 = in.coord();
  s.y0 = in.coord();
  s.x1 = in.coord();
  s.y1 = in.coord();
  if (s.kind == kSegmentCurve) {
    s.p0x = s.x0, s.p0y = s.y0, s.c1x = s.x1, s.c1y = s.y1;
    s.c2x = in.coord();
    s.c2y = in.coord();
    s.p3x = in.coord();
    s.p3y = in.coord();
  }
  s.red = static_cast<int>(in.byte());
  s.green = static_cast<int>(in.byte());
  s.blue = static_cast<int>(in.byte());
  return s;
}

PathCaptureRecord readRecord(Reader &in) {
  PathCaptureRecord r;
  r.paintKind = static_cast<int>(in.byte() % 9) - 1;
  r.source = static_cast<int>(in.byte() % 5) - 1;
  r.red = static_cast<int>(in.byte());
  r.green = static_cast<int>(in.byte());
  r.blue = static_cast<int>(in.byte());
  r.lineWidth = in.coord();
  // The sequence byte's top bit marks a painting mixed with what lies beneath.
  const unsigned sequence = in.byte();
  r.sequence = static_cast<int>(sequence % 16);
  r.blended = (sequence & 0x80) != 0;
  for (unsigned n = in.byte() % 10; n > 0; --n) {
    r.segments.push_back(readSegment(in));
  }
  for (unsigned sets = in.byte() % 12; sets > 0; --sets) {
    std::set<int> set;
    for (unsigned k = in.byte() % 6; k > 0; --k) {
      set.insert(static_cast<int>(in.byte()) - 2);
    }
    r.segmentGroups.push_back(set);
  }
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GlobalConfig *config = fuzzScratchConfig("");
  Reader in(data, size);
  const unsigned flags = in.byte();
  const double scales[] = {0.72, 0.0, 0.5, 2.0, std::numeric_limits<double>::quiet_NaN()};
  config->deviceToPointScale = scales[in.byte() % 5];
  for (unsigned n = in.byte() % 24; n > 0; --n) {
    config->pathList.push_back(readRecord(in));
  }
  for (unsigned n = in.byte() % 6; n > 0; --n) {
    ImageRegionRecord region;
    region.x0 = in.i16();
    region.y0 = in.i16();
    region.width = in.i16();
    region.height = in.i16();
    region.sequence = static_cast<int>(in.byte() % 16);
    config->maskedImageList.push_back(region);
  }
  // Busy pages: past the path limit, the region limit, or both.
  if ((flags & 1) && !config->pathList.empty()) {
    config->pathList.resize(kBusyPagePaths + 1, config->pathList.back());
  }
  if ((flags & 2) && !config->maskedImageList.empty()) {
    config->maskedImageList.resize(kBusyPageRegions + 1, config->maskedImageList.back());
  }
  const int target = (flags & 4) ? kPictureTargetSpreadsheet : 1;

  KvPdf model;
  auto *page = new KvPdfPage;
  page->width = 61.2;
  page->height = 79.2;
  model.pages.push_back(page);
  const std::string folder = fuzzScratchDir() + "/pictures";
  {
    PictureContext context(folder);
    context.beginPage(smallPage());
    makePagePictures(context, *config, model, 0, target);
    int previous = std::numeric_limits<int>::min();
    for (const KvPdfImage *image : page->images) {
      struct stat st;
      if (image->sequence <= previous || ::stat(image->path.c_str(), &st) != 0) {
        std::abort();
      }
      previous = image->sequence;
    }
    finishPageGraphics(context, *config);
  }
  removeItem(folder);
  return 0;
}
