#include "splash/SplashFTFontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "splash/SplashFTFont.h"
#include "splash/SplashFTFontEngine.h"

SplashFTFontFile::SplashFTFontFile(SplashFTFontEngine *engineA, SplashFontFileID *idA,
                                   ByteString *nameA, bool deleteFileA, char *dataA, FT_Face faceA,
                                   std::vector<unsigned int> glyphMapA)
    : SplashFontFile(idA, nameA, deleteFileA), engine(engineA), data(dataA), face(faceA),
      glyphMap(std::move(glyphMapA)) {}

SplashFTFontFile::~SplashFTFontFile() {
  FT_Done_Face(face); // frees its sizes too
  memFree(data);
}

SplashFont *SplashFTFontFile::makeFont(const double *matrix) {
  return new SplashFTFont(this, matrix, engine->antialias());
}

unsigned int SplashFTFontFile::glyphIndex(int code) const {
  if (glyphMap.empty()) {
    return code >= 0 ? static_cast<unsigned int>(code) : 0;
  }
  if (code < 0 || static_cast<size_t>(code) >= glyphMap.size()) {
    return 0;
  }
  return glyphMap[static_cast<size_t>(code)];
}

FT_Size SplashFTFontFile::outlineSize() {
  if (!referenceTried) {
    referenceTried = true;
    FT_Size s = nullptr;
    if (FT_New_Size(face, &s) == 0) {
      if (FT_Activate_Size(s) == 0 && FT_Set_Pixel_Sizes(face, kOutlineEm, kOutlineEm) == 0) {
        referenceSize = s;
      } else {
        FT_Done_Size(s);
      }
    }
  }
  return referenceSize;
}
