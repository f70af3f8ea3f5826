// The document setup's resource scan and the definition of the fonts the pages use.
#include <cstring>
#include <string>

#include "base/ErrorReport.h"
#include "devices/PSOutputDev.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/PsText.h"
#include "gfx/GfxInterpreter.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"
#include "pdf/DocCatalog.h"
#include "pdf/PdfObject.h"
#include "pdf/PdfPage.h"
#include "pdf/XrefTable.h"

namespace {

const char *const kStandardFontNames[14] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats"};

struct SubstituteFont {
  const char *name;
  double mWidth;
};

// By fixed pitch (8), serif (4), bold (2) and italic (1).
const SubstituteFont kSubstituteFonts[12] = {
    {"Helvetica", 0.833},      {"Helvetica-Oblique", 0.833},
    {"Helvetica-Bold", 0.889}, {"Helvetica-BoldOblique", 0.889},
    {"Times-Roman", 0.788},    {"Times-Italic", 0.722},
    {"Times-Bold", 0.833},     {"Times-BoldItalic", 0.778},
    {"Courier", 0.6},          {"Courier-Oblique", 0.6},
    {"Courier-Bold", 0.6},     {"Courier-BoldOblique", 0.6}};

} // namespace

bool PSOutputDev::fontDefined(GfxFontRef id) const {
  for (const GfxFontRef &d : definedFontIds)
    if (d.number == id.number && d.generation == id.generation) return true;
  return false;
}

// Pages of the range: their resources and the resources of their annotation appearances.
void PSOutputDev::scanPages(DocCatalog *catalog, int firstPage, int lastPage) {
  if (!catalog) return;
  for (int p = firstPage; p <= lastPage; ++p) {
    if (p < 1 || p > catalog->pageCount()) continue;
    PdfPage *page = catalog->page(p);
    if (page->resourceDict()) scanResources(page->resourceDict(), 0);
    PdfObject annots;
    page->annotationsResolved(&annots);
    AnnotationList list(xrefTable, catalog, &annots);
    for (int i = 0; i < list.count(); ++i) {
      const PdfObject &chosen = list.annotation(i)->appearanceObject();
      PdfObject appearance;
      if (chosen.isRef() && xrefTable)
        xrefTable->loadObject(chosen.refNumber(), chosen.refGeneration(), &appearance);
      else
        chosen.copyTo(&appearance);
      if (appearance.isStream()) {
        PdfObject res;
        appearance.streamDict()->getResolved("Resources", &res);
        if (res.isDict()) scanResources(res.dictValue(), 1);
      }
    }
  }
}

// Fonts of the dictionary, then the resources of its forms and patterns; the depth is that of
// the interpreter's form nesting and the reference stack catches cycles.
void PSOutputDev::scanResources(PdfDict *resources, int depth) {
  if (depth > GfxInterpreter::kMaxNestingDepth) return;
  PdfObject fontRaw;
  resources->getRaw("Font", &fontRaw);
  PdfObject fontDict;
  if (fontRaw.isRef())
    resources->getResolved("Font", &fontDict);
  else
    resources->getRaw("Font", &fontDict);
  if (fontDict.isDict()) {
    GfxFontSet set(xrefTable, fontRaw.isRef() ? &fontRaw : nullptr, fontDict.dictValue());
    for (int i = 0; i < set.count(); ++i) {
      GfxFont *font = set.fontAt(i);
      if (font && font->ok()) defineFont(font);
    }
  }
  for (const char *key : {"XObject", "Pattern"}) {
    PdfObject group;
    resources->getResolved(key, &group);
    if (!group.isDict()) continue;
    PdfDict *dict = group.dictValue();
    for (int i = 0; i < dict->count(); ++i) {
      PdfObject raw;
      dict->valueRawAt(i, &raw);
      bool onStack = false;
      if (raw.isRef()) {
        for (const GfxFontRef &r : xobjectStack)
          if (r.number == raw.refNumber() && r.generation == raw.refGeneration()) onStack = true;
        if (onStack) continue;
        xobjectStack.push_back({raw.refNumber(), raw.refGeneration()});
      }
      PdfObject value;
      dict->valueResolvedAt(i, &value);
      PdfDict *sub = value.isStream() ? value.streamDict()
                     : value.isDict() ? value.dictValue()
                                      : nullptr;
      if (sub) {
        PdfObject res;
        sub->getResolved("Resources", &res);
        if (res.isDict()) scanResources(res.dictValue(), depth + 1);
      }
      if (raw.isRef()) xobjectStack.pop_back();
    }
  }
}

