#include "KvPdf/support/GraphicsPass.h"

bool runGraphicsPass(const std::string &, int, GlobalConfig &, PageNetpbmWriter *,
                     std::string *why) {
  // Filled in once the content interpreter and the raster output device with capture exist.
  *why = "the graphics pass (content interpreter and raster output device with capture) is not "
         "built yet";
  return false;
}
