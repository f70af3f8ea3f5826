/*
 * Builds a font from its PDF dictionary and holds what simple and CID fonts share: names, kind,
 * descriptor values and access to the font program. makeFont reads the base name, and
 * makeFontOrThrow picks the class by "Subtype". readFontDescriptor can change the kind to suit the
 * embedded file, so findExternalFontFile, which chooses file extensions by kind, has to run after
 * it. The descriptor step keeps just a reference to the embedded program and the lookup just a
 * path; loadEmbeddedFile and loadExternalFile fetch the bytes later. fontName and declaredFontName
 * may be one and the same string, which matters wherever either is freed.
 */
#include "fonts/GfxFont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/ErrorReport.h"
#include "fonts/FontEncodings.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphNameTable.h"
#include "pdf/ByteString.h"
#include "pdf/DataFile.h"
#include "pdf/Memory.h"
#include "pdf/PdfObject.h"
#include "pdf/Stream.h"
#include "pdf/XrefTable.h"

//------------------------------------------------------------------------
// construction

GfxFont::GfxFont(const char *tagA, GfxFontRef identity, ByteString *nameA, GfxFontKind kindA)
    : tagString(new ByteString(tagA ? tagA : "")), id(identity), fontName(nameA),
      declaredFontName(nameA), fontKind(kindA), fontFlags(kFontFlagSerif), embeddedName(nullptr),
      embeddedFile{-1, -1}, externalFile(nullptr), matrix{1, 0, 0, 1, 0, 0}, bbox{0, 0, 0, 0},
      missingWidthValue(0), ascentValue(0.95), descentValue(-0.35), descriptorFlagBits(0),
      italicAngleValue(0), fontWeightValue(0), okFlag(false) {}

// Called by a derived constructor that is about to throw. The base destructor still runs then, so
// both pointers are cleared to keep it from deleting a string the caller will free. A separate
// fontName belongs to the font and is freed here.
void GfxFont::giveBackName() {
  if (fontName != declaredFontName) {
    delete fontName;
  }
  fontName = nullptr;
  declaredFontName = nullptr;
}

GfxFont::~GfxFont() {
  delete tagString;
  // The two names start out as the same pointer; comparing them first keeps a shared string from
  // being deleted twice.
  if (fontName != declaredFontName) {
    delete fontName;
  }
  delete declaredFontName;
  delete embeddedName;
  delete externalFile;
}

GfxFont *GfxFont::makeFont(XrefTable *xref, const char *tag, GfxFontRef identity,
                           PdfDict *fontDict) {
  // Holds the name until construction has succeeded, so an exception from a font constructor frees
  // it here. It stays null when "BaseFont" is absent or not a name.
  std::unique_ptr<ByteString> name;
  PdfObject obj;
  if (fontDict->getResolved("BaseFont", &obj)->isName()) {
    name.reset(new ByteString(obj.nameValue()));
  }
  GfxFont *font = makeFontOrThrow(xref, tag, identity, fontDict, name.get());
  name.release(); // the font's
  return font;
}

// makeFont once the name is read: a font that cannot be made leaves the name to the caller.
GfxFont *GfxFont::makeFontOrThrow(XrefTable *xref, const char *tag, GfxFontRef identity,
                                  PdfDict *fontDict, ByteString *name) {
  PdfObject obj;
  fontDict->getResolved("Subtype", &obj);
  if (obj.isNameEqual("Type1") || obj.isNameEqual("MMType1")) {
    return new Gfx8BitFont(xref, tag, identity, name, kFontKindType1, fontDict);
  }
  if (obj.isNameEqual("Type1C")) {
    return new Gfx8BitFont(xref, tag, identity, name, kFontKindType1C, fontDict);
  }
  if (obj.isNameEqual("Type3")) {
    return new Gfx8BitFont(xref, tag, identity, name, kFontKindType3, fontDict);
  }
  if (obj.isNameEqual("TrueType")) {
    // Tried before the simple font because a null result takes nothing: `name` is then still free
    // to be handed to Gfx8BitFont.
    if (GfxCIDFont *gbk = GfxCIDFont::readAsGbk(tag, identity, name, fontDict)) {
      return gbk;
    }
    return new Gfx8BitFont(xref, tag, identity, name, kFontKindTrueType, fontDict);
  }
  if (obj.isNameEqual("Type0")) {
    return new GfxCIDFont(xref, tag, identity, name, fontDict);
  }
  // An unknown or missing "Subtype" is reported but still yields a simple font, which keeps
  // makeFont's promise never to return null.
  reportError(-1, "Unknown font type: '%s'", obj.isName() ? obj.nameValue() : "???");
  return new Gfx8BitFont(xref, tag, identity, name, kFontKindUnknown, fontDict);
}