void PSOutputDev::defineFont(GfxFont *font) {
  GfxFontRef id = font->identity();
  if (fontDefined(id)) return;
  definedFontIds.push_back(id);

  std::string psName;
  double xs = 1, ys = 1;
  const ByteString *name = font->name();
  PsFontEntry *resident = name && globalConfig ? globalConfig->psFontFor(name) : nullptr;
  if (resident) {
    psName = resident->psFontName->chars();
  } else if (!font->isCidKeyed()) {
    auto *simple = static_cast<Gfx8BitFont *>(font);
    bool standard = false;
    if (name) {
      for (const char *std14 : kStandardFontNames)
        if (std::strcmp(name->chars(), std14) == 0) standard = true;
    }
    if (standard) {
      psName = name->chars();
    } else {
      int flags = font->flags();
      int index = (flags & kFontFlagFixedPitch) ? 8 : (flags & kFontFlagSerif) ? 4 : 0;
      if (flags & kFontFlagForceBold) index += 2;
      if (flags & kFontFlagItalic) index += 1;
      psName = kSubstituteFonts[index].name;
      double mWidth = 0;
      for (int code = 0; code < 256; ++code) {
        const char *g = simple->glyphName(code);
        if (g && std::strcmp(g, "m") == 0) {
          mWidth = simple->width(code);
          break;
        }
      }
      xs = mWidth / kSubstituteFonts[index].mWidth;
      if (!(xs >= 0.1)) xs = 1;
    }
  } else {
    auto *cidFont = static_cast<GfxCIDFont *>(font);
    const ByteString *collection = cidFont->collectionName();
    PsFontEntry *entry = name && collection && globalConfig
                             ? globalConfig->psFont16For(name, collection, font->writingMode())
                             : nullptr;
    if (!entry) {
      reportError(-1, "Couldn't find a font to substitute for '%s' ('%s' character collection)",
                  name ? name->chars() : "(unnamed)",
                  collection ? collection->chars() : "(unknown)");
      return;
    }
    psName = entry->psFontName->chars();
    if (entry->encoding && globalConfig->unicodeOutputMap(entry->encoding))
      font16Encodings.push_back({id, entry->encoding->chars()});
    else
      reportError(-1, "Couldn't find Unicode map for 16-bit font encoding '%s'",
                  entry->encoding ? entry->encoding->chars() : "");
  }

  PsText t;
  t.put("/F").putInt(id.number).put("_").putInt(id.generation).put(" /").putName(psName.c_str());
  if (font->isCidKeyed()) {
    t.put(" ").putInt(font->writingMode());
    t.put(psLevel >= kPsLevel3 ? " pdfMakeFont16L3\n" : " pdfMakeFont16\n");
    emitPiece(t);
    return;
  }
  t.put(" ").putReal(xs).put(" ").putReal(ys).put("\n");
  auto *simple = static_cast<Gfx8BitFont *>(font);
  for (int line = 0; line < 32; ++line) {
    t.put(line == 0 ? "[ " : "  ");
    for (int j = 0; j < 8; ++j) {
      int code = line * 8 + j;
      const char *g = simple->glyphName(code);
      if (code == 32 && g && std::strcmp(g, ".notdef") == 0) g = "space";
      t.put("/").putName(g ? g : ".notdef");
      if (g && !*g) t.put(" ");
      if (j < 7) t.put(" ");
    }
    t.put(line == 31 ? "]\n" : "\n");
  }
  t.put("pdfMakeFont\n");
  emitPiece(t);
}
