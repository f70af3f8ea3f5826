/*
 * Keeps up to 16 fonts in an array ordered by recent use and funnels every kind of font load into
 * one private routine. A load asks the installed file loader first and then the glyph engine, and
 * the typed entry points differ only in the kind and tables they pass. A loaded file is not stored
 * here: it becomes findable only once fontFor has made a font from it, and it drops out again when
 * its last cached font is evicted.
 */
#include "splash/SplashFontManager.h"

#include <cstdio>

#include "pdf/Memory.h"
#include "splash/SplashFTFontEngine.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"

SplashFontManager::SplashFontManager(bool antialiasA, bool glyphBackEnd)
    : antialiasFlag(antialiasA), engine(nullptr) {
  // The array has no initialiser, and the destructor and both lookups recognise an empty slot by
  // null.
  for (SplashFont *&slot : slots) {
    slot = nullptr;
  }
  if (glyphBackEnd) {
    engine = SplashFTFontEngine::make(antialiasA);
  }
}

SplashFontManager::~SplashFontManager() {
  for (SplashFont *slot : slots) {
    delete slot;
  }
  // The fonts' files are gone with the fonts, so their faces are closed before the library.
  delete engine;
}

SplashFontFile *SplashFontManager::findFontFile(const SplashFontFileID *id) {
  for (SplashFont *font : slots) {
    // The returned file is not retained for the caller, so it can be deleted once the fonts
    // holding it are evicted.
    if (font && font->fontFile()->identity()->matches(id)) {
      return font->fontFile();
    }
  }
  return nullptr;
}

SplashFontFile *SplashFontManager::load(SplashFontFileID *id, SplashFontSource source,
                                        LoadKind kind, const char *const *encoding,
                                        unsigned short *codeToGlyph, int codeToGlyphLength,
                                        const SplashUnicodeLookup *lookup) {
  if (fileLoader) {
    SplashFontFile *file = fileLoader(id, source.fileName, kind, fileLoaderData);
    if (file) {
      // The loader is never given the bytes or the table, so on success they are freed here; when
      // it returns null they pass on intact to the engine.
      memFree(source.data);
      memFree(codeToGlyph);
      return file;
    }
  }
  if (engine) {
    // The engine takes over the bytes and the table whatever the outcome.
    SplashFontFile *file =
        engine->load(id, source, kind, encoding, codeToGlyph, codeToGlyphLength, lookup);
    if (file) {
      return file;
    }
  } else {
    // Without an engine nobody has taken these over. Freeing them after a failed engine load as
    // well would free them twice.
    memFree(source.data);
    memFree(codeToGlyph);
  }
  // No font file object came back whose destructor could remove the temporary file, so it is
  // removed here.
  if (source.deleteFile && source.fileName) {
    std::remove(source.fileName);
  }
  return nullptr;
}

SplashFontFile *SplashFontManager::loadType1(SplashFontFileID *id, SplashFontSource source,
                                             const char *const *encoding) {
  return load(id, source, kLoadType1, encoding, nullptr, 0);
}

SplashFontFile *SplashFontManager::loadCompactType1(SplashFontFileID *id,
                                                    SplashFontSource source,
                                                    const char *const *encoding) {
  return load(id, source, kLoadCompactType1, encoding, nullptr, 0);
}

SplashFontFile *SplashFontManager::loadCidType0(SplashFontFileID *id, SplashFontSource source) {
  return load(id, source, kLoadCidType0, nullptr, nullptr, 0);
}

SplashFontFile *SplashFontManager::loadTrueType(SplashFontFileID *id, SplashFontSource source,
                                                unsigned short *codeToGlyph,
                                                int codeToGlyphLength) {
  return load(id, source, kLoadTrueType, nullptr, codeToGlyph, codeToGlyphLength);
}

SplashFontFile *SplashFontManager::loadType1File(SplashFontFileID *id, const char *fileName,
                                                 bool deleteFile, const char *const *encoding) {
  return loadType1(id, SplashFontSource::file(fileName, deleteFile), encoding);
}

SplashFontFile *SplashFontManager::loadCompactType1File(SplashFontFileID *id, const char *fileName,
                                                        bool deleteFile,
                                                        const char *const *encoding) {
  return loadCompactType1(id, SplashFontSource::file(fileName, deleteFile), encoding);
}

SplashFontFile *SplashFontManager::loadCidType0File(SplashFontFileID *id, const char *fileName,
                                                    bool deleteFile) {
  return loadCidType0(id, SplashFontSource::file(fileName, deleteFile));
}

SplashFontFile *SplashFontManager::loadTrueTypeFile(SplashFontFileID *id, const char *fileName,
                                                    bool deleteFile, unsigned short *codeToGlyph,
                                                    int codeToGlyphLength) {
  return loadTrueType(id, SplashFontSource::file(fileName, deleteFile), codeToGlyph,
                      codeToGlyphLength);
}

SplashFontFile *SplashFontManager::loadSubstitute(SplashFontFileID *id, const char *fileName,
                                                  const std::vector<unsigned int> &unicode,
                                                  bool simple, const char *const *encoding) {
  // The lookup sits on this stack frame and points at the caller's vector, so the pointer given to
  // the load is good only until it returns.
  const SplashUnicodeLookup lookup = {&unicode, simple};
  return load(id, SplashFontSource::file(fileName, false), kLoadSubstitute, encoding, nullptr, 0,
              &lookup);
}

SplashFont *SplashFontManager::fontFor(SplashFontFile *file, const double *matrix) {
  if (slots[0] && slots[0]->matchesFile(file, matrix)) {
    return slots[0];
  }
  for (int i = 1; i < kFontSlots; ++i) {
    if (slots[i] && slots[i]->matchesFile(file, matrix)) {
      SplashFont *font = slots[i];
      // Shifts the fonts before the hit back by one and leaves later slots alone: a hit at slot 2
      // turns A B C D into C A B D.
      for (int j = i; j > 0; --j) {
        slots[j] = slots[j - 1];
      }
      slots[0] = font;
      return font;
    }
  }
  // The font is made before anything is evicted. A failure then leaves the cache unchanged, and
  // the new font already retains the file in case the evicted font was its last other holder.
  SplashFont *font = file->makeFont(matrix);
  if (!font) {
    return nullptr;
  }
  delete slots[kFontSlots - 1];
  for (int j = kFontSlots - 1; j > 0; --j) {
    slots[j] = slots[j - 1];
  }
  slots[0] = font;
  return font;
}
