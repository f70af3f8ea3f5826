// Open-addressing glyph-name-to-integer table, and the built-in glyph-name-to-Unicode pairs.
#ifndef QUENDRA_FONTS_GLYPHNAMETABLE_H
#define QUENDRA_FONTS_GLYPHNAMETABLE_H

// Hash of a glyph name shared by the glyph tables: h = 17 * h + byte, unsigned 32-bit.
unsigned int glyphNameHash(const char *name);

class GlyphNameTable {
public:
  // Slots for `names` names without growing: 31 slots, doubled (and one added) until the names
  // fill at most half of them.
  explicit GlyphNameTable(int names = 0);
  ~GlyphNameTable();
  GlyphNameTable(const GlyphNameTable &) = delete;
  GlyphNameTable &operator=(const GlyphNameTable &) = delete;

  // Stores a copy of the name with its code, or replaces the code of a name already present.
  // Grows to 2 * size + 1 slots first when the table is half full.
  void insert(const char *name, int code);
  // insert without a copy of the name, which must outlive the table (the built-in tables' names).
  void insertStatic(const char *name, int code);
  // The stored code, or 0 when the name is absent.
  int find(const char *name) const;

  int size() const { return slotCount; }
  int count() const { return nameCount; }

private:
  struct Slot {
    const char *name; // null = empty slot
    int code;
    bool owned; // the name is a copy the table frees
  };

  // Index of the slot holding `name`, or of the empty slot where the probe ended.
  int probe(const Slot *table, int tableSize, const char *name) const;
  void store(const char *name, int code, bool copy);
  void growTo(int newCount);

  Slot *slots;
  int slotCount;
  int nameCount;
};

// A glyph name with its Unicode value.
struct BuiltinGlyphUnicode {
  unsigned int unicode;
  const char *name;
};

constexpr int kBuiltinGlyphUnicodeCount = 1083;

// The built-in pairs in ascending byte order of their names, ended by an entry with a null name.
extern const BuiltinGlyphUnicode builtinGlyphUnicodes[kBuiltinGlyphUnicodeCount + 1];

// The Unicode value of a name among the built-in pairs, or 0.
unsigned int builtinUnicodeForGlyphName(const char *name);

#endif
