/*
 * Copies font data out of PDF objects into plain C buffers and arrays for the font classes. Wrong
 * types and short arrays are tolerated: a bad element leaves the caller's value in place, so
 * callers fill in defaults first.
 */
#include "fonts/GfxFontHelpers.h"

#include <cstring>
#include <memory>

#include "pdf/Memory.h"
#include "pdf/PdfObject.h"

bool readFontStream(const PdfObject &stream, int maxBytes, char **data, int *length) {
  *data = nullptr;
  *length = 0;
  std::unique_ptr<char, MemFreeDeleter> buf;
  int size = 0;
  int capacity = 0;
  bool fits = true;
  stream.streamRewind();
  int c;
  while ((c = stream.streamReadByte()) >= 0) {
    // Tested before storing, so a stream of exactly maxBytes passes and one more byte fails it.
    if (size >= maxBytes) {
      fits = false;
      break;
    }
    // With maxBytes 10000 the capacity goes 4096, 8192, 10000; doubling stops at half the limit,
    // so it cannot overflow.
    if (size == capacity) {
      // Doubling keeps a large font program from being copied once per 4 KB.
      capacity = capacity < maxBytes / 2 ? (capacity ? 2 * capacity : 4096) : maxBytes;
      memReallocHeld(buf, capacity);
    }
    buf.get()[size++] = static_cast<char>(c);
  }
  stream.streamFinish();
  if (!fits) {
    return false;
  }
  if (size == 0) {
    return true;
  }
  // Trims the buffer to the bytes read.
  memReallocHeld(buf, size);
  *data = buf.release();
  *length = size;
  return true;
}

void readNumberArray(const PdfObject &array, double *out, int count, double scale) {
  PdfObject item;
  for (int i = 0; i < count && i < array.arrayCount(); ++i) {
    if (array.arrayGetResolved(i, &item)->isNumber()) {
      out[i] = item.numberValue() * scale;
    }
  }
}

bool readCodeWidths(PdfDict *fontDict, double scale, double *widths, bool *sameWidths) {
  *sameWidths = true;
  PdfObject obj, array;
  if (!fontDict->getResolved("Widths", &array)->isArray()) {
    return false;
  }
  int first = 0;
  int last = 255;
  if (fontDict->getResolved("FirstChar", &obj)->isInt()) {
    first = obj.intValue();
  }
  if (fontDict->getResolved("LastChar", &obj)->isInt()) {
    last = obj.intValue();
  }
  if (first < 0 || first > 255) {
    first = 0;
  }
  if (last < 0 || last > 255) {
    last = 255;
  }
  // FirstChar 32 with 10 widths ends at code 41; an empty array puts last below first and the loop
  // does not run.
  if (array.arrayCount() < last - first + 1) {
    last = first + array.arrayCount() - 1;
  }
  for (int code = first; code <= last; ++code) {
    if (array.arrayGetResolved(code - first, &obj)->isNumber()) {
      widths[code] = obj.numberValue() * scale;
      if (widths[code] != widths[first]) {
        *sameWidths = false;
      }
    }
  }
  return true;
}
