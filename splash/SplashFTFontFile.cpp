/*
 * Owns an opened FreeType face with the bytes behind it and answers what the fonts made from it
 * ask per character code. Width factors and the outline size are worked out on first use and kept.
 * All those fonts share the one face, so whoever loads a glyph activates its own size first.
 */
#include "splash/SplashFTFontFile.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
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
  // The face reads from the bytes, so it has to go before they are freed.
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

double SplashFTFontFile::widthScale(int code) {
  const std::vector<double> &widths = codeWidths();
  // The negated test also sends a NaN width to 1.
  if (code < 0 || static_cast<size_t>(code) >= widths.size() ||
      !(widths[static_cast<size_t>(code)] > 0)) {
    return 1;
  }
  if (widthScales.size() != widths.size()) {
    widthScales.assign(widths.size(), -1.0f);
  }
  float &scale = widthScales[static_cast<size_t>(code)];
  if (scale < 0) {
    // Stored before the lookup, so a glyph without a usable advance keeps 1 and is not looked up
    // again.
    scale = 1;
    const unsigned int glyph = glyphIndex(code);
    FT_Fixed advance = 0;
    if (glyph != 0 && face->units_per_EM > 0 &&
        FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) == 0 &&
        advance > 0) {
      // A width of 0.6 over an advance of 500 in a 1000-unit em gives 0.6 / 0.5 = 1.2.
      const double own = static_cast<double>(advance) / face->units_per_EM;
      scale = static_cast<float>(
          std::clamp(widths[static_cast<size_t>(code)] / own, kMinWidthScale, kMaxWidthScale));
    }
  }
  return scale;
}

FT_Size SplashFTFontFile::outlineSize() {
  if (!referenceTried) {
    referenceTried = true;
    FT_Size s = nullptr;
    if (FT_New_Size(face, &s) == 0) {
      // FT_Set_Pixel_Sizes acts on the face's active size, so the new one is activated first.
      if (FT_Activate_Size(s) == 0 && FT_Set_Pixel_Sizes(face, kOutlineEm, kOutlineEm) == 0) {
        referenceSize = s;
      } else {
        FT_Done_Size(s);
      }
    }
  }
  return referenceSize;
}
