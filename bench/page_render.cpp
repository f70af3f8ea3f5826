// The page-image export's rendering alone, for timing against a peer renderer
// (bench/page_images.sh):
//
//   page_render FILE.pdf DPI
//
// Every page is drawn from its media box at DPI on the export's device (text and every image
// drawn, nothing captured) with the shipped configuration's display fonts; nothing is encoded
// or written. Exit status: 0 done, 1 wrong arguments, 2 the document did not open.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fonts/GlobalConfig.h"
#include "pdf/ByteString.h"
#include "pdf/PdfDocument.h"
#include "splash/SplashOutputDev.h"

int main(int argc, char **argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: page_render FILE.pdf DPI\n");
    return 1;
  }
  const double dpi = std::atoi(argv[2]);
  const std::string configPath =
      std::string(QUENDRA_RESOURCE_DIR) + "/textencode.bundle/charset.config";
  GlobalConfig config(configPath.c_str());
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
      dev.setTextRendering(true);
      dev.setDrawAllImages(true);
      dev.beginDocument(doc.xref());
      for (int n = 1; n <= doc.pageCount(); ++n) {
        doc.renderPage(&dev, n, dpi, dpi, 0, true, false, false);
      }
    }
  }
  globalConfig = nullptr;
  return status;
}
