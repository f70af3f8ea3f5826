#include "analysis/GraphicsPass.h"

#include "analysis/PageAnalysis.h"
#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "model/RulingRecord.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

#include <algorithm>
#include <cmath>

namespace {

const unsigned char kWhitePaper[4] = {255, 255, 255, 0};

// Pixels read for the colour of a box filled with a pattern, at most about.
constexpr double kFillSamples = 4096;

} // namespace

GraphicsPass::GraphicsPass(PdfDocument *doc)
    : document(doc),
      raster(std::make_unique<SplashOutputDev>(kPixelRgb8, 1, false, kWhitePaper, true, true)) {
  // The pass draws no text: fonts load only for glyphs shown in a clipping mode, whose
  // outlines clip what follows, and their problems are otherwise left to the text pass to
  // report. Type 3 glyphs are drawn by their own procedures and stay captured.
  raster->setTextClipsOnly(true);
  raster->beginDocument(doc ? doc->xref() : nullptr);
}

GraphicsPass::~GraphicsPass() = default;

bool GraphicsPass::runPage(int pageNumber, GlobalConfig &config, KvPdf &model, int pageIndex,
                           int targetFormat, PictureContext *pictures) {
  raster->pagePainted = 0;
  raster->captureGraphics = 1;
  if (document) {
    document->renderPage(raster.get(), pageNumber, kDpi, kDpi, 0, false, true, false);
  }
  const bool painted = raster->pagePainted != 0;
  if (painted && raster->currentPixmap()) {
    readPatternFillColours(config.rulingList, *raster->currentPixmap(),
                           pagePointsPerPixel(config));
  }
  if (pictures) {
    SplashOutputDev *device = raster.get();
    pictures->beginPage(pixmapSource([device] { return device->currentPixmap(); }));
  }
  analysePageGraphics(pictures, config, model, pageIndex, targetFormat, painted);
  // The page's pixels are not needed after its analysis; the next page renders into a new buffer.
  delete raster->detachPixmap();
  return painted;
}

void readPatternFillColours(std::vector<RulingRecord> &rulings, const SplashPixmap &page,
                            double pointsPerPixel) {
  if (page.format() != kPixelRgb8 || !(pointsPerPixel > 0)) {
    return;
  }
  for (RulingRecord &r : rulings) {
    if (r.kind != kRulingFilledBox || !r.fillFromPage) {
      continue;
    }
    const double left = std::fmin(r.x, r.x + r.width) / pointsPerPixel;
    const double right = std::fmax(r.x, r.x + r.width) / pointsPerPixel;
    const double top = std::fmin(r.y, r.y + r.height) / pointsPerPixel;
    const double bottom = std::fmax(r.y, r.y + r.height) / pointsPerPixel;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
        !std::isfinite(bottom)) {
      continue;
    }
    // The middle half, within the page; every box keeps at least its middle pixel.
    const double midX = (left + right) / 2, midY = (top + bottom) / 2;
    const double quarterX = (right - left) / 4, quarterY = (bottom - top) / 4;
    const double x0 = std::fmax(0, std::floor(midX - quarterX));
    const double x1 = std::fmin(page.width(), std::fmax(x0 + 1, std::ceil(midX + quarterX)));
    const double y0 = std::fmax(0, std::floor(midY - quarterY));
    const double y1 = std::fmin(page.height(), std::fmax(y0 + 1, std::ceil(midY + quarterY)));
    if (!(x0 < x1) || !(y0 < y1)) {
      continue;
    }
    // The median of each channel: a mark drawn over the fill (an icon, a border) moves it less
    // than it would the mean. A large box is read on a grid of about kFillSamples pixels.
    const int step = std::max(
        1, static_cast<int>(std::sqrt((x1 - x0) * (y1 - y0) / kFillSamples)));
    long histogram[3][256] = {};
    long count = 0;
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); y += step) {
      for (int x = static_cast<int>(x0); x < static_cast<int>(x1); x += step) {
        const unsigned char *p = page.pixelAddress(x, y);
        ++histogram[0][p[0]];
        ++histogram[1][p[1]];
        ++histogram[2][p[2]];
        ++count;
      }
    }
    const long half = count / 2;
    int median[3];
    for (int c = 0; c < 3; ++c) {
      long seen = 0;
      int v = 0;
      while (v < 255 && (seen += histogram[c][v]) <= half) {
        ++v;
      }
      median[c] = v;
    }
    r.fillRed = median[0];
    r.fillGreen = median[1];
    r.fillBlue = median[2];
  }
}
