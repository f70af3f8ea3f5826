// Most-recently-used cache of rasterised fonts, and the loads of font files.
#ifndef QUENDRA_SPLASH_SPLASHFONTMANAGER_H
#define QUENDRA_SPLASH_SPLASHFONTMANAGER_H

class SplashFont;
class SplashFontFile;
class SplashFontFileID;

class SplashFontManager {
public:
  static constexpr int kFontSlots = 16;

  // `antialiasA`: the fonts made for the raster device draw anti-aliased glyphs.
  explicit SplashFontManager(bool antialiasA = false);
  // Deletes every cached font.
  ~SplashFontManager();
  SplashFontManager(const SplashFontManager &) = delete;
  SplashFontManager &operator=(const SplashFontManager &) = delete;

  // The font file of the first cached font whose file's identity matches, or null.
  SplashFontFile *findFontFile(const SplashFontFileID *id);

  // There is no glyph back end: each load returns null, after removing the named file when
  // deleteFile is set. The identity stays with the caller. The TrueType load takes over
  // codeToGlyph (a memAlloc array) and frees it.
  SplashFontFile *loadType1File(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *loadCompactType1File(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *loadCidType0File(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *loadTrueTypeFile(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                   unsigned short *codeToGlyph, int codeToGlyphLength);

  // The font for a file and a text-to-device matrix (4 doubles): from the cache, moved to the
  // front, or made by the file and put at the front, the least recently used one deleted when
  // all slots are taken. Null when the file cannot make it.
  SplashFont *fontFor(SplashFontFile *file, const double *matrix);

  // Hands the manager font files without a back end (tests): every load asks the loader first
  // with the identity, the file name and the load's kind; a file it returns has taken over the
  // identity. Null removes the loader.
  enum LoadKind { kLoadType1, kLoadCompactType1, kLoadCidType0, kLoadTrueType };
  typedef SplashFontFile *(*FileLoader)(SplashFontFileID *id, const char *fileName,
                                        LoadKind kind, void *data);
  void setFileLoader(FileLoader loader, void *data) {
    fileLoader = loader;
    fileLoaderData = data;
  }

  // Slot i, 0 the most recently used; null when empty.
  SplashFont *fontInSlot(int i) const { return slots[i]; }

  bool antialias() const { return antialiasFlag; }

private:
  SplashFont *slots[kFontSlots];
  bool antialiasFlag;
  FileLoader fileLoader = nullptr;
  void *fileLoaderData = nullptr;

  SplashFontFile *load(SplashFontFileID *id, const char *fileName, bool deleteFile,
                       LoadKind kind);
};

#endif
