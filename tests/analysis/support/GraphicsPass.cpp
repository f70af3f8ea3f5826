/*
 * Renders one page through the raster device while globalConfig points at the caller's config,
 * then hands out the pixels and puts the former pointer back.
 */
#include "analysis/support/GraphicsPass.h"

#include <memory>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

bool runGraphicsPass(const std::string &pdfPath, int pageNumber, GlobalConfig &config,
                     PagePixelSource *renderedPage, std::string *why) {
  GlobalConfig *previous = globalConfig;
  globalConfig = &config;
  bool done = false;
  {
    // The inner block destroys the device and the document while globalConfig still points at
    // config. Its failures set why and fall through instead of returning, so that the pointer is
    // restored on every path.
    PdfDocument doc(new ByteString(pdfPath.c_str()), nullptr, nullptr);
    if (!doc.ok()) {
      *why = pdfPath + " did not open (error " + std::to_string(doc.errorCode()) + ")";
    } else if (pageNumber < 1 || pageNumber > doc.pageCount()) {
      *why = pdfPath + " has no page " + std::to_string(pageNumber);
    } else {
      // The conversion's device and pass: RGB, rows aligned to one byte, white paper, top-down,
      // anti-aliasing allowed; 100 dpi in the crop box without links, capturing.
      const unsigned char white[4] = {255, 255, 255, 0};
      SplashOutputDev device(kPixelRgb8, 1, false, white, true, true);
      device.beginDocument(doc.xref());
      device.pagePainted = 0;
      device.captureGraphics = 1;
      doc.renderPage(&device, pageNumber, 100, 100, 0, false, true, false);
      // The source's lambda shares ownership of the pixmap, which therefore outlives the device.
      std::shared_ptr<SplashPixmap> pixmap(device.detachPixmap());
      *renderedPage = pixmapSource([pixmap] { return pixmap.get(); });
      done = true;
    }
  }
  globalConfig = previous;
  return done;
}
