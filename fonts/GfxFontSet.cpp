/*
 * Turns a font resource dictionary into a list of tags with their fonts. References go through the
 * document's cache, while direct dictionaries are built here unless the cache made them itself. A
 * font that failed stays in the list as null, so hasTag can still see a tag that findByTag gives
 * no font for.
 */
#include "fonts/GfxFont.h"

#include "fonts/GfxFontCache.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

GfxFontSet::GfxFontSet(XrefTable *xref, const PdfObject *fontDictRef, PdfDict *fontDict) {
  fonts.reserve(static_cast<size_t>(fontDict->count()));
  for (int i = 0; i < fontDict->count(); ++i) {
    const char *tag = fontDict->keyAt(i);
    PdfObject raw;
    fontDict->valueRawAt(i, &raw);
    std::shared_ptr<GfxFont> font;
    // Without a table there is no cache, so the reference then serves just as the font's identity.
    if (raw.isRef() && xref) {
      font = GfxFontCache::of(xref)->font(xref, tag, raw.refNumber(), raw.refGeneration());
    } else {
      GfxFontRef identity;
      if (raw.isRef()) {
        identity = {raw.refNumber(), raw.refGeneration()};
      } else if (fontDictRef && fontDictRef->isRef()) {
        // Direct font dictionaries get an identity no real object has; wrapping keeps a huge
        // object number defined.
        identity = {i, static_cast<int>(static_cast<unsigned>(fontDictRef->refNumber()) + 100000u)};
      } else {
        identity = {i, 999999};
      }
      PdfObject value;
      fontDict->valueResolvedAt(i, &value);
      // Appearances made for the document may hold a dictionary from standardFont; its built font
      // is reused.
      if (value.isDict() && xref) {
        font = GfxFontCache::of(xref)->standardFontOf(value.dictValue());
      }
      if (!font) {
        font = GfxFontCache::build(xref, tag, identity, value);
      }
    }
    fonts.push_back({tag, std::move(font)});
  }
}

GfxFontSet::~GfxFontSet() = default;

GfxFont *GfxFontSet::findByTag(const char *tag) const {
  for (const Entry &entry : fonts) {
    if (entry.font && entry.tag == tag) {
      return entry.font.get();
    }
  }
  return nullptr;
}

bool GfxFontSet::hasTag(const char *tag) const {
  for (const Entry &entry : fonts) {
    if (entry.tag == tag) {
      return true;
    }
  }
  return false;
}
