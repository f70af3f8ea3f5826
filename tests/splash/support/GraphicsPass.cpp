/*
 * Renders a page with graphics capture on and checks that what was captured is consistent. The two
 * halves meet only in globalConfig: the pass empties the lists and fills them again, and the check
 * reads them afterwards. The check therefore has to run before another pass replaces the records.
 */
#include "splash/support/GraphicsPass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fonts/GlobalConfig.h"
#include "pdf/PdfDocument.h"

namespace splashtest {

std::unique_ptr<SplashOutputDev> conversionDevice() {
  const unsigned char white[4] = {255, 255, 255, 0};
  auto dev = std::make_unique<SplashOutputDev>(kPixelRgb8, 1, false, white, true, true);
  dev->setTextClipsOnly(true);
  return dev;
}

void runGraphicsPass(PdfDocument *doc, SplashOutputDev *dev, int n) {
  // Records left from an earlier page would repeat paint-order numbers, which restart at 0 here,
  // and captureProblem would report them.
  globalConfig->pathList.clear();
  globalConfig->rulingList.clear();
  globalConfig->maskedImageList.clear();
  globalConfig->paintSequence = 0;
  dev->captureGraphics = 1;
  dev->pagePainted = 0;
  doc->renderPage(dev, n, 100, 100, 0, false, true, false);
}

std::string captureProblem() {
  const GlobalConfig &config = *globalConfig;
  // Paths and image regions share the paint order: together they number 0 to n - 1, each list
  // in increasing order.
  std::vector<int> sequences;
  for (const PathCaptureRecord &r : config.pathList) {
    if (!sequences.empty() && r.sequence <= sequences.back()) {
      return "path record sequence " + std::to_string(r.sequence) + " out of order";
    }
    sequences.push_back(r.sequence);
  }
  // Marks where the image regions begin, so the first region is not compared with the last path.
  // Paths 0, 3 and regions 1, 2 are valid.
  const size_t paths = sequences.size();
  for (const ImageRegionRecord &r : config.maskedImageList) {
    if (sequences.size() > paths && r.sequence <= sequences.back()) {
      return "image region sequence " + std::to_string(r.sequence) + " out of order";
    }
    sequences.push_back(r.sequence);
    // A region without pixels is accepted. The factors are widened before multiplying so that a
    // large region does not overflow int.
    if (!r.pixels.empty() &&
        r.pixels.size() != static_cast<size_t>(r.width) * static_cast<size_t>(r.height)) {
      return "image region of " + std::to_string(r.width) + " x " + std::to_string(r.height) +
             " holds " + std::to_string(r.pixels.size()) + " pixels";
    }
  }
  // Once sorted, each number must equal its index, which exposes gaps and duplicates alike: 0, 1,
  // 1 fails at index 2, and 0, 2 at index 1. Empty lists pass.
  std::sort(sequences.begin(), sequences.end());
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (sequences[i] != static_cast<int>(i)) {
      return "paint-order numbers are not 0 to " + std::to_string(sequences.size() - 1);
    }
  }
  for (const PathCaptureRecord &r : config.pathList) {
    if (!std::isfinite(r.lineWidth)) {
      return "line width not finite";
    }
    for (const PathCaptureSegment &s : r.segments) {
      for (double v : {s.x0, s.y0, s.x1, s.y1, s.p0x, s.p0y, s.c1x, s.c1y, s.c2x, s.c2y, s.p3x,
                       s.p3y}) {
        if (!std::isfinite(v)) {
          return "segment coordinate not finite";
        }
      }
    }
  }
  for (const RulingRecord &r : config.rulingList) {
    if (r.kind < kRulingBox || r.kind > kRulingFilledBox) {
      return "ruling of kind " + std::to_string(r.kind);
    }
    for (double v : {r.x, r.y, r.width, r.height}) {
      if (!std::isfinite(v)) {
        return "ruling coordinate not finite";
      }
    }
  }
  // The scale is checked only when there are path records; without them a non-finite value is not
  // reported.
  if (!config.pathList.empty() && !std::isfinite(config.deviceToPointScale)) {
    return "capture scale not finite";
  }
  return "";
}

} // namespace splashtest
