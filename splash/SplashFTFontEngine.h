// The glyph back end on FreeType: loads font programs into font files of the font manager.
#ifndef QUENDRA_SPLASH_SPLASHFTFONTENGINE_H
#define QUENDRA_SPLASH_SPLASHFTFONTENGINE_H

#include "splash/SplashFontManager.h"

typedef struct FT_LibraryRec_ *FT_Library;

class SplashFTFontEngine {
public:
  // Null when FreeType cannot start.
  static SplashFTFontEngine *make(bool antialias);
  // Every font file made by the engine must be gone first.
  ~SplashFTFontEngine();
  SplashFTFontEngine(const SplashFTFontEngine &) = delete;
  SplashFTFontEngine &operator=(const SplashFTFontEngine &) = delete;

  // A font file of the program, or null when FreeType cannot open it. Takes over the
  // source's bytes and the code-to-glyph table in every case; a file that loads takes over
  // the identity and the source's file name with its delete flag. `lookup` serves
  // kLoadSubstitute.
  SplashFontFile *load(SplashFontFileID *id, const SplashFontSource &source,
                       SplashFontManager::LoadKind kind, const char *const *encoding,
                       unsigned short *codeToGlyph, int codeToGlyphLength,
                       const SplashUnicodeLookup *lookup = nullptr);

  FT_Library library() const { return lib; }
  bool antialias() const { return aa; }

private:
  SplashFTFontEngine(FT_Library libA, bool aaA) : lib(libA), aa(aaA) {}

  FT_Library lib;
  bool aa;
};

#endif
