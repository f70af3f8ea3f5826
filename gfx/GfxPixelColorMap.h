// Turns an image's raw samples (one byte per component) into colours through tables built
// once per image for every possible sample value.
#ifndef QUENDRA_GFX_GFXPIXELCOLORMAP_H
#define QUENDRA_GFX_GFXPIXELCOLORMAP_H

#include "gfx/GfxColorSpace.h"

class PdfObject;

class GfxPixelColorMap {
public:
  // Takes over the colour space. bits per component must lie in 1..16 and the decode object
  // must be null or an array of one number pair per component; otherwise ok() is false.
  GfxPixelColorMap(int bitsPerComponentA, PdfObject *decode, GfxColorSpace *colorSpaceA);
  ~GfxPixelColorMap();
  GfxPixelColorMap(const GfxPixelColorMap &) = delete;
  GfxPixelColorMap &operator=(const GfxPixelColorMap &) = delete;

  bool isOk() const { return ok != 0; }

  int pixelToGray(const unsigned char *pixel) const;
  GfxRgbValue pixelToRgb(const unsigned char *pixel) const;
  GfxCmykValue pixelToCmyk(const unsigned char *pixel) const;
  // The decoded colour in the image's own space.
  GfxColorValue pixelToColorValue(const unsigned char *pixel) const;
  // Rows of `count` pixels. rowToPackedRgb may rewrite the input bytes in place.
  void rowToGray(unsigned char *in, unsigned char *out, int count) const;
  void rowToPackedRgb(unsigned char *in, unsigned int *out, int count) const;

  GfxPixelColorMap *clone() const;

  GfxColorSpace *colorSpace;
  int bitsPerComponent;
  int componentCount;
  GfxColorSpace *baseSpace; // Indexed base or Separation alternate, not owned; else null
  int baseComponentCount;
  int *lookupTables[kGfxMaxColorComponents]; // 2^bits 16.16 values per component
  unsigned char *byteLookup;                 // 2^bits * (base or own) component count bytes
  double decodeMin[kGfxMaxColorComponents];
  double decodeSpan[kGfxMaxColorComponents];
  int ok;

private:
  GfxPixelColorMap();
  void buildTables();
  GfxColorValue tableColor(const unsigned char *pixel) const;
  const GfxColorSpace *convertingSpace() const { return baseSpace ? baseSpace : colorSpace; }
};

#endif