//------------------------------------------------------------------------
// font descriptor

namespace {

void reportFileMismatch() {
  reportError(-1, "Mismatch between font type and embedded font file");
}

} // namespace

// Ascent, descent, bounding box and embedded name are not reset here, so without usable descriptor
// entries they keep what they had, such as the constructor's 0.95 and -0.35. Of the three font
// file keys, the first one holding a reference wins.
void GfxFont::readFontDescriptor(PdfDict *fontDict) {
  fontFlags = kFontFlagSerif;
  embeddedFile = {-1, -1};
  missingWidthValue = 0;
  descriptorFlagBits = 0;
  italicAngleValue = 0;
  fontWeightValue = 0;

  PdfObject desc;
  if (!fontDict->getResolved("FontDescriptor", &desc)->isDict()) {
    return;
  }
  PdfObject obj;
  if (desc.dictGetResolved("Flags", &obj)->isInt()) {
    fontFlags = obj.intValue();
    // Kept apart from fontFlags, which falls back to serif: here 0 remains when the descriptor
    // gives no flags.
    descriptorFlagBits = fontFlags;
  }
  if (desc.dictGetResolved("ItalicAngle", &obj)->isNumber() && std::isfinite(obj.numberValue())) {
    italicAngleValue = obj.numberValue();
  }
  if (desc.dictGetResolved("FontWeight", &obj)->isNumber()) {
    const double weight = obj.numberValue();
    // The range is tested on the double, so the cast cannot overflow: 400.5 becomes 400, while
    // 1200 becomes 0, meaning unknown.
    fontWeightValue = weight >= 1 && weight <= 1000 ? static_cast<int>(weight) : 0;
  }
  if (desc.dictGetResolved("FontName", &obj)->isName()) {
    // Allocated before the old name is deleted; if the allocation throws, embeddedName still
    // points to a live string for the destructor.
    ByteString *const replacement = new ByteString(obj.nameValue());
    delete embeddedName;
    embeddedName = replacement;
  }

  bool haveFile = false;
  // Read raw because the reference itself is what gets stored; resolving it would give the stream
  // and lose the object number.
  if (desc.dictGetRaw("FontFile", &obj)->isRef()) {
    embeddedFile = {obj.refNumber(), obj.refGeneration()};
    haveFile = true;
    if (fontKind != kFontKindType1) {
      reportFileMismatch();
      fontKind = kFontKindType1;
    }
  }
  if (!haveFile && desc.dictGetRaw("FontFile2", &obj)->isRef()) {
    embeddedFile = {obj.refNumber(), obj.refGeneration()};
    haveFile = true;
    if (fontKind != kFontKindTrueType && fontKind != kFontKindCIDType2) {
      reportFileMismatch();
      // A CIDType0 font moves to CIDType2 and so stays a CID kind.
      fontKind = fontKind == kFontKindCIDType0 ? kFontKindCIDType2 : kFontKindTrueType;
    }
  }
  if (!haveFile && desc.dictGetRaw("FontFile3", &obj)->isRef()) {
    PdfObject stream;
    // The format is named in the stream's own dictionary, so the stream is resolved here while
    // `obj` keeps the reference. With a missing or unknown "Subtype" embeddedFile stays at -1, as
    // if nothing were embedded.
    if (desc.dictGetResolved("FontFile3", &stream)->isStream()) {
      PdfObject subtype;
      PdfDict *streamDict = stream.streamDict();
      if (streamDict) {
        streamDict->getResolved("Subtype", &subtype);
      }
      GfxFontRef ref = {obj.refNumber(), obj.refGeneration()};
      if (!subtype.isName()) {
        reportError(-1, "Unknown embedded font type '%s'", "???");
      } else if (subtype.isNameEqual("Type1")) {
        embeddedFile = ref;
        if (fontKind != kFontKindType1) {
          reportFileMismatch();
          fontKind = kFontKindType1;
        }
      } else if (subtype.isNameEqual("Type1C")) {
        embeddedFile = ref;
        // Type1 with a Type1C program is an accepted pairing: the kind changes without a report.
        if (fontKind != kFontKindType1 && fontKind != kFontKindType1C) {
          reportFileMismatch();
        }
        fontKind = kFontKindType1C;
      } else if (subtype.isNameEqual("TrueType")) {
        embeddedFile = ref;
        if (fontKind != kFontKindTrueType) {
          reportFileMismatch();
          fontKind = kFontKindTrueType;
        }
      } else if (subtype.isNameEqual("CIDFontType0C")) {
        embeddedFile = ref;
        // As with Type1C, a CIDType0 font passes to the compact kind without a report.
        if (fontKind != kFontKindCIDType0) {
          reportFileMismatch();
        }
        fontKind = kFontKindCIDType0C;
      } else {
        reportError(-1, "Unknown embedded font type '%s'", subtype.nameValue());
      }
    }
  }

  if (desc.dictGetResolved("MissingWidth", &obj)->isNumber()) {
    missingWidthValue = obj.numberValue();
  }
  // Zero counts as not given and leaves the earlier value. An ascent of 905 becomes 0.905.
  if (desc.dictGetResolved("Ascent", &obj)->isNumber() && obj.numberValue() != 0) {
    ascentValue = obj.numberValue() * 0.001;
  }
  if (desc.dictGetResolved("Descent", &obj)->isNumber() && obj.numberValue() != 0) {
    descentValue = obj.numberValue() * 0.001;
    // Descent is kept at or below zero even if written without its sign: 212 gives 0.212, then
    // -0.212.
    if (descentValue > 0) {
      descentValue = -descentValue;
    }
  }
  if (desc.dictGetResolved("FontBBox", &obj)->isArray()) {
    readNumberArray(obj, bbox, 4, 0.001);
  }
}

