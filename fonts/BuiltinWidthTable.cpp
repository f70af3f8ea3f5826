/*
 * Maps glyph names to widths by chaining a base font's static width entries into hash buckets.
 * buildAll hangs one table on each metrics record, width answers from it, and releaseAll takes the
 * tables off again. The chain links live in the entries themselves, so an entry array can serve
 * one table at a time.
 */
#include "fonts/BuiltinWidthTable.h"

#include <cstring>

#include "fonts/BuiltinFontMetrics.h"
#include "fonts/GlyphNameTable.h"
#include "pdf/Memory.h"

BuiltinWidthTable::BuiltinWidthTable(BuiltinWidthEntry *entries, int count) {
  bucketCount = count > 0 ? count : 0;
  buckets = static_cast<BuiltinWidthEntry **>(
      memAllocArray(bucketCount, static_cast<int>(sizeof(BuiltinWidthEntry *))));
  for (int i = 0; i < bucketCount; ++i) {
    buckets[i] = nullptr;
  }
  for (int i = 0; i < bucketCount; ++i) {
    unsigned int h = glyphNameHash(entries[i].name) % static_cast<unsigned int>(bucketCount);
    entries[i].next = buckets[h];
    buckets[h] = &entries[i];
  }
}

BuiltinWidthTable::~BuiltinWidthTable() {
  memFree(buckets);
}

bool BuiltinWidthTable::width(const char *glyphName, unsigned short *out) const {
  // An empty table has no buckets, and the modulo below would divide by zero.
  if (bucketCount == 0) {
    return false;
  }
  unsigned int h = glyphNameHash(glyphName) % static_cast<unsigned int>(bucketCount);
  for (const BuiltinWidthEntry *e = buckets[h]; e; e = e->next) {
    if (std::strcmp(e->name, glyphName) == 0) {
      *out = e->width;
      return true;
    }
  }
  return false;
}

void BuiltinWidthTable::buildAll() {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    // Made before the old one goes: a failed allocation leaves the old table in place.
    auto *table = new BuiltinWidthTable(builtinFontWidths[i].entries, builtinFontWidths[i].count);
    delete builtinFontMetrics[i].widthTable;
    builtinFontMetrics[i].widthTable = table;
  }
}

void BuiltinWidthTable::releaseAll() {
  for (int i = 0; i < kBuiltinFontCount; ++i) {
    if (builtinFontMetrics[i].widthTable) {
      delete builtinFontMetrics[i].widthTable;
      // Nulled so that a later buildAll or releaseAll does not delete the same table again.
      builtinFontMetrics[i].widthTable = nullptr;
    }
  }
}
