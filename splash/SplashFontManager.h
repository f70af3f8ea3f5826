// Most-recently-used cache of rasterised fonts, and the loads of font files.
#ifndef QUENDRA_SPLASH_SPLASHFONTMANAGER_H
#define QUENDRA_SPLASH_SPLASHFONTMANAGER_H

#include <vector>

class SplashFont;
class SplashFontFile;
class SplashFontFileID;
class SplashFTFontEngine;

// Where the bytes of a font program are: a file, removed once nothing needs it when
// `deleteFile` is set, or a memAlloc'd buffer that the load takes over (and frees when it
// fails).
struct SplashFontSource {
  const char *fileName = nullptr;
  bool deleteFile = false;
  char *data = nullptr;
  int length = 0;

  static SplashFontSource file(const char *name, bool deleteFileA) {
    SplashFontSource s;
    s.fileName = name;
    s.deleteFile = deleteFileA;
    return s;
  }
  static SplashFontSource memory(char *bytes, int lengthA) {
    SplashFontSource s;
    s.data = bytes;
    s.length = lengthA;
    return s;
  }
};

// How the codes of a program standing in for a font find their glyphs (loadSubstitute).
struct SplashUnicodeLookup {
  const std::vector<unsigned int> *unicode; // per code, 0 for none
  bool simple;                              // one-byte codes, which may go by glyph name
};

class SplashFontManager {
public:
  static constexpr int kFontSlots = 16;

  // `antialiasA`: the fonts made for the raster device draw anti-aliased glyphs. Without
  // `glyphBackEnd` no font file ever loads; with it the files load through FreeType.
  explicit SplashFontManager(bool antialiasA = false, bool glyphBackEnd = false);
  // Deletes every cached font.
  ~SplashFontManager();
  SplashFontManager(const SplashFontManager &) = delete;
  SplashFontManager &operator=(const SplashFontManager &) = delete;

  // The font file of the first cached font whose file's identity matches, or null.
  SplashFontFile *findFontFile(const SplashFontFileID *id);

  // Loads by kind. A file that loads takes over the identity; null leaves it with the caller,
  // after removing the source's file when it is temporary and freeing its bytes. Type 1 and
  // compact Type 1 programs find their glyphs by the 256 glyph names of `encoding` (null, or a
  // null name: the program's own encoding); CID programs take CIDs as glyph numbers; TrueType
  // programs map codes through `codeToGlyph` (a memAlloc array the load takes over; null: the
  // code is the glyph number).
  SplashFontFile *loadType1(SplashFontFileID *id, SplashFontSource source,
                            const char *const *encoding);
  SplashFontFile *loadCompactType1(SplashFontFileID *id, SplashFontSource source,
                                   const char *const *encoding);
  SplashFontFile *loadCidType0(SplashFontFileID *id, SplashFontSource source);
  SplashFontFile *loadTrueType(SplashFontFileID *id, SplashFontSource source,
                               unsigned short *codeToGlyph, int codeToGlyphLength);

  // The same loads from a file name.
  SplashFontFile *loadType1File(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                const char *const *encoding = nullptr);
  SplashFontFile *loadCompactType1File(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                       const char *const *encoding = nullptr);
  SplashFontFile *loadCidType0File(SplashFontFileID *id, const char *fileName, bool deleteFile);
  SplashFontFile *loadTrueTypeFile(SplashFontFileID *id, const char *fileName, bool deleteFile,
                                   unsigned short *codeToGlyph, int codeToGlyphLength);

  // A program (Type 1, compact or TrueType) that stands in for a font without one of its own:
  // code c takes the glyph of the Unicode value unicode[c] (0: none) in the program's Unicode
  // map. Where that finds nothing, the codes of a simple font (`simple`) go by the glyph names
  // of `encoding` as with loadType1; those of a CID font have no glyph.
  SplashFontFile *loadSubstitute(SplashFontFileID *id, const char *fileName,
                                 const std::vector<unsigned int> &unicode, bool simple,
                                 const char *const *encoding);

  // The font for a file and a text-to-device matrix (4 doubles): from the cache, moved to the
  // front, or made by the file and put at the front, the least recently used one deleted when
  // all slots are taken. Null when the file cannot make it.
  SplashFont *fontFor(SplashFontFile *file, const double *matrix);

  // Hands the manager font files without a back end (tests): every load asks the loader first
  // with the identity, the file name (null for bytes in memory) and the load's kind; a file it
  // returns has taken over the identity. Null removes the loader.
  enum LoadKind { kLoadType1, kLoadCompactType1, kLoadCidType0, kLoadTrueType, kLoadSubstitute };
  typedef SplashFontFile *(*FileLoader)(SplashFontFileID *id, const char *fileName,
                                        LoadKind kind, void *data);
  void setFileLoader(FileLoader loader, void *data) {
    fileLoader = loader;
    fileLoaderData = data;
  }

  // Slot i, 0 the most recently used; null when empty.
  SplashFont *fontInSlot(int i) const { return slots[i]; }

  bool antialias() const { return antialiasFlag; }
  // Font files can load: a glyph back end or a file loader is in place.
  bool loadsFonts() const { return engine != nullptr || fileLoader != nullptr; }

private:
  SplashFont *slots[kFontSlots];
  bool antialiasFlag;
  SplashFTFontEngine *engine;
  FileLoader fileLoader = nullptr;
  void *fileLoaderData = nullptr;

  SplashFontFile *load(SplashFontFileID *id, SplashFontSource source, LoadKind kind,
                       const char *const *encoding, unsigned short *codeToGlyph,
                       int codeToGlyphLength, const SplashUnicodeLookup *lookup = nullptr);
};

#endif
