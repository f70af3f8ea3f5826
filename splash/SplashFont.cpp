#include "splash/SplashFont.h"

#include <cstring>

#include "pdf/Memory.h"
#include "splash/SplashFontFile.h"

static constexpr unsigned int kTagValid = 0x80000000u;
static constexpr unsigned int kTagAge = 0x7fffffffu;
static constexpr int kCacheWays = 8;

SplashFont::SplashFont(SplashFontFile *fontFileA, const double *matrixA, bool aaA)
    : xMin(0), yMin(0), xMax(0), yMax(0), file(fontFileA), aa(aaA ? 1 : 0), cache(nullptr),
      tags(nullptr), glyphW(0), glyphH(0), glyphBytes(0), sets(0), assoc(0) {
  std::memcpy(mat, matrixA, sizeof mat);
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
  cache = nullptr;
  tags = nullptr;
  sets = assoc = 0;
  const long long w = static_cast<long long>(xMax) - xMin + 3;
  const long long h = static_cast<long long>(yMax) - yMin + 3;
  const long long bytes = aa ? w * h : ((w + 7) / 8) * h;
  if (w <= 0 || h <= 0 || w > kMaxCachedGlyphBytes || h > kMaxCachedGlyphBytes ||
      bytes > kMaxCachedGlyphBytes) {
    glyphW = glyphH = glyphBytes = 0;
    return;
  }
  glyphW = static_cast<int>(w);
  glyphH = static_cast<int>(h);
  glyphBytes = static_cast<int>(bytes);
  assoc = kCacheWays;
  sets = glyphBytes <= 256 ? 8 : glyphBytes <= 512 ? 4 : glyphBytes <= 1024 ? 2 : 1;
  cache = static_cast<unsigned char *>(memAllocArray(sets * assoc, glyphBytes));
  tags =
      static_cast<SplashGlyphCacheTag *>(memAllocArray(sets * assoc, sizeof(SplashGlyphCacheTag)));
  for (int i = 0; i < sets * assoc; ++i) {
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
  if (!aa || glyphH > 50) {
    xFrac = yFrac = 0;
  }
  const int set = sets > 0 ? (code & (sets - 1)) : 0;
  SplashGlyphCacheTag *way = tags ? tags + set * assoc : nullptr;
  for (int j = 0; j < assoc; ++j) {
    SplashGlyphCacheTag &t = way[j];
    if ((t.mru & kTagValid) && t.code == code && t.xFrac == xFrac && t.yFrac == yFrac) {
      const unsigned int age = t.mru & kTagAge;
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
  if (!tags || glyph->w <= 0 || glyph->h <= 0 || glyph->w > glyphW || glyph->h > glyphH ||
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
  const int bytes = aa ? glyph->w * glyph->h : ((glyph->w + 7) / 8) * glyph->h;
  if (glyph->data) {
    std::memcpy(dest, glyph->data, static_cast<size_t>(bytes));
  } else {
    std::memset(dest, 0, static_cast<size_t>(bytes));
  }
  if (glyph->freeData) {
    memFree(glyph->data);
  }
  glyph->data = dest;
  glyph->freeData = false;
  return true;
}
