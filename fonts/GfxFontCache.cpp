#include "fonts/GfxFontCache.h"

#include "base/ErrorReport.h"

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
    if (builtCount >= dropAt) {
      dropUnused();
      // Fonts still in use stay; the next look waits for another full allowance of builds.
      dropAt = builtCount + kMaxKeptFonts;
    }
    ++builtCount;
  }
  fonts.emplace(key, font);
  return font;
}

void GfxFontCache::dropUnused() {
  for (auto it = fonts.begin(); it != fonts.end();) {
    if (it->second && it->second.use_count() == 1) {
      it = fonts.erase(it);
      --builtCount;
    } else {
      ++it;
    }
  }
}
