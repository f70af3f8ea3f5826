// A FreeType font at one text-to-device matrix: unhinted glyph images, anti-aliased coverage
// or one bit per pixel at quarter-pixel positions, and glyph outlines with conics raised to
// cubics.
#ifndef QUENDRA_SPLASH_SPLASHFTFONT_H
#define QUENDRA_SPLASH_SPLASHFTFONT_H

#include "splash/SplashFont.h"

class SplashFTFontFile;
typedef struct FT_SizeRec_ *FT_Size;

class SplashFTFont : public SplashFont {
public:
  // The matrix maps glyph space (1 unit = the em) to device space with y upward, as the
  // raster device hands it over.
  SplashFTFont(SplashFTFontFile *fileA, const double *matrixA, bool aaA);
  ~SplashFTFont() override;

  bool renderGlyph(int code, int xFrac, int yFrac, SplashGlyphImage *glyph) override;
  // The outline in device space (y downward) relative to the glyph origin; null when the
  // glyph cannot be loaded.
  SplashVectorPath *glyphOutline(int code) override;

private:
  SplashFTFontFile *ftFile;
  FT_Size size;      // the pixel size of glyph images; null when outlines only
  long transform[4]; // 16.16 matrix of glyph images at that size: xx, xy, yx, yy
};

#endif
