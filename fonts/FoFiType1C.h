// Reader of Compact Font Format (CFF) font programs: the name, the top, font and private
// dictionaries, the charset, the FD select and the built-in encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/FoFiBase.h"

class ByteString;

// Nesting limit for expanding charstring subroutines (the Type 2 charstring format allows 10
// levels); a deeper call is not followed.
constexpr int kCffMaxSubrDepth = 10;
// Bounds of charstring translation: the Type 1 charstring of one glyph, the translated
// charstrings of one font, and the charstring bytes (subroutines included) read for one glyph
// and for one font, so that subroutines calling each other many times end quickly.
constexpr int kMaxType1CharstringBytes = 65535;
constexpr int64_t kMaxConvertedFontBytes = 64 << 20;
constexpr int64_t kMaxCharstringReadPerGlyph = 1 << 20;
constexpr int64_t kMaxCharstringReadPerFont = 64 << 20;

struct CffIndex {
  int pos = 0; // of the INDEX in the data
  int count = 0;
  int offSize = 0;  // 1 to 4; 0 for an empty INDEX
  int startPos = 0; // the 1-based element offsets are added to this
  int endPos = 0;   // one past the last data byte
};

struct CffIndexEntry {
  int pos = 0;
  int len = 0;
};

struct CffOperand {
  bool isNum = true;
  bool isReal = false;
  double num = 0;
  int op = 0; // two-byte operators are 0x0c00 plus their second byte
};

struct CffTopDict {
  int firstOperator = -1;
  int versionSid = 0;
  int noticeSid = 0;
  int copyrightSid = 0;
  int fullNameSid = 0;
  int familyNameSid = 0;
  int weightSid = 0;
  int isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  int paintType = 0;
  int charstringType = 2;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int uniqueId = 0;
  double fontBBox[4] = {0, 0, 0, 0};
  double strokeWidth = 0;
  int charsetOffset = 0;
  int encodingOffset = 0;
  int charStringsOffset = 0;
  int privateSize = 0;
  int privateOffset = 0;
  int registrySid = 0;
  int orderingSid = 0;
  int supplement = 0;
  int fdArrayOffset = 0;
  int fdSelectOffset = 0;
};

struct CffPrivateDict {
  double fontMatrix[6] = {0, 0, 0, 0, 0, 0};
  bool hasFontMatrix = false;
  int blueValues[14] = {};
  int blueValuesCount = 0;
  int otherBlues[10] = {};
  int otherBluesCount = 0;
  int familyBlues[14] = {};
  int familyBluesCount = 0;
  int familyOtherBlues[10] = {};
  int familyOtherBluesCount = 0;
  double blueScale = 0.039625;
  int blueShift = 7;
  int blueFuzz = 1;
  double stdHW = 0;
  bool hasStdHW = false;
  double stdVW = 0;
  bool hasStdVW = false;
  double stemSnapH[12] = {};
  int stemSnapHCount = 0;
  double stemSnapV[12] = {};
  int stemSnapVCount = 0;
  bool forceBold = false;
  bool hasForceBold = false;
  double forceBoldThreshold = 0;
  int languageGroup = 0;
  double expansionFactor = 0.06;
  int initialRandomSeed = 0;
  int subrsOffset = 0; // absolute position of the local Subrs INDEX
  double defaultWidthX = 0;
  bool defaultWidthXIsReal = false;
  double nominalWidthX = 0;
  bool nominalWidthXIsReal = false;
};

class FoFiType1C : public FoFiBase {
public:
  // Reader over a caller-owned buffer that must outlive it; null when the font is damaged.
  static FoFiType1C *fromBuffer(const unsigned char *fileData, int fileLength);
  // Reader owning the file's bytes; null when the file cannot be read or the font is damaged.
  static FoFiType1C *fromFile(const char *path);
  ~FoFiType1C() override;

  // The first font name of the Name INDEX, or null.
  const char *fontName() const;
  // 256 glyph names (null = code not encoded), or null for CID-keyed and synthetic fonts.
  const char *const *builtinEncoding() const { return encoding; }
  // New array (free with memFree) of glyph indexes indexed by CID, with its length in *count;
  // null and 0 when the font is not CID-keyed.
  uint16_t *cidToGlyphMap(int *count) const;

