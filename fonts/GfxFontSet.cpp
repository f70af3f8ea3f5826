#include "fonts/GfxFont.h"

#include "base/ErrorReport.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"

GfxFontSet::GfxFontSet(XrefTable *xref, const PdfObject *fontDictRef, PdfDict *fontDict) {
  fonts.reserve(static_cast<size_t>(fontDict->count()));
  for (int i = 0; i < fontDict->count(); ++i) {
    PdfObject raw, value;
    fontDict->valueRawAt(i, &raw);
    fontDict->valueResolvedAt(i, &value);
    if (!value.isDict()) {
      reportError(-1, "font resource is not a dictionary");
      fonts.push_back(nullptr);
      continue;
    }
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
    GfxFont *font = GfxFont::makeFont(xref, fontDict->keyAt(i), identity, value.dictValue());
    if (!font->ok()) {
      delete font;
      font = nullptr;
    }
    fonts.push_back(font);
  }
}

GfxFontSet::~GfxFontSet() {
  for (GfxFont *font : fonts) {
    delete font;
  }
}

GfxFont *GfxFontSet::findByTag(const char *tag) const {
  for (GfxFont *font : fonts) {
    if (font && font->tag()->compareCString(tag) == 0) {
      return font;
    }
  }
  return nullptr;
}
