// Font resources of PDF pages: a font built from a font dictionary knows its names, kind,
// descriptor flags, metrics and font file, and decodes the bytes of a shown string into
// characters (code, Unicode values, advance). Gfx8BitFont covers the simple fonts (Type 1,
// Type 1C, Type 3, TrueType: one byte per code), GfxCIDFont the composite "Type0" fonts, and
// GfxFontSet the fonts of one resource "Font" dictionary.
#ifndef QUENDRA_FONTS_GFXFONT_H
#define QUENDRA_FONTS_GFXFONT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/CMyMap.h"
#include "fonts/CodeToUnicodeMap.h"
#include "pdf/PdfObject.h"

class ByteString;
class FoFiTrueType;
class PdfDict;
class XrefTable;

enum GfxFontKind {
  kFontKindUnknown = 0,
  kFontKindType1 = 1,
  kFontKindType1C = 2,
  kFontKindType3 = 3,
  kFontKindTrueType = 4,
  kFontKindCIDType0 = 5,
  kFontKindCIDType0C = 6,
  kFontKindCIDType2 = 7
};

// Font descriptor flag bits this system tests.
enum GfxFontFlags {
  kFontFlagFixedPitch = 0x1,
  kFontFlagSerif = 0x2,
  kFontFlagSymbolic = 0x4,
  kFontFlagItalic = 0x40,
  kFontFlagForceBold = 0x40000
};

// Object number and generation of a font dictionary or of an embedded font file.
struct GfxFontRef {
  int number;
  int generation;
};

// Largest embedded font program, ToUnicode CMap or CIDToGIDMap stream a font reads. Real ones
// stay far below (a complete CJK font program is a few MB); a larger stream is reported and
// treated as absent, so one document cannot take all memory.
constexpr int kMaxFontStreamBytes = 64 << 20;

class GfxFont {
public:
  // A new font for the dictionary, picked by its "Subtype"; never null. The caller tests ok()
  // and deletes the font.
  static GfxFont *makeFont(XrefTable *xref, const char *tag, GfxFontRef identity,
                           PdfDict *fontDict);

  virtual ~GfxFont();
  GfxFont(const GfxFont &) = delete;
  GfxFont &operator=(const GfxFont &) = delete;

  virtual bool isCidKeyed() const { return false; }
  // 0 horizontal, 1 vertical.
  virtual int writingMode() const { return 0; }
  // Decodes the character at the start of `bytes` (`length` bytes remain): its code (a CID for
  // CID-keyed fonts), at most `unicodeCapacity` Unicode values with their count, the advance
  // (dx, dy) in text space for a font size of 1, and the vertical-writing origin displacement.
  // Returns the bytes the character took: 1 for simple fonts; for CID-keyed fonts what the
  // character map says, which may exceed `length` (the identity map always takes 2) or be 0
  // (no bytes given). Callers advance by at least 1 and at most `length`.
  virtual int decodeNextChar(const char *bytes, int length, CharCode *code, Unicode *unicode,
                             int unicodeCapacity, int *unicodeCount, double *dx, double *dy,
                             double *originX, double *originY) const = 0;

  // The decoded bytes of the embedded font file (free with memFree), or null. A reference
  // that is not a stream is reported and forgotten.
  char *loadEmbeddedFile(XrefTable *xref, int *length);
  // The contents of the external font file (free with memFree), or null.
  char *loadExternalFile(int *length) const;

