/*
 * Builds the fonts of one document and hands the same built font to whoever asks for it again.
 * Three tables hold them: by object reference, by base font name and by a content's tag that no
 * resource defines. All three are filled through build, whose null result is stored as well, so a
 * font that failed is not tried again. Only the table of object references is ever pruned, and
 * builtCount and dropAt count its non-null entries alone.
 */
#include "fonts/GfxFontCache.h"

#include <cstring>

#include "base/ErrorReport.h"
#include "fonts/BuiltinFontMetrics.h"
#include "pdf/Memory.h"

GfxFontCache *GfxFontCache::of(XrefTable *xref) {
  if (!xref->fontCache()) {
    xref->setFontCache(std::unique_ptr<XrefAttachment>(new GfxFontCache));
  }
  return static_cast<GfxFontCache *>(xref->fontCache());
}

std::shared_ptr<GfxFont> GfxFontCache::build(XrefTable *xref, const char *tag,
                                             GfxFontRef identity, const PdfObject &value) {
  if (!value.isDict()) {
    reportError(-1, "font resource is not a dictionary");
    return nullptr;
  }
  std::shared_ptr<GfxFont> font(GfxFont::makeFont(xref, tag, identity, value.dictValue()));
  if (!font->ok()) {
    font.reset();
  }
  return font;
}

std::shared_ptr<GfxFont> GfxFontCache::font(XrefTable *xref, const char *tag, int number,
                                            int generation) {
  const std::pair<int, int> key(number, generation);
  auto found = fonts.find(key);
  if (found != fonts.end()) {
    return found->second;
  }
  PdfObject value;
  xref->loadObject(number, generation, &value);
  std::shared_ptr<GfxFont> font = build(xref, tag, {number, generation}, value);
  if (font) {
    // With 256 built fonts of which 200 are unused, the next build drops those 200, builtCount
    // falls to 56 and dropAt becomes 312.
    if (builtCount >= dropAt) {
      dropUnused();
      // Fonts still in use stay; the next look waits for another full allowance of builds.
      dropAt = builtCount + kMaxKeptFonts;
    }
    ++builtCount;
  }
  // A null font is stored too, outside builtCount, so the next call returns the failure without
  // loading the object.
  fonts.emplace(key, font);
  return font;
}

void GfxFontCache::dropUnused() {
  for (auto it = fonts.begin(); it != fonts.end();) {
    // A use count of 1 means that the table is the last holder. Null entries are passed over,
    // which keeps failures recorded.
    if (it->second && it->second.use_count() == 1) {
      it = fonts.erase(it);
      --builtCount;
    } else {
      ++it;
    }
  }
}

void GfxFontCache::makeStandardFontDict(XrefTable *xref, const char *base, PdfObject *dict,
                                        const char *written) {
  dict->becomeDict(xref);
  PdfObject item;
  item.initName(memDupString("Font"));
  dict->dictAdd(memDupString("Type"), &item);
  item.initName(memDupString("Type1"));
  dict->dictAdd(memDupString("Subtype"), &item);
  item.initName(memDupString(written ? written : base));
  dict->dictAdd(memDupString("BaseFont"), &item);
  if (std::strcmp(base, "Symbol") != 0 && std::strcmp(base, "ZapfDingbats") != 0) {
    item.initName(memDupString("WinAnsiEncoding"));
    dict->dictAdd(memDupString("Encoding"), &item);
  }
}

namespace {

// An identity no font object of a file has, one per base font: every standard font of the
// same base and encoding shares one loaded program.
GfxFontRef standardIdentity(const char *base) {
  int index = 0;
  // The search stops at the last entry, so index stays inside the table. Index 3 gives the
  // identity {-5, -2}.
  while (index < kBuiltinFontCount - 1 && std::strcmp(builtinFontMetrics[index].name, base) != 0) {
    ++index;
  }
  return {-2 - index, -2};
}

} // namespace

const GfxFontCache::StandardFont *GfxFontCache::standardFont(XrefTable *xref, const char *base) {
  auto found = standardFonts.find(base);
  if (found == standardFonts.end()) {
    // The dictionary is made inside its map entry, which never moves, so returned pointers stay
    // valid and standardFontOf can compare the address.
    StandardFont &standard = standardFonts[base];
    makeStandardFontDict(xref, base, &standard.dict);
    standard.font = build(xref, base, standardIdentity(base), standard.dict);
    found = standardFonts.find(base);
  }
  return found->second.font ? &found->second : nullptr;
}

std::shared_ptr<GfxFont> GfxFontCache::standardFontOf(const PdfDict *dict) const {
  for (const auto &entry : standardFonts) {
    if (entry.second.dict.isDict() && entry.second.dict.dictValue() == dict) {
      return entry.second.font;
    }
  }
  return nullptr;
}

GfxFont *GfxFontCache::missingResourceFont(XrefTable *xref, const char *tag) {
  auto found = missingResourceFonts.find(tag);
  if (found != missingResourceFonts.end()) {
    return found->second.get();
  }
  const char *base = base14FontName(tag);
  if (!base) {
    return nullptr;
  }
  // The tag is the font's name as written ("Arial" keeps its name for the text).
  PdfObject dict;
  makeStandardFontDict(xref, base, &dict, tag);
  std::shared_ptr<GfxFont> font = build(xref, tag, standardIdentity(base), dict);
  if (font) {
    reportError(-1, "Font tag '%s' is not in the resources: the standard font %s is used", tag,
                base);
  }
  // The table's copy keeps the font alive for the raw pointer returned.
  missingResourceFonts.emplace(tag, font);
  return font.get();
}
