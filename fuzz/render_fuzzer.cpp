// Renders the input as the content stream of a one-page PDF (200 x 200 points) on the raster
// device in the graphics pass (100 dpi, capture on). The page's resources hold extended
// graphics states with blend modes and opacity, colour spaces, shadings and a shading pattern.
// What page analysis reads must hold: every captured number finite, every ruling of kind 1 to
// 3, and the paint-order numbers 0 to n - 1.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/GlobalConfig.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "splash/SplashOutputDev.h"

#include "fuzz/FuzzObjects.h"

namespace {

const char kResources[] =
    "<< /ExtGState << /G0 << /BM /Multiply /ca 0.5 /CA 0.25 >> /G1 << /BM /Luminosity >>"
    "   /G2 << /BM [/Nope /Screen] /ca 0 >> /G3 << /BM /Difference /CA 1.5 >>"
    "   /G4 << /BM /Hue /ca -1 >> /G5 << /LW 6 /D [[0.1 0.2] 0.05] >> >>"
    " /ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FF0000>]"
    "   /CS2 /DeviceCMYK >>"
    " /Shading << /Sh0 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 80]"
    "   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>"
    "   /Extend [true true] >>"
    "   /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 200 0]"
    "   /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>"
    " /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
    "   /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1]"
    "   /N 1 >> >> >> >> >>";

std::string onePagePdf(const uint8_t *data, size_t size) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>",
      "<< /Length " + std::to_string(size) + " >>\nstream\n" +
          std::string(reinterpret_cast<const char *>(data), size) + "\nendstream",
      kResources,
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

void checkCapture(const GlobalConfig &config) {
  int sequence = 0;
  for (const PathCaptureRecord &r : config.pathList) {
    check(r.sequence == sequence++);
    check(std::isfinite(r.lineWidth));
    for (const PathCaptureSegment &s : r.segments) {
      for (double v : {s.x0, s.y0, s.x1, s.y1, s.p0x, s.p0y, s.c1x, s.c1y, s.c2x, s.c2y, s.p3x,
                       s.p3y}) {
        check(std::isfinite(v));
      }
    }
  }
  for (const RulingRecord &r : config.rulingList) {
    check(r.kind >= kRulingBox && r.kind <= kRulingFilledBox);
    check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
          std::isfinite(r.height));
  }
  check(std::isfinite(config.deviceToPointScale));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzQuietConfig();
  if (size > (1u << 16)) {
    return 0;
  }
  std::string pdf = onePagePdf(data, size);
  PdfObject none;
  none.initNull();
  MemStream *stream = new MemStream(pdf.data(), 0, static_cast<unsigned>(pdf.size()), &none);
  PdfDocument doc(stream, nullptr, nullptr);
  if (!doc.ok()) {
    return 0;
  }
  GlobalConfig &config = *globalConfig;
  config.pathList.clear();
  config.rulingList.clear();
  config.maskedImageList.clear();
  config.paintSequence = 0;
  config.deviceToPointScale = 0;
  const unsigned char white[4] = {255, 255, 255, 0};
  SplashOutputDev dev(kPixelRgb8, 1, false, white, true, true);
  dev.beginDocument(doc.xref());
  dev.captureGraphics = 1;
  dev.pagePainted = 0;
  doc.renderPage(&dev, 1, 100, 100, 0, false, true, false);
  checkCapture(config);
  config.pathList.clear();
  config.rulingList.clear();
  config.maskedImageList.clear();
  return 0;
}
