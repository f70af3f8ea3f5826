// The raster device's cache of rendered Type 3 glyphs, and the frames of the Type 3 glyphs
// being drawn.
#ifndef QUENDRA_SPLASH_TYPE3GLYPHCACHE_H
#define QUENDRA_SPLASH_TYPE3GLYPHCACHE_H

#include <vector>

class SplashPixmap;
class SplashRaster;

// Rendered glyphs of one Type 3 font at one transformation: setCount sets of `ways` glyph
// slots, each bytesPerGlyph bytes.
struct Type3GlyphCache {
  static constexpr int kWays = 8;
  // Tag bit marking a valid entry; the low bits hold the entry's age.
  static constexpr unsigned short kValid = 0x8000;

  struct Tag {
    unsigned short code = 0;
    unsigned short age = 0;
  };

  int fontNumber = 0, fontGeneration = 0;
  double matrix[4] = {0, 0, 0, 0}; // a, b, c, d of the CTM the glyphs were made for
  // Glyph box relative to the glyph origin, in device pixels.
  int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  bool antialias = false; // one coverage byte per pixel, else one bit
  int bytesPerGlyph = 0;
  int setCount = 0;
  int ways = kWays;
  std::vector<unsigned char> data; // setCount * ways * bytesPerGlyph
  std::vector<Tag> tags;           // setCount * ways
};

// One Type 3 glyph whose procedure is running.
struct Type3GlyphFrame {
  unsigned int code = 0;
  double originX = 0, originY = 0; // device space
  Type3GlyphCache *cache = nullptr;
  // The slot the glyph is drawn into; null while the glyph is not being cached.
  Type3GlyphCache::Tag *tag = nullptr;
  unsigned char *slot = nullptr;
  // The page's pixmap and raster while the glyph draws into a slot, and the CTM translation.
  SplashPixmap *savedPixmap = nullptr;
  SplashRaster *savedRaster = nullptr;
  double savedE = 0, savedF = 0;
  // Only the first d1 of a glyph counts.
  bool boundsSeen = false;
  // Its procedure paints through soft masks, opacities or blend modes: never cached.
  bool mixing = false;
  Type3GlyphFrame *next = nullptr;
};

#endif
