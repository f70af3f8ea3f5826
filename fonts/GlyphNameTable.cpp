/*
 * Maps glyph names to integers with a linearly probed hash table, and finds built-in Unicode
 * values by binary search in a sorted array. Insertion and lookup share one probe, which ends at
 * the name's slot or at the empty slot where the name belongs. Insertion grows the table before
 * probing, which keeps it at most half full.
 */
#include "fonts/GlyphNameTable.h"

#include <cstring>

#include "pdf/Memory.h"

unsigned int glyphNameHash(const char *name) {
  unsigned int h = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    h = 17 * h + *p;
  }
  return h;
}

namespace {

constexpr int kInitialSlots = 31;

} // namespace

GlyphNameTable::GlyphNameTable(int names) : slotCount(kInitialSlots), nameCount(0) {
  // The integer division sets the limit: 15 names fit in 31 slots, while 16 need 63.
  while (names > slotCount / 2) {
    slotCount = 2 * slotCount + 1;
  }
  slots = static_cast<Slot *>(memAllocArray(slotCount, static_cast<int>(sizeof(Slot))));
  for (int i = 0; i < slotCount; ++i) {
    slots[i] = Slot{nullptr, 0, false};
  }
}

GlyphNameTable::~GlyphNameTable() {
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].owned) {
      memFree(const_cast<char *>(slots[i].name));
    }
  }
  memFree(slots);
}

int GlyphNameTable::probe(const Slot *table, int tableSize, const char *name) const {
  int i = static_cast<int>(glyphNameHash(name) % static_cast<unsigned int>(tableSize));
  // The table is never more than half full, so an empty slot ends every probe.
  while (table[i].name && std::strcmp(table[i].name, name) != 0) {
    if (++i == tableSize) {
      i = 0;
    }
  }
  return i;
}

void GlyphNameTable::growTo(int newCount) {
  Slot *newSlots = static_cast<Slot *>(memAllocArray(newCount, static_cast<int>(sizeof(Slot))));
  for (int i = 0; i < newCount; ++i) {
    newSlots[i] = Slot{nullptr, 0, false};
  }
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].name) {
      // Each name is probed afresh because its index depends on the table size. The slot moves
      // whole, so ownership of a copied name passes to the new array.
      newSlots[probe(newSlots, newCount, slots[i].name)] = slots[i];
    }
  }
  memFree(slots);
  slots = newSlots;
  slotCount = newCount;
}

void GlyphNameTable::store(const char *name, int code, bool copy) {
  if (nameCount >= slotCount / 2) {
    growTo(2 * slotCount + 1);
  }
  int i = probe(slots, slotCount, name);
  if (slots[i].name) {
    // The slot keeps its first name pointer and owned flag, so a name first stored by insertStatic
    // must still outlive the table.
    slots[i].code = code;
    return;
  }
  slots[i] = Slot{copy ? memDupString(name) : name, code, copy};
  ++nameCount;
}

void GlyphNameTable::insert(const char *name, int code) {
  store(name, code, true);
}

void GlyphNameTable::insertStatic(const char *name, int code) {
  store(name, code, false);
}

int GlyphNameTable::find(const char *name) const {
  int i = probe(slots, slotCount, name);
  // A name stored with code 0 looks the same as an absent one.
  return slots[i].name ? slots[i].code : 0;
}

unsigned int builtinUnicodeForGlyphName(const char *name) {
  int lo = 0, hi = kBuiltinGlyphUnicodeCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = std::strcmp(builtinGlyphUnicodes[mid].name, name);
    if (c == 0) {
      return builtinGlyphUnicodes[mid].unicode;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return 0;
}
