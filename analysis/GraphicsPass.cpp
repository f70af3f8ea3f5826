#include "analysis/GraphicsPass.h"

#include "analysis/PageAnalysis.h"
#include "analysis/PagePictures.h"
#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

namespace {

const unsigned char kWhitePaper[4] = {255, 255, 255, 0};

// The raster device of the pass. The pass draws no text, so the fonts of the page are never
// looked up and their problems are left to the text pass to report. Type 3 glyphs are drawn by
// their own procedures and stay captured.
class CaptureRasterDevice final : public SplashOutputDev {
public:
  using SplashOutputDev::SplashOutputDev;
  void onFontChanged(GfxGraphicsState *) override {}
};

} // namespace

GraphicsPass::GraphicsPass(PdfDocument *doc)
    : document(doc),
      raster(std::make_unique<CaptureRasterDevice>(kPixelRgb8, 1, false, kWhitePaper, true, true)) {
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