void GfxFont::findExternalFontFile() {
  // The null entry ends each list, since no length is passed along with it.
  static const char *type1Extensions[] = {".pfa", ".pfb", ".ps", "", nullptr};
  static const char *trueTypeExtensions[] = {".ttf", nullptr};
  if (!fontName || !globalConfig) {
    return;
  }
  const char **extensions = nullptr;
  if (fontKind == kFontKindType1) {
    extensions = type1Extensions;
  } else if (fontKind == kFontKindTrueType) {
    extensions = trueTypeExtensions;
  } else {
    return;
  }
  delete externalFile;
  externalFile = globalConfig->locateFontFile(fontName, extensions);
}

// Null means nothing was merged, and `existing` is then still the caller's to keep or free;
// overwriting the only pointer to it with this result would lose it.
CodeToUnicodeMap *GfxFont::readToUnicodeCMap(PdfDict *fontDict, unsigned int codeLengths,
                                             CodeToUnicodeMap *existing) {
  PdfObject stream;
  if (!fontDict->getResolved("ToUnicode", &stream)->isStream()) {
    return nullptr;
  }
  char *data = nullptr;
  int length = 0;
  if (!readFontStream(stream, kMaxFontStreamBytes, &data, &length)) {
    reportError(-1, "ToUnicode CMap stream is larger than %d bytes", kMaxFontStreamBytes);
    return nullptr;
  }
  // Frees the buffer on each way out from here, including an exception while the map is built.
  const std::unique_ptr<char, MemFreeDeleter> held(data);
  ByteString text(data ? data : "", length);
  if (existing) {
    existing->mergeToUnicodeCMapOfLengths(&text, codeLengths);
    return existing;
  }
  return CodeToUnicodeMap::fromToUnicodeCMapOfLengths(&text, codeLengths);
}

