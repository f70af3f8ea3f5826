/*
 * Serves glyph images from a set-associative cache and has the derived class render those it
 * lacks. The derived class fills in the glyph box, then calls initGlyphCache, which sizes the
 * cells from it; until then there are no sets and each request is rendered. A request hashes to
 * one set, whose ways are searched; on a miss the new image replaces the least recently used way.
 * Cached images are lent out as pointers into the cache, so they hold only until their way is
 * reused or the cache is rebuilt.
 */
#include "splash/SplashFont.h"

#include <cstring>

#include "pdf/Memory.h"
#include "splash/SplashFontFile.h"

// A tag's mru word holds a valid bit on top and the way's age below it, 0 for the most recently
// used.
static constexpr unsigned int kTagValid = 0x80000000u;
static constexpr unsigned int kTagAge = 0x7fffffffu;
static constexpr int kCacheWays = 8;
// The glyph images one font's cache holds: sets of 8 ways doubled while the cells stay within
// kCacheBytes, up to kMaxCacheSets sets. A small font's text (some 70 characters at 16 quarter-
// pixel positions) then stays cached from page to page.
static constexpr long long kCacheBytes = 1LL << 18;
static constexpr int kMaxCacheSets = 256;

// The set of a character at a sub-pixel position: its code and position hashed, so the sixteen
// positions of one character spread over the sets instead of filling one set's ways.
static int cacheSet(int code, int xFrac, int yFrac, int sets) {
  const unsigned key = (static_cast<unsigned>(code) << 4) | (static_cast<unsigned>(xFrac) << 2) |
                       static_cast<unsigned>(yFrac);
  // The mask works as a modulo because the number of sets is a power of two.
  return static_cast<int>(((key * 2654435761u) >> 16) & static_cast<unsigned>(sets - 1));
}

SplashFont::SplashFont(SplashFontFile *fontFileA, const double *matrixA, bool aaA)
    : xMin(0), yMin(0), xMax(0), yMax(0), file(fontFileA), aa(aaA ? 1 : 0), cache(nullptr),
      tags(nullptr), glyphW(0), glyphH(0), glyphBytes(0), sets(0), assoc(0) {
  std::memcpy(mat, matrixA, sizeof mat);
  // Keeps the file alive as long as this font; the destructor gives the reference back.
  file->retain();
}

SplashFont::~SplashFont() {
  memFree(cache);
  memFree(tags);
  file->release();
}

bool SplashFont::matchesFile(const SplashFontFile *otherFile, const double *otherMat) const {
  return otherFile == file && otherMat[0] == mat[0] && otherMat[1] == mat[1] &&
         otherMat[2] == mat[2] && otherMat[3] == mat[3];
}

void SplashFont::initGlyphCache() {
  memFree(cache);
  memFree(tags);
  // Cleared at once, since the early return below would otherwise leave the destructor freed
  // pointers.
  cache = nullptr;
  tags = nullptr;
  sets = assoc = 0;
  const long long w = static_cast<long long>(xMax) - xMin + 3;
  const long long h = static_cast<long long>(yMax) - yMin + 3;
  const long long bytes = aa ? w * h : ((w + 7) / 8) * h;
  if (w <= 0 || h <= 0 || w > kMaxCachedGlyphBytes || h > kMaxCachedGlyphBytes ||
      bytes > kMaxCachedGlyphBytes) {
    // With no sets and no ways, glyphFor skips its search and hands out each image as rendered.
    glyphW = glyphH = glyphBytes = 0;
    return;
  }
  glyphW = static_cast<int>(w);
  glyphH = static_cast<int>(h);
  glyphBytes = static_cast<int>(bytes);
  assoc = kCacheWays;
  sets = 1;
  // With 400-byte cells a set takes 3200 bytes, so doubling stops at 64 sets (204800 bytes), as
  // 128 would need 409600.
  while (sets < kMaxCacheSets && 2LL * sets * assoc * glyphBytes <= kCacheBytes) {
    sets *= 2;
  }
  cache = static_cast<unsigned char *>(memAllocArray(sets * assoc, glyphBytes));
  tags =
      static_cast<SplashGlyphCacheTag *>(memAllocArray(sets * assoc, sizeof(SplashGlyphCacheTag)));
  for (int i = 0; i < sets * assoc; ++i) {
    // The ages in a set start as 0 to 7 and stay a permutation of these, so exactly one way is the
    // oldest.
    tags[i] = SplashGlyphCacheTag{0, 0, 0, static_cast<unsigned int>(i % assoc), 0, 0, 0, 0};
  }
}

