/*
 * Serves fonts whose character codes are single bytes. Construction fills tables of 256 glyph
 * names, Unicode values and widths, and decodeNextChar then only indexes them. The steps of read
 * depend on each other: the encoding settles the names, the names give Unicode values and fallback
 * widths, and the space search needs both the final Unicode map and the widths. Names may be
 * static strings or owned copies, so a flag for each code tells releaseOwn what to free. The
 * TrueType glyph map and the Type 3 lookups work later from the same names and flags.
 */
#include "fonts/GfxFont.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/ErrorReport.h"
#include "fonts/BuiltinFontMetrics.h"
#include "fonts/BuiltinWidthTable.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "fonts/FontEncodings.h"
#include "fonts/GfxFontHelpers.h"
#include "fonts/GlobalConfig.h"
#include "fonts/GlyphUnicodes.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"

namespace {

// Both members point to string literals, so a result of baseFontForAlias lives as long as the
// program and is not freed.
struct BaseFontAlias {
  const char *alias;
  const char *baseFont;
};

// Font names (spaces removed) that stand for a base-14 font; sorted by alias in byte order.
const BaseFontAlias baseFontAliases[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};
constexpr int kBaseFontAliasCount = sizeof(baseFontAliases) / sizeof(baseFontAliases[0]);
static_assert(kBaseFontAliasCount == 51, "alias table");

// The base-14 name a font name stands for, or null.
const char *baseFontForAlias(const ByteString *name) {
  // Spaces are dropped before the lookup, so "Times New Roman" and "TimesNewRoman" find the same
  // entry. Case and punctuation still count.
  std::string squeezed;
  for (int i = 0; i < name->length(); ++i) {
    if (name->charAt(i) != ' ') {
      squeezed += name->charAt(i);
    }
  }
  // Binary search that keeps the last alias at or before the name in [lo, hi). For "ArialMT" the
  // probes are 25, 12, 6, 9, 10 and 11, which leaves lo at 10. A name before the first alias also
  // ends with lo at 0, so the equality test below is what decides a match.
  int lo = 0;
  int hi = kBaseFontAliasCount;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (std::strcmp(squeezed.c_str(), baseFontAliases[mid].alias) >= 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // A name with a NUL byte never equals an alias.
  if (squeezed.size() == std::strlen(squeezed.c_str()) &&
      std::strcmp(squeezed.c_str(), baseFontAliases[lo].alias) == 0) {
    return baseFontAliases[lo].baseFont;
  }
  return nullptr;
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexLetter(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHexDigit(char c) {
  return isAsciiDigit(c) || isHexLetter(c);
}

// Expects a character that passed isHexDigit; 'B' and 'b' both give 11.
int hexValue(char c) {
  if (isAsciiDigit(c)) {
    return c - '0';
  }
  return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// A glyph name such as "G0A" or "1f": hexadecimal digits that include a letter.
bool marksHexNames(const char *name) {
  size_t n = std::strlen(name);
  // "G4A" counts but "G41" does not, because digits alone could as well be decimal. One name that
  // counts makes read treat the numeric names of the whole font as hexadecimal.
  if (n == 3 && isAsciiLetter(name[0]) && isHexDigit(name[1]) && isHexDigit(name[2])) {
    return isHexLetter(name[1]) || isHexLetter(name[2]);
  }
  if (n == 2 && isHexDigit(name[0]) && isHexDigit(name[1])) {
    return isHexLetter(name[0]) || isHexLetter(name[1]);
  }
  return false;
}

// Leading decimal digits of a short name (at most six characters).
int leadingDecimal(const char *s) {
  int v = 0;
  // Stops at the first character that is not a digit, so a suffix is ignored: "65a" gives 65. The
  // length limit keeps the value below one million, well inside an int.
  for (; isAsciiDigit(*s); ++s) {
    v = v * 10 + (*s - '0');
  }
  return v;
}

// The character code a numeric glyph name ("g65", "c32", "0A" in a hexadecimal font) stands
// for, or -1.
int numericNameCode(const char *s, bool hexNames) {
  size_t n = std::strlen(s);
  // The same name reads differently by mode: "G10" is 16 here, but 10 by the decimal rule for one
  // leading character further down.
  if (hexNames && n == 3 && isAsciiLetter(s[0]) && isHexDigit(s[1]) && isHexDigit(s[2])) {
    return hexValue(s[1]) * 16 + hexValue(s[2]);
  }
  if (hexNames && n == 2 && isHexDigit(s[0]) && isHexDigit(s[1])) {
    return hexValue(s[0]) * 16 + hexValue(s[1]);
  }
  // Bare digits are decimal only when the font has no hexadecimal names; otherwise "41" has
  // already been taken above as 65.
  if (!hexNames && n >= 2 && n <= 4 && isAsciiDigit(s[0]) && isAsciiDigit(s[1])) {
    return leadingDecimal(s);
  }
  // One leading character, then two others after it for the next test: "g65" and "ch65" both give
  // 65. These rules also run for hexadecimal fonts, so "g100" gives 100 there. A result can exceed
  // 255, as with "g999", and the caller drops it.
  if (n >= 3 && n <= 5 && isAsciiDigit(s[1]) && isAsciiDigit(s[2])) {
    return leadingDecimal(s + 1);
  }
  if (n >= 4 && n <= 6 && isAsciiDigit(s[2]) && isAsciiDigit(s[3])) {
    return leadingDecimal(s + 2);
  }
  return -1;
}

// An OpenType program with CFF outlines, which the font readers do not take.
bool isOpenTypeCff(const char *data, int length) {
  // The length test comes first so that memcmp does not read past a very short buffer.
  return length >= 4 && std::memcmp(data, "OTTO", 4) == 0;
}

} // namespace

//------------------------------------------------------------------------
// construction

Gfx8BitFont::Gfx8BitFont(XrefTable *xref, const char *tagA, GfxFontRef identity,
                         ByteString *nameA, GfxFontKind kindA, PdfDict *fontDict)
    : GfxFont(tagA, identity, nameA, kindA), toUnicode(nullptr), hasEncodingFlag(false),
      usesMacRomanFlag(false) {
  // The tables must be in a known state before read can throw, since releaseOwn looks at every
  // ownership flag and at toUnicode.
  for (int code = 0; code < 256; ++code) {
    names[code] = nullptr;
    ownsName[code] = false;
    byNamingRules[code] = false;
    widthValues[code] = 0;
  }
  charProcs.initNull();
  resources.initNull();
  // A failed allocation frees what this part of the font holds (the base frees its own).
  try {
    read(xref, fontDict);
  } catch (...) {
    // The destructor of this class does not run when its constructor throws, so the owned names
    // and the Unicode map have to be released by hand here.
    releaseOwn();
    giveBackName();
    throw;
  }
}

// Fills the whole font from its dictionary. Missing or malformed entries fall back to defaults
// instead of stopping the load; only an exception leaves okFlag unset by this method.
void Gfx8BitFont::read(XrefTable *xref, PdfDict *fontDict) {
  // Alias names of the base-14 fonts.
  if (fontName) {
    if (const char *base = baseFontForAlias(fontName)) {
      fontName = new ByteString(base);
    }
  }

  // Metrics of a base-14 font.
  BuiltinFontMetrics *builtin = fontName ? findBuiltinFont(fontName) : nullptr;
  // Needs a non-null builtin. The table is in thousandths of the font size, so an ascent of 750
  // becomes 0.75.
  auto useBuiltinMetrics = [&] {
    ascentValue = builtin->ascent * 0.001;
    descentValue = builtin->descent * 0.001;
    for (int i = 0; i < 4; ++i) {
      bbox[i] = builtin->bbox[i] * 0.001;
    }
  };
  if (builtin) {
    useBuiltinMetrics();
  }

  readFontDescriptor(fontDict);
  const bool embedded = embeddedFile.number != -1;
  // Applied a second time because the descriptor was read in between. Without an embedded program
  // the built-in metrics win over values the descriptor gave for ascent, descent and bounding box.
  if (builtin && !embedded) {
    useBuiltinMetrics();
  }
  findExternalFontFile();

  PdfObject obj;
  // The matrix has to be read before the widths, because its first element is the width scale of a
  // Type 3 font.
  if (fontDict->getResolved("FontMatrix", &obj)->isArray()) {
    readNumberArray(obj, matrix, 6, 1);
  }

  if (fontKind == kFontKindType3) {
    if (fontDict->getResolved("FontBBox", &obj)->isArray()) {
      readNumberArray(obj, bbox, 4, 1);
    }
    // When this entry is bad the font still loads with charProcs null, and type3GlyphProc then
    // yields a null object for each code.
    if (fontDict->getResolved("CharProcs", &obj)->isDict()) {
      charProcs = std::move(obj);
    } else {
      reportError(-1, "Missing or invalid CharProcs dictionary in Type 3 font");
    }
    if (fontDict->getResolved("Resources", &obj)->isDict()) {
      resources = std::move(obj);
    }
  }

  // Base encoding named by the font dictionary.
  const char *const *baseEncoding = nullptr;
  // True when the names in baseEncoding come from the parsed font program. They must then be
  // copied, because that program is destroyed before this method ends.
  bool baseFromFile = false;
  PdfObject encoding;
  fontDict->getResolved("Encoding", &encoding);
  PdfObject encodingName;
  if (encoding.isName()) {
    encoding.copyTo(&encodingName);
  } else if (encoding.isDict()) {
    encoding.dictGetResolved("BaseEncoding", &encodingName);
  }
  // An encoding named here takes precedence over the one in the font program. The flag also steers
  // makeTrueTypeGlyphMap towards names and Unicode values. An unrecognized name leaves
  // baseEncoding null, to be chosen further down.
  if (encodingName.isNameEqual("MacRomanEncoding")) {
    baseEncoding = macRomanEncoding;
    hasEncodingFlag = true;
    usesMacRomanFlag = true;
  } else if (encodingName.isNameEqual("MacExpertEncoding")) {
    baseEncoding = macExpertEncoding;
    hasEncodingFlag = true;
  } else if (encodingName.isNameEqual("WinAnsiEncoding")) {
    baseEncoding = winAnsiEncoding;
    hasEncodingFlag = true;
  }

  // Built-in encoding of the font program.
  std::unique_ptr<FoFiType1> type1;
  std::unique_ptr<FoFiType1C> type1C;
  std::unique_ptr<char, MemFreeDeleter> heldData;
  int fileLength = 0;
  // Only these two kinds have their program opened for an encoding. An external file is preferred
  // to the embedded one, and a null result just leaves the defaults in force.
  if (fontKind == kFontKindType1 || fontKind == kFontKindType1C) {
    if (externalFile) {
      heldData.reset(loadExternalFile(&fileLength));
    } else if (embedded) {
      heldData.reset(loadEmbeddedFile(xref, &fileLength));
    }
  }
  const char *fileData = heldData.get();
  // Such a program is reported and passed over, so the font goes on with an encoding from the
  // dictionary or the defaults.
  if (fileData && isOpenTypeCff(fileData, fileLength)) {
    reportError(-1, "OpenType font program with CFF outlines in font '%s' is not supported",
                fontName ? fontName->chars() : tagString->chars());
  } else if (fileData) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(fileData);
    const char *programName = nullptr;
    const char *const *programEncoding = nullptr;
    if (fontKind == kFontKindType1) {
      type1.reset(FoFiType1::fromBuffer(bytes, fileLength));
      programName = type1->fontName();
      programEncoding = type1->builtinEncoding();
    } else {
      type1C.reset(FoFiType1C::fromBuffer(bytes, fileLength));
      if (type1C) {
        programName = type1C->fontName();
        programEncoding = type1C->builtinEncoding();
      }
    }
    if (programName) {
      // The new string is made before the old one is deleted, so a failed allocation leaves
      // embeddedName pointing at a live string.
      ByteString *programNameText = new ByteString(programName);
      delete embeddedName;
      embeddedName = programNameText;
    }
    // The program's own encoding counts only when the dictionary named none. Differences are still
    // laid over it later.
    if (!baseEncoding && programEncoding) {
      baseEncoding = programEncoding;
      baseFromFile = true;
    }
  }

  // Last choice of a base encoding. A base-14 font that is not embedded brings its own and is
  // treated as having a stated encoding. A TrueType font gets WinAnsi names without setting the
  // flag, so its glyph map still goes by the font's direct cmaps.
  if (!baseEncoding) {
    if (builtin && embeddedFile.number == -1) {
      baseEncoding = builtin->encoding;
      hasEncodingFlag = true;
    } else if (fontKind == kFontKindTrueType) {
      baseEncoding = winAnsiEncoding;
    } else {
      baseEncoding = standardEncoding;
    }
  }
  for (int code = 0; code < 256; ++code) {
    const char *name = baseEncoding ? baseEncoding[code] : nullptr;
    // Names from the program are duplicated and marked as owned; names from the static encodings
    // are only pointed to and must not reach memFree.
    if (name && baseFromFile) {
      names[code] = memDupString(name);
      ownsName[code] = true;
    } else {
      names[code] = name;
    }
  }
  // Codes the compact program leaves unnamed take the standard name. These are static strings, so
  // ownsName stays false for them.
  if (baseFromFile && fontKind == kFontKindType1C) {
    for (int code = 0; code < 256; ++code) {
      if (!names[code]) {
        names[code] = standardEncoding[code];
      }
    }
  }
  // The parsers go before the bytes they were built from. The names were copied above, so nothing
  // in the tables points into them any more.
  type1.reset();
  type1C.reset();
  heldData.reset();

  if (encoding.isDict()) {
    PdfObject differences;
    if (encoding.dictGetResolved("Differences", &differences)->isArray()) {
      hasEncodingFlag = true;
      // An integer sets the code and each name takes the current code, then moves on: [39
      // /quotesingle 96 /grave /a] names codes 39, 96 and 97. A name outside 0 to 255 is dropped
      // but still counted. The wide type keeps the increment from overflowing after a very large
      // integer.
      long long code = 0;
      PdfObject item;
      for (int i = 0; i < differences.arrayCount(); ++i) {
        differences.arrayGetResolved(i, &item);
        if (item.isInt()) {
          code = item.intValue();
        } else if (item.isName()) {
          if (code >= 0 && code <= 255) {
            // Copy first, then free: if the copy throws, the old name is still valid and still
            // owned. The free is needed when the name came from the font program or when an
            // earlier difference set the same code.
            char *copy = memDupString(item.nameValue());
            if (ownsName[code]) {
              memFree(const_cast<char *>(names[code]));
            }
            names[code] = copy;
            ownsName[code] = true;
          }
          ++code;
        } else {
          reportError(-1, "Wrong type in font encoding resource differences (%s)",
                      item.kindName());
        }
      }
    }
  }

  // Unicode values from the glyph names.
  Unicode unicodes[256];
  bool missingName = false;
  bool hexNames = false;
  // First pass, by known glyph names. It must cover all codes before numeric names are read, since
  // a single hexadecimal name changes how the others are understood.
  for (int code = 0; code < 256; ++code) {
    unicodes[code] = 0;
    if (!names[code]) {
      continue;
    }
    unicodes[code] = globalConfig ? globalConfig->unicodeForGlyphName(names[code]) : 0;
    if (unicodes[code] == 0 && std::strcmp(names[code], ".notdef") != 0) {
      missingName = true;
      if (marksHexNames(names[code])) {
        hexNames = true;
      }
    }
  }
  // Second pass, only when configured. In a font with "G41" and "G4A" the latter sets hexNames, so
  // they become 65 and 74; without it "G41" would have been 41.
  if (missingName && globalConfig && globalConfig->mapNumericCharNames()) {
    for (int code = 0; code < 256; ++code) {
      if (names[code] && unicodes[code] == 0 && std::strcmp(names[code], ".notdef") != 0) {
        int value = numericNameCode(names[code], hexNames);
        if (value >= 0 && value <= 255) {
          unicodes[code] = static_cast<Unicode>(value);
        }
      }
    }
  }
  toUnicode = CodeToUnicodeMap::fromCodeArray(unicodes);
  toUnicodeGiven = readToUnicodeCMap(fontDict, 1u, toUnicode) != nullptr; // one-byte codes

  // Names left without a value ("one.os", "f_f_i", "uni0066_uni0069") by the naming rules of
  // fonts.
  for (int code = 0; code < 256; ++code) {
    // The request for one value only tests whether the code has a mapping already; existing
    // mappings are kept. Codes filled here are marked because makeTrueTypeGlyphMap must not use
    // such values to pick a glyph.
    Unicode values[kMaxUnicodePerCode];
    if (names[code] && std::strcmp(names[code], ".notdef") != 0 &&
        toUnicode->unicodeFor(static_cast<CharCode>(code), values, 1) == 0) {
      const int n = unicodesOfGlyphNameParts(names[code], values, kMaxUnicodePerCode);
      if (n > 0) {
        toUnicode->setMapping(static_cast<CharCode>(code), values, n);
        byNamingRules[code] = true;
      }
    }
  }

  readSymbolPrivateUse(toUnicode);

  // Unicode-to-Unicode remapping configured for the font name.
  if (fontName && globalConfig) {
    if (CodeToUnicodeMap *remapHeld = globalConfig->unicodeToUnicodeMap(fontName)) {
      const std::unique_ptr<CodeToUnicodeMap, CodeToUnicodeMapReleaser> remap(remapHeld);
      std::unique_ptr<CodeToUnicodeMap, CodeToUnicodeMapReleaser> remapped(
          new CodeToUnicodeMap(nullptr));
      Unicode values[kMaxUnicodePerCode];
      Unicode mapped[kMaxUnicodePerCode];
      for (int code = 0; code < 256; ++code) {
        // Only the first value of a code is looked up in the remapping, which may answer with
        // several.
        if (toUnicode->unicodeFor(static_cast<CharCode>(code), values, kMaxUnicodePerCode) > 0) {
          int n = remap->unicodeFor(values[0], mapped, kMaxUnicodePerCode);
          if (n > 0) {
            remapped->setMapping(static_cast<CharCode>(code), mapped, n);
          }
        }
      }
      // The old map can be released only now, because the loop above reads from it while filling
      // the new one.
      toUnicode->release();
      toUnicode = remapped.release();
    }
  }

  // Widths.
  for (double &w : widthValues) {
    w = missingWidthValue * 0.001;
  }
  // A width of 500 becomes 0.5 in ordinary fonts. In a Type 3 font with matrix[0] of 0.01, a width
  // of 50 becomes 0.5 as well.
  const double scale = fontKind == kFontKindType3 ? matrix[0] : 0.001;
  bool sameWidths = true;
  if (readCodeWidths(fontDict, scale, widthValues, &sameWidths)) {
    // The widths actually read override the fixed-pitch flag of the descriptor.
    if (sameWidths) {
      fontFlags |= kFontFlagFixedPitch;
    } else {
      fontFlags &= ~kFontFlagFixedPitch;
    }
  } else {
    const BuiltinFontMetrics *metrics = builtin;
    if (!metrics) {
      int i = (fontFlags & kFontFlagFixedPitch) ? 0 : (fontFlags & kFontFlagSerif) ? 8 : 4;
      if (fontFlags & kFontFlagForceBold) {
        i += 2;
      }
      if (fontFlags & kFontFlagItalic) {
        i += 1;
      }
      metrics = &builtinFontMetrics[fallbackFontsByFlags[i]];
    }
    if (const BuiltinWidthTable *table = metrics->widthTable) {
      unsigned short w;
      // Code 32 gets the space width even when it has no name. The loop below can replace it if
      // the encoding gives code 32 another name found in the table.
      if (table->width("space", &w)) {
        widthValues[32] = w * 0.001;
      }
      for (int code = 0; code < 256; ++code) {
        if (names[code] && table->width(names[code], &w)) {
          widthValues[code] = w * 0.001;
        }
      }
    }
  }

  // The advance of the code that stands for a space, code 32 first. Type 3 widths are in
  // glyph units made text units by a font matrix of any scale, so none is taken from them.
  if (fontKind != kFontKindType3) {
    // Room for two values lets a code that maps to a sequence be told from one that maps to a
    // single character.
    Unicode u[2];
    auto isSpace = [&](int code) {
      return toUnicode->unicodeFor(static_cast<CharCode>(code), u, 2) == 1 && u[0] == 0x20 &&
             widthValues[code] > 0;
    };
    // Code 32 is tried first, then the lowest code that stands for U+0020 with a positive width.
    // If there is none the space width is 0.
    int spaceCode = isSpace(32) ? 32 : -1;
    for (int code = 0; spaceCode < 0 && code < 256; ++code) {
      spaceCode = isSpace(code) ? code : -1;
    }
    spaceWidthValue = spaceCode >= 0 ? widthValues[spaceCode] : 0;
    bool hasSpace = false;
    Unicode standIn = 0;
    for (int code = 0; code < 256 && !hasSpace; ++code) {
      if (toUnicode->unicodeFor(static_cast<CharCode>(code), u, 2) == 1) {
        hasSpace = u[0] == 0x20;
        if (standIn == 0 && (u[0] == 0x09 || u[0] == 0xA0)) {
          standIn = u[0];
        }
      }
    }
    spaceStandInValue = hasSpace ? 0 : standIn;
  }

  okFlag = true;
}

Gfx8BitFont::~Gfx8BitFont() {
  releaseOwn();
}

// Called by the destructor and by the constructor's failure path. Flags and the map pointer are
// cleared as things are freed, so a repeated call does nothing.
void Gfx8BitFont::releaseOwn() {
  for (int code = 0; code < 256; ++code) {
    if (ownsName[code]) {
      memFree(const_cast<char *>(names[code]));
      ownsName[code] = false;
    }
  }
  if (toUnicode) {
    toUnicode->release();
    toUnicode = nullptr;
  }
}

//------------------------------------------------------------------------
// decoding

int Gfx8BitFont::decodeNextChar(const char *bytes, int length, CharCode *code, Unicode *unicode,
                                int unicodeCapacity, int *unicodeCount, double *dx, double *dy,
                                double *originX, double *originY) const {
  *dy = *originX = *originY = 0;
  // Empty input still reports one byte consumed, with no Unicode value and no advance.
  if (length < 1) {
    *code = 0;
    *unicodeCount = 0;
    *dx = 0;
    return 1;
  }
  // Without the cast a byte such as 0xE9 could be negative where char is signed and index before
  // the table.
  const int c = static_cast<unsigned char>(bytes[0]);
  *code = static_cast<CharCode>(c);
  *unicodeCount = toUnicode->unicodeFor(*code, unicode, unicodeCapacity);
  *dx = widthValues[c];
  return 1;
}

// The caller receives its own reference and has to release it.
CodeToUnicodeMap *Gfx8BitFont::unicodeMap() const {
  toUnicode->retain();
  return toUnicode;
}

//------------------------------------------------------------------------
// TrueType glyph map

uint16_t *Gfx8BitFont::makeTrueTypeGlyphMap(const FoFiTrueType *file) const {
  // Result array of 256 glyph indexes, handed over to the caller. Zero means that no glyph has
  // been found, and the later steps rely on this to know what is left to fill.
  uint16_t *map = static_cast<uint16_t *>(memAllocArray(256, sizeof(uint16_t)));
  for (int code = 0; code < 256; ++code) {
    map[code] = 0;
  }

  int unicodeCmap = -1;
  int macRomanCmap = -1;
  int symbolCmap = -1;
  // Sorts the cmaps by platform and encoding id. When several of one kind exist, the last one is
  // used.
  for (int i = 0; i < file->cmapCount(); ++i) {
    const int platform = file->cmapPlatformId(i);
    const int encodingId = file->cmapEncodingId(i);
    if ((platform == 3 && encodingId == 1) || platform == 0) {
      unicodeCmap = i;
    } else if (platform == 1 && encodingId == 0) {
      macRomanCmap = i;
    } else if (platform == 3 && encodingId == 0) {
      symbolCmap = i;
    }
  }

  const bool symbolic = (fontFlags & kFontFlagSymbolic) != 0;
  bool byMacRomanName = false;
  bool byUnicode = false;
  int directCmap = -1;
  // With a stated encoding, codes go through names or Unicode values where a suitable cmap exists,
  // and a symbolic font can fall back to a direct lookup. Without one, the raw code is looked up
  // directly, in the Mac Roman cmap first, then the symbol cmap, then the first cmap.
  if (hasEncodingFlag) {
    if (usesMacRomanFlag && macRomanCmap >= 0) {
      byMacRomanName = true;
    } else if (unicodeCmap >= 0) {
      byUnicode = true;
    } else if (symbolic && symbolCmap >= 0) {
      directCmap = symbolCmap;
    } else if (symbolic && macRomanCmap >= 0) {
      directCmap = macRomanCmap;
    } else if (macRomanCmap >= 0) {
      byMacRomanName = true;
    } else {
      directCmap = 0;
    }
  } else if (macRomanCmap >= 0) {
    directCmap = macRomanCmap;
  } else if (symbolCmap >= 0) {
    directCmap = symbolCmap;
  } else {
    directCmap = 0;
  }

  if (byMacRomanName && globalConfig) {
    for (int code = 0; code < 256; ++code) {
      // A name without a Mac Roman code leaves its entry at 0 for the name lookup at the end.
      int macCode = names[code] ? globalConfig->macRomanCode(names[code]) : 0;
      if (macCode != 0) {
        map[code] = static_cast<uint16_t>(file->glyphForCode(macRomanCmap, macCode));
      }
    }
  } else if (byUnicode) {
    Unicode values[kMaxUnicodePerCode];
    for (int code = 0; code < 256; ++code) {
      // The glyph name decides first, so a ToUnicode entry that differs from the name does not
      // change the glyph. The Unicode map helps only when the name is unknown.
      Unicode u = names[code] && globalConfig ? globalConfig->unicodeForGlyphName(names[code]) : 0;
      // A value the naming rules gave leaves the glyph to the "post" names below.
      if (u == 0 && !byNamingRules[code] &&
          toUnicode->unicodeFor(static_cast<CharCode>(code), values, 1) > 0) {
        u = values[0];
      }
      if (u != 0) {
        map[code] = static_cast<uint16_t>(file->glyphForCode(unicodeCmap, static_cast<int>(u)));
      }
    }
  } else if (directCmap >= 0 && directCmap < file->cmapCount()) {
    for (int code = 0; code < 256; ++code) {
      int glyph = file->glyphForCode(directCmap, code);
      // Symbol cmaps often place their characters at 0xF000 and up, so code 0x41 is tried again as
      // 0xF041.
      if (glyph == 0) {
        glyph = file->glyphForCode(directCmap, 0xf000 + code);
      }
      map[code] = static_cast<uint16_t>(glyph);
    }
  }

  // Whatever path was taken, codes still without a glyph are tried by name in the font itself.
  // This also covers a file with no cmaps at all.
  for (int code = 0; code < 256; ++code) {
    if (map[code] == 0 && names[code]) {
      map[code] = static_cast<uint16_t>(file->glyphForName(names[code]));
    }
  }
  return map;
}

//------------------------------------------------------------------------
// Type 3

PdfDict *Gfx8BitFont::type3GlyphProcs() const {
  // The dictionary still belongs to the font; the pointer is null when there are no glyph
  // procedures.
  return charProcs.isDict() ? charProcs.dictValue() : nullptr;
}

PdfObject *Gfx8BitFont::type3GlyphProc(int code, PdfObject *dst) const {
  const char *name = glyphName(code);
  // A code without a name has no procedure, and dst is set to null so that it does not keep an
  // earlier value.
  if (!name || !charProcs.isDict()) {
    return dst->initNull();
  }
  return charProcs.dictGetResolved(name, dst);
}

PdfDict *Gfx8BitFont::type3Resources() const {
  return resources.isDict() ? resources.dictValue() : nullptr;
}