namespace {

// The character of the Symbol encoding that a symbol cmap's code U+F0xx stands for; other
// values, and codes the encoding leaves empty, stay as they are.
Unicode symbolCharacter(Unicode u) {
  if (u < 0xF020 || u > 0xF0FF) {
    return u;
  }
  // The range test above leaves indexes 0x20 to 0xFF. For example U+F061 gives index 0x61, named
  // alpha in the Symbol encoding, and so U+03B1.
  const char *name = symbolEncoding[u - 0xF000];
  if (!name) {
    return u;
  }
  const Unicode v =
      globalConfig ? globalConfig->unicodeForGlyphName(name) : builtinUnicodeForGlyphName(name);
  // Zero means the name has no known character, so the private-use value is kept.
  return v ? v : u;
}

} // namespace

// Compares the bare family name: "ABCDEF+Symbol,Bold" loses its tag, then its style, and matches
// as "Symbol". "SymbolStd" does not match, as the comparison is exact.
bool GfxFont::isSymbolFont() const {
  if (!fontName) {
    return false;
  }
  std::string name(fontName->chars(), static_cast<size_t>(fontName->length()));
  // A subset's tag: six capital letters and "+".
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    name.erase(0, 7);
  }
  const size_t style = name.find_first_of(",-");
  // Without a comma or hyphen `style` is npos, and substr then returns the whole name.
  const std::string family = name.substr(0, style);
  return family == "Symbol" || family == "SymbolMT";
}

void GfxFont::readSymbolPrivateUse(CodeToUnicodeMap *map) const {
  // The null test lets a caller pass on the result of readToUnicodeCMap unchecked.
  if (map && isSymbolFont()) {
    map->replaceValues(symbolCharacter);
  }
}

//------------------------------------------------------------------------
// font files

char *GfxFont::loadEmbeddedFile(XrefTable *xref, int *length) {
  *length = 0;
  if (embeddedFile.number == -1 || !xref) {
    return nullptr;
  }
  PdfObject stream;
  if (!xref->loadObject(embeddedFile.number, embeddedFile.generation, &stream)->isStream()) {
    reportError(-1, "Embedded font file is not a stream");
    // Later calls then stop at the first test instead of reporting again. An oversized stream, by
    // contrast, keeps its reference.
    embeddedFile.number = -1;
    return nullptr;
  }
  char *data = nullptr;
  if (!readFontStream(stream, kMaxFontStreamBytes, &data, length)) {
    reportError(-1, "Embedded font file is larger than %d bytes", kMaxFontStreamBytes);
    return nullptr;
  }
  return data;
}

char *GfxFont::loadExternalFile(int *length) const {
  *length = 0;
  if (!externalFile) {
    return nullptr;
  }
  // Only regular files are opened, so a device or pipe in a font folder cannot block.
  FILE *f = openDataFile(externalFile->chars(), LONG_MAX);
  if (!f) {
    reportError(-1, "External font file '%s' vanished", externalFile->chars());
    return nullptr;
  }
  // Stays -1 if the seek fails, so that a failed seek and a failed ftell share one error path
  // below.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    size = std::ftell(f);
  }
  // Checked while still a long; past this point the size is at most 67108864 and fits the int
  // casts.
  if (size < 0 || size > kMaxFontStreamBytes) {
    if (size < 0) {
      reportError(-1, "Error reading external font file '%s'", externalFile->chars());
    } else {
      reportError(-1, "External font file '%s' is larger than %d bytes", externalFile->chars(),
                  kMaxFontStreamBytes);
    }
    std::fclose(f);
    return nullptr;
  }
  // Measuring left the position at the end of the file, where fread would get nothing.
  std::fseek(f, 0, SEEK_SET);
  char *data;
  // The open file has no owning object, so it must be closed by hand before the exception goes on.
  try {
    data = static_cast<char *>(memAlloc(static_cast<int>(size)));
  } catch (...) {
    std::fclose(f);
    throw;
  }
  // A null buffer counts as zero bytes read: that is reported for a file with content, but matches
  // the size of an empty one.
  size_t n = data ? std::fread(data, 1, static_cast<size_t>(size), f) : 0;
  if (n != static_cast<size_t>(size)) {
    reportError(-1, "Error reading external font file '%s'", externalFile->chars());
  }
  std::fclose(f);
  // A short read returns what was read.
  *length = static_cast<int>(n);
  return data;
}
