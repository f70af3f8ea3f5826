// A font program opened by FreeType, with the map from character codes to its glyphs.
#ifndef QUENDRA_SPLASH_SPLASHFTFONTFILE_H
#define QUENDRA_SPLASH_SPLASHFTFONTFILE_H

#include <vector>

#include "splash/SplashFontFile.h"

class SplashFTFontEngine;
typedef struct FT_FaceRec_ *FT_Face;
typedef struct FT_SizeRec_ *FT_Size;

class SplashFTFontFile : public SplashFontFile {
public:
  // Takes over the identity, the name (null for bytes in memory), the bytes (memAlloc'd, which
  // the face reads; may be null) and the opened face. An empty glyph map makes codes glyph
  // numbers.
  SplashFTFontFile(SplashFTFontEngine *engineA, SplashFontFileID *idA, ByteString *nameA,
                   bool deleteFileA, char *dataA, FT_Face faceA,
                   std::vector<unsigned int> glyphMapA);
  ~SplashFTFontFile() override;

  SplashFont *makeFont(const double *matrix) override;

  // The glyph number of a code: through the map (0 past its end), or the code itself.
  unsigned int glyphIndex(int code) const;
  // The factor across that brings the glyph of a code to the width the document gives the
  // code (setCodeWidths), within kMinWidthScale .. kMaxWidthScale; 1 without a width, for a
  // missing glyph or one without advance.
  double widthScale(int code);
  static constexpr double kMinWidthScale = 0.2;
  static constexpr double kMaxWidthScale = 5;
  FT_Face ftFace() const { return face; }
  // The size outlines are read at, kOutlineEm pixels to the em; null when the face refuses it.
  FT_Size outlineSize();
  static constexpr int kOutlineEm = 2048;
  SplashFTFontEngine *fontEngine() const { return engine; }

private:
  SplashFTFontEngine *engine;
  char *data;
  FT_Face face;
  std::vector<unsigned int> glyphMap;
  std::vector<float> widthScales; // per code, worked out when first asked for; < 0: not yet
  FT_Size referenceSize = nullptr;
  bool referenceTried = false;
};

#endif
