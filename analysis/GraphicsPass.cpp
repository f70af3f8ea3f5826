#include "analysis/GraphicsPass.h"

#include "analysis/PageAnalysis.h"
#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

namespace {

const unsigned char kWhitePaper[4] = {255, 255, 255, 0};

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
  if (pictures) {
    SplashOutputDev *device = raster.get();
    pictures->beginPage(pixmapSource([device] { return device->currentPixmap(); }));
  }
  analysePageGraphics(pictures, config, model, pageIndex, targetFormat, painted);
  // The page's pixels are not needed after its analysis; the next page renders into a new buffer.
  delete raster->detachPixmap();
  return painted;
}
