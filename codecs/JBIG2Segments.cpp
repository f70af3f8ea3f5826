/*
 * Stores and combines the 1-bit bitmaps of a JBIG2 stream and manages the memory of the
 * dictionaries and code tables kept beside them. Pixels move between bitmaps through compose,
 * which clips the source to the destination and then works on whole bytes, masked at both edges.
 * Slicing is built on it, and composeArea repeats its clipping so that a caller can budget a
 * composition before running it. Storage may be missing because a size was refused or a bitmap is
 * blank, so these operations test data before they touch pixels.
 */
#include "codecs/JBIG2Segments.h"

#include "codecs/ArithDecoder.h"
#include "codecs/DecoderLimits.h"
#include "pdf/Memory.h"

#include <cstring>

// JBIG2Bitmap

bool JBIG2Bitmap::sizeOk(int64_t w, int64_t h) {
  // The pixel limit keeps every size far below the int range of the row arithmetic.
  return DecoderLimits::bitmapSizeOk(w, h);
}

// The size is recorded even when storage is refused, so a positive width does not imply that data
// is set. Row bytes are rounded up in 64 bits because w + 7 could overflow an int; 17 pixels take
// 3 bytes.
JBIG2Bitmap::JBIG2Bitmap(uint32_t numberA, int w, int h)
    : JBIG2Segment(numberA), width(w), height(h),
      rowBytes(w > 0 ? static_cast<int>((int64_t(w) + 7) / 8) : 0), data(nullptr) {
  if (sizeOk(w, h)) {
    data = static_cast<uint8_t *>(memAlloc(h * rowBytes + 1));
    std::memset(data, 0, static_cast<size_t>(h * rowBytes + 1));
  }
}

JBIG2Bitmap::JBIG2Bitmap(uint32_t numberA, const JBIG2Bitmap &other)
    : JBIG2Segment(numberA), width(other.width), height(other.height), rowBytes(other.rowBytes),
      data(nullptr), blank(other.blank) {
  if (other.data) {
    data = static_cast<uint8_t *>(memAlloc(height * rowBytes + 1));
    std::memcpy(data, other.data, static_cast<size_t>(height * rowBytes + 1));
  }
}

JBIG2Bitmap::~JBIG2Bitmap() {
  memFree(data);
}

JBIG2Bitmap *JBIG2Bitmap::makeBlank(uint32_t numberA, int w, int h) {
  // Sides of 0 make no bitmap of storage; other sizes are only recorded.
  JBIG2Bitmap *b = new JBIG2Bitmap(numberA, 0, 0);
  b->width = w > 0 ? w : 0;
  b->height = h > 0 ? h : 0;
  b->rowBytes = b->width > 0 ? static_cast<int>((int64_t(b->width) + 7) / 8) : 0;
  b->blank = true;
  return b;
}

// With value 1 the padding bits past the width become 1 too; the guard byte is left alone.
void JBIG2Bitmap::fill(int value) {
  if (data) std::memset(data, value ? 0xFF : 0x00, static_cast<size_t>(height * rowBytes));
}

JBIG2Bitmap *JBIG2Bitmap::slice(int x, int y, int w, int h) const {
  JBIG2Bitmap *out = new JBIG2Bitmap(0, w, h);
  // Negative offsets bring pixel (x, y) of this bitmap to (0, 0) of the new one; parts outside
  // this bitmap stay 0.
  out->compose(*this, -int64_t(x), -int64_t(y), kJBIG2OpReplace);
  return out;
}

void JBIG2Bitmap::extendRows(int newHeight, int value) {
  if (!data || newHeight <= height || rowBytes <= 0 || !sizeOk(width, newHeight)) return;
  data = static_cast<uint8_t *>(memRealloc(data, newHeight * rowBytes + 1));
  std::memset(data + height * rowBytes, value ? 0xFF : 0x00,
              static_cast<size_t>((newHeight - height) * rowBytes));
  // The fill has overwritten the old guard byte, now the first byte of the new rows, so another
  // goes after the last row.
  data[newHeight * rowBytes] = 0;
  height = newHeight;
}

void JBIG2Bitmap::copyRow(int dstRow, int srcRow) {
  if (!data || dstRow < 0 || srcRow < 0 || dstRow >= height || srcRow >= height) return;
  std::memcpy(row(dstRow), row(srcRow), static_cast<size_t>(rowBytes));
}

namespace {

inline uint8_t combine(uint8_t d, uint8_t s, int op) {
  switch (op) {
  case kJBIG2OpAnd:
    return d & s;
  case kJBIG2OpXor:
    return d ^ s;
  case kJBIG2OpXnor:
    return static_cast<uint8_t>(~(d ^ s));
  case kJBIG2OpReplace:
    return s;
  default:
    // OR, and the reserved operator values.
    return d | s;
  }
}

// Eight source pixels starting at pixel p of a row (p >= -7); pixels left of 0 are 0. The
// byte after the row may be read (the next row or the guard byte); its bits only ever land
// outside the combined columns.
inline uint8_t sourceByte(const uint8_t *row, int64_t p) {
  // For p = -3 the top three bits are 0 and source pixels 0 to 4 follow.
  if (p < 0) return static_cast<uint8_t>(row[0] >> (-p));
  int64_t i = p >> 3;
  int shift = static_cast<int>(p & 7);
  if (shift == 0) return row[i];
  // For p = 5 the low three bits of row[0] move to the top and the high five bits of row[1] fill
  // the rest.
  return static_cast<uint8_t>((row[i] << shift) | (row[i + 1] >> (8 - shift)));
}

} // namespace

