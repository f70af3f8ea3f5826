// The conversion's graphics pass over every page of a PDF file, for timing against a peer
// renderer (tools/bench_graphics_pass.py):
//
//   graphics_pass FILE.pdf [OUTPUT]
//
// Each page is rendered at 100 dpi in its crop box on the raster device with capture on, the
// capture lists emptied and the paint-order counter reset first, and written as a raw Netpbm
// file to OUTPUT (default /dev/null). Exit status: 0 done, 1 wrong arguments, 2 the document
// did not open.
#include <cstdio>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPixmap.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: graphics_pass FILE.pdf [OUTPUT]\n");
    return 1;
  }
  const char *output = argc == 3 ? argv[2] : "/dev/null";
  GlobalConfig config(nullptr);
  globalConfig = &config;
  config.assignErrQuiet(true);
  int status = 0;
  {
    PdfDocument doc(new ByteString(argv[1]), nullptr, nullptr);
    if (!doc.ok()) {
      status = 2;
    } else {
      const unsigned char white[4] = {255, 255, 255, 0};
      SplashOutputDev dev(kPixelRgb8, 1, false, white, true, true);
      dev.beginDocument(doc.xref());
      for (int n = 1; n <= doc.pageCount(); ++n) {
        config.pathList.clear();
        config.rulingList.clear();
        config.maskedImageList.clear();
        config.paintSequence = 0;
        dev.captureGraphics = 1;
        dev.pagePainted = 0;
        doc.renderPage(&dev, n, 100, 100, 0, false, true, false);
        dev.currentPixmap()->saveNetpbm(output);
      }
    }
  }
  globalConfig = nullptr;
  return status;
}
