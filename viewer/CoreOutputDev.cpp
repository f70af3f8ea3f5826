/*
 * Turns the raster device's page end and flushes into calls of one callback. With incremental
 * updates a flush hands over the region changed since the last one and clears it; without them the
 * end of the page hands over the whole pixmap.
 */
#include "viewer/CoreOutputDev.h"

CoreOutputDev::CoreOutputDev(SplashPixelFormat format, int rowPad, bool reverseVideo,
                             const unsigned char *paperColor, bool incrementalUpdateA,
                             CoreRedrawCallback redrawCallbackA, void *redrawDataA)
    : SplashOutputDev(format, rowPad, reverseVideo, paperColor, true, true),
      incrementalUpdate(incrementalUpdateA), redrawCallback(redrawCallbackA),
      redrawData(redrawDataA) {}

void CoreOutputDev::closePage() {
  SplashOutputDev::closePage();
  if (!incrementalUpdate && redrawCallback) {
    redrawCallback(redrawData, 0, 0, pixmapWidth(), pixmapHeight());
  }
}

void CoreOutputDev::flushOutput() {
  if (!incrementalUpdate) {
    return;
  }
  int x0, y0, x1, y1;
  changedRegion(&x0, &y0, &x1, &y1);
  resetChangedRegion();
  // A region with x1 < x0 or y1 < y0 is empty.
  if (x1 >= x0 && y1 >= y0 && redrawCallback) {
    redrawCallback(redrawData, x0, y0, x1, y1);
  }
}

void CoreOutputDev::reset() {
  beginDocument(nullptr);
  openPage(0, nullptr);
}