int64_t JBIG2Bitmap::composeArea(const JBIG2Bitmap &src, int64_t x, int64_t y) const {
  if (!data || (!src.data && !src.blank)) return 0;
  int64_t y0 = y < 0 ? -y : 0;
  int64_t y1 = src.height < height - y ? src.height : height - y;
  int64_t x0 = x > 0 ? x : 0;
  int64_t x1 = width < x + src.width ? width : x + src.width;
  if (y0 >= y1 || x0 >= x1) return 0;
  // Partly covered bytes count whole: columns 5 to 14 touch two bytes, so each row costs 16
  // pixels.
  return (y1 - y0) * (((x1 - 1) >> 3) - (x0 >> 3) + 1) * 8;
}

void JBIG2Bitmap::compose(const JBIG2Bitmap &src, int64_t x, int64_t y, int op) {
  if (!data || (!src.data && !src.blank)) return;
  // A blank source changes nothing under OR and XOR (and the reserved operators, which act
  // as OR).
  if (src.blank && op != kJBIG2OpAnd && op != kJBIG2OpXnor && op != kJBIG2OpReplace) return;
  // Rows are clipped in source coordinates, columns in destination coordinates: with y = -2 the
  // work starts at source row 2.
  int64_t y0 = y < 0 ? -y : 0;
  int64_t y1 = src.height < height - y ? src.height : height - y;
  if (y0 >= y1) return;
  int64_t x0 = x > 0 ? x : 0;
  int64_t x1 = width < x + src.width ? width : x + src.width;
  if (x0 >= x1) return;
  int64_t firstByte = x0 >> 3;
  int64_t lastByte = (x1 - 1) >> 3;
  // The masks keep pixels outside [x0, x1) unchanged. For columns 5 to 14 they are 0x07 in byte 0
  // and 0xFE in byte 1; when both ends share a byte, both apply to it.
  uint8_t firstMask = static_cast<uint8_t>(0xFF >> (x0 & 7));
  uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (src.blank) {
    // 0 pixels: AND and REPLACE clear the covered pixels, XNOR inverts them.
    for (int64_t sy = y0; sy < y1; ++sy) {
      uint8_t *dst = data + (y + sy) * rowBytes;
      for (int64_t db = firstByte; db <= lastByte; ++db) {
        uint8_t mask = 0xFF;
        if (db == firstByte) mask &= firstMask;
        if (db == lastByte) mask &= lastMask;
        dst[db] = static_cast<uint8_t>(dst[db] ^ ((combine(dst[db], 0, op) ^ dst[db]) & mask));
      }
    }
    return;
  }
  for (int64_t sy = y0; sy < y1; ++sy) {
    uint8_t *dst = data + (y + sy) * rowBytes;
    const uint8_t *srow = src.data + sy * src.rowBytes;
    for (int64_t db = firstByte; db <= lastByte; ++db) {
      uint8_t mask = 0xFF;
      if (db == firstByte) mask &= firstMask;
      if (db == lastByte) mask &= lastMask;
      // The offset stays at -7 or above because firstByte * 8 is at most 7 below x0, and x0 >= x.
      // It stays below src.width because lastByte * 8 < x1, so the extra byte read is at worst the
      // guard byte.
      uint8_t s = sourceByte(srow, db * 8 - x);
      uint8_t d = dst[db];
      dst[db] = static_cast<uint8_t>((d & ~mask) | (combine(d, s, op) & mask));
    }
  }
}

// Dictionaries and tables

JBIG2SymbolDict::JBIG2SymbolDict(uint32_t numberA, int countA)
    : JBIG2Segment(numberA), count(countA > 0 ? countA : 0) {
  symbols = static_cast<JBIG2Bitmap **>(memAllocArray(count, sizeof(JBIG2Bitmap *)));
  // Null slots let the destructor run on a partly filled dictionary, since deleting null does
  // nothing.
  for (int i = 0; i < count; ++i)
    symbols[i] = nullptr;
}

JBIG2SymbolDict::~JBIG2SymbolDict() {
  for (int i = 0; i < count; ++i)
    delete symbols[i];
  memFree(symbols);
  // The context tables belong to the dictionary too, and either may be null.
  delete genericContexts;
  delete refinementContexts;
}

JBIG2PatternDict::JBIG2PatternDict(uint32_t numberA, int countA)
    : JBIG2Segment(numberA), count(countA > 0 ? countA : 0) {
  patterns = static_cast<JBIG2Bitmap **>(memAllocArray(count, sizeof(JBIG2Bitmap *)));
  for (int i = 0; i < count; ++i)
    patterns[i] = nullptr;
}

JBIG2PatternDict::~JBIG2PatternDict() {
  for (int i = 0; i < count; ++i)
    delete patterns[i];
  memFree(patterns);
}

JBIG2CodeTable::JBIG2CodeTable(uint32_t numberA, JBIG2HuffmanCode *tableA)
    : JBIG2Segment(numberA), table(tableA) {}

JBIG2CodeTable::~JBIG2CodeTable() {
  // The table comes from the memAlloc family, as readCodeTable builds it, so delete would not
  // match.
  memFree(table);
}