  bool ok() const { return okFlag; }
  // Resource name under which the font was found.
  const ByteString *tag() const { return tagString; }
  GfxFontRef identity() const { return id; }
  // Base-font name after alias mapping; null without a "BaseFont" name.
  const ByteString *name() const { return fontName; }
  // "BaseFont" as written; null without one.
  const ByteString *declaredName() const { return declaredFontName; }
  GfxFontKind kind() const { return fontKind; }
  // GfxFontFlags bits; 2 (serif) without a descriptor.
  int flags() const { return fontFlags; }
  // Descriptor "FontName", or the name inside the font file; null when neither is known.
  const ByteString *embeddedFontName() const { return embeddedName; }
  // Object of the embedded font file; number -1 when there is none.
  GfxFontRef embeddedFileRef() const { return embeddedFile; }
  // Path of a font file found in the configured font folders, or null.
  const ByteString *externalFontFile() const { return externalFile; }
  // a b c d e f.
  const double *fontMatrix() const { return matrix; }
  // x min, y min, x max, y max (text space; glyph space for Type 3 fonts).
  const double *fontBBox() const { return bbox; }
  // "MissingWidth" as written, in 1/1000 units.
  double missingWidth() const { return missingWidthValue; }
  double ascent() const { return ascentValue; }
  double descent() const { return descentValue; }
  // The descriptor's "Flags" as written (0 without), "ItalicAngle" in degrees (0 without) and
  // "FontWeight" (1 to 1000; 0 without one or out of range).
  int descriptorFlags() const { return descriptorFlagBits; }
  double italicAngle() const { return italicAngleValue; }
  int fontWeight() const { return fontWeightValue; }
  // Advance of the character that stands for a space (U+0020), in text space per unit of font
  // size; 0 when the font has none or it is not known (Type 3 fonts, vertical writing).
  double spaceWidth() const { return spaceWidthValue; }
  // The value some producers give the glyph of their space in place of U+0020: U+0009 or
  // U+00A0, that of the first code standing for one of them alone, when no code stands for
  // U+0020; 0 otherwise (and for Type 3 fonts and vertical writing).
  Unicode spaceStandIn() const { return spaceStandInValue; }
  // The font's own "ToUnicode" map gives its Unicode values (a CID font's map that maps nothing
  // does not count): a code it leaves out has none.
  bool hasToUnicodeMap() const { return toUnicodeGiven; }

protected:
  // Takes over `nameA` (may be null), which becomes both name and declared name. The fonts'
  // constructors leave it to the caller when they throw (std::bad_alloc): a derived one that
  // throws gives it back first (giveBackName).
  GfxFont(const char *tagA, GfxFontRef identity, ByteString *nameA, GfxFontKind kindA);
  // The declared name is the caller's again; the font keeps no name.
  void giveBackName();

  // Flags, embedded font name and file, missing width, ascent, descent and bounding box from
  // the dictionary's "FontDescriptor"; may change the kind to match the font file.
  void readFontDescriptor(PdfDict *fontDict);
  // Looks a Type 1 or TrueType font up in the configured font folders.
  void findExternalFontFile();
  // The dictionary's "ToUnicode" CMap, for codes of the lengths in `codeLengths` (bit n - 1
  // for n bytes), merged into `existing` (which is returned), or a new map; null without a
  // readable "ToUnicode" stream.
  CodeToUnicodeMap *readToUnicodeCMap(PdfDict *fontDict, unsigned int codeLengths,
                                      CodeToUnicodeMap *existing);
  // Whether the font is Symbol (its name "Symbol" or "SymbolMT", of a subset or with a style).
  bool isSymbolFont() const;
  // In a Symbol font's own map, the values U+F020 to U+F0FF (the font's codes where a symbol
  // cmap puts them, as some producers write them in ToUnicode) become the characters of the
  // Symbol encoding at those codes.
  void readSymbolPrivateUse(CodeToUnicodeMap *map) const;

  ByteString *tagString;
  GfxFontRef id;
  bool toUnicodeGiven = false;
  ByteString *fontName;
  ByteString *declaredFontName;
  GfxFontKind fontKind;
  int fontFlags;
  ByteString *embeddedName;
  GfxFontRef embeddedFile;
  ByteString *externalFile;
  double matrix[6];
  double bbox[4];
  double missingWidthValue;
  double ascentValue;
  double descentValue;
  int descriptorFlagBits;
  double italicAngleValue;
  int fontWeightValue;
  double spaceWidthValue = 0;
  Unicode spaceStandInValue = 0;
  bool okFlag;

private:
  // makeFont once the name is read; a font that cannot be made leaves `name` to the caller.
  static GfxFont *makeFontOrThrow(XrefTable *xref, const char *tag, GfxFontRef identity,
                                  PdfDict *fontDict, ByteString *name);
};

