// The fonts of one document, kept by the object reference of their font dictionaries so that
// every resource scope that names the same font object shares one built font. A font that
// failed is kept as failed: it is built, and its problems reported, once per document.
#ifndef QUENDRA_FONTS_GFXFONTCACHE_H
#define QUENDRA_FONTS_GFXFONTCACHE_H

#include <map>
#include <memory>
#include <string>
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

  // A font dictionary of the base-14 font `base` (a name of builtinFontMetrics) in
  // WinAnsiEncoding, but the symbol fonts in their own encodings; its "BaseFont" is `written`
  // when given (a name that stands for `base`).
  static void makeStandardFontDict(XrefTable *xref, const char *base, PdfObject *dict,
                                   const char *written = nullptr);

  // The standard font `base` (a base-14 name), built once per document from its dictionary
  // (makeStandardFontDict), which appearances made for the document may hold in resources of
  // their own: a font set finds this font by it (standardFontOf). Null when it did not build.
  struct StandardFont {
    PdfObject dict;
    std::shared_ptr<GfxFont> font;
  };
  const StandardFont *standardFont(XrefTable *xref, const char *base);
  // The font standardFont built from the dictionary `dict`, or null.
  std::shared_ptr<GfxFont> standardFontOf(const PdfDict *dict) const;

  // The font of a content's font tag that no resource defines but that names a standard font
  // (base14FontName: "Helvetica", "Arial,Bold"), as some form producers write them: built once
  // per document and tag, its first use reported; null for any other tag.
  GfxFont *missingResourceFont(XrefTable *xref, const char *tag);

private:
  void dropUnused();

  std::map<std::pair<int, int>, std::shared_ptr<GfxFont>> fonts;
  std::map<std::string, std::shared_ptr<GfxFont>> missingResourceFonts; // by tag
  std::map<std::string, StandardFont> standardFonts;                     // by base font
  int builtCount = 0;
  int dropAt = kMaxKeptFonts; // builtCount at which unused fonts are dropped
};

#endif
