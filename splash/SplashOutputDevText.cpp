// The raster device's text: fonts resolved for the font manager, glyphs in the render modes,
// the text clip, and the cache of rendered Type 3 glyphs.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "fonts/CodeToUnicodeMap.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FontEncodings.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphNameTable.h"
#include "gfx/GfxGraphicsState.h"
#include "gfx/TextDirection.h"
#include "model/TargetFormat.h"
#include "pdf/ByteString.h"
#include "pdf/PdfObject.h"
#include "pdf/TextString.h"
#include "pdf/Memory.h"
#include "splash/SplashClipRegion.h"
#include "splash/SplashFont.h"
#include "splash/SplashFontFile.h"
#include "splash/SplashFontManager.h"
#include "splash/SplashOutputDev.h"
#include "splash/SplashPattern.h"
#include "splash/SplashPixmap.h"
#include "splash/SplashRaster.h"
#include "splash/SplashTile.h"
#include "splash/SplashVectorPath.h"
#include "splash/Type3GlyphCache.h"

// Identity of a font file loaded for a PDF font: the font's object number and generation, and
// the base-14 substitute it stands for (-1 when none).
class SplashOutFontFileID : public SplashFontFileID {
public:
  SplashOutFontFileID(int numberA, int generationA, int substituteA = -1)
      : number(numberA), generation(generationA), substitute(substituteA) {}
  bool matches(const SplashFontFileID *other) const override {
    const SplashOutFontFileID *o = dynamic_cast<const SplashOutFontFileID *>(other);
    return o && o->number == number && o->generation == generation;
  }

  int number, generation, substitute;
};

