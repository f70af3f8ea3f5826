// A font at one text-to-device transform, with its cache of rendered glyph images. A glyph back
// end derives concrete fonts that set the glyph box, call initGlyphCache and render glyphs.
#ifndef QUENDRA_SPLASH_SPLASHFONT_H
#define QUENDRA_SPLASH_SPLASHFONT_H

class SplashFontFile;
class SplashVectorPath;

// A rendered glyph. Its top-left pixel lands at (floor(px) - x, floor(py) - y) for a character
// at (px, py).
struct SplashGlyphImage {
  int x = 0, y = 0; // the glyph origin's position inside the image
  int w = 0, h = 0; // image size
  bool aa = false;  // one coverage byte per pixel (w per row) rather than one bit, MSB first
                    // ((w + 7) / 8 bytes per row)
  unsigned char *data = nullptr;
  bool freeData = false; // the receiver frees data (memFree) after use
};

// One way of the glyph cache.
struct SplashGlyphCacheTag {
  int code;
  short xFrac, yFrac;
  unsigned int mru; // bit 31: valid; low 31 bits: age, 0 for the most recently used
  int x, y, w, h;
};

class SplashFont {
public:
  // A glyph whose box holds more pixels than this is filled from its outline rather than
  // rendered into an image.
  static constexpr long long kMaxGlyphPixels = 1LL << 24;
  // A glyph cell of more bytes than this gets no cache.
  static constexpr long long kMaxCachedGlyphBytes = 1LL << 20;

  // Retains the font file; the matrix is 4 doubles.
  SplashFont(SplashFontFile *fontFileA, const double *matrixA, bool aaA);
  // Frees the cache and releases the font file.
  virtual ~SplashFont();
  SplashFont(const SplashFont &) = delete;
  SplashFont &operator=(const SplashFont &) = delete;

  // Sets up the cache for the glyph box set by the concrete font: cells of the box plus 3
  // pixels each way, 8 ways per set, as many sets (a power of two, 1 to 256) as keep the cells
  // within 256 KB. A cell over kMaxCachedGlyphBytes gets no cache: every glyph is rendered when
  // drawn.
  void initGlyphCache();

  // Glyphs are drawn by filling their outlines: the glyph box holds more than kMaxGlyphPixels
  // pixels, or the concrete font cannot render images at its size.
  bool fillsFromOutline() const;
  // The glyph box relative to the glyph origin, in device pixels.
  void glyphBox(int *x0, int *y0, int *x1, int *y1) const;

  // The glyph image of a character at a quarter-pixel position, from the cache or rendered and
  // cached (an empty image too); false when the glyph cannot be rendered.
  virtual bool glyphFor(int code, int xFrac, int yFrac, SplashGlyphImage *glyph);
  // Renders one glyph; data that the caller must free is allocated with memAlloc and marked
  // freeData.
  virtual bool renderGlyph(int code, int xFrac, int yFrac, SplashGlyphImage *glyph) = 0;
  // The glyph's outline in device space relative to its origin, or null.
  virtual SplashVectorPath *glyphOutline(int code) = 0;

  // Same font file object and the same four matrix values.
  bool matchesFile(const SplashFontFile *file, const double *mat) const;

  SplashFontFile *fontFile() const { return file; }
  const double *matrix() const { return mat; }
  bool antialiased() const { return aa != 0; }
  int glyphWidth() const { return glyphW; }
  int glyphHeight() const { return glyphH; }
  int glyphSize() const { return glyphBytes; }
  int cacheSets() const { return sets; }
  int cacheAssociativity() const { return assoc; }
  const SplashGlyphCacheTag *cacheTags() const { return tags; }

protected:
  // Glyph box relative to the glyph origin, in device pixels; set before initGlyphCache.
  int xMin, yMin, xMax, yMax;
  // Set by a concrete font that renders no images at its size.
  bool outlineOnly = false;

private:
  SplashFontFile *file;
  double mat[4];
  int aa;
  unsigned char *cache;
  SplashGlyphCacheTag *tags;
  int glyphW, glyphH, glyphBytes;
  int sets, assoc;
};

#endif
