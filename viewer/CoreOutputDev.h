// The raster device of the viewer core: renders like the raster device and reports what it
// has drawn so far, so that a window fills while a tile renders.
#ifndef QUENDRA_VIEWER_COREOUTPUTDEV_H
#define QUENDRA_VIEWER_COREOUTPUTDEV_H

#include "splash/SplashOutputDev.h"

// Told of a changed rectangle of the device's pixmap: (data, x0, y0, x1, y1), inclusive.
typedef void (*CoreRedrawCallback)(void *data, int x0, int y0, int x1, int y1);

class CoreOutputDev : public SplashOutputDev {
public:
  // Top-down, anti-aliasing allowed. With incrementalUpdate the callback gets the changed
  // region at every flush; otherwise the whole pixmap when the page closes.
  CoreOutputDev(SplashPixelFormat format, int rowPad, bool reverseVideo,
                const unsigned char *paperColor, bool incrementalUpdate,
                CoreRedrawCallback redrawCallback, void *redrawData);

  void closePage() override;
  void flushOutput() override;

  // Forgets the document and starts an empty 1 x 1 page.
  void reset();

private:
  bool incrementalUpdate;
  CoreRedrawCallback redrawCallback;
  void *redrawData;
};

#endif