namespace {

// The base-14 fonts that stand in for fonts without a program. Index: 8 fixed pitch, else 4
// serif, else 0; plus 2 bold, plus 1 italic.
const char *const kBase14Substitutes[12] = {
    "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic",
    "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique"};

bool nameHas(const std::string &lowerName, std::initializer_list<const char *> words) {
  for (const char *word : words) {
    if (lowerName.find(word) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The substitute of a font without a program, by its name where the name tells (families
// known to be sans serif, serif or fixed pitch; "Bold", "Italic" and their kin), else by its
// descriptor's flags, weight and italic angle.
int substituteIndex(const GfxFont *font) {
  const ByteString *declared = font->declaredName() ? font->declaredName() : font->name();
  std::string name = declared ? declared->chars() : "";
  if (name.size() > 7 && name[6] == '+') {
    name.erase(0, 7); // the tag of a subset
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const int flags = font->flags();
  bool fixed = (flags & kFontFlagFixedPitch) != 0 ||
               nameHas(name, {"courier", "mono", "consol", "typewriter", "fixed"});
  bool serif = (flags & kFontFlagSerif) != 0;
  if (nameHas(name,
              {"sans",   "arial",    "helvetica", "verdana", "tahoma",   "calibri", "gothic",
               "myriad", "segoe",    "trebuchet", "univers", "frutiger", "futura",  "lucida",
               "gill",   "franklin", "candara",   "corbel",  "impact",   "heiti",   "yahei"})) {
    serif = false;
  } else if (nameHas(name, {"times", "roman", "serif", "georgia", "garamond", "cambria", "minion",
                            "palatino", "book", "century", "bodoni", "baskerville", "caslon",
                            "constantia", "mincho", "song", "ming"})) {
    serif = true;
  }
  const bool bold = (flags & kFontFlagForceBold) != 0 || font->fontWeight() >= 600 ||
                    nameHas(name, {"bold", "black", "heavy", "demi", "semibold"});
  const bool italic = (flags & kFontFlagItalic) != 0 || std::fabs(font->italicAngle()) >= 4 ||
                      nameHas(name, {"italic", "oblique", "slanted"});
  int index = fixed ? 8 : serif ? 4 : 0;
  if (bold) {
    index += 2;
  }
  if (italic) {
    index += 1;
  }
  return index;
}

// The first cmap of platform 3 encoding 1 or of platform 0; -1 when there is none.
int unicodeCmap(const FoFiTrueType *file) {
  for (int i = 0; i < file->cmapCount(); ++i) {
    if ((file->cmapPlatformId(i) == 3 && file->cmapEncodingId(i) == 1) ||
        file->cmapPlatformId(i) == 0) {
      return i;
    }
  }
  return -1;
}

const char *fontNameOf(const GfxFont *font) {
  return font->name() ? font->name()->chars() : "";
}

// Glyphs of a CID font in a TrueType display font: the first Unicode value of each CID, from
// the collection's CID-to-Unicode map (else, and for a font read as GBK, the font's own Unicode
// values by CID), through the display font's Unicode cmap. A memAlloc table, or null (reported) without a Unicode map.
unsigned short *unicodeGlyphMap(GfxCIDFont *font, const FoFiTrueType *tt, int *length) {
  *length = 0;
  CodeToUnicodeMap *unicode = nullptr;
  if (globalConfig && font->collectionName() && !font->namedInGbk()) {
    unicode = globalConfig->cidToUnicodeMap(font->collectionName());
  }
  if (!unicode) {
    unicode = font->unicodeMapByCid();
  }
  if (!unicode) {
    if (!font->lacksUnicode()) {
      reportError(-1, "Couldn't find a mapping to Unicode for font '%s'", fontNameOf(font));
    }
    return nullptr;
  }
  const int cmap = tt ? unicodeCmap(tt) : -1;
  const int n = unicode->length();
  unsigned short *map =
      n > 0 ? static_cast<unsigned short *>(memAllocArray(n, sizeof(unsigned short))) : nullptr;
  for (int c = 0; c < n; ++c) {
    Unicode u[8];
    map[c] = 0;
    if (cmap >= 0 && unicode->unicodeFor(static_cast<CharCode>(c), u, 8) > 0) {
      map[c] = static_cast<unsigned short>(tt->glyphForCode(cmap, static_cast<int>(u[0])));
    }
  }
  unicode->release();
  *length = n;
  return map;
}

// Largest CID a font drawn with a substitute gets a glyph for.
constexpr int kMaxSubstituteCodes = 65536;

// The one Unicode value a code stands for: its value, or the ligature of its values; 0 for
// none.
unsigned int singleCodePoint(const Unicode *u, int count) {
  if (count == 1) {
    return u[0];
  }
  static const struct {
    const char *letters;
    unsigned int ligature;
  } kLigatures[] = {
      {"ff", 0xFB00}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"ffi", 0xFB03}, {"ffl", 0xFB04}};
  for (const auto &l : kLigatures) {
    const int n = static_cast<int>(std::strlen(l.letters));
    bool same = n == count;
    for (int i = 0; same && i < n; ++i) {
      same = u[i] == static_cast<unsigned char>(l.letters[i]);
    }
    if (same) {
      return l.ligature;
    }
  }
  return 0;
}

// The Unicode value of each code of a font drawn with a substitute (each CID of a CID font),
// from the font's Unicode map (its ToUnicode CMap, else its encoding or character collection);
// 0 where there is none. Empty without a map.
std::vector<unsigned int> codeUnicodes(GfxFont *font) {
  CodeToUnicodeMap *map = font->isCidKeyed() ? static_cast<GfxCIDFont *>(font)->unicodeMapByCid()
                                             : static_cast<Gfx8BitFont *>(font)->unicodeMap();
  std::vector<unsigned int> values;
  if (!map) {
    return values;
  }
  const int n = std::min(map->length(), font->isCidKeyed() ? kMaxSubstituteCodes : 256);
  values.assign(static_cast<size_t>(std::max(n, 0)), 0);
  for (int code = 0; code < n; ++code) {
    Unicode u[8];
    const int count = map->unicodeFor(static_cast<CharCode>(code), u, 8);
    values[static_cast<size_t>(code)] = singleCodePoint(u, count);
  }
  map->release();
  return values;
}

// The advance widths the font gives its first `count` codes, in ems (0: none), for a program
// that draws it in place of its own; empty for vertical text.
std::vector<double> codeWidthsOf(const GfxFont *font, size_t count) {
  std::vector<double> widths;
  if (!font->isCidKeyed()) {
    const Gfx8BitFont *simple = static_cast<const Gfx8BitFont *>(font);
    widths.assign(simple->widths(), simple->widths() + 256);
    return widths;
  }
  const GfxCIDFont *cidFont = static_cast<const GfxCIDFont *>(font);
  if (cidFont->writingMode() != 0) {
    return widths;
  }
  widths.assign(std::min(count, static_cast<size_t>(kMaxSubstituteCodes)), cidFont->defaultWidth());
  for (const CidWidthRange &range : cidFont->widthRanges()) {
    for (size_t cid = range.first; cid <= range.last && cid < widths.size(); ++cid) {
      widths[cid] = range.width;
    }
  }
  return widths;
}

} // namespace

//------------------------------------------------------------------------ fonts

void SplashOutputDev::onFontChanged(GfxGraphicsState *state) {
  if (clipsTextOnly()) {
    // Loaded when a glyph is shown in a clipping mode.
    currentFont = nullptr;
    fontDirty = 1;
    return;
  }
  loadCurrentFont(state);
}

SplashFontFile *SplashOutputDev::loadFontFile(GfxFont *font, SplashOutFontFileID *id) {
  // The loaders delete the identity just before they give up, and a file they made owns it:
  // when an allocation fails between, it is still the caller's to delete.
  try {
    return loadFontFileOrThrow(font, id);
  } catch (...) {
    delete id;
    throw;
  }
}

SplashFontFile *SplashOutputDev::loadFontFileOrThrow(GfxFont *font, SplashOutFontFileID *id) {
  if (font->embeddedFileRef().number < 0) {
    return loadWithoutProgram(font, id, nullptr);
  }
  if (!textRendering && !textClipsOnly) {
    delete id; // embedded programs load only when text is rendered or clips
    return nullptr;
  }
  GfxFontKind kind = font->kind();
  int length = 0;
  char *data = font->loadEmbeddedFile(xref, &length);
  SplashFontFile *file = nullptr;
  if (data) {
    // An OpenType program with compact outlines under a simple font finds its glyphs by name.
    if (!font->isCidKeyed() && length >= 4 && std::memcmp(data, "OTTO", 4) == 0) {
      kind = kFontKindType1C;
    }
    file = loadProgram(font, id, kind, SplashFontSource::memory(data, length), -1);
  }
  if (file) {
    return file;
  }
  // A program that cannot be loaded (damaged, or of a kind FreeType refuses): the text is
  // drawn as that of a font without a program, and the font is reported once.
  std::string drawnWith;
  const GfxFontRef ref = font->identity();
  file = loadWithoutProgram(font, id, &drawnWith);
  if (file && substitutedFonts.insert({ref.number, ref.generation}).second) {
    const ByteString *declared = font->declaredName() ? font->declaredName() : font->name();
    reportError(-1, "Embedded font '%s' cannot be loaded; it is drawn with %s",
                declared ? declared->chars() : "", drawnWith.c_str());
  }
  return file;
}

SplashFontFile *SplashOutputDev::loadWithoutProgram(GfxFont *font, SplashOutFontFileID *id,
                                                    std::string *drawnWith) {
  const bool cid = font->isCidKeyed();
  GfxFontKind kind = font->kind();
  const char *fileName = nullptr;
  int displayKind = -1;

  // The file: the font's own external file, else a configured display font.
  if (font->externalFontFile()) {
    fileName = font->externalFontFile()->chars();
  } else if (globalConfig) {
    DisplayFontEntry *entry = nullptr;
    const ByteString *collection =
        cid ? static_cast<GfxCIDFont *>(font)->collectionName() : nullptr;
    if (cid && collection) {
      entry = globalConfig->displayCidFontFor(font->name(), collection);
    } else if (font->name()) {
      entry = globalConfig->displayFontFor(font->name());
    }
    // Without a display font of its own a font is drawn with the base-14 font its name and
    // flags suggest; a CID font of a collection only when files load (its glyphs are then
    // found through their Unicode values).
    if (!entry && (!(cid && collection) || fontManager->loadsFonts())) {
      id->substitute = substituteIndex(font);
      ByteString substitute(kBase14Substitutes[id->substitute]);
      entry = globalConfig->displayFontFor(&substitute);
    }
    if (entry && entry->fileName) {
      fileName = entry->fileName->chars();
      displayKind = entry->kind;
    }
  }
  if (!fileName) {
    reportError(-1, "Couldn't find a font for '%s'", fontNameOf(font));
    delete id;
    return nullptr;
  }
  if (drawnWith) {
    *drawnWith = id->substitute >= 0 ? kBase14Substitutes[id->substitute] : fileName;
  }
  // A display font's kind stands for the font's own.
  if (displayKind == kDisplayFontT1) {
    kind = cid ? kFontKindCIDType0 : kFontKindType1;
  } else if (displayKind == kDisplayFontTT) {
    kind = cid ? kFontKindCIDType2 : kFontKindTrueType;
  }
  if (!fontManager->loadsFonts()) {
    // Without text rendering no file loads: no glyph maps are built for nothing.
    reportError(-1, "Couldn't create a font for '%s'", fontNameOf(font));
    delete id;
    return nullptr;
  }

  // A font drawn with a program not its own: a substitute, or a Type 1 display font for CID
  // codes, whose glyphs are found through the codes' Unicode values.
  if (!font->externalFontFile() &&
      (id->substitute >= 0 || (cid && displayKind == kDisplayFontT1))) {
    return loadStandIn(font, id, fileName, !drawnWith);
  }

  SplashFontFile *file =
      loadProgram(font, id, kind, SplashFontSource::file(fileName, false), displayKind);
  if (!file) {
    reportError(-1, "Couldn't create a font for '%s'", fontNameOf(font));
    delete id;
  }
  return file;
}

SplashFontFile *SplashOutputDev::loadProgram(GfxFont *font, SplashOutFontFileID *id,
                                             GfxFontKind kind, SplashFontSource source,
                                             int displayKind) {
  const bool cid = font->isCidKeyed();
  // The bytes are this function's until the font manager takes them, whatever happens.
  std::unique_ptr<char, MemFreeDeleter> data(source.data);
  SplashFontFile *file = nullptr;
  // A display font's glyphs are stretched to the font's widths: they are made before the
  // file, so that nothing made after it can fail.
  std::vector<double> widths;
  if (cid && (kind == kFontKindType1 || kind == kFontKindType1C)) {
    // A CID-keyed font's program finds its glyphs by CID, whatever kind its subtype names (real
    // files mark compact CID programs "Type1C").
    kind = kFontKindCIDType0C;
  }
  switch (kind) {
  case kFontKindType1:
  case kFontKindType1C: {
    const char *const *names = cid ? nullptr : static_cast<Gfx8BitFont *>(font)->glyphNames();
    if (displayKind >= 0) {
      widths = codeWidthsOf(font, 256);
    }
    data.release();
    file = kind == kFontKindType1 ? fontManager->loadType1(id, source, names)
                                  : fontManager->loadCompactType1(id, source, names);
    break;
  }
  case kFontKindCIDType0:
  case kFontKindCIDType0C:
    if (displayKind >= 0) {
      widths = codeWidthsOf(font, 256);
    }
    data.release();
    file = fontManager->loadCidType0(id, source);
    break;
  case kFontKindTrueType:
  case kFontKindCIDType2: {
    std::unique_ptr<unsigned short, MemFreeDeleter> map;
    int mapLength = 0;
    int codeCount = 256; // the codes a display font's glyphs are stretched for
    if (!cid || displayKind == kDisplayFontTT) {
      const std::unique_ptr<FoFiTrueType> tt(
          source.data ? FoFiTrueType::fromBuffer(
                            reinterpret_cast<const unsigned char *>(source.data), source.length)
                      : FoFiTrueType::fromFile(source.fileName));
      if (!cid) {
        if (tt) {
          map.reset(static_cast<Gfx8BitFont *>(font)->makeTrueTypeGlyphMap(tt.get()));
          mapLength = 256;
        }
      } else {
        map.reset(unicodeGlyphMap(static_cast<GfxCIDFont *>(font), tt.get(), &mapLength));
        codeCount = mapLength;
      }
    } else {
      GfxCIDFont *cidFont = static_cast<GfxCIDFont *>(font);
      mapLength = cidFont->cidToGlyphMapLength();
      if (mapLength > 0) {
        map.reset(static_cast<unsigned short *>(memAllocArray(mapLength, sizeof(unsigned short))));
        std::memcpy(map.get(), cidFont->cidToGlyphMap(), mapLength * sizeof(unsigned short));
      }
    }
    if (displayKind >= 0) {
      widths = codeWidthsOf(font, static_cast<size_t>(std::max(codeCount, 0)));
    }
    data.release();
    file = fontManager->loadTrueType(id, source, map.release(), mapLength);
    break;
  }
  default:
    break;
  }
  if (file && displayKind >= 0) {
    file->setCodeWidths(std::move(widths));
  }
  return file;
}

SplashFontFile *SplashOutputDev::loadStandIn(GfxFont *font, SplashOutFontFileID *id,
                                             const char *fileName, bool reportSubstitute) {
  const bool cid = font->isCidKeyed();
  const std::vector<unsigned int> unicode = codeUnicodes(font);
  if (cid && unicode.empty()) {
    if (!static_cast<GfxCIDFont *>(font)->lacksUnicode()) {
      reportError(-1, "Couldn't find a mapping to Unicode for font '%s'", fontNameOf(font));
    }
    delete id;
    return nullptr;
  }
  const int substitute = id->substitute;
  const char *const *names = cid ? nullptr : static_cast<Gfx8BitFont *>(font)->glyphNames();
  // Made before the file: nothing made after it can fail.
  std::vector<double> widths = codeWidthsOf(font, cid ? unicode.size() : 256);
  SplashFontFile *file = fontManager->loadSubstitute(id, fileName, unicode, !cid, names);
  if (!file) {
    reportError(-1, "Couldn't create a font for '%s'", fontNameOf(font));
    delete id;
    return nullptr;
  }
  file->setCodeWidths(std::move(widths));
  const GfxFontRef ref = font->identity();
  if (reportSubstitute && substitute >= 0 &&
      substitutedFonts.insert({ref.number, ref.generation}).second) {
    const ByteString *declared = font->declaredName() ? font->declaredName() : font->name();
    reportError(-1, "Font '%s' is neither embedded nor configured; it is drawn with %s",
                declared ? declared->chars() : "", kBase14Substitutes[substitute]);
  }
  return file;
}

void SplashOutputDev::loadCurrentFont(GfxGraphicsState *state) {
  fontDirty = 0;
  currentFont = nullptr;
  GfxFont *font = state->font;
  if (!font || font->kind() == kFontKindType3 || !fontManager) {
    return;
  }
  const GfxFontRef ref = font->identity();
  const SplashOutFontFileID lookup(ref.number, ref.generation);
  SplashFontFile *file = fontManager->findFontFile(&lookup);
  if (!file) {
    // With text rendering a font that did not load is not tried again in the document: its
    // program may be large, and it has been reported.
    const std::pair<int, int> key(ref.number, ref.generation);
    if (failedFonts.count(key)) {
      return;
    }
    file = loadFontFile(font, new SplashOutFontFileID(ref.number, ref.generation));
    if (!file) {
      if (textRendering || textClipsOnly) {
        failedFonts.insert(key);
      }
      return; // reported; the identity is gone
    }
  }

  // The text-to-device matrix. A font drawn with another program has its glyphs stretched to
  // its own widths by the font file.
  double m[4];
  state->textToDeviceMatrix(m);
  m[0] *= state->horizontalScaling;
  m[1] *= state->horizontalScaling;
  double matrix[4] = {m[0], -m[1], m[2], -m[3]};
  const double det = matrix[0] * matrix[3] - matrix[1] * matrix[2];
  if (!(std::fabs(det) >= 0.01)) {
    matrix[0] = 0.01, matrix[1] = 0, matrix[2] = 0, matrix[3] = 0.01;
  }
  // Held while the font is made: released after, it goes when no font holds it, also when
  // making the font runs out of memory.
  file->retain();
  try {
    currentFont = fontManager->fontFor(file, matrix);
  } catch (...) {
    file->release();
    throw;
  }
  file->release();
}

SplashFont *SplashOutputDev::loadBase14Font(const char *name, const double *matrix) {
  if (!fontManager || !name) {
    return nullptr;
  }
  int index = -1;
  for (int i = 0; i < 12; ++i) {
    if (std::strcmp(kBase14Substitutes[i], name) == 0) {
      index = i;
    }
  }
  if (index < 0) {
    return nullptr;
  }
  SplashOutFontFileID *id = new SplashOutFontFileID(index, -1);
  SplashFontFile *file = fontManager->findFontFile(id);
  if (file) {
    delete id;
  } else {
    ByteString key(name);
    DisplayFontEntry *entry = globalConfig ? globalConfig->displayFontFor(&key) : nullptr;
    if (!entry || !entry->fileName) {
      delete id;
      return nullptr;
    }
    const char *fileName = entry->fileName->chars();
    if (entry->kind == kDisplayFontT1) {
      file = fontManager->loadType1File(id, fileName, false);
    } else if (entry->kind == kDisplayFontTT) {
      FoFiTrueType *tt = FoFiTrueType::fromFile(fileName);
      const int cmap = tt ? unicodeCmap(tt) : -1;
      if (cmap < 0) {
        delete tt;
        delete id;
        return nullptr;
      }
      unsigned short *map =
          static_cast<unsigned short *>(memAllocArray(256, sizeof(unsigned short)));
      for (int c = 0; c < 256; ++c) {
        const char *glyphName = winAnsiEncoding[c];
        const unsigned int u = glyphName ? builtinUnicodeForGlyphName(glyphName) : 0;
        map[c] = static_cast<unsigned short>(u ? tt->glyphForCode(cmap, static_cast<int>(u)) : 0);
      }
      delete tt;
      file = fontManager->loadTrueTypeFile(id, fileName, false, map, 256);
    }
    if (!file) {
      delete id;
      return nullptr;
    }
  }
  SplashFont *font = fontManager->fontFor(file, matrix);
  if (!font && file->references() == 0) {
    delete file;
  }
  return font;
}

//------------------------------------------------------------------------ glyphs

namespace {

// Whether a glyph's Unicode values give it a character, as the text reads them: none of them is
// U+FFFD (a character its producer did not know), and not all are control characters other
// than tab, which stand for none.
bool givesCharacter(const unsigned int *unicode, int count) {
  bool character = false;
  for (int i = 0; unicode && i < count; ++i) {
    const unsigned int u = unicode[i];
    if (u == kReplacementChar) {
      return false;
    }
    character = character || !((u < 0x20 && u != 0x09) || (u >= 0x7F && u <= 0x9F));
  }
  return character;
}

// A property list with a non-empty "ActualText" string: its text stands in place of the glyphs.
bool hasReplacementText(PdfDict *properties) {
  if (!properties) {
    return false;
  }
  PdfObject value;
  if (!properties->getResolved("ActualText", &value)->isString()) {
    return false;
  }
  std::vector<unsigned int> text;
  decodeTextString(*value.stringValue(), &text);
  return !text.empty();
}

} // namespace

bool SplashOutputDev::capturesForPlacedText() const {
  return captureGraphics && globalConfig &&
         (globalConfig->targetFormat == kTargetPowerPoint ||
          globalConfig->targetFormat == kTargetHtml);
}

void SplashOutputDev::paintGlyph(GfxGraphicsState *state, double x, double y, double, double,
                                 double originX, double originY, unsigned int code, int,
                                 const unsigned int *unicode, int unicodeCount) {
  const int mode = state->renderMode;
  // A glyph filled in a plain colour without a Unicode value is left out of the text: while
  // graphics are captured for a target that places what the page shows, it is drawn into the
  // capture's glyph pixels and its outline listed, also where the device draws no text, so
  // that the target still shows it. Glyphs of CID-keyed fonts are not: those of shaping fonts
  // (Arabic ligature pieces) do not all come out where the page draws them.
  const bool leftOut =
      capturesForPlacedText() && (mode == 0 || mode == 2 || mode == 4 || mode == 6) &&
      replacedLevel == 0 && state->font && !state->font->isCidKeyed() &&
      !givesCharacter(unicode, unicodeCount) &&
      !(state->fillSpace && state->fillSpace->kind() == kColorSpacePattern) &&
      !captureHeld() && !raster->softMaskLayer();
  const bool listOutline = leftOut && !globalConfig->glyphOutlinesCut;
  if (clipsTextOnly()) {
    if ((mode < 4 || mode > 7) && !leftOut) {
      return;
    }
    if (fontDirty) {
      loadCurrentFont(state);
    }
  } else if (fontDirty) {
    onFontChanged(state);
  }
  if (mode == 3) {
    return;
  }
  // A glyph shown in a clipping mode makes the text object clip, to nothing when no glyph
  // gives an outline (it does not load, has no contours, or its font cannot be created).
  const bool clip = mode >= 4 && mode <= 7;
  if (clip && !textClip) {
    textClip = new SplashVectorPath();
  }
  if (!currentFont) {
    // Fonts that are not loaded at all (text rendering off) or drawn by their procedures
    // have outlines this device does not know: the clip is left as it is.
    const bool loaded = fontManager && fontManager->loadsFonts() && state->font &&
                        state->font->kind() != kFontKindType3;
    textClipUnknown = textClipUnknown || (clip && !loaded);
    return;
  }
  double px, py;
  state->transform(x - originX, y - originY, &px, &py);
  if (!std::isfinite(px) || !std::isfinite(py)) {
    return;
  }
  const int c = static_cast<int>(code);
  const bool fill = !clipsTextOnly() && (mode == 0 || mode == 2 || mode == 4 || mode == 6);
  const bool stroke = !clipsTextOnly() && (mode == 1 || mode == 2 || mode == 5 || mode == 6);
  // A string painted with a pattern keeps its glyphs' outlines for the interpreter to paint,
  // and a pattern fill's coverage; a fill in a plain colour is painted as ever.
  const bool keep = patternGlyphs && (fill || stroke);
  const bool fillPattern = fill && keep && state->fillPattern && state->fillSpace &&
                           state->fillSpace->kind() == kColorSpacePattern;
  if (leftOut) {
    drawGlyphPixels(px, py, c);
  }
  if (fill && !fillPattern) {
    raster->paintChar(px, py, c, currentFont);
  } else if (fillPattern) {
    paintGlyphCoverage(px, py, c, !glyphMaskStarted);
    glyphMaskStarted = true;
  }
  if (stroke || clip || keep || listOutline) {
    SplashVectorPath *outline = currentFont->glyphOutline(c);
    if (outline) {
      outline->translate(px, py);
      if (listOutline) {
        listGlyphOutline(*outline);
      }
      if (keep) {
        patternGlyphs->appendPath(outline);
      } else if (stroke) {
        raster->strokeVectorPath(outline);
      }
      if (clip) {
        textClip->appendPath(outline);
      }
      delete outline;
    }
  }
}

void SplashOutputDev::beginMarkedContent(GfxGraphicsState *, const char *,
                                         PdfDict *properties) {
  if (markedLevel < INT_MAX) {
    ++markedLevel;
  }
  if (replacedLevel == 0 && hasReplacementText(properties)) {
    replacedLevel = markedLevel;
  }
}

void SplashOutputDev::endMarkedContent(GfxGraphicsState *) {
  if (replacedLevel >= markedLevel) {
    replacedLevel = 0;
  }
  if (markedLevel > 0) {
    --markedLevel;
  }
}

bool SplashOutputDev::beginPatternGlyphs(GfxGraphicsState *) {
  if (!textRendering) {
    return false;
  }
  delete patternGlyphs;
  patternGlyphs = new SplashVectorPath();
  glyphMaskStarted = false;
  return true;
}

void SplashOutputDev::paintGlyphCoverage(double x, double y, int code, bool firstOfString) {
  if (firstOfString) {
    // The mask lies where the pixmap drawn into lies (a group's pixels may not start at the
    // device's origin).
    const int w = pixmap->width(), h = pixmap->height();
    const int ox = raster->originX(), oy = raster->originY();
    if (glyphMask && (glyphMask->width() != w || glyphMask->height() != h ||
                      glyphMaskRaster->originX() != ox || glyphMaskRaster->originY() != oy)) {
      delete glyphMaskRaster;
      glyphMaskRaster = nullptr;
      delete glyphMask;
      glyphMask = nullptr;
    }
    if (!glyphMask) {
      glyphMask = new SplashPixmap(w, h, 1, kPixelMono8, true);
      glyphMaskRaster = new SplashRaster(glyphMask, ox, oy);
      const unsigned char zero[4] = {0, 0, 0, 0};
      glyphMaskRaster->clearTo(zero);
      const unsigned char full[4] = {255, 0, 0, 0};
      glyphMaskRaster->useFillPattern(new SplashSolidColor(full));
    } else {
      // Only what the last string painted is cleared.
      int x0, y0, x1, y1;
      glyphMaskRaster->changedRegion(&x0, &y0, &x1, &y1);
      x0 -= ox, x1 -= ox, y0 -= oy, y1 -= oy;
      for (int row = std::max(y0, 0); row <= std::min(y1, h - 1); ++row) {
        const int from = std::max(x0, 0), to = std::min(x1, w - 1);
        if (from <= to) {
          std::memset(glyphMask->pixelAddress(from, row), 0, static_cast<size_t>(to - from + 1));
        }
      }
    }
    glyphMaskRaster->resetChangedRegion();
  }
  glyphMaskRaster->paintChar(x, y, code, currentFont);
}

bool SplashOutputDev::beginPatternGlyphFill(GfxGraphicsState *state, double *box) {
  if (!glyphMaskStarted || !glyphMaskRaster || glyphFill.open) {
    return false;
  }
  glyphMaskStarted = false;
  const int w = pixmap->width(), h = pixmap->height();
  const int ox = raster->originX(), oy = raster->originY();
  if (pixelFormat == kPixelMono1 || glyphMask->width() != w || glyphMask->height() != h ||
      glyphMaskRaster->originX() != ox || glyphMaskRaster->originY() != oy || !pixmap->data()) {
    return false;
  }
  // In device pixels, within the pixmap drawn into.
  int x0, y0, x1, y1;
  glyphMaskRaster->changedRegion(&x0, &y0, &x1, &y1);
  x0 = std::max(x0, ox), y0 = std::max(y0, oy);
  x1 = std::min(x1, ox + w - 1), y1 = std::min(y1, oy + h - 1);
  const long long boxPixels = static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1);
  if (x1 < x0 || y1 < y0 || boxPixels > kMaxGlyphFillPixels ||
      groupPixelsLive + boxPixels > liveGroupPixelLimit()) {
    // Nothing painted, or too much to hold twice or beside the open groups: the outlines are
    // filled.
    return false;
  }
  if (glyphBackdrop && (glyphBackdrop->width() != w || glyphBackdrop->height() != h ||
                        glyphBackdrop->format() != pixmap->format())) {
    delete glyphBackdrop;
    glyphBackdrop = nullptr;
  }
  if (!glyphBackdrop) {
    glyphBackdrop = new SplashPixmap(w, h, 1, pixmap->format(), true);
  }
  // The pattern is painted over a copy of the box; the copy is then laid on the page through
  // the glyphs' coverage, each pixel once.
  const size_t rowBytes = static_cast<size_t>(x1 - x0 + 1) * splashPixelBytes[pixmap->format()];
  for (int y = y0; y <= y1; ++y) {
    std::memcpy(glyphBackdrop->pixelAddress(x0 - ox, y - oy), pixmap->pixelAddress(x0 - ox, y - oy),
                rowBytes);
  }
  std::unique_ptr<SplashRaster> backdropRaster(new SplashRaster(glyphBackdrop, ox, oy));
  backdropRaster->resetClipRect(x0, y0, x1 + 1, y1 + 1);
  glyphFill.box[0] = x0, glyphFill.box[1] = y0, glyphFill.box[2] = x1, glyphFill.box[3] = y1;
  glyphFill.open = true;
  pushOffPage(OffPageKind::kGlyphFill, glyphBackdrop, backdropRaster.release(), boxPixels);
  // Opacity, blend mode and soft mask apply as the copy is laid on the page.
  syncAllState(state);
  box[0] = x0;
  box[1] = y0;
  box[2] = x1 + 1.0;
  box[3] = y1 + 1.0;
  return true;
}

void SplashOutputDev::endPatternGlyphFill(GfxGraphicsState *) {
  if (!glyphFill.open || !popOffPageThrough(OffPageKind::kGlyphFill)) {
    return;
  }
  const int x0 = glyphFill.box[0], y0 = glyphFill.box[1];
  SplashTile tile;
  tile.width = glyphFill.box[2] - x0 + 1;
  tile.height = glyphFill.box[3] - y0 + 1;
  const size_t n = static_cast<size_t>(tile.width) * static_cast<size_t>(tile.height);
  tile.colors.assign(4 * n, 0);
  tile.alphas.assign(n, 0);
  const int bytes = splashPixelBytes[glyphBackdrop->format()];
  const double alpha = raster->fillAlpha();
  const int ox = raster->originX(), oy = raster->originY();
  size_t i = 0;
  for (int y = y0; y < y0 + tile.height; ++y) {
    const unsigned char *coverage = glyphMask->pixelAddress(x0 - ox, y - oy);
    const unsigned char *color = glyphBackdrop->pixelAddress(x0 - ox, y - oy);
    for (int x = 0; x < tile.width; ++x, ++i) {
      std::memcpy(&tile.colors[4 * i], color + static_cast<size_t>(x) * bytes, bytes);
      const double a = coverage[x] * alpha;
      tile.alphas[i] = static_cast<unsigned char>(a >= 255 ? 255 : a > 0 ? a + 0.5 : 0);
    }
  }
  int painted[4];
  raster->paintTileAt(x0, y0, tile, painted);
  pagePainted = 1;
}

GfxDrawPath *SplashOutputDev::endPatternGlyphs(GfxGraphicsState *state) {
  std::unique_ptr<SplashVectorPath> kept(patternGlyphs);
  patternGlyphs = nullptr;
  if (!kept || kept->length() == 0) {
    return nullptr;
  }
  return userSpacePath(kept.get(), state);
}

void SplashOutputDev::closeTextObject(GfxGraphicsState *) {
  if (textClip && !textClipUnknown) {
    recordCaptureClip(textClip, false);
    raster->intersectClipPath(textClip, false);
  }
  dropTextClip();
}

void SplashOutputDev::dropTextClip() {
  delete textClip;
  textClip = nullptr;
  textClipUnknown = false;
}

//------------------------------------------------------------------------ Type 3 glyphs

namespace {

// Bytes of one glyph of a box; a glyph over this makes no cache.
constexpr double kMaxGlyphBytes = 1 << 20;

bool sameCache(const Type3GlyphCache *cache, const GfxFontRef &ref, const double *ctm) {
  return cache->fontNumber == ref.number && cache->fontGeneration == ref.generation &&
         cache->matrix[0] == ctm[0] && cache->matrix[1] == ctm[1] && cache->matrix[2] == ctm[2] &&
         cache->matrix[3] == ctm[3];
}

// The device box of four corners through the CTM.
void deviceBox(const double *ctm, double x0, double y0, double x1, double y1, double *xMin,
               double *yMin, double *xMax, double *yMax) {
  const double xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y0, y1};
  *xMin = *yMin = HUGE_VAL;
  *xMax = *yMax = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    const double x = ctm[0] * xs[i] + ctm[2] * ys[i] + ctm[4];
    const double y = ctm[1] * xs[i] + ctm[3] * ys[i] + ctm[5];
    *xMin = std::fmin(*xMin, x);
    *xMax = std::fmax(*xMax, x);
    *yMin = std::fmin(*yMin, y);
    *yMax = std::fmax(*yMax, y);
  }
}

SplashGlyphImage slotImage(const Type3GlyphCache *cache, unsigned char *slot) {
  SplashGlyphImage image;
  image.x = -cache->boxX;
  image.y = -cache->boxY;
  image.w = cache->boxWidth;
  image.h = cache->boxHeight;
  image.aa = cache->antialias;
  image.data = slot;
  image.freeData = false;
  return image;
}

} // namespace

Type3GlyphCache *SplashOutputDev::makeType3Cache(GfxGraphicsState *state) {
  const double *ctm = state->ctm;
  const double xt = ctm[4], yt = ctm[5];
  const double *bbox = state->font->fontBBox();
  double xMin, yMin, xMax, yMax;
  if (bbox[0] == 0 && bbox[1] == 0 && bbox[2] == 0 && bbox[3] == 0) {
    xMin = xt - 5, xMax = xt + 25;
    yMin = yt - 30, yMax = yt + 15;
  } else {
    deviceBox(ctm, bbox[0], bbox[1], bbox[2], bbox[3], &xMin, &yMin, &xMax, &yMax);
  }
  const double boxX = std::floor(xMin - xt), boxY = std::floor(yMin - yt);
  const double boxW = std::ceil(xMax) - std::floor(xMin) + 3;
  const double boxH = std::ceil(yMax) - std::floor(yMin) + 3;
  const bool aa = pixelFormat != kPixelMono1;
  if (!std::isfinite(boxX) || !std::isfinite(boxY) || !std::isfinite(boxW) ||
      !std::isfinite(boxH) || boxW * boxH > kMaxGlyphBytes * (aa ? 1 : 8) ||
      std::fabs(boxX) > kMaxGlyphBytes || std::fabs(boxY) > kMaxGlyphBytes) {
    return nullptr;
  }
  const int w = static_cast<int>(boxW), h = static_cast<int>(boxH);
  const int bytes = aa ? w * h : ((w + 7) / 8) * h;
  if (bytes > kMaxGlyphBytes) {
    return nullptr;
  }

  // The place at the front: the least recently used cache no glyph is drawing with goes when
  // all are taken.
  if (type3CacheCount == kType3CacheSlots) {
    int victim = -1;
    for (int i = kType3CacheSlots - 1; i >= 0 && victim < 0; --i) {
      bool used = false;
      for (const Type3GlyphFrame *f = type3Stack; f; f = f->next) {
        used = used || f->cache == type3Caches[i];
      }
      if (!used) {
        victim = i;
      }
    }
    if (victim < 0) {
      return nullptr;
    }
    delete type3Caches[victim];
    for (int i = victim; i < kType3CacheSlots - 1; ++i) {
      type3Caches[i] = type3Caches[i + 1];
    }
    --type3CacheCount;
  }
  Type3GlyphCache *cache = new Type3GlyphCache();
  const GfxFontRef ref = state->font->identity();
  cache->fontNumber = ref.number;
  cache->fontGeneration = ref.generation;
  for (int i = 0; i < 4; ++i) {
    cache->matrix[i] = ctm[i];
  }
  cache->boxX = static_cast<int>(boxX);
  cache->boxY = static_cast<int>(boxY);
  cache->boxWidth = w;
  cache->boxHeight = h;
  cache->antialias = aa;
  cache->bytesPerGlyph = bytes;
  cache->setCount = bytes <= 256 ? 8 : bytes <= 512 ? 4 : bytes <= 1024 ? 2 : 1;
  cache->data.assign(static_cast<size_t>(cache->setCount) * Type3GlyphCache::kWays * bytes, 0);
  cache->tags.resize(static_cast<size_t>(cache->setCount) * Type3GlyphCache::kWays);
  for (size_t i = 0; i < cache->tags.size(); ++i) {
    cache->tags[i].age = static_cast<unsigned short>(i % Type3GlyphCache::kWays);
  }
  for (int i = type3CacheCount; i > 0; --i) {
    type3Caches[i] = type3Caches[i - 1];
  }
  type3Caches[0] = cache;
  ++type3CacheCount;
  return cache;
}

namespace {

// The glyph's advance along the page's x axis, as the text reads it, against its glyph matrix
// (the CTM while its procedure runs, whose second entry is its advance down the page): the
// matrix's first entry without the horizontal scaling's size, in the sense of the font size.
double type3Advance(const GfxGraphicsState &state) {
  const double scaling = std::fabs(state.horizontalScaling);
  if (!(scaling > 0) || !(state.fontSize != 0)) {
    return 0;
  }
  return (state.fontSize > 0 ? state.ctm[0] : -state.ctm[0]) / scaling;
}

} // namespace

bool SplashOutputDev::enterType3Glyph(GfxGraphicsState *state, double, double, double, double,
                                      unsigned int code, const unsigned int *unicode,
                                      int unicodeCount) {
  // The shapes a procedure paints are not gathered into the text clip.
  if (state->renderMode >= 4 && state->renderMode <= 7) {
    textClipUnknown = true;
  }
  // The deck and the site write a glyph that gives a character (or stands in a span whose
  // replacement text they write) as a line of text where it reads rightwards along the page:
  // drawn on the page, it would show a second time in the pictures cut from it. Glyphs drawn
  // off the page (into a tile, a pattern's mask or a soft mask) are not the page's text, and
  // a turned or slanted glyph is drawn, its word written unpainted over it.
  if (capturesForPlacedText() && slotFrames == 0 && patternStencils.empty() &&
      tileFrames.empty() && !raster->softMaskLayer() &&
      (replacedLevel > 0 || givesCharacter(unicode, unicodeCount)) &&
      readsRightwards(type3Advance(*state), state->ctm[1])) {
    return true;
  }
  Type3GlyphFrame *frame = new Type3GlyphFrame();
  frame->code = code;
  frame->originX = state->ctm[4];
  frame->originY = state->ctm[5];
  if (state->font) {
    const GfxFontRef ref = state->font->identity();
    Type3GlyphCache *cache = nullptr;
    for (int i = 0; i < type3CacheCount; ++i) {
      if (sameCache(type3Caches[i], ref, state->ctm)) {
        cache = type3Caches[i];
        for (int j = i; j > 0; --j) {
          type3Caches[j] = type3Caches[j - 1];
        }
        type3Caches[0] = cache;
        break;
      }
    }
    if (!cache) {
      cache = makeType3Cache(state);
    }
    if (cache) {
      const int set = static_cast<int>(code & static_cast<unsigned int>(cache->setCount - 1));
      for (int way = 0; way < cache->ways; ++way) {
        const Type3GlyphCache::Tag &tag = cache->tags[set * cache->ways + way];
        if ((tag.age & Type3GlyphCache::kValid) && tag.code == (code & 0xffff)) {
          const SplashGlyphImage image = slotImage(
              cache, &cache->data[static_cast<size_t>(set * cache->ways + way) *
                                  cache->bytesPerGlyph]);
          raster->paintGlyphImage(frame->originX, frame->originY, &image);
          delete frame;
          return true;
        }
      }
    }
    frame->cache = cache;
  }
  frame->next = type3Stack;
  type3Stack = frame;
  return false;
}

void SplashOutputDev::setType3Advance(GfxGraphicsState *, double, double) {}

void SplashOutputDev::setType3Bounds(GfxGraphicsState *state, double, double, double llx,
                                     double lly, double urx, double ury) {
  Type3GlyphFrame *frame = type3Stack;
  if (!frame || frame->boundsSeen) {
    return;
  }
  frame->boundsSeen = true;
  Type3GlyphCache *cache = frame->cache;
  if (!cache || frame->mixing) {
    return;
  }
  const double xt = frame->originX, yt = frame->originY;
  double xMin, yMin, xMax, yMax;
  deviceBox(state->ctm, llx, lly, urx, ury, &xMin, &yMin, &xMax, &yMax);
  if (!(xMin - xt >= cache->boxX && yMin - yt >= cache->boxY &&
        xMax - xt <= cache->boxX + cache->boxWidth &&
        yMax - yt <= cache->boxY + cache->boxHeight)) {
    reportError(-1, "Bad bounding box in Type 3 glyph");
    return;
  }

  // The slot: the oldest way of the glyph's set.
  const int set = static_cast<int>(frame->code & static_cast<unsigned int>(cache->setCount - 1));
  for (int way = 0; way < cache->ways; ++way) {
    Type3GlyphCache::Tag &tag = cache->tags[set * cache->ways + way];
    if ((tag.age & ~Type3GlyphCache::kValid) == Type3GlyphCache::kWays - 1) {
      tag.code = static_cast<unsigned short>(frame->code & 0xffff);
      tag.age = Type3GlyphCache::kValid;
      frame->tag = &tag;
      frame->slot =
          &cache->data[static_cast<size_t>(set * cache->ways + way) * cache->bytesPerGlyph];
    } else {
      tag.age = static_cast<unsigned short>((tag.age & Type3GlyphCache::kValid) |
                                            ((tag.age & ~Type3GlyphCache::kValid) + 1));
    }
  }
  if (!frame->slot) {
    return; // ages out of order: drawn uncached
  }

  // Drawing moves to a glyph-size raster painting coverage with the page's line state.
  frame->savedPixmap = pixmap;
  frame->savedRaster = raster;
  frame->savedE = state->ctm[4];
  frame->savedF = state->ctm[5];
  const SplashPixelFormat format = cache->antialias ? kPixelMono8 : kPixelMono1;
  SplashRaster *pageRaster = raster;
  pixmap = new SplashPixmap(cache->boxWidth, cache->boxHeight, 1, format, true);
  raster = new SplashRaster(pixmap);
  const unsigned char clear[4] = {0, 0, 0, 0};
  raster->clearTo(clear);
  const unsigned char coverage[4] = {static_cast<unsigned char>(cache->antialias ? 255 : 1), 0,
                                     0, 0};
  raster->useFillPattern(new SplashSolidColor(coverage));
  raster->useStrokePattern(new SplashSolidColor(coverage));
  raster->setLineWidth(pageRaster->lineWidth());
  raster->setLineCap(pageRaster->lineCap());
  raster->setLineJoin(pageRaster->lineJoin());
  raster->setMiterLimit(pageRaster->miterLimit());
  raster->setFlatness(pageRaster->flatness());
  raster->setLineDash(pageRaster->lineDash(), pageRaster->lineDashLength(),
                      pageRaster->lineDashPhase());
  state->ctm[4] = -cache->boxX;
  state->ctm[5] = -cache->boxY;
  ++slotFrames;
}

void SplashOutputDev::markType3GlyphMixing(GfxGraphicsState *) {
  if (type3Stack) {
    type3Stack->mixing = true;
  }
}

void SplashOutputDev::leaveType3Glyph(GfxGraphicsState *state) {
  if (type3Stack) {
    popType3Frame(state);
  }
}

void SplashOutputDev::popType3Frame(GfxGraphicsState *state) {
  Type3GlyphFrame *frame = type3Stack;
  type3Stack = frame->next;
  if (frame->slot) {
    const Type3GlyphCache *cache = frame->cache;
    const int rowBytes = cache->antialias ? cache->boxWidth : (cache->boxWidth + 7) / 8;
    for (int y = 0; y < cache->boxHeight; ++y) {
      std::memcpy(frame->slot + static_cast<size_t>(y) * rowBytes,
                  pixmap->data() + static_cast<long>(y) * pixmap->rowSize(), rowBytes);
    }
    delete raster;
    delete pixmap;
    pixmap = frame->savedPixmap;
    raster = frame->savedRaster;
    --slotFrames;
    if (state) {
      state->ctm[4] = frame->savedE;
      state->ctm[5] = frame->savedF;
      const SplashGlyphImage image = slotImage(cache, frame->slot);
      raster->paintGlyphImage(frame->originX, frame->originY, &image);
    }
  }
  delete frame;
}
