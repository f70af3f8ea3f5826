// Device-pixel regions of painted images and stencil masks captured during the graphics pass.
#ifndef QUENDRA_MODEL_IMAGEREGIONRECORD_H
#define QUENDRA_MODEL_IMAGEREGIONRECORD_H

#include <vector>

// One pixel of a captured region, relative to the region's top-left corner.
struct RegionPixel {
  int dx = 0, dy = 0;
  int c0 = 0, c1 = 0, c2 = 0, c3 = 0; // bytes in the pixmap's order (RGB8: red, green, blue, 0)
};

struct ImageRegionRecord {
  int kind = 1;                    // the only kind produced
  int width = 0;                   // xMax - xMin of the device box
  int height = 0;                  // yMax - yMin of the device box
  int x0 = 0;                      // xMin, pixels from the left edge of the page bitmap
  int y0 = 0;                      // yMin, pixels from the top edge
  int sequence = 0;                // paint order, shared with captured paths
  std::vector<RegionPixel> pixels; // width x height entries, row by row
};

#endif
