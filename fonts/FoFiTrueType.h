// Reader of TrueType (and OpenType-with-TrueType-outlines) font programs: table directory,
// character maps and the glyph names of the "post" table.
#pragma once

#include <cstdint>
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
  bool parsedOk = false;
};
