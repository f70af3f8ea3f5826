// Reader of TrueType (and OpenType-with-TrueType-outlines) font programs: table directory,
// character maps and the glyph names of the "post" table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fonts/FoFiBase.h"

class StringHash;

struct TrueTypeTable {
  uint32_t tag; // four tag characters, big-endian
  uint32_t checksum;
  int offset;       // from the start of the file data
  int sourceOffset; // used while converting
  int length;
};

// Sum of the bytes taken as big-endian 32-bit words, a final partial word completed with zero
// bytes on its low side (the table checksum of the format).
uint32_t trueTypeChecksum(const unsigned char *bytes, int64_t count);
// Writes the bytes as PostScript hexadecimal strings: 32 bytes a line, no string above 65504
// bytes, padded with zero bytes to a multiple of 4 and one zero byte more.
void writeHexString(const unsigned char *bytes, int64_t count, FoFiOutputFunc func, void *stream);

struct TrueTypeCmap {
  int platform;
  int encoding;
  int offset; // of the subtable, from the start of the file data
  int length; // the subtable header's length field
  int format;
};

class FoFiTrueType : public FoFiBase {
public:
  // Parser over a caller-owned buffer that must outlive it; null when the font is damaged.
  static FoFiTrueType *fromBuffer(const unsigned char *fileData, int fileLength);
  // Parser owning the file's bytes; null when the file cannot be read or the font is damaged.
  static FoFiTrueType *fromFile(const char *path);
  ~FoFiTrueType() override;

  int cmapCount() const { return static_cast<int>(cmaps.size()); }
  int cmapPlatformId(int i) const;
  int cmapEncodingId(int i) const;
  // Index of the first subtable with this platform and encoding, or -1.
  int findCmap(int platform, int encoding) const;
  // Glyph index for a code through subtable i (formats 0, 4 and 6); 0 when none.
  int glyphForCode(int i, int code) const;
  // Glyph index of a glyph name from the "post" table; 0 when absent.
  int glyphForName(const char *glyphName) const;
  // Name of a glyph in the "post" table; null when it has none.
  const char *nameOfGlyph(int glyph) const;
  // Calls visit(code, glyph) for every code that subtable i (formats 0, 4 and 6) maps to a
  // glyph other than 0, in ascending code order.
  void forEachCodeGlyph(int i, const std::function<void(int, int)> &visit) const;
  // 0 to 4 from the "OS/2" embedding type: 4 without restrictions known, 3 installable,
  // 2 editable, 1 preview-and-print, 0 restricted.
  int embeddingRights() const;
  // Index of the table with this four-character tag, or -1.
  int findTable(const char *tag) const;

  int glyphCount() const { return glyphs; }
  int locaFormat() const { return locaFmt; }
  // x min, y min, x max, y max in font units.
  const int *boundingBox() const { return bbox; }
  int tableCount() const { return static_cast<int>(tables.size()); }
  const TrueTypeTable *tableArray() const { return tables.data(); }
  // Position of the table directory (the first font's in a collection).
  int64_t directoryPosition() const { return directoryPos; }

  // PostScript fonts made of the font. Names are written escaped (see escapePsName); a
  // code-to-glyph table has 256 entries; a CID-to-glyph table (null: CID = glyph) is used up to
  // 65536 entries. With verticalMetrics, missing "vhea" and "vmtx" tables are made up.
  void writeType42Font(const char *psName, const char *const *encoding, const uint16_t *codeToGlyph,
                       FoFiOutputFunc func, void *stream) const;
  void writeCidType2Font(const char *psName, const uint16_t *cidToGlyph, int cidCount,
                         bool verticalMetrics, FoFiOutputFunc func, void *stream) const;
  void writeType0Font(const char *psName, const uint16_t *cidToGlyph, int cidCount,
                      bool verticalMetrics, FoFiOutputFunc func, void *stream) const;
  // The font as a TrueType file, repaired where PostScript interpreters would refuse it and
  // with a new "name" table (name given) or (3, 1) "cmap" (codeToGlyph given); the unchanged
  // bytes when nothing needs doing.
  void writeTrueTypeFile(FoFiOutputFunc func, void *stream, const char *name,
                         const uint16_t *codeToGlyph) const;
  // The "sfnts" array of a Type 42 font ("/" arrayName when given): a minimal TrueType font of
  // the glyph and hinting tables.
  void writeSfnts(FoFiOutputFunc func, void *stream, const char *arrayName,
                  bool verticalMetrics) const;

private:
  FoFiTrueType(const unsigned char *fileData, int fileLength, bool owns);
  void parse();
  void readPostTable();

  std::vector<TrueTypeTable> tables;
  std::vector<TrueTypeCmap> cmaps;
  int glyphs = 0;
  int locaFmt = 0;
  int bbox[4] = {0, 0, 0, 0};
  StringHash *nameToGlyph = nullptr;
  std::vector<std::string> glyphNames; // by glyph index, from the "post" table
  bool parsedOk = false;
  int64_t directoryPos = 0; // of the table directory (the first font's in a collection)
};