// A simple font: one byte per code, 256 glyph names and widths.
class Gfx8BitFont : public GfxFont {
public:
  // Takes over `nameA` (may be null). Always ok once built.
  Gfx8BitFont(XrefTable *xref, const char *tagA, GfxFontRef identity, ByteString *nameA,
              GfxFontKind kindA, PdfDict *fontDict);
  ~Gfx8BitFont() override;

  int decodeNextChar(const char *bytes, int length, CharCode *code, Unicode *unicode,
                     int unicodeCapacity, int *unicodeCount, double *dx, double *dy,
                     double *originX, double *originY) const override;

  // 256 glyph names, null where a code has none.
  const char *const *glyphNames() const { return names; }
  const char *glyphName(int code) const { return code >= 0 && code < 256 ? names[code] : nullptr; }
  // 256 widths in text space per unit of font size.
  const double *widths() const { return widthValues; }
  double width(int code) const { return code >= 0 && code < 256 ? widthValues[code] : 0; }
  // The font names an encoding ("Encoding", "BaseEncoding", "Differences", or the built-in
  // encoding of a base-14 font).
  bool hasEncoding() const { return hasEncodingFlag; }
  bool usesMacRomanEncoding() const { return usesMacRomanFlag; }
  // The code-to-Unicode map with one more reference for the caller.
  CodeToUnicodeMap *unicodeMap() const;

  // New array of 256 glyph indexes of a TrueType program (free with memFree).
  uint16_t *makeTrueTypeGlyphMap(const FoFiTrueType *file) const;

  // Type 3: the "CharProcs" dictionary or null; the glyph procedure of a code (a null object
  // when the code has no name or there is no "CharProcs"); the "Resources" dictionary or null.
  PdfDict *type3GlyphProcs() const;
  PdfObject *type3GlyphProc(int code, PdfObject *dst) const;
  PdfDict *type3Resources() const;

private:
  // The constructor's reading of the font dictionary.
  void read(XrefTable *xref, PdfDict *fontDict);
  // Frees the names and map this part of the font holds (the destructor, and a constructor
  // that throws).
  void releaseOwn();
  const char *names[256]; // owned where ownsName is set, else static encoding names
  bool ownsName[256];
  bool byNamingRules[256]; // the code's values come from the naming rules of glyph names
  CodeToUnicodeMap *toUnicode;
  bool hasEncodingFlag;
  bool usesMacRomanFlag;
  double widthValues[256];
  PdfObject charProcs;
  PdfObject resources;
};

// Horizontal width of CIDs first .. last (unsigned).
struct CidWidthRange {
  CID first;
  CID last;
  double width;
};

// Vertical metrics of CIDs first .. last (unsigned).
struct CidVerticalRange {
  CID first;
  CID last;
  double advance;
  double originX;
  double originY;
};

// A composite ("Type0") font: strings decode through a CID character map.
class GfxCIDFont : public GfxFont {
public:
  // Takes over `nameA` (may be null). ok() tells whether the font could be built.
  GfxCIDFont(XrefTable *xref, const char *tagA, GfxFontRef identity, ByteString *nameA,
             PdfDict *fontDict);
  ~GfxCIDFont() override;

  // A simple TrueType font without a program whose name is a Chinese system font's written in
  // GBK bytes, read as GBK-EUC-H of Adobe-GB1 (one report): each character as wide as its
  // bytes' "Widths". Null, taking nothing, for any other font, for one whose ToUnicode or
  // Differences tell its codes, or when the configuration lacks the CMap or the collection's
  // Unicode file. Takes over `nameA` otherwise.
  static GfxCIDFont *readAsGbk(const char *tagA, GfxFontRef identity, ByteString *nameA,
                               PdfDict *fontDict);

  bool isCidKeyed() const override { return true; }
  int writingMode() const override;
  int decodeNextChar(const char *bytes, int length, CharCode *code, Unicode *unicode,
                     int unicodeCapacity, int *unicodeCount, double *dx, double *dy,
                     double *originX, double *originY) const override;

