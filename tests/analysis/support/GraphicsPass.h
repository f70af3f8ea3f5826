// The graphics pass of one page for the picture tests on real files.
#ifndef QUENDRA_TESTS_ANALYSIS_GRAPHICSPASS_H
#define QUENDRA_TESTS_ANALYSIS_GRAPHICSPASS_H

#include <string>

#include "analysis/PagePictures.h"

class GlobalConfig;

// Renders page `pageNumber` (1-based) of the PDF at 100 dpi with capture on, appending its
// captures to config's lists, and hands out the rendered page. False, with `why` set, when the
// pass cannot run here.
bool runGraphicsPass(const std::string &pdfPath, int pageNumber, GlobalConfig &config,
                     PagePixelSource *renderedPage, std::string *why);

#endif
