#include "splash/SplashFontManager.h"

#include <cstdio>

#include "pdf/Memory.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"

SplashFontManager::SplashFontManager(bool antialiasA) : antialiasFlag(antialiasA) {
  for (SplashFont *&slot : slots) {
    slot = nullptr;
  }
}

SplashFontManager::~SplashFontManager() {
  for (SplashFont *slot : slots) {
    delete slot;
  }
}

SplashFontFile *SplashFontManager::findFontFile(const SplashFontFileID *id) {
  for (SplashFont *font : slots) {
    if (font && font->fontFile()->identity()->matches(id)) {
      return font->fontFile();
    }
  }
  return nullptr;
}

SplashFontFile *SplashFontManager::load(SplashFontFileID *id, const char *fileName,
                                        bool deleteFile, LoadKind kind) {
  if (fileLoader) {
    SplashFontFile *file = fileLoader(id, fileName, kind, fileLoaderData);
    if (file) {
      return file;
    }
  }
  // No glyph back end.
  if (deleteFile && fileName) {
    std::remove(fileName);
  }
  return nullptr;
}

SplashFontFile *SplashFontManager::loadType1File(SplashFontFileID *id, const char *fileName,
                                                 bool deleteFile) {
  return load(id, fileName, deleteFile, kLoadType1);
}

SplashFontFile *SplashFontManager::loadCompactType1File(SplashFontFileID *id, const char *fileName,
                                                        bool deleteFile) {
  return load(id, fileName, deleteFile, kLoadCompactType1);
}

SplashFontFile *SplashFontManager::loadCidType0File(SplashFontFileID *id, const char *fileName,
                                                    bool deleteFile) {
  return load(id, fileName, deleteFile, kLoadCidType0);
}

SplashFontFile *SplashFontManager::loadTrueTypeFile(SplashFontFileID *id, const char *fileName,
                                                    bool deleteFile, unsigned short *codeToGlyph,
                                                    int) {
  memFree(codeToGlyph);
  return load(id, fileName, deleteFile, kLoadTrueType);
}

SplashFont *SplashFontManager::fontFor(SplashFontFile *file, const double *matrix) {
  if (slots[0] && slots[0]->matchesFile(file, matrix)) {
    return slots[0];
  }
  for (int i = 1; i < kFontSlots; ++i) {
    if (slots[i] && slots[i]->matchesFile(file, matrix)) {
      SplashFont *font = slots[i];
      for (int j = i; j > 0; --j) {
        slots[j] = slots[j - 1];
      }
      slots[0] = font;
      return font;
    }
  }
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
