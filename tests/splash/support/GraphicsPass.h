// The graphics pass of a conversion for tests: a page rendered at 100 dpi in its crop box on
// the raster device with capture on, the capture lists emptied and the paint-order counter
// reset first, as the conversion driver does.
#pragma once

#include <memory>
#include <string>

#include "splash/SplashOutputDev.h"

class PdfDocument;

namespace splashtest {

// The conversion driver's device: RGB, row alignment 1, white paper, top-down, anti-aliasing
// allowed, text only as clips.
std::unique_ptr<SplashOutputDev> conversionDevice();

// Renders page n of the document; the captures stay in the global configuration's lists.
void runGraphicsPass(PdfDocument *doc, SplashOutputDev *dev, int n);

// Every captured number finite, every ruling of kind 1 to 3, every image region holding width
// x height pixels or none, and the paint-order numbers of the path records and image regions
// together 0 to n - 1; the first problem found, or an empty text.
std::string captureProblem();

} // namespace splashtest
