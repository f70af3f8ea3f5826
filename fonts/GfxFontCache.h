// The fonts of one document, kept by the object reference of their font dictionaries so that
// every resource scope that names the same font object shares one built font. A font that
// failed is kept as failed: it is built, and its problems reported, once per document.
#ifndef QUENDRA_FONTS_GFXFONTCACHE_H
#define QUENDRA_FONTS_GFXFONTCACHE_H

#include <map>
#include <memory>
#include <utility>

#include "fonts/GfxFont.h"
#include "pdf/XrefTable.h"

class GfxFontCache : public XrefAttachment {
public:
  // Built fonts kept while no resource scope uses them. When a new font would pass this
  // (beyond the fonts in use), the unused ones are dropped and built again if named later;
  // failures stay recorded.
  static const int kMaxKeptFonts = 256;

  // The cache of the document whose table is `xref`, made on first use.
  static GfxFontCache *of(XrefTable *xref);

  // A font for the resolved `value` under `tag` with `identity`: null, reported, when the
  // value is no dictionary or the font did not build.
  static std::shared_ptr<GfxFont> build(XrefTable *xref, const char *tag, GfxFontRef identity,
                                        const PdfObject &value);

  // The font of dictionary object (number, generation), found under `tag` when first built;
  // null when it failed.
  std::shared_ptr<GfxFont> font(XrefTable *xref, const char *tag, int number, int generation);

  // Font objects recorded, failures included (for tests).
  int size() const { return static_cast<int>(fonts.size()); }

private:
  void dropUnused();

  std::map<std::pair<int, int>, std::shared_ptr<GfxFont>> fonts;
  int builtCount = 0;
  int dropAt = kMaxKeptFonts; // builtCount at which unused fonts are dropped
};

#endif
