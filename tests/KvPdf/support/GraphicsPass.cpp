#include "KvPdf/support/GraphicsPass.h"

bool runGraphicsPass(const std::string &, int, GlobalConfig &, PageNetpbmWriter *,
                     std::string *why) {
  // Filled in once the raster output device renders pages with capture.
  *why = "the graphics pass needs the raster output device with capture, which is not built yet";
  return false;
}