  bool isCidKeyed() const { return topDict.firstOperator == 0x0c1e; }
  int glyphCount() const { return nGlyphs; }
  const CffTopDict &topDictionary() const { return topDict; }
  int fdCount() const { return nFds; }
  const CffPrivateDict &privateDictionary(int fd) const { return privateDicts[fd]; }
  // FD index of a glyph (CID-keyed fonts; always inside 0 to fdCount() - 1).
  int fdForGlyph(int glyph) const;
  // The charset value (SID, or CID in a CID-keyed font) of a glyph; false when the font's
  // charset gives the glyph none.
  bool charsetEntry(int glyph, int *value) const;
  int globalSubrBias() const { return gsubrBias; }
  const CffIndex &globalSubrIndex() const { return gsubrIdx; }
  const CffIndex &charStringsIndex() const { return charStringsIdx; }

  // Text of a SID into buf (256 bytes); an unreadable string gives "" and clears *ok.
  const char *stringForSid(int sid, char *buf, bool *ok) const;

  void readIndex(int64_t pos, CffIndex *idx, bool *ok) const;
  void readIndexEntry(const CffIndex &idx, int i, CffIndexEntry *entry, bool *ok) const;
  // Reads one operand or operator at pos onto the operand stack; returns the position after it.
  int64_t readOperand(int64_t pos, bool charstring, bool *ok);
  // Reads one operand or operator at pos into *op; returns the position after it.
  int64_t parseOperand(int64_t pos, bool charstring, bool *ok, CffOperand *op) const;

  // PostScript fonts made of the font, the charstrings translated to Type 1 with subroutines
  // expanded. Names are written escaped (see escapePsName). A glyph whose charstring cannot be
  // read or translated within the bounds below is left out.
  // A Type 1 font under the font's own name, with newEncoding (256 names or null for the
  // built-in one); the eexec part in hexadecimal or raw.
  void writeType1Font(const char *const *newEncoding, bool hex, FoFiOutputFunc func,
                      void *stream) const;
  // A CIDFontType 0 font indexed by the charset values.
  void writeCidType0Font(const char *psName, FoFiOutputFunc func, void *stream) const;
  // A Type 0 font of Type 1 descendants holding 256 CIDs each.
  void writeType0Font(const char *psName, FoFiOutputFunc func, void *stream) const;
  // A Type 1 charstring number: one to five bytes for an integer; for a real, the value times
  // 256 and a division by 256 (nothing outside -32768 to 32768).
  static void encodeType1Number(double value, bool isReal, std::string *out);

private:
  FoFiType1C(const unsigned char *fileData, int fileLength, bool owns);
  bool readTables();
  void loadTopDict();
  void loadFontDict(int64_t pos, int64_t len, CffPrivateDict *pDict);
  void loadPrivateDict(int64_t offset, int64_t size, CffPrivateDict *pDict);
  void loadFdSelect();
  bool loadCharset();
  void loadEncoding();
  int readDeltaInts(int *arr, int maxLen) const;
  int readDeltaReals(double *arr, int maxLen) const;
  // Operand i of the stack (0 when missing), and its value as an int.
  double operandValue(int i) const;
  int operandInt(int i) const;

  ByteString *name = nullptr;
  char **ownedEncoding = nullptr;
  const char *const *encoding = nullptr;

  CffIndex nameIdx;
  CffIndex topDictIdx;
  CffIndex stringIdx;
  CffIndex gsubrIdx;
  CffIndex charStringsIdx;

  CffTopDict topDict;
  std::vector<CffPrivateDict> privateDicts;
  int nFds = 0;
  int nGlyphs = 0;
  std::vector<uint8_t> fdSelect;
  std::vector<uint16_t> ownedCharset;
  const uint16_t *charset = nullptr;
  int charsetLength = 0; // glyphs that have a charset value
  int gsubrBias = 0;
  bool parsedOk = false;
  int64_t privateDictBudget = 0;

  CffOperand ops[49];
  int nOps = 0;
};
