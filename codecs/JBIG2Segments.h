// The segments a JBIG2 stream keeps while it decodes: bitmaps (page, intermediate regions,
// symbols, patterns), symbol and pattern dictionaries, and custom Huffman tables. Each is
// identified by its segment number so that later segments can refer to it.
#ifndef QUENDRA_CODECS_JBIG2SEGMENTS_H
#define QUENDRA_CODECS_JBIG2SEGMENTS_H

#include "codecs/JBIG2HuffmanTables.h"

#include <cstdint>

class ArithContextTable;

enum JBIG2SegmentKind {
  kJBIG2KindBitmap = 0,
  kJBIG2KindSymbolDict = 1,
  kJBIG2KindPatternDict = 2,
  kJBIG2KindCodeTable = 3,
};

// Combination operators of regions, symbols and patterns.
enum JBIG2CombinationOp {
  kJBIG2OpOr = 0,
  kJBIG2OpAnd = 1,
  kJBIG2OpXor = 2,
  kJBIG2OpXnor = 3,
  kJBIG2OpReplace = 4,
};

class JBIG2Segment {
public:
  explicit JBIG2Segment(uint32_t numberA) : number(numberA) {}
  virtual ~JBIG2Segment() = default;
  JBIG2Segment(const JBIG2Segment &) = delete;
  JBIG2Segment &operator=(const JBIG2Segment &) = delete;

  virtual JBIG2SegmentKind kind() const = 0;

  uint32_t number;
};

// A 1-bit bitmap: rows top to bottom of rowBytes bytes, pixel x of a row in bit 7 - (x mod 8)
// of byte x / 8, 1 black. One guard byte after the last row stays 0. A bitmap whose size is
// beyond the decoder limits (or has a side of 0) has no storage; its pixels read as 0 and
// writes to it change nothing. A blank bitmap has no storage either, whatever its size: it
// stands for width x height pixels of 0, also where it is composed.
class JBIG2Bitmap : public JBIG2Segment {
public:
  // A cleared bitmap.
  JBIG2Bitmap(uint32_t number, int width, int height);
  JBIG2Bitmap(uint32_t number, const JBIG2Bitmap &other);
  ~JBIG2Bitmap() override;

  JBIG2SegmentKind kind() const override { return kJBIG2KindBitmap; }

  // A blank bitmap of the given size (sides of 0 or more).
  static JBIG2Bitmap *makeBlank(uint32_t number, int width, int height);

  // True when a bitmap of that size gets storage.
  static bool sizeOk(int64_t width, int64_t height);

  bool hasStorage() const { return data != nullptr; }
  bool isBlank() const { return blank; }
  int pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || !data) return 0;
    return (data[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  // Positions inside the bitmap only.
  void setPixel(int x, int y) { data[y * rowBytes + (x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
  void clearPixel(int x, int y) { data[y * rowBytes + (x >> 3)] &= uint8_t(~(0x80 >> (x & 7))); }
  // Every byte 0x00 (value 0) or 0xFF (value 1).
  void fill(int value);
  // A new cleared bitmap of the given size holding this bitmap's pixels from (x, y).
  JBIG2Bitmap *slice(int x, int y, int w, int h) const;
  // Grows to newHeight rows filled with value; nothing changes when it cannot.
  void extendRows(int newHeight, int value);
  void copyRow(int dstRow, int srcRow);
  // Combines src with its top-left pixel at (x, y) into this bitmap.
  void compose(const JBIG2Bitmap &src, int64_t x, int64_t y, int op);
  // The pixels compose(src, x, y, ...) works on: the rows it changes times the whole bytes
  // they span, in pixels (0 when it changes nothing).
  int64_t composeArea(const JBIG2Bitmap &src, int64_t x, int64_t y) const;

  uint8_t *row(int y) { return data + y * rowBytes; }
  const uint8_t *row(int y) const { return data + y * rowBytes; }

  int width;
  int height;
  int rowBytes;
  uint8_t *data;

private:
  bool blank = false;
};

class JBIG2SymbolDict : public JBIG2Segment {
public:
  JBIG2SymbolDict(uint32_t number, int count);
  ~JBIG2SymbolDict() override;

  JBIG2SegmentKind kind() const override { return kJBIG2KindSymbolDict; }

  int count;
  JBIG2Bitmap **symbols; // owned; entries may be null
  ArithContextTable *genericContexts = nullptr;
  ArithContextTable *refinementContexts = nullptr;
};

class JBIG2PatternDict : public JBIG2Segment {
public:
  JBIG2PatternDict(uint32_t number, int count);
  ~JBIG2PatternDict() override;

  JBIG2SegmentKind kind() const override { return kJBIG2KindPatternDict; }

  int count;
  JBIG2Bitmap **patterns; // owned
};

class JBIG2CodeTable : public JBIG2Segment {
public:
  // Takes over a memAlloc'd table ended by a terminator line.
  JBIG2CodeTable(uint32_t number, JBIG2HuffmanCode *table);
  ~JBIG2CodeTable() override;

  JBIG2SegmentKind kind() const override { return kJBIG2KindCodeTable; }

  JBIG2HuffmanCode *table;
};

#endif