  // The Unicode map in use, with one more reference for the caller, or null: the ToUnicode
  // CMap (by character code), else the CID map (the collection's, or the one the embedded
  // program gives).
  CodeToUnicodeMap *unicodeMap() const;
  // The Unicode values by CID (below 65536), with one more reference for the caller, or null:
  // the CID map, or a new map made from the ToUnicode CMap through the character map, in
  // which a CID takes the values of the first code that selects it.
  CodeToUnicodeMap *unicodeMapByCid() const;
  // The character map's collection ("Registry-Ordering"), or null without a map.
  const ByteString *collectionName() const;
  const CMyMap *characterMap() const { return cmap; }
  // A simple font named in GBK read as GBK (readAsGbk): its own CID map is complete.
  bool namedInGbk() const { return gbkNamed; }
  // True when the font gives no Unicode value at all; it was reported when it was read.
  bool lacksUnicode() const { return noUnicode; }
  // CIDFontType2 only: glyph index of each CID; null means identity.
  const uint16_t *cidToGlyphMap() const { return cidToGid.empty() ? nullptr : cidToGid.data(); }
  int cidToGlyphMapLength() const { return static_cast<int>(cidToGid.size()); }

  double defaultWidth() const { return defaultWidthValue; }
  double defaultVerticalAdvance() const { return defaultAdvanceY; }
  double defaultVerticalOriginY() const { return defaultOriginY; }
  // Both sorted by first CID.
  const std::vector<CidWidthRange> &widthRanges() const { return widthList; }
  const std::vector<CidVerticalRange> &verticalRanges() const { return verticalList; }

private:
  GfxCIDFont(const char *tagA, GfxFontRef identity, ByteString *nameA);
  bool build(XrefTable *xref, PdfDict *fontDict);
  // The widths of the bytes of a font read as GBK, and from them the widths by CID.
  void readByteWidths(PdfDict *fontDict);
  // The font's CMap from its Encoding stream; false (reported) when it cannot be read.
  bool readEmbeddedCMap(const PdfObject &stream, const ByteString &collection);
  // The ToUnicode CMap, else the CID map, remapped by name; a font left without any Unicode
  // value is reported.
  void readUnicodeMaps(XrefTable *xref, PdfDict *fontDict, const ByteString &collection);
  // CID map from the glyphs of the embedded program (names, Unicode cmap); null when it gives
  // none.
  CodeToUnicodeMap *readProgramUnicode(XrefTable *xref);
  // Width of the CID that stands for a space; 0 when none does (or in vertical writing). Sets
  // the space's stand-in value.
  double findSpaceWidth();
  void readCidToGidMap(PdfDict *descendant);
  void readWidths(PdfDict *descendant);
  void readVerticalMetrics(PdfDict *descendant);

  CMyMap *cmap;
  CodeToUnicodeMap *toUnicode;  // by character code; null when the font has none
  CodeToUnicodeMap *cidUnicode; // by CID; used only without toUnicode
  double defaultWidthValue;
  double defaultAdvanceY;
  double defaultOriginY;
  std::vector<CidWidthRange> widthList;
  std::vector<CidVerticalRange> verticalList;
  std::vector<uint16_t> cidToGid;
  std::vector<double> byteWidths; // a font read as GBK: its characters are as wide as their bytes
  bool noUnicode = false;
  bool gbkNamed = false;
};

// The fonts of one resource "Font" dictionary. Fonts given by reference come from the
// document's font cache and are shared with every other set that names them; fonts given
// directly belong to the set. The set keeps each entry's own tag.
class GfxFontSet {
public:
  // `fontDictRef` is the reference through which the dictionary was reached, or null.
  GfxFontSet(XrefTable *xref, const PdfObject *fontDictRef, PdfDict *fontDict);
  ~GfxFontSet();
  GfxFontSet(const GfxFontSet &) = delete;
  GfxFontSet &operator=(const GfxFontSet &) = delete;

  // The font of the first entry whose key is `tag` and whose font built, or null.
  GfxFont *findByTag(const char *tag) const;
  int count() const { return static_cast<int>(fonts.size()); }
  // Font of entry i; null where the font failed.
  GfxFont *fontAt(int i) const { return fonts[static_cast<size_t>(i)].font.get(); }

private:
  struct Entry {
    std::string tag;
    std::shared_ptr<GfxFont> font;
  };
  std::vector<Entry> fonts;
};

#endif