bool SplashFont::fillsFromOutline() const {
  const long long w = static_cast<long long>(xMax) - xMin;
  const long long h = static_cast<long long>(yMax) - yMin;
  return outlineOnly || w * h > kMaxGlyphPixels;
}

void SplashFont::glyphBox(int *x0, int *y0, int *x1, int *y1) const {
  *x0 = xMin;
  *y0 = yMin;
  *x1 = xMax;
  *y1 = yMax;
}

bool SplashFont::glyphFor(int code, int xFrac, int yFrac, SplashGlyphImage *glyph) {
  // One image then serves all sixteen positions. Without a cache glyphH is 0, so anti-aliased
  // glyphs keep their position.
  if (!aa || glyphH > 50) {
    xFrac = yFrac = 0;
  }
  const int set = sets > 0 ? cacheSet(code, xFrac & 3, yFrac & 3, sets) : 0;
  SplashGlyphCacheTag *way = tags ? tags + set * assoc : nullptr;
  for (int j = 0; j < assoc; ++j) {
    SplashGlyphCacheTag &t = way[j];
    if ((t.mru & kTagValid) && t.code == code && t.xFrac == xFrac && t.yFrac == yFrac) {
      const unsigned int age = t.mru & kTagAge;
      // Only ways younger than the hit grow older: with ages 0, 1, 2, 3 a hit on 2 gives 1, 2, 0,
      // 3.
      for (int k = 0; k < assoc; ++k) {
        if (k != j && (way[k].mru & kTagAge) < age) {
          way[k].mru = (way[k].mru & kTagValid) | ((way[k].mru & kTagAge) + 1);
        }
      }
      t.mru = kTagValid;
      glyph->x = t.x;
      glyph->y = t.y;
      glyph->w = t.w;
      glyph->h = t.h;
      glyph->aa = aa != 0;
      glyph->data = cache + static_cast<long>(set * assoc + j) * glyphBytes;
      glyph->freeData = false;
      return true;
    }
  }
  if (!renderGlyph(code, xFrac, yFrac, glyph)) {
    return false;
  }
  // An empty image (a space) is cached like the others, so it is not rendered again.
  if (!tags || glyph->w < 0 || glyph->h < 0 || glyph->w > glyphW || glyph->h > glyphH ||
      glyph->aa != (aa != 0)) {
    return true; // returned as rendered, not cached
  }
  int slot = -1;
  for (int j = 0; j < assoc; ++j) {
    if ((way[j].mru & kTagAge) == static_cast<unsigned int>(assoc - 1)) {
      slot = j;
      break;
    }
  }
  if (slot < 0) {
    return true;
  }
  // The replaced way had the highest age, so raising the others by one keeps the ages distinct and
  // within range.
  for (int k = 0; k < assoc; ++k) {
    if (k != slot) {
      way[k].mru = (way[k].mru & kTagValid) | ((way[k].mru & kTagAge) + 1);
    }
  }
  SplashGlyphCacheTag &t = way[slot];
  t.mru = kTagValid;
  t.code = code;
  t.xFrac = static_cast<short>(xFrac);
  t.yFrac = static_cast<short>(yFrac);
  t.x = glyph->x;
  t.y = glyph->y;
  t.w = glyph->w;
  t.h = glyph->h;
  unsigned char *dest = cache + static_cast<long>(set * assoc + slot) * glyphBytes;
  // Rows are packed at the glyph's own width, not the cell's: a one-bit glyph 10 wide and 12 high
  // takes 2 * 12 = 24 bytes.
  const int bytes = aa ? glyph->w * glyph->h : ((glyph->w + 7) / 8) * glyph->h;
  if (glyph->data) {
    std::memcpy(dest, glyph->data, static_cast<size_t>(bytes));
  } else {
    std::memset(dest, 0, static_cast<size_t>(bytes));
  }
  // The rendered buffer is released only after the copy, and the caller gets the cache's copy,
  // which it must not free.
  if (glyph->freeData) {
    memFree(glyph->data);
  }
  glyph->data = dest;
  glyph->freeData = false;
  return true;
}
